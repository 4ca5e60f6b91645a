// Line lists drawn by the headless device: which pixels a line lights, its colours, blending and order.
#include "RenderFixture.h"

#include <kavro/ILineList.h>
#include <kavro/IRenderDevice.h>

namespace OrvaneTest
{
namespace
{

// Opaque black as the read-back holds it; litIn counts every pixel that differs from it as lit, so
// a test that uses litIn clears to this value first.
constexpr uint32_t Black = 0xFF000000u;

// Fixture holding at most one line list in lines; TearDown releases whatever is still there, so
// tests that make a list per round release it and set lines back to null before the next round.
class LineListTest : public RenderFixture
{
protected:
    void TearDown() override
    {
        // A test may end with no list, or with one already released and nulled; only a live one is
        // released, and before the base fixture releases the device that made it.
        if (lines)
            lines->release();
        RenderFixture::TearDown();
    }

    // Screen pixels (y down) to clip space.
    static Kavro::Matrix4x4 pixelMatrix()
    {
        // The -1, 1 in the fourth row is the translation, so a point (x, y, 0, 1) maps to x' =
        // 2x/ScreenWidth - 1 and y' = 1 - 2y/ScreenHeight: the pixel corner (0, 0) lands on clip
        // (-1, 1), the top-left.
        return Kavro::Matrix4x4(2.0f / ScreenWidth, 0, 0, 0, 0, -2.0f / ScreenHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
    }
    // w is 1, so the perspective divide leaves the pixel coordinates as they are.
    static Kavro::Vector4D at(float x, float y) { return {x, y, 0.0f, 1.0f}; }

    void makeList(int count)
    {
        // The count is the most lines the list accepts: 0 and negative counts give null, and an
        // addLine past the count returns -1.
        lines = device_->createLineList(count);
        ASSERT_NE(lines, nullptr);
    }
    // One list of the given lines (from x, from y, to x, to y), drawn on black and read back.
    struct Segment
    {
        float x0, y0, x1, y1;
        uint32_t from, to;
    };
    // The list is filled before the clear, and the clear comes just before render, so only the
    // lines can differ from Black in the read-back; blend mode 1 is the default.
    void drawOnBlack(const std::vector<Segment>& segments, int blendMode = 1)
    {
        makeList(int(segments.size()));
        lines->setBlendMode(Kavro::BlendMode(blendMode));
        lines->begin();
        for (const Segment& s : segments)
            ASSERT_EQ(lines->addLine(pixelMatrix(), at(s.x0, s.y0), s.from, at(s.x1, s.y1), s.to), 0);
        lines->end();
        const uint32_t black = Black;
        device_->clear(1, &black);
        ASSERT_EQ(lines->render(), 0);
        readBack();
    }
    // Pixels differing from black in the rectangle (x0..x1, y0..y1 inclusive).
    int litIn(int x0, int y0, int x1, int y1) const
    {
        // Bounds are inclusive, and pixel() indexes with vector::at, so a rectangle reaching past
        // the read-back throws instead of reading beyond it.
        int lit = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                lit += pixel(x, y) != Black ? 1 : 0;
        return lit;
    }

    Kavro::ILineList* lines = nullptr;
};

TEST_F(LineListTest, WholePixelEndsLightTheRowOrColumnBetweenThem)
{
    // Which end pixel a rasteriser lights differs (Mesa's last-pixel rule depends on the direction), so the
    // ends may each give or take one pixel; everything between them is lit, nothing beside.
    const uint32_t white = Rgba(255, 255, 255);
    const struct
    {
        Segment segment;
        int x0, y0, x1, y1; // the pixels between the ends
    } cases[] = {
        {{20.0f, 30.0f, 120.0f, 30.0f, white, white}, 20, 30, 119, 30},
        {{200.0f, 10.0f, 200.0f, 90.0f, white, white}, 200, 10, 200, 89},
        {{120.0f, 150.0f, 20.0f, 150.0f, white, white}, 20, 150, 119, 150},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x0);
        drawOnBlack({c.segment});
        // The two horizontal cases are measured along x, and the vertical one along y.
        const bool across = c.y0 == c.y1;
        // The first and last expected pixels are left out, since those are the ones a rasteriser
        // may or may not light: for the first case this counts columns 21..118.
        const int inner = across ? litIn(c.x0 + 1, c.y0, c.x1 - 1, c.y1) : litIn(c.x0, c.y0 + 1, c.x1, c.y1 - 1);
        // Every pixel strictly inside must be lit: for the first case 119 - 20 - 1 = 98.
        EXPECT_EQ(inner, across ? c.x1 - c.x0 - 1 : c.y1 - c.y0 - 1);
        // The rectangle is widened by one pixel at each end, so it covers both end pixels and one
        // pixel past each: columns 19..120 for the first case.
        const int nearby = across ? litIn(c.x0 - 1, c.y0, c.x1 + 1, c.y1) : litIn(c.x0, c.y0 - 1, c.x1, c.y1 + 1);
        // The lit count over the whole screen must equal this strip's count, so nothing is lit to
        // the side or past the ends.
        EXPECT_EQ(litIn(0, 0, ScreenWidth - 1, ScreenHeight - 1), nearby) << "pixels beside the line";
        // Beyond the interior, at most three of the four pixels around the ends may be lit: 98 + 3
        // = 101 for the first case.
        EXPECT_LE(nearby, inner + 3);
        // Released here and nulled, so the next round's makeList and TearDown do not touch a list
        // that is already gone.
        lines->release();
        lines = nullptr;
    }
}

TEST_F(LineListTest, ColourRunsFromTheStartColourToTheEndColour)
{
    drawOnBlack({{10.0f, 50.0f, 210.0f, 50.0f, Rgba(255, 0, 0), Rgba(0, 0, 255)}});
    EXPECT_LE(ChannelDistance(pixel(10, 50), Argb(255, 255, 0, 0)), 2);
    // x = 110 is halfway from 10 to 210, so red and blue each come to about half: 128 and 127.
    EXPECT_LE(ChannelDistance(pixel(110, 50), Argb(255, 128, 0, 127)), 3);
    // The line ends at x = 210, so the last pixel checked is 209.
    EXPECT_LE(ChannelDistance(pixel(209, 50), Argb(255, 0, 0, 255)), 3);
}

TEST_F(LineListTest, BlendModesWeighTheLineByItsAlpha)
{
    const uint32_t grey = Argb(255, 100, 100, 100);
    const uint32_t halfWhite = Rgba(255, 255, 255, 128);
    const struct
    {
        int mode;
        uint32_t expected;
    } cases[] = {{1, Argb(255, 178, 178, 178)}, {2, Argb(255, 228, 228, 228)}, {3, Argb(255, 0, 0, 0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        makeList(1);
        lines->setBlendMode(Kavro::BlendMode(c.mode));
        // The mode that was set reads back unchanged.
        EXPECT_EQ(int(lines->getBlendMode()), c.mode);
        lines->begin();
        lines->addLine(pixelMatrix(), at(0.0f, 20.0f), halfWhite, at(100.0f, 20.0f), halfWhite);
        lines->end();
        device_->clear(1, &grey);
        lines->render();
        readBack();
        EXPECT_LE(ChannelDistance(pixel(50, 20), c.expected), 2) << Hex(pixel(50, 20));
        // The line lies on y = 20 and lights only row 20, so row 21 keeps the grey.
        EXPECT_EQ(pixel(50, 21), grey);
        lines->release();
        lines = nullptr;
    }
}

TEST_F(LineListTest, ListHoldsAsManyLinesAsItWasMadeForAndBeginEmptiesIt)
{
    EXPECT_EQ(device_->createLineList(0), nullptr);
    EXPECT_EQ(device_->createLineList(-1), nullptr);
    makeList(2);
    const uint32_t white = Rgba(255, 255, 255);
    lines->begin();
    EXPECT_EQ(lines->addLine(pixelMatrix(), at(0, 1), white, at(9, 1), white), 0);
    EXPECT_EQ(lines->addLine(pixelMatrix(), at(0, 2), white, at(9, 2), white), 0);
    // Once two lines are held, a third is refused with -1 and the list keeps the two it has.
    EXPECT_EQ(lines->addLine(pixelMatrix(), at(0, 3), white, at(9, 3), white), -1);
    lines->end();
    EXPECT_EQ(lines->getLineCount(), 2);
    // begin empties the list, so an end with nothing added leaves a count of 0.
    lines->begin();
    lines->end();
    EXPECT_EQ(lines->getLineCount(), 0);
    const uint32_t black = Black;
    device_->clear(1, &black);
    // Rendering an empty list still succeeds, and it draws nothing.
    EXPECT_EQ(lines->render(), 0);
    readBack();
    EXPECT_EQ(litIn(0, 0, 20, 5), 0);
}

TEST_F(LineListTest, LinesKeepTheirPlaceAmongQueuedQuads)
{
    const uint32_t black = Black;
    device_->clear(1, &black);
    makeList(2);
    lines->begin();
    lines->addLine(pixelMatrix(), at(0.0f, 10.0f), Rgba(0, 255, 0), at(100.0f, 10.0f), Rgba(0, 255, 0));
    lines->addLine(pixelMatrix(), at(0.0f, 40.0f), Rgba(0, 255, 0), at(100.0f, 40.0f), Rgba(0, 255, 0));
    lines->end();
    // A red quad under the lines, a blue one over the second line only.
    drawQuad(nullptr, 0.0f, 0.0f, 100.0f, 50.0f, Rgba(255, 0, 0));
    // The lines are drawn when render is called, between the two quads: the red quad lies under
    // them, and the blue quad covering rows 30..49 is drawn over the line on row 40.
    lines->render();
    drawQuad(nullptr, 0.0f, 30.0f, 100.0f, 20.0f, Rgba(0, 0, 255));
    readBack();
    EXPECT_EQ(pixel(50, 10), Argb(255, 0, 255, 0));
    EXPECT_EQ(pixel(50, 40), Argb(255, 0, 0, 255));
    // Row 20 has no line, so the red quad shows there.
    EXPECT_EQ(pixel(50, 20), Argb(255, 255, 0, 0));
}

TEST_F(LineListTest, LinesDrawIntoTheCurrentRenderTarget)
{
    Kavro::ITexture* target = device_->createRenderTexture(64, 32, 4, 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    makeList(1);
    // Clip space of the 64 x 32 target: x 8..40 on row 4.
    const Kavro::Matrix4x4 toClip(2.0f / 64, 0, 0, 0, 0, -2.0f / 32, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
    lines->begin();
    lines->addLine(toClip, at(8.0f, 4.0f), Rgba(255, 255, 255), at(40.0f, 4.0f), Rgba(255, 255, 255));
    lines->end();
    lines->render();
    // The screen is set back as the target before the read-back, which takes the target's own size
    // and so sets the width that pixel uses to 64.
    device_->setRenderTarget(0, nullptr, 0);
    readBack(target);
    EXPECT_EQ(pixel(8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(39, 4), 0xFFFFFFFFu);
    // The line ends at x = 40, so 40 stays unlit; the target began as transparent black, which is
    // 0.
    EXPECT_EQ(pixel(40, 4), 0u);
    EXPECT_EQ(pixel(20, 5), 0u);
    target->release();
}

} // namespace
} // namespace OrvaneTest
