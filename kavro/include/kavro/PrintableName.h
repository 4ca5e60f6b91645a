#pragma once

#include <string>
#include <string_view>

namespace Kavro
{

// A name read from a file (an archive's entry, a file's own name) as a terminal line may hold it: control
// bytes, the backslash and bytes that are not valid UTF-8 (C1 controls included) become escapes ("\n", "\\",
// "\x1b"), so the name cannot end the line, move the cursor or change colours. Other text stands unchanged.
std::string PrintableName(std::string_view name);

} // namespace Kavro
