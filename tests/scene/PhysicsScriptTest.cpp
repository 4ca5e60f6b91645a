// The rigid-body, joint and physics-world script classes through the script host over recording physics
// worlds: table checks, what each method reaches, names that must lead to the right class, result tables.
#include "SceneScriptFixture.h"

#include "core/Services.h"
#include "scene/CJoint.h"
#include "scene/CRigidBody.h"
#include "scene/IBoneFrame.h"
#include "scene/Squirrel/SQJoint.h"
#include "scene/Squirrel/SQRigidBody.h"

#include "support/FakePhysics.h"

using namespace OrvaneTest;
using Kavro::Vector3D;
using Orvane::Squirrel::SQJoint;
using Orvane::Squirrel::SQRigidBody;
using Strings = std::vector<std::string>;

namespace
{

// A bone as the physics classes see one: a task object standing for a model frame.
class FakeBone : public Orvane::CTaskObject, public Orvane::IBoneFrame
{
public:
    // The frame is only held, never released here; the test releases the bone and the frame
    // itself, and passes null for a bone that has no frame.
    FakeBone(Orvane::Services* services, const std::string& name, Kavro::ISceneFrame* frame) : CTaskObject(services, name), frame(frame) {}
    Kavro::ISceneFrame* getBoneFrame() override { return frame; }
    Kavro::ISceneFrame* frame;
};

// Before each test, two recording worlds with ids 1 and 2 are put in the application's map, so a
// script id of 1 or 2 reaches a world and any other id (7, 9) finds none.
class PhysicsScriptTest : public SceneScriptTest
{
protected:
    void SetUp() override
    {
        SceneScriptTest::SetUp();
        for (int id : {1, 2})
        {
            // The name built here is the prefix of the log lines, which is why the expected calls
            // read "world1." and "world2.".
            auto* world = new FakePhysicsWorld(log3d, Join({"world", std::to_string(id)}), fake.get());
            app->physicsWorlds[id] = world;
            // Kept in id order, so worlds[0] is world 1, where most bodies are made.
            worlds.push_back(world);
        }
    }
    void TearDown() override
    {
        // The script host goes first, so the script's bodies, joints and world handles give up
        // what they hold before the fixture drops the one reference to each world it took with
        // new.
        host.reset();
        for (auto& [id, world] : app->physicsWorlds)
            world->release();
        // Emptied so the base tear-down never meets a pointer to a world released just above.
        app->physicsWorlds.clear();
        SceneScriptTest::TearDown();
    }
    SQRigidBody* rigid(const std::string& name) { return object<SQRigidBody>(name); }
    RecordingRigidBody* library(const std::string& name)
    {
        // Only valid after a creation: getRigidBody() is dereferenced unchecked, and the cast
        // answers null if the body below is not a recording one.
        return dynamic_cast<RecordingRigidBody*>(rigid(name)->getRigidBody()->getBody());
    }
    // Two spheres "a" and "b" in world 1 with a ball joint "j" from a to b; the log cleared.
    void jointed()
    {
        // Sphere a sits at y 0 and b at y 2, so the ball joint's pivot at y 1 lies halfway between
        // them.
        ASSERT_EQ(runSnippet("::a <- SQRigidBody(\"a\"); ::a.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 1);"
                             "::b <- SQRigidBody(\"b\"); ::b.createSphere(1.0, {x = 0, y = 2, z = 0}, 1.0, 1);"
                             "::a.attachWithBallJoint(\"j\", \"b\", {x = 0.0, y = 1.0, z = 0.0}, 1);"),
                  "");
        // Cleared so a test that calls this sees only the calls it makes itself.
        log3d.clear();
    }

    std::vector<FakePhysicsWorld*> worlds;
};

} // namespace

TEST_F(PhysicsScriptTest, TheClassesRegisterTheirMethods)
{
    // Counts come back as text because they are read through the script host.
    EXPECT_EQ(methodCount("SQRigidBody"), "46");
    EXPECT_EQ(methodCount("SQJoint"), "27");
    EXPECT_EQ(methodCount("SQPhysics"), "7");
    const std::pair<const char*, const char*> refused[] = {
        {"SQRigidBody(1)", "SQRigidBody constructor: argument 1 must be a string, got an integer"},
        {"SQJoint(null)", "SQJoint constructor: argument 1 must be a string, got null"},
        {"SQPhysics(2.0)", "SQPhysics constructor: argument 1 must be a string, got a float"},
    };
    // Each constructor takes only a string name; the message names the type actually passed.
    for (const auto& [call, why] : refused)
        EXPECT_EQ(eval(call), std::string("error: Incorrect function argument: ") + why) << call;
}

TEST_F(PhysicsScriptTest, ShapesAreCreatedOnlyFromWholeTablesAndShownInTheScene)
{
    ASSERT_EQ(runSnippet("::r <- SQRigidBody(\"r\");"
                         "::first <- ::r.createSphere(2.0, {x = 1, y = 2.0, z = 3.0}, 0.5, 1);"),
              "");
    // The first shape made answers 0.
    EXPECT_EQ(eval("::first"), "0");
    // The lines come in the order the calls were made, not the filter's order, so this also checks
    // that the user pointer is set before the body is attached to the scene.
    EXPECT_EQ(logged({"createSphere", "attachToScene", "setUserPointer"}),
              (Strings{"world1.createSphere(2, (1 2 3), 0.5, identity)", "body1.setUserPointer(set)",
                       "body1.attachToScene(scene, 3)"}));
    // Kept to show that the refused creations below replace nothing.
    RecordingRigidBody* first = library("r");

    // A table lacking a key changes nothing.
    EXPECT_EQ(eval("::r.createSphere(1.0, {x = 1.0, y = 2.0}, 1.0, 1)"), "-1");
    // A bare number where the size table belongs is refused like a table missing a key.
    EXPECT_EQ(eval("::r.createBox(1.0, {x = 1.0, y = 2.0, z = 3.0}, 5, 1)"), "-1");
    // Empty, because logged() drained the log above and the refused calls added nothing.
    EXPECT_EQ(log3d.calls(), Strings{});
    EXPECT_EQ(library("r"), first);

    // The plane goes to the world its id names.
    EXPECT_EQ(eval("::r.createPlane({x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 1.0, z = 0.0}, 2)"), "0");
    // Id 2 sends the plane to the second world even though the sphere went to world 1.
    EXPECT_EQ(logged({"createPlane"}), Strings{"world2.createPlane((0 0 0), (0 1 0))"});
    EXPECT_EQ(first->count(), 0);
    // The scene part now shows the newest body, the plane.
    EXPECT_EQ(rigid("r")->getEngineObject(), rigid("r")->getRigidBody()->getBody());

    const struct
    {
        const char* call;
        const char* logged;
    } shapes[] = {
        {"::r.createBox(1.0, {x = 0.0, y = 0.0, z = 0.0}, {x = 1.0, y = 2.0, z = 3.0}, 1)",
         "world1.createBox(1, (0 0 0), (1 2 3), identity)"},
        {"::r.createCylinder(1.0, {x = 0.0, y = 0.0, z = 0.0}, 0.5, 2.0, 1)",
         "world1.createCylinder(1, (0 0 0), 0.5, 2, identity)"},
        {"::r.createCapsule(1.0, {x = 0.0, y = 0.0, z = 0.0}, 0.5, 2.0, 1)",
         "world1.createCapsule(1, (0 0 0), 0.5, 2, identity)"},
    };
    // logged() drains what it returns, so each pass sees only its own shape's call.
    for (const auto& s : shapes)
    {
        EXPECT_EQ(eval(s.call), "0") << s.call;
        EXPECT_EQ(logged({"createBox", "createCylinder", "createCapsule"}), Strings{s.logged});
    }
}

TEST_F(PhysicsScriptTest, ABoneLendsTheBodyOnItsFrameAndNothingElseDoes)
{
    ASSERT_EQ(runSnippet("::owner <- SQRigidBody(\"owner\"); ::owner.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 1);"
                         "::n <- SQNull3D(\"n\");"),
              "");
    // A frame carrying owner's library body stands in for a model part with a body on it.
    auto* frame = new RecordingSceneFrame(*fake, "frame", "arm");
    frame->attachRigidBody(library("owner"), 0, 0, 0);
    auto* bone = new FakeBone(app, "bone", frame);
    // A bone with no frame, which create must refuse.
    auto* bare = new FakeBone(app, "bare", nullptr);
    log3d.clear();
    ASSERT_EQ(runSnippet("::r <- SQRigidBody(\"r\");"), "");
    // A null object, a bone without a frame, an unknown name and the empty name all fail, and none
    // of them leaves a rigid body behind.
    for (const char* name : {"n", "bare", "nobody", ""})
        EXPECT_EQ(eval(Join({"::r.create(\"", name, "\")"})), "-1") << name;
    EXPECT_EQ(rigid("r")->getRigidBody(), nullptr);
    EXPECT_EQ(eval("::r.create(\"bone\")"), "0");
    // The bone lends the very body owner created, not a copy.
    EXPECT_EQ(rigid("r")->getEngineObject(), library("owner"));
    // The borrowed body is attached to the scene again under its own name, body1.
    EXPECT_EQ(logged({"attachToScene"}), Strings{"body1.attachToScene(scene, 3)"});
    // The script lets go of r before the bone and frame it borrowed from are released.
    ASSERT_EQ(runSnippet("::r = null;"), "");
    bone->release();
    bare->release();
    frame->orphan();
    frame->release();
}

TEST_F(PhysicsScriptTest, AFailedCreationLeavesABodilessWrapperWhoseSettersDoNothing)
{
    ASSERT_EQ(runSnippet("::r <- SQRigidBody(\"r\"); ::r.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 1);"), "");
    RecordingRigidBody* kept = library("r");
    // World 9 does not exist, so this creation fails.
    EXPECT_EQ(eval("::r.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 9)"), "-1");
    ASSERT_NE(rigid("r")->getRigidBody(), nullptr);
    // The wrapper's rigid body survives the failure, but with no library body under it.
    EXPECT_EQ(rigid("r")->getRigidBody()->getBody(), nullptr);
    // The scene part still shows the body of the last successful creation.
    EXPECT_EQ(rigid("r")->getEngineObject(), kept);
    log3d.clear();
    // With no body, every setter returns without reaching the library.
    ASSERT_EQ(runSnippet("::r.setEnableDynamics(5); ::r.setEnableCollision(1); ::r.setEnableGravity(0);"
                         "::r.setEnableControler(1); ::r.reset(); ::r.setFrictionalCoefficient(0.5);"
                         "::r.setRestitutionCoefficient(0.5); ::r.setLinearDamping(0.5); ::r.setAngularDamping(0.5);"
                         "::r.setLinearFactor(1.0, 1.0, 1.0); ::r.setAngularFactor(1.0, 1.0, 1.0);"
                         "::r.setLinearVelocity({x = 1.0, y = 0.0, z = 0.0});"
                         "::r.setAngularVelocity({x = 1.0, y = 0.0, z = 0.0}); ::r.move(1.0, 1.0, 1.0, 0, 0);"),
              "");
    EXPECT_EQ(log3d.calls(), Strings{});
    // A getter with no body answers 0.
    EXPECT_EQ(eval("::r.getFrictionalCoefficient()"), "0");
    ASSERT_EQ(runSnippet("::r.getLinearVelocity();"), "");
    // The vector getter leaves zeros in all four results.
    EXPECT_EQ(results(), "0,0,0,0");

    // A body's switches reach it; dynamics as 0 or 1.
    ASSERT_EQ(runSnippet("::r.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 1); ::r.setEnableDynamics(5);"
                         "::r.setLinearVelocity({x = 1.0, y = 2.0});"),
              "");
    // Dynamics 5 arrives as 1; the velocity table without z is refused and logs nothing. The new
    // body is body2 because it is the second one made.
    EXPECT_EQ(logged({"setEnableDynamics", "setLinearVelocity"}), Strings{"body2.setEnableDynamics(1)"});
}

TEST_F(PhysicsScriptTest, ForcesOnlyTestTheirTablesAndPositionIsMove)
{
    ASSERT_EQ(runSnippet("::r <- SQRigidBody(\"r\"); ::r.createSphere(1.0, {x = 1.0, y = 2.0, z = 3.0}, 1.0, 1);"), "");
    log3d.clear();
    // With whole tables the force calls log nothing, and the empty table is refused silently too.
    ASSERT_EQ(runSnippet("::r.addForce({x = 1.0, y = 0.0, z = 0.0}, 0, 0); ::r.addForce({}, 0, 0);"
                         "::r.addForceAt({x = 1.0, y = 0.0, z = 0.0}, {x = 0.0, y = 0.0, z = 0.0}, 0, 0);"
                         "::r.addTorque({x = 1.0, y = 0.0, z = 0.0}, 0, 0);"),
              "");
    EXPECT_EQ(log3d.calls(), Strings{});
    ASSERT_EQ(runSnippet("::r.getMove(); ::m <- SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3;"
                         "::r.getPosition(); ::p <- SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3;"),
              "");
    EXPECT_EQ(eval("::m"), "1,2,3");
    // Both getters answer the creation point (1, 2, 3).
    EXPECT_EQ(eval("::p"), eval("::m"));
    // A timed move of 100 makes the body report that it is moving.
    ASSERT_EQ(runSnippet("::r.move(4.0, 5.0, 6.0, 100, 0);"), "");
    EXPECT_EQ(eval("::r.isMoving()"), "1");
    tick();
    rigid("r")->update();
    // One tick and one update push exactly one transform to the library body.
    EXPECT_EQ(logged({"setTransform"}).size(), 1u);
}

TEST_F(PhysicsScriptTest, JointNamesMustLeadToCreatedRigidBodies)
{
    ASSERT_EQ(runSnippet("::a <- SQRigidBody(\"a\"); ::a.createSphere(1.0, {x = 0, y = 0, z = 0}, 1.0, 1);"
                         "::never <- SQRigidBody(\"never\"); ::n <- SQNull3D(\"n\"); ::c <- SQCamera(\"c\");"),
              "");
    log3d.clear();
    // A body never created, a null object, a camera, an unknown name and the empty name.
    const char* others[] = {"never", "n", "c", "nobody", ""};
    for (const char* other : others)
    {
        SCOPED_TRACE(other);
        EXPECT_EQ(eval(Join({"::a.attachWithBallJoint(\"j\", \"", other, "\", {x = 0.0, y = 0.0, z = 0.0}, 0)"})), "-1");
        EXPECT_EQ(eval(Join({"::a.attachWith6DOFJoint(\"j\", \"", other,
                             "\", {x = 0.0, y = 0.0, z = 0.0}, {x = 0.0, y = 0.0, z = 0.0}, 0)"})),
                  "-1");
        // A body that was never created cannot be the one that attaches, either.
        EXPECT_EQ(eval(Join({"::never.attachWithBallJoint(\"j\", \"a\", {x = 0.0, y = 0.0, z = 0.0}, 0)"})), "-1");
        ASSERT_EQ(runSnippet(Join({"::jt <- SQJoint(\"jt\"); ::r <- ::jt.create(\"", other, "\", \"j\");"})), "");
        EXPECT_EQ(eval("::r"), "-1");
    }
    // Every refusal happened before any call reached a world.
    EXPECT_EQ(log3d.calls(), Strings{});
    EXPECT_EQ(eval("::a.attachWithBallJoint(\"j\", \"a\", {x = 0.0, y = 0.0}, 0)"), "-1");
    // A body never created has no joint to release.
    EXPECT_EQ(eval("::never.releaseJoint(\"j\")"), "-1");
    // A created body answers 0 even though it has no joint named "j".
    EXPECT_EQ(eval("::a.releaseJoint(\"j\")"), "0");
    // A created body that the world gives no constraint makes no joint: -1.
    worlds[0]->noCreate = true;
    EXPECT_EQ(eval("::a.attachWithBallJoint(\"j\", \"a\", {x = 0.0, y = 0.0, z = 0.0}, 7)"), "-1");
    // A failed joint leaves no entry in the body's joint list.
    EXPECT_TRUE(rigid("a")->getRigidBody()->getJointList().empty());
}

TEST_F(PhysicsScriptTest, AJointObjectTunesTheJointItTookAndLetsItGoOnEveryCreate)
{
    jointed();
    // Before create, the binding holds no joint, so setters reach nothing and getters answer 0.
    ASSERT_EQ(runSnippet("::jt <- SQJoint(\"jt\"); ::jt.setAngularUpperLimit(1.0, 1.0, 1.0); ::jt.setERP(0.5);"
                         "::e <- ::jt.getERP();"),
              "");
    EXPECT_EQ(log3d.calls(), Strings{});
    EXPECT_EQ(eval("::e"), "0");

    EXPECT_EQ(eval("::jt.create(\"a\", \"j\")"), "0");
    EXPECT_EQ(logged({"attachToScene"}), Strings{"joint1.attachToScene(scene, 3)"});
    SQJoint* binding = object<SQJoint>("jt");
    Orvane::CJoint* joint = binding->getJoint();
    ASSERT_NE(joint, nullptr);
    // Two references to the joint: the binding holds one of them, and it gives that one back on
    // the next create.
    EXPECT_EQ(joint->getRefCount(), 2);
    ASSERT_EQ(runSnippet("::jt.setLinearUpperLimit(1.0, 2.0, 3.0); ::jt.setAngularEnableSpring(1, 0, 1);"
                         "::jt.setERP(0.5); ::jt.setCFM(0.25); ::jt.setBreakingImpulseThreshold(9.0);"),
              "");
    // Every setter reaches the library joint once, with its values unchanged.
    EXPECT_EQ(logged({"setLinearUpperLimit", "setAngularEnableSpring", "setERP", "setCFM", "setBreakingImpulseThreshold"}),
              (Strings{"joint1.setLinearUpperLimit(1, 2, 3)", "joint1.setAngularEnableSpring(1, 0, 1)",
                       "joint1.setERP(0.5)", "joint1.setCFM(0.25)", "joint1.setBreakingImpulseThreshold(9)"}));
    // The parameters are also kept on the engine joint, so the library is not the only place they
    // live.
    EXPECT_EQ(joint->getParameters().linearUpperLimit, Vector3D(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(joint->getParameters().angularEnableSpring[2], 1);
    // A float argument must be written as a float; an integer is refused with a hint.
    EXPECT_EQ(eval("::jt.setERP(1)"), "error: Incorrect function argument: SQJoint.setERP: argument 1 must be a float, got an integer (write 1.0, not 1)");

    // The getters read the library, not a stored copy.
    RecordingJoint* library = dynamic_cast<RecordingJoint*>(joint->getJoint());
    // Writing the library value directly shows that the getter reads the library, not a cached
    // copy.
    library->erp = 0.75f;
    EXPECT_EQ(eval("::jt.getERP()"), "0.75");
    EXPECT_EQ(eval("::jt.getCFM()"), "0.25");
    EXPECT_EQ(eval("::jt.getBreakingImpulseThreshold()"), "9");

    // A second create lets the first joint go; a failed one holds none, but the scene part keeps its constraint.
    ASSERT_EQ(runSnippet("::a.attachWithBallJoint(\"k\", \"b\", {x = 0.0, y = 0.0, z = 0.0}, 0);"), "");
    // Taking joint k gives back the binding's reference to j.
    EXPECT_EQ(eval("::jt.create(\"a\", \"k\")"), "0");
    EXPECT_EQ(joint->getRefCount(), 1);
    EXPECT_EQ(eval("::jt.create(\"a\", \"none\")"), "-1");
    // A name with no matching joint leaves the binding holding nothing.
    EXPECT_EQ(binding->getJoint(), nullptr);
    // The scene part still keeps a constraint after the failed create.
    EXPECT_NE(binding->getEngineObject(), nullptr);
    // With no joint held, the getter is back to 0.
    EXPECT_EQ(eval("::jt.getERP()"), "0");
}

TEST_F(PhysicsScriptTest, ADestroyedBodyDetachesTheJointAScriptStillTunes)
{
    jointed();
    // Dropping body a detaches its joint even though the binding still holds it.
    ASSERT_EQ(runSnippet("::jt <- SQJoint(\"jt\"); ::jt.create(\"a\", \"j\"); ::a = null;"), "");
    EXPECT_EQ(logged({"detach"}), Strings{"joint1.detach()"});
    ASSERT_EQ(runSnippet("::jt.setAngularLowerLimit(-1.0, -1.0, -1.0);"), "");
    // The detached joint still takes settings through the binding.
    EXPECT_EQ(logged({"setAngularLowerLimit"}), Strings{"joint1.setAngularLowerLimit(-1, -1, -1)"});
    ASSERT_EQ(runSnippet("::jt = null;"), "");
    // Dropping the binding does not detach the joint a second time.
    EXPECT_EQ(logged({"detach"}), Strings{});
}

TEST_F(PhysicsScriptTest, AnErasedBodyOrJointShowsNothingFromTheNextFrame)
{
    jointed();
    ASSERT_EQ(runSnippet("::jt <- SQJoint(\"jt\"); ::jt.create(\"a\", \"j\");"), "");
    // This follows one frame of drawing: render, then add the scene object only if it is valid and
    // visible.
    const auto show = [&](Orvane::CRenderingTaskObject* object) {
        object->render();
        Orvane::ISceneObject* scene = object->getSceneObject();
        if (scene->isValid() && scene->isVisible())
            scene->addToScene(Orvane::sceneManagerOf(object->getServices()));
    };
    log3d.clear();
    show(rigid("a"));
    show(object<SQJoint>("jt"));
    EXPECT_EQ(logged({"addSceneNode"}), (Strings{"scene.addSceneNode(body1)", "scene.addSceneNode(joint1)"}));
    ASSERT_EQ(runSnippet("::a.setErase(1); ::jt.setErase(1);"), "");
    show(rigid("a"));
    show(object<SQJoint>("jt"));
    // Once erased, neither object is added to the scene again.
    EXPECT_EQ(logged({"addSceneNode"}), Strings{});
    // The body stays in the simulation and keeps its timed motion.
    EXPECT_EQ(rigid("a")->update(), 0);
}

TEST_F(PhysicsScriptTest, AWorldHandleAnswersNothingBeforeInit)
{
    // Before init the handle has no world, so the gravity results are all zeros.
    ASSERT_EQ(runSnippet("::p <- SQPhysics(\"p\"); ::p.getGravity();"), "");
    EXPECT_EQ(results(), "0,0,0,0");
    EXPECT_EQ(eval("::p.isActive()"), "0");
    EXPECT_EQ(eval("(::p.rayTest(0.0, 0.0, 0.0, 0.0, -10.0, 0.0, 1)) == null"), "true");
    EXPECT_EQ(eval("(::p.sweepTest(\"nobody\", 0.0, 0.0, 0.0, 0.0, 1)) == null"), "true");
    // No world 7 exists, so init answers 0 and the handle stays inactive.
    EXPECT_EQ(eval("::p.init(7)"), "0");
    EXPECT_EQ(eval("::p.isActive()"), "0");

    EXPECT_EQ(eval("::p.init(1)"), "1");
    EXPECT_EQ(eval("::p.isActive()"), "1");
    ASSERT_EQ(runSnippet("::p.setGravity(0.0, -1.0, 0.0); ::p.setActive(0); ::p.getGravity();"), "");
    // The gravity read back is exactly the gravity just set.
    EXPECT_EQ(results(), "0,-1,0,0");
    EXPECT_EQ(logged({"setGravity", "setActive"}), (Strings{"world1.setGravity((0 -1 0))", "world1.setActive(0)"}));
    EXPECT_EQ(eval("::p.isActive()"), "0");
    // Another id lets the first world go.
    EXPECT_EQ(eval("::p.init(2)"), "1");
    // The handle's reference to world 1 is gone; only the fixture's own reference remains.
    EXPECT_EQ(worlds[0]->getRefCount(), 1);
}

TEST_F(PhysicsScriptTest, RayAndSweepTestsNameWhatTheyHit)
{
    ASSERT_EQ(runSnippet("::p <- SQPhysics(\"p\"); ::p.init(1); ::r <- SQRigidBody(\"ball\");"
                         "::r.createSphere(1.0, {x = 0.0, y = 0.0, z = 0.0}, 1.0, 1); ::bare <- SQRigidBody(\"bare\");"
                         "::n <- SQNull3D(\"n\");"),
              "");
    EXPECT_EQ(eval("::p.rayTest(0, 0.0, 0.0, 0.0, -10.0, 0.0, 1)"), "error: Incorrect function argument: SQPhysics.rayTest: argument 1 must be a float, got an integer (write 0.0, not 0)");
    log3d.clear();
    // The mask 0x10001 reaches the world as 1, and 0x30002 below arrives as 2, so the higher bits
    // are dropped. With no hit queued, the ray answers null.
    EXPECT_EQ(eval("(::p.rayTest(0.0, 5.0, 0.0, 0.0, -10.0, 0.0, 0x10001)) == null"), "true");
    EXPECT_EQ(logged({"rayTest"}), Strings{"world1.rayTest((0 5 0), (0 -10 0), 1)"});

    Kavro::PhysicsHitResult hit;
    hit.body = library("ball");
    hit.position = Vector3D(0.0f, 1.0f, 0.0f);
    hit.normal = Vector3D(0.0f, 1.0f, 0.0f);
    hit.distance = 0.25f;
    // The recording world answers the next ray with this queued hit.
    worlds[0]->rayHits.push_back(hit);
    ASSERT_EQ(runSnippet("::h <- ::p.rayTest(0.0, 5.0, 0.0, 0.0, -10.0, 0.0, 1);"
                         "::keys <- []; foreach (k, v in ::h) ::keys.append(k); ::keys.sort();"
                         "::text <- \"\"; foreach (k in ::keys) ::text += k + \" \";"),
              "");
    // A ray hit has no distance key; a sweep hit has one.
    EXPECT_EQ(eval("::text"), "name normal position ");
    EXPECT_EQ(eval("::h.name"), "ball");
    EXPECT_EQ(eval("::h.position.y + \",\" + ::h.normal.y + \",\" + ::h.normal.x"), "1,1,0");

    // A hit body that stands for no engine body answers null.
    RecordingRigidBody* stranger = worlds[0]->bodies.front();
    hit.body = stranger;
    stranger->userPointer = nullptr;
    worlds[0]->rayHits.push_back(hit);
    EXPECT_EQ(eval("(::p.rayTest(0.0, 5.0, 0.0, 0.0, -10.0, 0.0, 1)) == null"), "true");
    // Restored so that the sweep below can name the ball again.
    stranger->userPointer = rigid("ball")->getRigidBody();

    // Sweeps: only a created rigid body with a library body can be swept.
    for (const char* name : {"nobody", "n", "bare", ""})
        EXPECT_EQ(eval(Join({"::p.sweepTest(\"", name, "\", 0.0, 0.0, 0.0, 0.1, 1)"})), "-1") << name;
    log3d.clear();
    hit.body = library("ball");
    worlds[0]->sweepHits.push_back(hit);
    ASSERT_EQ(runSnippet("::s <- ::p.sweepTest(\"ball\", 0.0, -5.0, 0.0, 0.5, 0x30002);"
                         "::keys <- []; foreach (k, v in ::s) ::keys.append(k); ::keys.sort();"
                         "::text <- \"\"; foreach (k in ::keys) ::text += k + \" \";"),
              "");
    // The ball's library body is swept with the mask cut to 2.
    EXPECT_EQ(logged({"sweepTest"}), Strings{"world1.sweepTest(body1, (0 -5 0), 0.5, 2)"});
    EXPECT_EQ(eval("::text"), "distance name normal position ");
    EXPECT_EQ(eval("::s.distance"), "0.25");
    // The queued hit was used up, so a second sweep finds nothing.
    EXPECT_EQ(eval("(::p.sweepTest(\"ball\", 0.0, -5.0, 0.0, 0.5, 1)) == null"), "true");
}
