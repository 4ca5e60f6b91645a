#pragma once

#include <cstdint>

namespace Orvane
{

// One frame of the 60-per-second clock the frame speed counts in.
inline constexpr float MillisecondsPerFrame = 16.666666f;

// The frame clock the interpolators advance by. The curves sit below the application, so the application
// installs the reader; without one, or while the reader answers false, no interpolator moves.
struct CurveFrame
{
    uint32_t milliTime = 0;
    float frameSpeed = 1.0f;
    float frameTimeCap = 0.0f;
};

using CurveClockReader = bool (*)(CurveFrame& frame);

void setCurveClock(CurveClockReader reader);
bool readCurveClock(CurveFrame& frame);

} // namespace Orvane
