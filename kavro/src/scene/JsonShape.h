#pragma once

#include <cstddef>
#include <string_view>

namespace Kavro
{

// What a JSON text would cost a parser that builds it whole: how deep its arrays and objects nest, how
// many values it holds (each array, object and member or element), and the most bytes one data URI under a
// "uri" key decodes to. Read in one pass without recursion, so a text of any shape can be measured before
// it is handed to a recursive parser. Strings are skipped with their escapes; nothing else is checked (the
// parser checks the text).
struct JsonShape
{
    size_t depth = 0;
    size_t values = 0;
    size_t largestDataUri = 0;
};

JsonShape MeasureJson(std::string_view text);

} // namespace Kavro
