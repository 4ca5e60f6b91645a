#pragma once

#include <kavro/IPhysicsWorld.h>

namespace Kavro::physics
{

// The physics module's entry: physics::createWorld, found by name when the first world is made.
using CreateWorldEntry = IPhysicsWorld* (*)();
inline constexpr const char* CreateWorldEntryName = "KavroPhysicsCreateWorld";

} // namespace Kavro::physics
