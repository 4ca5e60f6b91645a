#pragma once

#include <cstdint>
#include <span>

namespace Orvane
{

// The program's own pictures (PNG files), written at build time by orvane-launcher-art and compiled in:
// the launcher's picture and the window's large and small icons.
std::span<const uint8_t> builtInLauncherPicture();
std::span<const uint8_t> builtInLargeIcon();
std::span<const uint8_t> builtInSmallIcon();

} // namespace Orvane
