#pragma once

#include <string>
#include <string_view>

// Why an archive may not hold this entry name, worded to follow "the name" ("leaves the directory"), or
// empty when it may. Pack refuses to store such a name and extract to write one, so every archive pack makes
// extracts. A sound name is a path below the archive's folder in '/'-separated parts, none empty, "." or
// "..", each at most 255 bytes (the longest file name), of at most 260 bytes in all, with no backslash:
// archives made on other systems use it as a separator, so a name holding one would become another path
// there, and extracting it as a separator here would change the name the engine looks up.
std::string EntryNameFault(std::string_view name);
