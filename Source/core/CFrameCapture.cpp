/*
 * Saves chosen frames as image files, asks the program to quit after a set frame, and prints a
 * one-time timestamp at the first present, all configured from environment variables read once at
 * construction. frameDrawn must be called once per drawn frame, since it keeps the frame count,
 * and framePresented once per present.
 */
#include "core/CFrameCapture.h"

#include <kavro/ICore.h>
#include <kavro/IRenderDevice.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace Orvane
{

CFrameCapture::CFrameCapture()
{
    if (const char* frames = std::getenv("ORVANE_CAPTURE_FRAMES")) captures = parseFrames(frames);
    if (const char* last = std::getenv("ORVANE_FRAME_LIMIT"))
        limit = uint32_t(std::strtoul(last, nullptr, 10));
    // Only the exact value "1" turns the stamp on; "true" or "01" leave it off.
    if (const char* stamp = std::getenv("ORVANE_PRESENT_STAMP")) stampPending = std::strcmp(stamp, "1") == 0;
}

std::map<uint32_t, std::string> CFrameCapture::parseFrames(const std::string& text)
{
    std::map<uint32_t, std::string> frames;
    std::istringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, ';'))
    {
        const size_t colon = pair.find(':');
        // Skips a pair with no frame number before the colon, no colon, or no path after it.
        if (colon == 0 || colon == std::string::npos || colon + 1 == pair.size()) continue;
        char* end = nullptr;
        const unsigned long number = std::strtoul(pair.c_str(), &end, 10);
        // The number must end exactly at the colon and be nonzero: "31:/tmp/a.png" gives 31 →
        // "/tmp/a.png", while "3x:/a" and "0:/a" are skipped.
        if (end != pair.c_str() + colon || number == 0 || number > UINT32_MAX) continue;
        // For a repeated frame number, the later pair replaces the earlier one.
        frames[uint32_t(number)] = pair.substr(colon + 1);
    }
    return frames;
}

void CFrameCapture::frameDrawn(Kavro::IRenderDevice& device, Kavro::ICore& core)
{
    // With nothing to capture and no limit, frames are not even counted.
    if (captures.empty() && limit == 0) return;
    ++frame;
    if (auto it = captures.find(frame); it != captures.end())
        if (device.saveTexture(it->second.c_str(), nullptr, 0) < 0)
            std::fprintf(stderr, "orvane: frame %u could not be saved to %s\n", frame, it->second.c_str());
    // The quit is posted only on the frame equal to the limit.
    if (limit != 0 && frame == limit) core.postQuitMessage(0);
}

void CFrameCapture::framePresented()
{
    if (!stampPending) return;
    // Cleared before printing, so only the first present prints.
    stampPending = false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are combined into one nanosecond count, e.g. 2 s + 500 ns gives
    // 2000000500.
    std::fprintf(stderr, "orvane-first-present %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

} // namespace Orvane
