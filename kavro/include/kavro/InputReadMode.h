#pragma once

#include <cstdint>

namespace Kavro
{

// How a key or button is read: held now, or only on the frame it went down.
enum class InputReadMode : uint8_t
{
    Held = 0,
    WentDown = 1,
};

// A script's read mode: 0 reads held, any other number reads the frame it went down.
constexpr InputReadMode inputReadModeOf(int64_t number)
{
    return number == 0 ? InputReadMode::Held : InputReadMode::WentDown;
}

} // namespace Kavro
