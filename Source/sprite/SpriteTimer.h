#pragma once

#include <cstdint>

namespace Orvane
{

// The sprite's animations that keep a timer, one each; the corner offsets and corner colours have one
// a corner and are reached by index instead. Scripts see "get<Name>Timer" and "set<Name>Timer".
enum class SpriteTimer : uint8_t
{
    Fade,
    Move,
    Scale,
    Rotate,
    Transition,
    Shake,
    Scroll,
    ColorBalance,
    ColorHue,
    ColorSaturation,
    ColorBrightness,
    ColorGlow,
    NegaposiPower,
    MonochromePower,
    ShadingPower,
    RadialBlur,
    DirectionalBlur,
    Spline,
    Volume,
    Bezier,
    ColorLevel,
    Ripple,
    Raster,
    Lens,
    SplitAction,
    Count
};

} // namespace Orvane
