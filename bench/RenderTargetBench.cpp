// A frame of N moving sprites drawn into one full-screen render target that is then drawn on the screen:
// the main task's whole frame (matrices, prepare, the target passes, updates) in one process and one headless
// context, against a bare OpenGL peer doing the same work (the sprites' vertices made and uploaded, drawn into
// a framebuffer object cleared transparent, which is then composited onto a screen target), and against the
// same N sprites drawn straight onto the screen by the engine. Frames alternate and wait for the GPU; the
// ratios are of the medians. The screens of engine and peer are read back and compared.
//
//   bench_render_target [sprites] [frames] [runs]     (defaults 500, 120 and 5)

#include "BareGL.h"
#include "PeerRuns.h"
#include "PixelCompare.h"
#include "app/CApp.h"
#include "core/CTaskMain.h"
#include "render/CTexture.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"
#include "sprite/CSprite.h"
#include "sprite/CSpriteRenderTarget.h"

#include <kavro/IRenderDevice.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Size = 32;

using Kavro::Vector2D;
using Kavro::Vector3D;

Vector2D positionOf(int i, int f)
{
    const float baseX = float((i * 97) % (Width - 2 * Size - 40)) + 20.0f;
    const float baseY = float((i * 61) % (Height - 2 * Size - 40)) + 20.0f;
    const float angle = float(i) * 0.1f + float(f) * 0.05f;
    return {std::floor(baseX + 20.0f * std::cos(angle)), std::floor(baseY + 20.0f * std::sin(angle))};
}

// One task of the application with its sprites, drawn onto the screen or into a full-screen target.
class Scene
{
public:
    Scene(Orvane::CApp& app, Kavro::ITexture* texture, int count, bool throughTarget) : app_(app), count_(count)
    {
        task_ = new Orvane::CTaskMain;
        app.taskStack.push_back(task_);
        task_->setServices(&app);
        task_->initialize();
        if (throughTarget)
            target_ = task_->createRenderTarget(0, "bench", Width, Height, Vector2D());
        const int32_t rect[4] = {0, 0, Size, Size};
        for (int i = 0; i < count; ++i)
        {
            auto* sprite = new Orvane::CSprite(&app_, texture, positionOf(i, 0), rect);
            sprite->create();
            if (target_)
                sprite->setSurface(target_);
            sprites_.push_back(sprite);
        }
        app.taskStack.pop_back();
    }
    ~Scene()
    {
        for (Orvane::CSprite* sprite : sprites_)
            sprite->setSurface(nullptr);
        task_->clear();
        task_->release();
    }

    void frame(int f)
    {
        app_.taskStack.push_back(task_);
        task_->setServices(&app_);
        for (int i = 0; i < count_; ++i)
        {
            const Vector2D p = positionOf(i, f);
            Orvane::setAt(sprites_[size_t(i)]->position, Vector3D(p.x, p.y, 0.0f));
        }
        Kavro::IRenderDevice* device = app_.renderDevice;
        device->beginFrame();
        const uint32_t black = 0xFF000000u;
        device->clear(1, &black);
        task_->updateWorldMatrix();
        task_->prepareFrame();
        task_->render();
        task_->updateObjects();
        device->endFrame();
        app_.taskStack.pop_back();
    }

private:
    Orvane::CApp& app_;
    int count_;
    Orvane::CTaskMain* task_ = nullptr;
    Orvane::CSpriteRenderTarget* target_ = nullptr;
    std::vector<Orvane::CSprite*> sprites_;
};

// The bare peer: the sprites drawn into a framebuffer object cleared transparent, whose premultiplied
// picture is then composited onto a screen target cleared black, as the engine's target shows.
class BarePeer
{
public:
    BarePeer(GLuint texture, int count) : texture_(texture), count_(count), sprites_(Width, Height), screen_(Width, Height)
    {
        composite_ = OrvaneBench::BuildBareProgram(OrvaneBench::FullScreenVertexSource(), R"(#version 330 core
uniform sampler2D uTarget;
out vec4 fragColour;
void main()
{
    fragColour = texelFetch(uTarget, ivec2(gl_FragCoord.xy), 0);
}
)");
        glGenVertexArrays(1, &emptyArray_);
        // Target pixels to clip space, y up, row 0 at the top.
        toClip_.m[0][0] = 2.0f / Width;
        toClip_.m[1][1] = -2.0f / Height;
        toClip_.m[3][0] = -1.0f;
        toClip_.m[3][1] = 1.0f;
        toClip_.m[3][2] = 0.5f;
    }
    ~BarePeer()
    {
        glDeleteVertexArrays(1, &emptyArray_);
        glDeleteProgram(composite_);
    }

    void frame(int f)
    {
        vertices_.clear();
        const Kavro::Vector2D uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < count_; ++i)
        {
            const Vector2D p = positionOf(i, f);
            const float l = p.x, t = p.y, r = p.x + Size, b = p.y + Size;
            const Kavro::Vector4D corners[4] = {{l, t, 0, 1}, {r, t, 0, 1}, {l, b, 0, 1}, {r, b, 0, 1}};
            OrvaneBench::AppendQuadVertices(vertices_, toClip_, corners, 0xFFFFFFFFu, uv);
        }
        batch_.upload(vertices_, GL_STREAM_DRAW);
        sprites_.bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        batch_.draw(texture_);

        screen_.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(composite_);
        glBindVertexArray(emptyArray_);
        glBindTexture(GL_TEXTURE_2D, sprites_.texture());
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
    }

    std::vector<uint32_t> pixels() const { return screen_.pixels(); }

private:
    GLuint texture_;
    int count_;
    OrvaneBench::BareTarget sprites_, screen_;
    OrvaneBench::BareSpriteBatch batch_;
    std::vector<OrvaneBench::BareVertex> vertices_;
    GLuint composite_ = 0, emptyArray_ = 0;
    Kavro::Matrix4x4 toClip_;
};

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    Kavro::IRenderDevice* device = Kavro::CreateRenderDevice(nullptr, Width, Height, nullptr);
    if (!device)
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    auto* app = new Orvane::CApp("bench");
    app->screenWidth = Width;
    app->screenHeight = Height;
    app->renderDevice = device;
    Orvane::CApp::set(app);
    {
        Kavro::ITexture* texture = OrvaneBench::MakePatternTexture(device, Size);
        {
            Scene screen(*app, texture, count, false);
            Scene target(*app, texture, count, true);
            BarePeer peer(dynamic_cast<Kavro::CTexture*>(texture)->glTexture(), count);
            // Each side's frame ends when the GPU has finished it.
            const auto engineFrame = [&](int f) { target.frame(f), glFinish(); };
            const auto peerFrame = [&](int f) { peer.frame(f), glFinish(); };
            const auto screenFrame = [&](int f) { screen.frame(f), glFinish(); };
            for (int f = 0; f < 5; ++f) // warm-up
                engineFrame(f), peerFrame(f), screenFrame(f);
            std::printf("%d moving %dx%d sprites into a %dx%d target, then shown\n", count, Size, Size, Width, Height);
            OrvaneBench::PrintPeerFigures("engine target / bare GL",
                                          OrvaneBench::AlternatedRuns(runs, frames, engineFrame, peerFrame), 1.15);
            OrvaneBench::PrintPeerFigures("engine target / engine screen",
                                          OrvaneBench::AlternatedRuns(runs, frames, engineFrame, screenFrame), 0.0);
            // The same frame of both; the peer's composite rounds the premultiplied target once where the
            // engine's sprite shader takes it back to straight colour first, which may move a channel by 1.
            engineFrame(0);
            std::vector<uint32_t> ours(size_t(Width) * Height);
            device->readPixels(nullptr, ours.data());
            peerFrame(0);
            OrvaneBench::PrintPixelDifference("screen", OrvaneBench::ComparePixels(ours, peer.pixels(), 1), 1);
            // That the two agree says something only where the sprites show.
            const std::vector<uint32_t> black(ours.size(), 0xFF000000u);
            std::printf("the sprites cover %zu pixels of the screen\n",
                        OrvaneBench::ComparePixels(ours, black, 0).differing);
        }
        texture->release();
    }
    Orvane::CApp::set(nullptr);
    app->release(); // releases the device
    return 0;
}
