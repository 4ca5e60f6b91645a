#pragma once

#include <fstream>
#include <string>

namespace OrvaneBench
{

// The process's resident set in KB (0 when /proc cannot tell).
inline long ResidentKb()
{
    std::ifstream status("/proc/self/status");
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

} // namespace OrvaneBench
