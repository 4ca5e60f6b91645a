// Point lights through their script class over the recording 3D fakes: creation, what each render hands the
// scene light, the spline against move, the holder at the capture, calls before create, failures, leaks.
#include "SceneEffectFixture.h"

#include "scene/Squirrel/SQPointLight.h"

using namespace OrvaneTest;
using Orvane::Squirrel::SQPointLight;
using Strings = std::vector<std::string>;

namespace
{

class SQPointLightTest : public SceneEffectFixture
{
protected:
    // "L" created at (0, 10, 0) facing the origin, with its first render done.
    SQPointLight* created()
    {
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void, and this helper returns a pointer.
        EXPECT_EQ(runSnippet("::l <- SQPointLight(\"L\"); ::l.create(0.0, 10.0, 0.0, 0.0, 0.0, 0.0);"), "");
        SQPointLight* light = object<SQPointLight>("L");
        // The first render and the take clear what create and that render log, so each test's own
        // changes are all it sees.
        frame(light);
        take();
        return light;
    }
    // Runs one render and keeps only the calls whose text starts with "sceneLight"; device and
    // scene calls are dropped.
    Strings lightFrame(SQPointLight* light)
    {
        frame(light);
        return take({"sceneLight"});
    }
};

} // namespace

TEST_F(SQPointLightTest, TheClassRegistersItsMethods)
{
    // Counts every function member of the class except the constructor. Adding or removing a bound
    // method changes the 51 below.
    ASSERT_EQ(runSnippet("::names <- 0; foreach (k, v in SQPointLight) if (typeof v == \"function\" && k != \"constructor\") ++::names;"), "");
    EXPECT_EQ(eval("::names"), "51");
    // Argument types are checked by the binding, and the message names the class, the method and
    // the argument position.
    EXPECT_EQ(eval("SQPointLight(1)"), "error: Incorrect function argument: SQPointLight constructor: argument 1 must be a string, got an integer");
    ASSERT_EQ(runSnippet("::l <- SQPointLight(\"L\")"), "");
    // An integer literal is refused where a float is wanted, and the message adds a hint on how to
    // write it.
    EXPECT_EQ(eval("::l.setPower(1, 0, 0)"), "error: Incorrect function argument: SQPointLight.setPower: argument 1 must be a float, got an integer (write 1.0, not 1)");
    EXPECT_EQ(eval("::l.setTimeScale(1)"), "error: Incorrect function argument: SQPointLight.setTimeScale: argument 1 must be a float, got an integer (write 1.0, not 1)");
    // serialize is not bound, so the script sees no such index.
    EXPECT_EQ(eval("::l.serialize(\"f\")"), "error: the index 'serialize' does not exist");
}

TEST_F(SQPointLightTest, CreateMakesTheLightFacingTheScriptsPointAndTheFirstRenderDarkensIt)
{
    ASSERT_EQ(runSnippet("::l <- SQPointLight(\"L\")"), "");
    // create answers 0 on success, and the script prints it as "0".
    EXPECT_EQ(eval("::l.create(0.0, 10.0, 0.0, 0.0, 0.0, 0.0)"), "0");
    // The first setLookAt, (0 8 0), is two units below the position (0 10 0). That is the
    // straight-down look-at the engine test below shows. The script's own point (0 0 0) is applied
    // after it.
    EXPECT_EQ(take(), (Strings{"device.createPointLight()", "scene.createScenePointLight(pointLight1)",
                               "sceneLight1.initialize((0 10 0), 1, (1 1 1 1), 1, 0.5, 0.75)",
                               "sceneLight1.setRange(180)", "sceneLight1.setLookAt((0 8 0))",
                               "sceneLight1.setLookAt((0 0 0))"}));
    // The values the light object starts with replace the created colour and power; size and range stay.
    SQPointLight* light = object<SQPointLight>("L");
    // The first render sends position, colour, power and rotation. Colour (0 0 0 1) and power 0
    // come from the script object's starting values, not from create's.
    EXPECT_EQ(lightFrame(light), (Strings{"sceneLight1.setPosition((0 10 0))", "sceneLight1.setColor((0 0 0 1))",
                                          "sceneLight1.setPower(0)", "sceneLight1.setRotate((0 0 0))"}));
    // Nothing changed, so nothing is sent: each value goes out only when it differs or is marked
    // changed.
    EXPECT_EQ(lightFrame(light), Strings{});
    EXPECT_EQ(eval("::l.getPower()"), "0");
    EXPECT_EQ(eval("::l.getSize()"), "0");
    // getRange answers the object's own starting 360, although create handed the scene light 180
    // and no render has sent a range since.
    EXPECT_EQ(eval("::l.getRange()"), "360");
    // getColor returns nothing to the script; its four numbers land in the result slots that
    // results() reads.
    ASSERT_EQ(runSnippet("::l.getColor()"), "");
    EXPECT_EQ(results(), "0,0,0,1");
    // So a script lights it, and may fade it up from dark.
    ASSERT_EQ(runSnippet("::l.setColor(1.0, 0.5, 0.25, 0, 0); ::l.setPower(2.0, 1000, 0);"), "");
    // The colour with time 0 applies at once. The power eased over 1000 ms starts from its current
    // 0, so the first render sends 0.
    EXPECT_EQ(lightFrame(light), (Strings{"sceneLight1.setColor((1 0.5 0.25 1))", "sceneLight1.setPower(0)"}));
    // One frame of 16.666666 ms into a linear 1000 ms ease from 0 to 2 gives 2 * 16.666666 / 1000
    // = 0.0333333.
    EXPECT_EQ(lightFrame(light), (Strings{"sceneLight1.setPower(0.0333333)"}));
    ASSERT_EQ(runSnippet("::l.getLookAt()"), "");
    EXPECT_EQ(results(), "0,0,0,0");
}

TEST_F(SQPointLightTest, TheEngineLightTakesALookAtOfMinus2000AsStraightDown)
{
    // Builds the engine light directly, without the script class, and releases it by hand at the
    // end.
    auto* light = new Orvane::CPointLight(app, "engine");
    light->leaveTaskLists();
    // A look-at of exactly (0, -2000, 0) is turned into a point two units below the position: (3 4
    // 5) becomes (3 2 5).
    EXPECT_EQ(light->create({3.0f, 4.0f, 5.0f}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.75f, 180.0f,
                            {0.0f, -2000.0f, 0.0f}),
              0);
    // With z 0.5 the point is no longer the straight-down marker and is passed on unchanged.
    EXPECT_EQ(light->create({3.0f, 4.0f, 5.0f}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 0.75f, 180.0f,
                            {0.0f, -2000.0f, 0.5f}),
              0);
    // The "release" prefix is listed only so those calls are cleared along with the look-ats; only
    // the two look-ats are expected.
    EXPECT_EQ(take({"sceneLight1.setLookAt", "sceneLight2.setLookAt", "release"}),
              (Strings{"sceneLight1.setLookAt((3 2 5))", "sceneLight2.setLookAt((0 -2000 0.5))"}));
    // count() reaches 0 for both fakes of the first create once the second create replaced them.
    EXPECT_EQ(fake->sceneLights[0]->count(), 0) << "a second create lets the first light go";
    EXPECT_EQ(fake->pointLights[0]->count(), 0);
    light->release();
}

TEST_F(SQPointLightTest, OnlyChangedValuesAreHandedOverInTheirFixedOrder)
{
    SQPointLight* light = created();
    // The calls are made as range, colour, move, but the render below hands them over in its own
    // order.
    ASSERT_EQ(runSnippet("::l.setRange(100.0, 0, 0); ::l.setColor(0.5, 0.25, 1.0, 0, 0); ::l.move(1.0, 2.0, 3.0, 0, 0)"), "");
    // Position, colour, range: the order is fixed by the render, not by the order of the script
    // calls.
    EXPECT_EQ(lightFrame(light), (Strings{"sceneLight1.setPosition((1 2 3))", "sceneLight1.setColor((0.5 0.25 1 1))",
                                          "sceneLight1.setRange(100)"}));
    // The range was set with time 0, so getRange already answers 100.
    EXPECT_EQ(eval("::l.getRange()"), "100");

    // Setting a timer to 0 marks its value as changed, so the next render resends that value even
    // though it did not move.
    const struct
    {
        const char* call;
        Strings sent;
    } timers[] = {
        {"::l.setMoveTimer(0.0)", {"sceneLight1.setPosition((1 2 3))"}},
        {"::l.setRotateTimer(0.0)", {"sceneLight1.setRotate((0 0 0))"}},
        {"::l.setColorTimer(0.0)", {"sceneLight1.setColor((0.5 0.25 1 1))"}},
        {"::l.setPowerTimer(0.0)", {"sceneLight1.setPower(0)"}},
        {"::l.setSizeTimer(0.0)", {"sceneLight1.setSize(0)"}},
        {"::l.setRangeTimer(0.0)", {"sceneLight1.setRange(100)"}},
        // Before beginSpline there is no path to stand on.
        {"::l.setSpline(9.0, 9.0, 9.0, 0, 1.0); ::l.setSplineTimer(5.0)", {}},
    };
    // Each row gets its own render, so each timer's resend is checked alone.
    for (const auto& t : timers)
    {
        ASSERT_EQ(runSnippet(t.call), "") << t.call;
        EXPECT_EQ(lightFrame(light), t.sent) << t.call;
    }
}

// A range below 0 reaches nothing, nor one of no finite number: refused, once on the terminal for each value,
// with its true reason, however often it is set, with or without a time; the light keeps lighting as far as it
// did, and getRange answers that range. 0 is a range.
TEST_F(SQPointLightTest, ARangeBelowZeroIsSaidOnceAndTheLightKeepsItsRange)
{
    // A range of 2 is set first so the refused values below have a known range to fall back to.
    SQPointLight* light = created();
    ASSERT_EQ(runSnippet("::l.setRange(2.0, 0, 0);"), "");
    EXPECT_EQ(lightFrame(light), Strings{"sceneLight1.setRange(2)"});
    // inf is made by multiplying past the float range, and nan as inf minus inf.
    ASSERT_EQ(runSnippet("::inf <- 1.0e30 * 1.0e30; ::nan <- ::inf - ::inf;"), "");
    const struct
    {
        const char* call;
        const char* why;
    } refusals[] = {{"::l.setRange(-3.0, 0, 0)", "-3 is not 0 or more"},
                    {"::l.setRange(-0.5, 500, 3)", "-0.5 is not 0 or more"},
                    {"::l.setRange(::nan, 0, 0)", "nan is not a finite number"},
                    {"::l.setRange(::inf, 0, 0)", "inf is not a finite number"},
                    {"::l.setRange(-::inf, 500, 0)", "-inf is not a finite number"}};
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.call);
        // CaptureStderr is gtest's internal hook, used to read the one line written for each
        // refused value.
        testing::internal::CaptureStderr();
        // Each refusal is made three times, yet the expected text holds a single line: each value
        // is reported once.
        for (int again = 0; again < 3; ++again)
            ASSERT_EQ(runSnippet(std::string(refusal.call) + ";"), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("orvane: SQPointLight \"L\".setRange: the range of ") + refusal.why +
                      "; the light keeps its range\n");
        // A refused range sends nothing to the scene light, even when it came with a time.
        EXPECT_EQ(lightFrame(light), Strings{});
        // The range stays 2 after every refusal, whether or not a time was given.
        EXPECT_EQ(eval("::l.getRange()"), "2");
    }
    // 0 is accepted and sent, so the boundary lies below 0.
    ASSERT_EQ(runSnippet("::l.setRange(0.0, 0, 0);"), "");
    EXPECT_EQ(lightFrame(light), Strings{"sceneLight1.setRange(0)"});
    EXPECT_EQ(eval("::l.getRange()"), "0");
}

TEST_F(SQPointLightTest, ARunningSplineWinsOverMove)
{
    // The spline runs from x 0 to x 10 over 1000 ms. Move aims at x 100 over the same time, so the
    // two are easy to tell apart.
    SQPointLight* light = created();
    // Curve 61 names no curve: linear.
    ASSERT_EQ(runSnippet("::l.setSpline(0.0, 0.0, 0.0, 0, 1.0); ::l.setSpline(10.0, 0.0, 0.0, 1000, 1.0);"
                         "::l.beginSpline(1000, 0); ::l.move(100.0, 0.0, 0.0, 1000, 0); ::l.setPower(2.0, 1000, 61)"),
              "");
    // The first render puts the light at the spline's start, (0 0 0), not at move's.
    EXPECT_EQ(lightFrame(light), (Strings{"sceneLight1.setPosition((0 0 0))", "sceneLight1.setPower(0)"}));
    // Each frame sends two calls, position and power.
    for (int i = 0; i < 5; ++i)
    {
        const Strings sent = lightFrame(light);
        ASSERT_EQ(sent.size(), 2u);
        ASSERT_EQ(runSnippet("::l.getMove()"), "");
        // SQMATH_RET_1 is the first result slot that getMove filled.
        const float x = std::stof(eval("SQMATH_RET_1"));
        EXPECT_GT(x, 0.0f);
        // After five frames (about 83 ms) the spline is below x 1, while move would be past x 8;
        // the bound tells them apart.
        EXPECT_LE(x, 1.001f) << "the spline's point, not move's";
        // isMoving still answers 1 although the spline, not move, drives the position.
        EXPECT_EQ(eval("::l.isMoving()"), "1");
    }
    EXPECT_NE(eval("::l.getSplineTimer()"), "0");
    // Move's timer keeps running under the spline, in step with the power's timer.
    EXPECT_EQ(eval("::l.getPowerTimer()"), eval("::l.getMoveTimer()"));
    // Six renders of 16.666666 ms make 100 ms of the linear 1000 ms ease to 2: 2 * 100 / 1000 =
    // 0.2.
    EXPECT_EQ(eval("::l.getPower()"), "0.2");
}

TEST_F(SQPointLightTest, TheHolderGivesTheLightToTheCaptureOnlyWhileNotErased)
{
    SQPointLight* light = created();
    // capture hands the scene light to the scene as a node.
    capture(light);
    EXPECT_EQ(take({"scene.addSceneNode"}), Strings{"scene.addSceneNode(sceneLight1)"});

    // The power is eased over 100 ms while the light is erased, to show the animation still runs.
    ASSERT_EQ(runSnippet("::l.setErase(1); ::l.setPower(3.0, 100, 0)"), "");
    for (int i = 0; i < 3; ++i)
    {
        // While erased, a render sends the scene light nothing, even though its power is changing.
        EXPECT_EQ(lightFrame(light), Strings{});
        capture(light);
        EXPECT_EQ(take({"scene.addSceneNode"}), Strings{});
    }
    // The power has moved from its starting value while erased.
    EXPECT_NE(eval("::l.getPower()"), "1") << "the animations go on";
    ASSERT_EQ(runSnippet("::l.setErase(0)"), "");
    // After un-erasing, one render sends the current power and the next capture adds the node
    // again.
    frame(light);
    capture(light);
    const Strings sent = take({"sceneLight1.setPower", "scene.addSceneNode"});
    ASSERT_EQ(sent.size(), 2u);
    // Only the prefix is checked, because the exact power depends on how far the ease got.
    EXPECT_EQ(sent[0].rfind("sceneLight1.setPower(", 0), 0u);
    EXPECT_EQ(sent[1], "scene.addSceneNode(sceneLight1)");
}

TEST_F(SQPointLightTest, CallsBeforeCreateAreSafeAndAnswerZero)
{
    // Every setter is called before any create; each call completes without a script error.
    ASSERT_EQ(runSnippet("::l <- SQPointLight(\"L\"); ::l.setEnable(0); ::l.setNearAttenuation(0.1);"
                         "::l.setFarAttenuation(0.2); ::l.setLookAt(1.0, 2.0, 3.0); ::l.move(1.0, 1.0, 1.0, 100, 0)"),
              "");
    // Getters before create answer 0 rather than the values just set.
    EXPECT_EQ(eval("::l.getEnable()"), "0");
    EXPECT_EQ(eval("::l.getNearAttenuation()"), "0");
    EXPECT_EQ(eval("::l.getFarAttenuation()"), "0");
    ASSERT_EQ(runSnippet("::l.getLookAt()"), "");
    EXPECT_EQ(results(), "0,0,0,0");
    SQPointLight* light = object<SQPointLight>("L");
    // The engine object's update, render and draw each answer -1 while nothing has been created.
    EXPECT_EQ(light->getEngineObject()->update(), -1);
    EXPECT_EQ(light->getEngineObject()->render(), -1);
    EXPECT_EQ(light->getEngineObject()->draw(), -1);
    frame(light);
    capture(light);
    // Neither render nor capture logs anything without a created light.
    EXPECT_EQ(take(), Strings{});
}

TEST_F(SQPointLightTest, AFailedCreateHoldsNothingAndLeaksNothing)
{
    SQPointLight* light = created();
    // Only the scene light fails; the device point light is still made.
    fake->noScenePointLight = true;
    EXPECT_EQ(eval("::l.create(1.0, 1.0, 1.0, 0.0, 0.0, 0.0)"), "-1");
    // The failed create let go of the first, working light.
    EXPECT_EQ(fake->sceneLights[0]->count(), 0);
    // The point light made for the failed attempt is released too.
    EXPECT_EQ(fake->pointLights[1]->count(), 0);
    // After the failure the scene object is invalid, so the following render sends nothing.
    EXPECT_EQ(light->getSceneObject()->isValid(), 0);
    frame(light);
    EXPECT_EQ(take({"sceneLight"}), Strings{});
    fake->noScenePointLight = false;
    // A failure one step earlier, at the device point light, also answers -1.
    fake->noPointLight = true;
    EXPECT_EQ(eval("::l.create(1.0, 1.0, 1.0, 0.0, 0.0, 0.0)"), "-1");
    // getEnable answers 0 again, as it does before any create.
    EXPECT_EQ(eval("::l.getEnable()"), "0");
}

TEST_F(SQPointLightTest, TheTimeScaleReachesEveryAnimationAndThePath)
{
    SQPointLight* light = created();
    // The frame time cap is raised so a frame doubled by the time scale (33.3 ms) is not cut
    // short.
    app->frameTimeCap = 83.333336f;
    ASSERT_EQ(runSnippet("::l.setTimeScale(2.0); ::l.setSpline(0.0, 0.0, 0.0, 0, 1.0);"
                         "::l.setSpline(10.0, 0.0, 0.0, 1000, 1.0); ::l.beginSpline(1000, 0);"
                         "::l.rotate(90.0, 0.0, 0.0, 1000, 0); ::l.setColor(1.0, 1.0, 1.0, 1000, 0);"
                         "::l.setPower(1.0, 1000, 0); ::l.setSize(1.0, 1000, 0); ::l.setRange(0.0, 1000, 0)"),
              "");
    frame(light);
    // Every timer reads 2 * 16.666666 = 33.3333 after one frame, so the scale reaches the path and
    // each animation.
    for (const char* timer : {"getSplineTimer", "getRotateTimer", "getColorTimer", "getPowerTimer", "getSizeTimer",
                              "getRangeTimer"})
        EXPECT_EQ(eval(std::string("::l.") + timer + "()"), "33.3333") << timer;
}
