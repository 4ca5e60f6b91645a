#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace Kavro::physics
{

// Bullet's sequential-impulse solver, with a body that carries much heavier ones weighed up for the solve.
//
// The solver's rounds share a contact's impulse out between its two bodies by their masses: a box under
// one a hundred times its mass passes a hundredth of the load on to the floor in a round, so the heavy box
// sinks into it, and the light one, pressed from both sides by what is not yet balanced, is squeezed out
// sideways. For the solve of each step, every body weighs at least a quarter of the load it carries: the
// bodies resting on it (their contact facing within 60 degrees of up), with what they carry, each shared
// out among the bodies it rests on. Every contact of a stack then joins masses the rounds settle, whatever
// the masses. Outside the solve each body keeps its own mass, so it falls, slides and is thrown as itself;
// only the bodies above find it harder to push aside than they should. A box resting on a face much
// narrower than itself (a crate on a phone) is carried as the heavier body it is in rocking on it. After
// the solve, a box's rocking on a face it rests on is slowed (dampRocking).
class StackingSolver : public btSequentialImpulseConstraintSolver
{
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override;

private:
    // A contact of a body resting on another (either of which may be static).
    struct Resting
    {
        const btCollisionObject* upper;
        const btCollisionObject* lower;
        // The upper body's mass as the contact carries it (rockingWeight).
        btScalar weight;
        const btPersistentManifold* manifold;
        // How far across its points reach (breadthOf), found once for the weighing and the damping.
        btScalar breadth;
    };
    // A body weighed up for the solve, and what it is given back afterwards.
    struct Carrier
    {
        btRigidBody* body;
        btScalar mass;
        btVector3 inertia, force, torque;
    };

    // Whether a body rests on one much lighter.
    bool findResting(btPersistentManifold** manifolds, int numManifolds);
    // The load on each body: a pass takes what the bodies above carried in the pass before, so a column
    // passes its weight down one body a pass.
    void weighLoads(btCollisionObject** bodies, int numBodies);
    void weighUp(btCollisionObject** bodies, int numBodies);
    void giveBack();
    // Slows each box resting on a face in its rocking on what holds it, by the step's share of RockingLoss.
    void dampRocking(btScalar step) const;
    // The body's slot in the arrays below, or -1 for one the solve does not move.
    int slotOf(const btCollisionObject* object) const;

    // Kept between steps so that a step allocates nothing once they have grown.
    std::vector<Resting> resting_;
    // By the world's object index.
    std::vector<int> supports_;
    std::vector<btScalar> load_, nextLoad_;
    std::vector<Carrier> carriers_;
};

} // namespace Kavro::physics
