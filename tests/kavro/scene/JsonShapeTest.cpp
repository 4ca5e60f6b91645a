/*
 * Checks MeasureJson, which reports from JSON text its deepest nesting, a count of values, the
 * decoded size of the largest data URI and the number of objects in named arrays. Each test walks
 * a table of cases under SCOPED_TRACE so that a failure names its case. Malformed text, with
 * surplus closing brackets or an unclosed string, still yields counts rather than an error.
 */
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
    // The expected value counts equal the opening brackets plus the commas outside strings: the
    // members-and-elements case has three of each, giving 6, and the 16000-deep case has 16000
    // brackets and no commas.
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

// A data URI is measured by what it decodes to, and only as the value of a "uri" key.
TEST(JsonShapeTest, MeasuresTheLargestDataUri)
{
    struct Case
    {
        const char* what;
        std::string json;
        size_t largest;
    };
    // Four base64 characters decode to three bytes, so eight give 6. Padding "==" takes two off a
    // group ("AA==" is 1), and an unpadded tail of three characters gives 2.
    const Case cases[] = {
        {"none", "{\"buffers\":[{\"byteLength\":4}]}", 0},
        {"three bytes", "{\"uri\":\"data:application/octet-stream;base64,AAAA\"}", 3},
        {"one byte, padded", "{\"uri\":\"data:,AA==\"}", 1},
        {"two bytes, not padded", "{\"uri\" : \"data:,AAA\"}", 2},
        {"the largest of two", "[{\"uri\":\"data:,AAAAAAAA\"},{\"uri\":\"data:,AAAA\"}]", 6},
        {"a file's name", "{\"uri\":\"data.bin\"}", 0},
        {"under another key", "{\"extras\":\"data:,AAAAAAAA\"}", 0},
        {"a key that is not the uri's value", "{\"uri\":1,\"data:,AAAA\":2}", 0},
        {"after a uri of another type", "{\"uri\":[\"data:,AAAA\"]}", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MeasureJson(c.json).largestDataUri, c.largest);
    }
}

// The objects of the arrays named are counted where they stand, and nowhere else.
TEST(JsonShapeTest, CountsTheObjectsOfTheArraysNamed)
{
    // Each name's count lands in elements at its own index. The first counts objects in the
    // outermost object's "nodes" array, the second objects in the "channels" arrays within its
    // "animations".
    const JsonArrayName counted[] = {{"nodes", {}}, {"animations", "channels"}};
    struct Case
    {
        const char* what;
        std::string json;
        size_t nodes, channels;
    };
    const Case cases[] = {
        {"none", "{\"asset\":{}}", 0, 0},
        {"three nodes", "{\"nodes\":[{},{\"children\":[1]},{}]}", 3, 0},
        {"values that are not objects", "{\"nodes\":[1,[],\"{}\"]}", 0, 0},
        {"channels of two animations",
         "{\"animations\":[{\"channels\":[{},{}],\"samplers\":[{}]},{\"channels\":[{}]}]}", 0, 3},
        {"nodes below the outermost object", "{\"extras\":{\"nodes\":[{},{}]}}", 0, 0},
        {"channels outside animations", "{\"nodes\":[{\"channels\":[{}]}],\"channels\":[{}]}", 1, 0},
        {"a key in a string", "{\"a\":\"nodes\",\"b\":[{}]}", 0, 0},
        {"the outermost value an array", "[{\"nodes\":[{}]}]", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const JsonShape shape = MeasureJson(c.json, counted);
        // There is one count per name, in the order given, even when nothing was found.
        ASSERT_EQ(shape.elements.size(), 2u);
        EXPECT_EQ(shape.elements[0], c.nodes);
        EXPECT_EQ(shape.elements[1], c.channels);
    }
}

} // namespace
