#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Orvane
{

// The name among names that typed most likely meant: the fewest letters changed, added, dropped or swapped
// (case ignored), and close enough to be a slip; the first in alphabetical order among equals. Empty when
// none is close. Costs what a short typed name costs, whatever its length: only names near it in length are
// compared, each within the slip's reach. cellsComputed, when given, counts the comparison's steps.
std::string NearestName(const std::string& typed, const std::vector<std::string>& names,
                        size_t* cellsComputed = nullptr);

} // namespace Orvane
