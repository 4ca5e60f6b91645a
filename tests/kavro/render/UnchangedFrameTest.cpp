// A frame that asks for the same draws as the picture shown is neither drawn nor presented; any change to
// what it draws, to the textures it reads or to the window draws it as before.
#include "RenderFixture.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <algorithm>
#include <functional>
#include <string>

namespace OrvaneTest
{
namespace
{

class UnchangedFrameTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        red = solid(Argb(255, 255, 0, 0));
        blue = solid(Argb(255, 0, 0, 255));
        // The fixture's own frame ends: each test draws whole frames.
        device_->endFrame();
    }
    void TearDown() override
    {
        red->release();
        blue->release();
        RenderFixture::TearDown();
    }

    Kavro::ITexture* solid(uint32_t argb)
    {
        Kavro::ITexture* texture = device_->createTexture(4, 4, 0, 0);
        EXPECT_NE(texture, nullptr);
        fill(texture, argb);
        return texture;
    }
    static void fill(Kavro::ITexture* texture, uint32_t argb)
    {
        ASSERT_EQ(texture->lock(0, nullptr), 0);
        std::fill_n(static_cast<uint32_t*>(texture->getData()), 16, argb);
        texture->unlock();
    }

    // One frame: the screen cleared to black, then what draw adds. Answers the draw calls it sent.
    long frame(const std::function<void()>& draw, uint32_t clearColour = 0xFF000000u)
    {
        const long before = Kavro::GetRenderDrawCalls(device_);
        EXPECT_EQ(device_->beginFrame(), 0);
        device_->clear(1, &clearColour);
        draw();
        EXPECT_EQ(device_->endFrame(), 0);
        return Kavro::GetRenderDrawCalls(device_) - before;
    }
    // Two sprites: red at the left, blue beside it.
    void scene()
    {
        drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f);
        drawQuad(blue, 8.0f, 0.0f, 8.0f, 8.0f);
    }
    // Draws the scene until a frame of it is left undrawn: a device that drew a run of frames records only
    // some of them, so rest is found within a few frames. Answers the frames drawn before.
    int showScene()
    {
        const long kept = Kavro::GetUnchangedFrames(device_);
        int drawn = 0;
        while (drawn < 40 && frame([this] { scene(); }) > 0)
            ++drawn;
        EXPECT_EQ(Kavro::GetUnchangedFrames(device_), kept + 1) << "the same frame, again and again, is left undrawn";
        return drawn;
    }

    Kavro::ITexture* red = nullptr;
    Kavro::ITexture* blue = nullptr;
};

TEST_F(UnchangedFrameTest, TheSameFrameAgainIsNotDrawnAndThePictureStays)
{
    const int drawn = showScene();
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 18) << "rest is found within a period of recording";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame([this] { scene(); }), 0);
    EXPECT_EQ(Kavro::GetUnchangedFrames(device_), 4);
    // Read back after frames left undrawn, the screen holds the scene.
    readBack();
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(Argb(255, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(11, 3)), Hex(Argb(255, 0, 0, 255)));
    EXPECT_EQ(Hex(pixel(20, 3)), Hex(Argb(255, 0, 0, 0)));
}

// Each change after an undrawn frame: the frame is drawn, and the screen shows the change.
TEST_F(UnchangedFrameTest, AnyChangeDrawsTheFrame)
{
    struct Case
    {
        std::string name;
        std::function<void()> before; // between the frames
        std::function<void()> draw;   // the frame's draws
        uint32_t clearColour;
        int x, y;
        uint32_t expected;
    };
    const uint32_t black = 0xFF000000u;
    const auto none = [] {};
    const auto drawScene = [this] { scene(); };
    const Case cases[] = {
        {"a sprite moved by a pixel", none,
         [this] {
             drawQuad(red, 1.0f, 0.0f, 8.0f, 8.0f);
             drawQuad(blue, 8.0f, 0.0f, 8.0f, 8.0f);
         },
         black, 0, 3, Argb(255, 0, 0, 0)},
        {"the last sprite's colour", none,
         [this] {
             drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f);
             drawQuad(blue, 8.0f, 0.0f, 8.0f, 8.0f, Rgba(255, 255, 255, 0));
         },
         black, 11, 3, Argb(255, 0, 0, 0)},
        {"a blend mode", none,
         [this] {
             drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f);
             drawQuad(blue, 4.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 2);
         },
         black, 5, 3, Argb(255, 255, 0, 255)},
        {"a texture's pixels, between frames", [this] { fill(red, Argb(255, 0, 255, 0)); },
         drawScene, black, 3, 3, Argb(255, 0, 255, 0)},
        {"another texture", none,
         [this] {
             drawQuad(blue, 0.0f, 0.0f, 8.0f, 8.0f);
             drawQuad(blue, 8.0f, 0.0f, 8.0f, 8.0f);
         },
         black, 3, 3, Argb(255, 0, 0, 255)},
        {"one sprite more", none,
         [this] {
             scene();
             drawQuad(red, 16.0f, 0.0f, 8.0f, 8.0f);
         },
         black, 19, 3, Argb(255, 255, 0, 0)},
        {"one sprite fewer", none, [this] { drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f); },
         black, 11, 3, Argb(255, 0, 0, 0)},
        {"the clear colour", none, drawScene, 0xFF00FF00u, 20, 3, Argb(255, 0, 255, 0)},
        {"the window uncovered", [this] { Kavro::RepaintWindow(device_); }, drawScene, black, 3,
         3, Argb(255, 255, 0, 0)},
        {"a texture's pixels, in the frame after a sprite that samples them",
         none,
         [this] {
             drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f);
             fill(red, Argb(255, 0, 255, 0));
             drawQuad(red, 8.0f, 0.0f, 8.0f, 8.0f);
         },
         black, 11, 3, Argb(255, 0, 255, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fill(red, Argb(255, 255, 0, 0));
        showScene();
        c.before();
        EXPECT_GT(frame([&] { c.draw(); }, c.clearColour), 0);
        readBack();
        EXPECT_EQ(Hex(pixel(c.x, c.y)), Hex(c.expected));
    }
}

// Draws held back while they equal the shown frame's go out in their order, before whatever comes next.
TEST_F(UnchangedFrameTest, DrawsHeldBackReachTheScreenBeforeWhatFollows)
{
    showScene();
    // The first sprite waits (it equals the shown frame's); the second samples the texture changed after it.
    frame([this] {
        drawQuad(red, 0.0f, 0.0f, 8.0f, 8.0f);
        fill(red, Argb(255, 0, 255, 0));
        drawQuad(red, 8.0f, 0.0f, 8.0f, 8.0f);
    });
    readBack();
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(Argb(255, 255, 0, 0))) << "drawn before the texture changed";
    EXPECT_EQ(Hex(pixel(11, 3)), Hex(Argb(255, 0, 255, 0)));
    // A frame that reads the screen back itself gets its own picture.
    fill(red, Argb(255, 255, 0, 0));
    showScene();
    ASSERT_EQ(device_->beginFrame(), 0);
    const uint32_t black = 0xFF000000u;
    device_->clear(1, &black);
    drawQuad(blue, 0.0f, 0.0f, 8.0f, 8.0f);
    readBack();
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(Argb(255, 0, 0, 255)));
    EXPECT_EQ(Hex(pixel(11, 3)), Hex(Argb(255, 0, 0, 0)));
    device_->endFrame();
}

} // namespace
} // namespace OrvaneTest
