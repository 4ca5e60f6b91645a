#pragma once

#include <cstddef>

namespace OrvaneTest
{

// How many times the program has allocated with new so far: a test compares two readings to show that a
// stretch of work allocates nothing.
size_t allocationCount();

// While one lives, the allocation with new that comes after allowed more throws std::bad_alloc, once: memory
// running out at one chosen step of the work that follows.
class FailingAllocation
{
public:
    explicit FailingAllocation(size_t allowed);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether that allocation came (and failed).
    bool failed() const;
};

} // namespace OrvaneTest
