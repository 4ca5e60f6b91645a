// Frames drawn straight into a window of the screen's size, and the ones something in them moves to the
// screen texture, against the same frames of a headless device.
#include "RenderFixture.h"

#include "render/GL.h"

#include <kavro/ILineList.h>
#include <kavro/IRenderDevice.h>
#include <kavro/IShadeMap.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/ITexture.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace OrvaneTest
{
namespace
{

constexpr int Width = 96;
constexpr int Height = 64;

std::array<Kavro::Vector4D, 4> cornersOf(float w, float h)
{
    const float hw = w * 0.5f, hh = h * 0.5f;
    return {{{-hw, hh, 0.0f, 1.0f}, {hw, hh, 0.0f, 1.0f}, {-hw, -hh, 0.0f, 1.0f}, {hw, -hh, 0.0f, 1.0f}}};
}

const Kavro::Vector2D wholeUv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};

// The sprites' own projection: screen pixels, y down, to the screen's clip space.
Kavro::Matrix4x4 viewProjection()
{
    Kavro::Matrix4x4 view, projection;
    view.LookAt({0.0f, 0.0f, -1000.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    projection.Ortho(float(Width), float(Height), 0.0f, 120000.0f);
    return view * projection;
}

// A w x h quad centred on its origin, turned by degrees, with its top-left at (left, top) before turning.
Kavro::Matrix4x4 placed(float left, float top, float w, float h, float degrees = 0.0f)
{
    const float cx = left + w * 0.5f - float(Width) * 0.5f;
    const float cy = float(Height) * 0.5f - (top + h * 0.5f);
    return Kavro::Matrix4x4::GetRotationZ(degrees) * Kavro::Matrix4x4::GetTranslation(cx, cy, 0.0f) *
           viewProjection();
}

// Drawing with the device alone (a fresh device per side, so each case starts from the same state).
class Painter
{
public:
    explicit Painter(Kavro::IRenderDevice* onDevice) : device(onDevice)
    {
        // A disc whose edge fades over a colour ramp: every alpha from clear to opaque occurs.
        disc = device->createTexture(16, 16, 0, 0);
        EXPECT_EQ(disc->lock(0, nullptr), 0);
        auto* texels = static_cast<uint32_t*>(disc->getData());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
                const float alpha = std::clamp(8.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255.0f;
                texels[y * 16 + x] = Argb(uint8_t(alpha), uint8_t(x * 16), uint8_t(y * 16), 200);
            }
        EXPECT_EQ(disc->unlock(), 0);
        copy = device->createRenderTexture(Width, Height, 0, 0, 0, 0);
    }
    ~Painter()
    {
        disc->release();
        copy->release();
    }

    void clear(uint32_t argb) { EXPECT_EQ(device->clear(1, &argb), 0); }

    // Discs at whole and fractional places, one turned, in several blend modes.
    void sprites(float shift, Kavro::ISpriteQuad* mask = nullptr, std::function<void(Kavro::ISpriteQuad*)> effect = {})
    {
        static const struct
        {
            float left, top, size, degrees;
            int blend;
        } discs[] = {{3, 4, 16, 0, 1}, {20.5f, 7.25f, 24, 0, 1}, {40, 20, 20, 33, 2}, {60.3f, 30.7f, 30, 0, 4},
                     {10, 36, 18, 0, 5}, {70, 2, 12, 0, 3}};
        for (const auto& d : discs)
        {
            Kavro::ISpriteQuad* quad = device->createSprite(disc, 1, 1, 1);
            const auto c = cornersOf(d.size, d.size);
            const uint32_t colours[4] = {Rgba(255, 255, 255), Rgba(255, 200, 100), Rgba(100, 255, 200),
                                         Rgba(255, 255, 255, 160)};
            quad->setFilter(1);
            quad->setBlendMode(Kavro::BlendMode(d.blend));
            if (mask)
                quad->setMask(mask);
            if (effect)
                effect(quad);
            quad->begin();
            quad->addQuad(placed(d.left + shift, d.top, d.size, d.size, d.degrees), c.data(), colours, wholeUv);
            quad->end();
            EXPECT_EQ(quad->draw({0.0f, 0.0f}, nullptr, 1.0f), 0);
            quad->release();
        }
    }

    // Draws the texture over the whole screen, shifted and faded.
    void texture(Kavro::ITexture* texture, float left, float top, int blend = 1)
    {
        Kavro::ISpriteQuad* quad = device->createSprite(texture, 1, 1, 1);
        const auto c = cornersOf(float(Width), float(Height));
        const uint32_t colours[4] = {Rgba(255, 255, 255, 180), Rgba(255, 255, 255, 180), Rgba(255, 255, 255, 180),
                                     Rgba(255, 255, 255, 180)};
        quad->setBlendMode(Kavro::BlendMode(blend));
        quad->begin();
        quad->addQuad(placed(left, top, float(Width), float(Height)), c.data(), colours, wholeUv);
        quad->end();
        EXPECT_EQ(quad->draw({0.0f, 0.0f}, nullptr, 1.0f), 0);
        quad->release();
    }

    void text() { EXPECT_EQ(device->drawDebugText({2.0f, 50.0f}, 0xFFFFFF00u, "", "route"), 0); }

    Kavro::IRenderDevice* device;
    Kavro::ITexture* disc = nullptr;
    Kavro::ITexture* copy = nullptr;
};

const uint32_t Black = 0xFF000000u;

// One frame of a case; frame counts from 0.
using FrameSteps = void (*)(Painter&, int frame);

struct RouteCase
{
    const char* name;
    FrameSteps steps;
    // Of the case's two frames, those drawn straight into the window.
    long windowFrames;
};

void plainFrame(Painter& p, int frame)
{
    p.clear(Argb(255, 20, 30, 40));
    p.sprites(float(frame) * 1.5f);
    p.text();
}

// A screen copied mid-frame and drawn back over itself: the copy must hold what was drawn so far.
void copiedScreen(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(float(frame));
    EXPECT_EQ(p.device->copyTexture(p.copy, nullptr, 0), 0);
    p.texture(p.copy, 7.0f, 5.0f);
}

void readScreen(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(float(frame));
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    EXPECT_EQ(p.device->readPixels(nullptr, pixels.data()), 0);
    p.sprites(float(frame) + 9.0f);
}

// Replace writes alpha below one into the screen, which a later copy of it carries.
void replacedAlpha(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(float(frame));
    p.texture(p.disc, 0.0f, 0.0f, 0);
    EXPECT_EQ(p.device->copyTexture(p.copy, nullptr, 0), 0);
    p.clear(Argb(255, 0, 90, 0));
    p.texture(p.copy, 3.0f, 2.0f);
}

void translucentClear(Painter& p, int frame)
{
    p.clear(Argb(100, 200, 40, 40));
    p.sprites(float(frame));
    EXPECT_EQ(p.device->copyTexture(p.copy, nullptr, 0), 0);
    p.texture(p.copy, 4.0f, 4.0f);
}

// The second frame draws over the first without clearing.
void drawnOverLastFrame(Painter& p, int frame)
{
    if (frame == 0)
        p.clear(Argb(255, 60, 0, 60));
    p.sprites(float(frame) * 11.0f);
}

// The second frame draws only into another texture: the window shows the first again.
void screenLeftAlone(Painter& p, int frame)
{
    if (frame == 0)
    {
        p.clear(Argb(255, 0, 60, 60));
        p.sprites(0.0f);
        return;
    }
    EXPECT_EQ(p.device->setRenderTarget(0, p.copy, 0), 0);
    p.sprites(4.0f);
}

// The screen copied as the first thing in the second frame: it holds the first frame.
void copiedBeforeClearing(Painter& p, int frame)
{
    if (frame == 1)
    {
        EXPECT_EQ(p.device->copyTexture(p.copy, nullptr, 0), 0);
    }
    p.clear(Black);
    p.sprites(float(frame) * 3.0f);
    if (frame == 1)
        p.texture(p.copy, 10.0f, 10.0f);
}

void maskedSprites(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(0.0f);
    Kavro::ISpriteQuad* mask = p.device->createSpriteMask(p.disc, 6);
    ASSERT_NE(mask, nullptr);
    const auto c = cornersOf(40.0f, 40.0f);
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    mask->begin();
    mask->addQuad(placed(float(frame) * 5.0f + 10.0f, 4.0f, 40.0f, 40.0f), c.data(), white, wholeUv);
    mask->end();
    EXPECT_EQ(mask->draw({0.0f, 0.0f}, nullptr, 1.0f), 0);
    p.sprites(13.0f, mask);
    mask->release();
}

// The sprite shader's stages that read only the quad's own place stay in the window (its derivatives
// included).
void effectSprites(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(float(frame) * 0.5f, nullptr, [frame](Kavro::ISpriteQuad* quad) {
        quad->setColorHue(40.0f);
        quad->setRasterFrequency(0.05f);
        quad->setRasterPower(2.0f + float(frame));
        quad->setRipplePower(1.5f);
        quad->setRippleFrequency(0.1f);
        quad->setRadialBlurPower(0.1f);
    });
}

void ditheredSprites(Painter& p, int frame)
{
    p.clear(Black);
    Kavro::ITexture* pattern = p.device->getDitherTexture();
    p.sprites(float(frame), nullptr, [pattern](Kavro::ISpriteQuad* quad) { quad->setDither(pattern, {4.0f, 4.0f}); });
}

void shadedSprites(Painter& p, int frame)
{
    p.clear(Black);
    Kavro::IShadeMap* shade = p.device->createShadeMap();
    ASSERT_NE(shade, nullptr);
    p.sprites(float(frame), nullptr, [shade](Kavro::ISpriteQuad* quad) {
        quad->setShadeMap(shade);
        quad->setShadingParameter(4, 0.5f);
        quad->setShadingPower(1.0f);
    });
    shade->release();
}

void linesAndText(Painter& p, int frame)
{
    p.clear(Black);
    p.sprites(float(frame) * 0.25f);
    Kavro::ILineList* lines = p.device->createLineList(4);
    ASSERT_NE(lines, nullptr);
    // Screen pixels (y down) to clip space.
    const Kavro::Matrix4x4 pixels(2.0f / Width, 0, 0, 0, 0, -2.0f / Height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
    const float f = float(frame);
    lines->begin();
    lines->addLine(pixels, {0.0f, 5.0f + f, 0.0f, 1.0f}, Rgba(255, 0, 0), {95.0f, 5.0f + f, 0.0f, 1.0f}, Rgba(0, 255, 0));
    lines->addLine(pixels, {30.0f, 0.0f, 0.0f, 1.0f}, Rgba(255, 255, 0), {30.0f, 63.0f, 0.0f, 1.0f}, Rgba(0, 0, 255));
    lines->addLine(pixels, {2.5f, 60.5f, 0.0f, 1.0f}, Rgba(255, 255, 255), {90.25f, 3.75f, 0.0f, 1.0f}, Rgba(0, 255, 255));
    lines->addLine(pixels, {10.0f + f, 10.0f, 0.0f, 1.0f}, Rgba(255, 0, 255), {50.0f, 50.0f, 0.0f, 1.0f}, Rgba(255, 255, 255, 128));
    lines->end();
    EXPECT_EQ(lines->render(), 0);
    lines->release();
    p.text();
}

void PrintTo(const RouteCase& routeCase, std::ostream* out)
{
    *out << routeCase.name;
}

const RouteCase routeCases[] = {
    {"plain", plainFrame, 2},
    {"copiedScreen", copiedScreen, 0},
    {"readScreen", readScreen, 0},
    {"replacedAlpha", replacedAlpha, 0},
    {"translucentClear", translucentClear, 0},
    {"drawnOverLastFrame", drawnOverLastFrame, 1},
    {"screenLeftAlone", screenLeftAlone, 1},
    {"copiedBeforeClearing", copiedBeforeClearing, 1},
    {"maskedSprites", maskedSprites, 0},
    {"effectSprites", effectSprites, 2},
    {"ditheredSprites", ditheredSprites, 0},
    {"shadedSprites", shadedSprites, 0},
    {"linesAndText", linesAndText, 2},
};

// A window of the screen's size takes the frame straight, unless something in it needs the screen as a
// texture; either way the window shows what a headless device (always the texture) draws.
class ScreenRouteTest : public ::testing::TestWithParam<RouteCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Held for the whole run: unloaded, the GL driver's own allocations would look lost.
        static const bool driverLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(driverLoaded) << SDL_GetError();
        Kavro::PrepareRenderWindowAttributes();
        window_ = SDL_CreateWindow("route test", 0, 0, Width, Height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (window_)
            SDL_DestroyWindow(window_);
    }

    // The case's two frames; the pixels shown at the end (rows top down, 0xAARRGGBB).
    std::vector<uint32_t> run(Kavro::IRenderDevice* device, bool window)
    {
        {
            Painter painter(device);
            for (int frame = 0; frame < 2; ++frame)
            {
                EXPECT_EQ(device->beginFrame(), 0);
                GetParam().steps(painter, frame);
                EXPECT_EQ(device->endFrame(), 0);
            }
        }
        std::vector<uint32_t> pixels(size_t(Width) * Height);
        if (!window)
        {
            EXPECT_EQ(device->readPixels(nullptr, pixels.data()), 0);
            return pixels;
        }
        // Presented: the window's front buffer (the only one of a single-buffered window).
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        glReadBuffer(doubleBuffered ? GL_FRONT : GL_BACK);
        std::vector<uint32_t> bottomUp(pixels.size());
        glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
        glReadBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
        for (int y = 0; y < Height; ++y)
            std::copy_n(&bottomUp[size_t(Height - 1 - y) * Width], Width, &pixels[size_t(y) * Width]);
        for (uint32_t& pixel : pixels)
            pixel |= 0xFF000000u;
        return pixels;
    }

    SDL_Window* window_ = nullptr;
};

TEST_P(ScreenRouteTest, WindowShowsWhatTheScreenTextureHolds)
{
    Kavro::IRenderDevice* headless = Kavro::CreateRenderDevice(nullptr, Width, Height, nullptr);
    ASSERT_NE(headless, nullptr);
    const std::vector<uint32_t> expected = run(headless, false);
    headless->release();

    Kavro::IRenderDevice* device = Kavro::CreateRenderDevice(window_, Width, Height, nullptr);
    ASSERT_NE(device, nullptr);
    const std::vector<uint32_t> shown = run(device, true);
    EXPECT_EQ(Kavro::GetWindowFrames(device), GetParam().windowFrames);
    device->release();

    int differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != shown[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % Width << "," << i / Width << ": " << Hex(shown[i]) << " instead of "
                          << Hex(expected[i]);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, ScreenRouteTest, ::testing::ValuesIn(routeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace OrvaneTest
