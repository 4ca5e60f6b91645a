#pragma once

#include <string>
#include <vector>

namespace Orvane
{

// The name among names that typed most likely meant: the fewest letters changed, added, dropped or swapped
// (case ignored), and close enough to be a slip; the first in alphabetical order among equals. Empty when
// none is close.
std::string NearestName(const std::string& typed, const std::vector<std::string>& names);

} // namespace Orvane
