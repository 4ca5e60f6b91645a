/*
 * Moves vector values between native methods and the numbered scratch floats of the machine's
 * host. Results go to the four slots starting at 14. An input vector is read from three slots
 * starting at 0 or at 3.
 */
#include "script/Squirrel/ScriptResults.h"

#include "script/CSquirrel.h"

namespace Orvane::Squirrel
{

namespace
{

// SQMATH_RET_1 among the host's scratch values.
constexpr int FirstResultValue = 14;
constexpr int ResultCount = 4;
// SQMATH_V3_1_X and SQMATH_V3_2_X among the host's scratch values.
constexpr int FirstInputVector = 0;
constexpr int SecondInputVector = 3;

} // namespace

void SetScriptResults(HSQUIRRELVM vm, std::initializer_list<float> values)
{
    CSquirrel* host = CSquirrel::of(vm);
    // Without a host nothing is written.
    if (!host)
        return;
    int at = 0;
    // Values past the fourth are dropped. For example, two values fill slots 14 and 15, and the
    // loop below sets 16 and 17 to 0.0.
    for (float value : values)
        if (at < ResultCount)
            host->mathValue(FirstResultValue + at++) = value;
    while (at < ResultCount)
        host->mathValue(FirstResultValue + at++) = 0.0f;
}

Kavro::Vector3D ScriptInputVector(HSQUIRRELVM vm, int n)
{
    CSquirrel* host = CSquirrel::of(vm);
    // Without a host, or for any n other than 1 or 2, the result is the default vector.
    if (!host || (n != 1 && n != 2))
        return {};
    const int at = n == 1 ? FirstInputVector : SecondInputVector;
    return {host->mathValue(at), host->mathValue(at + 1), host->mathValue(at + 2)};
}

} // namespace Orvane::Squirrel
