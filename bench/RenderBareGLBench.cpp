// The render device against a bare OpenGL 3.3 program in the same process and EGL context: the same
// texture, the same quads, drawn into a 1280x720 target with alpha blending. The bare program gives all
// quads to one vertex buffer each frame (the device sends its vertices each frame too) and draws them with
// one call; the device gets one sprite object per quad, as the engine's sprites are. Frames alternate
// between the two and each ends with glFinish inside its timed region, so each side is timed for its own
// finished work; the ratio is device time / bare time of the median frame. Beside it, the main thread's
// CPU time per frame of each (the driver's vertex work included), which a loaded machine's slow fill does
// not hide.
//
// The picture is the same every frame, which the device recognises: it would leave such a frame undrawn
// (its draws wait, recorded, and equal the shown frame's). A game's changing frames are drawn, so the
// device is told before each frame that its picture was lost; the row prints how many frames it still
// left undrawn (0 for a fair row).
//
//   bench_render_bare_gl [frames]     (default 60)

#include "BareGL.h"
#include "PixelCompare.h"
#include "render/CTexture.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"

#include <kavro/IRenderDevice.h>
#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int Width = 1280;
constexpr int Height = 720;

struct Quad
{
    Kavro::Matrix4x4 matrix;
    Kavro::Vector4D corners[4];
    uint32_t colour;
};

Kavro::Matrix4x4 screenMatrix(float cx, float cy, float degrees)
{
    Kavro::Matrix4x4 view, projection;
    view.LookAt({0, 0, -1000.0f}, {0, 0, 0}, {0, 1.0f, 0});
    projection.Ortho(float(Width), float(Height), 0.0f, 120000.0f);
    return Kavro::Matrix4x4::GetRotationZ(degrees) * Kavro::Matrix4x4::GetTranslation(cx, cy, 0.0f) * view *
           projection;
}

// count 64x64 sprites spread over the screen, whole pixels, translucent colours.
std::vector<Quad> smallSprites(int count)
{
    std::vector<Quad> quads;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < count; ++i)
    {
        const float x = float(next() % (Width - 64)) - Width * 0.5f + 32.0f;
        const float y = float(next() % (Height - 64)) - Height * 0.5f + 32.0f;
        const uint32_t colour = 0xFFu | (next() & 0xFF) << 8 | 0xC0u << 16 | 0xB0u << 24;
        quads.push_back({screenMatrix(x, y, 0.0f), {{-32, 32, 0, 1}, {32, 32, 0, 1}, {-32, -32, 0, 1}, {32, -32, 0, 1}},
                         colour});
    }
    return quads;
}

// count sprites each covering the whole screen, turned a little each.
std::vector<Quad> fullScreenSprites(int count)
{
    std::vector<Quad> quads;
    const float hw = Width * 0.5f, hh = Height * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t shade = uint32_t(i) & 0xFF;
        quads.push_back({screenMatrix(0, 0, float(i) * 0.9f),
                         {{-hw, hh, 0, 1}, {hw, hh, 0, 1}, {-hw, -hh, 0, 1}, {hw, -hh, 0, 1}},
                         (255 - shade) | shade << 8 | 200u << 16 | 12u << 24});
    }
    return quads;
}

const Kavro::Vector2D wholeUv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// The bare program: one static vertex buffer, one draw call, into its own target.
class BareRenderer
{
public:
    BareRenderer(const std::vector<Quad>& quads, GLuint texture) : texture_(texture), target_(Width, Height)
    {
        for (const Quad& quad : quads)
            OrvaneBench::AppendQuadVertices(vertices_, quad.matrix, quad.corners, quad.colour, wholeUv);
    }

    // One frame, finished: clear, give the vertices, draw everything.
    void frame()
    {
        target_.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        batch_.upload(vertices_, GL_STREAM_DRAW);
        batch_.draw(texture_);
        glFinish();
    }

    std::vector<uint32_t> pixels() { return target_.pixels(); }

private:
    GLuint texture_;
    std::vector<OrvaneBench::BareVertex> vertices_;
    OrvaneBench::BareTarget target_;
    OrvaneBench::BareSpriteBatch batch_;
};

// The same quads through the device: one sprite object each.
class DeviceRenderer
{
public:
    DeviceRenderer(Kavro::IRenderDevice* device, const std::vector<Quad>& quads, Kavro::ITexture* texture)
        : device_(device)
    {
        for (const Quad& quad : quads)
        {
            Kavro::ISpriteQuad* sprite = device->createSprite(texture, 1, 1, 1);
            const uint32_t colours[4] = {quad.colour, quad.colour, quad.colour, quad.colour};
            sprite->begin();
            sprite->addQuad(quad.matrix, quad.corners, colours, wholeUv);
            sprite->end();
            sprites_.push_back(sprite);
        }
    }
    ~DeviceRenderer()
    {
        for (Kavro::ISpriteQuad* sprite : sprites_)
            sprite->release();
    }

    // One frame, finished; drawn even though it equals the last one.
    void frame()
    {
        Kavro::RepaintWindow(device_);
        device_->beginFrame();
        const uint32_t black = 0xFF000000u;
        device_->clear(1, &black);
        for (Kavro::ISpriteQuad* sprite : sprites_)
            sprite->draw({0, 0}, nullptr, 1.0f);
        device_->endFrame();
        glFinish();
    }

    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out(size_t(Width) * Height);
        device_->readPixels(nullptr, out.data());
        return out;
    }

private:
    Kavro::IRenderDevice* device_;
    std::vector<Kavro::ISpriteQuad*> sprites_;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs both side by side and prints one line; answers the ratio.
double compare(const char* name, Kavro::IRenderDevice* device, Kavro::ITexture* texture,
               const std::vector<Quad>& quads, int frames)
{
    const GLuint glTexture = dynamic_cast<Kavro::CTexture*>(texture)->glTexture();
    BareRenderer bare(quads, glTexture);
    DeviceRenderer ours(device, quads, texture);
    for (int i = 0; i < 3; ++i) // shaders compiled, caches warm
    {
        bare.frame();
        ours.frame();
    }
    std::vector<double> bareTimes, deviceTimes, bareCpu, deviceCpu;
    const long undrawnBefore = Kavro::GetUnchangedFrames(device);
    for (int i = 0; i < frames; ++i)
    {
        const double cpu0 = threadCpuMs();
        auto start = std::chrono::steady_clock::now();
        bare.frame();
        auto middle = std::chrono::steady_clock::now();
        const double cpu1 = threadCpuMs();
        ours.frame();
        auto end = std::chrono::steady_clock::now();
        bareTimes.push_back(milliseconds(middle - start));
        deviceTimes.push_back(milliseconds(end - middle));
        bareCpu.push_back(cpu1 - cpu0);
        deviceCpu.push_back(threadCpuMs() - cpu1);
    }
    // Opaque alpha aside (the screen reads back opaque), the pictures must be the same.
    std::vector<uint32_t> a = bare.pixels();
    for (uint32_t& p : a)
        p |= 0xFF000000u;
    const OrvaneBench::PixelDifference differing = OrvaneBench::ComparePixels(a, ours.pixels(), 0);
    const long undrawn = Kavro::GetUnchangedFrames(device) - undrawnBefore;
    const long calls = Kavro::GetRenderDrawCalls(device);
    ours.frame();
    const double ratio = median(deviceTimes) / median(bareTimes);
    std::printf("%-26s bare %8.3f ms  device %8.3f ms  ratio %.3f | main-thread CPU bare %6.3f device %6.3f "
                "ratio %.3f  (device draw calls per frame %ld, frames left undrawn %ld of %d, pixels differing %zu, "
                "by at most %d)\n",
                name, median(bareTimes), median(deviceTimes), ratio, median(bareCpu), median(deviceCpu),
                median(deviceCpu) / median(bareCpu), Kavro::GetRenderDrawCalls(device) - calls, undrawn, frames,
                differing.differing, differing.largest);
    return ratio;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Kavro::IRenderDevice* device = Kavro::CreateRenderDevice(nullptr, Width, Height, nullptr);
    if (!device)
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    Kavro::ITexture* texture = OrvaneBench::MakePatternTexture(device, 64);
    std::printf("render device vs bare OpenGL 3.3, %dx%d, median of %d frames (goal: ratio <= 1.1)\n", Width, Height,
                frames);
    compare("200 sprites 64x64", device, texture, smallSprites(200), frames);
    compare("2000 sprites 64x64", device, texture, smallSprites(2000), frames);
    compare("200 full-screen sprites", device, texture, fullScreenSprites(200), std::max(1, frames / 6));
    texture->release();
    device->release();
    return 0;
}
