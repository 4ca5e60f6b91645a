#include "scene/JsonShape.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kavro;

namespace
{

// Brackets and commas inside strings, escaped quotes among them, are text, not structure.
TEST(JsonShapeTest, CountsStructureOutsideStrings)
{
    struct Case
    {
        const char* what;
        std::string json;
        size_t depth, values;
    };
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"one object", "{}", 1, 1},
        {"members and elements", "{\"a\":[1,2,3],\"b\":{\"c\":null}}", 2, 6},
        {"brackets in a string", "{\"a\":\"[[[{,,,\"}", 1, 1},
        {"escaped quote keeps the string open", "{\"a\":\"\\\"[[[\"}", 1, 1},
        {"escaped backslash closes it", "{\"a\":\"\\\\\",\"b\":[[]]}", 3, 4},
        {"deep", std::string(16000, '[') + std::string(16000, ']'), 16000, 16000},
        {"closed more than opened", "]]]{", 1, 1},
        {"string left open", "[\"[[[", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const JsonShape shape = MeasureJson(c.json);
        EXPECT_EQ(shape.depth, c.depth);
        EXPECT_EQ(shape.values, c.values);
    }
}

} // namespace
