/*
 * Tests for CLinearTimeline, which moves current along straight lines between the keys given to
 * addPoint. The begin call takes the run's length in milliseconds and an easing number. Each key's
 * time is then read as a fraction between the first and the last key time, and the run's progress
 * picks the span. The update call follows the app's clock and returns 1 on each frame it moves
 * current, including the frame that reaches the end, and 0 after that. segment holds the index of
 * the key that ends the current span and is -1 once the run is over, while setTimer and
 * setTimerForward seek to a time directly.
 */
#include "curve/CLinearTimeline.h"

#include "PathTestSupport.h"

using namespace Orvane;
using Kavro::Vector3D;

namespace
{

// Each test gets a fresh app with its own clock and an empty Vector3D timeline.
class Timeline : public ::testing::Test
{
protected:
    OrvaneTest::CurveTestApp app;
    CLinearTimeline<Vector3D> timeline;
};

} // namespace

TEST_F(Timeline, KeysAtZeroQuarterAndOneOverTwoSeconds)
{
    timeline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    timeline.addPoint({30, 60, 90}, 250.0f, 1.0f);
    timeline.addPoint({60, 0, -90}, 1000.0f, 1.0f);
    // Key times 0, 250 and 1000 become 0, 0.25 and 1 of the 2000 ms run, so each 500 ms moves p on
    // by 0.25.
    ASSERT_EQ(timeline.begin(2000.0f, 0), 0);
    EXPECT_EQ(timeline.current, Vector3D(0, 0, 0));
    OrvaneTest::exactStep(app, 500.0f);
    EXPECT_EQ(timeline.update(), 1); // p = 0.25
    EXPECT_EQ(timeline.current, Vector3D(30, 60, 90));
    OrvaneTest::exactStep(app, 500.0f);
    EXPECT_EQ(timeline.update(), 1); // p = 0.5
    // p = 0.5 lies (0.5 - 0.25) / 0.75 = 1/3 of the way along the second span: (30, 60, 90) plus a
    // third of (30, -60, -180) gives (40, 40, 30).
    OrvaneTest::expectNear(timeline.current, Vector3D(40, 40, 30), 1e-4f);
    OrvaneTest::exactStep(app, 1000.0f);
    EXPECT_EQ(timeline.update(), 1); // reaches the end in this frame
    EXPECT_EQ(timeline.current, Vector3D(60, 0, -90));
    // Once the end is reached segment is -1, and the next update reports no more movement.
    EXPECT_EQ(timeline.segment, -1);
    app.frame(16);
    EXPECT_EQ(timeline.update(), 0);
}

TEST_F(Timeline, SeekingPlacesOnTheStraightLines)
{
    timeline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    timeline.addPoint({30, 60, 90}, 250.0f, 1.0f);
    timeline.addPoint({60, 0, -90}, 1000.0f, 1.0f);
    ASSERT_EQ(timeline.begin(2000.0f, 0), 0);
    timeline.setTimer(1000.0f); // p = 0.5: a third of the way along the second span
    OrvaneTest::expectNear(timeline.current, Vector3D(40, 40, 30), 1e-4f);
    timeline.setTimer(250.0f); // back into the first span: the search starts again
    OrvaneTest::expectNear(timeline.current, Vector3D(15, 30, 45), 1e-4f);
    // p = 0.125 is halfway along the first span, and that span ends at key 1, hence segment 1.
    EXPECT_EQ(timeline.segment, 1);
    // Seeking moves the run itself: 250 ms more brings the timer to 500 ms, which is p = 0.25,
    // exactly the second key.
    OrvaneTest::exactStep(app, 250.0f);
    EXPECT_EQ(timeline.update(), 1);
    EXPECT_EQ(timeline.current, Vector3D(30, 60, 90));
}

TEST_F(Timeline, ForwardSeeksPlaceAsSeeksFromTheFirstSpan)
{
    CLinearTimeline<Vector3D> reference;
    for (CLinearTimeline<Vector3D>* t : {&timeline, &reference})
    {
        t->addPoint({0, 0, 0}, 0.0f, 1.0f);
        t->addPoint({30, 60, 90}, 250.0f, 1.0f);
        t->addPoint({60, 0, -90}, 1000.0f, 1.0f);
        t->addPoint({-20, 5, 0}, 1200.0f, 1.0f);
        ASSERT_EQ(t->begin(2000.0f, 0), 0);
    }
    // The times rise, repeat 1000, jump back to 600 and go past the 2000 ms end; in each case the
    // forward search must give the same place and segment as a search from the first span.
    for (const float ms : {0.0f, 300.0f, 1000.0f, 1000.0f, 1500.0f, 600.0f, 2000.0f, 2400.0f})
    {
        SCOPED_TRACE(ms);
        timeline.setTimerForward(ms);
        reference.setTimer(ms);
        EXPECT_EQ(timeline.current, reference.current);
        EXPECT_EQ(timeline.segment, reference.segment);
    }
}

TEST_F(Timeline, TwoKeysMoveStraightAndSnapToTheEnd)
{
    timeline.addPoint({0, 0, 0}, 100.0f, 1.0f);
    timeline.addPoint({10, 20, 30}, 300.0f, 1.0f);
    ASSERT_EQ(timeline.begin(400.0f, 0), 0);
    OrvaneTest::exactStep(app, 100.0f);
    EXPECT_EQ(timeline.update(), 1);
    // Keys at 100 and 300 map to 0 and 1, so 100 ms of the 400 ms run is a quarter of the only
    // span.
    EXPECT_EQ(timeline.current, Vector3D(2.5f, 5, 7.5f));
    OrvaneTest::exactStep(app, 300.0f);
    EXPECT_EQ(timeline.update(), 1);
    EXPECT_EQ(timeline.current, Vector3D(10, 20, 30));
    // After the frame that reached the end, update returns 0 even though the clock has not moved.
    EXPECT_EQ(timeline.update(), 0);
}

TEST_F(Timeline, EaseBelowZeroEndsAtOnce)
{
    for (int i = 0; i < 3; ++i)
        timeline.addPoint({float(i), 0, 0}, float(i) * 100.0f, 1.0f);
    ASSERT_EQ(timeline.begin(1000.0f, 13), 0); // Back 1 In starts below 0
    app.frame(16);
    // A single 16 ms frame is enough: the run ends at once on the last key, (2, 0, 0).
    EXPECT_EQ(timeline.update(), 1);
    EXPECT_EQ(timeline.segment, -1);
    EXPECT_EQ(timeline.current, Vector3D(2, 0, 0));
}

TEST_F(Timeline, EqualTimesStayAndAreSteppedOver)
{
    timeline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    timeline.addPoint({5, 0, 0}, 500.0f, 1.0f);
    timeline.addPoint({50, 0, 0}, 500.0f, 1.0f);
    timeline.addPoint({100, 0, 0}, 1000.0f, 1.0f);
    ASSERT_EQ(timeline.begin(1000.0f, 0), 0);
    // Both keys at 500 ms stay as keys.
    EXPECT_EQ(timeline.keys.size(), 4u);
    OrvaneTest::exactStep(app, 750.0f);
    timeline.update();
    // p = 0.75 falls past the two keys at 0.5, in the span from key 2 to key 3, halfway from 50 to
    // 100.
    EXPECT_EQ(timeline.segment, 3);
    EXPECT_EQ(timeline.current, Vector3D(75, 0, 0));
}

TEST_F(Timeline, NoPointsLeavesThePositionUnchanged)
{
    timeline.current = Vector3D(3, 4, 5);
    // With no points, begin still returns 0 and leaves current as it was set.
    ASSERT_EQ(timeline.begin(100.0f, 0), 0);
    EXPECT_EQ(timeline.current, Vector3D(3, 4, 5));
    int frames = 0;
    while (timeline.update())
    {
        app.frame(16);
        // The run must end on its own within 20 frames of 16 ms.
        ASSERT_LT(++frames, 20);
    }
    EXPECT_EQ(timeline.current, Vector3D(3, 4, 5));
}

TEST_F(Timeline, FloatTrack)
{
    CLinearTimeline<float> track;
    track.addPoint(1.0f, 0.0f, 1.0f);
    track.addPoint(3.0f, 100.0f, 1.0f);
    track.addPoint(-1.0f, 200.0f, 1.0f);
    ASSERT_EQ(track.begin(200.0f, 0), 0);
    OrvaneTest::exactStep(app, 150.0f);
    EXPECT_EQ(track.update(), 1);
    // 150 ms is p = 0.75, halfway along the second span from 3 to -1, which gives 1.
    EXPECT_EQ(track.current, 1.0f);
}
