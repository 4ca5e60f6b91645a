#pragma once

// How far the engine's picture lies from its peer's: both read back as 32-bit words of four 8-bit channels.

#include <kavro/ImageCodec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// The engine's picture against its peer's, both 0xAARRGGBB words of width x height, top row first: prints
// the difference and, with ORVANE_BENCH_SAVE=dir and a stem, writes both as dir/<stem>-engine.png and
// -peer.png. False, with the reason on stderr, when a pixel lies further off than the tolerance (or the
// pictures differ in size): the two then do different work and no ratio of theirs means anything.
inline bool CheckPictures(const char* name, const char* stem, int width, int height,
                          const std::vector<uint32_t>& engine, const std::vector<uint32_t>& peer, int tolerance,
                          uint32_t ignored = 0)
{
    const PixelDifference d = ComparePixels(engine, peer, tolerance, ignored);
    PrintPixelDifference(name, d, tolerance);
    if (const char* folder = std::getenv("ORVANE_BENCH_SAVE"); folder && stem)
    {
        const std::string path = std::string(folder) + "/" + stem;
        const size_t pixels = size_t(width) * size_t(height);
        const bool written = engine.size() == pixels && peer.size() == pixels &&
                             Kavro::WritePng(path + "-engine.png", width, height, engine.data()) &&
                             Kavro::WritePng(path + "-peer.png", width, height, peer.data());
        std::printf("%s: %s-engine.png and %s-peer.png %s\n", name, path.c_str(), path.c_str(),
                    written ? "written" : "NOT written");
    }
    if (d.beyond == 0 && d.sameSize && !engine.empty())
        return true;
    std::fprintf(stderr,
                 "FAILED: %s: the peer's picture is not the engine's (%zu pixels beyond the tolerance of %d%s); "
                 "its timings compare different work\n",
                 name, d.beyond, tolerance, d.sameSize ? "" : ", different sizes");
    return false;
}

} // namespace OrvaneBench
