#pragma once

// How far the engine's picture lies from its peer's: both read back as 32-bit words of four 8-bit channels.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace OrvaneBench
{

struct PixelDifference
{
    int largest = 0;          // the largest difference of one channel
    size_t differing = 0;     // pixels that differ at all
    size_t beyond = 0;        // pixels with a channel further off than the tolerance
    bool sameSize = true;
};

// ignored: bits of each word left out (the alpha byte of a target that reads back opaque on one side only).
inline PixelDifference ComparePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance,
                                     uint32_t ignored = 0)
{
    PixelDifference d;
    d.sameSize = a.size() == b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const uint32_t x = a[i] & ~ignored, y = b[i] & ~ignored;
        if (x == y)
            continue;
        ++d.differing;
        int largest = 0;
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int(x >> shift & 0xFF) - int(y >> shift & 0xFF)));
        d.largest = std::max(d.largest, largest);
        d.beyond += largest > tolerance ? 1 : 0;
    }
    return d;
}

inline void PrintPixelDifference(const char* name, const PixelDifference& d, int tolerance)
{
    std::printf("%s pixels: %zu differ, by at most %d; %zu beyond the tolerance of %d%s\n", name, d.differing,
                d.largest, d.beyond, tolerance, d.sameSize ? "" : " (the pictures differ in size)");
}

} // namespace OrvaneBench
