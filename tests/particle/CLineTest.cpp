// Lines against the recording line list: the strip they build, when they rebuild and draw, their ends'
// animations, cameras and parents.
#include "particle/CLine.h"
#include "particle/CLinePoint.h"
#include "particle/CNullLine.h"

#include "core/CTask.h"
#include "support/FakeTaskObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Vector3D;
using Kavro::Vector4D;

namespace
{

// The fixed step of every frame: frame() advances the clock by it and caps the animation step at
// it, so two frames put a 100 ms timer at 40 ms.
constexpr uint32_t FrameMs = 20;
// The screen size that pixelOf maps onto; the camera cases also divide by the 720 height.
constexpr float Width = 1280.0f;
constexpr float Height = 720.0f;

struct Pixel
{
    float x, y;
};

// A line position through the line's matrix, as pixels of the 1280 x 720 screen (y down).
Pixel pixelOf(const Vector4D& position, const Kavro::Matrix4x4& matrix)
{
    const Vector4D c = position.Transform(matrix);
    // Divides by w to get clip space and then maps -1..1 to pixels with y flipped: a clip x of 0
    // lands at 640, a clip y of +1 at the top row, 0.
    return {(c.x / c.w + 1.0f) * 0.5f * Width, (1.0f - c.y / c.w) * 0.5f * Height};
}

class LineTest : public ::testing::Test
{
protected:
    // The task's initialiser uses log and t, which are declared above task and so are built before
    // it.
    LineTest() : task(t.push(new TestTask(log, "T"))) {}
    ~LineTest() override
    {
        // Releases the lines and anchors that adopt() or a test put here; lines made without
        // adopt() must be released by their test.
        for (CObject* object : owned)
            object->release();
    }

    // A line as its script class holds it: out of the task's lists, under the task's frame.
    template <class Line = CLine> Line* makeLine(int thickness)
    {
        // create() returns 0 on success; it returns -1 when the render gives no line list.
        auto* line = adopt(new Line(t.app));
        EXPECT_EQ(line->create(thickness), 0);
        return line;
    }
    template <class Line> Line* adopt(Line* line)
    {
        // Taken out of the task's lists, the line is only updated and drawn by frame(); setParent
        // still puts it under the task's world matrix.
        line->leaveTaskLists();
        line->setParent(task);
        owned.push_back(line);
        return line;
    }
    // The list made last, so right after makeLine() it belongs to that line, even when a test has
    // made several lines.
    RecordingLineList& list() { return *t.core->render->lineLists.back(); }
    // One frame of the task's passes: world matrices, rebuild, draw, then the animations step FrameMs.
    void frame(CLine* line)
    {
        t.core->milliTime += FrameMs;
        // A speed above the cap makes every step exactly FrameMs.
        t.app->frameSpeed = 2.0f;
        t.app->frameTimeCap = float(FrameMs);
        // World matrices come first, so the rebuild sees where parents such as an anchor are in
        // this frame.
        task->updateWorldMatrix();
        line->render();
        line->draw();
        // Animations step after the draw, so a change made in this step shows up in the next
        // frame's rebuild.
        line->update();
    }
    // Per frame: whether the line rebuilt its strip.
    std::vector<int> rebuilds(CLine* line, int frames)
    {
        std::vector<int> built;
        for (int i = 0; i < frames; ++i)
        {
            const int before = list().builds;
            frame(line);
            // The list's build count rises once per rebuild, so each entry here is how many builds
            // this frame made.
            built.push_back(list().builds - before);
        }
        return built;
    }
    void placeEnds(CLine* line, float x0, float y0, float x1, float y1)
    {
        // A zero duration places the end at once, with z left at 0.
        line->move(0, x0, y0, 0, 0);
        line->move(1, x1, y1, 0, 0);
    }

    // Before the application: the device's lists note their release into it.
    CallLog log;
    TaskTestApp t;
    TestTask* task;
    std::vector<CObject*> owned;
};

// Thickness 2 asks for a list of 16, which is 8 per unit of thickness, and draws 8 lines.
TEST_F(LineTest, ThicknessTwoIsEightLinesAQuarterPixelApartWithSineLengthenedEnds)
{
    CLine* line = makeLine(2);
    EXPECT_EQ(t.core->log.named("createLineList"), std::vector<std::string>{"createLineList(16)"});
    placeEnds(line, 100.0f, 100.0f, 300.0f, 100.0f);
    frame(line);
    ASSERT_EQ(list().lines.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const RecordingLineList::Line& l = list().lines[i];
        const Pixel from = pixelOf(l.from, l.matrix), to = pixelOf(l.to, l.matrix);
        // Across: -1 .. +0.75 pixel about the centre line (upwards), all moved by half a pixel right and up.
        const float across = 100.0f - (-1.0f + 0.25f * float(i)) - 0.5f;
        const float lengthened = std::sin(3.14159265f / 8.0f * float(i));
        EXPECT_NEAR(from.y, across, 1e-3f);
        EXPECT_NEAR(to.y, across, 1e-3f);
        EXPECT_NEAR(from.x, 100.5f - lengthened, 1e-3f);
        EXPECT_NEAR(to.x, 300.5f + lengthened, 1e-3f);
        EXPECT_EQ(l.fromColour, 0xFFFFFFFFu);
        EXPECT_EQ(l.toColour, 0xFFFFFFFFu);
    }
    EXPECT_NEAR(pixelOf(list().lines[4].from, list().lines[4].matrix).x, 99.5f, 1e-3f);
    EXPECT_NEAR(pixelOf(list().lines[0].from, list().lines[0].matrix).x, 100.5f, 1e-3f);
}

TEST_F(LineTest, ThicknessIsClampedAndSizesTheListAndTheStrip)
{
    const struct
    {
        int asked, listSize, lines;
    } cases[] = {{0, 8, 1}, {-3, 8, 1}, {1, 8, 1}, {3, 24, 12}, {10, 80, 40}, {25, 80, 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        // Cleared so that only this line's createLineList call is checked.
        t.core->log.clear();
        CLine* line = makeLine(c.asked);
        EXPECT_EQ(line->getThickness(), c.listSize / 8);
        EXPECT_EQ(t.core->log.named("createLineList"),
                  std::vector<std::string>{"createLineList(" + std::to_string(c.listSize) + ")"});
        placeEnds(line, 10.0f, 20.0f, 30.0f, 60.0f);
        frame(line);
        ASSERT_EQ(list().lines.size(), size_t(c.lines));
    }
    // Thickness 1: end to end exactly, without the half-pixel nudge or rounding.
    CLine* thin = makeLine(1);
    placeEnds(thin, 10.0f, 20.0f, 30.0f, 60.0f);
    frame(thin);
    const Pixel from = pixelOf(list().lines[0].from, list().lines[0].matrix);
    const Pixel to = pixelOf(list().lines[0].to, list().lines[0].matrix);
    EXPECT_NEAR(from.x, 10.0f, 1e-3f);
    EXPECT_NEAR(from.y, 20.0f, 1e-3f);
    EXPECT_NEAR(to.x, 30.0f, 1e-3f);
    EXPECT_NEAR(to.y, 60.0f, 1e-3f);
}

TEST_F(LineTest, RebuildsInTheFrameOfAChangeAndTheNextOnly)
{
    CLine* line = makeLine(2);
    placeEnds(line, 100.0f, 100.0f, 300.0f, 100.0f);
    // Placing the ends is a change, so the first two frames rebuild and the next two do not.
    EXPECT_EQ(rebuilds(line, 4), (std::vector<int>{1, 1, 0, 0}));
    line->fade(0, 0.5f, 0, 0);
    EXPECT_EQ(rebuilds(line, 3), (std::vector<int>{1, 1, 0}));
    // A move over three frames: rebuilt while it runs, in the frame its end lands and once after.
    line->move(1, 400.0f, 100.0f, 3 * FrameMs, 0);
    // 3 x 20 ms is three steps: frames one to three rebuild while the end moves, then two more
    // follow the landing, and the last two frames rebuild nothing.
    EXPECT_EQ(rebuilds(line, 7), (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(line->getMove(1), Vector3D(400.0f, 100.0f, 0.0f));
    // Seeking the move's timer back to 0 puts the end at the start of the move, 300, and that
    // counts as a change.
    line->setMoveTimer(1, 0.0f);
    EXPECT_EQ(line->getMove(1), Vector3D(300.0f, 100.0f, 0.0f));
    EXPECT_EQ(rebuilds(line, 1), std::vector<int>{1});
}

TEST_F(LineTest, DrawsOnlyWhenVisibleAndAnEndHasAlpha)
{
    CLine* line = makeLine(2);
    placeEnds(line, 100.0f, 100.0f, 300.0f, 100.0f);
    const struct
    {
        float alpha0, alpha1;
        int visible;
        int drawn;
    } cases[] = {{0.0f, 0.0f, 1, 0}, {1.0f / 255.0f, 0.0f, 1, 1}, {0.0f, 1.0f, 1, 1}, {1.0f, 1.0f, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alpha0);
        line->fade(0, c.alpha0, 0, 0);
        line->fade(1, c.alpha1, 0, 0);
        line->setVisible(c.visible);
        const int before = list().renders;
        frame(line);
        EXPECT_EQ(list().renders - before, c.drawn);
    }
}

TEST_F(LineTest, ColoursArePackedFromEachEndsColourAndAlpha)
{
    CLine* line = makeLine(1);
    placeEnds(line, 0.0f, 0.0f, 10.0f, 0.0f);
    line->setColor(0, 1.0f, 0.5f, 0.0f, 0.0f, 0);
    line->setColor(1, 2.0f, -1.0f, 0.25f, 0.0f, 0);
    line->fade(1, 0.5f, 0, 0);
    frame(line);
    // Alpha sits in the top byte, then blue, green and red, each clamped to 0..1 and taken x 255
    // rounded down: 0.5 gives 0x7F, 0.25 gives 0x3F, 2 gives 0xFF and -1 gives 0.
    EXPECT_EQ(list().lines[0].fromColour, 0xFF007FFFu);
    EXPECT_EQ(list().lines[0].toColour, 0x7F3F00FFu);
    // getColor gives back the values as they were set, unclamped, with the end's fade as alpha.
    EXPECT_EQ(line->getColor(1), Vector4D(2.0f, -1.0f, 0.25f, 0.5f));

    // Index -1 colours both ends, over time; 2 or more changes nothing but still rebuilds.
    line->setColor(-1, 0.0f, 0.0f, 1.0f, 100.0f, 0);
    frame(line);
    EXPECT_EQ(line->getColorTimer(0), float(FrameMs));
    EXPECT_EQ(line->getColorTimer(1), float(FrameMs));
    // Index -1 reads a colour timer as well; after one frame it stands at 20 ms.
    EXPECT_EQ(line->getColorTimer(-1), float(FrameMs));
    // Both timers are sought to their end so that the colour reads as the finished blue.
    line->setColorTimer(0, 100.0f);
    line->setColorTimer(1, 100.0f);
    EXPECT_EQ(line->getColor(0), Vector4D(0.0f, 0.0f, 1.0f, 1.0f));
    // Frames run until the seek's rebuilds have passed, so the next rebuild comes only from index
    // 2.
    rebuilds(line, 3);
    line->setColor(2, 1.0f, 1.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(line->getColor(0), Vector4D(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(line->getColorTimer(2), 0.0f);
    EXPECT_EQ(rebuilds(line, 1), std::vector<int>{1});
}

TEST_F(LineTest, AnIndexOutsideTheTwoEndsChangesNothingAndReadsZero)
{
    CLine* line = makeLine(2);
    placeEnds(line, 1.0f, 2.0f, 3.0f, 4.0f);
    // -1 counts as outside here too: fade and move take no index for both ends.
    for (int index : {-1, 2, 7})
    {
        SCOPED_TRACE(index);
        line->fade(index, 0.0f, 0, 0);
        line->move(index, 50.0f, 60.0f, 0, 0);
        line->move3D(index, 50.0f, 60.0f, 70.0f, 0, 0);
        line->setFadeTimer(index, 5.0f);
        line->setMoveTimer(index, 5.0f);
        EXPECT_EQ(line->getFade(index), 0.0f);
        EXPECT_EQ(line->getMove(index), Vector3D());
        EXPECT_EQ(line->getColor(index), Vector4D());
        EXPECT_EQ(line->isFading(index), 0);
        EXPECT_EQ(line->isMoving(index), 0);
        EXPECT_EQ(line->getFadeTimer(index), 0.0f);
        EXPECT_EQ(line->getMoveTimer(index), 0.0f);
        EXPECT_EQ(line->getPoint(index), nullptr);
    }
    EXPECT_EQ(line->getMove(0), Vector3D(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(line->getMove(1), Vector3D(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(line->getFade(0), 1.0f);
    EXPECT_EQ(line->getFade(1), 1.0f);
}

TEST_F(LineTest, EndsOnOnePlaceDrawNothing)
{
    CLine* line = makeLine(3);
    // Both ends on one place still give a build, but the strip is empty; one pixel apart it is
    // back to 12 lines.
    placeEnds(line, 50.0f, 50.0f, 50.0f, 50.0f);
    frame(line);
    EXPECT_EQ(list().builds, 1);
    EXPECT_TRUE(list().lines.empty());
    line->move(1, 51.0f, 50.0f, 0, 0);
    frame(line);
    EXPECT_EQ(list().lines.size(), 12u);
}

TEST_F(LineTest, TimersSeekAndTheTimeScaleReachesEveryAnimation)
{
    CLine* line = makeLine(2);
    line->fade(0, 0.0f, 100, 0);
    line->move3D(1, 100.0f, 0.0f, 0.0f, 100, 0);
    frame(line);
    frame(line);
    // Both animations run for 100 ms, so two 20 ms steps put each timer at 40.
    EXPECT_EQ(line->getFadeTimer(0), 40.0f);
    EXPECT_EQ(line->isFading(0), 1);
    EXPECT_EQ(line->getMoveTimer(1), 40.0f);
    line->setFadeTimer(0, 75.0f);
    // At 75 of 100 ms, a fade from 1 to 0 stands at 0.25.
    EXPECT_NEAR(line->getFade(0), 0.25f, 1e-6f);
    line->setFadeTimer(0, 500.0f);
    // A seek past the end stops at the duration, 100.
    EXPECT_EQ(line->getFadeTimer(0), 100.0f);

    // Half speed: a step of frame speed 2 x 16.666666 ms x 0.5, below the cap.
    line->setTimeScale(0.5f);
    frame(line);
    EXPECT_NEAR(line->getMoveTimer(1), 40.0f + 16.666666f, 1e-3f);
    for (int i = 0; i < 2; ++i)
    {
        // The time scale set on the line reaches the fade, move and colour of both ends.
        const CLinePoint* end = line->getPoint(i);
        EXPECT_EQ(end->fade.timeScale, 0.5f);
        EXPECT_EQ(end->move.timeScale, 0.5f);
        EXPECT_EQ(end->color.timeScale, 0.5f);
    }
}

TEST_F(LineTest, CameraSetsThePixelScaleAndKeepsTheLineRebuilding)
{
    CLine* line = makeLine(2);
    auto* camera = new FakeCamera;
    const struct
    {
        float distance, fieldOfView;
        int projection;
        float scale;
    } cases[] = {
        {500.0f, 60.0f, 0, 0.8018f},                // 2 x 500 x tan(30 degrees) / 720
        {500.0f, 0.0f, 0, 0.5753f},                 // the camera's own 45 degrees
        {0.0f, 60.0f, 0, 1.0f},                     // no distance
        {500.0f, 60.0f, 1, 1.0f},                   // orthographic
    };
    for (const auto& c : cases)
    {
        camera->projection = c.projection;
        line->setCamera(camera, c.distance, c.fieldOfView);
        // One scale is used on all three axes, and it is also the line's world scale.
        EXPECT_NEAR(line->pixelScale.x, c.scale, 1e-4f);
        EXPECT_EQ(line->pixelScale.y, line->pixelScale.x);
        EXPECT_EQ(line->pixelScale.z, line->pixelScale.x);
        EXPECT_EQ(line->getWorldScale(), line->pixelScale);
    }

    // At the camera's own distance one unit of the ends is one pixel of the screen again.
    camera->projection = 0;
    line->setCamera(camera, 1000.0f, 0.0f);
    placeEnds(line, 640.0f, 360.0f, 740.0f, 300.0f);
    // While a camera is set, the line rebuilds in every frame.
    EXPECT_EQ(rebuilds(line, 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_NEAR(line->getScreenPosition(0).x, 640.0f, 1e-2f);
    EXPECT_NEAR(line->getScreenPosition(0).y, 360.0f, 1e-2f);
    EXPECT_NEAR(line->getScreenPosition(1).x, 740.0f, 1e-2f);
    EXPECT_NEAR(line->getScreenPosition(1).y, 300.0f, 1e-2f);

    EXPECT_TRUE(line->isInCamera(camera));
    FakeCamera other;
    EXPECT_FALSE(line->isInCamera(&other));
    // A camera that was not set gives a depth of 0.
    EXPECT_EQ(line->getCameraDepth(&other), 0.0f);
    line->move3D(1, 740.0f, 300.0f, 200.0f, 0, 0);
    frame(line);
    // After end 1 moves to z 200 it is the farther end, and the depth reads its screen z.
    EXPECT_EQ(line->getCameraDepth(camera), line->getScreenPosition(1).z);
    EXPECT_GT(line->getScreenPosition(1).z, line->getScreenPosition(0).z);

    const int held = camera->getRefCount();
    // Clearing the camera gives back the reference the line held, sets the scale back to 1, and
    // lets rebuilds stop after the change frame and the one after it.
    line->setCamera(nullptr, -1.0f, -1.0f);
    EXPECT_EQ(camera->getRefCount(), held - 1);
    EXPECT_EQ(line->pixelScale, Vector3D(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(line->isInCamera(camera));
    EXPECT_EQ(rebuilds(line, 3), (std::vector<int>{1, 1, 0}));
    camera->release();
}

TEST_F(LineTest, ALinkedEndFollowsItsParentAndRebuildsWhenItMoves)
{
    CLine* line = makeLine(1);
    placeEnds(line, 100.0f, 100.0f, 10.0f, 20.0f);
    auto* anchor = new RecordingDrawable(t.app, log, "anchor");
    owned.push_back(anchor);
    anchor->setParent(task);
    anchor->setLocal(Kavro::Matrix4x4::GetTranslation(200.0f, -50.0f, 0.0f));
    line->getPoint(1)->setParent(anchor);
    EXPECT_EQ(rebuilds(line, 3), (std::vector<int>{1, 1, 0}));
    const RecordingLineList::Line& l = list().lines[0];
    const Pixel to = pixelOf(l.to, l.matrix);
    // End 1 sits at (10, 20) under an anchor at (200, -50): x is 10 + 200 = 210, and the anchor's
    // -50 in y moves the end 50 pixels down, to 70.
    EXPECT_NEAR(to.x, 210.0f, 1e-3f);
    EXPECT_NEAR(to.y, 70.0f, 1e-3f);

    anchor->setLocal(Kavro::Matrix4x4::GetTranslation(300.0f, -50.0f, 0.0f));
    // Moving the parent counts as a change like moving the end does: two rebuilds, then none.
    EXPECT_EQ(rebuilds(line, 3), (std::vector<int>{1, 1, 0}));
    EXPECT_NEAR(pixelOf(list().lines[0].to, list().lines[0].matrix).x, 310.0f, 1e-3f);
    // A linked end takes its parent's world scale.
    EXPECT_EQ(line->getPoint(1)->getWorldScale(), anchor->getWorldScale());
}

TEST_F(LineTest, BlendModeStoredBeforeCreateIsNotGivenToTheNewList)
{
    auto* line = adopt(new CLine(t.app));
    line->setBlendMode(Kavro::BlendMode::Subtract);
    EXPECT_EQ(line->create(2), 0);
    // The new list keeps its own value, 1, rather than the stored Subtract, yet the line still
    // reports Subtract.
    EXPECT_EQ(list().blendMode, 1);
    EXPECT_EQ(line->getBlendMode(), Kavro::BlendMode::Subtract);
    line->setBlendMode(Kavro::BlendMode::Add);
    // Once the list exists, a new blend mode is passed on to it.
    EXPECT_EQ(list().blendMode, 2);
}

TEST_F(LineTest, WithoutAListTheLineIsNotCreatedAndDrawsNothing)
{
    // The render now gives no line list, so create() fails.
    t.core->render->noLineList = true;
    auto* line = adopt(new CLine(t.app));
    EXPECT_EQ(line->create(2), -1);
    EXPECT_FALSE(line->isCreated());
    placeEnds(line, 0.0f, 0.0f, 10.0f, 10.0f);
    frame(line);
    EXPECT_TRUE(t.core->log.named("lineList.render").empty());
}

TEST_F(LineTest, DestroyingTheLineReleasesItsListCameraAndEnds)
{
    // This line is not adopted, so the test releases it itself.
    auto* line = new CLine(t.app);
    line->leaveTaskLists();
    ASSERT_EQ(line->create(2), 0);
    // Makes the list write its release into log, under the name lines.
    list().releaseNote = {&log, "lines"};
    auto* camera = new FakeCamera;
    line->setCamera(camera, 100.0f, 30.0f);
    auto* anchor = new RecordingDrawable(t.app, log, "anchor");
    line->getPoint(0)->setParent(anchor);
    EXPECT_EQ(anchor->getChildren().size(), 1u);
    log.clear();
    line->release();
    EXPECT_EQ(log.named("release"), std::vector<std::string>{"release(lines)"});
    // Only the test's own reference is left on the camera, and the end is gone from the anchor's
    // children.
    EXPECT_EQ(camera->getRefCount(), 1);
    EXPECT_TRUE(anchor->getChildren().empty());
    camera->release();
    anchor->release();
}

TEST_F(LineTest, NullLineKeepsItsEndsButNeverAnimatesBuildsOrDraws)
{
    auto* line = adopt(new CNullLine(t.app));
    EXPECT_FALSE(line->isCreated());
    EXPECT_EQ(line->getMove(1), Vector3D());
    // Before any move the ends sit at the origin, with opaque white as their colour.
    EXPECT_EQ(line->getColor(0), Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    line->move(1, 100.0f, 200.0f, 0, 0);
    line->fade(0, 0.0f, 100, 0);
    auto* camera = new FakeCamera;
    line->setCamera(camera, 500.0f, 60.0f);
    frame(line);
    frame(line);
    EXPECT_EQ(line->getMove(1), Vector3D(100.0f, 200.0f, 0.0f));
    // The fade reports that it is running, yet its value never leaves 1.
    EXPECT_EQ(line->isFading(0), 1);
    EXPECT_EQ(line->getFade(0), 1.0f);
    EXPECT_FALSE(line->isInCamera(camera));
    // The null line takes no reference on the camera, is never in it and makes no list.
    EXPECT_EQ(camera->getRefCount(), 1);
    EXPECT_TRUE(t.core->log.named("createLineList").empty());
    camera->release();
}

} // namespace
