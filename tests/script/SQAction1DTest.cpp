// The one-dimensional action: a script's animated number advanced by its task once per frame.

#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "curve/Easing.h"
#include "script/Squirrel/SQAction1D.h"

using namespace OrvaneTest;
using Orvane::Squirrel::SQAction1D;

namespace
{

// Fixture whose tests share one script-side SQAction1D named "a" and a C++ pointer to that same
// object, so each frame's value can be read directly as well as through eval.
class SQAction1DTest : public ScriptedAppTest
{
protected:
    // Starts a main script that stores the action in a global and then suspends on every frame, so
    // the machine stays alive and later run and eval calls see the same global; one 20 ms frame
    // runs it before the object is looked up by name in the top task.
    void startIdle()
    {
        start("::a <- SQAction1D(\"a\");\nwhile (true) Suspend();\n");
        ASSERT_EQ(frame(20), 0);
        // dynamic_cast gives null if "a" is missing or is not an SQAction1D, and the next
        // assertion reports that.
        action = dynamic_cast<SQAction1D*>(app->getTopTask()->findTaskObject("a"));
        ASSERT_NE(action, nullptr);
    }

    SQAction1D* action = nullptr;
};

TEST_F(SQAction1DTest, SixtyFramesFollowTheEasingTable)
{
    startIdle();
    // Each tempo indexes easingTable; 0 and 60 are accepted here, while the next test shows 61, 70
    // and -3 all read back as 0.
    for (int tempo : {0, 7, 16, 26, 40, 55, 60})
    {
        // Sixty frames of 20 ms: the last one reaches the end of 1190 ms.
        ASSERT_EQ(run("::a.setAction(0.0, 100.0, 1190, " + std::to_string(tempo) + ")"), "");
        EXPECT_EQ(eval("::a.isActive() + \" \" + ::a.getTempo()"), "1 " + std::to_string(tempo));
        for (int i = 1; i <= 60; ++i)
        {
            ASSERT_EQ(frame(20), 0);
            // Frame i has advanced the timer by 20 × i ms: frame 59 is at 1180 of 1190 ms and uses
            // the table, while frame 60 is at 1200, past the end, so the value is pinned at the
            // destination 100 whatever the tempo.
            const float expected = Orvane::easingTable[tempo](0.0f, 100.0f, 1190.0f, float(20 * i));
            ASSERT_NEAR(action->getNow(), i < 60 ? expected : 100.0f, 1e-3f) << "tempo " << tempo << " frame " << i;
        }
        // Still reported active in the frame it ended, inactive from the next one.
        EXPECT_EQ(eval("::a.isActive() + \" \" + ::a.getNow()"), "1 100");
        // One more frame turns the finished action inactive.
        ASSERT_EQ(frame(20), 0);
        EXPECT_EQ(eval("::a.isActive()"), "0");
    }
}

TEST_F(SQAction1DTest, TimeZeroLandsAtOnceAndPowerScales)
{
    startIdle();
    // A zero action time lands on the destination at once and leaves the action inactive; getNow
    // scales by the power (100 × 2 = 200) while getNowNoPower gives the unscaled 100.
    ASSERT_EQ(run("::a.setPower(2.0); ::a.setAction(0.0, 100.0, 0, 0)"), "");
    EXPECT_EQ(eval("::a.isActive() + \" \" + ::a.getNow() + \" \" + ::a.getNowNoPower()"), "0 200 100");
    // No frame runs in between, yet getNow already reads 100 × 3, so a new power shows on the very
    // next read.
    ASSERT_EQ(run("::a.setPower(3.0)"), "");
    EXPECT_EQ(eval("::a.getNow()"), "300");
    // Equal ends never start an inactive action.
    ASSERT_EQ(run("::a.setAction(5.0, 5.0, 1000, 0)"), "");
    EXPECT_EQ(eval("::a.isActive()"), "0");
    // Tempos out of range (also negative ones) become 0.
    ASSERT_EQ(run("::a.setAction(0.0, 1.0, 100, 61)"), "");
    EXPECT_EQ(eval("::a.getTempo()"), "0");
    ASSERT_EQ(run("::a.setTempo(70)"), "");
    EXPECT_EQ(eval("::a.getTempo()"), "0");
    ASSERT_EQ(run("::a.setTempo(-3)"), "");
    EXPECT_EQ(eval("::a.getTempo()"), "0");
    // An integer literal where a float is expected is refused with a hint rather than converted.
    EXPECT_EQ(eval("::a.setAction(0, 1.0, 100, 0)"), "error: Incorrect function argument: SQAction1D.setAction: argument 1 must be a float, got an integer (write 0.0, not 0)");
    // Calling the method with a plain table as its instance is refused.
    EXPECT_EQ(eval("::a.setTimer.call({}, 1)"), "error: Invalid Instance Type");
}

TEST_F(SQAction1DTest, SetTimerClampsAndReactivates)
{
    startIdle();
    // finish jumps to the destination 10 and deactivates; a second finish, inside the eval below,
    // returns 0.
    ASSERT_EQ(run("::a.setAction(0.0, 10.0, 1000, 0); ::a.finish()"), "");
    EXPECT_EQ(eval("::a.isActive() + \" \" + ::a.getNow() + \" \" + ::a.finish()"), "0 10 0");
    ASSERT_EQ(frame(20), 0);
    // 5000 is past the 1000 ms action time, so the timer is clamped to 1000, the action is active
    // again and the rate reads 1.
    ASSERT_EQ(run("::a.setTimer(5000)"), "");
    EXPECT_EQ(eval("::a.getTimer() + \" \" + ::a.isActive() + \" \" + ::a.getRate()"), "1000 1 1");
    // As in the first test, the action stays active for the frame in which it sits at its end and
    // goes inactive on the frame after.
    ASSERT_EQ(frame(20), 0);
    EXPECT_EQ(eval("::a.getNow() + \" \" + ::a.isActive()"), "10 1");
    ASSERT_EQ(frame(20), 0);
    EXPECT_EQ(eval("::a.isActive()"), "0");

    // Halfway by timer, then the ends moved while active.
    ASSERT_EQ(run("::a.setTimer(500)"), "");
    EXPECT_EQ(eval("::a.getNow()"), "5");
    ASSERT_EQ(run("::a.setDst(20.0)"), "");
    EXPECT_EQ(eval("::a.getNow()"), "10");
    ASSERT_EQ(run("::a.setSrc(10.0)"), "");
    EXPECT_EQ(eval("::a.getNow()"), "15");
    ASSERT_EQ(run("::a.setActionTime(2000)"), "");
    EXPECT_EQ(eval("::a.getNow() + \" \" + ::a.getActionTime()"), "12.5 2000");
    // resetTimer puts the timer at 0, so the value returns to the source 10.
    ASSERT_EQ(run("::a.resetTimer()"), "");
    EXPECT_EQ(eval("::a.getTimer() + \" \" + ::a.getNow()"), "0 10");
    // setNow and setActive change nothing else.
    ASSERT_EQ(run("::a.setNow(7.0); ::a.setActive(0)"), "");
    EXPECT_EQ(eval("::a.getNow() + \" \" + ::a.getSrc() + \" \" + ::a.getDst()"), "7 10 20");
    // With the action inactive, two frames leave the value set by setNow untouched.
    ASSERT_EQ(frame(20), 0);
    ASSERT_EQ(frame(20), 0);
    EXPECT_EQ(eval("::a.getNow() + \" \" + ::a.isActive()"), "7 0");
}

TEST_F(SQAction1DTest, TimeScaleAndZeroDurationRate)
{
    startIdle();
    // The time scale halves each frame's time, so a 20 ms frame advances the timer by 10.
    ASSERT_EQ(run("::a.setTimeScale(0.5); ::a.setAction(0.0, 100.0, 1000, 0)"), "");
    ASSERT_EQ(frame(20), 0);
    EXPECT_EQ(eval("::a.getTimeScale() + \" \" + ::a.getTimer()"), "0.5 10");
    ASSERT_EQ(run("::a.setAction(0.0, 1.0, 0, 0)"), "");
    // A zero action time divides by zero without failing.
    EXPECT_EQ(eval("typeof ::a.getRate()"), "float");
}

} // namespace
