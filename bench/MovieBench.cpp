// Movie playback cost on this machine, on a generated 1280 x 720 clip at 30 frames per second:
//  1. decoding: the Theora decoder (with each frame's planes copied out, as the player does) against real
//     time; the ratio is how many times faster than real time it decodes;
//  2. the frame loop: the work of a 60 Hz frame (quads drawn, the frame finished) while a full-screen
//     still picture shows, and while the movie plays into the same sprite; the ratio is movie / still;
//  3. a frame's upload and conversion: the render device turning decoded frames into a movie texture against a
//     bare OpenGL peer (the three I420 planes uploaded into one-channel textures, one YUV to RGB pass into a
//     framebuffer object), fed the same decoded frames in turn; the converted pictures are compared.
// Usage: bench_movie [frames of the clip] [seconds of each frame-loop run] [runs of the peer comparison]
#include "BareGL.h"
#include "MovieWriter.h"
#include "PeerRuns.h"
#include "PixelCompare.h"
#include "movie/CMovie.h"
#include "movie/CTheoraStream.h"
#include "movie/OggPackets.h"
#include "render/CRenderDevice.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"
#include "render/YuvFrame.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

namespace
{

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Fps = 30;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Detail everywhere, moving every frame: the encoder cannot make the frames cheap.
uint32_t scenePixel(int frame, int x, int y)
{
    const uint32_t r = uint32_t((x + frame * 7) & 0xFF);
    const uint32_t g = uint32_t((y * 3 + frame * 5) & 0xFF);
    const uint32_t b = uint32_t(((x * y) >> 6 ^ frame * 11) & 0xFF);
    return r << 16 | g << 8 | b;
}

Kavro::ISpriteQuad* fullScreenQuad(Kavro::IRenderDevice* device, Kavro::ITexture* texture)
{
    Kavro::ISpriteQuad* quad = device->createSprite(texture, 1, 1, 1);
    const float hw = Width * 0.5f, hh = Height * 0.5f;
    const Kavro::Vector4D corners[4] = {{-hw, hh, 0, 1}, {hw, hh, 0, 1}, {-hw, -hh, 0, 1}, {hw, -hh, 0, 1}};
    const Kavro::Vector2D uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Kavro::Matrix4x4 view, projection;
    view.LookAt({0, 0, -1000.0f}, {0, 0, 0}, {0, 1.0f, 0});
    projection.Ortho(float(Width), float(Height), 0.0f, 120000.0f);
    quad->setBlendMode(Kavro::BlendMode::Normal);
    quad->begin();
    quad->addQuad(view * projection, corners, colours, uv);
    quad->end();
    return quad;
}

// Mean work time of a 60 Hz frame, in milliseconds: the movie's frame step (when given), the quad drawn,
// the frame finished and waited for (one pixel read back).
double frameLoop(Kavro::IRenderDevice* device, Kavro::ISpriteQuad* quad, Kavro::ITexture* texture,
                 Kavro::CMovie* movie, double seconds)
{
    Kavro::ITexture* probe = device->createRenderTexture(1, 1, 4, 0, 0, 0);
    uint32_t probePixel = 0;
    const auto period = std::chrono::microseconds(16667);
    auto next = Clock::now();
    double work = 0.0;
    int frames = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < seconds)
    {
        std::this_thread::sleep_until(next);
        next += period;
        const auto begin = Clock::now();
        device->beginFrame();
        if (movie)
        {
            movie->updateFrame(texture);
            quad->apply();
        }
        quad->draw({0.0f, 0.0f}, nullptr, 1.0f);
        device->copyTexture(probe, nullptr, 2);
        device->readPixels(probe, &probePixel);
        device->endFrame();
        work += secondsSince(begin);
        ++frames;
    }
    probe->release();
    return frames ? work * 1000.0 / frames : 0.0;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The bare peer: each plane into its own one-channel texture, then one pass of limited-range BT.601 into an
// RGBA8 framebuffer object, row 0 the picture's top row.
class BareYuvPeer
{
public:
    BareYuvPeer(int width, int height) : target_(width, height)
    {
        program_ = OrvaneBench::BuildBareProgram(OrvaneBench::FullScreenVertexSource(), R"(#version 330 core
uniform sampler2D uY;
uniform sampler2D uU;
uniform sampler2D uV;
uniform ivec2 uOrigin;   // the picture's corner in the luma plane
uniform vec2 uChromaUv;  // chroma uv per luma texel
out vec4 fragColour;
const mat3 toRgb = mat3(1.164383, 1.164383, 1.164383,
                        0.0, -0.391762, 2.017232,
                        1.596027, -0.812968, 0.0);
void main()
{
    ivec2 at = uOrigin + ivec2(gl_FragCoord.xy);
    vec2 chromaAt = (vec2(at) + 0.5) * uChromaUv;
    vec3 yuv = vec3(texelFetch(uY, at, 0).r, texture(uU, chromaAt).r, texture(uV, chromaAt).r) -
               vec3(16.0, 128.0, 128.0) / 255.0;
    fragColour = vec4(clamp(toRgb * yuv, 0.0, 1.0), 1.0);
}
)");
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "uY"), 0);
        glUniform1i(glGetUniformLocation(program_, "uU"), 1);
        glUniform1i(glGetUniformLocation(program_, "uV"), 2);
        glGenVertexArrays(1, &emptyArray_);
        glGenTextures(3, planes_);
    }
    ~BareYuvPeer()
    {
        glDeleteTextures(3, planes_);
        glDeleteVertexArrays(1, &emptyArray_);
        glDeleteProgram(program_);
    }

    void frame(const Kavro::YuvFrame& frame)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i)
        {
            const Kavro::YuvPlane& plane = frame.planes[i];
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, planes_[i]);
            if (!allocated_)
            {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, plane.width, plane.height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane.width, plane.height, GL_RED, GL_UNSIGNED_BYTE,
                            plane.bytes.data());
        }
        allocated_ = true;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        target_.bind();
        glDisable(GL_BLEND);
        glUseProgram(program_);
        glUniform2i(glGetUniformLocation(program_, "uOrigin"), frame.pictureX, frame.pictureY);
        glUniform2f(glGetUniformLocation(program_, "uChromaUv"), 1.0f / float(frame.planes[0].width),
                    1.0f / float(frame.planes[0].height));
        glBindVertexArray(emptyArray_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
    }

    std::vector<uint32_t> pixels() const { return target_.pixels(); }

private:
    OrvaneBench::BareTarget target_;
    GLuint program_ = 0, emptyArray_ = 0, planes_[3] = {};
    bool allocated_ = false;
};

// The first count frames of the clip's video, decoded once for both sides of the peer comparison (3).
std::vector<Kavro::YuvFrame> decodedFrames(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int serial,
                                           int count)
{
    std::vector<Kavro::YuvFrame> frames;
    Kavro::CTheoraStream video(bytes, serial);
    int64_t index = 0;
    if (!video.open())
        return frames;
    while (int(frames.size()) < count && video.next(index) > 0)
    {
        frames.emplace_back();
        video.picture(frames.back());
    }
    return frames;
}

// The peer comparison (3); the device's context is current.
void comparePeer(Kavro::IRenderDevice* device, const std::vector<Kavro::YuvFrame>& frames, int runs)
{
    auto* ours = dynamic_cast<Kavro::CRenderDevice*>(device);
    Kavro::ITexture* texture = ours && !frames.empty() ? device->createMovieTexture(Width, Height) : nullptr;
    if (!texture || !ours->makeCurrent())
    {
        std::fprintf(stderr, "no movie texture or no frames for the peer comparison\n");
        if (texture)
            texture->release();
        return;
    }
    BareYuvPeer peer(Width, Height);
    const auto at = [&](int f) -> const Kavro::YuvFrame& { return frames[size_t(f) % frames.size()]; };
    // Each side's frame ends when the GPU has finished it.
    const auto engineFrame = [&](int f) { ours->drawYuvFrame(texture, at(f)), glFinish(); };
    const auto peerFrame = [&](int f) { peer.frame(at(f)), glFinish(); };
    for (int f = 0; f < 3; ++f) // programs built, textures made
        engineFrame(f), peerFrame(f);
    OrvaneBench::PrintPeerFigures("upload and conversion, device / bare GL",
                                  OrvaneBench::AlternatedRuns(runs, int(frames.size()) * 2, engineFrame, peerFrame),
                                  1.10);
    // Both sample the chroma planes bilinearly at the same points; float rounding may move a channel by 1.
    std::vector<uint32_t> converted(size_t(Width) * Height);
    engineFrame(1);
    device->readPixels(texture, converted.data());
    peerFrame(1);
    OrvaneBench::PrintPixelDifference("converted frame", OrvaneBench::ComparePixels(converted, peer.pixels(), 1), 1);
    texture->release();
}

} // namespace

int main(int argc, char** argv)
{
    const int clipFrames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 90;
    const double loopSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 5.0;
    const int peerRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    OrvaneTools::MovieSpec spec;
    spec.width = Width;
    spec.height = Height;
    spec.fpsNumerator = Fps;
    spec.frames = clipFrames;
    spec.pixel = scenePixel;
    spec.toneHertz = 440.0;
    auto encodeStart = Clock::now();
    auto bytes = std::make_shared<const std::vector<uint8_t>>(OrvaneTools::WriteMovie(spec));
    std::printf("clip: %d x %d, %d frames at %d/s, %zu bytes (encoded in %.1f s)\n", Width, Height, clipFrames, Fps,
                bytes->size(), secondsSince(encodeStart));

    // 1. Decoding.
    std::vector<Kavro::OggStreamSummary> streams;
    if (!Kavro::ScanOggPages(bytes->data(), bytes->size(), streams) || streams.empty())
    {
        std::fprintf(stderr, "the clip's pages do not scan (%zu streams)\n", streams.size());
        return 1;
    }
    Kavro::CTheoraStream video(bytes, streams[0].serial);
    if (!video.open())
    {
        std::fprintf(stderr, "the clip's first stream does not open as Theora\n");
        return 1;
    }
    Kavro::YuvFrame picture;
    int64_t index = 0;
    int decoded = 0;
    const auto decodeStart = Clock::now();
    const double cpuStart = threadCpuSeconds();
    while (video.next(index) > 0)
    {
        video.picture(picture);
        ++decoded;
    }
    const double decodeSeconds = secondsSince(decodeStart);
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    const double realSeconds = double(decoded) / Fps;
    std::printf("decoding: %d frames in %.3f s for %.3f s of movie: %.1f x real time (wanted at least 4)\n", decoded,
                decodeSeconds, realSeconds, realSeconds / decodeSeconds);
    // On a shared machine the wall clock counts other people's work too; the thread's own CPU time does not.
    std::printf("decoding CPU time of this thread: %.3f s: %.1f x real time\n", cpuSeconds, realSeconds / cpuSeconds);

    // 2. The frame loop.
    Kavro::IRenderDevice* device = Kavro::CreateRenderDevice(nullptr, Width, Height, nullptr);
    if (!device)
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    Kavro::ITexture* texture = device->createTexture(Width, Height, 1, 0);
    auto* movie = new Kavro::CMovie(nullptr, nullptr);
    if (movie->openBytes(std::vector<uint8_t>(*bytes)) != 0)
    {
        std::fprintf(stderr, "the player does not open the clip\n");
        return 1;
    }
    // The still picture: the movie's first frame.
    movie->waitForDecoder(5000);
    movie->updateFrame(texture);
    Kavro::ISpriteQuad* quad = fullScreenQuad(device, texture);
    const double still = frameLoop(device, quad, texture, nullptr, loopSeconds);
    movie->play(-1);
    const double playing = frameLoop(device, quad, texture, movie, loopSeconds);
    std::printf("frame loop at 60 Hz: still picture %.3f ms of work per frame, movie playing %.3f ms: ratio %.3f "
                "(wanted below 1.10)\n",
                still, playing, playing / still);
    std::printf("movie frames shown %lld, dropped %lld over %.1f s (%d expected)\n",
                (long long)movie->framesShown(), (long long)movie->framesDropped(), loopSeconds,
                int(loopSeconds * Fps));
    quad->release();
    comparePeer(device, decodedFrames(bytes, streams[0].serial, 30), peerRuns);
    movie->release();
    texture->release();
    device->release();
    return 0;
}
