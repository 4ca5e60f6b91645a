#include "EntryName.h"

#include <kavro/Wpk2Format.h>

#include <algorithm>
#include <climits>

namespace
{

// Every '/'-separated part names a place one step further down: none is empty (a leading, doubled or
// trailing '/'), "." or "..".
bool StaysInside(std::string_view name)
{
    for (size_t start = 0; start <= name.size();)
    {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The longest part, NAME_MAX bytes: a name made elsewhere may hold a longer one within its 260 bytes.
bool PartsFit(std::string_view name)
{
    for (size_t start = 0; start <= name.size();)
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (end - start > NAME_MAX)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string EntryNameFault(std::string_view name)
{
    if (name.empty())
        return "is empty";
    if (name.size() > Kavro::Wpk2::MaxNameLength)
        return "is longer than " + std::to_string(Kavro::Wpk2::MaxNameLength) + " bytes";
    if (!StaysInside(name))
        return "leaves the directory";
    if (!PartsFit(name))
        return "has a part longer than " + std::to_string(NAME_MAX) + " bytes, the most a file name holds";
    if (name.find('\\') != std::string_view::npos)
        return "holds a backslash, which other systems read as a folder separator";
    return {};
}
