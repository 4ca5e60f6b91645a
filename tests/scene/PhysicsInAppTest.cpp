// Physics inside the running application over the library's real worlds: a script makes a world through
// SQApp, drops boxes and balls on a plane, the application steps the world every frame, and the script
// reads where they came to rest.
#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "core/CTaskObject.h"
#include "physics/PhysicsWorldFactory.h"

#include "support/DeepChain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>

using namespace OrvaneTest;

namespace
{

const char* const MainScript = R"(
::app <- SQApp("app");
::made <- ::app.createPhysicsWorld(1);
::floor <- SQRigidBody("floor");
::floor.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 1);
::bodies <- {};
for (local i = 0; i < 3; ++i) {
    local ball = SQRigidBody("ball" + i), box = SQRigidBody("box" + i);
    ball.createSphere(1.0, {x = i * 2.0, y = 2.0 + i, z = 0.0}, 0.5, 1);
    ::bodies["ball" + i] <- ball;
    box.createBox(2.0, {x = i * 2.0, y = 3.0 + i, z = 3.0}, {x = 1.0, y = 0.6, z = 1.0}, 1);
    ::bodies["box" + i] <- box;
}
while (true) Suspend();
)";

class PhysicsInAppTest : public ScriptedAppTest
{
protected:
    PhysicsInAppTest() { core->physicsWorldMaker = &Kavro::physics::createWorld; }

    // "x y z" of the named body's position, as the script reads it.
    std::string position(const std::string& name)
    {
        return eval("(function() { ::bodies[\"" + name + "\"].getPosition();"
                    "return format(\"%.3f %.3f %.3f\", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3); })()");
    }
};

} // namespace

TEST_F(PhysicsInAppTest, BoxesAndBallsDroppedOnAPlaneComeToRestOnIt)
{
    start(MainScript);
    frame(16); // the main script runs and builds the scene after this frame's physics step
    ASSERT_EQ(eval("::made"), "0");
    EXPECT_EQ(position("ball2"), "4.000 4.000 0.000");
    frame(16);
    EXPECT_EQ(position("ball2"), "4.000 3.997 0.000") << "one frame: one step of 1/60 s";
    for (int f = 0; f < 240; ++f)
        frame(16);
    for (int i = 0; i < 3; ++i)
    {
        const std::string x = std::to_string(i * 2) + ".000";
        EXPECT_EQ(position("ball" + std::to_string(i)), x + " 0.500 0.000");
        // A box landing flat touches first at one corner and may slide a little before it settles.
        float bx = 0, by = 0, bz = 0;
        ASSERT_EQ(std::sscanf(position("box" + std::to_string(i)).c_str(), "%f %f %f", &bx, &by, &bz), 3);
        EXPECT_NEAR(by, 0.3f, 0.0005f) << "box" << i;
        EXPECT_NEAR(bx, i * 2.0f, 0.3f) << "box" << i;
        EXPECT_NEAR(bz, 3.0f, 0.3f) << "box" << i;
    }
    // The world names what a ray finds through the bodies' engine objects.
    EXPECT_EQ(eval("(function() { local p = SQPhysics(\"p\"); p.init(1);"
                   "return p.rayTest(2.0, 10.0, 3.0, 2.0, -10.0, 3.0, 0xFFFF).name; })()"),
              "box1");
    // Deleting the world leaves its bodies to the scripts that hold them.
    EXPECT_EQ(eval("::app.deletePhysicsWorld(1)"), "0");
    frame(16);
    EXPECT_EQ(position("ball1"), "2.000 0.500 0.000");
}

// A body is nothing a link follows: a sprite and a node linked to a falling ball stay where their own moves put them,
// drawn as the same objects unlinked are.
TEST_F(PhysicsInAppTest, ObjectsLinkedToAFallingBodyStayWhereTheirOwnMovesPutThem)
{
    start(MainScript);
    frame(16);
    ASSERT_EQ(run("::s <- SQSprite(\"s\"); ::s.createColor(8, 8, 0.0, 1.0, 0.0); ::s.link(\"ball2\");"
                  "::s.move(40.0, 25.0, 0, 0); ::t <- SQSprite(\"t\"); ::t.createColor(8, 8, 0.0, 1.0, 0.0);"
                  "::t.move(40.0, 25.0, 0, 0); ::n <- SQNull3D(\"n\"); ::n.create(); ::n.link(\"ball2\");"
                  "::n.move(1.0, 2.0, 3.0, 0, 0); ::m <- SQNull3D(\"m\"); ::m.create(); ::m.move(1.0, 2.0, 3.0, 0, 0);"),
              "");
    for (int f = 0; f < 60; ++f)
        frame(16);
    ASSERT_NE(position("ball2"), "4.000 4.000 0.000") << "the ball falls";
    Orvane::CTask* task = app->getTopTask();
    const auto world = [task](const char* name) { return MatrixBits(task->findTaskObject(name)->getFrame()->world); };
    EXPECT_EQ(world("s"), world("t"));
    EXPECT_EQ(world("n"), world("m"));
}

namespace
{

// A body dropped from 1 m onto the floor plane: a box of that edge or a ball of that diameter, falling flat
// or turned.
struct Drop
{
    const char* kind;
    float size;
    bool turned;
};

const Drop Drops[] = {{"box", 0.1f, false}, {"box", 0.2f, false}, {"box", 0.4f, false}, {"ball", 0.2f, false},
                      {"box", 0.1f, true},  {"box", 0.2f, true},  {"box", 0.4f, true},  {"ball", 0.2f, true}};

// The drops side by side, 1 m apart along x; state(i) answers "x y z speed turning" of the i-th.
std::string dropScript()
{
    std::string script = R"(
::app <- SQApp("app");
::app.createPhysicsWorld(1);
::floor <- SQRigidBody("floor");
::floor.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 1);
::drops <- [];
function drop(kind, size, turned) {
    local body = SQRigidBody("drop" + ::drops.len()), at = {x = ::drops.len() * 1.0, y = 1.0, z = 0.0};
    if (kind == "box") body.createBox(1.0, at, {x = size, y = size, z = size}, 1);
    else body.createSphere(1.0, at, size * 0.5, 1);
    if (turned) body.rotate(20.0, 35.0, 10.0, 0, 0);
    ::drops.append(body);
}
function length() { return sqrt(SQMATH_RET_1 * SQMATH_RET_1 + SQMATH_RET_2 * SQMATH_RET_2 + SQMATH_RET_3 * SQMATH_RET_3); }
function state(i) {
    local body = ::drops[i];
    body.getPosition();
    local x = SQMATH_RET_1, y = SQMATH_RET_2, z = SQMATH_RET_3;
    body.getLinearVelocity();
    local speed = length();
    body.getAngularVelocity();
    return format("%f %f %f %f %f", x, y, z, speed, length());
}
)";
    for (const Drop& drop : Drops)
        script += std::string("drop(\"") + drop.kind + "\", " + std::to_string(drop.size) + ", " +
                  (drop.turned ? "true" : "false") + ");\n";
    return script + "while (true) Suspend();\n";
}

struct Resting
{
    float x = 0, y = 0, z = 0, speed = 0, turning = 0;
};

} // namespace

TEST_F(PhysicsInAppTest, SmallAndLargeBoxesAndBallsDroppedFlatOrTurnedComeToRestOnThePlaneWithinTwoSeconds)
{
    start(dropScript());
    frame(16); // the bodies are made after this frame's physics step
    const auto state = [&](size_t i) {
        Resting now;
        const std::string text = eval("::state(" + std::to_string(i) + ")");
        EXPECT_EQ(std::sscanf(text.c_str(), "%f %f %f %f %f", &now.x, &now.y, &now.z, &now.speed, &now.turning), 5)
            << text;
        return now;
    };
    // Two seconds: the bodies land after less than half of it.
    for (int f = 0; f < 120; ++f)
        frame(16);
    Resting after2s[std::size(Drops)];
    for (size_t i = 0; i < std::size(Drops); ++i)
        after2s[i] = state(i);
    for (int f = 0; f < 60; ++f)
        frame(16);
    for (size_t i = 0; i < std::size(Drops); ++i)
    {
        const Drop& drop = Drops[i];
        SCOPED_TRACE(std::string(drop.kind) + " " + std::to_string(drop.size) + (drop.turned ? " turned" : " flat"));
        const Resting& rest = after2s[i];
        // On a face: on an edge or a corner a box stands higher.
        EXPECT_NEAR(rest.y, drop.size * 0.5f, 0.005f);
        EXPECT_LT(rest.speed, 0.01f) << "m/s";
        EXPECT_LT(rest.turning, 1.0f) << "degrees/s";
        const Resting later = state(i);
        EXPECT_NEAR(later.x, rest.x, 0.001f) << "still moving after two seconds";
        EXPECT_NEAR(later.y, rest.y, 0.001f) << "still moving after two seconds";
        EXPECT_NEAR(later.z, rest.z, 0.001f) << "still moving after two seconds";
        if (!drop.turned)
        {
            // Landing on its whole face, a flat box neither tips nor slides.
            EXPECT_NEAR(rest.x, float(i), 0.01f);
            EXPECT_NEAR(rest.z, 0.0f, 0.01f);
        }
    }
}

namespace
{

// A box resting on a bigger one on the ground. The bottom box is made at x 3 and put under the top one at
// once, so that its reset takes it away again.
const char* const StackScript = R"(
::app <- SQApp("app");
::app.createPhysicsWorld(1);
::ground <- SQRigidBody("ground");
::ground.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 1);
::bottom <- SQRigidBody("bottom");
::bottom.createBox(1.0, {x = 3.0, y = 0.3, z = 0.0}, {x = 0.6, y = 0.6, z = 0.6}, 1);
::bottom.move(0.0, 0.3, 0.0, 0, 0);
::top <- SQRigidBody("top");
::top.createBox(1.0, {x = 0.0, y = 0.9, z = 0.0}, {x = 0.4, y = 0.4, z = 0.4}, 1);
while (true) Suspend();
)";

// A ball hanging by a ball joint from a static box, over the ground.
const char* const HangingScript = R"(
::app <- SQApp("app");
::app.createPhysicsWorld(1);
::G <- SQRigidBody("G");
::G.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 1);
::A <- SQRigidBody("A");
::A.createSphere(1.0, {x = 0.0, y = 2.0, z = 0.0}, 0.2, 1);
::B <- SQRigidBody("B");
::B.createBox(0.0, {x = 0.0, y = 3.0, z = 0.0}, {x = 0.4, y = 0.4, z = 0.4}, 1);
::joined <- ::A.attachWithBallJoint("j", "B", {x = 0.0, y = 3.0, z = 0.0}, 1);
while (true) Suspend();
)";

float scriptFloat(const std::string& text)
{
    return std::strtof(text.c_str(), nullptr);
}

// A way a body leaves its place in the world: the action a script takes.
struct Leaving
{
    const char* how;
    const char* action;
};

void PrintTo(const Leaving& leaving, std::ostream* out)
{
    *out << leaving.how;
}

class BodyLeavingTest : public PhysicsInAppTest, public ::testing::WithParamInterface<Leaving>
{
protected:
    float y(const std::string& body)
    {
        return scriptFloat(eval("(function() { ::" + body + ".getPosition(); return SQMATH_RET_2; })()"));
    }
};

class JointedBodyLeavingTest : public BodyLeavingTest
{
};

} // namespace

TEST_P(BodyLeavingTest, BodiesRestingOnTheBodyFallOnceItHasGone)
{
    start(StackScript);
    // Long enough for the two boxes to come to rest on each other and go to sleep.
    for (int f = 0; f < 300; ++f)
        frame(16);
    ASSERT_NEAR(y("top"), 0.8f, 0.01f);
    ASSERT_EQ(run(GetParam().action), "");
    for (int f = 0; f < 120; ++f)
        frame(16);
    EXPECT_NEAR(y("top"), 0.2f, 0.01f) << "the top box stays in the air";
}

INSTANTIATE_TEST_SUITE_P(
    Leavings, BodyLeavingTest,
    ::testing::Values(
        Leaving{"LetGo", "::bottom = null"},
        Leaving{"MadeAgainElsewhere",
                "::bottom.createBox(1.0, {x = 5.0, y = 0.3, z = 0.0}, {x = 0.6, y = 0.6, z = 0.6}, 1)"},
        Leaving{"ResetToWhereItWasMade", "::bottom.reset()"}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.how); });

TEST_P(JointedBodyLeavingTest, TheBodyItHeldSwingsFreeAndNothingStaysWhereItWas)
{
    start(HangingScript);
    for (int f = 0; f < 30; ++f)
        frame(16);
    ASSERT_EQ(eval("::joined"), "0");
    ASSERT_NEAR(y("A"), 2.0f, 0.05f);
    ASSERT_EQ(run(GetParam().action), "");
    ASSERT_EQ(run("::C <- SQRigidBody(\"C\"); ::C.createSphere(1.0, {x = 0.0, y = 6.0, z = 0.0}, 0.1, 1)"),
              "");
    for (int f = 0; f < 180; ++f)
        frame(16);
    EXPECT_NEAR(y("A"), 0.2f, 0.01f) << "the ball still hangs from the body that has gone";
    EXPECT_LT(y("C"), 1.0f) << "the dropped ball rests on nothing where the body was";
    // A ray down through where the body was finds what lies under it, not a body no object stands for.
    EXPECT_NE(eval("(function() { local p = SQPhysics(\"p\"); p.init(1);"
                   "local hit = p.rayTest(0.18, 5.0, 0.0, 0.18, -1.0, 0.0, 0xFFFF);"
                   "return hit == null ? \"null\" : hit.name; })()"),
              "null");
}

INSTANTIATE_TEST_SUITE_P(
    Leavings, JointedBodyLeavingTest,
    ::testing::Values(
        Leaving{"LetGo", "::B = null"},
        Leaving{"MadeAgainElsewhere",
                "::B.createBox(0.0, {x = 3.0, y = 3.0, z = 0.0}, {x = 0.4, y = 0.4, z = 0.4}, 1)"}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.how); });

TEST_F(PhysicsInAppTest, AJointThatCannotConnectIsRefusedWithALineAndNotKept)
{
    start(HangingScript);
    frame(16);
    ASSERT_EQ(eval("::joined"), "0");
    const struct
    {
        const char* what;
        const char* before;
        const char* attach;
        const char* line;
    } refusals[] = {
        {"the world, by an empty name", "",
         "::A.attachWithBallJoint(\"w\", \"\", {x = 0.0, y = 3.0, z = 0.0}, 1)",
         "orvane: SQRigidBody \"A\".attachWithBallJoint \"w\" to \"\": no joint is made: an empty name names no "
         "body, and the world is no body to join (join the body to a static one, made with a mass of 0)\n"},
        {"a name of no body", "",
         "::A.attachWith6DOFJoint(\"n\", \"nobody\", {x = 0.0, y = 2.0, z = 0.0}, {x = 0.0, y = 0.0, z = 0.0}, 1)",
         "orvane: SQRigidBody \"A\".attachWith6DOFJoint \"n\" to \"nobody\": no joint is made: "
         "no SQRigidBody of that name has a body\n"},
        {"a body to itself", "",
         "::A.attachWith6DOFJoint(\"self\", \"A\", {x = 0.0, y = 2.0, z = 0.0},"
         "{x = 0.0, y = 0.0, z = 0.0}, 1)",
         "orvane: SQRigidBody \"A\".attachWith6DOFJoint \"self\" to \"A\": no joint is made: "
         "a body cannot be joined to itself\n"},
        {"bodies of two worlds",
         "::app.deletePhysicsWorld(1); ::app.createPhysicsWorld(1); ::D <- SQRigidBody(\"D\");"
         "::D.createSphere(1.0, {x = 5.0, y = 1.0, z = 0.0}, 0.2, 1)",
         "::A.attachWithBallJoint(\"k\", \"D\", {x = 5.0, y = 2.0, z = 0.0}, 1)",
         "orvane: SQRigidBody \"A\".attachWithBallJoint \"k\" to \"D\": no joint is made: "
         "the two bodies are of different physics worlds "
         "(a world deleted and made again under the same id is another world)\n"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        ASSERT_EQ(run(refusal.before), "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(refusal.attach), "-1");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal.line);
    }
    // None is in A's table, for SQJoint to find.
    for (const char* joint : {"w", "n", "self", "k"})
        EXPECT_EQ(eval(std::string("SQJoint(\"q\").create(\"A\", \"") + joint + "\")"), "-1") << joint;
}

TEST_F(PhysicsInAppTest, ASoftResetLeavesNoWorldForTheGameStartingAgain)
{
    const std::string script = R"(
::app <- SQApp("app");
::made <- ::app.createPhysicsWorld(1);
::ground <- SQRigidBody("ground");
::ground.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 1);
::box <- SQRigidBody("box");
::box.createBox(1.0, {x = 0.0, y = 2.0, z = 0.0}, {x = 0.4, y = 0.4, z = 0.4}, 1);
::physics <- SQPhysics("physics");
::physics.init(1);
while (true) Suspend();
)";
    start(script);
    for (int f = 0; f < 60; ++f)
        frame(16);
    ASSERT_EQ(eval("::made"), "0");
    // A pause menu holds the world still, and the game goes back to its title.
    ASSERT_EQ(run("::physics.setActive(0); SQDes(\"des\").reset()"), "");
    frame(16);
    frame(16);
    EXPECT_EQ(eval("::made"), "0") << "the world of the run before is still there";
    for (int f = 0; f < 60; ++f)
        frame(16);
    EXPECT_LT(scriptFloat(eval("(function() { ::box.getPosition(); return SQMATH_RET_2; })()")), 0.5f)
        << "the box of the game started again does not fall";
}
