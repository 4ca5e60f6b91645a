/*
 * Holds the single installed clock reader; with none installed, each read fails and no
 * interpolator moves.
 */
#include "curve/CurveClock.h"

namespace Orvane
{

namespace
{
CurveClockReader clockReader = nullptr;
} // namespace

void setCurveClock(CurveClockReader reader)
{
    clockReader = reader;
}

bool readCurveClock(CurveFrame& frame)
{
    return clockReader && clockReader(frame);
}

} // namespace Orvane
