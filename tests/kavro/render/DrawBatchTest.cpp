#include "RenderFixture.h"

#include "render/GL.h"

#include <kavro/IRenderDevice.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace OrvaneTest
{
namespace
{

// How quads become draw calls, and what the device refuses or reports.
class DrawBatchTest : public RenderFixture
{
protected:
    // count sprites over texture in a row of 8 x 8 cells (wrapping every 32), each drawn on its own.
    void drawSprites(const std::vector<Kavro::ITexture*>& textures, int count)
    {
        for (int i = 0; i < count; ++i)
            drawQuad(textures[size_t(i) % textures.size()], float(i % 32) * 8.0f, float(i / 32) * 8.0f, 8.0f, 8.0f,
                     Rgba(255, 255, 255, 200));
    }
    long drawCalls() const { return Kavro::GetRenderDrawCalls(device_); }

    Kavro::ITexture* solid(uint32_t argb)
    {
        Kavro::ITexture* texture = device_->createTexture(4, 4, 0, 0);
        EXPECT_NE(texture, nullptr);
        if (texture && texture->lock(0, nullptr) == 0)
        {
            std::fill_n(static_cast<uint32_t*>(texture->getData()), 16, argb);
            texture->unlock();
        }
        return texture;
    }
};

TEST_F(DrawBatchTest, SpritesOfOneTextureAreOneDrawCallUntilSomethingChanges)
{
    Kavro::ITexture* red = solid(Argb(255, 255, 0, 0));
    Kavro::ITexture* blue = solid(Argb(255, 0, 0, 255));
    readBack(); // nothing queued before counting
    const long before = drawCalls();
    drawSprites({red}, 200);
    EXPECT_EQ(drawCalls(), before) << "quads wait until something needs their pixels";
    readBack();
    EXPECT_EQ(drawCalls(), before + 1);
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(pixel(7 * 8 + 3, 6 * 8 + 3)));
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(Argb(255, 200, 0, 0)));

    // Alternating textures split every time; so do the blend mode and the target.
    drawSprites({red, blue}, 10);
    readBack();
    EXPECT_EQ(drawCalls(), before + 11);
    drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 1);
    drawQuad(red, 8.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 2);
    drawQuad(red, 16.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 2);
    Kavro::ITexture* target = device_->createRenderTexture(16, 16, 4, 0, 0, 0);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 2, 16, 16);
    device_->setRenderTarget(0, nullptr, 0);
    EXPECT_EQ(device_->endFrame(), 0);
    EXPECT_EQ(drawCalls(), before + 14);
    // The last quad landed in the target, not on the screen (adding keeps the target's alpha).
    readBack(target);
    EXPECT_EQ(Hex(pixel(2, 2)), Hex(Argb(0, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(12, 12)), Hex(0u));
    target->release();
    red->release();
    blue->release();
}

// Quads flat on the target (w 1) with one colour each take a program that interpolates without perspective
// and keeps the colour flat; a batch with any other quad takes the perspective-correct one. Both light the
// same pixels with the same values.
TEST_F(DrawBatchTest, FlatQuadsDrawAsThePerspectiveCorrectProgramDrawsThem)
{
    Kavro::ITexture* texture = device_->createTexture(8, 8, 0, 0);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->lock(0, nullptr), 0);
    for (int i = 0; i < 64; ++i)
        static_cast<uint32_t*>(texture->getData())[i] =
            Argb(uint8_t(255 - i * 3), uint8_t(i * 4), uint8_t(200 - i), uint8_t(i * 37 % 256));
    ASSERT_EQ(texture->unlock(), 0);
    struct Case
    {
        const char* name;
        float w, h, degrees;
        uint32_t rgba;
        int filter;
    };
    const Case cases[] = {
        {"plain", 8.0f, 8.0f, 0.0f, 0xFFFFFFFFu, 0},
        {"tinted and translucent", 8.0f, 8.0f, 0.0f, Rgba(90, 200, 255, 140), 0},
        {"turned in the plane", 20.0f, 14.0f, 33.0f, Rgba(255, 255, 255, 230), 0},
        {"enlarged and filtered", 21.0f, 19.0f, 0.0f, Rgba(250, 180, 120, 255), 1},
    };
    const uint32_t background = Argb(255, 30, 60, 90);
    // Draws the case's quad at (left, top), in the same batch as a quad of four colours when perspective.
    const auto draw = [&](const Case& c, float left, float top, bool perspective) {
        Kavro::ISpriteQuad* quad = device_->createSprite(texture, 2, 1, 1);
        ASSERT_NE(quad, nullptr);
        const auto at = corners(c.w, c.h);
        const auto uv = wholeUv();
        const uint32_t one[4] = {c.rgba, c.rgba, c.rgba, c.rgba};
        const uint32_t four[4] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
        quad->setFilter(c.filter);
        quad->begin();
        quad->addQuad(spriteMatrix(left, top, c.w, c.h, c.degrees), at.data(), one, uv.data());
        // One texel all over: what varies across it is the colour.
        const Kavro::Vector2D texel[4] = {{0.06f, 0.06f}, {0.06f, 0.06f}, {0.06f, 0.06f}, {0.06f, 0.06f}};
        if (perspective)
            quad->addQuad(spriteMatrix(280.0f, 200.0f, c.w, c.h), at.data(), four, texel);
        quad->end();
        EXPECT_EQ(quad->draw({0.0f, 0.0f}, nullptr, 1.0f), 0);
        quad->release();
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(device_->clear(1, &background), 0);
        draw(c, 20.5f, 10.0f, false);
        readBack();
        draw(c, 20.5f, 110.0f, true);
        readBack();
        EXPECT_NE(Hex(pixel(281, 201)), Hex(pixel(283, 201))) << c.name << ": four colours blend";
        int lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
            {
                EXPECT_EQ(Hex(pixel(x, y)), Hex(pixel(x, 100 + y))) << c.name << " at " << x << "," << y;
                lit += pixel(x, y) != (background | 0xFF000000u);
            }
        EXPECT_GT(lit, 40) << c.name;
    }
    texture->release();
}

TEST_F(DrawBatchTest, ChangesToTexturesWaitForTheQuadsQueuedBefore)
{
    Kavro::ITexture* texture = solid(Argb(255, 255, 0, 0));
    drawQuad(texture, 0.0f, 0.0f, 8.0f, 8.0f);
    // New pixels after the draw: the queued quad still shows the old ones.
    ASSERT_EQ(texture->lock(0, nullptr), 0);
    std::fill_n(static_cast<uint32_t*>(texture->getData()), 16, Argb(255, 0, 255, 0));
    ASSERT_EQ(texture->unlock(), 0);
    drawQuad(texture, 8.0f, 0.0f, 8.0f, 8.0f);
    // A texture released while its quad waits still draws it.
    Kavro::ITexture* doomed = solid(Argb(255, 0, 0, 255));
    drawQuad(doomed, 16.0f, 0.0f, 8.0f, 8.0f);
    doomed->release();
    // Clearing after queued quads clears over them.
    Kavro::ITexture* target = device_->createRenderTexture(8, 8, 4, 0, 0, 0);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    drawQuad(texture, 0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 1, 8, 8);
    EXPECT_EQ(device_->clearTexture(target, Argb(255, 1, 2, 3)), 0);
    device_->setRenderTarget(0, nullptr, 0);
    readBack();
    EXPECT_EQ(Hex(pixel(4, 4)), Hex(Argb(255, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(12, 4)), Hex(Argb(255, 0, 255, 0)));
    EXPECT_EQ(Hex(pixel(20, 4)), Hex(Argb(255, 0, 0, 255)));
    readBack(target);
    EXPECT_EQ(Hex(pixel(4, 4)), Hex(Argb(255, 1, 2, 3)));
    target->release();
    texture->release();
}

TEST_F(DrawBatchTest, ATargetIsNotDrawnIntoItself)
{
    Kavro::ITexture* target = device_->createRenderTexture(8, 8, 4, 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    Kavro::ISpriteQuad* quad = device_->createSprite(target, 1, 1, 1);
    const auto c = corners(8.0f, 8.0f);
    const auto uv = wholeUv();
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    quad->begin();
    quad->addQuad(spriteMatrix(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 8, 8), c.data(), white, uv.data());
    quad->end();
    EXPECT_EQ(quad->draw({0, 0}, nullptr, 1.0f), -1);
    // Into another target it draws.
    device_->setRenderTarget(0, nullptr, 0);
    EXPECT_EQ(quad->draw({0, 0}, nullptr, 1.0f), 0);
    quad->release();
    target->release();
}

TEST_F(DrawBatchTest, TexturesBeyondTheDriversLimitAreNull)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    EXPECT_EQ(device_->createTexture(limit + 1, 4, 0, 0), nullptr);
    EXPECT_EQ(device_->createRenderTexture(4, limit + 1, 4, 0, 0, 0), nullptr);
    EXPECT_EQ(device_->createNamedRenderTexture("suf://big", limit + 1, limit + 1, 4, 0), nullptr);
    EXPECT_EQ(device_->getSharedRenderTexture(limit * 2, 4, 4), nullptr);
}

TEST_F(DrawBatchTest, ScreenReadBackAndScreenshotAreOpaque)
{
    // Replace writes a translucent pixel into the screen; the window would show it opaque.
    const uint32_t clearColour = Argb(0, 10, 20, 30);
    device_->clear(1, &clearColour);
    drawQuad(nullptr, 0.0f, 0.0f, 8.0f, 8.0f, Rgba(200, 100, 50, 60), 0, 0);
    readBack();
    EXPECT_EQ(Hex(pixel(4, 4)), Hex(Argb(255, 200, 100, 50)));
    EXPECT_EQ(Hex(pixel(40, 40)), Hex(Argb(255, 10, 20, 30)));
    const std::string path = (directory_ / "screen.png").string();
    ASSERT_EQ(device_->saveTexture(path.c_str(), nullptr, 0), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    Kavro::DecodedImage image;
    std::string error;
    ASSERT_TRUE(Kavro::DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
    for (uint32_t p : image.pixels)
        ASSERT_EQ(p >> 24, 255u) << Hex(p);
    EXPECT_EQ(image.pixels, pixels_);

    // A render target keeps its alpha.
    Kavro::ITexture* target = device_->createRenderTexture(8, 8, 4, 0, 0, 0);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    drawQuad(nullptr, 0.0f, 0.0f, 8.0f, 8.0f, Rgba(200, 100, 50, 60), 0, 0, 8, 8);
    readBack(target);
    EXPECT_EQ(Hex(pixel(4, 4)), Hex(Argb(60, 200, 100, 50)));
    target->release();
}

TEST_F(DrawBatchTest, TextureFilterTurnsLinearFilteringOn)
{
    writePng("two.png", 2, 1, {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)});
    Kavro::ITexture* texture = device_->loadTexture("two.png", 0, 0);
    ASSERT_NE(texture, nullptr);
    drawQuad(texture, 0.0f, 0.0f, 100.0f, 4.0f, 0xFFFFFFFFu, 0);
    texture->setFilter(1, 1);
    drawQuad(texture, 0.0f, 10.0f, 100.0f, 4.0f, 0xFFFFFFFFu, 0);
    texture->setFilter(0, 0);
    drawQuad(texture, 0.0f, 20.0f, 100.0f, 4.0f, 0xFFFFFFFFu, 0);
    texture->release();
    readBack();
    EXPECT_EQ(Hex(pixel(50, 1)), Hex(Argb(255, 255, 255, 255)));
    EXPECT_LE(ChannelDistance(pixel(50, 11), Argb(255, 128, 128, 128)), 4) << Hex(pixel(50, 11));
    EXPECT_EQ(Hex(pixel(50, 21)), Hex(Argb(255, 255, 255, 255)));
}

// Normal blending gives colour s*a + d*(1-a) and alpha a + da*(1-a), each product of two bytes rounded as
// the software rasteriser's blend unit rounds it, for every colour and alpha of a texture drawn one texel a
// pixel (white textures take a route of their own), on targets of several colours.
TEST_F(DrawBatchTest, NormalBlendingTakesEachProductAsTheBlendUnitRoundsIt)
{
    constexpr int Side = 256;
    // Texel (x, y) has alpha y and red x, green 255 - x, blue x * 37 mod 256; or is white.
    const auto texelOf = [](bool white, int x, int y) {
        return white ? Argb(uint8_t(y), 255, 255, 255)
                     : Argb(uint8_t(y), uint8_t(x), uint8_t(255 - x), uint8_t(x * 37 % 256));
    };
    const auto makeTexture = [&](bool white) {
        Kavro::ITexture* texture = device_->createTexture(Side, Side, 0, 0);
        if (texture && texture->lock(0, nullptr) == 0)
        {
            auto* data = static_cast<uint32_t*>(texture->getData());
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x)
                    data[y * (texture->getPitch() / 4) + x] = texelOf(white, x, y);
            texture->unlock();
        }
        return texture;
    };
    Kavro::ITexture* textures[2] = {makeTexture(false), makeTexture(true)};
    Kavro::ITexture* target = device_->createRenderTexture(Side, Side, 4, 0, 0, 0);
    ASSERT_NE(textures[0], nullptr);
    ASSERT_NE(textures[1], nullptr);
    ASSERT_NE(target, nullptr);
    const auto product = [](int a, int b) {
        const int x = a * b;
        return (x + (x >> 8) + 128) >> 8;
    };
    struct Case
    {
        const char* name;
        bool white;
        uint32_t background;
        int textureFilter;
    };
    const Case cases[] = {
        {"colours on opaque black", false, Argb(255, 0, 0, 0), 0},
        {"colours on a translucent colour", false, Argb(100, 250, 3, 77), 0},
        {"colours on a translucent colour, linear filtering", false, Argb(100, 250, 3, 77), 1},
        {"white on opaque grey", true, Argb(255, 128, 128, 128), 0},
        {"white on a translucent colour", true, Argb(100, 250, 3, 77), 0},
        {"white on nothing", true, Argb(0, 0, 0, 0), 0},
        {"white on a translucent colour, linear filtering", true, Argb(100, 250, 3, 77), 1},
    };
    for (const Case& c : cases)
    {
        Kavro::ITexture* texture = textures[c.white ? 1 : 0];
        texture->setFilter(c.textureFilter, c.textureFilter);
        ASSERT_EQ(device_->clearTexture(target, c.background), 0);
        ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
        drawQuad(texture, 0.0f, 0.0f, float(Side), float(Side), 0xFFFFFFFFu, 0, 1, Side, Side);
        device_->setRenderTarget(0, nullptr, 0);
        readBack(target);
        int wrong = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
            {
                const uint32_t s = texelOf(c.white, x, y), d = c.background;
                const int a = int(s >> 24), keep = 255 - a;
                uint32_t expected = uint32_t(a + product(int(d >> 24), keep)) << 24;
                for (int shift : {16, 8, 0})
                    expected |= uint32_t(product(int(s >> shift & 0xFF), a) + product(int(d >> shift & 0xFF), keep))
                                << shift;
                if (pixel(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << Hex(pixel(x, y)) << " for "
                                  << Hex(expected);
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    target->release();
    textures[0]->release();
    textures[1]->release();
}

// A white texture drawn into since its upload is no longer taken for white: 229 x 152 blends to 136, where
// the white route's product would round to 137.
TEST_F(DrawBatchTest, AWhiteTextureDrawnIntoIsBlendedForTheColourItHolds)
{
    Kavro::ITexture* texture = device_->createTexture(4, 4, 0, 0);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->lock(0, nullptr), 0);
    std::fill_n(static_cast<uint32_t*>(texture->getData()), 16, Argb(152, 255, 255, 255));
    ASSERT_EQ(texture->unlock(), 0);
    ASSERT_EQ(device_->clearTexture(texture, Argb(152, 229, 229, 229)), 0);
    const uint32_t black = Argb(255, 0, 0, 0);
    ASSERT_EQ(device_->clear(1, &black), 0);
    drawQuad(texture, 0.0f, 0.0f, 4.0f, 4.0f);
    readBack();
    EXPECT_EQ(Hex(pixel(1, 1)), Hex(Argb(255, 136, 136, 136)));
    texture->release();
}

// A draw like the one before joins that one's batch without its state being worked out again; what may
// change between the two without drawing anything still counts.
TEST_F(DrawBatchTest, ADrawJoinsTheBatchBeforeOnlyWhenItWouldBeDrawnAlike)
{
    const uint32_t halfWhite = Rgba(255, 255, 255, 128);
    Kavro::ITexture* texture = solid(Argb(128, 128, 0, 0));
    // Each quad of a premultiplied texture has its colours premultiplied on the way, the second as the first.
    texture->setPremultiplied(1);
    drawQuad(texture, 0.0f, 0.0f, 8.0f, 8.0f, halfWhite);
    drawQuad(texture, 8.0f, 0.0f, 8.0f, 8.0f, halfWhite);
    // Once it is straight, its quads are drawn straight.
    texture->setPremultiplied(0);
    drawQuad(texture, 16.0f, 0.0f, 8.0f, 8.0f, halfWhite);
    // A quad for the screen after one for another target goes to the screen.
    Kavro::ITexture* target = device_->createRenderTexture(8, 8, 4, 0, 0, 0);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    drawQuad(texture, 0.0f, 0.0f, 8.0f, 8.0f, halfWhite, 0, 1, 8, 8);
    device_->setRenderTarget(0, nullptr, 0);
    drawQuad(texture, 24.0f, 0.0f, 8.0f, 8.0f, halfWhite);
    readBack();
    EXPECT_EQ(Hex(pixel(12, 4)), Hex(pixel(4, 4)));
    EXPECT_GT(ChannelDistance(pixel(20, 4), pixel(4, 4)), 8) << Hex(pixel(20, 4)) << " " << Hex(pixel(4, 4));
    EXPECT_EQ(Hex(pixel(28, 4)), Hex(pixel(20, 4)));
    readBack(target);
    EXPECT_NE(pixel(4, 4), 0u);
    target->release();
    texture->release();
}

// More quads than one draw call takes: every one of them lands, in order, whether they come one per object
// or many per object (more than a batch holds among them), across the points where a batch is full.
TEST_F(DrawBatchTest, QuadsBeyondOneBatchAllReachTheScreen)
{
    constexpr int Columns = ScreenWidth / 2;
    constexpr int Count = Columns * 30; // 4,800 cells of 2 x 2 pixels
    const auto colourOf = [](int i) { return Rgba(uint8_t(i * 7), uint8_t(i / 7), uint8_t(255 - i % 200)); };
    const auto at = corners(2.0f, 2.0f);
    const auto uv = wholeUv();
    for (int perObject : {1, 700, 2500})
    {
        SCOPED_TRACE(perObject);
        const uint32_t black = Argb(255, 0, 0, 0);
        ASSERT_EQ(device_->clear(1, &black), 0);
        readBack();
        const long before = drawCalls();
        for (int first = 0; first < Count; first += perObject)
        {
            Kavro::ISpriteQuad* quad = device_->createSprite(nullptr, perObject, 1, 1);
            ASSERT_NE(quad, nullptr);
            quad->begin();
            for (int i = first; i < std::min(Count, first + perObject); ++i)
            {
                const uint32_t colours[4] = {colourOf(i), colourOf(i), colourOf(i), colourOf(i)};
                quad->addQuad(spriteMatrix(float(i % Columns * 2), float(i / Columns * 2), 2.0f, 2.0f), at.data(),
                              colours, uv.data());
            }
            quad->end();
            EXPECT_EQ(quad->draw({0.0f, 0.0f}, nullptr, 1.0f), 0);
            quad->release();
        }
        readBack();
        EXPECT_GT(drawCalls(), before + 1) << "a batch holds a bounded number of quads";
        int wrong = 0;
        for (int i = 0; i < Count; ++i)
        {
            const uint32_t rgba = colourOf(i);
            const uint32_t expected = Argb(255, uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16));
            const uint32_t got = pixel(i % Columns * 2 + 1, i / Columns * 2 + 1);
            if (got != expected && wrong++ < 3)
                ADD_FAILURE() << "quad " << i << ": " << Hex(got) << ", not " << Hex(expected);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(DrawBatchTest, CornerColoursCountInABatchThatBeganWhite)
{
    Kavro::ITexture* white = solid(Argb(255, 255, 255, 255));
    readBack();
    const long before = drawCalls();
    drawQuad(white, 0.0f, 0.0f, 8.0f, 8.0f);
    drawQuad(white, 8.0f, 0.0f, 8.0f, 8.0f, Rgba(0, 255, 0));
    drawQuad(white, 16.0f, 0.0f, 8.0f, 8.0f);
    readBack();
    EXPECT_EQ(drawCalls(), before + 1);
    EXPECT_EQ(Hex(pixel(4, 4)), Hex(Argb(255, 255, 255, 255)));
    EXPECT_EQ(Hex(pixel(12, 4)), Hex(Argb(255, 0, 255, 0)));
    EXPECT_EQ(Hex(pixel(20, 4)), Hex(Argb(255, 255, 255, 255)));
    white->release();
}

TEST_F(DrawBatchTest, AGLErrorIsReportedAndFailsTheTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setenv("KAVRO_GL_ERRORS", "abort", 1);
            // The child dies before TearDown: its own scratch folder goes first.
            std::filesystem::remove_all(directory_);
            // Fixed-function texturing does not exist in a core context.
            glEnable(GL_TEXTURE_2D);
            std::vector<uint32_t> screen(size_t(ScreenWidth) * ScreenHeight);
            device_->readPixels(nullptr, screen.data());
        },
        "OpenGL error 0x0500 \\(GL_INVALID_ENUM\\) in reading pixels back");
}

// An atlas as a text fills it: a new render texture cleared to white without alpha, then unscaled copies of
// rectangles of a texture written through locks. With the driver's image operations nothing is drawn; without
// them the copies from one source are one draw. Either way the texels are the source's exactly, the source
// keeps its pixels, and the atlas can be drawn and drawn into afterwards.
TEST_F(DrawBatchTest, UnscaledCopiesIntoANewTextureTakeEveryTexel)
{
    constexpr uint32_t ClearWhite = 0x00FFFFFFu;
    const auto texelAt = [](int x, int y) {
        return Argb(uint8_t(x * 30 + y * 7), uint8_t(255 - x * 20), uint8_t(y * 40), 90);
    };
    struct Copy
    {
        Kavro::Rect2DI to, from;
    };
    const std::vector<Copy> copies = {
        {{2, 2, 6, 5}, {0, 0, 4, 3}}, {{10, 1, 12, 7}, {5, 0, 7, 6}}, {{1, 8, 9, 9}, {0, 5, 8, 6}}};
    for (const bool imageOperations : {true, false})
    {
        SCOPED_TRACE(imageOperations ? "image operations" : "drawn quads");
        Kavro::SetRenderImageOperations(device_, imageOperations);
        Kavro::ITexture* source = device_->createTexture(8, 6, 0, 0);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->lock(0, nullptr), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                static_cast<uint32_t*>(source->getData())[y * 8 + x] = texelAt(x, y);
        ASSERT_EQ(source->unlock(), 0);
        Kavro::ITexture* atlas = device_->createRenderTexture(14, 10, 4, 0, 0, 0);
        ASSERT_NE(atlas, nullptr);
        readBack(); // nothing queued before counting
        ASSERT_EQ(device_->clearTexture(atlas, ClearWhite), 0);
        const long before = drawCalls();
        for (const Copy& copy : copies)
            ASSERT_EQ(device_->copyRect(atlas, copy.to, source, copy.from), 0);
        readBack(atlas);
        EXPECT_EQ(drawCalls() - before, imageOperations ? 0 : 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 14; ++x)
            {
                uint32_t expected = ClearWhite;
                for (const Copy& c : copies)
                    if (x >= c.to.left && x < c.to.right && y >= c.to.top && y < c.to.bottom)
                        expected = texelAt(c.from.left + x - c.to.left, c.from.top + y - c.to.top);
                ASSERT_EQ(Hex(pixel(x, y)), Hex(expected)) << x << "," << y;
            }
        std::vector<uint32_t> kept(48);
        ASSERT_EQ(source->readPixels(kept.data()), 1);
        EXPECT_EQ(Hex(kept[47]), Hex(texelAt(7, 5)));

        // Drawn from, then drawn into.
        const uint32_t black = Argb(255, 0, 0, 0);
        ASSERT_EQ(device_->clear(1, &black), 0);
        drawQuad(atlas, 20.0f, 20.0f, 14.0f, 10.0f, 0xFFFFFFFFu, 0, 0);
        readBack();
        EXPECT_EQ(Hex(pixel(20 + 3, 20 + 3)), Hex(texelAt(1, 1) | 0xFF000000u));
        ASSERT_EQ(device_->setRenderTarget(0, atlas, 0), 0);
        drawQuad(nullptr, 0.0f, 0.0f, 2.0f, 2.0f, Rgba(0, 0, 255), 0, 0, 14, 10);
        ASSERT_EQ(device_->setRenderTarget(0, nullptr, 0), 0);
        readBack(atlas);
        EXPECT_EQ(Hex(pixel(1, 1)), Hex(Argb(255, 0, 0, 255)));
        EXPECT_EQ(Hex(pixel(3, 3)), Hex(texelAt(1, 1)));
        atlas->release();
        source->release();
    }
}

// A render texture's storage goes back to the device, which hands it to the next render texture of its size:
// the new texture must start as a new one does, never showing what the old one held.
TEST_F(DrawBatchTest, ARenderTextureOfTheSizeOfOneLetGoStartsAsANewOne)
{
    constexpr uint32_t ClearWhite = 0x00FFFFFFu;
    enum Use
    {
        DrawnInto, // a target: starts transparent black
        Cleared,   // the driver's clear to white without alpha, then a copy
        Copied,    // only a copy: the rest starts transparent black
    };
    const auto name = [](Use how) { return how == DrawnInto ? "drawn into" : how == Cleared ? "cleared" : "copied"; };
    // Puts a w x h rectangle of the colour at the texture's top left, as the use does.
    const auto use = [&](Kavro::ITexture* texture, Use how, int w, int h, uint8_t r, uint8_t g) {
        const int32_t* size = texture->getSize();
        if (how == DrawnInto)
        {
            ASSERT_EQ(device_->setRenderTarget(0, texture, 0), 0);
            drawQuad(nullptr, 0.0f, 0.0f, float(w), float(h), Rgba(r, g, 0), 0, 0, size[0], size[1]);
            ASSERT_EQ(device_->setRenderTarget(0, nullptr, 0), 0);
            return;
        }
        Kavro::ITexture* source = device_->createTexture(w, h, 0, 0);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->lock(0, nullptr), 0);
        std::fill_n(static_cast<uint32_t*>(source->getData()), w * h, Argb(255, r, g, 0));
        ASSERT_EQ(source->unlock(), 0);
        if (how == Cleared)
        {
            ASSERT_EQ(device_->clearTexture(texture, ClearWhite), 0);
        }
        ASSERT_EQ(device_->copyRect(texture, {0, 0, w, h}, source, {0, 0, w, h}), 0);
        source->release();
    };
    for (const Use before : {DrawnInto, Cleared, Copied})
        for (const Use after : {DrawnInto, Cleared, Copied})
            for (const int width : {14, 15})
            {
                SCOPED_TRACE(std::string(name(before)) + " then " + name(after) + ", width " + std::to_string(width));
                Kavro::ITexture* old = device_->createRenderTexture(14, 10, 4, 0, 0, 0);
                ASSERT_NE(old, nullptr);
                // Not read back: reading through a framebuffer would change the storage the device keeps.
                use(old, before, 14, 10, 255, 0);
                old->release();

                Kavro::ITexture* next = device_->createRenderTexture(width, 10, 4, 0, 0, 0);
                ASSERT_NE(next, nullptr);
                use(next, after, 2, 2, 0, 255);
                readBack(next);
                const uint32_t rest = after == Cleared ? ClearWhite : 0u;
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(Hex(pixel(x, y)), Hex(x < 2 && y < 2 ? Argb(255, 0, 255, 0) : rest))
                            << x << "," << y;
                next->release();
            }
}

TEST_F(DrawBatchTest, TheDeviceOutlivesItsReleasedContext)
{
    Kavro::ITexture* texture = device_->createRenderTexture(8, 8, 4, 0, 0, 0);
    drawQuad(nullptr, 0.0f, 0.0f, 8.0f, 8.0f);
    Kavro::ReleaseRenderContext(device_);
    EXPECT_EQ(device_->beginFrame(), -1);
    EXPECT_EQ(device_->readPixels(nullptr, pixels_.data()), -1);
    EXPECT_EQ(device_->createTexture(4, 4, 0, 0), nullptr);
    Kavro::IQuad* quad = device_->createColorQuad(1);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->draw({0, 0}, nullptr, 1.0f), -1);
    quad->release();
    texture->release();
}

} // namespace
} // namespace OrvaneTest
