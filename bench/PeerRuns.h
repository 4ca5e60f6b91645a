#pragma once

// The engine against its peer on the same work, frame by frame in turn: several runs, each giving the median
// frame of either side; the figures are the medians over the runs with their ranges, printed with the
// machine's load over them (figures taken under load are comparable only as ratios).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace OrvaneBench
{

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// The machine's load average over the last minute; -1 when it cannot be read.
inline double MachineLoad()
{
    double load[1] = {-1.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct PeerFigures
{
    Spread engine, peer, ratio; // milliseconds per frame, and engine / peer, over the runs
    int runs = 0, frames = 0;
    double loadBefore = 0.0, loadAfter = 0.0; // the machine's load average as the runs began and ended
};

// Each side gets the frame's number and returns once the GPU has finished the frame. Which side goes first
// alternates from frame to frame, so that neither always inherits the other's leftovers.
inline PeerFigures AlternatedRuns(int runs, int frames, const std::function<void(int)>& engine,
                                  const std::function<void(int)>& peer)
{
    const auto timed = [](const std::function<void(int)>& side, int f, std::vector<double>& into) {
        const auto start = std::chrono::steady_clock::now();
        side(f);
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    std::vector<double> engineRuns, peerRuns, ratios;
    const double loadBefore = MachineLoad();
    for (int run = 0; run < runs; ++run)
    {
        std::vector<double> engineTimes, peerTimes;
        for (int f = 0; f < frames; ++f)
        {
            if (f % 2 == 0)
                timed(engine, f, engineTimes), timed(peer, f, peerTimes);
            else
                timed(peer, f, peerTimes), timed(engine, f, engineTimes);
        }
        engineRuns.push_back(SpreadOf(engineTimes).median);
        peerRuns.push_back(SpreadOf(peerTimes).median);
        ratios.push_back(engineRuns.back() / peerRuns.back());
    }
    return {SpreadOf(engineRuns), SpreadOf(peerRuns), SpreadOf(ratios), runs, frames, loadBefore, MachineLoad()};
}

// goal: the ratio wanted at most, 0 for none.
inline void PrintPeerFigures(const char* name, const PeerFigures& f, double goal)
{
    std::printf("%s: %.3f ms [%.3f-%.3f] against %.3f ms [%.3f-%.3f], ratio %.3f [%.3f-%.3f] "
                "(medians [ranges] of %d runs of %d frames, load %.1f-%.1f",
                name, f.engine.median, f.engine.low, f.engine.high, f.peer.median, f.peer.low, f.peer.high,
                f.ratio.median, f.ratio.low, f.ratio.high, f.runs, f.frames, f.loadBefore, f.loadAfter);
    if (goal > 0.0)
        std::printf("; goal <= %.2f", goal);
    std::printf(")\n");
}

} // namespace OrvaneBench
