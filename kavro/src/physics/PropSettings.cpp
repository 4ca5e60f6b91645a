#include "physics/PropSettings.h"

#include "physics/BalancedBoxes.h"
#include "physics/BoxBoxContacts.h"
#include "physics/PlaneContacts.h"

#include <algorithm>

namespace Kavro::physics
{

namespace
{

// A body moving no point of itself faster than this for Bullet's 2 s is at rest: 5 cm/s. Bullet's own
// 0.8 m/s and 1 radian/s put a rolling ball or a turning box to sleep in mid-motion.
constexpr btScalar RestingSpeed = 0.05f;

// The thinnest side of a moving body below which a fixed step is split in two, and in four.
constexpr btScalar HalfStepSide = 0.25f;
constexpr btScalar QuarterStepSide = 0.1f;

// How far ahead of a round body's lowest point the floor's push acts, as a share of the radius it rolls
// on: Bullet resists a roll with this lever times the load, weighed by the other body's friction (0.5 for
// a fresh floor). A ball or a can then meets a fortieth of its weight, as on wood or a thin rug: knocked
// at a walking pace it rolls some three metres, slows below 5 cm/s within six seconds and lies still
// within eight. With none, a round prop rolls on for ever.
constexpr btScalar RollingShare = 0.05f;

// Resists the body's roll if it rolls. Bullet resists every turn of a body about the floor, tipping as
// well as rolling: a cylinder leaning on the edge of one rim would be held there, in the air, while its
// centre stood within its lever of that edge. So a cylinder is resisted only about its own axis, which it
// rolls about on its side or on a rim, and in its spin about the floor's normal, so that one wobbling down
// on a rim as a coin does settles in seconds rather than half a minute. A ball or a capsule (which tips
// on the round of an end) is resisted every way, its spin about the floor's normal too: Bullet's rolling
// resistance leaves that spin alone, and a ball spun in place turned for ever.
void resistRolling(btRigidBody& body)
{
    const btCollisionShape& shape = *body.getCollisionShape();
    switch (shape.getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE:
        body.setRollingFriction(RollingShare * static_cast<const btSphereShape&>(shape).getRadius());
        body.setSpinningFriction(RollingShare * static_cast<const btSphereShape&>(shape).getRadius());
        break;
    case CAPSULE_SHAPE_PROXYTYPE:
        body.setRollingFriction(RollingShare * static_cast<const btCapsuleShape&>(shape).getRadius());
        body.setSpinningFriction(RollingShare * static_cast<const btCapsuleShape&>(shape).getRadius());
        break;
    case CYLINDER_SHAPE_PROXYTYPE:
    {
        const auto& cylinder = static_cast<const btCylinderShape&>(shape);
        btVector3 axis(0, 0, 0);
        axis[cylinder.getUpAxis()] = 1;
        body.setRollingFriction(RollingShare * cylinder.getRadius());
        body.setSpinningFriction(RollingShare * cylinder.getRadius());
        body.setAnisotropicFriction(axis, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
        break;
    }
    default:
        break;
    }
}

} // namespace

btScalar thinnestSide(const btCollisionObject& body)
{
    btVector3 low, high;
    body.getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
    const btVector3 sides = high - low;
    return sides[sides.minAxis()];
}

void fitWorldToProps(btDiscreteDynamicsWorld& world, btCollisionDispatcher& dispatcher, BalancedBoxes& balance)
{
    // A box stands on its whole face, a cylinder or capsule lies on both ends, and boxes set on one another
    // touch from the first step (spheres keep Bullet's pairs, and so do curved bodies on one another).
    PlaneContacts::registerWith(dispatcher);
    BoxBoxContacts::registerWith(dispatcher);

    btContactSolverInfo& solver = world.getSolverInfo();
    // Bullet's 10 rounds hold a column of ten boxes of like masses (the stacking solver weighs each body up
    // by what it carries, and with the split steps below for small boxes); the solver doubles them for a
    // group where a body rests on a much lighter one.
    solver.m_numIterations = 10;
    // Each contact starts from the whole impulse that held it the step before: Bullet's 0.85 drops a
    // sixth of a stack's weight every step for the rounds to find again.
    solver.m_warmstartingFactor = 1.0f;
    // Every depth is pushed out by moving the body, never by a velocity: at the contact rate setParameter
    // sets (0.8 from the application), a velocity would throw a landing body back up off what it sank
    // into. Bullet's turn of that push (a tenth) stays: more tips boxes leaning on one another over.
    solver.m_splitImpulsePenetrationThreshold = 0.0f;
    // Bullet's solver mode stays (contacts in order, one friction direction): a random order or a second
    // friction direction made columns of boxes drift more.

    // A fast body's sweep (fitBodyToProps) stops it only when that keeps it from going more than a
    // millimetre further into what it meets in the step (Bullet's 4 cm let a phone's centre through the
    // floor): the sweep of a body sliding fast on what holds it meets that from the start, and must not
    // hold it there. The bounce such a stop takes from a fast body is given back.
    world.getDispatchInfo().m_allowedCcdPenetration = 0.001f;
    world.setApplySpeculativeContactRestitution(true);

    world.setInternalTickCallback(&BalancedBoxes::afterStep, &balance);
}

void fitBodyToProps(btRigidBody& body)
{
    // Turning is measured at the body's farthest point, so a small body is not kept awake by a wobble
    // that moves its corners less than a large one's.
    btVector3 centre;
    btScalar radius;
    body.getCollisionShape()->getBoundingSphere(centre, radius);
    body.setSleepingThresholds(RestingSpeed, RestingSpeed / std::max(radius, SIMD_EPSILON));
    resistRolling(body);
    // A step that moves the body more than half its thinnest side could end with its centre past the
    // surface it falls on (a phone dropped from 4 m moves 3.7 cm in a quarter step, nine times that): such
    // a step is swept with a ball of that radius from the centre, and the body stops where the ball meets
    // something, its contacts taking over from there. Slower steps cost nothing more.
    if (body.getCollisionShape()->isConvex())
    {
        const btScalar halfThinnest = thinnestSide(body) / 2;
        body.setCcdMotionThreshold(halfThinnest);
        body.setCcdSweptSphereRadius(halfThinnest);
    }
}

int stepParts(const btCollisionWorld& world)
{
    // In a step a resting body sinks by about gravity x step x step into what holds it before the solver
    // catches it (2.7 mm at 1/60 s); across the face of a small box that is a tilt, and a column of 5 cm
    // cubes sways over where one of 25 cm stands.
    btScalar thinnest = HalfStepSide;
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        if (!objects[i]->isStaticOrKinematicObject())
            thinnest = std::min(thinnest, thinnestSide(*objects[i]));
    return thinnest >= HalfStepSide ? 1 : thinnest >= QuarterStepSide ? 2 : 4;
}

} // namespace Kavro::physics
