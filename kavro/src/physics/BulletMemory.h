#pragma once

#include <cstdint>

namespace Kavro::physics
{

// Sends every allocation Bullet makes through the engine's own: counted, and failing with std::bad_alloc
// (a script error in the call that made it) instead of handing Bullet a null pointer it would use.
// Called before the first world is built; later calls do nothing.
void CountBulletMemory();
// Bytes Bullet holds for every world together.
int64_t BulletMemoryInUse();

} // namespace Kavro::physics
