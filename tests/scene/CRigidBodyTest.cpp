// Rigid bodies over recording physics worlds: creation, timed motion pushed once per frame, the
// physics-setting records and what a body's end does to its joints.
#include "PhysicsTestFixture.h"

#include <kavro/Matrix4x4.h>

#include <cstring>
#include <functional>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Calls = std::vector<std::string>;

namespace
{

// Compares each axis within the tolerance (1e-4 by default). Angles read back through getRotate
// come from matrix arithmetic, so they are checked this way rather than for exact equality.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares all 16 entries within 1e-4 and names the row and column of any entry that differs.
void expectNear(const Matrix4x4& actual, const Matrix4x4& expected)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << "row " << r << " column " << c;
}

using RigidBodyTest = PhysicsTest;

} // namespace

// The last argument of each create call picks the world: 1 gives world1, and the capsule's 2 gives
// world2. Shape parameters are always read as three floats, with unused slots zero; the plane
// stores its normal there.
TEST_F(RigidBodyTest, EachShapeIsCreatedWithItsValuesAndLeadsBackToItsWrapper)
{
    const Vector3D at(1.0f, 2.0f, 3.0f);
    // One case per shape: its trace name, the call that creates it, the world call it must log,
    // the shape type constant and the three expected parameters.
    const struct
    {
        const char* shape;
        std::function<int(CRigidBody*)> create;
        std::string call;
        uint32_t type;
        std::vector<float> parameters;
    } cases[] = {
        {"plane", [&](CRigidBody* b) { return b->createPlane(at, {0.0f, 1.0f, 0.0f}, 1); },
         "world1.createPlane((1 2 3), (0 1 0))", CRigidBody::Plane, {0.0f, 1.0f, 0.0f}},
        {"sphere", [&](CRigidBody* b) { return b->createSphere(2.0f, at, 0.5f, 1); },
         "world1.createSphere(2, (1 2 3), 0.5, identity)", CRigidBody::Sphere, {0.5f, 0.0f, 0.0f}},
        {"box", [&](CRigidBody* b) { return b->createBox(3.0f, at, {4.0f, 5.0f, 6.0f}, 1); },
         "world1.createBox(3, (1 2 3), (4 5 6), identity)", CRigidBody::Box, {4.0f, 5.0f, 6.0f}},
        {"cylinder", [&](CRigidBody* b) { return b->createCylinder(4.0f, at, 0.25f, 2.0f, 1); },
         "world1.createCylinder(4, (1 2 3), 0.25, 2, identity)", CRigidBody::Cylinder, {0.25f, 2.0f, 0.0f}},
        {"capsule", [&](CRigidBody* b) { return b->createCapsule(5.0f, at, 0.75f, 3.0f, 2); },
         "world2.createCapsule(5, (1 2 3), 0.75, 3, identity)", CRigidBody::Capsule, {0.75f, 3.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        // The log is cleared for each case, so only this shape's calls are compared.
        log.clear();
        CRigidBody* wrapper = body(c.shape);
        // The create methods return 0 on success.
        ASSERT_EQ(c.create(wrapper), 0);
        ASSERT_NE(fakeOf(wrapper), nullptr);
        // Exactly two calls, in this order: the world's create call, then setUserPointer on the
        // new body, labelled by that body.
        EXPECT_EQ(calls(), (Calls{c.call, Join({fakeOf(wrapper)->label(), ".setUserPointer(set)"})}));
        EXPECT_EQ(fakeOf(wrapper)->userPointer, wrapper);
        EXPECT_EQ(wrapper->getShapeType(), c.type);
        // The parameters are read as three floats from the pointer getShapeParameters returns.
        EXPECT_EQ(std::vector<float>(wrapper->getShapeParameters(), wrapper->getShapeParameters() + 3), c.parameters);
        // The creation position is reported at once, without asking the body.
        EXPECT_EQ(wrapper->getMove(), at);
        EXPECT_EQ(wrapper->isMoving(), 0);
    }
}

// World id 7 yields -1, yet the earlier body stays with the wrapper and its count stays 1, while
// getWorld becomes null.
TEST_F(RigidBodyTest, AFailedCreationKeepsTheFirstBodyButNoWorld)
{
    CRigidBody* wrapper = sphere("ball");
    RecordingRigidBody* first = fakeOf(wrapper);
    EXPECT_EQ(wrapper->createBox(1.0f, {}, {1.0f, 1.0f, 1.0f}, 7), -1);
    EXPECT_EQ(wrapper->getBody(), first);
    EXPECT_EQ(first->count(), 1);
    EXPECT_EQ(wrapper->getWorld(), nullptr);
    // Without a world no joint can be made.
    wrapper->createBallJoint("j", nullptr, {}, 0);
    EXPECT_TRUE(wrapper->getJointList().empty());

    // A world that makes no body fails the creation too.
    worlds[0]->noCreate = true;
    EXPECT_EQ(wrapper->createSphere(1.0f, {}, 1.0f, 1), -1);
    EXPECT_EQ(wrapper->getBody(), nullptr);
    EXPECT_EQ(first->count(), 0);
    EXPECT_EQ(wrapper->getWorld(), worlds[0]);
}

// Durations of 0 apply at once: move logs setPosition, and rotate logs setRotation with the ZXY
// matrix of the given degrees. Nothing is left to push on the next update.
TEST_F(RigidBodyTest, ZeroDurationsPlaceTheBodyAtOnce)
{
    CRigidBody* wrapper = sphere("ball");
    log.clear();
    wrapper->move({1.0f, 2.0f, 3.0f}, 0, 0);
    wrapper->rotate({10.0f, 20.0f, 30.0f}, 0, 0);
    EXPECT_EQ(calls(), (Calls{"body1.setPosition((1 2 3))",
                              Join({"body1.setRotation(", Text(Matrix4x4::GetRotationZXY(10.0f, 20.0f, 30.0f)), ")"})}));
    EXPECT_EQ(wrapper->isMoving(), 0);
    EXPECT_EQ(wrapper->isRotating(), 0);
    log.clear();
    // An update on the next frame must log nothing, since no interpolation is running.
    nextFrame();
    wrapper->update();
    EXPECT_TRUE(calls().empty());
}

// A move over two frames logs nothing when started. Each of the next two updates pushes one
// setTransform, and later updates push none. The body ends exactly on the target and keeps the
// simulation's 90° turn about Y.
TEST_F(RigidBodyTest, ATimedMoveIsPushedEachFrameUntilItLandsOnItsTarget)
{
    CRigidBody* wrapper = sphere("ball");
    RecordingRigidBody* fakeBody = fakeOf(wrapper);
    // The simulation has turned the body; a move keeps that orientation.
    fakeBody->rotation = Matrix4x4::GetRotationY(90.0f);
    nextFrame();
    wrapper->update();
    log.clear();

    wrapper->move({0.0f, 10.0f, 0.0f}, 2 * FrameMs, 0);
    EXPECT_EQ(wrapper->isMoving(), 1);
    EXPECT_TRUE(calls().empty());
    std::vector<size_t> pushes;
    // Four frames for a two-frame move: the expected pushes are {1, 1, 0, 0}.
    for (int frame = 0; frame < 4; ++frame)
    {
        nextFrame();
        log.clear();
        wrapper->update();
        pushes.push_back(log.named("body1.setTransform").size());
    }
    EXPECT_EQ(pushes, (std::vector<size_t>{1, 1, 0, 0}));
    EXPECT_EQ(wrapper->isMoving(), 0);
    expectNear(fakeBody->position, {0.0f, 10.0f, 0.0f});
    expectNear(wrapper->getRotate(), {0.0f, 90.0f, 0.0f});
}

// Rotating to the angles the body already has starts no ease (isRotating is 0). The next update
// still pushes one setTransform, and the one after pushes none.
TEST_F(RigidBodyTest, ARotationToWhereTheBodyStandsIsStillPushedOnce)
{
    CRigidBody* wrapper = sphere("ball");
    log.clear();
    // Equal ends start no ease, but the body is placed once all the same.
    wrapper->rotate({0.0f, 0.0f, 0.0f}, 1000, 0);
    EXPECT_EQ(wrapper->isRotating(), 0);
    std::vector<size_t> pushes;
    for (int frame = 0; frame < 2; ++frame)
    {
        nextFrame();
        log.clear();
        wrapper->update();
        pushes.push_back(log.named("body1.setTransform").size());
    }
    EXPECT_EQ(pushes, (std::vector<size_t>{1, 0}));
}

// Curve 61 yields the same position as curve 0 after one frame. With curve 0, x reaches 20 of 100
// after one frame, so one frame covers a fifth of the 100 ms.
TEST_F(RigidBodyTest, CurvesBeyondTheTableAreTheFirstCurve)
{
    CRigidBody* linear = sphere("a");
    CRigidBody* beyond = sphere("b");
    linear->move({100.0f, 0.0f, 0.0f}, 100, 0);
    beyond->move({100.0f, 0.0f, 0.0f}, 100, 61);
    nextFrame();
    linear->update();
    beyond->update();
    EXPECT_EQ(beyond->getMove(), linear->getMove());
    EXPECT_NEAR(linear->getMove().x, 20.0f, 1e-3f);
}

// While idle, getRotate and getMove read the simulated body, not the earlier rotate(1,2,3).
// getPosition matches getMove, and both velocities pass straight through.
TEST_F(RigidBodyTest, AnIdleBodyReportsTheSimulation)
{
    CRigidBody* wrapper = sphere("ball");
    RecordingRigidBody* fakeBody = fakeOf(wrapper);
    wrapper->rotate({1.0f, 2.0f, 3.0f}, 0, 0);
    fakeBody->rotation = Matrix4x4::GetRotationZXY(10.0f, 20.0f, 30.0f);
    fakeBody->position = Vector3D(4.0f, 5.0f, 6.0f);
    expectNear(wrapper->getRotate(), {10.0f, 20.0f, 30.0f});
    EXPECT_EQ(wrapper->getMove(), Vector3D(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(wrapper->getPosition(), wrapper->getMove());

    fakeBody->linearVelocity = Vector3D(1.0f, 0.0f, 0.0f);
    fakeBody->angularVelocity = Vector3D(0.0f, 2.0f, 0.0f);
    EXPECT_EQ(wrapper->getLinearVelocity(), Vector3D(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(wrapper->getAngularVelocity(), Vector3D(0.0f, 2.0f, 0.0f));

    // Without a body: the interpolators' values and no velocity.
    CRigidBody* bodiless = body("none");
    bodiless->move({7.0f, 8.0f, 9.0f}, 0, 0);
    EXPECT_EQ(bodiless->getMove(), Vector3D(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(bodiless->getLinearVelocity(), Vector3D());
    nextFrame();
    EXPECT_EQ(bodiless->update(), 0);
}

// createFromFrame returns -1 for a null frame. With a frame that holds a body, the taker shares
// that body but gets no world, and the user pointer still names the owner. Once the frame is
// orphaned, the call fails and clears the taker's body.
TEST_F(RigidBodyTest, TakingOverAFrameBodyLeavesWorldAndUserPointerAlone)
{
    // The frame is made with new and ended with release() at the end of the test.
    RecordingSceneFrame* frame = new RecordingSceneFrame(fake, "frame", "arm");
    CRigidBody* owner = sphere("owner");
    frame->attachRigidBody(owner->getBody(), 0, 0, 0);
    CRigidBody* taker = body("taker");
    EXPECT_EQ(taker->createFromFrame(nullptr), -1);
    EXPECT_EQ(taker->createFromFrame(frame), 0);
    EXPECT_EQ(taker->getBody(), owner->getBody());
    EXPECT_EQ(taker->getWorld(), nullptr);
    EXPECT_EQ(fakeOf(taker)->userPointer, owner);

    frame->orphan();
    EXPECT_EQ(taker->createFromFrame(frame), -1);
    EXPECT_EQ(taker->getBody(), nullptr);
    EXPECT_EQ(fakeOf(owner)->inWorld, 1) << "a body taken over stays its maker's, in its world";
    frame->release();
}

namespace
{

// A body record as a physics-setting file holds it.
RigidBodyRecord bodyRecord(int32_t shapeType, Vector3D sizes)
{
    RigidBodyRecord record;
    std::strcpy(record.name, "body");
    std::strcpy(record.frameName, "arm");
    // The record's matrix is the ZXY rotation (10, 20, 30) times a translation of (1, 2, 3). The
    // round trip below must return it exactly.
    record.matrix = Matrix4x4::GetRotationZXY(10.0f, 20.0f, 30.0f) * Matrix4x4::GetTranslation(1.0f, 2.0f, 3.0f);
    record.mass = 2.5f;
    record.friction = 0.25f;
    record.restitution = 0.125f;
    record.linearDamping = 0.0625f;
    record.angularDamping = 0.5f;
    record.gravity = 1;
    record.attachFlag1 = 1;
    record.attachFlag2 = 0;
    record.attachFlag3 = 1;
    record.stateWord = 1;
    record.shapeType = shapeType;
    record.shape[0] = sizes.x;
    record.shape[1] = sizes.y;
    record.shape[2] = sizes.z;
    return record;
}

} // namespace

// Each shape is imported at each scale, placed on a frame the way the model's import would,
// exported, and compared field by field with the record it started from.
TEST_F(RigidBodyTest, RecordsComeBackAsTheyWereAtEveryScale)
{
    const struct
    {
        int32_t type;
        Vector3D sizes;
        // At scale (1, 3, 2), a sphere radius of 0.5 becomes 1.5, box sizes (1 2 3) become (1 6
        // 6), and cylinder radius 0.5 and height 2 become 1 and 6. Creation is at the origin with
        // the record's mass of 2.5.
        const char* call; // the create call at scale (1, 3, 2)
    } shapes[] = {
        {0, {0.5f, 0.0f, 0.0f}, "world1.createSphere(2.5, (0 0 0), 1.5, identity)"},
        {1, {1.0f, 2.0f, 3.0f}, "world1.createBox(2.5, (0 0 0), (1 6 6), identity)"},
        {2, {0.5f, 2.0f, 0.0f}, "world1.createCylinder(2.5, (0 0 0), 1, 6, identity)"},
        {3, {0.25f, 1.0f, 0.0f}, "world1.createCapsule(2.5, (0 0 0), 0.5, 3, identity)"},
        {4, {0.0f, 1.0f, 0.0f}, "world1.createPlane((0 0 0), (0 1 0))"},
    };
    // A unit scale, a uniform one and a non-uniform one. The create call is checked only at the
    // non-uniform scale.
    const Vector3D scales[] = {{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, {1.0f, 3.0f, 2.0f}};
    for (const auto& shape : shapes)
        for (const Vector3D& s : scales)
        {
            SCOPED_TRACE(testing::Message() << "type " << shape.type << " at " << Text(s));
            const RigidBodyRecord in = bodyRecord(shape.type, shape.sizes);
            CRigidBody* wrapper = body("body");
            log.clear();
            ASSERT_EQ(wrapper->importSetting(s, in, 1), 0);
            if (s == scales[2])
            {
                EXPECT_EQ(log.calls().front(), shape.call);
            }
            ASSERT_NE(fakeOf(wrapper), nullptr);
            // Imported bodies lead back to their wrapper too, so that the model's export finds them.
            EXPECT_EQ(fakeOf(wrapper)->userPointer, wrapper);

            // What the model's import does with the rest of the record.
            RecordingRigidBody* fakeBody = fakeOf(wrapper);
            fakeBody->friction = in.friction;
            fakeBody->restitution = in.restitution;
            fakeBody->linearDamping = in.linearDamping;
            fakeBody->angularDamping = in.angularDamping;
            fakeBody->gravity = in.gravity;
            fakeBody->stateWord = in.stateWord;
            // The record's matrix is scaled, and its translation entries are multiplied by the
            // scale of their own axis. Export must take both back out for out.matrix to equal
            // in.matrix.
            Matrix4x4 placed = Matrix4x4::GetScaling(s.x, s.y, s.z) * in.matrix;
            placed._41 *= s.x, placed._42 *= s.y, placed._43 *= s.z;
            auto* frame = new RecordingSceneFrame(fake, "frame", "arm");
            frame->attachRigidBodyWithMatrix(fakeBody, placed, 1, 0, 1);

            RigidBodyRecord out;
            // out is scribbled first, so the checks see only what exportSetting writes, including
            // the terminators at index 127.
            scribble(out);
            ASSERT_EQ(wrapper->exportSetting(frame, s, out), 0);
            EXPECT_STREQ(out.name, "body");
            EXPECT_STREQ(out.frameName, "arm");
            EXPECT_EQ(out.name[127], 0);
            EXPECT_EQ(out.frameName[127], 0);
            expectNear(out.matrix, in.matrix);
            EXPECT_EQ(out.shapeType, in.shapeType);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out.shape[i], in.shape[i], 1e-6f) << "size " << i;
            // Mass is compared with the fake body's mass, not the record's.
            EXPECT_EQ(out.mass, fakeBody->mass);
            EXPECT_EQ(out.friction, in.friction);
            EXPECT_EQ(out.restitution, in.restitution);
            EXPECT_EQ(out.linearDamping, in.linearDamping);
            EXPECT_EQ(out.angularDamping, in.angularDamping);
            EXPECT_EQ(out.gravity, in.gravity);
            // These flags match the 1, 0, 1 passed to attachRigidBodyWithMatrix.
            EXPECT_EQ(out.attachFlag1, 1u);
            EXPECT_EQ(out.attachFlag2, 0u);
            EXPECT_EQ(out.attachFlag3, 1u);
            EXPECT_EQ(out.stateWord, in.stateWord);
            // The frame is orphaned before it is released, on every pass through the loop.
            frame->orphan();
            frame->release();
        }
}

// Shape type 5 imports with a return of 0 but creates no body and logs no call. World id 9 makes
// the import return -1.
TEST_F(RigidBodyTest, AnUnknownShapeImportsAsNoBodyAndAMissingWorldFails)
{
    CRigidBody* wrapper = body("odd");
    log.clear();
    EXPECT_EQ(wrapper->importSetting({1.0f, 1.0f, 1.0f}, bodyRecord(5, {}), 1), 0);
    EXPECT_EQ(wrapper->getBody(), nullptr);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(body("lost")->importSetting({1.0f, 1.0f, 1.0f}, bodyRecord(0, {1.0f, 0.0f, 0.0f}), 9), -1);
}

// A 200-character body name and a 300-character frame name both come back cut to 127 characters.
TEST_F(RigidBodyTest, LongNamesAreCutToFitTheirFields)
{
    const std::string longName(200, 'n');
    CRigidBody* wrapper = body(longName);
    ASSERT_EQ(wrapper->createSphere(1.0f, {}, 1.0f, 1), 0);
    auto* frame = new RecordingSceneFrame(fake, "frame", std::string(300, 'f'));
    frame->attachRigidBody(wrapper->getBody(), 0, 0, 0);
    RigidBodyRecord out;
    scribble(out);
    ASSERT_EQ(wrapper->exportSetting(frame, {1.0f, 1.0f, 1.0f}, out), 0);
    EXPECT_EQ(std::string(out.name), std::string(127, 'n'));
    EXPECT_EQ(std::string(out.frameName), std::string(127, 'f'));
    frame->orphan();
    frame->release();
}

TEST_F(RigidBodyTest, ABodyThatOutlivesItsWrapperNoLongerLeadsToIt)
{
    auto* frame = new RecordingSceneFrame(fake, "frame", "arm");
    // The wrapper is made directly with new, so release() ends it inside the test while the frame
    // still holds its body.
    auto* wrapper = new CRigidBody(t.app, "ball");
    ASSERT_EQ(wrapper->createSphere(1.0f, {}, 1.0f, 1), 0);
    RecordingRigidBody* fakeBody = fakeOf(wrapper);
    frame->attachRigidBody(fakeBody, 0, 0, 0);
    // After release, the body's count is 1, its user pointer is null and inWorld reads 0.
    wrapper->release();
    EXPECT_EQ(fakeBody->count(), 1);
    EXPECT_EQ(fakeBody->userPointer, nullptr);
    EXPECT_EQ(fakeBody->inWorld, 0) << "the body the wrapper made stays in the world for the frame";
    frame->orphan();
    frame->release();
}
