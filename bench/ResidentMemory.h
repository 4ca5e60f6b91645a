#pragma once

#include <cstddef>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>

namespace OrvaneBench
{

// A number of the process's status file (such as "Threads:"; KB for sizes); 0 when /proc cannot tell.
// Another process's with its status file.
inline long StatusValue(const std::string& wanted, const std::string& statusFile = "/proc/self/status")
{
    std::ifstream status(statusFile);
    std::string key;
    while (status >> key)
    {
        if (key == wanted)
        {
            long value = 0;
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// The process's resident set in KB (0 when /proc cannot tell); another process's with its status file.
inline long ResidentKb(const std::string& statusFile = "/proc/self/status")
{
    return StatusValue("VmRSS:", statusFile);
}

// Bytes the allocator has handed out and not yet taken back, in every arena and in chunks of their own
// mappings: what a program holds, whatever the allocator keeps resident for reuse.
inline size_t LiveHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Pages the process has faulted in so far without reading a file (fresh or returned memory touched again),
// over all of its threads.
inline long MinorPageFaults()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : 0;
}

} // namespace OrvaneBench
