#pragma once

#include <cstdint>

namespace Orvane
{

// The sprite's animated properties that keep a timer, one each (a row each in CSprite::property); the corner
// offsets and corner colours have one a corner and are reached by index instead.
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
