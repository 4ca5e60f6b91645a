#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kavro
{

// A name read from a file (an archive's entry, a file's own name) as a terminal line may hold it: control
// bytes, the backslash and bytes that are not valid UTF-8 (C1 controls included) become escapes ("\n", "\\",
// "\x1b"), so the name cannot end the line, move the cursor or change colours. Other text stands unchanged.
std::string PrintableName(std::string_view name);

// The bytes of a name that a line shows (a file's, an object's, a command's, a key's): a game's names are a
// few dozen bytes, while a string a script makes may be gigabytes.
inline constexpr size_t ShownNameBytes = 128;

// The start of text, at most limit bytes, cut where a character starts. Reads no byte of text past limit.
std::string_view CutText(std::string_view text, size_t limit);

// A name as a line shows it: whole up to limit bytes; past it, its first limit bytes (cut where a character
// starts) and "… (longer than 128 bytes)" (the limit's number). Either way escaped as PrintableName escapes it:
// every line that copies a name shows it through here.
std::string ShownName(std::string_view name, size_t limit = ShownNameBytes);

// A line's text built of shown names (a subject, a reason), cut as ShownName cuts a name: control bytes and bytes
// that are not UTF-8 escaped, whatever else it copied, but the backslash kept, which opens the names' escapes.
std::string ShownLine(std::string_view text, size_t limit);

// The name as ShownName shows it, in double quotes: how every line quotes a name.
std::string QuotedName(std::string_view name);

// A count and its noun as a line says them: "1 byte", "2 bytes", "0 files".
std::string CountOf(uint64_t count, std::string_view one, std::string_view many);

} // namespace Kavro
