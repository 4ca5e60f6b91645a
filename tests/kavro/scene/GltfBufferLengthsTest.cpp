/*
 * Checks ScanGltfBufferLengths, which scans a glTF JSON text and, when it accepts it, gives the
 * number of buffers and, for each buffer whose bytes must lie in the binary chunk, its index, its
 * length and where that length's digits lie in the text. The first test walks a table of accepted
 * texts and compares every reported entry against the table. The second test lists texts that must
 * give no value at all, so that a full parser handles them instead.
 */
#include "scene/GltfBufferLengths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavro;

namespace
{

// One accepted text and what its scan must report.
struct ScanCase
{
    // Label passed to SCOPED_TRACE, so a failure names its case.
    const char* what;
    std::string json;
    // Every buffer in the text, URI or not: in "after a file by URI" it is 2 while only buffer 1
    // appears in inChunk.
    size_t count;
    // Per buffer the binary chunk holds: its number and length.
    std::vector<std::pair<size_t, uint64_t>> inChunk;
};

// Texts the scan reads: every length it gives lies in the text where it says.
TEST(GltfBufferLengths, PlainTextsGiveTheBuffersWithoutAUri)
{
    // 9999999999999999999 still fits in uint64_t, whose largest value is 18446744073709551615; the
    // second test's 18446744073709551616 is one past it and must be refused.
    const std::vector<ScanCase> cases = {
        {"one chunk buffer", R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":2281276}]})", 1, {{0, 2281276}}},
        {"after a file by URI", R"({"buffers":[{"uri":"a.bin","byteLength":10},{"byteLength":4}]})", 2, {{1, 4}}},
        {"an empty URI", R"({"buffers":[{"byteLength":8,"uri":""}]})", 1, {{0, 8}}},
        {"a URI that is not a string", R"({"buffers":[{"uri":7,"byteLength":8}]})", 1, {{0, 8}}},
        {"a data URI", R"({"buffers":[{"uri":"data:application/octet-stream;base64,AAAA","byteLength":3}]})", 1, {}},
        {"spaces everywhere", "{ \"buffers\" :\n\t[ { \"byteLength\" : 12 , \"name\" : \"b\" } ] }\n  ", 1, {{0, 12}}},
        {"brackets and quotes inside strings and other members",
         R"({"asset":{"x":"]}[{\"","y":[1,{"z":"}"}]},"buffers":[{"extras":{"a":[1,{"b":"]"}]},"byteLength":8}]})", 1,
         {{0, 8}}},
        {"the keys inside strings and nested objects",
         R"({"asset":{"generator":"\"buffers\":[{\"byteLength\":9}]"},"buffers":[{"name":"\"byteLength\":9",)"
         R"("extras":{"byteLength":7,"uri":"x.bin"},"byteLength":4}]})",
         1, {{0, 4}}},
        {"a string ending in an escaped backslash",
         R"({"asset":{"a":"\\"},"buffers":[{"name":"\\","byteLength":5}]})", 1, {{0, 5}}},
        {"escaped keys away from the buffers", R"({"asset":{"\u0062uffers":[{"byteLength":9}]},"buffers":[{"byteLength":4}]})",
         1, {{0, 4}}},
        {"no buffers", R"({"asset":{"version":"2.0"}})", 0, {}},
        {"buffers not an array", R"({"buffers":{"byteLength":4}})", 0, {}},
        {"no buffer", R"({"buffers":[]})", 0, {}},
        {"the largest length", R"({"buffers":[{"byteLength":9999999999999999999}]})", 1, {{0, 9999999999999999999u}}},
        {"zero", R"({"buffers":[{"byteLength":0}]})", 1, {{0, 0}}},
    };
    for (const ScanCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An empty optional means refusal, so every case here must produce a value, even "no
        // buffer" with its empty list.
        const auto scan = ScanGltfBufferLengths(c.json);
        ASSERT_TRUE(scan.has_value());
        EXPECT_EQ(scan->count, c.count);
        // Asserted before the loop, so a shorter scan result is never indexed past its end.
        ASSERT_EQ(scan->inChunk.size(), c.inChunk.size());
        for (size_t k = 0; k < c.inChunk.size(); ++k)
        {
            const ChunkBufferLength& b = scan->inChunk[k];
            EXPECT_EQ(b.buffer, c.inChunk[k].first);
            EXPECT_EQ(b.length, c.inChunk[k].second);
            // at and digits must mark exactly the number's text: for "zero" that is one character,
            // "0", and for the one chunk buffer the seven characters "2281276".
            EXPECT_EQ(c.json.substr(b.at, b.digits), std::to_string(c.inChunk[k].second));
        }
    }
}

// Texts a parser might read otherwise than a plain scan, or that no parser takes: left to the parser.
TEST(GltfBufferLengths, TextsOfAnotherShapeGiveNothing)
{
    // Each pair is a label and a text.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an escaped key among the buffers", R"({"buffers":[{"byte\u004Cength":8}]})"},
        {"an escaped top-level key", R"({"\u0062uffers":[{"byteLength":8}],"buffers":[{"byteLength":4}]})"},
        {"buffers twice", R"({"buffers":[{"byteLength":8}],"buffers":[{"byteLength":4}]})"},
        {"a length twice", R"({"buffers":[{"byteLength":8,"byteLength":4}]})"},
        {"a URI twice", R"({"buffers":[{"uri":"a.bin","uri":"","byteLength":8}]})"},
        {"a fraction", R"({"buffers":[{"byteLength":8.0}]})"},
        {"an exponent", R"({"buffers":[{"byteLength":8e3}]})"},
        {"a sign", R"({"buffers":[{"byteLength":-8}]})"},
        {"a leading zero", R"({"buffers":[{"byteLength":08}]})"},
        {"a string", R"({"buffers":[{"byteLength":"8"}]})"},
        {"more digits than 64 bits hold", R"({"buffers":[{"byteLength":18446744073709551616}]})"},
        {"a buffer that is not an object", R"({"buffers":[8]})"},
        {"a chunk buffer without a length", R"({"buffers":[{"name":"b"}]})"},
        {"not an object", R"([{"buffers":[{"byteLength":8}]}])"},
        {"a byte order mark", "\xEF\xBB\xBF{\"buffers\":[{\"byteLength\":8}]}"},
        {"cut inside a string", R"({"buffers":[{"uri":"a.b)"},
        {"cut inside the buffers", R"({"buffers":[{"byteLength":8})"},
        {"cut inside another member", R"({"asset":{"version":[1,2)"},
        {"empty", ""},
    };
    // These texts must give no value at all, not a value with an empty list.
    for (const auto& [what, json] : cases)
        EXPECT_FALSE(ScanGltfBufferLengths(json).has_value()) << what;
}

} // namespace
