// Joints in real worlds stepped headless: ball joints keep their pivot, 6DOF limits lock, limit and free
// axes, springs pull, constraints break, and a detached or unconnected joint takes every call harmlessly.
#include "PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace PhysicsTest;

namespace
{

// The angle in degrees by which rotation turns the x axis about z.
float turnAboutZ(const Matrix4x4& rotation) { return std::atan2(rotation._12, rotation._11) * 57.29578f; }

// A pure translation with no rotation, so a 6DOF frame built from it sits at the given world point
// with axes parallel to the world's.
Matrix4x4 at(float x, float y, float z) { return Matrix4x4::GetTranslation(x, y, z); }

} // namespace

// The bob starts 1 unit along x from the pivot, so its distance to the pivot must stay 1 while it
// swings; one case joins it to the fixed body and one to a static sphere.
TEST(PhysicsJoint, ABallJointKeepsItsPivotDistanceWhileTheBodySwings)
{
    const Vector3D pivot(0, 5, 0);
    struct Case
    {
        const char* name;
        std::function<int(TestWorld&, IPhysicsJoint&, IPhysicsRigidBody& a, IPhysicsRigidBody* anchor)> connect;
        bool anchored; // body B is a static sphere at the pivot rather than the fixed body
    };
    const Case cases[] = {
        {"world pivot, fixed body B",
         [&](TestWorld&, IPhysicsJoint& j, IPhysicsRigidBody& a, IPhysicsRigidBody*) {
             return j.connectBall(&a, nullptr, pivot, 0);
         },
         false},
        {"world pivot, static body B",
         [&](TestWorld&, IPhysicsJoint& j, IPhysicsRigidBody& a, IPhysicsRigidBody* anchor) {
             return j.connectBall(&a, anchor, pivot, 1);
         },
         true},
    };
    for (const Case& c : cases)
    {
        TestWorld w;
        Body bob = w.sphere(1, {1, 5, 0}, 0.2f);
        // The fixed-body case leaves this Body empty, so its get() gives the null anchor that the
        // first case ignores.
        Body anchor = c.anchored ? w.sphere(0, {0, 5, 0}, 0.1f) : Body();
        Joint joint = w.joint();
        ASSERT_EQ(c.connect(w, *joint.get(), *bob.get(), anchor.get()), 0) << c.name;
        // lowest starts at the bob's starting height; worst is the largest gap between the bob's
        // distance to the pivot and the length of 1.
        float lowest = 5.0f, worst = 0.0f;
        for (int frame = 0; frame < 180; ++frame)
        {
            w.world->step(Step);
            lowest = std::min(lowest, bob->getPosition().y);
            worst = std::max(worst, std::abs(distance(bob->getPosition(), pivot) - 1.0f));
        }
        // Bullet's velocity-level solver lets a fast swing stretch the joint a little, and pulls it back.
        EXPECT_LT(worst, 0.05f) << c.name;
        EXPECT_LT(std::abs(distance(bob->getPosition(), pivot) - 1.0f), 0.05f) << c.name;
        // On a length of 1 below a pivot at height 5 the bottom of the swing is 4, so under 4.1
        // means the bob nearly reached it.
        EXPECT_LT(lowest, 4.1f) << c.name << ": the bob swings down under the pivot";
    }
}

TEST(PhysicsJoint, SixDofLinearLimitsHoldAndEqualLimitsLock)
{
    TestWorld w;
    Body box = w.box(1, {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    Joint joint = w.joint();
    // The frame sits at the box's centre and body B is null, so the box is held against the world.
    ASSERT_EQ(joint->connect6DOF(box.get(), nullptr, at(0, 5, 0), 0), 0);
    // Limits bound where frame B (here the world's) stands in frame A: as the box drops, B rises in it.
    ASSERT_EQ(joint->setLinearLowerLimit(0, 0, 0), 0);
    // Upper y of 0.5 lets the box fall until B stands 0.5 above it in A's frame, so the box
    // settles at 5 - 0.5 = 4.5.
    ASSERT_EQ(joint->setLinearUpperLimit(0, 0.5f, 0), 0);
    box->setLinearVelocity({2, 0, 2});
    float lowest = 5.0f;
    for (int frame = 0; frame < 180; ++frame)
    {
        w.world->step(Step);
        lowest = std::min(lowest, box->getPosition().y);
        // The x and z limits are both 0, so the sideways velocity of (2, 0, 2) must be held to
        // almost nothing on every frame.
        ASSERT_LT(std::abs(box->getPosition().x) + std::abs(box->getPosition().z), 0.02f) << "frame " << frame;
    }
    EXPECT_GT(lowest, 4.48f) << "the lower limit held";
    EXPECT_NEAR(box->getPosition().y, 4.5f, 0.005f) << "the box hangs at its lower limit";
}

TEST(PhysicsJoint, SixDofAngularLimitsLockLimitOrFreeAnAxis)
{
    struct Case
    {
        const char* name;
        float lower, upper;
        float expectedTurn; // degrees about z after one second at 90 degrees per second
    };
    // The box spins positive about z at 90 degrees a second: 0..0 keeps it at 0, -30..30 stops it
    // at 30, and 10..-10 lets it turn the whole 90.
    const Case cases[] = {
        {"equal limits lock", 0, 0, 0},
        {"a range stops at its end", -30, 30, 30},
        {"lower above upper frees", 10, -10, 90},
    };
    for (const Case& c : cases)
    {
        TestWorld w;
        // Gravity is off and angular damping is 0, so nothing but the limits slows the turn and
        // the free case reaches the full 90 degrees.
        w.world->setGravity({0, 0, 0});
        Body box = w.box(1, {0, 5, 0}, {1, 1, 1});
        box->setAngularDamping(0);
        Joint joint = w.joint();
        ASSERT_EQ(joint->connect6DOF(box.get(), nullptr, at(0, 5, 0), 0), 0);
        ASSERT_EQ(joint->setAngularLowerLimit(0, 0, c.lower), 0);
        ASSERT_EQ(joint->setAngularUpperLimit(0, 0, c.upper), 0);
        box->setAngularVelocity({0, 0, 90});
        w.run(1.0f);
        EXPECT_NEAR(turnAboutZ(box->getRotation()), c.expectedTurn, 1.5f) << c.name;
        EXPECT_LT(distance(box->getPosition(), {0, 5, 0}), 0.01f) << c.name << ": the linear axes stay locked";
    }
}

TEST(PhysicsJoint, ALinearSpringHoldsTheBodyWhereItBalancesGravity)
{
    TestWorld w;
    Body box = w.box(1, {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    Joint joint = w.joint();
    ASSERT_EQ(joint->connect6DOF(box.get(), nullptr, at(0, 5, 0), 0), 0);
    // The range of -2 to 2 is wide enough to hold the balance point 0.098 below the frame, so the
    // limits never stop the spring.
    joint->setLinearLowerLimit(0, -2, 0);
    joint->setLinearUpperLimit(0, 2, 0);
    EXPECT_EQ(joint->setLinearEnableSpring(0, 1, 0), 0);
    EXPECT_EQ(joint->setLinearSpringStiffness(0, 100, 0), 0);
    EXPECT_EQ(joint->setLinearSpringDamping(0, 5, 0), 0);
    // Five seconds gives the damping time to settle the oscillation: 5 - 9.8 / 100 = 4.902.
    w.run(5.0f);
    // Stiffness in force per unit of stretch: m g / k below the frame.
    EXPECT_NEAR(box->getPosition().y, 5.0f - 9.8f / 100.0f, 0.005f);
}

TEST(PhysicsJoint, AJointBreaksAboveItsThreshold)
{
    struct Case
    {
        float threshold;
        bool breaks;
    };
    // Holding 1 kg against gravity takes 9.8 / 60 impulse per step.
    for (const Case& c : {Case{1000.0f, false}, Case{0.05f, true}})
    {
        TestWorld w;
        Body bob = w.sphere(1, {0, 4, 0}, 0.2f);
        Joint joint = w.joint();
        ASSERT_EQ(joint->connectBall(bob.get(), nullptr, {0, 5, 0}, 0), 0);
        EXPECT_EQ(joint->setBreakingImpulseThreshold(c.threshold), 0);
        EXPECT_FLOAT_EQ(joint->getBreakingImpulseThreshold(), c.threshold);
        w.run(1.0f);
        if (c.breaks)
            EXPECT_LT(bob->getPosition().y, 0.0f) << c.threshold;
        else
            EXPECT_NEAR(bob->getPosition().y, 4.0f, 0.01f) << c.threshold;
    }
}

TEST(PhysicsJoint, CallsOnADetachedOrUnconnectedJointAreHarmless)
{
    TestWorld w;
    Body bob = w.sphere(1, {0, 4, 0}, 0.2f);
    Joint fresh = w.joint();
    Joint detached = w.joint();
    ASSERT_EQ(detached->connect6DOF(bob.get(), nullptr, at(0, 5, 0), 0), 0);
    // The first detach succeeds; the loop expects a second one on the same joint to return -1.
    EXPECT_EQ(detached->detach(), 0);
    for (IPhysicsJoint* joint : {fresh.get(), detached.get()})
    {
        const float f = 1.0f;
        const int i = 1;
        EXPECT_EQ(joint->detach(), -1);
        EXPECT_EQ(joint->setAngularUpperLimit(f, f, f), -1);
        EXPECT_EQ(joint->setAngularLowerLimit(f, f, f), -1);
        EXPECT_EQ(joint->setLinearUpperLimit(f, f, f), -1);
        EXPECT_EQ(joint->setLinearLowerLimit(f, f, f), -1);
        EXPECT_EQ(joint->setAngularEnableSpring(i, i, i), -1);
        EXPECT_EQ(joint->setLinearEnableSpring(i, i, i), -1);
        EXPECT_EQ(joint->setAngularSpringStiffness(f, f, f), -1);
        EXPECT_EQ(joint->setAngularSpringDamping(f, f, f), -1);
        EXPECT_EQ(joint->setLinearSpringStiffness(f, f, f), -1);
        EXPECT_EQ(joint->setLinearSpringDamping(f, f, f), -1);
        // Solver values are kept for the getters (and a later connect).
        EXPECT_EQ(joint->setERP(0.5f), 0);
        EXPECT_EQ(joint->setCFM(0.25f), 0);
        EXPECT_FLOAT_EQ(joint->getERP(), 0.5f);
        EXPECT_FLOAT_EQ(joint->getCFM(), 0.25f);
        EXPECT_EQ(joint->getBodyA(), nullptr);
        EXPECT_EQ(joint->getBodyB(), nullptr);
        EXPECT_EQ(joint->getFrameA(), Matrix4x4());
        EXPECT_EQ(joint->getFrameB(), Matrix4x4());
    }
    // A count of 1 means only the test's Body still holds the body.
    EXPECT_EQ(bob->getRefCount(), 1) << "the detached joint let the body go";
    w.run(1.0f);
    EXPECT_LT(bob->getPosition().y, 0.0f) << "nothing holds the body any more";
    // A detached joint can be connected again.
    EXPECT_EQ(detached->connectBall(bob.get(), nullptr, {0, 0, 0}, 0), 0);
}

TEST(PhysicsJoint, ConnectRefusesBodiesItCannotJoin)
{
    // The second world supplies a body that belongs to another world.
    TestWorld w, elsewhere;
    Body a = w.sphere(1, {}, 0.5f);
    Body b = w.sphere(1, {2, 0, 0}, 0.5f);
    Body foreign = elsewhere.sphere(1, {}, 0.5f);
    Joint joint = w.joint();
    // A successful connect first, so each refused one below can be checked against the state it
    // leaves.
    ASSERT_EQ(joint->connectBall(a.get(), b.get(), {1, 0, 0}, 0), 0);
    const Vector3D pivot(1, 0, 0);
    const std::pair<IPhysicsRigidBody*, IPhysicsRigidBody*> refused[] = {
        {nullptr, b.get()}, {a.get(), a.get()}, {foreign.get(), b.get()}, {a.get(), foreign.get()}};
    // The refused pairs are a null body A, the same body twice, and a body from the other world as
    // A or as B.
    for (const auto& [first, second] : refused)
        EXPECT_EQ(joint->connectBall(first, second, pivot, 0), -1);
    // A refused connect leaves the joint as it was.
    Body stillA = Body::adopt(joint->getBodyA());
    // adopt takes over the reference that getBodyA adds, so the count stays balanced.
    EXPECT_EQ(stillA, a);
}

TEST(PhysicsJoint, FramesAreRelativeToTheirBodiesAndBodyBIsTheWorldWhenMissing)
{
    TestWorld w;
    Body a = w.box(1, {1, 2, 3}, {1, 1, 1});
    Body b = w.box(1, {1, 2, 5}, {1, 1, 1});
    // The frame is turned 90 degrees about y and placed at (1, 2, 4), one unit past A at z 3 and
    // one unit short of B at z 5.
    Matrix4x4 frame = Matrix4x4::GetRotationY(90);
    frame._41 = 1, frame._42 = 2, frame._43 = 4;
    Joint joint = w.joint();
    ASSERT_EQ(joint->connect6DOF(a.get(), b.get(), frame, 0), 0);
    EXPECT_NEAR(joint->getFrameA()._43, 1.0f, 1e-6f);
    EXPECT_NEAR(joint->getFrameB()._43, -1.0f, 1e-6f);
    // After a 90 degree turn about y this entry of the rotation is -1, so the rotation was carried
    // into frame A.
    EXPECT_NEAR(joint->getFrameA()._13, -1.0f, 1e-6f) << "the frame's rotation is kept";
    ASSERT_EQ(joint->connect6DOF(a.get(), nullptr, frame, 0), 0);
    // With no body B, frame B is the world frame, so it keeps the frame's world z of 4.
    EXPECT_NEAR(joint->getFrameB()._43, 4.0f, 1e-6f);
    ASSERT_EQ(joint->connectBall(a.get(), b.get(), {1, 2, 4}, 0), 0);
    // A ball pivot at the same point gives the same offsets, +1 from A and -1 from B.
    EXPECT_EQ(joint->getFrameA().GetPosition(), Vector3D(0, 0, 1));
    EXPECT_EQ(joint->getFrameB().GetPosition(), Vector3D(0, 0, -1));
}

TEST(PhysicsJoint, SolverValuesStartAtBulletsDefaultsAndReachEverySixDofAxis)
{
    TestWorld w;
    Body a = w.box(1, {0, 5, 0}, {1, 1, 1});
    Joint joint = w.joint();
    // Before any connect the joint already reports the solver values and a threshold larger than
    // 1e30.
    EXPECT_FLOAT_EQ(joint->getERP(), 0.2f);
    EXPECT_FLOAT_EQ(joint->getCFM(), 0.0f);
    EXPECT_GT(joint->getBreakingImpulseThreshold(), 1e30f);
    ASSERT_EQ(joint->connect6DOF(a.get(), nullptr, at(0, 5, 0), 0), 0);
    // Bullet asserts on a 6DOF ERP for all axes at once; the joint sets each axis.
    EXPECT_EQ(joint->setERP(0.6f), 0);
    EXPECT_EQ(joint->setCFM(0.01f), 0);
    EXPECT_FLOAT_EQ(joint->getERP(), 0.6f);
    // Out-of-range values return -1: a negative ERP here and a NaN threshold on the next line.
    EXPECT_EQ(joint->setERP(-1.0f), -1);
    EXPECT_EQ(joint->setBreakingImpulseThreshold(std::nanf("")), -1);
    w.run(1.0f);
    // After the new ERP and CFM the joint still holds the box at its frame against gravity for a
    // second.
    EXPECT_LT(distance(a->getPosition(), {0, 5, 0}), 0.05f) << "the joint still holds";
}

TEST(PhysicsJoint, AJointKeepsItsBodiesAndGetBodyAddsAReference)
{
    TestWorld w;
    Body a = w.sphere(1, {0, 4, 0}, 0.2f);
    Joint joint = w.joint();
    ASSERT_EQ(joint->connectBall(a.get(), nullptr, {0, 5, 0}, 0), 0);
    // Two references: the test's Body and the joint.
    EXPECT_EQ(a->getRefCount(), 2);
    IPhysicsRigidBody* got = joint->getBodyA();
    EXPECT_EQ(got, a.get());
    // getBodyA adds a third reference, which the release on the next line gives back.
    EXPECT_EQ(a->getRefCount(), 3);
    got->release();
    // After this only the joint holds the body.
    a.reset();
    w.run(1.0f); // the body is still simulated, held by the joint
    // adopt takes the reference getBodyA adds; the body hung at 4 below a pivot at 5, so it must
    // still be near 4.
    Body again = Body::adopt(joint->getBodyA());
    EXPECT_NEAR(again->getPosition().y, 4.0f, 0.01f);
}
