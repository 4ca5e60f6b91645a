#pragma once

#include <btBulletDynamicsCommon.h>

namespace Kavro::physics
{

class BalancedBoxes;

// A world, its bodies and its steps fitted to the props of a scene, 1 cm to 2 m (a phone, a book, a crate,
// a stack of cubes): Bullet's own settings suit bodies of a metre and more. The library's worlds and the
// benchmark's bare Bullet are set up through these same calls.

// The contact pairs of boxes, cylinders and capsules, the solver's work, the sweeps of fast bodies and the
// check that keeps balancing boxes awake (balance outlives the world). The world's solver is a
// StackingSolver.
void fitWorldToProps(btDiscreteDynamicsWorld& world, btCollisionDispatcher& dispatcher, BalancedBoxes& balance);

// The speeds under which the body may fall asleep, the resistance to its roll and spin (a ball, a cylinder
// or a capsule) and the sweep of a step that moves it far.
void fitBodyToProps(btRigidBody& body);

// The shortest side of the box round the body in its own space.
btScalar thinnestSide(const btCollisionObject& body);

// How many equal parts each fixed step of the world is split into: 1, 2 or 4, fewer the thicker the
// world's thinnest moving body.
int stepParts(const btCollisionWorld& world);

} // namespace Kavro::physics
