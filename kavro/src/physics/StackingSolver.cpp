#include "physics/StackingSolver.h"

#include <algorithm>
#include <cmath>

namespace Kavro::physics
{

namespace
{

// A body weighs at least this share of the load it carries in the solve: the rounds settle a contact
// between masses four to one within a step (stacks of ten alternating 10 kg and 0.1 kg boxes, or five
// 0.1 kg boxes under five of 10 kg, stand; at a tenth they sway).
constexpr btScalar CarriedShare = 0.25f;
// How near to up a contact faces for the body under it to carry the one above: 60 degrees.
constexpr btScalar CarryingFacing = 0.5f;
// Passes over a group's contacts: a column passes its weight down one body a pass; past this many bodies
// the bottom ones are already far heavier in the solve than what rests on them.
constexpr int MostPasses = 16;
// A body resting on one more than this many times lighter is what the weighing settles only with the
// rounds doubled: a 20 kg cube on a 50 g phone slides off it at the world's 10 rounds. A group without such
// a pair (a heap or a column of like masses) keeps 10, which holds it.
constexpr btScalar HeavyOnLight = 4;
// Contact points nearer than this to a line through them are a line (an edge), not a face.
constexpr btScalar NarrowestFace = 0.005f;
// The most a box rocking on a narrow face weighs in the solve, times its mass: a cube of 2 m on a phone
// rocks as one of 330 times its mass, and at a hundred it rests within two seconds. More would make the
// body under it all but immovable to whatever else meets it in the solve.
constexpr btScalar MostRocking = 100;
// How fast a box's rocking on a face dies away, per second: its turning across the face falls to a third in
// a tenth of a second. A rigid box rocking from edge to edge of a narrow face loses hardly any of its speed
// as it lands on the other edge (a door 3 cm thick standing on its edge, a thousandth), and the rounds,
// short of settling a face whose points all push up through the same short lever, give it back: it rocks
// for good. A floor gives way under a landing edge and takes that speed. Only turning is slowed, never
// held, so a box past its balance still topples; sliding and spinning about the face keep their speed.
constexpr btScalar RockingLoss = 10;

btScalar massOf(const btCollisionObject* object)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body && body->getInvMass() > 0 ? 1 / body->getInvMass() : 0;
}

// How far across a contact's points reach where they reach least: 0 for a point or a line. Each point's
// distance from the line through the farthest two, at most.
btScalar breadthOf(const btPersistentManifold& manifold)
{
    const int count = manifold.getNumContacts();
    int first = 0, second = 0;
    btScalar longest = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (const btScalar length = manifold.getContactPoint(i).getPositionWorldOnB().distance2(
                    manifold.getContactPoint(j).getPositionWorldOnB());
                length > longest)
            {
                longest = length;
                first = i;
                second = j;
            }
    if (longest < SIMD_EPSILON)
        return 0;
    const btVector3& start = manifold.getContactPoint(first).getPositionWorldOnB();
    const btVector3 along = (manifold.getContactPoint(second).getPositionWorldOnB() - start) / btSqrt(longest);
    btScalar breadth = 0;
    for (int i = 0; i < count; ++i)
    {
        const btVector3 off = manifold.getContactPoint(i).getPositionWorldOnB() - start;
        breadth = std::max(breadth, (off - along * off.dot(along)).length());
    }
    return breadth;
}

// A box resting on a face much narrower than itself (a cube of 1 m on a phone) rocks on it: an impulse at
// one side of the face turns it about the other as if it weighed its mass times the square of its own
// reach (its radius of gyration) over the face's half width, and the rounds share the impulses out among
// the face's points as badly as between a heavy body and a light one. The contact carries it as that
// weight, so that the body under it is weighed up to match; a face as wide as the box (a box on another of
// its size) carries its mass, and so do a point and a line, which hold no rocking across them.
btScalar rockingWeight(const btCollisionObject* upper, const btCollisionObject* lower, btScalar breadth)
{
    const btScalar mass = massOf(upper);
    // What rests on a static body weighs nothing up.
    if (mass == 0 || massOf(lower) == 0 || upper->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return mass;
    if (breadth < NarrowestFace)
        return mass;
    const btVector3 inertia = btRigidBody::upcast(upper)->getLocalInertia();
    const btScalar reachSquared = inertia[inertia.maxAxis()] / mass;
    // A rectangle's half width is its breadth across the diagonal over the square root of two.
    const btScalar halfWidthSquared = breadth * breadth / 2;
    return mass * std::clamp(reachSquared / halfWidthSquared, btScalar(1), MostRocking);
}

// A body of the group being solved, which the solve moves.
btRigidBody* solved(const btCollisionObject* object)
{
    return btRigidBody::upcast(const_cast<btCollisionObject*>(object));
}

btVector3 gravityOf(const btCollisionObject* object)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body ? body->getGravity() : btVector3(0, 0, 0);
}

// The body's force and torque of this step, times scale.
void scaleForces(btRigidBody& body, const btVector3& force, const btVector3& torque, btScalar scale)
{
    body.clearForces();
    body.applyCentralForce(force * scale);
    body.applyTorque(torque * scale);
}

} // namespace

btScalar StackingSolver::solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                    int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                    const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                                    btDispatcher* dispatcher)
{
    const bool heavyOnLight = findResting(manifolds, numManifolds);
    weighLoads(bodies, numBodies);
    weighUp(bodies, numBodies);
    btContactSolverInfo rounds = info;
    if (heavyOnLight)
        rounds.m_numIterations *= 2;
    const btScalar residual = btSequentialImpulseConstraintSolver::solveGroup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, rounds, debugDrawer, dispatcher);
    giveBack();
    dampRocking(info.m_timeStep);
    return residual;
}

bool StackingSolver::findResting(btPersistentManifold** manifolds, int numManifolds)
{
    resting_.clear();
    bool heavyOnLight = false;
    for (int m = 0; m < numManifolds; ++m)
    {
        const btPersistentManifold& manifold = *manifolds[m];
        const btCollisionObject* first = manifold.getBody0();
        const btCollisionObject* second = manifold.getBody1();
        btVector3 up = -(gravityOf(first) + gravityOf(second));
        if (manifold.getNumContacts() == 0 || up.length2() < SIMD_EPSILON)
            continue;
        // The normal points from the second body to the first.
        const btScalar facing = manifold.getContactPoint(0).m_normalWorldOnB.dot(up.normalized());
        if (facing > CarryingFacing)
            resting_.push_back({first, second, 0, &manifold, breadthOf(manifold)});
        else if (facing < -CarryingFacing)
            resting_.push_back({second, first, 0, &manifold, breadthOf(manifold)});
        else
            continue;
        Resting& pair = resting_.back();
        pair.weight = rockingWeight(pair.upper, pair.lower, pair.breadth);
        const btScalar lower = massOf(pair.lower);
        heavyOnLight = heavyOnLight || (lower > 0 && massOf(pair.upper) > HeavyOnLight * lower);
    }
    return heavyOnLight;
}

int StackingSolver::slotOf(const btCollisionObject* object) const
{
    const int index = object->getWorldArrayIndex();
    return massOf(object) > 0 && index >= 0 && size_t(index) < load_.size() ? index : -1;
}

void StackingSolver::weighLoads(btCollisionObject** bodies, int numBodies)
{
    int highest = -1;
    for (int i = 0; i < numBodies; ++i)
        highest = std::max(highest, bodies[i]->getWorldArrayIndex());
    const size_t slots = size_t(highest + 1);
    supports_.assign(slots, 0);
    load_.assign(slots, 0);
    nextLoad_.assign(slots, 0);
    for (const Resting& contact : resting_)
        if (const int upper = slotOf(contact.upper); upper >= 0)
            ++supports_[size_t(upper)];
    for (int pass = 0; pass < MostPasses && !resting_.empty(); ++pass)
    {
        std::fill(nextLoad_.begin(), nextLoad_.end(), btScalar(0));
        for (const Resting& contact : resting_)
        {
            const int upper = slotOf(contact.upper);
            const int lower = slotOf(contact.lower);
            if (upper >= 0 && lower >= 0)
                nextLoad_[size_t(lower)] +=
                    (contact.weight + load_[size_t(upper)]) / btScalar(supports_[size_t(upper)]);
        }
        const bool settled = nextLoad_ == load_;
        load_.swap(nextLoad_);
        if (settled)
            break;
    }
}

// Mass and inertia grow alike, and so do the step's forces (gravity, given as a force): the body moves
// as before but for what the contacts do.
void StackingSolver::weighUp(btCollisionObject** bodies, int numBodies)
{
    carriers_.clear();
    for (int i = 0; i < numBodies; ++i)
    {
        const int slot = slotOf(bodies[i]);
        if (slot < 0)
            continue;
        auto& body = *btRigidBody::upcast(bodies[i]);
        const btScalar mass = massOf(&body);
        const btScalar solveMass = load_[size_t(slot)] * CarriedShare;
        if (solveMass <= mass)
            continue;
        carriers_.push_back({&body, mass, body.getLocalInertia(), body.getTotalForce(), body.getTotalTorque()});
        const btScalar scale = solveMass / mass;
        body.setMassProps(solveMass, carriers_.back().inertia * scale);
        body.updateInertiaTensor();
        scaleForces(body, carriers_.back().force, carriers_.back().torque, scale);
    }
}

void StackingSolver::giveBack()
{
    for (const Carrier& carrier : carriers_)
    {
        carrier.body->setMassProps(carrier.mass, carrier.inertia);
        carrier.body->updateInertiaTensor();
        scaleForces(*carrier.body, carrier.force, carrier.torque, 1);
    }
}

void StackingSolver::dampRocking(btScalar step) const
{
    const btScalar share = 1 - std::exp(-RockingLoss * step);
    for (const Resting& contact : resting_)
    {
        btRigidBody* upper = solved(contact.upper);
        if (massOf(upper) == 0 || upper->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE ||
            contact.breadth < NarrowestFace)
            continue;
        btRigidBody* lower = massOf(contact.lower) > 0 ? solved(contact.lower) : nullptr;
        const btRigidBody* under = btRigidBody::upcast(contact.lower);
        // The normal points from the manifold's second body to its first.
        const btVector3 up = contact.manifold->getContactPoint(0).m_normalWorldOnB *
                             (contact.manifold->getBody0() == contact.upper ? 1 : -1);
        const btVector3 turn = upper->getAngularVelocity() - (under ? under->getAngularVelocity() : btVector3(0, 0, 0));
        const btVector3 rocking = turn - up * up.dot(turn);
        if (rocking.length2() < SIMD_EPSILON * SIMD_EPSILON)
            continue;
        // The turning impulse that slows the two bodies' rocking on each other by share, shared by their inertias.
        btMatrix3x3 yielding = upper->getInvInertiaTensorWorld();
        if (lower)
            yielding = yielding + lower->getInvInertiaTensorWorld();
        const btVector3 impulse = yielding.inverse() * rocking * -share;
        upper->applyTorqueImpulse(impulse);
        if (lower)
            lower->applyTorqueImpulse(-impulse);
    }
}

} // namespace Kavro::physics
