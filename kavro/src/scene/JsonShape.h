#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace Kavro
{

// What a JSON text would cost a parser that builds it whole: how deep its arrays and objects nest, how
// many values it holds (each array, object and member or element), and the most bytes one data URI under a
// "uri" key decodes to; and the objects a parser turns into records of their own: for each of the arrays
// named, the objects in it. Read in one pass without recursion, so a text of any shape can be measured before
// it is handed to a recursive parser. Strings are skipped with their escapes; nothing else is checked (the
// parser checks the text).
struct JsonShape
{
    size_t depth = 0;
    size_t values = 0;
    size_t largestDataUri = 0;
    std::vector<size_t> elements; // one count for each array named
};

// An array by the keys leading to it: one of the outermost object ({"nodes", {}}), or one of an object in
// such an array ({"animations", "channels"}).
struct JsonArrayName
{
    std::string_view outer, inner;
};

JsonShape MeasureJson(std::string_view text, std::span<const JsonArrayName> counted = {});

} // namespace Kavro
