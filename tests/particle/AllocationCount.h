#pragma once

#include <cstddef>

namespace OrvaneTest
{

// How many times the program has allocated with new so far: a test compares two readings to show that a
// stretch of work allocates nothing.
size_t allocationCount();

} // namespace OrvaneTest
