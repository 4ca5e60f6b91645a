// Rigid bodies in real worlds stepped headless: shapes resting on their documented sizes, the switches,
// kinematic bodies, reset, determinism and lifetimes.
#include "PhysicsTestWorld.h"
#include "physics/BulletMemory.h"
#include "physics/CPhysicsWorld.h"

#include <kavro/Limits.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace PhysicsTest;

namespace
{

// Checks each axis separately, so a failure names the axis as well as the case label passed in
// `what`.
void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance, const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Compares all sixteen entries against the same tolerance, and each failure reports the row and
// column it came from.
void expectRotation(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance, const std::string& what = "")
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << what << " [" << row << "][" << column << "]";
}

} // namespace

// Each case runs in its own world, so no two shapes meet. Every shape should come to rest at half
// its extent along y: sphere 0.5; box edge 0.4 gives 0.2; cylinder height 1.2 gives 0.6; capsule
// half of 1 plus radius 0.25 gives 0.75.
TEST(PhysicsBody, EachShapeComesToRestOnItsDocumentedSize)
{
    struct Case
    {
        const char* name;
        // Takes the case's world so the body is made in the same world that is stepped.
        std::function<Body(TestWorld&)> make;
        float restingHeight;
    };
    const Case cases[] = {
        {"sphere of radius 0.5", [](TestWorld& w) { return w.sphere(1, {0, 2, 0}, 0.5f); }, 0.5f},
        // Sizes are whole edge lengths.
        {"box 1 x 0.4 x 2", [](TestWorld& w) { return w.box(2, {0, 2, 0}, {1, 0.4f, 2}); }, 0.2f},
        // Height is the whole height of the cylinder along y; kept upright by its angular factor.
        {"cylinder r 0.3 h 1.2",
         [](TestWorld& w) {
             Body cylinder = Body::adopt(w.world->createCylinder(1, {0, 2, 0}, 0.3f, 1.2f, Matrix4x4()));
             // A zero angular factor keeps the cylinder standing on its flat end, so its resting
             // height is half its height rather than its radius.
             cylinder->setAngularFactor({0, 0, 0});
             return cylinder;
         },
         0.6f},
        // Height is the straight part between the two caps' centres.
        {"capsule r 0.25 h 1",
         [](TestWorld& w) {
             Body capsule = Body::adopt(w.world->createCapsule(1, {0, 2, 0}, 0.25f, 1.0f, Matrix4x4()));
             // Without this the capsule could roll onto its side and rest at its radius, 0.25,
             // instead of 0.75.
             capsule->setAngularFactor({0, 0, 0});
             return capsule;
         },
         0.75f},
    };
    for (const Case& c : cases)
    {
        TestWorld w;
        Body floor = w.floor();
        Body body = c.make(w);
        // Stops the test at the first case whose factory returns no body, since the lines below
        // would dereference it.
        ASSERT_TRUE(body) << c.name;
        // Three seconds is long enough for a drop of about 1.5 m to land and settle.
        w.run(3.0f);
        EXPECT_NEAR(body->getPosition().y, c.restingHeight, 0.001f) << c.name;
        // A box lands with a little bounce and may slip a few centimetres.
        expectNear(body->getPosition(), {0, c.restingHeight, 0}, 0.05f, c.name);
        // A speed under 1 cm/s shows the body has settled and is not merely passing through the
        // expected height.
        EXPECT_LT(body->getLinearVelocity().Length(), 0.01f) << c.name;
    }
}

// Each factory must return null for input that cannot make a body: zero or negative sizes,
// negative mass, a NaN position, or a zero normal.
TEST(PhysicsBody, CreationRefusesShapesAndPlacesThatMakeNoBody)
{
    TestWorld w;
    const float nan = std::nanf("");
    // A default-constructed matrix is taken as the identity rotation for every creation below.
    const Matrix4x4 I;
    // The lambdas capture this reference, and `w` outlives the loop that calls them.
    IPhysicsWorld& world = *w.world.get();
    const std::vector<std::pair<const char*, std::function<IPhysicsRigidBody*()>>> cases = {
        {"zero radius", [&] { return world.createSphere(1, {}, 0, I); }},
        {"negative mass", [&] { return world.createSphere(-1, {}, 1, I); }},
        {"position not a number", [&] { return world.createSphere(1, {nan, 0, 0}, 1, I); }},
        {"flat box", [&] { return world.createBox(1, {}, {1, 0, 1}, I); }},
        {"cylinder without height", [&] { return world.createCylinder(1, {}, 0.5f, 0.0f, I); }},
        {"capsule of negative height", [&] { return world.createCapsule(1, {}, 0.5f, -1.0f, I); }},
        {"plane without a normal", [&] { return world.createPlane({}, {0, 0, 0}); }},
    };
    for (const auto& [name, make] : cases)
        EXPECT_EQ(make(), nullptr) << name;
}

TEST(PhysicsBody, APlaneLiesWhereItsPointAndNormalPutIt)
{
    TestWorld w;
    // A floor through (0, 2, 0) whose normal is given unnormalised.
    Body floor = Body::adopt(w.world->createPlane({5, 2, 5}, {0, 3, 0}));
    Body ball = w.sphere(1, {0, 4, 0}, 0.5f);
    w.run(3.0f);
    EXPECT_NEAR(ball->getPosition().y, 2.5f, 0.001f);
}

// Each case makes a ball at y = 3 with radius 0.5 above a floor, applies one switch sequence, and
// checks where three seconds of stepping leave it.
TEST(PhysicsBody, SwitchesDecideWhetherABodyFallsHoldsOrPassesThrough)
{
    enum Outcome
    {
        Holds,
        RestsOnFloor,
        PassesThrough,
    };
    struct Case
    {
        const char* name;
        float mass;
        std::function<void(IPhysicsRigidBody&)> apply;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a body as made", 1, [](IPhysicsRigidBody&) {}, RestsOnFloor},
        {"mass 0 is static", 0, [](IPhysicsRigidBody&) {}, Holds},
        {"dynamics off", 1, [](IPhysicsRigidBody& b) { b.setEnableDynamics(0); }, Holds},
        {"dynamics off and on again", 1,
         [](IPhysicsRigidBody& b) {
             b.setEnableDynamics(0);
             b.setEnableDynamics(1);
         },
         RestsOnFloor},
        {"gravity off", 1, [](IPhysicsRigidBody& b) { b.setEnableGravity(0); }, Holds},
        {"collision off", 1, [](IPhysicsRigidBody& b) { b.setEnableCollision(0); }, PassesThrough},
        {"collision off and on again", 1,
         [](IPhysicsRigidBody& b) {
             b.setEnableCollision(0);
             b.setEnableCollision(1);
         },
         RestsOnFloor},
        {"controller on", 1, [](IPhysicsRigidBody& b) { b.setEnableControler(1); }, Holds},
        {"controller on and off again", 1,
         [](IPhysicsRigidBody& b) {
             b.setEnableControler(1);
             b.setEnableControler(0);
         },
         RestsOnFloor},
        {"no linear motion", 1, [](IPhysicsRigidBody& b) { b.setLinearFactor({0, 0, 0}); }, Holds},
    };
    // A fresh world per case stops one case's ball from touching the next one's.
    for (const Case& c : cases)
    {
        TestWorld w;
        Body floor = w.floor();
        Body ball = w.sphere(c.mass, {0, 3, 0}, 0.5f);
        c.apply(*ball.get());
        w.run(3.0f);
        const float y = ball->getPosition().y;
        switch (c.outcome)
        {
        case Holds:
            // Exact equality: any step of motion at all would change y, so a held body must not
            // have moved.
            EXPECT_FLOAT_EQ(y, 3.0f) << c.name;
            break;
        case RestsOnFloor:
            EXPECT_NEAR(y, 0.5f, 0.001f) << c.name;
            break;
        case PassesThrough:
            // In free fall for 3 s a ball drops about 0.5 × 9.8 × 9 = 44 m from y = 3, far below
            // -10.
            EXPECT_LT(y, -10.0f) << c.name;
            break;
        }
        // No switch may change the mass; the static case keeps mass 0.
        EXPECT_EQ(ball->getMass(), c.mass) << c.name;
    }
}

TEST(PhysicsBody, AStaticBodyCannotBeMadeDynamicWithoutAMass)
{
    TestWorld w;
    Body still = w.sphere(0, {0, 3, 0}, 0.5f);
    // Turning dynamics on for a massless body is refused with -1, and the following second of
    // stepping shows it still holds.
    EXPECT_EQ(still->setEnableDynamics(1), -1);
    w.run(1.0f);
    EXPECT_FLOAT_EQ(still->getPosition().y, 3.0f);
}

TEST(PhysicsBody, GravityIsTheWorldsAndFollowsItsChangesEvenInSleepingBodies)
{
    TestWorld w;
    EXPECT_EQ(*w.world->getGravity(), Vector3D(0, -9.8f, 0));
    Body floor = w.floor();
    Body ball = w.sphere(1, {0, 0.5f, 0}, 0.5f);
    Body floating = w.sphere(1, {5, 3, 0}, 0.5f);
    floating->setEnableGravity(0);
    EXPECT_EQ(floating->getEnableGravity(), 0u);
    w.run(5.0f);
    // A value of 2 is the sleeping state, so the following gravity change must wake the ball for
    // it to move.
    EXPECT_EQ(ball->getStateWord(), 2u) << "the resting ball has fallen asleep";
    EXPECT_EQ(w.world->setGravity({0, 9.8f, 0}), 0);
    w.run(1.0f);
    // This can pass only if changing the world's gravity also woke the sleeping ball.
    EXPECT_GT(ball->getPosition().y, 4.0f) << "the sleeping ball was woken and fell upwards";
    EXPECT_FLOAT_EQ(floating->getPosition().y, 3.0f) << "a body without gravity ignores the world's";
    floating->setEnableGravity(1);
    w.run(1.0f);
    EXPECT_GT(floating->getPosition().y, 7.0f);
}

// The words match Bullet's activation states: 1 active, 2 sleeping, 4 never deactivated. The last
// is what the controller switch sets.
TEST(PhysicsBody, StateWordIsTheActivationState)
{
    TestWorld w;
    Body floor = w.floor();
    Body ball = w.sphere(1, {0, 2, 0}, 0.5f);
    Body carried = w.box(1, {3, 2, 0}, {1, 1, 1});
    carried->setEnableControler(1);
    EXPECT_EQ(ball->getStateWord(), 1u) << "active";
    EXPECT_EQ(carried->getStateWord(), 4u) << "never deactivated";
    w.run(5.0f);
    EXPECT_EQ(ball->getStateWord(), 2u) << "sleeping";
    EXPECT_EQ(carried->getStateWord(), 4u);
    ball->setLinearVelocity({0, 1, 0});
    // Setting a velocity wakes the body at once, before any step.
    EXPECT_EQ(ball->getStateWord(), 1u) << "woken by a new velocity";
}

// The controller switch makes the box kinematic. Each frame sets a rotation of 0.5° times the
// frame number and an x of frame/60, so after 180 frames it has turned 90° and reached x = 3.
TEST(PhysicsBody, AKinematicBodyFollowsSetTransformAndPushesWhatIsInItsWay)
{
    TestWorld w;
    Body floor = w.floor();
    Body ball = w.sphere(1, {2, 0.5f, 0}, 0.5f);
    Body pusher = w.box(5, {0, 0.5f, 0}, {1, 1, 1});
    pusher->setEnableControler(1);
    Matrix4x4 placement;
    for (int frame = 1; frame <= 180; ++frame)
    {
        placement = Matrix4x4::GetRotationY(frame * 0.5f);
        // `_41` and `_42` are the x and y of the translation row.
        placement._41 = frame / 60.0f;
        placement._42 = 0.5f;
        ASSERT_EQ(pusher->setTransform(placement), 0);
        w.world->step(Step);
        // Exact equality: a step must leave a kinematic body exactly where `setTransform` put it.
        ASSERT_EQ(pusher->getPosition(), placement.GetPosition()) << "frame " << frame;
    }
    expectRotation(pusher->getRotation(), Matrix4x4::GetRotationY(90.0f), 1e-5f);
    // The ball started at x = 2, in the pusher's path, so x > 3 means it was shoved ahead.
    EXPECT_GT(ball->getPosition().x, 3.0f) << "the ball was pushed along";
}

// Rotations read back are the same matrices that Matrix4x4's constructors produce. An angular
// velocity of 90 about y, held for one second, must equal `GetRotationY(90)`.
TEST(PhysicsBody, RotationsAreTheLibrarysAndAngularVelocityIsInDegreesPerSecond)
{
    TestWorld w;
    const Matrix4x4 turned = Matrix4x4::GetRotationZXY(10, 20, 30);
    Body spinner = Body::adopt(w.world->createBox(1, {0, 5, 0}, {1, 2, 3}, turned));
    expectRotation(spinner->getRotation(), turned, 1e-6f, "the creation transform's rotation");
    // A scaled rotation is taken without its scale.
    spinner->setRotation(Matrix4x4::GetScaling(2, 2, 2) * Matrix4x4::GetRotationX(30));
    expectRotation(spinner->getRotation(), Matrix4x4::GetRotationX(30), 1e-6f, "scale taken out");
    spinner->setRotation(Matrix4x4());
    spinner->setEnableGravity(0);
    // Zero damping keeps the spin at exactly 90 per second, so after 1 s the turn is 90. The loose
    // 0.01 tolerance absorbs integration error.
    spinner->setAngularDamping(0);
    spinner->setAngularVelocity({0, 90, 0});
    expectNear(spinner->getAngularVelocity(), {0, 90, 0}, 1e-4f);
    w.run(1.0f);
    expectRotation(spinner->getRotation(), Matrix4x4::GetRotationY(90), 0.01f, "turned as RotationY turns");
}

// The box is thrown sideways and spun, then reset must restore its creation position and rotation
// and zero both velocities.
TEST(PhysicsBody, ResetPutsTheBodyBackAtRestWhereItWasMade)
{
    TestWorld w;
    Body floor = w.floor();
    const Matrix4x4 turned = Matrix4x4::GetRotationZXY(0, 0, 30);
    Body box = Body::adopt(w.world->createBox(1, {0, 3, 0}, {1, 1, 1}, turned));
    box->setAngularVelocity({90, 0, 0});
    box->setLinearVelocity({2, 0, 0});
    w.run(2.0f);
    // Confirms the body really moved, so the checks after `reset` are not trivially true.
    ASSERT_GT(distance(box->getPosition(), {0, 3, 0}), 1.0f);
    EXPECT_EQ(box->reset(), 0);
    EXPECT_EQ(box->getPosition(), Vector3D(0, 3, 0));
    expectRotation(box->getRotation(), turned, 1e-6f);
    EXPECT_EQ(box->getLinearVelocity(), Vector3D());
    EXPECT_EQ(box->getAngularVelocity(), Vector3D());
    // It starts again from rest: one step of gravity.
    w.world->step(Step);
    // From rest, one step of gravity gives vy = -9.8 × Step, about -0.163 at 1/60 s. An x velocity
    // of zero shows the earlier 2 m/s was cleared.
    EXPECT_NEAR(box->getLinearVelocity().y, -9.8f * Step, 1e-4f);
    EXPECT_NEAR(box->getLinearVelocity().x, 0.0f, 1e-6f);
}

// Builds the same 24-body scene twice and requires bit-identical positions. Body i sits at x = (i
// mod 3) × 0.7 - 0.7 and y = 1 + 0.9i; for example, i = 5 is a box at (0.7, 5.5, 0.3).
TEST(PhysicsBody, TwoRunsOfOneSceneGiveIdenticalPositions)
{
    auto run = [] {
        TestWorld w;
        Body floor = w.floor();
        std::vector<Body> bodies;
        for (int i = 0; i < 24; ++i)
        {
            const Vector3D at(float(i % 3) * 0.7f - 0.7f, 1.0f + float(i) * 0.9f, float(i % 2) * 0.3f);
            bodies.push_back(i % 2 ? w.box(1, at, {0.8f, 0.6f, 0.7f}) : w.sphere(1, at, 0.4f));
        }
        w.run(4.0f);
        std::vector<Vector3D> positions;
        for (const Body& body : bodies)
            positions.push_back(body->getPosition());
        return positions;
    };
    const std::vector<Vector3D> first = run();
    // Compares exact floats with no tolerance, so any nondeterminism in stepping shows.
    EXPECT_EQ(run(), first);
}

TEST(PhysicsBody, AnInactiveWorldDoesNotStep)
{
    TestWorld w;
    Body ball = w.sphere(1, {0, 3, 0}, 0.5f);
    // An inactive world's step returns 0 steps taken and leaves the ball exactly where it was
    // made.
    EXPECT_EQ(w.world->setActive(0), 0);
    EXPECT_EQ(w.world->isActive(), 0);
    EXPECT_EQ(w.world->step(Step), 0);
    EXPECT_EQ(ball->getPosition(), Vector3D(0, 3, 0));
    w.world->setActive(7);
    // Any nonzero value activates the world, and `isActive` reports it as 1.
    EXPECT_EQ(w.world->isActive(), 1);
    EXPECT_EQ(w.world->step(Step), 1);
    EXPECT_LT(ball->getPosition().y, 3.0f);
}

// All cases share one world, so leftover time carries between calls. The second half-step
// completes the step the first one began, and one second, which would be 60 steps, is capped at
// 10.
TEST(PhysicsBody, StepsAreFixedSixtiethsOfASecond)
{
    TestWorld w;
    struct Case
    {
        float seconds;
        int steps;
    };
    // Time short of a step is carried over; a long stall makes up ten steps at most.
    for (const Case& c : {Case{Step, 1}, Case{Step / 2, 0}, Case{Step / 2, 1}, Case{2 * Step, 2}, Case{1.0f, 10}})
        EXPECT_EQ(w.world->step(c.seconds), c.steps) << c.seconds;
    // Negative, NaN and infinite times are refused with -1 rather than stepped.
    for (float bad : {-Step, std::nanf(""), INFINITY})
        EXPECT_EQ(w.world->step(bad), -1) << bad;
}

TEST(PhysicsBody, SetParameterTakesTheContactErpBetweenZeroAndOne)
{
    TestWorld w;
    // The range is closed: both 0 and 1 are accepted.
    for (float value : {0.0f, 0.8f, 1.0f})
        EXPECT_EQ(w.world->setParameter(&value), 0) << value;
    for (float value : {-0.1f, 1.5f, std::nanf("")})
        EXPECT_EQ(w.world->setParameter(&value), -1) << value;
    // A null pointer is refused like an out-of-range value.
    EXPECT_EQ(w.world->setParameter(nullptr), -1);
}

// A refused setter must leave the previous value in place: friction stays 0.25 after -1, and
// velocity stays zero after a NaN.
TEST(PhysicsBody, CoefficientsAreKeptAndNonsenseIsRefused)
{
    TestWorld w;
    Body ball = w.sphere(1, {}, 0.5f);
    EXPECT_FLOAT_EQ(ball->getFrictionalCoefficient(), 0.5f) << "Bullet's default";
    EXPECT_FLOAT_EQ(ball->getRestitutionCoefficient(), 0.0f);
    EXPECT_EQ(ball->setFrictionalCoefficient(0.25f), 0);
    EXPECT_EQ(ball->setRestitutionCoefficient(0.75f), 0);
    EXPECT_EQ(ball->setLinearDamping(0.1f), 0);
    EXPECT_EQ(ball->setAngularDamping(0.2f), 0);
    EXPECT_FLOAT_EQ(ball->getFrictionalCoefficient(), 0.25f);
    EXPECT_FLOAT_EQ(ball->getRestitutionCoefficient(), 0.75f);
    EXPECT_FLOAT_EQ(ball->getLinearDamping(), 0.1f);
    EXPECT_FLOAT_EQ(ball->getAngularDamping(), 0.2f);
    EXPECT_EQ(ball->setFrictionalCoefficient(-1), -1);
    EXPECT_EQ(ball->setRestitutionCoefficient(std::nanf("")), -1);
    EXPECT_EQ(ball->setLinearVelocity({std::nanf(""), 0, 0}), -1);
    EXPECT_FLOAT_EQ(ball->getFrictionalCoefficient(), 0.25f);
    EXPECT_EQ(ball->getLinearVelocity(), Vector3D());
}

TEST(PhysicsBody, ABodyOutlivesTheApplicationsDeletionOfItsWorld)
{
    TestWorld w;
    Body ball = w.sphere(1, {0, 3, 0}, 0.5f);
    Body other = w.sphere(1, {0, 6, 0}, 0.5f);
    Joint joint = w.joint();
    // The pivot at y = 4.5 lies midway between the balls at 3 and 6.
    ASSERT_EQ(joint->connectBall(ball.get(), other.get(), {0, 4.5f, 0}, 0), 0);
    // Four references: the application's own plus one each from the two bodies and the joint.
    EXPECT_EQ(w.world->getRefCount(), 4) << "each body and the joint hold the world";
    // Drops only the application's reference; the bodies and the joint keep the world alive.
    w.world.reset();
    // Nobody steps the world any more, yet its bodies and joint still answer and take changes.
    EXPECT_EQ(ball->setPosition({1, 2, 3}), 0);
    EXPECT_EQ(ball->getPosition(), Vector3D(1, 2, 3));
    EXPECT_EQ(ball->reset(), 0);
    EXPECT_EQ(joint->detach(), 0);
    ball.reset();
    other.reset();
    joint.reset(); // the last reference: the world goes with it (the sanitizer build checks for leaks)
}

TEST(PhysicsBody, TheSceneObjectIsANodeThatDrawsNothing)
{
    TestWorld w;
    Body ball = w.sphere(1, {}, 0.5f);
    // A body always has a scene node, but attaching it to no scene is refused.
    EXPECT_NE(ball->getSceneObject(), nullptr);
    EXPECT_EQ(ball->attachToScene(nullptr, 3.0f), -1);
}

// Bodies heaped at one spot would make a touching pair of every two of them, each with its contact points and
// the solver's rows: the world keeps a bounded number, refuses bodies while they are all taken, and Bullet's
// memory is counted from its first byte.
TEST(PhysicsBody, BodiesHeapedAtOneSpotKeepABoundedNumberOfTouchingPairs)
{
    // Memory is measured against this baseline so that other tests' allocations do not count.
    const int64_t before = Kavro::physics::BulletMemoryInUse();
    int64_t held = 0;
    {
        TestWorld w;
        std::vector<Body> heap;
        testing::internal::CaptureStderr();
        // All 300 boxes are placed at one point; a falsy Body marks a refusal, and only accepted
        // boxes are kept.
        for (int i = 0; i < 300; ++i)
            if (Body box = w.box(1, {0, 1, 0}, {1, 1, 1}))
                heap.push_back(box);
        // Two steps let the broadphase find the overlaps and the narrowphase make contact
        // manifolds.
        w.run(2 * Step);
        const std::string said = testing::internal::GetCapturedStderr();
        // Casts to the concrete world to read Bullet's pair cache and dispatcher, which the
        // interface does not expose.
        auto& world = dynamic_cast<Kavro::CPhysicsWorld&>(*w.world.get());
        EXPECT_LE(world.dynamics().getPairCache()->getNumOverlappingPairs(), Kavro::MaxPhysicsPairs);
        EXPECT_GT(world.dynamics().getDispatcher()->getNumManifolds(), 0);
        EXPECT_NE(said.find("pass through each other"), std::string::npos) << said;
        // Once every pair is taken, new bodies are refused: 182 bodies make 16,471 pairs.
        EXPECT_LT(heap.size(), 200u);
        // With n bodies making n(n-1)/2 pairs, a count between 150 and 200 brackets the 182 at
        // which the pair limit fills.
        EXPECT_GT(heap.size(), 150u);
        EXPECT_NE(said.find("cannot make a physics body: its world already holds"), std::string::npos) << said;
        // Read while the world still lives, so it counts its pools and contacts.
        held = Kavro::physics::BulletMemoryInUse() - before;
    }
    EXPECT_GT(held, 0);
    EXPECT_LT(held, 128 * Kavro::MiB);
    // The world keeps its pools while it lives; all of it goes with the world.
    EXPECT_LT(Kavro::physics::BulletMemoryInUse() - before, Kavro::MiB);
}

// An empty world takes little (Bullet's pools, made up front, are kept small), and worlds count in the physics
// memory: a loop making worlds is refused once they hold it, with a line; what goes makes room again.
TEST(PhysicsWorld, EmptyWorldsAreSmallAndCountInThePhysicsMemory)
{
    // Each world's pools count from this baseline; the first must stay under 512 KiB.
    const int64_t before = Kavro::physics::BulletMemoryInUse();
    {
        TestWorld one;
        ASSERT_LT(Kavro::physics::BulletMemoryInUse() - before, 512 * 1024) << "an empty world";
    }
    std::vector<Ref<IPhysicsWorld>> worlds;
    testing::internal::CaptureStderr();
    // Creates worlds until one is refused or 20000 exist, whichever comes first.
    for (int i = 0; i < 20000; ++i)
    {
        auto world = Ref<IPhysicsWorld>::adopt(Kavro::physics::createWorld());
        if (!world)
            break;
        worlds.push_back(world);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Fewer than 20000 shows the memory limit refused a world.
    EXPECT_LT(worlds.size(), 20000u);
    EXPECT_LE(Kavro::physics::BulletMemoryInUse(), Kavro::MaxPhysicsBytes);
    EXPECT_NE(said.find("cannot make a physics world: the physics worlds hold more than 256 MiB"), std::string::npos)
        << said;
    // Clearing releases every world, after which a new world and a body in it must be made again.
    worlds.clear();
    TestWorld after;
    ASSERT_NE(after.world.get(), nullptr);
    EXPECT_NE(after.sphere(1, {0, 1, 0}, 0.5f).get(), nullptr);
}
