/*
 * Exports createWorld under an unmangled, visible name so the loader can look it up.
 */
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorldFactory.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) Kavro::IPhysicsWorld* KavroPhysicsCreateWorld()
{
    return Kavro::physics::createWorld();
}

// A signature that drifts from the loader's pointer type fails the build.
static_assert(std::is_same_v<decltype(&KavroPhysicsCreateWorld), Kavro::physics::CreateWorldEntry>);
