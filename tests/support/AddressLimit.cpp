/*
 * Reads the process's virtual size from the VmSize line of /proc/self/status, which is in kB and
 * is scaled to bytes. It then runs work in a forked child whose address space is capped at its own
 * current size plus room, so allocations past that fail only in the child.
 */
#include "support/AddressLimit.h"

#include "support/ChildProcess.h"

#include <sys/resource.h>

#include <fstream>

namespace OrvaneTest
{

long long AddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long long kb = 0;
    while (status >> key)
    {
        if (key == "VmSize:")
        {
            status >> kb;
            return kb * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

std::string UnderAddressLimit(long long room, const std::function<std::string()>& run)
{
    return InChildProcess([&] {
        // The child measures itself, and the soft and hard limits both get current size plus room,
        // so the soft limit cannot be raised past it.
        const rlimit limit{rlim_t(AddressSpace() + room), rlim_t(AddressSpace() + room)};
        ::setrlimit(RLIMIT_AS, &limit);
        return run();
    });
}

} // namespace OrvaneTest
