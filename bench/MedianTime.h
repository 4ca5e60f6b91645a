#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace OrvaneBench
{

// Runs f runs times and gives the median wall time of one run in microseconds.
template <class F> double MedianMicroseconds(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace OrvaneBench
