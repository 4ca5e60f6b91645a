#pragma once

#include <cstdint>

namespace Kavro
{

// How a quad, line, shadow, particle or 3D sprite meets what is already drawn. The number is kept as given:
// a number outside 0..5 draws as Normal but reads back unchanged.
enum class BlendMode : int32_t
{
    Replace = 0,
    Normal = 1,
    Add = 2,
    Subtract = 3,
    Multiply = 4,
    Screen = 5,
};

// A script's or a file's blend mode number; any number is kept (see above).
constexpr BlendMode blendModeOf(int64_t number)
{
    return BlendMode(int32_t(number));
}

} // namespace Kavro
