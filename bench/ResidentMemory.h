#pragma once

#include <cstddef>
#include <fstream>
#include <malloc.h>
#include <string>

namespace OrvaneBench
{

// The process's resident set in KB (0 when /proc cannot tell); another process's with its status file.
inline long ResidentKb(const std::string& statusFile = "/proc/self/status")
{
    std::ifstream status(statusFile);
    std::string key;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Bytes the allocator has handed out and not yet taken back, in every arena and in chunks of their own
// mappings: what a program holds, whatever the allocator keeps resident for reuse.
inline size_t LiveHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace OrvaneBench
