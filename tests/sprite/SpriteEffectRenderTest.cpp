/*
 * Draws sprites with colour, blur, wave, lens, dither and transition effects through a real
 * headless render device, and checks the pixels against per-pixel formulas. SetUp gives each test
 * its own temporary directory and writes fixture PNGs into it. It then creates the device over a
 * file system rooted there and installs the device in the fake application. sprite() builds a
 * sprite from a fixture at (Left, Top), drawn() renders one frame on black and crops the sprite's
 * rectangle, and mismatches() compares that crop with a formula applied to an unaffected sprite's
 * crop. Most tests therefore draw a plain sprite first as their reference.
 */
#include "sprite/CSprite.h"

#include "render/ImageCodec.h"
#include "render/RenderDeviceFactory.h"
#include "support/DirectoryFileSystem.h"
#include "support/FakeTaskObjects.h"

#include <kavro/IRenderDevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Vector2D;

namespace
{

constexpr int ScreenW = 128;
constexpr int ScreenH = 64;
// The sprite under test: a W x H picture at (Left, Top) on black.
constexpr int W = 64;
constexpr int H = 32;
// The sprite is centred with black margins on all sides: 32 + 64 + 32 = 128 across and 16 + 32 +
// 16 = 64 down.
constexpr int Left = 32;
constexpr int Top = 16;

// Shift 16 gives red, 8 green and 0 blue; each result lies in 0..255.
int channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// Red across, green down, a little blue: every pixel differs from its neighbours.
std::vector<uint32_t> picture()
{
    // Red x * 4 runs 0..252 and green y * 8 runs 0..248, so no channel spills into its neighbour;
    // pixel (3, 2), for example, is 0xFF0C1040.
    std::vector<uint32_t> texels(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            texels[size_t(y) * W + size_t(x)] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 8) << 8 | 0x40u;
    return texels;
}

// Grey rising from left to right over the sprite's width.
std::vector<uint32_t> leftToRightRule()
{
    std::vector<uint32_t> texels(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            // Column x has grey x * 4 + 2, from 2 to 254; column 31 is 126 and column 32 is 130,
            // on either side of half of 255 (127.5).
            const uint32_t grey = uint32_t(x * 4 + 2);
            texels[size_t(y) * W + size_t(x)] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    return texels;
}

// Effects drawn by the real render device, headless, on sprites over fixture images.
class SpriteEffectRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests from sharing
        // fixture files.
        directory = std::filesystem::temp_directory_path() /
                    ("orvane_effect_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        fileSystem = new DirectoryFileSystem(directory);
        // The device gets the test's file system, which is what lets loadTexture find the fixtures
        // by bare name.
        device = Kavro::CreateRenderDevice(nullptr, ScreenW, ScreenH, fileSystem);
        // A fatal failure in SetUp skips the test body, so tests never run without a device.
        ASSERT_NE(device, nullptr) << "no headless OpenGL 3.3 context (EGL surfaceless)";
        // The fake application's own device is released before the real one replaces it, so
        // sprites built over t.app draw through the headless device.
        t.app->renderDevice->release();
        t.app->renderDevice = device;
        t.app->screenWidth = ScreenW;
        t.app->screenHeight = ScreenH;
        // Every fixture is W x H, the size of the sprite's rectangle.
        write("picture.png", picture());
        write("white.png", std::vector<uint32_t>(W * H, 0xFFFFFFFFu));
        write("rule.png", leftToRightRule());
        write("black.png", std::vector<uint32_t>(W * H, 0xFF000000u));
    }
    void TearDown() override
    {
        // Sprites are released before the file system, and the directory is removed only after
        // that.
        for (CObject* object : owned)
            object->release();
        fileSystem->release();
        std::filesystem::remove_all(directory);
    }

    void write(const std::string& name, const std::vector<uint32_t>& texels)
    {
        ASSERT_TRUE(Kavro::WritePng((directory / name).string(), W, H, texels.data()));
    }
    CSprite* sprite(const char* image = "picture.png")
    {
        Kavro::ITexture* texture = device->loadTexture(image, 1, 0);
        EXPECT_NE(texture, nullptr);
        // The rectangle covers the whole texture, so sprite pixel (x, y) is texel (x, y).
        const int32_t rect[4] = {0, 0, W, H};
        auto* s = new CSprite(t.app, texture, Vector2D(float(Left), float(Top)), rect);
        owned.push_back(s);
        texture->release();
        // create() must return 0 before the sprite can be drawn.
        EXPECT_EQ(s->create(), 0);
        return s;
    }
    // One frame of the sprite on black; the W x H pixels it covers, 0xAARRGGBB, rows top down.
    std::vector<uint32_t> drawn(CSprite* s)
    {
        std::vector<uint32_t> screen(size_t(ScreenW) * ScreenH);
        EXPECT_EQ(device->beginFrame(), 0);
        const uint32_t black = 0xFF000000u;
        // Clearing to opaque black makes anything the sprite hides or does not cover read as
        // 0xFF000000, which the transition tests expect.
        device->clear(1, &black);
        // The world matrix is brought up to date before render() and draw(), so the sprite lands
        // at (Left, Top).
        s->updateWorldMatrix();
        s->render();
        s->draw();
        EXPECT_EQ(device->readPixels(nullptr, screen.data()), 0);
        device->endFrame();
        std::vector<uint32_t> out;
        // Rows Top..Top + H - 1 and columns Left..Left + W - 1 are copied, so out[y * W + x] lines
        // up with picture()'s layout.
        for (int y = Top; y < Top + H; ++y)
            out.insert(out.end(), screen.begin() + y * ScreenW + Left, screen.begin() + y * ScreenW + Left + W);
        return out;
    }
    // Counts (and reports the first few) pixels farther than 2 per channel from what expected makes of the
    // plain sprite's pixel at the same place.
    int mismatches(const std::vector<uint32_t>& got, const std::vector<uint32_t>& plain,
                   const std::function<uint32_t(uint32_t, int, int)>& expected, const std::string& what)
    {
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const size_t i = size_t(y) * W + size_t(x);
                const uint32_t want = expected(plain[i], x, y);
                int worst = 0;
                // Only blue, green and red are compared; alpha is ignored.
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(channel(got[i], shift) - channel(want, shift)));
                // ++wrong runs only for pixels off by more than 2, so every mismatch is counted
                // but only the first five are reported.
                if (worst > 2 && ++wrong <= 5)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << std::hex << got[i] << " expected "
                                  << want;
            }
        return wrong;
    }

    TaskTestApp t;
    std::filesystem::path directory;
    DirectoryFileSystem* fileSystem = nullptr;
    Kavro::IRenderDevice* device = nullptr;
    std::vector<CObject*> owned;
};

// Expectation for neutral effects: each pixel as the plain sprite drew it.
uint32_t same(uint32_t plain, int, int)
{
    return plain;
}

// Builds an opaque colour; callers pass channels in 0..255.
uint32_t fromChannels(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST_F(SpriteEffectRenderTest, EachEffectAtItsNeutralValueLeavesTheSpriteUnchanged)
{
    const std::vector<uint32_t> plain = drawn(sprite());
    // picture()[0] is 0xFF000040; seeing it at the crop's origin shows that drawn() reads where
    // the sprite stands.
    EXPECT_EQ(plain[0], picture()[0]) << "the fixture sprite stands where the test reads it";
    struct Case
    {
        const char* what;
        std::function<void(CSprite*)> set;
    } cases[] = {
        {"hue 0", [](CSprite* s) { s->setColorHue(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"saturation 0", [](CSprite* s) { s->setColorSaturation(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"brightness 0", [](CSprite* s) { s->setColorBrightness(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"glow 0", [](CSprite* s) { s->setColorGlow(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"balance (1, 1, 1)", [](CSprite* s) { s->setColorBalance(1.0f, 1.0f, 1.0f, 0.0f, EasingKind::easeLinear); }},
        {"negaposi 0", [](CSprite* s) { s->setNegaposiPower(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"monochrome 0", [](CSprite* s) { s->setMonochromePower(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"level (0, 1, 1)", [](CSprite* s) { s->setColorLevel(0.0f, 1.0f, 1.0f, 0.0f, EasingKind::easeLinear); }},
        {"shading power 0", [](CSprite* s) { s->setShadingPower(0.0f, 0.0f, EasingKind::easeLinear); }},
        {"radial blur 0", [](CSprite* s) { s->setRadialBlur(32.0f, 16.0f, 0.0f, 0.0f, 0, EasingKind::easeLinear); }},
        {"directional blur 0", [](CSprite* s) { s->setDirectionalBlur(1.0f, 0.0f, 0.0f, 0.0f, 0, EasingKind::easeLinear); }},
        {"ripple power 0", [](CSprite* s) { s->setRipple(32.0f, 16.0f, 0.0f, 0.1f, 0.05f, 0, EasingKind::easeLinear); }},
        {"raster power 0", [](CSprite* s) { s->setRaster(0.0f, 0.0f, 0.1f, 0.05f, 0.0f, EasingKind::easeLinear); }},
        {"lens power 0", [](CSprite* s) { s->setLens({32.0f, 16.0f}, 0.0f, 12.0f, 0.0f, EasingKind::easeLinear); }},
        {"dither off", [](CSprite* s) { s->setDither(0, 4, 4, ""); }},
        // These run the sprite shader itself with stages that change nothing.
        {"transition fully in over a black rule",
         [](CSprite* s) {
             s->loadTransitionMask("black.png", 0);
             s->transition(1.0f, 1.0f, 0.0f, 0, EasingKind::easeLinear);
         }},
        {"dither of an opaque sprite", [](CSprite* s) { s->setDither(1, 4, 4, ""); }},
        {"lens at a point far away", [](CSprite* s) { s->setLens({1000.0f, 1000.0f}, 0.5f, 4.0f, 0.0f, EasingKind::easeLinear); }},
    };
    // Each case gets a fresh sprite, so effects from earlier cases never accumulate.
    for (const Case& c : cases)
    {
        CSprite* s = sprite();
        c.set(s);
        EXPECT_EQ(mismatches(drawn(s), plain, same, c.what), 0) << c.what;
    }
}

TEST_F(SpriteEffectRenderTest, HalfwayRuleTransitionShowsTheLeftHalf)
{
    const std::vector<uint32_t> plain = drawn(sprite());
    CSprite* s = sprite();
    s->loadTransitionMask("rule.png", 0);
    // The ease is started over 1000 ms and then pinned at 0.5 directly, so no frame time needs to
    // pass.
    s->transition(0.0f, 1.0f, 0.0f, 1000, EasingKind::easeLinear);
    s->editEffects().transitionValue.scaledValue = 0.5f;
    const std::vector<uint32_t> got = drawn(s);
    // The rule's columns are 2, 6, ... 254 grey: the first 32 lie below mid-grey.
    EXPECT_EQ(mismatches(got, plain, [](uint32_t p, int x, int) { return x < W / 2 ? p : 0xFF000000u; },
                         "left half"),
              0);
}

TEST_F(SpriteEffectRenderTest, VagueWidthGivesASoftRampOfThatWidth)
{
    CSprite* s = sprite("white.png");
    s->loadTransitionMask("rule.png", 0);
    // Zero duration makes the value 0.5 at once, with a vague width of 0.25.
    s->transition(0.5f, 0.5f, 0.25f, 0, EasingKind::easeLinear);
    const std::vector<uint32_t> got = drawn(s);
    // Coverage falls from 1 to 0 over a quarter of the grey range: 16 of the 64 columns.
    const std::vector<uint32_t> white(W * H, 0xFFFFFFFFu);
    EXPECT_EQ(mismatches(got, white,
                         [](uint32_t, int x, int) {
                             const float g = float(x * 4 + 2) / 255.0f;
                             // The white sprite shows coverage as grey. At x = 23 (grey 94)
                             // coverage clamps to 1; at x = 24 (grey 98) it gives (0.625 - 0.384)
                             // / 0.25 ≈ 0.96, which is 246; at x = 39 (grey 158) it gives about
                             // 0.02, which is 6; from x = 40 on it is 0.
                             const float a = std::clamp((0.5f * 1.25f - g) / 0.25f, 0.0f, 1.0f);
                             const int v = int(std::lround(a * 255.0f));
                             return fromChannels(v, v, v);
                         },
                         "ramp"),
              0);
    // Only row 0 is counted (got[x] for x < W). Columns 24..39 are strictly between 2 and 253,
    // which makes 16.
    int ramp = 0;
    for (int x = 0; x < W; ++x)
        if (channel(got[size_t(x)], 0) > 2 && channel(got[size_t(x)], 0) < 253)
            ++ramp;
    EXPECT_NEAR(ramp, 16, 1);
}

TEST_F(SpriteEffectRenderTest, ColourEffectsAtFullPower)
{
    const std::vector<uint32_t> plain = drawn(sprite());
    struct Case
    {
        const char* what;
        std::function<void(CSprite*)> set;
        std::function<uint32_t(uint32_t, int, int)> expected;
    } cases[] = {
        {"monochrome 1", [](CSprite* s) { s->setMonochromePower(1.0f, 0.0f, EasingKind::easeLinear); },
         [](uint32_t p, int, int) {
             // These are the Rec. 601 luma weights; pixel (0, 0), with red 0, green 0 and blue 64,
             // gives 0.114 * 64 ≈ 7.
             const int l = int(std::lround(0.299 * channel(p, 16) + 0.587 * channel(p, 8) + 0.114 * channel(p, 0)));
             return fromChannels(l, l, l);
         }},
        {"negaposi 1", [](CSprite* s) { s->setNegaposiPower(1.0f, 0.0f, EasingKind::easeLinear); },
         [](uint32_t p, int, int) {
             return fromChannels(255 - channel(p, 16), 255 - channel(p, 8), 255 - channel(p, 0));
         }},
        {"level (0.25, 0.75, 1)", [](CSprite* s) { s->setColorLevel(0.25f, 0.75f, 1.0f, 0.0f, EasingKind::easeLinear); },
         [](uint32_t p, int, int) {
             const auto stretch = [](int v) {
                 // This works out to 2v - 127.5. v = 100 gives 72.5, which lround makes 73;
                 // channels below 64 give 0 and channels above 191 give 255. The tolerance of 2
                 // absorbs the half step.
                 return int(std::lround(std::clamp((v / 255.0 - 0.25) / 0.5, 0.0, 1.0) * 255.0));
             };
             return fromChannels(stretch(channel(p, 16)), stretch(channel(p, 8)), stretch(channel(p, 0)));
         }},
        {"balance (1, 0, 0)", [](CSprite* s) { s->setColorBalance(1.0f, 0.0f, 0.0f, 0.0f, EasingKind::easeLinear); },
         [](uint32_t p, int, int) {
             // k ≈ 0.42265. The direction (1, 0, 0) adds k to every factor, giving 1.42265 for red
             // and 0.42265 for green and blue; (1, 1, 1) / √3 would give 1 for each. Red 100
             // becomes 142.
             const double k = 1.0 - 1.0 / std::sqrt(3.0);
             const auto times = [](int v, double f) { return int(std::lround(std::min(v * f, 255.0))); };
             return fromChannels(times(channel(p, 16), 1.0 + k), times(channel(p, 8), k), times(channel(p, 0), k));
         }},
    };
    for (const Case& c : cases)
    {
        CSprite* s = sprite();
        c.set(s);
        const std::vector<uint32_t> got = drawn(s);
        EXPECT_EQ(mismatches(got, plain, c.expected, c.what), 0) << c.what;
    }
    // Beyond the tolerant comparison, monochrome must give exactly equal channels in every pixel.
    CSprite* s = sprite();
    s->setMonochromePower(1.0f, 0.0f, EasingKind::easeLinear);
    for (uint32_t p : drawn(s))
    {
        EXPECT_EQ(channel(p, 16), channel(p, 8));
        EXPECT_EQ(channel(p, 8), channel(p, 0));
    }
}

TEST_F(SpriteEffectRenderTest, RippleMovesPixelsOnlyWithPower)
{
    const std::vector<uint32_t> plain = drawn(sprite());
    CSprite* s = sprite();
    s->setRipple(32.0f, 16.0f, 3.0f, 0.1f, 0.0f, 0, EasingKind::easeLinear);
    const std::vector<uint32_t> got = drawn(s);
    int moved = 0;
    for (size_t i = 0; i < got.size(); ++i)
        moved += got[i] != plain[i];
    // More than 512 of the 2048 pixels must differ from the plain sprite.
    EXPECT_GT(moved, W * H / 4);
}

} // namespace
