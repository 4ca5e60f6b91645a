// The CSV reader: quotes protect line ends only, every comma splits, a zero byte ends the text, and a last
// line without a line feed is a row too.
#include "ModelFixture.h"

#include "core/TextEncoding.h"
#include "model/CCSVLoader.h"

#include <kavro/Limits.h>

#include <filesystem>

using namespace OrvaneTest;
using Orvane::CCSVLoader;

namespace
{

using Rows = std::vector<std::vector<std::string>>;

Rows parse(const std::string& text)
{
    CCSVLoader loader;
    EXPECT_EQ(loader.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    return loader.rows;
}

} // namespace

TEST(CCSVLoader, SplitsLinesAndFieldsAsQuotesAndCommasSay)
{
    const uint32_t codePage = Orvane::getEngineCodePage();
    Orvane::setEngineCodePage(Orvane::CodePageUtf8);
    const struct
    {
        std::string text;
        Rows rows;
    } cases[] = {
        {"a,b\n", {{"a", "b"}}},
        // Only a line feed ends a row: what follows the last one is not a row.
        {"a,b", {}},
        {"a,b\nc,d", {{"a", "b"}}},
        {"a,b\r\n,c\n", {{"a", "b"}, {"", "c"}}},
        {"\"x\ny\",z\n", {{"x\ny", "z"}}},
        {"\"p,q\"\n", {{"p", "q"}}},
        {"\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"\n\n", {{""}, {""}}},
        {"a,,\n", {{"a", "", ""}}},
        {"a\r", {}},
        {"a\r\n", {{"a"}}},
        {std::string("a,b\nc\0d,e\n", 11), {{"a", "b"}}},
        {std::string("a,b\nc\n\0d,e\n", 12), {{"a", "b"}, {"c"}}},
        {"\xE3\x81\x82,\xE3\x81\x84\n", {{"\xE3\x81\x82", "\xE3\x81\x84"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.rows) << testing::PrintToString(c.text);
    Orvane::setEngineCodePage(codePage);
}

TEST_F(ModelTest, TheCsvFileIsReadThroughTheEngineFileAndAnEmptyOrMissingFileIsRefused)
{
    dir.write("list.csv", {'n', ',', 'f', '\n', 'x', '\n', 'y'});
    CCSVLoader loader;
    EXPECT_EQ(loader.Load("list.csv", t.app), 0);
    EXPECT_EQ(loader.rows, (Rows{{"n", "f"}, {"x"}}));

    dir.write("empty.csv", {});
    CCSVLoader empty;
    EXPECT_EQ(empty.Load("empty.csv", t.app), -3);
    EXPECT_EQ(empty.Load("missing.csv", t.app), -3);
    EXPECT_EQ(empty.Load(nullptr, t.app), -3);
    EXPECT_TRUE(empty.rows.empty());
}

// Each field costs tens of bytes whatever its text: a small file of separators alone would take gigabytes.
TEST_F(ModelTest, ATableOfMoreFieldsOrBytesThanTheEngineKeepsIsRefusedWithNoRows)
{
    const size_t fields = size_t(Kavro::MaxTableFields);
    const struct
    {
        const char* what;
        std::string text;
        int32_t result;
    } cases[] = {
        {"commas alone", std::string(fields, ','), -3},
        {"line feeds alone", std::string(fields, '\n'), -3},
        {"commas and line feeds", std::string(fields / 2, ',') + std::string(fields / 2, '\n'), -3},
        {"text past the size limit", std::string(size_t(Kavro::MaxTableBytes) + 1, 'a'), -3},
        {"just fewer separators than the limit", std::string(fields - 1, '\n'), 0},
    };
    int file = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The terminal hears of each name once.
        const std::string name = "bomb" + std::to_string(++file) + ".csv";
        dir.write(name, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        CCSVLoader loader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.Load(name.c_str(), t.app), c.result);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.result < 0)
        {
            EXPECT_TRUE(loader.rows.empty());
            EXPECT_NE(said.find(name), std::string::npos) << said;
        }
        else
        {
            EXPECT_EQ(loader.rows.size(), fields - 1);
        }
    }
    // Past 4 GiB, where a 32-bit size reads 0; sparse, so it takes no room on the disk, and it is not read.
    dir.write("huge.csv", {'a', ',', 'b'});
    std::filesystem::resize_file(dir.path() / "huge.csv", (uint64_t(1) << 32) + 11);
    CCSVLoader loader;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.Load("huge.csv", t.app), -3);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loader.rows.empty());
    EXPECT_NE(said.find("cannot load \"huge.csv\": the table is larger than 16 MiB"), std::string::npos)
        << said;
}
