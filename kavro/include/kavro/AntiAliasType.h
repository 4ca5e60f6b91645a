#pragma once

#include <cstdint>

namespace Kavro
{

// Samples a pixel of the 3D scene. Any count between the named ones is a type of its own; 0 and 1 both
// draw one sample.
enum class AntiAliasType : int32_t
{
    Off = 0,
    Samples2 = 2,
    Samples4 = 4,
    Samples8 = 8,
    Samples16 = 16,
};

} // namespace Kavro
