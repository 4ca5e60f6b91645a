// The program's own new and delete, over malloc and free, counting every allocation and failing one on demand.
#include "Allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> allocations{0};
// The count at which an allocation fails; none while no FailingAllocation lives.
constexpr size_t NoFailure = ~size_t(0);
std::atomic<size_t> failAt{NoFailure};
std::atomic<bool> failureCame{false};
} // namespace

size_t OrvaneTest::allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

OrvaneTest::FailingAllocation::FailingAllocation(size_t allowed)
{
    failureCame = false;
    failAt = allocations.load() + allowed;
}

OrvaneTest::FailingAllocation::~FailingAllocation()
{
    failAt = NoFailure;
}

bool OrvaneTest::FailingAllocation::failed() const
{
    return failureCame;
}

void* operator new(size_t size)
{
    size_t at = allocations.fetch_add(1, std::memory_order_relaxed);
    if (at == failAt.load(std::memory_order_relaxed))
    {
        failAt = NoFailure;
        failureCame = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

// Out of line, so that the compiler does not see free() meet a pointer from new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
