/*
 * Installs a counting allocator for Bullet once: each block's usable size, as malloc reports it,
 * is added on allocation and taken off on release, in one atomic total any thread may read.
 */
#include "physics/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace Kavro::physics
{

namespace
{

std::atomic<int64_t> inUse{0};

void* allocate(size_t size)
{
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    // The usable size, not the size asked for, so release takes off exactly what was added.
    inUse += int64_t(malloc_usable_size(block));
    return block;
}

void release(void* block)
{
    if (!block)
        return;
    inUse -= int64_t(malloc_usable_size(block));
    std::free(block);
}

} // namespace

void CountBulletMemory()
{
    static std::once_flag installed;
    std::call_once(installed, [] { btAlignedAllocSetCustom(allocate, release); });
}

int64_t BulletMemoryInUse()
{
    return inUse.load();
}

} // namespace Kavro::physics
