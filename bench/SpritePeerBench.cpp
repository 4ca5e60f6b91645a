// Moving alpha sprites through the engine against SDL2's SDL_Renderer (opengl back end, batching on, one
// SDL_RenderCopyF per sprite), in one process: each side has its own window and GL context. Every frame
// both draw N sprites of the same texture at the same whole-pixel positions onto black; the engine runs
// its CSprite objects through the frame steps in the order the application runs them (matrices, render,
// draw, update) and presents through its device, the peer draws and presents. Each frame ends with
// glFinish in its own context. One frame of each is read back and compared before timing.
// Prints, per sprite count and size, the median ms per frame, the ratio engine / peer, main-thread CPU
// per 1,000 sprites per frame, resident memory per 1,000 sprites (growth while the sprites are made and
// the first frames drawn) and, over the same steps, the main heap's bytes in use per sprite.
//
//   xvfb-run -s "-screen 0 1920x1080x24" bench_sprite_peer [frames] [counts...]   (defaults 60; 1000 10000
//   50000) ORVANE_BENCH_SAVE=dir writes the compared frames as PNG files there. ORVANE_BENCH_ONLY=engine or
//   sdl times that side alone (for a profiler); no ratio is printed then.

#include "app/CApp.h"
#include "render/RenderDeviceFactory.h"
#include "scene/CSpriteQuad.h"
#include "sprite/CSprite.h"

#include "ResidentMemory.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>
#include <kavro/ImageCodec.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{

constexpr int Width = 1280;
constexpr int Height = 720;

using Kavro::Vector2D;
using Kavro::Vector3D;

using FinishFunction = void (*)();

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}


double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where sprite i stands in frame f: each drifts on its own circle, on whole pixels.
Vector2D positionOf(int i, int f, int size)
{
    const float baseX = float((i * 97) % (Width - 2 * size - 40)) + 20.0f;
    const float baseY = float((i * 61) % (Height - 2 * size - 40)) + 20.0f;
    const float angle = float(i) * 0.1f + float(f) * 0.05f;
    return {std::floor(baseX + 20.0f * std::cos(angle)), std::floor(baseY + 20.0f * std::sin(angle))};
}

// A disc with a soft edge over a colour ramp, 0xAARRGGBB: every alpha from clear to opaque occurs.
std::vector<uint32_t> spritePixels(int size)
{
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    const float r = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
            const float edge = std::clamp((r - std::sqrt(dx * dx + dy * dy)) / (r * 0.5f), 0.0f, 1.0f);
            const uint32_t a = uint32_t(edge * 255.0f + 0.5f);
            const uint32_t red = uint32_t(255 * x / (size - 1)), green = uint32_t(255 * y / (size - 1)), blue = 160;
            pixels[size_t(y) * size_t(size) + size_t(x)] = (a << 24) | (red << 16) | (green << 8) | blue;
        }
    return pixels;
}

struct Figures
{
    double msPerFrame = 0.0;
    double cpuPer1000 = 0.0;
    double kbPer1000 = 0.0;
    double heapBytesPerSprite = 0.0;
};

// The engine side: its own window, device and application object.
class EngineSide
{
public:
    bool open()
    {
        Kavro::PrepareRenderWindowAttributes();
        window_ = SDL_CreateWindow("engine", 0, 0, Width, Height, SDL_WINDOW_OPENGL);
        if (!window_)
            return false;
        device_ = Kavro::CreateRenderDevice(window_, Width, Height, nullptr);
        if (!device_)
            return false;
        finish_ = FinishFunction(SDL_GL_GetProcAddress("glFinish"));
        app_ = new Orvane::CApp("bench");
        app_->screenWidth = Width;
        app_->screenHeight = Height;
        app_->renderDevice = device_;
        Orvane::CApp::set(app_);
        return finish_ != nullptr;
    }
    void close()
    {
        Orvane::CApp::set(nullptr);
        if (app_)
            app_->release(); // releases the device
        if (window_)
            SDL_DestroyWindow(window_);
    }

    void makeSprites(int count, int size)
    {
        size_ = size;
        texture_ = device_->createTexture(size, size, 1, 0);
        texture_->lock(0, nullptr);
        const std::vector<uint32_t> pixels = spritePixels(size);
        auto* bits = static_cast<uint8_t*>(texture_->getData());
        for (int y = 0; y < size; ++y)
            std::memcpy(bits + size_t(y) * size_t(texture_->getPitch()), pixels.data() + size_t(y) * size_t(size),
                        size_t(size) * 4);
        texture_->unlock();
        const int32_t rect[4] = {0, 0, size, size};
        for (int i = 0; i < count; ++i)
        {
            auto* sprite = new Orvane::CSprite(app_, texture_, positionOf(i, 0, size), rect);
            sprite->create();
            sprites_.push_back(sprite);
        }
    }
    void dropSprites()
    {
        for (Orvane::CSprite* sprite : sprites_)
            sprite->release();
        sprites_.clear();
        texture_->release();
        texture_ = nullptr;
    }

    // The frame as the application runs it: scripts move the sprites, then matrices, render and draw of
    // every object, then every object's update. With out, the screen is read back before presenting.
    void frame(int f, uint32_t* out = nullptr)
    {
        device_->beginFrame();
        const uint32_t black = 0xFF000000u;
        device_->clear(1, &black);
        for (size_t i = 0; i < sprites_.size(); ++i)
        {
            const Vector2D p = positionOf(int(i), f, size_);
            Orvane::setAt(sprites_[i]->position, Vector3D(p.x, p.y, 0.0f));
        }
        for (Orvane::CSprite* sprite : sprites_)
            sprite->updateWorldMatrix();
        for (Orvane::CSprite* sprite : sprites_)
            sprite->render();
        for (Orvane::CSprite* sprite : sprites_)
            sprite->draw();
        for (Orvane::CSprite* sprite : sprites_)
            sprite->update();
        if (out)
            device_->readPixels(nullptr, out);
        device_->endFrame();
        finish_();
    }

    // Frames the device drew straight into its window (the others went through the screen texture).
    long windowFrames() const { return Kavro::GetWindowFrames(device_); }

private:
    SDL_Window* window_ = nullptr;
    Kavro::IRenderDevice* device_ = nullptr;
    Orvane::CApp* app_ = nullptr;
    FinishFunction finish_ = nullptr;
    Kavro::ITexture* texture_ = nullptr;
    std::vector<Orvane::CSprite*> sprites_;
    int size_ = 32;
};

// The peer: SDL_Renderer on its own window, one SDL_RenderCopyF per sprite.
class SdlSide
{
public:
    bool open()
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_GL_ResetAttributes();
        window_ = SDL_CreateWindow("peer", 0, 0, Width, Height, SDL_WINDOW_OPENGL);
        if (!window_)
            return false;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_)
            return false;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        if (std::strcmp(info.name, "opengl") != 0)
        {
            std::fprintf(stderr, "SDL_Renderer back end is %s, not opengl\n", info.name);
            return false;
        }
        finish_ = FinishFunction(SDL_GL_GetProcAddress("glFinish"));
        return finish_ != nullptr;
    }
    void close()
    {
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
    }

    void makeSprites(int count, int size)
    {
        size_ = size;
        count_ = count;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
        const std::vector<uint32_t> pixels = spritePixels(size);
        SDL_UpdateTexture(texture_, nullptr, pixels.data(), size * 4);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    }
    void dropSprites()
    {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        count_ = 0;
    }

    void frame(int f, uint32_t* out = nullptr)
    {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect source{0, 0, size_, size_};
        for (int i = 0; i < count_; ++i)
        {
            const Vector2D p = positionOf(i, f, size_);
            const SDL_FRect to{p.x, p.y, float(size_), float(size_)};
            SDL_RenderCopyF(renderer_, texture_, &source, &to);
        }
        if (out)
            SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out, Width * 4);
        SDL_RenderPresent(renderer_);
        finish_();
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    FinishFunction finish_ = nullptr;
    int size_ = 32;
    int count_ = 0;
};

// Largest difference of any colour channel, and how many pixels differ by more than 2 in any.
struct Difference
{
    int largest = 0;
    long pixelsOver = 0;
};

Difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    Difference d;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        d.largest = std::max(d.largest, worst);
        d.pixelsOver += worst > 2 ? 1 : 0;
    }
    return d;
}

// Growth while the sprites are made and the first frames drawn: resident memory, and the bytes the main
// heap holds in use (what the objects and the frame's buffers keep, without the pages that the trim gave
// back and the frame's passing allocations touch again). Empty frames first let each side free what the
// previous count's frames kept, which would otherwise be taken off this count.
template <class Side> void measureGrowth(Side& side, int count, int size, Figures& figures)
{
    for (int f = 0; f < 3; ++f)
        side.frame(f);
    malloc_trim(0);
    const long before = OrvaneBench::ResidentKb();
    const size_t heapBefore = mallinfo2().uordblks;
    side.makeSprites(count, size);
    for (int f = 0; f < 3; ++f)
        side.frame(f);
    figures.kbPer1000 = double(OrvaneBench::ResidentKb() - before) / (double(count) / 1000.0);
    figures.heapBytesPerSprite = (double(mallinfo2().uordblks) - double(heapBefore)) / double(count);
}

// First frames make shaders, buffers and caches that later counts would otherwise be charged for.
template <class Side> void warmUp(Side& side)
{
    for (int size : {32, 8})
    {
        side.makeSprites(1000, size);
        for (int f = 0; f < 3; ++f)
            side.frame(f);
        side.dropSprites();
    }
}

// One sprite count and size: memory, the pixel check, then alternating timed frames.
bool run(EngineSide& engine, SdlSide& peer, int count, int size, int frames)
{
    const double thousands = double(count) / 1000.0;
    Figures e, p;
    measureGrowth(peer, count, size, p);
    measureGrowth(engine, count, size, e);

    std::vector<uint32_t> ours(size_t(Width) * Height), theirs(ours.size());
    const int checked = 7;
    engine.frame(checked, ours.data());
    peer.frame(checked, theirs.data());
    const Difference d = compare(ours, theirs);
    if (const char* dir = std::getenv("ORVANE_BENCH_SAVE"))
    {
        const std::string stem = std::string(dir) + "/sprites-" + std::to_string(count) + "-" + std::to_string(size);
        Kavro::WritePng(stem + "-engine.png", Width, Height, ours.data());
        Kavro::WritePng(stem + "-sdl.png", Width, Height, theirs.data());
    }

    const char* only = std::getenv("ORVANE_BENCH_ONLY");
    const bool timeEngine = !only || std::strcmp(only, "sdl") != 0;
    const bool timePeer = !only || std::strcmp(only, "engine") != 0;
    std::vector<double> engineMs, engineCpu, peerMs, peerCpu;
    for (int f = 0; f < frames + 5; ++f)
    {
        double w0 = wallMs(), c0 = threadCpuMs();
        if (timeEngine)
            engine.frame(f);
        double w1 = wallMs(), c1 = threadCpuMs();
        if (timePeer)
            peer.frame(f);
        double w2 = wallMs(), c2 = threadCpuMs();
        if (f < 5) // warm-up
            continue;
        engineMs.push_back(w1 - w0);
        engineCpu.push_back(c1 - c0);
        peerMs.push_back(w2 - w1);
        peerCpu.push_back(c2 - c1);
    }
    engine.dropSprites();
    peer.dropSprites();
    e.msPerFrame = median(engineMs);
    p.msPerFrame = median(peerMs);
    e.cpuPer1000 = median(engineCpu) / thousands;
    p.cpuPer1000 = median(peerCpu) / thousands;

    std::printf("%6d %2dx%-2d  ms/frame %8.3f %8.3f  ratio %5.2f | CPU ms/1k %6.3f %6.3f  ratio %5.2f | "
                "KB/1k %7.1f %7.1f | heap B/sprite %6.0f %6.0f | pixels: max diff %d, %ld over 2%s\n",
                count, size, size, e.msPerFrame, p.msPerFrame, e.msPerFrame / p.msPerFrame, e.cpuPer1000,
                p.cpuPer1000, e.cpuPer1000 / p.cpuPer1000, e.kbPer1000, p.kbPer1000, e.heapBytesPerSprite,
                p.heapBytesPerSprite, d.largest, d.pixelsOver, d.pixelsOver ? "  MISMATCH" : "");
    std::fflush(stdout);
    return d.pixelsOver == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL: %s (run under xvfb-run)\n", SDL_GetError());
        return 1;
    }
    // The peer's window first: SDL_Renderer asks for its own context version, the engine's device for 3.3 core.
    SdlSide peer;
    EngineSide engine;
    bool ok = peer.open() && engine.open();
    if (!ok)
        std::fprintf(stderr, "cannot open both sides: %s\n", SDL_GetError());
    else
    {
        std::printf("engine (CSprite, matrices + render + draw + update, device present) vs SDL_Renderer "
                    "(opengl, batched, SDL_RenderCopyF), %dx%d windows, median of %d frames\n",
                    Width, Height, frames);
        std::printf(
            "sizeof(CSprite) %zu bytes (base object %zu), its quad %zu; effect blocks, made on first use, "
            "%zu and %zu\n",
            sizeof(Orvane::CSprite), sizeof(Orvane::CRenderingTaskObject), sizeof(Kavro::CSpriteQuad),
            sizeof(Orvane::CSprite::EffectState), sizeof(Kavro::SpriteEffects));
        warmUp(peer);
        warmUp(engine);
        std::printf("     N  size   ms/frame  engine      SDL          | CPU ms/1k  engine  SDL          | "
                    "KB/1k   engine     SDL | heap B/sprite engine SDL\n");
        for (int size : {32, 8})
            for (int count : counts)
                ok = run(engine, peer, count, size, frames) && ok;
        std::printf("engine frames drawn straight into the window, the rest through the screen texture: %ld\n",
                    engine.windowFrames());
    }
    engine.close();
    peer.close();
    SDL_Quit();
    return ok ? 0 : 1;
}
