#pragma once

#include <functional>
#include <string>

namespace OrvaneTest
{

// The process's address space in bytes (VmSize), 0 when /proc cannot tell.
long long AddressSpace();

// What run gives in a child process whose address space may grow by at most room bytes more; "signal N" when
// the child dies of one. The child is a fork of this process: run uses no other thread's work (a GL context,
// a module not yet loaded).
std::string UnderAddressLimit(long long room, const std::function<std::string()>& run);

} // namespace OrvaneTest
