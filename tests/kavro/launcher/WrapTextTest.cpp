// The launcher's information box breaks lines between tokens only.
#include "launcher/WrapText.h"

#include <gtest/gtest.h>

using Kavro::WrapAtSpaces;
using Lines = std::vector<std::string>;

namespace
{

// Ten units a byte: a box of width 100 holds ten characters.
float measure(std::string_view text)
{
    return float(text.size()) * 10.0f;
}

} // namespace

TEST(WrapText, LinesBreakBetweenTokensAndNeverInsideOne)
{
    const struct
    {
        const char* text;
        Lines lines;
    } cases[] = {
        // A version keeps its dots and dashes together on the next line.
        {"Linux 6.18.44-fc", {"Linux", "6.18.44-fc"}},
        {"OS Linux 6.18.44\r\nCPU x86", {"OS Linux", "6.18.44", "CPU x86"}},
        {"a b c d e f", {"a b c d e", "f"}},
        {"exactly10c", {"exactly10c"}},
        // Spaces in a row are one break; an empty line stays a line.
        {"one   two\n\nthree", {"one two", "", "three"}},
        // Only a token wider than the box on its own is cut, after as many characters as fit.
        {"a 0123456789abc z", {"a", "0123456789", "abc z"}},
        // Between whole UTF-8 characters (here three bytes each: three fit in 100).
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88", {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "\xE3\x81\x88"}},
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapAtSpaces(c.text, 100.0f, measure), c.lines) << c.text;
}
