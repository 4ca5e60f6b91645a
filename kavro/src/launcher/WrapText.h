#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

// The lines text shows as in a box width wide: each of its own lines (ended by LF or CR LF) is broken at
// spaces only, never inside a token, so a version number or a device name stays whole. A token wider than
// the box on its own is the one thing broken inside, between characters, where it must be. measure gives
// the width of a piece of text.
std::vector<std::string> WrapAtSpaces(std::string_view text, float width,
                                      const std::function<float(std::string_view)>& measure);

} // namespace Kavro
