/*
 * Tests sprite motions, timers, shakes, hit testing and the skipping of idle work by driving each
 * sprite frame by frame through a fake application whose clock the tests move by hand. The fixture
 * builds sprites over fake textures and keeps every object it makes for release at teardown.
 * frame() moves the clock and then calls update; relaysOut() renders and checks the fake device's
 * log to tell whether geometry was handed over again. Most tests start an ease, run frames or seek
 * a timer, and compare the getters with values computed from the same easing functions. Several
 * drive two sprites at one clock reading, one of them forced to do its work, so that any shortcut
 * in update that changed a result would show as a difference between them.
 */
#include "sprite/CEffectRandomShake.h"
#include "sprite/CNullSprite.h"
#include "sprite/CSprite.h"
#include "sprite/SplitActionDesc.h"

#include "core/CFile.h"
#include "curve/Easing.h"
#include "support/FakeTaskObjects.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Vector2D;
using Kavro::Vector3D;

namespace
{

// The tests expect each update to advance the eases by this many milliseconds, while frame() moves
// the clock by a round 16 by default. The fixture makes it the frame time cap, and expectations
// such as the fade table add it up frame by frame, so sixty frames come to about 1000 ms.
constexpr float FrameMs = 16.666666f;

// Sprites in a task on top of a fake application whose clock the test moves.
class SpriteMotionTest : public ::testing::Test
{
protected:
    // The task's initializer reads t and taskLog, which are declared before task and so are built
    // first. Moving task's declaration above them would hand the initializer members that are not
    // yet built.
    SpriteMotionTest() : task(t.push(new TestTask(taskLog, "motions")))
    {
        // Speed 1 with the cap at FrameMs gives the step that the tests add up as FrameMs per
        // frame. useSteps replaces both values for tests that need a different fixed step.
        t.app->frameSpeed = 1.0f;
        t.app->frameTimeCap = FrameMs;
    }
    // Every object a test made through the fixture is released here, before the fake textures it
    // was built over, so no test releases its own.
    ~SpriteMotionTest() override
    {
        for (CObject* object : owned)
            object->release();
        for (FakeTexture* texture : textures)
            texture->release();
    }

    // Builds a 64 x 32 sprite at (100, 50) over the whole texture. Each call without a texture
    // makes a fresh one and keeps it for teardown. Passing created = false skips create(), which
    // the timer test uses to reach members whose seeks need the quad.
    CSprite* sprite(bool created = true, FakeTexture* texture = nullptr)
    {
        if (!texture)
            texture = keepTexture(new FakeTexture("a.png", 64, 32));
        // The rectangle reads as x, y, width, height, as the hit-mask test bears out: {-4, 6, 8,
        // 4} gives a mask of 8 x 4 = 32 entries.
        const int32_t rect[4] = {0, 0, 64, 32};
        auto* s = new CSprite(t.app, texture, {100.0f, 50.0f}, rect);
        owned.push_back(s);
        if (created)
        {
            // The tests expect create() to answer 0. Any other answer is reported, but the sprite
            // is still returned and kept for release.
            EXPECT_EQ(s->create(), 0);
        }
        return s;
    }
    // Records the texture for release at teardown and hands it back, so a caller can wrap the new
    // expression in place.
    FakeTexture* keepTexture(FakeTexture* texture)
    {
        textures.push_back(texture);
        return texture;
    }
    // The next frame's clock, then the sprite's update.
    void frame(CSprite* s, uint32_t ms = 16)
    {
        // Every sprite reads the same clock. Tests that drive two sprites in step therefore move
        // it once and update both, or pass ms = 0 for the second sprite.
        t.core->milliTime += ms;
        s->update();
    }
    // Frames of exactly step milliseconds: the cap holds every step to it.
    void useSteps(float step)
    {
        // The shake tests pair useSteps(10) with clock moves of 10 ms, so the offset they expect
        // after step n is the offset at n x 10 ms.
        t.app->frameSpeed = 5.0f;
        t.app->frameTimeCap = step;
    }
    // Renders until nothing is laid out any more: a change lays the quad out in its frame and the next.
    void settle(CSprite* s)
    {
        // After settle, a true answer from relaysOut shows a change made since the settle, not one
        // left over from before it.
        relaysOut(s);
        relaysOut(s);
    }
    // Whether the next render lays the quad out again (hands its geometry to the device).
    bool relaysOut(CSprite* s)
    {
        // Clearing the log first means only the calls made by this render are counted.
        t.core->log.clear();
        s->updateWorldMatrix();
        s->render();
        // Only the presence of the call matters, not how many times it was logged.
        return !t.core->log.named("quad.addQuad").empty();
    }
    FakeMouse& mouse() { return t.core->input.mouse; }
    FakeKeyboard& keyboard() { return t.core->input.keyboard; }

    TaskTestApp t;
    CallLog taskLog;
    TestTask* task;
    // Objects created by the fixture or by the tests, each released once at teardown.
    std::vector<CObject*> owned;
    // Textures made by sprite() or passed through keepTexture, released after the objects.
    std::vector<FakeTexture*> textures;
};

TEST_F(SpriteMotionTest, FadeFollowsItsEasingFrameByFrame)
{
    CSprite* s = sprite();
    // A fade with time 0 takes its value at once: the opacity is 0 and nothing is left running, so
    // the eased fade below starts from 0.
    s->fade(0.0f, 0, EasingKind::easeLinear);
    EXPECT_EQ(s->getFade(), 0.0f);
    EXPECT_EQ(s->isFading(), 0u);
    // The expectation below reads entry 1 of easingTable, the entry this test pairs with
    // easePow2In, with begin 0, end 1, duration 1000 and the summed time.
    s->fade(1.0f, 1000, EasingKind::easePow2In);
    float elapsed = 0.0f;
    for (int i = 1; i <= 60; ++i)
    {
        // Settling before each frame leaves the relaysOut check after it to report only what that
        // frame's update changed.
        settle(s);
        frame(s);
        elapsed += FrameMs;
        // Once the summed time reaches 1000, the fade must sit exactly on its end value 1. Before
        // that it must equal the easing's value bit for bit, since ASSERT_EQ compares floats with
        // ==.
        const float expected = elapsed >= 1000.0f ? 1.0f : easingTable[1](0.0f, 1.0f, 1000.0f, elapsed);
        ASSERT_EQ(s->getFade(), expected) << "frame " << i;
        // Every frame of a running fade lays the quad out again, including the frame that reaches
        // the end.
        EXPECT_TRUE(relaysOut(s)) << "frame " << i;
        // isFading reads 1 while the summed time is below the duration, and 0 from the frame that
        // reaches it.
        EXPECT_EQ(s->isFading(), elapsed < 1000.0f ? 1u : 0u);
    }
}

TEST_F(SpriteMotionTest, EasingsOutsideTheTableMoveLinearly)
{
    // The raw easing numbers 61 and 100 and the all-ones value are converted with easingKindOf,
    // and each must fall back to linear movement.
    for (uint32_t easing : {61u, 100u, uint32_t(-1)})
    {
        CSprite* s = sprite();
        // A zero-time move first puts the sprite at x = 0, so the timed move starts there rather
        // than at the x = 100 the fixture gives.
        s->move(0.0f, 0.0f, 0, EasingKind::easeLinear);
        s->move(300.0f, 0.0f, 1000, easingKindOf(easing));
        float elapsed = 0.0f;
        for (int i = 0; i < 10; ++i)
        {
            frame(s);
            elapsed += FrameMs;
        }
        // Ten frames add up to about 166.7 ms, so the linear value is 300 x 166.7 / 1000, about
        // 50.
        EXPECT_EQ(s->getMove().x, easeLinear(0.0f, 300.0f, 1000.0f, elapsed)) << easing;
    }
}

TEST_F(SpriteMotionTest, MoveKeepsZAndMove3DReplacesIt)
{
    CSprite* s = sprite();
    // move3D sets z = 5 at once, and the two-argument moves that follow must keep that z.
    s->move3D(1.0f, 2.0f, 5.0f, 0, EasingKind::easeLinear);
    s->move(10.0f, 20.0f, 0, EasingKind::easeLinear);
    EXPECT_EQ(s->getMove(), Vector3D(10.0f, 20.0f, 5.0f));
    s->move(Vector2D(11.0f, 21.0f), 0, EasingKind::easeLinear);
    EXPECT_EQ(s->getMove(), Vector3D(11.0f, 21.0f, 5.0f));
    // Unlike move, which has no z to give, move3D replaces z, even with 0.
    s->move3D(1.0f, 2.0f, 0.0f, 0, EasingKind::easeLinear);
    EXPECT_EQ(s->getMove(), Vector3D(1.0f, 2.0f, 0.0f));
    // Zero-time moves leave no motion running.
    EXPECT_EQ(s->isMoving(), 0u);
}

TEST_F(SpriteMotionTest, MoveVertexEasesOneCornerOrAllAndIgnoresOtherIndices)
{
    CSprite* s = sprite();
    // Corner 2 takes (4, 5) at once, and the other corners keep their zero offsets.
    s->moveVertex(2, 4.0f, 5.0f, 0, EasingKind::easeLinear);
    EXPECT_EQ(s->getVertexMove(2), Vector2D(4.0f, 5.0f));
    EXPECT_EQ(s->getVertexMove(0), Vector2D());
    settle(s);
    // Indices 4 and 100 lie past the four corners and change no offset.
    s->moveVertex(4, 9.0f, 9.0f, 0, EasingKind::easeLinear);
    s->moveVertex(100, 9.0f, 9.0f, 0, EasingKind::easeLinear);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->getVertexMove(i), i == 2 ? Vector2D(4.0f, 5.0f) : Vector2D()) << i;
    EXPECT_TRUE(relaysOut(s)); // a move with time 0 marks the sprite whatever the index
    // Reading with -1 or 4 answers a zero offset rather than any corner's offset.
    for (int32_t index : {-1, 4})
        EXPECT_EQ(s->getVertexMove(index), Vector2D()) << index;

    // A negative index eases all four, each from its own offset; a timed move leaves the mark to update.
    settle(s);
    s->moveVertex(-1, 8.0f, 0.0f, 500, EasingKind::easeLinear);
    EXPECT_FALSE(relaysOut(s));
    frame(s);
    // The update marks the quad, not the verb.
    EXPECT_TRUE(relaysOut(s));
    // One frame of about 16.67 ms is 1/30 of a 500 ms linear ease. Corner 0 is therefore at 8 /
    // 30, about 0.267. Corner 2 is at x = 4 + 4 / 30, about 4.133, and y = 5 - 5 / 30, about
    // 4.833.
    EXPECT_EQ(s->getVertexMove(0), Vector2D(easeLinear(0.0f, 8.0f, 500.0f, FrameMs), 0.0f));
    EXPECT_EQ(s->getVertexMove(2),
              Vector2D(easeLinear(4.0f, 8.0f, 500.0f, FrameMs), easeLinear(5.0f, 0.0f, 500.0f, FrameMs)));
    // Thirty more frames make 31 in all, about 517 ms, which is past the 500 ms duration, so every
    // corner ends exactly on (8, 0).
    for (int i = 0; i < 30; ++i)
        frame(s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->getVertexMove(i), Vector2D(8.0f, 0.0f)) << i;
}

TEST_F(SpriteMotionTest, ScrollAddsItsSpeedOncePerUpdate)
{
    CSprite* s = sprite();
    // A zero-time scroll sets the speed at once, and the UV offset then grows by that speed on
    // each update.
    s->scroll(0.25f, -1.0f, 0, EasingKind::easeLinear);
    s->update(); // the same clock reading: the offset still moves
    s->update();
    frame(s);
    // Three updates ran, two at one clock reading and one after frame(), so the offset is 3 x
    // (0.25, -1) = (0.75, -3).
    EXPECT_EQ(s->getUVOffset(), Vector2D(0.75f, -3.0f));
    EXPECT_EQ(s->getScroll(), Vector2D(0.25f, -1.0f));
    // The render passes the offset on to the scene sprite, which records it in these tests and is
    // read back through the cast.
    s->render();
    EXPECT_EQ(static_cast<RecordingSpriteQuad*>(s->sceneSprite)->uvOffset, Vector2D(0.75f, -3.0f));
    // A zero speed stops the offset where it is; the offset is not reset.
    s->scroll(0.0f, 0.0f, 0, EasingKind::easeLinear);
    frame(s);
    EXPECT_EQ(s->getUVOffset(), Vector2D(0.75f, -3.0f));
}

TEST_F(SpriteMotionTest, SplineWinsOverBezierWhichWinsOverMove)
{
    CSprite* s = sprite();
    // A timed move starts first, and then a Bezier of one group of four points along y at x = 0 is
    // started over it.
    s->move(500.0f, 0.0f, 1000, EasingKind::easeLinear);
    for (const Vector3D& p : {Vector3D(0, 100, 0), Vector3D(0, 200, 0), Vector3D(0, 300, 0), Vector3D(0, 400, 0)})
        s->setBezier(p);
    s->beginBezier(1000.0f, EasingKind::easeLinear);
    // isMoving also counts the running Bezier.
    EXPECT_EQ(s->isMoving(), 1u);
    frame(s);
    EXPECT_EQ(s->getMove().x, 0.0f); // the Bezier point, not the move
    EXPECT_GT(s->getMove().y, 100.0f);
    // The move's own ease keeps running under the Bezier; only the point it yields is overridden.
    EXPECT_EQ(s->position.active(), 1u);

    // Two spline points, at times 0 and 1000, for a 1000 ms run.
    s->setSpline({7.0f, 8.0f, 0.0f}, 0.0f, 0.0f);
    s->setSpline({70.0f, 80.0f, 0.0f}, 1000.0f, 0.0f);
    s->beginSpline(1000, EasingKind::easeLinear);
    // At once, before any update: the spline's first point; the move is completed, the Bezier ended.
    EXPECT_EQ(s->getMove(), Vector3D(7.0f, 8.0f, 0.0f));
    // Starting the spline completes the move's ease and clears the Bezier's points.
    EXPECT_EQ(s->position.active(), 0u);
    EXPECT_TRUE(s->readEffects().bezier.points.empty());
    // The sprite is marked, so the new point is laid out at the next render.
    EXPECT_EQ(s->dirty, 1u);

    // A Bezier is started while the spline runs. The Bezier would put y at 100 or more, so x above
    // 7 and y below 100 show the spline's point winning.
    for (const Vector3D& p : {Vector3D(0, 100, 0), Vector3D(0, 200, 0), Vector3D(0, 300, 0), Vector3D(0, 400, 0)})
        s->setBezier(p);
    s->beginBezier(1000.0f, EasingKind::easeLinear);
    frame(s);
    EXPECT_GT(s->getMove().x, 7.0f); // the spline's point wins
    EXPECT_LT(s->getMove().y, 100.0f);

    s->move(1.0f, 1.0f, 0, EasingKind::easeLinear); // a move ends both paths
    // Nothing is moving after the zero-time move: the spline, the Bezier and the move have all
    // stopped.
    EXPECT_EQ(s->isMoving(), 0u);
    frame(s);
    // A later frame leaves the point where the move put it, and no path resumes.
    EXPECT_EQ(s->getMove(), Vector3D(1.0f, 1.0f, 0.0f));
}

TEST_F(SpriteMotionTest, BezierNeedsGroupsOfFourPoints)
{
    CSprite* s = sprite();
    // The sprite's time scale is 0.5, and each round sets the Bezier's own scale to 1 before
    // beginBezier. A scale still at 1 afterwards shows that the refused begin did not take the
    // sprite's scale.
    s->setTimeScale(0.5f);
    for (int count : {1, 2, 3, 5})
    {
        // Clears the points of the previous round, so each round holds exactly count points.
        s->resetBezier();
        for (int i = 0; i < count; ++i)
            s->setBezier({float(i), 0.0f, 0.0f});
        s->editEffects().bezier.progress.timeScale = 1.0f;
        s->beginBezier(100.0f, EasingKind::easeLinear);
        EXPECT_EQ(s->readEffects().bezier.progress.timeScale, 1.0f) << count;
        // Counts of 1, 2, 3 and 5 are each refused: nothing is moving after the begin.
        EXPECT_EQ(s->isMoving(), 0u) << count;
    }
}

// The regular shake of amplitude A = (10, 4, 0), duration 1000, period 300, linear swings, in 10 ms frames:
// a first swing of 50 ms toward -A/3, swings -A -> +A -> -A, a last swing to +A/3 and the return to rest.
struct Segment
{
    // The swing's time window in milliseconds. from is inclusive; to is exclusive, except for the
    // last swing.
    float from, to;
    // The offsets at the swing's start and at its end.
    Vector3D start, end;
};

// Gives the expected shake offset at time t for the layout described above. With following false
// it gives the end of the swing that holds t, the offset mode 0 jumps to; with following true it
// interpolates linearly along that swing, as mode 1 does. At t = 100 the swing from -A to +A over
// 50..350 gives -A + 2A x 50 / 300 = -2A/3, about (-6.67, -2.67, 0). At t = 200 it gives 0.
Vector3D swingAt(float t, bool following)
{
    const Vector3D a(10.0f, 4.0f, 0.0f);
    const Segment segments[] = {{0, 50, {}, a * (-1.0f / 3.0f)},   {50, 350, -a, a},
                                {350, 650, a, -a},                 {650, 950, -a, a * (1.0f / 3.0f)},
                                {950, 1000, a * (1.0f / 3.0f), {}}};
    // The first window whose end lies past t holds t, and the last window also takes t = 1000
    // itself, so the final step reads rest. A t on a boundary, such as 50, belongs to the later
    // swing, which starts from -A, not from -A/3.
    for (const Segment& s : segments)
        if (t < s.to || (s.to == 1000 && t <= s.to))
        {
            if (!following)
                return s.end;
            return s.start + (s.end - s.start) * ((t - s.from) / (s.to - s.from));
        }
    // Past 1000 ms the shake is at rest.
    return {};
}

TEST_F(SpriteMotionTest, RegularShakeOffsetTablesForBothModes)
{
    // Mode 0 and mode 1 are checked against the same layout, stepped and followed respectively.
    for (uint32_t mode : {0u, 1u})
    {
        // Steps of exactly 10 ms make step n land on n x 10 ms, the times swingAt is asked about.
        useSteps(10.0f);
        CEffectShake shake;
        // The amplitude (10, 4, 0) is given twice, with period 300 and duration 1000; the last two
        // arguments are 0.
        shake.begin({10.0f, 4.0f, 0.0f}, {10.0f, 4.0f, 0.0f}, 300, mode, 1000, 0, 0);
        // 1000 % 300 = 100, and the regular first swing is half of that, 50 ms.
        EXPECT_EQ(shake.firstSwing, 50u);
        for (int step = 1; step <= 100; ++step)
        {
            t.core->milliTime += 10;
            shake.update();
            // Step 100 reaches 1000 ms, the end of the shake.
            const float time = float(step) * 10.0f;
            const Vector3D expected = swingAt(time, mode != 0);
            const Vector3D got = shake.getOffset();
            ASSERT_NEAR(got.x, expected.x, 1e-3f) << "mode " << mode << " at " << time;
            ASSERT_NEAR(got.y, expected.y, 1e-3f) << "mode " << mode << " at " << time;
        }
        // After the last step the shake has stopped and reports itself done.
        EXPECT_EQ(shake.isShaking(), 0u);
        EXPECT_EQ(shake.done, 1u);
    }
}

TEST_F(SpriteMotionTest, FirstSwingLengths)
{
    // The duration and period, and the first swing expected of the regular shake and of the random
    // shake.
    struct Case
    {
        uint32_t duration, period, regular, random;
    } cases[] = {{1000, 300, 50, 100}, {900, 300, 150, 0}, {200, 300, 100, 200}};
    // In these rows the regular first swing is half of duration % period, or half a period when
    // that is 0 (900 % 300 = 0 gives 150). The random one is duration % period itself (1000 % 300
    // = 100, and 200 % 300 = 200).
    for (const Case& c : cases)
    {
        CEffectShake regular;
        regular.begin({1, 1, 1}, {1, 1, 1}, c.period, 0, c.duration, 0, 0);
        EXPECT_EQ(regular.firstSwing, c.regular) << c.duration;
        CEffectRandomShake random;
        random.begin({1, 1, 1}, {1, 1, 1}, c.period, 0, c.duration, 0, 0);
        EXPECT_EQ(random.firstSwing, c.random) << c.duration;
    }
    // A default shake has no period and no first swing.
    CEffectShake fresh;
    EXPECT_EQ(fresh.period, 0u);
    EXPECT_EQ(fresh.firstSwing, 0u);
    fresh.setTimer(100.0f); // no period: nothing
    EXPECT_EQ(fresh.getTimer(), 0.0f);
}

TEST_F(SpriteMotionTest, ShakeMovesTheSpriteOnlyWhileShaking)
{
    CSprite* s = sprite();
    s->updateWorldMatrix();
    // The matrix at rest, taken before any shake, for the comparisons below.
    const Kavro::Matrix4x4 rest = s->world;
    // Mode 0 with amplitude 10 along x only, period 300, duration 1000.
    s->shake({10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, 300, 0, 1000, 0, 0);
    EXPECT_EQ(s->isShaking(), 1u);
    s->updateWorldMatrix();
    // _41 carries the x translation here. The first swing ends at -10 / 3, about -3.333, and mode
    // 0 takes that offset at once.
    EXPECT_NEAR(s->world._41 - rest._41, -10.0f / 3.0f, 1e-4f); // heads for the first swing's end

    // Stopped with its swing away from rest: the sprite stands at rest again.
    s->getShakeEffect()->timeline.active = 0;
    // Clearing the timeline's active flag stopped the shake, with its offset still at -10 / 3.
    EXPECT_EQ(s->isShaking(), 0u);
    // With the mark cleared, the matrix still comes back to rest once the shake has stopped.
    s->dirty = 0;
    s->updateWorldMatrix();
    EXPECT_EQ(s->world, rest);
    frame(s);
    EXPECT_EQ(s->getShakeEffect()->getOffset().x, -10.0f / 3.0f); // not advanced any more

    // A new shake replaces the old one and takes the sprite's time scale.
    s->setTimeScale(0.5f);
    // A random shake with amplitude 5 on x and y, period 100, mode 1 and duration 500.
    s->randomShake({5.0f, 5.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, 100, 1, 500, 0, 0);
    // Type 2 is what the test expects of a shake made by randomShake.
    EXPECT_EQ(s->getShakeEffect()->type, 2u);
    // The new shake's swing takes the 0.5 set just before it.
    EXPECT_EQ(s->getShakeEffect()->swing.timeScale, 0.5f);
    EXPECT_EQ(s->isShaking(), 1u);
}

TEST_F(SpriteMotionTest, RandomShakeStopsSwingingOnceBackAtRest)
{
    // Exact 10 ms steps; 60 of them reach 600 ms, past the 450 ms duration.
    useSteps(10.0f);
    CEffectRandomShake shake;
    shake.begin({10.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, 100, 1, 450, 0, 0);
    for (int step = 0; step < 60; ++step)
    {
        t.core->milliTime += 10;
        shake.update();
    }
    // The random shake ends at rest: it is not shaking, it is done, and both its offset and its
    // swing target are zero.
    EXPECT_EQ(shake.isShaking(), 0u);
    EXPECT_EQ(shake.done, 1u);
    EXPECT_EQ(shake.getOffset(), Vector3D());
    EXPECT_EQ(shake.swing.to, Vector3D());
}

TEST_F(SpriteMotionTest, EmptyEffectRecordIsTwelveBytesAndClearsTheEffect)
{
    TempDirectory dir;
    CSprite* s = sprite();
    {
        CFile file;
        // The file is opened for writing and closed before it is read back, so the bytes are on
        // disk when they are checked.
        ASSERT_EQ(file.open(dir.file("e.bin").c_str(), 0, 1, 0), 0);
        // With no shake, the save still succeeds and writes a record.
        EXPECT_EQ(s->saveEffect(file), 1);
        ASSERT_EQ(file.close(), 0);
    }
    // Twelve bytes, read as three 32-bit little-endian words; the first word, 12, equals the
    // record's length.
    EXPECT_EQ(dir.read("e.bin"), (std::vector<uint8_t>{12, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
    // A shake is started so that loading the empty record has something to clear.
    s->shake({1, 1, 1}, {1, 1, 1}, 100, 0, 1000, 0, 0);
    CFile file(dir.file("e.bin").c_str());
    EXPECT_EQ(s->loadEffect(file), 1);
    // Loading the record that holds no shake removes the sprite's shake.
    EXPECT_EQ(s->getShakeEffect(), nullptr);

    // A damaged second word keeps the effect and leaves the reader at the record's end.
    s->shake({1, 1, 1}, {1, 1, 1}, 100, 0, 1000, 0, 0);
    // The same length word, the second word changed from 4 to 9, and one extra byte past the
    // record's end.
    dir.write("bad.bin", {12, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0xAA});
    CFile bad(dir.file("bad.bin").c_str());
    // The load fails but keeps the shake that was already there.
    EXPECT_EQ(s->loadEffect(bad), 0);
    EXPECT_NE(s->getShakeEffect(), nullptr);
    // The reader stops at 12, the length the first word gives, and leaves the trailing byte
    // unread.
    EXPECT_EQ(bad.getFilePosition(), 12);
}

TEST_F(SpriteMotionTest, ADamagedShakeBodyLeavesAStoppedEffect)
{
    TempDirectory dir;
    CSprite* s = sprite();
    // A mode 0 shake is saved so that its record can be damaged.
    s->shake({10, 0, 0}, {10, 0, 0}, 300, 0, 1000, 0, 0);
    {
        CFile file;
        ASSERT_EQ(file.open(dir.file("s.bin").c_str(), 0, 1, 0), 0);
        EXPECT_EQ(s->saveEffect(file), 1);
        ASSERT_EQ(file.close(), 0);
    }
    std::vector<uint8_t> bytes = dir.read("s.bin");
    bytes[bytes.size() - 8] ^= 0xFF; // the marker before the first swing's length
    dir.write("s.bin", bytes);
    CSprite* loaded = sprite();
    CFile file(dir.file("s.bin").c_str());
    // The load answers 0, yet a shake object is present, and it is stopped.
    EXPECT_EQ(loaded->loadEffect(file), 0);
    ASSERT_NE(loaded->getShakeEffect(), nullptr);
    EXPECT_EQ(loaded->isShaking(), 0u);
    // The reader has still passed the whole record.
    EXPECT_EQ(file.getFilePosition(), int64_t(bytes.size()));
    // An update, a timer seek and a matrix update then run on the stopped shake loaded from the
    // damaged record.
    frame(loaded);
    loaded->setTimer(SpriteTimer::Shake, 500.0f);
    loaded->updateWorldMatrix();
}

TEST_F(SpriteMotionTest, RandomShakeRecordContinuesWithTheSameOffsets)
{
    TempDirectory dir;
    CSprite* s = sprite();
    // Amplitudes (20, 10, 5) and (5, 5, 1), period 120, mode 1 and duration 3000. Seventeen frames
    // follow, so the saved state is taken mid-run.
    s->randomShake({20.0f, 10.0f, 5.0f}, {5.0f, 5.0f, 1.0f}, 120, 1, 3000, 3, 5);
    for (int i = 0; i < 17; ++i)
        frame(s);
    {
        CFile file;
        ASSERT_EQ(file.open(dir.file("r.bin").c_str(), 0, 1, 0), 0);
        EXPECT_EQ(s->saveEffect(file), 1);
        ASSERT_EQ(file.close(), 0);
    }
    // A fresh sprite loads the record; it never ran the seventeen frames.
    CSprite* loaded = sprite();
    CFile file(dir.file("r.bin").c_str());
    ASSERT_EQ(loaded->loadEffect(file), 1);
    ASSERT_EQ(loaded->getShakeEffect()->type, 2u);
    // The clock moves once per frame and both sprites are updated. The 137 frames in all come to
    // about 137 x 16.67, about 2283 ms, still inside the 3000 ms duration.
    for (int i = 0; i < 120; ++i)
    {
        t.core->milliTime += 16;
        s->update();
        loaded->update();
        // Exact equality on every frame shows that the loaded shake chooses the same offsets as
        // the saved one from this point on.
        ASSERT_EQ(loaded->getShakeEffect()->getOffset(), s->getShakeEffect()->getOffset()) << "frame " << i;
    }
}

// A float interpolator of either kind, read and driven the same way.
struct FloatEase
{
    // Starts an ease from a to b over d ms; both easeOf overloads pass 0 as the fourth argument.
    std::function<void(float, float, uint32_t)> set;
    // Seeks to a time given in milliseconds.
    std::function<void(float)> setTime;
    std::function<int()> complete;
    // The elapsed time and the current value.
    std::function<float()> elapsed, value;
    // Nonzero while the ease runs.
    std::function<uint32_t()> active;
};

// The lambdas hold a reference to the interpolator, so the returned FloatEase must not outlive it.
// The full interpolator exposes elapsed, value and active as fields.
FloatEase easeOf(CInterpolator<float>& i)
{
    return {[&i](float a, float b, uint32_t d) { i.set(a, b, d, 0); }, [&i](float t) { i.setTime(t); },
            [&i] { return i.complete(); }, [&i] { return i.elapsed; }, [&i] { return i.value; },
            [&i] { return i.active; }};
}

// The compact kind gives the same three readings through methods, and is otherwise wrapped the
// same way.
FloatEase easeOf(CCompactInterpolator<float>& i)
{
    return {[&i](float a, float b, uint32_t d) { i.set(a, b, d, 0); }, [&i](float t) { i.setTime(t); },
            [&i] { return i.complete(); }, [&i] { return i.elapsed(); }, [&i] { return i.value(); },
            [&i] { return i.active(); }};
}

TEST_F(SpriteMotionTest, TimersSeekClampReviveAndMark)
{
    struct Member
    {
        const char* name;
        // Reaches the member's interpolator on a sprite, making the effect block when it is
        // needed.
        std::function<FloatEase(CSprite*)> interpolator;
        // getTimer and setTimer for the member's SpriteTimer.
        std::function<float(CSprite*)> get;
        std::function<void(CSprite*, float)> set;
        // The member's change mark, or null for volume, which has no mark checked here.
        std::function<uint32_t&(CSprite*)> mark;
        // Seeks on these members are ignored on a sprite that was never created.
        bool needsQuad;
    };
    // Fade's mark is the sprite's own dirty flag.
    auto dirty = [](CSprite* s) -> uint32_t& { return s->dirty; };
    // These bind one SpriteTimer into a getter and into a seeker, so each table row names the
    // timer only once.
    auto timerOf = [](SpriteTimer which) { return [which](CSprite* s) { return s->getTimer(which); }; };
    auto seekOf = [](SpriteTimer which) { return [which](CSprite* s, float t) { s->setTimer(which, t); }; };
    // The effect members live in the sprite's block, made here when the test first reaches for one.
#define EFFECT(member) [](CSprite* s) { return easeOf(s->editEffects().member); }
#define MARK(member) [](CSprite* s) -> auto& { return s->editEffects().member; }
    const Member members[] = {
        {"fade", [](CSprite* s) { return easeOf(s->opacity); }, timerOf(SpriteTimer::Fade), seekOf(SpriteTimer::Fade),
         dirty, false},
        {"transition", EFFECT(transitionValue), timerOf(SpriteTimer::Transition), seekOf(SpriteTimer::Transition),
         MARK(transitionDirty), true},
        {"volume", EFFECT(volume), timerOf(SpriteTimer::Volume), seekOf(SpriteTimer::Volume), nullptr, false},
        {"radial blur", EFFECT(radialBlur.power), timerOf(SpriteTimer::RadialBlur), seekOf(SpriteTimer::RadialBlur),
         MARK(radialBlur.dirty), true},
        {"directional blur", EFFECT(directionalBlur.power), timerOf(SpriteTimer::DirectionalBlur),
         seekOf(SpriteTimer::DirectionalBlur), MARK(directionalBlur.dirty), true},
        {"ripple", EFFECT(ripple.power), timerOf(SpriteTimer::Ripple), seekOf(SpriteTimer::Ripple), MARK(ripple.dirty),
         true},
        {"raster", EFFECT(raster.power), timerOf(SpriteTimer::Raster), seekOf(SpriteTimer::Raster), MARK(raster.dirty),
         true},
        {"lens", EFFECT(lens.power), timerOf(SpriteTimer::Lens), seekOf(SpriteTimer::Lens), MARK(lens.dirty), true},
        {"hue", EFFECT(colorEffect[CSprite::Hue]), timerOf(SpriteTimer::ColorHue), seekOf(SpriteTimer::ColorHue),
         MARK(colorEffectDirty[CSprite::Hue]), false},
        {"saturation", EFFECT(colorEffect[CSprite::Saturation]), timerOf(SpriteTimer::ColorSaturation),
         seekOf(SpriteTimer::ColorSaturation), MARK(colorEffectDirty[CSprite::Saturation]), false},
        {"brightness", EFFECT(colorEffect[CSprite::Brightness]), timerOf(SpriteTimer::ColorBrightness),
         seekOf(SpriteTimer::ColorBrightness), MARK(colorEffectDirty[CSprite::Brightness]), false},
        {"glow", EFFECT(colorEffect[CSprite::Glow]), timerOf(SpriteTimer::ColorGlow), seekOf(SpriteTimer::ColorGlow),
         MARK(colorEffectDirty[CSprite::Glow]), false},
        {"negaposi", EFFECT(colorEffect[CSprite::Negaposi]), timerOf(SpriteTimer::NegaposiPower),
         seekOf(SpriteTimer::NegaposiPower), MARK(colorEffectDirty[CSprite::Negaposi]), false},
        {"monochrome", EFFECT(colorEffect[CSprite::Monochrome]), timerOf(SpriteTimer::MonochromePower),
         seekOf(SpriteTimer::MonochromePower), MARK(colorEffectDirty[CSprite::Monochrome]), false},
        {"shading", EFFECT(colorEffect[CSprite::Shading]), timerOf(SpriteTimer::ShadingPower),
         seekOf(SpriteTimer::ShadingPower), MARK(colorEffectDirty[CSprite::Shading]), false},
        {"split action", EFFECT(splitAction), timerOf(SpriteTimer::SplitAction), seekOf(SpriteTimer::SplitAction),
         MARK(splitDirty), false},
    };
#undef EFFECT
#undef MARK
    // Each member is tried on a created sprite and on an uncreated one.
    for (const Member& m : members)
        for (bool created : {true, false})
        {
            CSprite* s = sprite(created);
            const FloatEase ip = m.interpolator(s);
            // A 0 to 10 ease over 500 ms is sought to its end and completed, so every seek below
            // starts from a finished, inactive ease.
            ip.set(0.0f, 10.0f, 500u);
            ip.setTime(500.0f);
            ip.complete(); // ran to its end: inactive
            ASSERT_EQ(ip.active(), 0u) << m.name;
            // Clearing the mark shows whether the seek sets it.
            if (m.mark)
                m.mark(s) = 0;
            // Only members that need the quad ignore seeks on an uncreated sprite; all the others
            // behave the same either way.
            const bool guarded = m.needsQuad && !created;
            // A negative time clamps to 0.
            m.set(s, -5.0f);
            EXPECT_EQ(ip.elapsed(), guarded ? 500.0f : 0.0f) << m.name << " created " << created;
            // A time past the duration clamps to 500 and revives the ease, except for guarded
            // members.
            m.set(s, 800.0f);
            EXPECT_EQ(ip.elapsed(), 500.0f) << m.name;
            EXPECT_EQ(ip.active(), guarded ? 0u : 1u) << m.name << " created " << created;
            if (m.mark)
            {
                // The revived ease marks its member.
                EXPECT_EQ(m.mark(s), guarded ? 0u : 1u) << m.name << " created " << created;
            }
            // At 200 of 500 ms the linear value is 10 x 200 / 500 = 4, and the timer reads back
            // 200.
            m.set(s, 200.0f);
            if (!guarded)
            {
                EXPECT_EQ(ip.value(), 4.0f) << m.name;
                EXPECT_EQ(m.get(s), 200.0f) << m.name;
            }
        }
}

TEST_F(SpriteMotionTest, VectorTimersAndTheirSpecialRules)
{
    CSprite* s = sprite();
    // The sprite starts at x = 100, so the move runs from 100 to 300; at 250 of 1000 ms it is at
    // 150.
    s->move(300.0f, 0.0f, 1000, EasingKind::easeLinear);
    s->setTimer(SpriteTimer::Move, 250.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Move), 250.0f);
    EXPECT_NEAR(s->getMove().x, easeLinear(100.0f, 300.0f, 1000.0f, 250.0f), 1e-4f);
    // A seek past the scale's 400 ms duration reads back as 400.
    s->scale(3.0f, 3.0f, 400, EasingKind::easeLinear);
    s->setTimer(SpriteTimer::Scale, 1000.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Scale), 400.0f);
    // Half of the 100 ms puts the turn at half of 90 degrees.
    s->rotate(0.0f, 0.0f, 90.0f, 100, EasingKind::easeLinear);
    s->setTimer(SpriteTimer::Rotate, 50.0f);
    EXPECT_NEAR(s->getRotate().z, 45.0f, 1e-5f);
    // A negative scroll seek reads back as 0.
    s->scroll(1.0f, 0.0f, 100, EasingKind::easeLinear);
    s->setTimer(SpriteTimer::Scroll, -1.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Scroll), 0.0f);

    // Corner 1 eases to x = 10 over 100 ms, and a seek to 50 puts it at 5.
    s->moveVertex(1, 10.0f, 0.0f, 100, EasingKind::easeLinear);
    s->setMoveVertexTimer(1, 50.0f);
    EXPECT_EQ(s->getMoveVertexTimer(1), 50.0f);
    EXPECT_EQ(s->getVertexMove(1).x, 5.0f);
    // For corner offset timers, -1 and 4 neither seek nor read: both answer 0, and corner 1 keeps
    // its 50.
    for (int32_t index : {-1, 4})
    {
        s->setMoveVertexTimer(index, 10.0f);
        EXPECT_EQ(s->getMoveVertexTimer(index), 0.0f);
    }
    EXPECT_EQ(s->getMoveVertexTimer(1), 50.0f);

    // Colour: a negative index seeks all four, each against its own duration; 4 or more does nothing.
    s->setColor(0, 0.0f, 0.0f, 0.0f, 100.0f, EasingKind::easeLinear);
    // With corner 0 easing over 100 ms and corner 3 over 300 ms, a seek to 200 clamps corner 0 to
    // 100 and leaves corner 3 at 200. Reading with -1 answers 100, equal to corner 0's time.
    s->setColor(3, 0.0f, 0.0f, 0.0f, 300.0f, EasingKind::easeLinear);
    s->setColorTimer(-1, 200.0f);
    EXPECT_EQ(s->getColorTimer(-1), 100.0f);
    EXPECT_EQ(s->getColorTimer(3), 200.0f);
    settle(s);
    // Index 4 changes no timer and lays nothing out again.
    s->setColorTimer(4, 50.0f);
    EXPECT_FALSE(relaysOut(s));
    EXPECT_EQ(s->getColorTimer(4), 0.0f);
    EXPECT_EQ(s->getColorTimer(3), 200.0f);

    // Paths without points, and a missing shake, change nothing.
    settle(s);
    s->setTimer(SpriteTimer::Spline, 10.0f);
    s->setTimer(SpriteTimer::Bezier, 10.0f);
    s->setTimer(SpriteTimer::Shake, 10.0f);
    EXPECT_FALSE(relaysOut(s));
    // Without a shake, the shake timer reads 0.
    EXPECT_EQ(s->getTimer(SpriteTimer::Shake), 0.0f);
    s->shake({1, 1, 1}, {1, 1, 1}, 300, 0, 1000, 0, 0);
    // With a shake present, a seek past its 1000 ms duration reads back as 1000.
    s->setTimer(SpriteTimer::Shake, 1500.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Shake), 1000.0f);

    // Colour level and balance: vector eases whose seeks reach the quad at the next render.
    s->setColorLevel(0.0f, 1.0f, 1.0f, 0.0f, EasingKind::easeLinear);
    // The zero-time call above set the level at once; this call eases the first value from 0 to 1
    // over 100 ms.
    s->setColorLevel(1.0f, 1.0f, 1.0f, 100.0f, EasingKind::easeLinear);
    s->setTimer(SpriteTimer::ColorLevel, 150.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::ColorLevel), 100.0f);
    // Right after the seek the getter still reads 0; it answers 1 only after the render.
    EXPECT_EQ(s->getColorLevelMin(), 0.0f);
    s->render();
    EXPECT_EQ(s->getColorLevelMin(), 1.0f);
    // Balance x eases from 1 to 0 over 200 ms, so at 50 ms it is 1 - 0.25 = 0.75.
    s->setColorBalance(1.0f, 1.0f, 1.0f, 0.0f, EasingKind::easeLinear);
    s->setColorBalance(0.0f, 1.0f, 1.0f, 200.0f, EasingKind::easeLinear);
    settle(s);
    s->setTimer(SpriteTimer::ColorBalance, 50.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::ColorBalance), 50.0f);
    EXPECT_NEAR(s->getColorBalance().x, 0.75f, 1e-6f);
    // Exactly one colour-balance call reaches the quad on that render.
    t.core->log.clear();
    s->render();
    EXPECT_EQ(t.core->log.named("quad.setColorBalance").size(), 1u);

    // Paths with points: the seek puts the sprite on the path at once.
    for (const Vector3D& p : {Vector3D(0, 0, 0), Vector3D(0, 0, 0), Vector3D(100, 0, 0), Vector3D(100, 0, 0)})
        s->setBezier(p);
    // The control points lie at x 0, 0, 100 and 100. Seeking to 1000 ms, the end, puts the sprite
    // on the last point, (100, 0, 0), and marks it.
    s->beginBezier(1000.0f, EasingKind::easeLinear);
    settle(s);
    s->setTimer(SpriteTimer::Bezier, 1000.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Bezier), 1000.0f);
    EXPECT_EQ(s->getMove(), Vector3D(100, 0, 0));
    EXPECT_TRUE(relaysOut(s));
    // A spline from y 0 at 0 ms to y 60 at 600 ms; a 900 ms seek clamps to 600 and lands on 60.
    s->setSpline({0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    s->setSpline({0.0f, 60.0f, 0.0f}, 600.0f, 0.0f);
    s->beginSpline(600, EasingKind::easeLinear);
    settle(s);
    s->setTimer(SpriteTimer::Spline, 900.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::Spline), 600.0f);
    EXPECT_NEAR(s->getMove().y, 60.0f, 1e-3f);
    EXPECT_TRUE(relaysOut(s));

    // The split action: time beyond its duration counts only while it runs.
    s->editEffects().splitAction.set(0.0f, 1.0f, 300u, 0);
    // A 0 to 1 split ease over 300 ms. While the action is not running, a 450 ms seek clamps to
    // 300; with splitActionRunning set, 450 is kept.
    s->setTimer(SpriteTimer::SplitAction, 450.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::SplitAction), 300.0f);
    s->editEffects().splitActionRunning = 1;
    s->setTimer(SpriteTimer::SplitAction, 450.0f);
    EXPECT_EQ(s->getTimer(SpriteTimer::SplitAction), 450.0f);
}

// A 16 x 8 texture whose alpha grows by 32 every second column (so a hit near a column's edge reads
// the same alpha on either side).
FakeTexture* alphaRamp()
{
    // Each texel is white, with alpha (x / 2) x 32 in the top byte, stored row by row. Column
    // pairs 0 to 7 therefore get alpha 0, 32, ..., 224.
    auto* texture = new FakeTexture("ramp.png", 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            texture->pixels[size_t(y) * 16 + size_t(x)] = uint32_t(x / 2 * 32) << 24 | 0xFFFFFFu;
    return texture;
}

TEST_F(SpriteMotionTest, PixelHitTestMissesAtTheThreshold)
{
    FakeTexture* texture = keepTexture(alphaRamp());
    // The sprite covers the whole 16 x 8 ramp at (100, 50), so screen x = 100 + texture column.
    const int32_t rect[4] = {0, 0, 16, 8};
    auto* s = new CSprite(t.app, texture, {100.0f, 50.0f}, rect);
    owned.push_back(s);
    ASSERT_EQ(s->create(), 0);
    // The second argument turns the pixel test on; the first makes the sprite clickable.
    s->setClickable(1, 1);
    // A texel must have alpha above 64 to count as a hit.
    s->setHitAlphaThreshold(64);
    s->updateWorldMatrix();
    s->render();
    // Row 53 lies inside the sprite's rows 50 to 57.
    mouse().y = 53;
    for (int pair = 0; pair < 8; ++pair)
    {
        // x = 101 + 2 x pair hits texture column 2 x pair + 1, inside the pair, where alpha is
        // pair x 32. Pair 2 gives 64 and misses; pair 3 gives 96 and hits.
        mouse().x = 100 + 2 * pair + 1;
        EXPECT_EQ(s->isOver(0), pair * 32 > 64 ? 1 : 0) << "alpha " << pair * 32; // 64 itself misses
    }
    // The first frame only: over an opaque texel for exactly one frame so far.
    mouse().x = 100 + 2 * 5 + 1;
    EXPECT_EQ(s->isOver(1), 0); // no update has counted it yet
    // Column 11 has alpha 160, above the threshold, and this frame is the first update that sees
    // the pointer over it.
    frame(s);
    // The update counted one frame over.
    EXPECT_EQ(s->readRare().overFrames, 1u);
    EXPECT_EQ(s->isOver(1), 1);
    // A second frame over: the pointer is still over, but this is no longer the first frame.
    frame(s);
    EXPECT_EQ(s->isOver(1), 0);
    EXPECT_EQ(s->isOver(0), 1);
    // Made clickable again under the resting mouse: its first frame over is a first one again.
    s->setClickable(0, 0);
    // One frame spent unclickable resets the count, so the frame after the sprite is made
    // clickable again counts as the first.
    frame(s);
    s->setClickable(1, 1);
    EXPECT_EQ(s->isOver(1), 0);
    frame(s);
    EXPECT_EQ(s->isOver(1), 1);
    // So is one whose pixel test is turned on under it.
    s->setClickable(1, 0);
    // Two frames with the pixel test off let the count grow. Turning the test on resets the count,
    // and one frame later isOver(1) answers 1 again.
    frame(s);
    frame(s);
    s->setClickable(1, 1);
    frame(s);
    EXPECT_EQ(s->isOver(1), 1);
    mouse().x = 99; // outside
    EXPECT_EQ(s->isOver(0), 0);
    // With the pixel test off, column 0 counts as a hit, though its alpha is 0, below the
    // threshold.
    s->setClickable(1, 0);
    mouse().x = 100;
    EXPECT_EQ(s->isOver(0), 1);
}

TEST_F(SpriteMotionTest, HitMaskIsClippedToTheTextureAndRebuiltWithTheRectangle)
{
    FakeTexture* texture = keepTexture(alphaRamp());
    const int32_t rect[4] = {-4, 6, 8, 4}; // four columns left of the texture, two rows below it
    // The sprite sits at the origin and is never created; setClickable alone builds the mask.
    auto* s = new CSprite(t.app, texture, {}, rect);
    owned.push_back(s);
    s->setClickable(1, 1);
    // 8 x 4 = 32 entries, one per texel of the rectangle.
    ASSERT_EQ(s->readRare().hitMask.size(), 32u);
    EXPECT_EQ(s->readRare().hitMask[0], 0);         // off the texture
    EXPECT_EQ(s->readRare().hitMask[7], 32);        // texture column 3, row 6
    EXPECT_EQ(s->readRare().hitMask[2 * 8 + 7], 0); // row 8: below the texture
    // Moving the rectangle rebuilds the mask: 8 x 8 = 64 entries, the first at texture column 8,
    // where alpha is 8 / 2 x 32 = 128.
    const int32_t moved[4] = {8, 0, 8, 8};
    s->setRect(moved);
    ASSERT_EQ(s->readRare().hitMask.size(), 64u);
    EXPECT_EQ(s->readRare().hitMask[0], 128);
    // A negative width gives an empty mask.
    const int32_t negative[4] = {0, 0, -3, 5};
    s->setRect(negative);
    EXPECT_TRUE(s->readRare().hitMask.empty());
    // An empty mask answers no hit.
    s->updateWorldMatrix();
    s->render();
    mouse().x = 0, mouse().y = 0;
    EXPECT_EQ(s->isOver(0), 0);
}

// As the drawing decides: a point on the left or top edge is inside, one on the right or bottom edge outside.
TEST_F(SpriteMotionTest, HitTestEdgesAndUv)
{
    CSprite* s = sprite();
    s->updateWorldMatrix();
    s->render(); // 64 x 32 at (100, 50)
    // hitTest fills this with the point's texture coordinates, 0 at the top-left corner and 1 at
    // the far corner.
    Vector2D uv;
    EXPECT_EQ(s->hitTest({100.0f, 50.0f}, uv), 1);
    EXPECT_NEAR(uv.x, 0.0f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.0f, 1e-5f);
    // A point just inside the far corner gives uv x of 63.998 / 64, about 0.99997, and about the
    // same in y.
    EXPECT_EQ(s->hitTest({163.998f, 81.998f}, uv), 1);
    EXPECT_NEAR(uv.x, 1.0f, 1e-4f);
    EXPECT_NEAR(uv.y, 1.0f, 1e-4f);
    // The left edge x = 100 and the top edge y = 50 hit. The right edge x = 164 and the bottom
    // edge y = 82 miss, as do points half a pixel outside.
    const struct
    {
        Vector2D point;
        int hit;
    } edges[] = {{{100.0f, 60.0f}, 1}, {{130.0f, 50.0f}, 1}, {{164.0f, 60.0f}, 0}, {{130.0f, 82.0f}, 0},
                 {{164.0f, 82.0f}, 0}, {{164.5f, 60.0f}, 0}, {{99.5f, 60.0f}, 0}, {{130.0f, 49.99f}, 0}};
    for (const auto& edge : edges)
        EXPECT_EQ(s->hitTest(edge.point, uv), edge.hit) << edge.point.x << ", " << edge.point.y;
}

TEST_F(SpriteMotionTest, PointerStatesAndTheHandCursor)
{
    CSprite* s = sprite();
    // The sprite is clickable without the pixel test.
    s->setClickable(1, 0);
    s->updateWorldMatrix();
    s->render();
    // (120, 60) lies inside 100..164 by 50..82.
    mouse().x = 120, mouse().y = 60;
    // The cursor kind starts at 1, and the update over the sprite changes it to 7, the value this
    // test calls the hand cursor.
    t.app->cursorKind = 1;
    frame(s);
    EXPECT_EQ(s->readRare().overFrames, 1u);
    // No press has been seen yet, so the pointer state is 0.
    EXPECT_EQ(s->readRare().pointerState, 0u);
    EXPECT_EQ(t.app->cursorKind, 7);
    s->update(); // the same frame: no second count
    EXPECT_EQ(s->readRare().overFrames, 1u);
    // The button is not held yet.
    EXPECT_EQ(s->isDown(Kavro::InputReadMode::Held), 0);
    mouse().left = 1; // went down
    EXPECT_EQ(s->isDown(Kavro::InputReadMode::WentDown), 1);
    EXPECT_EQ(s->isUp(1), 0); // no activity seen by an update yet
    frame(s);
    // An update that has seen the press sets pointer state 1, after which a release answers isUp.
    EXPECT_EQ(s->readRare().pointerState, 1u);
    mouse().left = 3; // went up
    EXPECT_EQ(s->isUp(1), 1);
    mouse().left = 0;
    // With the mouse released, a key's went-up entry also answers isUp(1).
    keyboard().wentUp[0x9C] = 1;
    EXPECT_EQ(s->isUp(1), 1);
    // Cleared so that the went-up entry does not carry into later checks.
    keyboard().wentUp.clear();

    // Off the sprite, an update resets the frame count and isOver answers 0.
    mouse().x = 10;
    frame(s);
    EXPECT_EQ(s->readRare().overFrames, 0u);
    EXPECT_EQ(s->isOver(0), 0);
    // A hidden sprite is not over, even under the pointer.
    s->setVisible(0);
    mouse().x = 120;
    EXPECT_EQ(s->isOver(0), 0);
}

TEST_F(SpriteMotionTest, TimeScaleReachesEveryAnimationButTheCornerOffsets)
{
    struct Case
    {
        const char* what;
        std::function<void(CSprite*)> start; // an ease of 1000 ms
        // Reads the value or timer that the ease moves.
        std::function<float(CSprite*)> probe;
    };
    const std::vector<Case> cases = {
        {"fade", [](CSprite* s) { s->fade(0.0f, 1000, EasingKind::easeLinear); }, [](CSprite* s) { return s->getFade(); }},
        {"move", [](CSprite* s) { s->move(500.0f, 0.0f, 1000, EasingKind::easeLinear); }, [](CSprite* s) { return s->getMove().x; }},
        {"scale", [](CSprite* s) { s->scale(3.0f, 3.0f, 1000, EasingKind::easeLinear); }, [](CSprite* s) { return s->getScale().x; }},
        {"rotate", [](CSprite* s) { s->rotate(0.0f, 0.0f, 90.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRotate().z; }},
        {"transition", [](CSprite* s) { s->transition(0.0f, 1.0f, 0.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::Transition); }},
        {"Bezier",
         [](CSprite* s) {
             for (float x : {0.0f, 100.0f, 200.0f, 300.0f})
                 s->setBezier({x, 0.0f, 0.0f});
             s->beginBezier(1000.0f, EasingKind::easeLinear);
         },
         [](CSprite* s) { return s->getMove().x; }},
        {"spline",
         [](CSprite* s) {
             s->setSpline({0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
             s->setSpline({0.0f, 60.0f, 0.0f}, 1000.0f, 0.0f);
             s->beginSpline(1000, EasingKind::easeLinear);
         },
         [](CSprite* s) { return s->getMove().y; }},
        {"scroll speed", [](CSprite* s) { s->scroll(1.0f, 0.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getScroll().x; }},
        {"radial blur", [](CSprite* s) { s->setRadialBlur(0.0f, 0.0f, 0.0f, 1.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRadialBlurPower(); }},
        {"directional blur", [](CSprite* s) { s->setDirectionalBlur(1.0f, 0.0f, 0.0f, 1.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getDirectionalBlurPower(); }},
        {"colour level", [](CSprite* s) { s->setColorLevel(1.0f, 1.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ColorLevel); }},
        {"ripple power", [](CSprite* s) { s->setRipple(0.0f, 0.0f, 8.0f, 2.0f, 1.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRipplePower(); }},
        {"ripple frequency", [](CSprite* s) { s->setRipple(0.0f, 0.0f, 8.0f, 2.0f, 1.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRippleFrequency(); }},
        {"ripple speed", [](CSprite* s) { s->setRipple(0.0f, 0.0f, 8.0f, 2.0f, 1.0f, 1000, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRippleSpeed(); }},
        {"raster rotation", [](CSprite* s) { s->setRaster(90.0f, 8.0f, 2.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRasterRotate(); }},
        {"raster power", [](CSprite* s) { s->setRaster(90.0f, 8.0f, 2.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRasterPower(); }},
        {"raster frequency", [](CSprite* s) { s->setRaster(90.0f, 8.0f, 2.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRasterFrequency(); }},
        {"raster speed", [](CSprite* s) { s->setRaster(90.0f, 8.0f, 2.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getRasterSpeed(); }},
        {"lens centre", [](CSprite* s) { s->setLens({50.0f, 0.0f}, 1.0f, 30.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getLensCenter().x; }},
        {"lens power", [](CSprite* s) { s->setLens({50.0f, 0.0f}, 1.0f, 30.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getLensPower(); }},
        {"lens radius", [](CSprite* s) { s->setLens({50.0f, 0.0f}, 1.0f, 30.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getLensRadius(); }},
        {"split action",
         [](CSprite* s) {
             // A 2 x 2 grid with one pushed action, so the split ease has something to run.
             s->splitFace(2, 2, 0.0f, 1, 1);
             SplitActionDesc oneSecond;
             oneSecond.time = 1.0f;
             s->pushSplitAction(oneSecond);
             s->beginSplitAction(0.0f, 1.0f, 1000.0f, EasingKind::easeLinear, 0);
         },
         [](CSprite* s) { return s->getTimer(SpriteTimer::SplitAction); }},
        {"colour balance", [](CSprite* s) { s->setColorBalance(0.0f, 1.0f, 1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getColorBalance().x; }},
        {"hue", [](CSprite* s) { s->setColorHue(90.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ColorHue); }},
        {"saturation", [](CSprite* s) { s->setColorSaturation(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ColorSaturation); }},
        {"brightness", [](CSprite* s) { s->setColorBrightness(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ColorBrightness); }},
        {"glow", [](CSprite* s) { s->setColorGlow(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ColorGlow); }},
        {"negaposi", [](CSprite* s) { s->setNegaposiPower(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::NegaposiPower); }},
        {"monochrome", [](CSprite* s) { s->setMonochromePower(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::MonochromePower); }},
        {"shading", [](CSprite* s) { s->setShadingPower(1.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::ShadingPower); }},
        {"corner colour", [](CSprite* s) { s->setColor(3, 0.0f, 0.0f, 0.0f, 1000.0f, EasingKind::easeLinear); },
         [](CSprite* s) { return s->getColorTimer(3); }},
        {"shake", [](CSprite* s) { s->shake({1, 1, 1}, {1, 1, 1}, 100, 0, 1000, 0, 0); },
         [](CSprite* s) { return s->getTimer(SpriteTimer::Shake); }},
    };
    // One frame at time scale 2 takes every animation as far as two frames at scale 1 (a movie's volume
    // too: MovieSpriteTest).
    t.app->frameTimeCap = 40.0f;
    // A cap of 40 leaves room for a doubled step of about 33.3 ms. Two sprites start the same
    // ease; the fast one is given scale 2 and runs one frame, while the slow one runs two frames
    // at scale 1.
    for (const Case& c : cases)
    {
        CSprite* fast = sprite();
        CSprite* slow = sprite();
        c.start(fast);
        c.start(slow);
        // The fast sprite's value before its frame, kept to show that the frame moved it; equal
        // values that never moved would prove nothing.
        const float before = c.probe(fast);
        fast->setTimeScale(2.0f);
        frame(fast);
        frame(slow);
        frame(slow);
        EXPECT_NE(c.probe(fast), before) << c.what;
        // Exact equality: one doubled step lands where two plain steps do.
        EXPECT_EQ(c.probe(fast), c.probe(slow)) << c.what;
    }
    // The corner offsets keep their own pace.
    CSprite* fast = sprite();
    CSprite* slow = sprite();
    for (CSprite* s : {fast, slow})
        s->moveVertex(-1, 8.0f, 0.0f, 1000, EasingKind::easeLinear);
    // Corner offsets ignore the time scale, so one frame at scale 2 matches one frame at scale 1.
    fast->setTimeScale(2.0f);
    // getTimeScale answers a pointer to the sprite's scale.
    EXPECT_EQ(*fast->getTimeScale(), 2.0f);
    frame(fast);
    frame(slow);
    EXPECT_EQ(fast->getVertexMove(0), slow->getVertexMove(0));

    // At scale 2 each frame advances about 33.3 ms, so five frames make about 166.7 ms, past the
    // 160 ms fade. At scale 1 the fade would take ten frames.
    CSprite* s = sprite();
    s->setTimeScale(2.0f);
    // Twice as fast: half the frames.
    s->fade(0.0f, 160, EasingKind::easeLinear);
    t.app->frameTimeCap = 40.0f;
    for (int i = 0; i < 5; ++i)
        frame(s);
    EXPECT_EQ(s->isFading(), 0u);
}

// update skips a sprite's effects while they are all idle. Each case acts on two sprites that have
// both gone quiet, one of which is made to run its effects every frame anyway: what the skip would
// miss shows as a difference between them.
TEST_F(SpriteMotionTest, SkippedIdleEffectsMatchEffectsThatRun)
{
    const struct
    {
        const char* name;
        std::function<void(CSprite*)> act;
    } cases[] = {
        {"scroll set at once", [](CSprite* s) { s->scroll(0.25f, -0.5f, 0, EasingKind::easeLinear); }},
        {"scroll eased", [](CSprite* s) { s->scroll(1.0f, 0.0f, 50, EasingKind::easeLinear); }},
        {"ripple set at once", [](CSprite* s) { s->setRipple(8.0f, 8.0f, 2.0f, 0.5f, 0.125f, 0, EasingKind::easeLinear); }},
        {"raster set at once", [](CSprite* s) { s->setRaster(10.0f, 2.0f, 0.5f, 0.25f, 0.0f, EasingKind::easeLinear); }},
        {"hue eased", [](CSprite* s) { s->setColorHue(90.0f, 40.0f, EasingKind::easeLinear); }},
        {"corner colour eased", [](CSprite* s) { s->setColor(2, 0.0f, 0.5f, 1.0f, 40.0f, EasingKind::easeLinear); }},
        {"corner offset eased", [](CSprite* s) { s->moveVertex(1, 4.0f, 2.0f, 40, EasingKind::easeLinear); }},
        {"interpolator started directly", [](CSprite* s) { s->editEffects().lens.power.set(0.0f, 1.0f, 40u, 0); }},
        {"timer sought",
         [](CSprite* s) {
             s->setColorBalance(0.5f, 1.0f, 1.0f, 100.0f, EasingKind::easeLinear);
             s->editEffects().colorBalance.complete();
             s->setTimer(SpriteTimer::ColorBalance, 20.0f);
         }},
        {"split clock kept running", [](CSprite* s) { s->beginSplitAction(0.0f, 1.0f, 100.0f, EasingKind::easeLinear, 1); }},
    };
    // Either the sprites never needed their effect block before, or they have one that has gone quiet.
    for (bool withBlock : {false, true})
        for (const auto& c : cases)
        {
            // A fresh pair of sprites for each case and each block state.
            CSprite* skipping = sprite();
            CSprite* running = sprite();
            // When withBlock is set, both get the block now, before they go quiet.
            if (withBlock)
                skipping->editEffects(), running->editEffects();
            // One frame for both sprites at one clock reading. The split marks are cleared only
            // where a block exists, since calling editEffects would otherwise make one and spoil
            // the no-block round. The running sprite has its quiet flag cleared so its effects run
            // every frame.
            const auto bothFrame = [&] {
                t.core->milliTime += 16;
                for (CSprite* s : {skipping, running})
                    if (s->hasEffects())
                        s->editEffects().splitDirty = 0;
                running->effectsQuiet = 0;
                skipping->update();
                running->update();
            };
            // Two frames let both sprites go quiet. The skipping sprite's flag is set only when it
            // holds a block, and in the no-block round the sprite must still have none.
            for (int i = 0; i < 2; ++i)
                bothFrame();
            ASSERT_EQ(skipping->effectsQuiet, withBlock ? 1u : 0u) << c.name;
            ASSERT_EQ(skipping->hasEffects(), withBlock) << c.name;
            // The same verb is applied to both, so from here on any difference comes from the
            // skip.
            c.act(running);
            c.act(skipping);
            for (int i = 0; i < 4; ++i)
            {
                bothFrame();
                const std::string at = std::string(c.name) + ", frame " + std::to_string(i) +
                                       (withBlock ? ", block made before" : ", block made by the verb");
                // The blocks are read after the verbs made them in the no-block round.
                const CSprite::EffectState& a = skipping->readEffects();
                const CSprite::EffectState& b = running->readEffects();
                // Outputs and marks for every effect the cases touch, compared exactly after each
                // frame.
                EXPECT_EQ(skipping->getUVOffset(), running->getUVOffset()) << at;
                EXPECT_EQ(a.ripple.phase, b.ripple.phase) << at;
                EXPECT_EQ(a.raster.phase, b.raster.phase) << at;
                EXPECT_EQ(a.colorEffect[CSprite::Hue].scaledValue, b.colorEffect[CSprite::Hue].scaledValue) << at;
                EXPECT_EQ(a.vertexColor[2].scaledValue, b.vertexColor[2].scaledValue) << at;
                EXPECT_EQ(a.vertexMove[1].scaledValue, b.vertexMove[1].scaledValue) << at;
                EXPECT_EQ(a.lens.power.scaledValue, b.lens.power.scaledValue) << at;
                EXPECT_EQ(a.colorBalance.scaledValue, b.colorBalance.scaledValue) << at;
                EXPECT_EQ(skipping->dirty, running->dirty) << at;
                EXPECT_EQ(a.splitDirty, b.splitDirty) << at;
                EXPECT_EQ(skipping->vertexColorDirty, running->vertexColorDirty) << at;
                EXPECT_EQ(a.colorEffectDirty[CSprite::Hue], b.colorEffectDirty[CSprite::Hue]) << at;
                EXPECT_EQ(a.lens.dirty, b.lens.dirty) << at;
                EXPECT_EQ(a.colorBalanceDirty, b.colorBalanceDirty) << at;
            }
        }
}

// update leaves fade, move, scale and rotate alone while they are all idle. As above: two quiet sprites,
// one made to advance them every frame anyway.
TEST_F(SpriteMotionTest, SkippedIdleMotionMatchesMotionThatRuns)
{
    const struct
    {
        const char* name;
        std::function<void(CSprite*)> act;
    } cases[] = {
        {"fade eased", [](CSprite* s) { s->fade(0.25f, 40, EasingKind::easeLinear); }},
        {"move eased", [](CSprite* s) { s->move(130.0f, 20.0f, 40, EasingKind::easePow4In); }},
        {"move set at once", [](CSprite* s) { s->move(130.0f, 20.0f, 0, EasingKind::easeLinear); }},
        {"scale eased", [](CSprite* s) { s->scale(2.0f, 0.5f, 40, EasingKind::easeLinear); }},
        {"rotate eased", [](CSprite* s) { s->rotate(0.0f, 0.0f, 90.0f, 40, EasingKind::easeLinear); }},
        {"interpolator started directly", [](CSprite* s) { s->opacity.set(1.0f, 0.0f, 40u, 0); }},
        {"timer sought",
         [](CSprite* s) {
             // A finished move sought back to 20 ms must restart from there on the skipping sprite
             // too.
             s->move(10.0f, 10.0f, 100, EasingKind::easeLinear);
             s->position.complete();
             s->setTimer(SpriteTimer::Move, 20.0f);
         }},
    };
    for (const auto& c : cases)
    {
        CSprite* skipping = sprite();
        CSprite* running = sprite();
        // The clock moves once. The running sprite's quiet flag is cleared so its motion advances
        // every frame.
        const auto bothFrame = [&] {
            t.core->milliTime += 16;
            running->motionQuiet = 0;
            skipping->update();
            running->update();
        };
        // Two idle frames make the skipping sprite quiet, as the assertion requires.
        for (int i = 0; i < 2; ++i)
            bothFrame();
        ASSERT_EQ(skipping->motionQuiet, 1u) << c.name;
        // The same act is applied to both, followed by four frames of comparison.
        c.act(running);
        c.act(skipping);
        for (int i = 0; i < 4; ++i)
        {
            bothFrame();
            const std::string at = std::string(c.name) + ", frame " + std::to_string(i);
            EXPECT_EQ(skipping->getFade(), running->getFade()) << at;
            EXPECT_EQ(skipping->getMove(), running->getMove()) << at;
            EXPECT_EQ(skipping->getScale(), running->getScale()) << at;
            EXPECT_EQ(skipping->getRotate(), running->getRotate()) << at;
            EXPECT_EQ(skipping->isFading(), running->isFading()) << at;
            EXPECT_EQ(skipping->isMoving(), running->isMoving()) << at;
            EXPECT_EQ(skipping->dirty, running->dirty) << at;
        }
    }
}

// The null sprite answers defaults throughout: fade 1, no move, scale 1, no turn, nothing running,
// not over or down, and volume 1.
TEST_F(SpriteMotionTest, NullSpriteIgnoresMotions)
{
    auto* null = new CNullSprite(t.app);
    owned.push_back(null);
    // Timed motions on the null sprite must all be ignored.
    null->fade(0.5f, 100, EasingKind::easeLinear);
    null->move(5.0f, 5.0f, 100, EasingKind::easeLinear);
    null->move3D(5.0f, 5.0f, 5.0f, 100, EasingKind::easeLinear);
    null->scale(2.0f, 2.0f, 100, EasingKind::easeLinear);
    null->rotate(1.0f, 2.0f, 3.0f, 100, EasingKind::easeLinear);
    EXPECT_EQ(null->getFade(), 1.0f);
    EXPECT_EQ(null->getMove(), Vector3D());
    EXPECT_EQ(null->getScale(), Vector2D(1.0f, 1.0f));
    EXPECT_EQ(null->getRotate(), Vector3D());
    EXPECT_EQ(null->isFading() + null->isMoving() + null->isScaling() + null->isRotating(), 0u);
    EXPECT_EQ(null->isOver(0), 0);
    EXPECT_EQ(null->isDown(Kavro::InputReadMode::Held), 0);
    EXPECT_EQ(null->getVolume(), 1.0f);
}

} // namespace

namespace
{

// Every effect value and timer a sprite answers, in one list.
std::vector<float> effectAnswers(CSprite* s)
{
    // Values are appended in a fixed order, so two lists compare entry by entry.
    std::vector<float> out;
    // Appends a brace list of values to the end of out.
    const auto add = [&out](std::initializer_list<float> values) { out.insert(out.end(), values); };
    // The corner queries include -1 and 4 beside 0 and 3, so the answers for out-of-range indices
    // are compared too.
    for (int32_t i : {-1, 0, 3, 4})
    {
        const Kavro::ColorF c = s->getColor(i);
        add({c.r, c.g, c.b, c.a, s->getColorTimer(i), s->getVertexMove(i).x, s->getVertexMove(i).y,
             s->getMoveVertexTimer(i)});
    }
    const Vector3D balance = s->getColorBalance();
    add({s->getScroll().x,
         s->getScroll().y,
         s->getVolume(),
         float(s->isTransitioning()),
         balance.x,
         balance.y,
         balance.z,
         s->getShadingPower(),
         s->getRadialBlurPower(),
         s->getRadialBlurCenter().x,
         s->getDirectionalBlurPower(),
         s->getDirectionalBlurDirection().y,
         s->getRippleCenter().x,
         s->getRipplePower(),
         s->getRippleFrequency(),
         s->getRippleSpeed(),
         s->getRipplePhase(),
         s->getRasterRotate(),
         s->getRasterPower(),
         s->getRasterFrequency(),
         s->getRasterSpeed(),
         s->getRasterPhase(),
         s->getLensCenter().x,
         s->getLensPower(),
         s->getLensRadius(),
         float(s->isMoving()),
         float(s->getSplitCount()),
         float(s->getSplitActions().size()),
         s->getTimer(SpriteTimer::Transition),
         s->getTimer(SpriteTimer::Scroll),
         s->getTimer(SpriteTimer::RadialBlur),
         s->getTimer(SpriteTimer::DirectionalBlur),
         s->getTimer(SpriteTimer::Spline),
         s->getTimer(SpriteTimer::Volume),
         s->getTimer(SpriteTimer::Bezier),
         s->getTimer(SpriteTimer::ColorLevel),
         s->getTimer(SpriteTimer::Ripple),
         s->getTimer(SpriteTimer::Raster),
         s->getTimer(SpriteTimer::Lens),
         s->getTimer(SpriteTimer::ColorHue),
         s->getTimer(SpriteTimer::ColorSaturation),
         s->getTimer(SpriteTimer::ColorBrightness),
         s->getTimer(SpriteTimer::ColorGlow),
         s->getTimer(SpriteTimer::NegaposiPower),
         s->getTimer(SpriteTimer::MonochromePower),
         s->getTimer(SpriteTimer::ShadingPower),
         s->getTimer(SpriteTimer::ColorBalance),
         s->getTimer(SpriteTimer::SplitAction),
         s->getUVOffset().x,
         s->getUVOffset().y,
         s->getMove().x,
         s->getMove().y});
    // The caller compares lists with ==, so every value must match exactly.
    return out;
}

} // namespace

// A sprite that only fades, moves, scales and turns never makes its effect block, and answers every effect
// query as a sprite holding a block at its starting values does.
TEST_F(SpriteMotionTest, AnOrdinarySpriteAnswersEffectDefaultsWithoutMakingTheBlock)
{
    CSprite* plain = sprite();
    CSprite* holder = sprite();
    // The holder gets its block before anything runs.
    holder->editEffects();
    // Both sprites get the same motions and time scale, and the calls that the notes beside them
    // mark as leaving the sprite as it is.
    for (CSprite* s : {plain, holder})
    {
        s->fade(0.5f, 100, EasingKind::easePow4In);
        s->move(20.0f, 30.0f, 100, EasingKind::easeLinear);
        s->scale(2.0f, 2.0f, 50, EasingKind::easeLinear);
        s->rotate(0.0f, 0.0f, 1.0f, 50, EasingKind::easeLinear);
        s->setTimeScale(0.5f);
        s->splitFace(1, 1, 0.0f, 0, 0); // the grid it has
        s->clearSplitAction();
        s->pushSplitAction(SplitActionDesc{}); // no pieces: refused
        s->loadTransitionMask("", 0);           // the name it has
        // Four frames, each rendered and drawn, so updates, layouts and draws all run without a
        // block.
        for (int i = 0; i < 4; ++i)
        {
            frame(s);
            relaysOut(s);
            s->draw();
        }
        s->move3D(5.0f, 5.0f, 1.0f, 0, EasingKind::easeLinear); // resets the paths
    }
    EXPECT_FALSE(plain->hasEffects());
    // Every effect answer of the plain sprite equals the holder's.
    EXPECT_EQ(effectAnswers(plain), effectAnswers(holder));
    EXPECT_FALSE(plain->hasEffects()) << "queries make no block";
}

// The block takes the sprite's time scale when it is made, so an effect started after setTimeScale runs as
// it would have with the block there all along.
TEST_F(SpriteMotionTest, ABlockMadeLateRunsLikeOneMadeAtTheStart)
{
    const struct
    {
        const char* name;
        std::function<void(CSprite*)> act;
    } cases[] = {
        {"hue", [](CSprite* s) { s->setColorHue(90.0f, 200.0f, EasingKind::easeLinear); }},
        {"corner colour", [](CSprite* s) { s->setColor(-1, 0.0f, 0.5f, 1.0f, 200.0f, EasingKind::easeLinear); }},
        {"corner offset", [](CSprite* s) { s->moveVertex(2, 4.0f, 2.0f, 200, EasingKind::easeLinear); }},
        {"scroll", [](CSprite* s) { s->scroll(1.0f, 0.5f, 200, EasingKind::easeLinear); }},
        {"transition", [](CSprite* s) { s->transition(0.0f, 1.0f, 0.1f, 200, EasingKind::easeLinear); }},
        {"colour balance", [](CSprite* s) { s->setColorBalance(0.5f, 1.0f, 1.0f, 200.0f, EasingKind::easeLinear); }},
        {"ripple", [](CSprite* s) { s->setRipple(8.0f, 8.0f, 2.0f, 0.5f, 0.125f, 200, EasingKind::easeLinear); }},
        {"lens", [](CSprite* s) { s->setLens({4.0f, 4.0f}, 1.0f, 8.0f, 200.0f, EasingKind::easeLinear); }},
        {"volume", [](CSprite* s) { s->setVolume(0.0f, 200, EasingKind::easeLinear); }},
        {"bezier",
         [](CSprite* s) {
             for (float x : {0.0f, 10.0f, 20.0f, 30.0f})
                 s->setBezier(Vector3D(x, x, 0.0f));
             s->beginBezier(200.0f, EasingKind::easeLinear);
         }},
        {"spline",
         [](CSprite* s) {
             s->setSpline(Vector3D(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
             s->setSpline(Vector3D(50.0f, 10.0f, 0.0f), 100.0f, 1.0f);
             s->setSpline(Vector3D(90.0f, 40.0f, 0.0f), 200.0f, 1.0f);
             s->beginSpline(200, EasingKind::easeLinear);
         }},
    };
    for (const auto& c : cases)
    {
        // late makes its block through the verb, after setTimeScale; early has one before the
        // scale is set.
        CSprite* late = sprite();
        CSprite* early = sprite();
        early->editEffects();
        for (CSprite* s : {late, early})
        {
            s->setTimeScale(0.5f);
            c.act(s);
        }
        // The verb itself made the block.
        EXPECT_TRUE(late->hasEffects()) << c.name;
        for (int i = 0; i < 6; ++i)
        {
            // late moves the clock by 16 and updates, and early then updates at the same reading.
            frame(late);
            frame(early, 0);
            EXPECT_EQ(effectAnswers(late), effectAnswers(early)) << c.name << ", frame " << i;
        }
    }
}
