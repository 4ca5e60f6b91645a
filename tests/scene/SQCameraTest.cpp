// The camera script class over the recording camera: projection, placement in both modes, the per-frame
// step and which animation wins, the move delta, timers, screen size and the saved record.
#include "SceneScriptFixture.h"

#include "core/TaskObjectLinks.h"
#include "scene/Squirrel/SQCamera.h"

#include <kavro/Matrix4x4.h>

#include <algorithm>

using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Orvane::Squirrel::SQCamera;
using Strings = std::vector<std::string>;

namespace
{

// Compares each component separately within the tolerance (1e-4 unless one is given).
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Reads a little-endian 32-bit word: the bytes 10 00 00 00 give 16. The caller must ensure at + 3
// is inside the vector, because indexing is unchecked.
uint32_t word(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

class SQCameraTest : public SceneScriptTest
{
protected:
    // A camera "cam" with a perspective; the log cleared.
    SQCamera* camera()
    {
        // Field of view 45, aspect 1.5, near 1, far 1000. The log is cleared so a test sees only
        // the library calls its own steps cause.
        EXPECT_EQ(runSnippet("::c <- SQCamera(\"cam\"); ::c.create(45.0, 1.5, 1.0, 1000.0);"), "");
        log3d.clear();
        return object<SQCamera>("cam");
    }
    // This is the first camera the fake made; at(0) throws when none exists, so tests built
    // without a library camera must not call it.
    RecordingCamera* library() { return fake->cameras.at(0); }
    // One frame of the task's passes: the render pass applies, then the update pass steps and applies.
    void frame(SQCamera* cam)
    {
        tick();
        cam->render();
        // Because a frame applies twice, per-frame effects such as the move delta and the sent
        // projections show up doubled.
        cam->update();
    }
    // SQMATH_RET_1..3 after a vector getter.
    Vector3D resultVector(const std::string& call)
    {
        // The snippet must run without error before the three result globals are parsed with stof.
        EXPECT_EQ(runSnippet(call), "");
        return {std::stof(eval("SQMATH_RET_1")), std::stof(eval("SQMATH_RET_2")), std::stof(eval("SQMATH_RET_3"))};
    }
    Vector3D position() { return resultVector("::c.getMove();"); }
};

} // namespace

TEST_F(SQCameraTest, TheClassRegistersItsMethodsAndAnswersAsACamera)
{
    EXPECT_EQ(methodCount("SQCamera"), "41");
    EXPECT_EQ(eval("SQCamera(5)"), "error: Incorrect function argument: SQCamera constructor: argument 1 must be a string, got an integer");
    SQCamera* cam = camera();
    EXPECT_TRUE(cam->isCamera());
    EXPECT_EQ(cam->getCamera(), library());
    EXPECT_EQ(Orvane::FindCamera(task, "cam"), library());
    // Looking up the camera through the object or the task sends nothing to the library.
    EXPECT_EQ(log3d.calls(), Strings{});
    // An integer where a float is expected is refused with a hint, so literals in these tests
    // carry ".0".
    EXPECT_EQ(eval("::c.setTimeScale(1)"), "error: Incorrect function argument: SQCamera.setTimeScale: argument 1 must be a float, got an integer (write 1.0, not 1)");
    // A clone owns nothing: its calls are refused and only the original lets the camera go.
    ASSERT_EQ(runSnippet("::k <- clone ::c;"), "");
    // The clone's calls are refused. Dropping the clone leaves the original working, so the
    // library camera was not released with it.
    EXPECT_EQ(eval("::k.getFov()"), "error: Invalid Instance Type");
    ASSERT_EQ(runSnippet("::k = null;"), "");
    EXPECT_EQ(eval("::c.getFov()"), "45");
}

TEST_F(SQCameraTest, ProjectionsAreSentAtOnceAndOnEveryApply)
{
    ASSERT_EQ(runSnippet("::c <- SQCamera(\"cam\");"), "");
    // The refused call sends nothing: the argument check runs before any library call.
    EXPECT_EQ(eval("::c.create(45, 1.7, 1.0, 1000.0)"), "error: Incorrect function argument: SQCamera.create: argument 1 must be a float, got an integer (write 45.0, not 45)");
    EXPECT_EQ(logged({"setPerspective"}), Strings{});
    EXPECT_EQ(eval("::c.create(45.0, 1.7, 1.0, 1000.0)"), "0");
    // Degrees go to the library as radians: 45 × π/180 ≈ 0.785398.
    EXPECT_EQ(logged({"setPerspective"}), Strings{"camera1.setPerspective(0.785398, 1.7, 1, 1000)"});
    EXPECT_EQ(eval("::c.getFov()"), "45");
    EXPECT_EQ(eval("::c.createOrtho(640.0, 360.0, 0.5, 100.0)"), "0");
    EXPECT_EQ(logged({"setOrtho"}), Strings{"camera1.setOrtho(640, 360, 0.5, 100)"});
    ASSERT_EQ(runSnippet("::c.lookAt(0.0, 0.0, 5.0);"), "");
    // Only the last projection created is reapplied: ortho, not the earlier perspective. Outside
    // fixed look-at mode the target is eye + forward, here (0, 0, 0) + (0, 0, 1), not the point
    // given to lookAt.
    EXPECT_EQ(logged({"setOrtho", "setPerspective", "setLookAt", "update"}),
              (Strings{"camera1.setOrtho(640, 360, 0.5, 100)", "camera1.setLookAt((0 0 0), (0 0 1), (0 1 0))",
                       "camera1.update()"}));
}

// A projection of something that is no finite number draws nothing and no later call mends it: refused, and the
// terminal names the first such value, once for each object, call and value however often it is asked. create
// answers -1 for it, createOrtho 0 as for its other refusals.
TEST_F(SQCameraTest, AProjectionOfNoNumberIsRefusedAndTheCameraKeepsItsOwn)
{
    SQCamera* cam = camera();
    ASSERT_NE(cam, nullptr);
    // The test relies on 1.0e30 * 1.0e30 overflowing to infinity in the script's floats; infinity
    // minus infinity gives the NaN.
    ASSERT_EQ(runSnippet("::nan <- (1.0e30 * 1.0e30) - (1.0e30 * 1.0e30); ::inf <- 1.0e30 * 1.0e30;"), "");
    const struct
    {
        const char* call;
        const char* answer;
        const char* line;
    } refusals[] = {
        {"::c.create(::nan, 1.7, 1.0, 1000.0)", "-1", "create: the field of view of nan is not a finite number"},
        {"::c.create(::inf, 1.7, 1.0, 1000.0)", "-1", "create: the field of view of inf is not a finite number"},
        {"::c.create(45.0, ::nan, 1.0, 1000.0)", "-1", "create: the aspect of nan is not a finite number"},
        {"::c.create(45.0, 1.7, ::inf, 1000.0)", "-1", "create: the near distance of inf is not a finite number"},
        {"::c.create(45.0, 1.7, 1.0, -::inf)", "-1", "create: the far distance of -inf is not a finite number"},
        {"::c.create(50.0, 1.5, 0.1, ::inf)", "-1", "create: the far distance of inf is not a finite number"},
        // The first value that is no finite number is named.
        {"::c.create(45.0, -::inf, ::nan, 0.0)", "-1", "create: the aspect of -inf is not a finite number"},
        {"::c.createOrtho(::inf, 360.0, 0.5, 100.0)", "0", "createOrtho: the width of inf is not a finite number"},
        {"::c.createOrtho(640.0, ::nan, 0.5, 100.0)", "0", "createOrtho: the height of nan is not a finite number"},
        {"::c.createOrtho(640.0, 360.0, -::inf, 100.0)", "0",
         "createOrtho: the near distance of -inf is not a finite number"},
        {"::c.createOrtho(640.0, 360.0, 0.5, ::inf)", "0",
         "createOrtho: the far distance of inf is not a finite number"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.call);
        testing::internal::CaptureStderr();
        // Each refused call runs three times, but the expected stderr holds only one line, so a
        // repeat adds nothing.
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(eval(refusal.call), refusal.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("orvane: SQCamera \"cam\".") + refusal.line +
                                                              "; the camera keeps its projection\n");
        // Nothing reaches the library, and getFov still answers the 45 from camera().
        EXPECT_EQ(logged({"setPerspective", "setOrtho"}), Strings{});
        EXPECT_EQ(eval("::c.getFov()"), "45");
    }
    // Once for each value, whatever the call's other values; another camera says its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(eval("::c.create(60.0, 1.7, 0.5, ::inf)"), "-1");
    EXPECT_EQ(eval("SQCamera(\"other\").create(60.0, 1.7, 0.5, ::inf)"), "-1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: SQCamera \"other\".create: the far distance of inf is not a finite number; the camera keeps "
              "its projection\n");
}

// A projection the library camera cannot draw is kept from it, as the library keeps its own: the camera keeps
// its projection, getFov answers the one it draws with, the answer stays 0, and the terminal says why, once
// for each refused value however often it is asked.
TEST_F(SQCameraTest, AProjectionThatCannotBeDrawnIsSaidOnceAndTheCameraKeepsItsOwn)
{
    SQCamera* cam = camera();
    ASSERT_NE(cam, nullptr);
    const struct
    {
        const char* call;
        const char* line;
    } refusals[] = {
        {"::c.create(0.0, 1.7, 1.0, 1000.0)",
         "SQCamera \"cam\".create: the field of view of 0 degrees is not between 0 and 180"},
        {"::c.create(180.0, 1.7, 1.0, 1000.0)",
         "SQCamera \"cam\".create: the field of view of 180 degrees is not between 0 and 180"},
        {"::c.create(-30.5, 1.7, 1.0, 1000.0)",
         "SQCamera \"cam\".create: the field of view of -30.5 degrees is not between 0 and 180"},
        {"::c.create(60.0, 0.0, 1.0, 1000.0)", "SQCamera \"cam\".create: the aspect of 0 is not above 0"},
        {"::c.create(60.0, -1.5, 1.0, 1000.0)", "SQCamera \"cam\".create: the aspect of -1.5 is not above 0"},
        {"::c.create(60.0, 1.7, 0.0, 1000.0)",
         "SQCamera \"cam\".create: the near distance of 0 is not above 0"},
        {"::c.create(60.0, 1.7, -0.1, 1000.0)",
         "SQCamera \"cam\".create: the near distance of -0.1 is not above 0"},
        {"::c.create(60.0, 1.7, 50.0, 10.0)",
         "SQCamera \"cam\".create: the near distance of 50 is not below the far distance of 10"},
        {"::c.create(60.0, 1.7, 10.0, 10.0)",
         "SQCamera \"cam\".create: the near distance of 10 is not below the far distance of 10"},
        {"::c.createOrtho(0.0, 360.0, 0.5, 100.0)",
         "SQCamera \"cam\".createOrtho: the size of 0 x 360 is not above 0 a side"},
        {"::c.createOrtho(640.0, -360.0, 0.5, 100.0)",
         "SQCamera \"cam\".createOrtho: the size of 640 x -360 is not above 0 a side"},
        {"::c.createOrtho(640.0, 360.0, 100.0, 0.5)",
         "SQCamera \"cam\".createOrtho: the near distance of 100 is not below the far distance of 0.5"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.call);
        testing::internal::CaptureStderr();
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(eval(refusal.call), "0");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("orvane: ") + refusal.line + "; the camera keeps its projection\n");
        EXPECT_EQ(eval("::c.getFov()"), "45");
        // Both applies of the frame hand the library the projection kept.
        frame(cam);
        // Two entries, one per apply, each carrying the kept 45°/1.5/1/1000 projection.
        EXPECT_EQ(logged({"setPerspective", "setOrtho"}),
                  Strings(2, "camera1.setPerspective(0.785398, 1.5, 1, 1000)"));
    }
    // A near distance of 0 or less is an orthographic camera's own.
    EXPECT_EQ(eval("::c.createOrtho(640.0, 360.0, -10.0, 100.0)"), "0");
    // A negative near distance is accepted for orthographic and sent as given.
    EXPECT_EQ(logged({"setOrtho"}), Strings{"camera1.setOrtho(640, 360, -10, 100)"});
}

// A timeline's key of a field of view the camera cannot draw is said once as it is given; the timeline then
// keeps the last field of view it could take.
TEST_F(SQCameraTest, ATimelineKeysFieldOfViewThatCannotBeDrawnIsSaidAndPassedOver)
{
    SQCamera* cam = camera();
    ASSERT_NE(cam, nullptr);
    testing::internal::CaptureStderr();
    // Keys at time 0 (60°) and time 100 (300°). The refusal is printed when the 300° key is set,
    // not when it plays.
    ASSERT_EQ(runSnippet("::c.setTimeline({x = 0.0, y = 0.0, z = 0.0}, {y = 0.0}, 60.0, 0, 1.0);"
                         "::c.setTimeline({x = 0.0, y = 0.0, z = 0.0}, {y = 0.0}, 300.0, 100, 1.0);"
                         "::c.beginTimeline(100, 0);"),
              "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: SQCamera \"cam\".setTimeline: the field of view of 300 degrees is not between 0 and "
              "180; the camera keeps its projection\n");
    float last = 0.0f;
    // Over eight frames the field of view must rise or hold, and must stay strictly between 0 and
    // 180.
    for (int f = 0; f < 8; ++f)
    {
        frame(cam);
        const float fov = std::stof(eval("::c.getFov()"));
        EXPECT_GT(fov, 0.0f);
        EXPECT_LT(fov, 180.0f);
        EXPECT_GE(fov, last);
        last = fov;
    }
    EXPECT_GT(last, 60.0f) << "it follows the keys while it can take their field of view";
    log3d.clear();
    frame(cam);
    const Strings sent = logged({"setPerspective"});
    ASSERT_FALSE(sent.empty());
    // The expected text converts the last reading to radians with the float value of π/180,
    // printed as the log prints floats.
    EXPECT_EQ(sent.back(),
              "camera1.setPerspective(" + testing::PrintToString(last * 0.0174532924f) + ", 1.5, 1, 1000)");
    // A key of no finite number is said as such, once for each value; the timeline passes over it too.
    ASSERT_EQ(runSnippet("::nan <- (1.0e30 * 1.0e30) - (1.0e30 * 1.0e30); ::inf <- 1.0e30 * 1.0e30;"
                         "::c.resetTimeline(); ::c.setTimeline({x = 0.0, y = 0.0, z = 0.0}, {y = 0.0}, 50.0, 0, 1.0);"),
              "");
    const struct
    {
        const char* key;
        const char* value;
    } keys[] = {{"::nan", "nan"}, {"::inf", "inf"}, {"-::inf", "-inf"}};
    // Keys go at times 100 to 600, each value given twice; one stderr line per value shows that a
    // repeat of the same value is not said again.
    int at = 100;
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.key);
        testing::internal::CaptureStderr();
        for (int again = 0; again < 2; ++again, at += 100)
            ASSERT_EQ(runSnippet(std::string("::c.setTimeline({x = 0.0, y = 0.0, z = 0.0}, {y = 0.0}, ") + key.key +
                                 ", " + std::to_string(at) + ", 1.0);"),
                      "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("orvane: SQCamera \"cam\".setTimeline: the field of view of ") + key.value +
                      " is not a finite number; the camera keeps its projection\n");
    }
    // Starting at the last key's time: every key after the first held its 50°, so the field of
    // view reads 50 in every frame.
    ASSERT_EQ(runSnippet("::c.beginTimeline(" + std::to_string(at) + ", 0);"), "");
    for (int f = 0; f < 12; ++f)
    {
        frame(cam);
        EXPECT_EQ(eval("::c.getFov()"), "50");
    }
    // Such a key holds the field of view of the key before it (the first finite one's, at the start), the
    // keys' times kept: the camera runs as through a timeline with that value written in its place.
    const auto run = [&](const std::vector<const char*>& keyFovs) {
        testing::internal::CaptureStderr();
        std::string keys = "::c.resetTimeline();";
        for (size_t k = 0; k < keyFovs.size(); ++k)
            keys += std::string("::c.setTimeline({x = 0.0, y = 0.0, z = 0.0}, {y = 0.0}, ") + keyFovs[k] + ", " +
                    std::to_string(k * 500) + ", 1.0);";
        EXPECT_EQ(runSnippet(keys + "::c.beginTimeline(1500, 0);"), "");
        testing::internal::GetCapturedStderr();
        std::vector<std::string> fovs;
        for (int f = 0; f <= 96; ++f)
        {
            fovs.push_back(eval("::c.getFov()"));
            frame(cam);
        }
        return fovs;
    };
    const struct
    {
        std::vector<const char*> given, held;
    } timelines[] = {
        {{"40.0", "120.0", "::nan", "60.0"}, {"40.0", "120.0", "120.0", "60.0"}},
        {{"::nan", "40.0", "120.0", "60.0"}, {"40.0", "40.0", "120.0", "60.0"}},
        {{"40.0", "120.0", "60.0", "::nan"}, {"40.0", "120.0", "60.0", "60.0"}},
    };
    for (const auto& timeline : timelines)
    {
        SCOPED_TRACE(std::string(timeline.given[0]) + " " + timeline.given[1] + " " + timeline.given[2] + " " +
                     timeline.given[3]);
        const std::vector<std::string> fovs = run(timeline.given);
        // Whole traces are compared, so the held value must sit at the NaN key's own time.
        // Dropping the key would change the interpolation.
        EXPECT_EQ(fovs, run(timeline.held));
        EXPECT_EQ(fovs.back(), "60");
    }
}

TEST_F(SQCameraTest, PlacementFollowsTheRotationInBothModes)
{
    SQCamera* cam = camera();
    const struct
    {
        float x, y, z;
        Vector3D forward, up;
    } turns[] = {
        {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        {0.0f, 90.0f, 0.0f, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {90.0f, 0.0f, 0.0f, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {0.0f, 0.0f, 90.0f, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}},
        {90.0f, 90.0f, 0.0f, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    const Vector3D eye(1.0f, 2.0f, 3.0f), target(5.0f, 6.0f, 7.0f);
    for (int fixed : {0, 1})
        for (const auto& turn : turns)
        {
            SCOPED_TRACE(testing::Message() << "fixed " << fixed << " rotation " << turn.x << " " << turn.y << " "
                                            << turn.z);
            // fixed 0 gives a target of eye + forward; fixed 1 targets the lookAt point (5, 6, 7).
            // Up follows the rotation in both modes.
            ASSERT_EQ(runSnippet(Join({"::c.setFixedLookAt(", std::to_string(fixed),
                                       "); ::c.move3D(1.0, 2.0, 3.0, 0, 0); ::c.lookAt(5.0, 6.0, 7.0); ::c.rotate(",
                                       std::to_string(turn.x), ", ", std::to_string(turn.y), ", ",
                                       std::to_string(turn.z), ", 0, 0);"})),
                      "");
            log3d.clear();
            frame(cam);
            const Strings ops = logged({"setPerspective", "setLookAt", "update"});
            // After the log is cleared, one frame is two applies of three calls each, so ops[3]
            // starts the second apply.
            ASSERT_EQ(ops.size(), 6u);
            EXPECT_EQ(ops[3], "camera1.setPerspective(0.785398, 1.5, 1, 1000)");
            EXPECT_EQ(ops[5], "camera1.update()");
            expectNear(library()->eye, eye);
            expectNear(library()->target, fixed ? target : eye + turn.forward);
            expectNear(library()->up, turn.up);
            expectNear(resultVector("::c.getLookAt();"), fixed ? target : eye + turn.forward);
        }
}

TEST_F(SQCameraTest, ATimelineWinsOverABezierPathWhichWinsOverAMove)
{
    SQCamera* cam = camera();
    // All three animations run at once: a move to x 100, a timeline from y 100 to y 200 (60° to
    // 90°, turning y 10 to 20), and a bezier along z from 100 to 400.
    ASSERT_EQ(runSnippet("::c.move3D(100.0, 0.0, 0.0, 100, 0);"
                         "::c.setTimeline({x = 0, y = 100.0}, {y = 10.0}, 60.0, 0, 1.0);"
                         "::c.setTimeline({x = 0.0, y = 200.0, z = 0.0}, {y = 20}, 90.0, 100, 1.0);"
                         "::c.beginTimeline(100, 0);"
                         "::c.setBezier3D(0.0, 0.0, 100.0); ::c.setBezier3D(0.0, 0.0, 200.0);"
                         "::c.setBezier3D(0.0, 0.0, 300.0); ::c.setBezier3D(0.0, 0.0, 400.0);"
                         "::c.beginBezier(100, 0);"),
              "");
    EXPECT_EQ(eval("::c.isMoving()"), "1");
    EXPECT_EQ(eval("::c.isRotating()"), "1");
    frame(cam);
    Vector3D p = position();
    // Only the timeline drives: x and z stay 0 while y, field of view and turn rise past the first
    // key.
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_GT(p.y, 100.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_GT(cam->getFov(), 60.0f);
    EXPECT_GT(resultVector("::c.getRotate();").y, 10.0f);

    // With the timeline gone, the bezier drives: z passes 100 and x stays 0.
    ASSERT_EQ(runSnippet("::c.resetTimeline();"), "");
    frame(cam);
    p = position();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_GT(p.z, 100.0f);

    // With the bezier also gone, the move drives, and it is still reported as running.
    ASSERT_EQ(runSnippet("::c.resetBezier();"), "");
    frame(cam);
    p = position();
    EXPECT_GT(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(eval("::c.isMoving()"), "1");
}

TEST_F(SQCameraTest, ATimelineWithoutKeysKeepsWhereTheCameraIs)
{
    SQCamera* cam = camera();
    ASSERT_EQ(runSnippet("::c.move3D(1.0, 2.0, 3.0, 0, 0); ::c.rotate(10.0, 0.0, 0.0, 0, 0); ::c.beginTimeline(100, 0);"),
              "");
    frame(cam);
    expectNear(position(), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(eval("::c.getFov()"), "45");
    runSnippet("::c.getRotate();");
    // The three angles and a fourth result of 0 are unchanged from the rotate call.
    EXPECT_EQ(results(), "10,0,0,0");
}

TEST_F(SQCameraTest, AMoveDeltaCarriesTheCameraHalfOfItOnEveryApply)
{
    SQCamera* cam = camera();
    ASSERT_EQ(runSnippet("::c.moveDelta(0.0, 0.0, 1.0);"), "");
    // moveDelta applies at once, and an apply adds half the delta: 1 → 0.5 along z.
    expectNear(position(), {0.0f, 0.0f, 0.5f});
    // Along the camera's own axes: turned a quarter about y, forward is +x.
    ASSERT_EQ(runSnippet("::c.moveDelta(0.0, 0.0, 0.0); ::c.move3D(0.0, 0.0, 0.0, 0, 0);"
                         "::c.rotate(0.0, 90.0, 0.0, 0, 0); ::c.moveDelta(0.0, 0.0, 1.0);"),
              "");
    expectNear(position(), {0.5f, 0.0f, 0.0f});
    // A frame applies twice (render pass, update pass): one whole delta.
    frame(cam);
    // 0.5 + 2 × 0.5 = 1.5, then 2.5.
    expectNear(position(), {1.5f, 0.0f, 0.0f});
    frame(cam);
    expectNear(position(), {2.5f, 0.0f, 0.0f});
    // Each setter that applies adds half a delta more.
    ASSERT_EQ(runSnippet("::c.lookAt(9.0, 9.0, 9.0); ::c.setFixedLookAt(0); ::c.resetBezier();"), "");
    // lookAt, setFixedLookAt(0) and resetBezier each apply once: 2.5 + 3 × 0.5 = 4.0.
    expectNear(position(), {4.0f, 0.0f, 0.0f});
    // In fixed look-at mode the delta waits.
    ASSERT_EQ(runSnippet("::c.setFixedLookAt(1);"), "");
    frame(cam);
    expectNear(position(), {4.0f, 0.0f, 0.0f});
}

TEST_F(SQCameraTest, LeavingFixedModeTakesTheRotationTheLibraryCameraHas)
{
    SQCamera* cam = camera();
    // An unfinished rotation over 1000 is started in fixed mode while the library matrix is set to
    // ZXY(10, 20, 30). Leaving fixed mode reads these angles back and stops the rotation.
    ASSERT_EQ(runSnippet("::c.setFixedLookAt(1); ::c.rotate(1.0, 1.0, 1.0, 1000, 0);"), "");
    library()->matrix = Matrix4x4::GetRotationZXY(10.0f, 20.0f, 30.0f);
    ASSERT_EQ(runSnippet("::c.setFixedLookAt(0);"), "");
    expectNear(resultVector("::c.getRotate();"), {10.0f, 20.0f, 30.0f}, 1e-3f);
    EXPECT_EQ(eval("::c.isRotating()"), "0");
    EXPECT_EQ(eval("::c.isFixedLookAt()"), "0");
    // From free mode nothing is read back.
    library()->matrix = Matrix4x4();
    ASSERT_EQ(runSnippet("::c.setFixedLookAt(0);"), "");
    expectNear(resultVector("::c.getRotate();"), {10.0f, 20.0f, 30.0f}, 1e-3f);
    (void)cam;
}

TEST_F(SQCameraTest, TheScreenSizeComesFromTheLibrarysFieldOfViewAndAspect)
{
    camera();
    // At distance 10 with 90° and 16:9: height = 2 × 10 × tan 45° = 20, width = 20 × 16/9 ≈
    // 35.5556.
    ASSERT_EQ(runSnippet("::c.create(90.0, 16.0 / 9.0, 1.0, 1000.0); ::c.calcScreenSize(10.0);"), "");
    EXPECT_NEAR(std::stof(eval("SQMATH_RET_1")), 35.5556f, 1e-3f);
    EXPECT_NEAR(std::stof(eval("SQMATH_RET_2")), 20.0f, 1e-3f);
    EXPECT_EQ(eval("SQMATH_RET_3 + \",\" + SQMATH_RET_4"), "0,0");
    // An orthographic view is its own size at every distance, whatever perspective came before.
    for (const char* distance : {"1.0", "10.0"})
    {
        ASSERT_EQ(runSnippet(std::string("::c.createOrtho(8.0, 4.5, 0.1, 100.0); ::c.calcScreenSize(") + distance +
                             ");"),
                  "");
        EXPECT_EQ(eval("SQMATH_RET_1 + \" x \" + SQMATH_RET_2"), "8 x 4.5") << distance;
    }
    // Creating a perspective again brings back the distance-based size.
    ASSERT_EQ(runSnippet("::c.create(90.0, 16.0 / 9.0, 1.0, 1000.0); ::c.calcScreenSize(10.0);"), "");
    EXPECT_NEAR(std::stof(eval("SQMATH_RET_2")), 20.0f, 1e-3f);
}

TEST_F(SQCameraTest, TimersSeekTheirAnimations)
{
    SQCamera* cam = camera();
    // Halfway through a 100-long move to x 100 is x 50; a timer of 500 clamps to the length, 100.
    ASSERT_EQ(runSnippet("::c.move3D(100.0, 0.0, 0.0, 100, 0); ::c.setMoveTimer(50.0);"), "");
    EXPECT_EQ(eval("::c.getMoveTimer()"), "50");
    expectNear(position(), {50.0f, 0.0f, 0.0f});
    ASSERT_EQ(runSnippet("::c.setMoveTimer(500.0);"), "");
    EXPECT_EQ(eval("::c.getMoveTimer()"), "100");

    // Bezier: only a running path is sought; the placement is applied in every case.
    log3d.clear();
    // With no running bezier the timer stays 0, yet exactly one update is still sent.
    ASSERT_EQ(runSnippet("::c.setBezierTimer(10.0);"), "");
    EXPECT_EQ(eval("::c.getBezierTimer()"), "0");
    EXPECT_EQ(logged({"update"}).size(), 1u);

    // Timeline keys at 0 and 100. A timer of -5 clamps to 0 (the first key's position) and 1000
    // clamps to 100.
    ASSERT_EQ(runSnippet("::c.setTimeline({x = 0.0}, {x = 0.0}, 30.0, 0, 1.0);"
                         "::c.setTimeline({x = 10.0}, {x = 20.0}, 50.0, 100, 1.0); ::c.beginTimeline(100, 0);"
                         "::c.setTimelineTimer(-5.0);"),
              "");
    EXPECT_EQ(eval("::c.getTimelineTimer()"), "0");
    expectNear(position(), {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(runSnippet("::c.setTimelineTimer(1000.0);"), "");
    EXPECT_EQ(eval("::c.getTimelineTimer()"), "100");
    EXPECT_EQ(eval("::c.getShakeTimer()"), "0");
    // With no shake, setting its timer must still run without error.
    ASSERT_EQ(runSnippet("::c.setShakeTimer(10.0);"), "");
    (void)cam;
}

TEST_F(SQCameraTest, AShakeMovesEyeAndTargetInCameraSpaceAndEnds)
{
    SQCamera* cam = camera();
    // In fixed mode, turned 90° about y and looking at (0, 0, 10), the shake is started after its
    // two vector globals are set to (0, 0, 4).
    ASSERT_EQ(runSnippet("::c.setFixedLookAt(1); ::c.rotate(0.0, 90.0, 0.0, 0, 0); ::c.lookAt(0.0, 0.0, 10.0);"
                         "SQMATH_V3_1_X = 0.0; SQMATH_V3_1_Y = 0.0; SQMATH_V3_1_Z = 4.0;"
                         "SQMATH_V3_2_X = 0.0; SQMATH_V3_2_Y = 0.0; SQMATH_V3_2_Z = 4.0;"
                         "::c.shake(40, 1, 100, 0, 0);"),
              "");
    frame(cam);
    // The shake's offset runs along the camera's z, which the rotation turned onto the world's x.
    const Vector3D eye = library()->eye, look = library()->target;
    EXPECT_NE(eye.x, 0.0f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-4f);
    // The target moves with the eye, so target minus eye stays (0, 0, 10).
    expectNear(look - eye, Vector3D(0.0f, 0.0f, 10.0f));
    // Eleven frames in all end a shake given 40: the timer is 0 and the eye is back at the origin.
    for (int i = 0; i < 10; ++i)
        frame(cam);
    EXPECT_EQ(eval("::c.getShakeTimer()"), "0");
    expectNear(library()->eye, Vector3D());
}

TEST_F(SQCameraTest, TheRecordHoldsTheShakeAndRoundTripsAtAnOffset)
{
    camera();
    ASSERT_EQ(runSnippet("::d <- SQCamera(\"copy\"); ::f <- SQFile(\"save\");"
                         "SQMATH_V3_1_X = 1.0; SQMATH_V3_1_Y = 2.0; SQMATH_V3_1_Z = 3.0;"
                         "SQMATH_V3_2_X = 0.5; SQMATH_V3_2_Y = 0.5; SQMATH_V3_2_Z = 0.5;"),
              "");
    const struct
    {
        const char* setUp;
        uint32_t kind;
    } kinds[] = {{"", 0}, {"::c.shake(50, 1, 1000, 0, 0);", 1}, {"::c.randomShake(50, 0, 1000, 2, 3);", 2}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        // A 7 is written before the record and a 5 after it, so reading must start at byte 4 and
        // stop exactly at the 5. The copy "d" then writes b.bin, which must match a.bin byte for
        // byte.
        ASSERT_EQ(runSnippet(Join({k.setUp, "::f.open(\"a.bin\", 1, 0); ::f.writeInteger(7);",
                                   "::ok <- ::c.serialize(\"save\"); ::f.writeInteger(5);"
                                   "::f.open(\"a.bin\", 0, 0); ::f.seekStart(4); ::back <- ::d.deserialize(\"save\");"
                                   "::at <- ::f.getFilePosition(); ::after <- ::f.readInteger();"
                                   "::f.open(\"b.bin\", 1, 0); ::f.writeInteger(7); ::d.serialize(\"save\");"
                                   "::f.writeInteger(5); ::f.open(\"b.bin\", 0, 0);"})),
                  "");
        EXPECT_EQ(eval("::ok"), "1");
        EXPECT_EQ(eval("::back"), "1");
        EXPECT_EQ(eval("::after"), "5");
        const std::vector<uint8_t> a = fileBytes("a.bin");
        ASSERT_GE(a.size(), 20u);
        EXPECT_EQ(eval("::at"), std::to_string(a.size() - 4));
        // The layout is: the end offset (file size minus the trailing 4-byte 5), a tag equal to
        // its own position 8, and the kind. A shake adds a second tag holding its own position 16;
        // with no shake the file is just 20 bytes.
        EXPECT_EQ(word(a, 4), uint32_t(a.size() - 4)); // end
        EXPECT_EQ(word(a, 8), 8u);                      // tag: its own position
        EXPECT_EQ(word(a, 12), k.kind);
        if (k.kind)
        {
            EXPECT_EQ(word(a, 16), 16u);
        }
        else
        {
            EXPECT_EQ(a.size(), 20u);
        }
        EXPECT_EQ(fileBytes("b.bin"), a);
        EXPECT_EQ(eval("::d.getShakeTimer()"), eval("::c.getShakeTimer()"));
    }
    // Naming a file object that does not exist answers 0 for both directions.
    EXPECT_EQ(eval("::c.serialize(\"nofile\")"), "0");
    EXPECT_EQ(eval("::c.deserialize(\"nofile\")"), "0");
}

TEST_F(SQCameraTest, ABadRecordGivesZeroAndNeverLeavesTheReaderInside)
{
    camera();
    // Writes the three leading words of a record: end, tag, kind.
    const auto record = [](uint32_t end, uint32_t tag, uint32_t kind) {
        return Join({"::f.writeInteger(", std::to_string(end), "); ::f.writeInteger(", std::to_string(tag),
                     "); ::f.writeInteger(", std::to_string(kind), ");"});
    };
    // A good record of an unknown kind, a bad tag, a kind-1 effect whose tag is wrong, an end past the file.
    ASSERT_EQ(runSnippet(Join({"::f <- SQFile(\"save\"); ::f.open(\"r.bin\", 1, 0); ::f.writeInteger(0);",
                               record(16, 8, 7), record(28, 99, 0), record(48, 32, 1), "::f.writeInteger(0);",
                               "::f.writeInteger(0);", record(1000, 52, 0),
                               "::f.open(\"r.bin\", 0, 0); ::f.seekStart(4);"})),
              "");
    const struct
    {
        const char* result;
        const char* position;
    } reads[] = {{"1", "16"}, {"0", "28"}, {"0", "48"}, {"0", "52"}};
    for (const auto& r : reads)
    {
        EXPECT_EQ(eval("::c.deserialize(\"save\")"), r.result);
        EXPECT_EQ(eval("::f.getFilePosition()"), r.position);
        EXPECT_EQ(eval("::c.getShakeTimer()"), "0");
    }
}

TEST_F(SQCameraTest, TheSceneCameraIsSetAndTheLibraryCameraGoesWithTheInstance)
{
    camera();
    ASSERT_EQ(runSnippet("::c.setSceneCamera();"), "");
    // The scene now holds the library camera.
    EXPECT_EQ(logged({"setCamera"}), Strings{"scene.setCamera(camera1)"});
    ASSERT_EQ(runSnippet("::c = null;"), "");
    // After the instance is dropped, only the scene's reference remains.
    EXPECT_EQ(library()->count(), 1); // the scene's reference
}

TEST_F(SQCameraTest, WithoutALibraryCameraEveryMethodIsQuiet)
{
    // The fake makes no library camera, so the library log stays empty and every result global
    // reads 0.
    fake->noCamera = true;
    ASSERT_EQ(runSnippet("::c <- SQCamera(\"cam\");"), "");
    SQCamera* cam = object<SQCamera>("cam");
    log3d.clear();
    ASSERT_EQ(runSnippet("::c.create(45.0, 1.5, 1.0, 1000.0); ::c.move3D(1.0, 2.0, 3.0, 0, 0);"
                         "::c.setFixedLookAt(1); ::c.setFixedLookAt(0); ::c.moveDelta(0.0, 0.0, 1.0);"
                         "::c.setSceneCamera(); ::c.calcScreenSize(10.0);"),
              "");
    frame(cam);
    EXPECT_EQ(log3d.calls(), Strings{});
    EXPECT_EQ(results(), "0,0,0,0");
    EXPECT_FALSE(cam->getCamera());
    EXPECT_EQ(Orvane::FindCamera(task, "cam"), nullptr);
    // The camera's own state still moves: half a delta from moveDelta's apply, one from the frame's two.
    expectNear(position(), {1.0f, 2.0f, 4.5f});
}
