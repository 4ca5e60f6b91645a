#pragma once

#include "core/ColourBytes.h"

#include <cstdint>

namespace Orvane::Squirrel
{

// A script's colour component (1.0 = full) as a byte: scaled by 255, truncated toward zero, and only
// the low eight bits kept, so 2.0 gives 254. A value beyond the integer range gives 0.
inline uint8_t scriptColourByte(float component)
{
    const float scaled = component * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return uint8_t(uint32_t(int32_t(scaled)));
}

// A script's red, green and blue components as an opaque colour.
inline ColourBytes opaqueScriptColour(float red, float green, float blue)
{
    ColourBytes colour;
    colour.red = scriptColourByte(red);
    colour.green = scriptColourByte(green);
    colour.blue = scriptColourByte(blue);
    colour.alpha = 255;
    return colour;
}

} // namespace Orvane::Squirrel
