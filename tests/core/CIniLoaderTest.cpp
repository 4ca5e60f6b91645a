/*
 * Tests CIniLoader by feeding it UTF-8 text converted to UTF-16, then reading back values with
 * getInt or getString and a default, so a default result shows that nothing was stored. parse
 * returns 0, or -2 on a duplicate key or bad quoting, and stops reading at that line. Further
 * tests check that keys are listed in file order and that load reads files in the loader's code
 * page.
 */
#include "core/CIniLoader.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using Orvane::CIniLoader;

namespace
{

// The loader parses UTF-16, so each case's UTF-8 text is converted first.
std::u16string wide(const std::string& utf8)
{
    std::u16string out;
    Orvane::utf8ToUtf16(utf8, out);
    return out;
}

struct IntCase
{
    const char* what;
    const char* text;
    // parseResult is the value parse must return for text.
    int parseResult;
    const char* section;
    const char* key;
    int expected; // with default -7
};

struct StringCase
{
    const char* what;
    const char* text;
    int parseResult;
    const char* section;
    const char* key;
    const char* expected; // with default "dflt"
};

} // namespace

// Examples: in "W =640" the key is "W " with the space, so "W" gives -7; "-42abc" reads -42; text
// without quotes reads as integer 0; a quoted "5" gives the default; and 99999999999 saturates to
// 2147483647.
TEST(CIniLoader, IntegerValues)
{
    const std::vector<IntCase> cases = {
        {"plain", "[Init]\nSCREEN_WIDTH=1280\n", 0, "Init", "SCREEN_WIDTH", 1280},
        {"carriage returns and tabs dropped", "[Init]\r\nW=\t12\r\n", 0, "Init", "W", 12},
        {"trailing comment", "[Init]\nW=1280 # the width\n", 0, "Init", "W", 1280},
        {"leading space skipped by the number", "[Init]\nW= 640\n", 0, "Init", "W", 640},
        {"space in the key name is kept", "[Init]\nW =640\n", 0, "Init", "W", -7},
        {"space before the key is part of it", "[Init]\nW =640\n", 0, "Init", "W ", 640},
        {"negative", "[Init]\nX=-42abc\n", 0, "Init", "X", -42},
        {"unquoted text is integer 0", "[Init]\nSAVE_PATH=dev/Save\n", 0, "Init", "SAVE_PATH", 0},
        {"no final line feed loses the last line", "[Init]\nA=1\nB=2", 0, "Init", "B", -7},
        {"line before the last kept", "[Init]\nA=1\nB=2", 0, "Init", "A", 1},
        {"lines before any section store nothing", "A=1\n[Init]\n", 0, "Init", "A", -7},
        {"empty value stores nothing", "[Init]\nA=\n", 0, "Init", "A", -7},
        {"line without = stores nothing", "[Init]\nA\n", 0, "Init", "A", -7},
        {"missing section", "[Init]\nA=1\n", 0, "Other", "A", -7},
        {"keys are case sensitive", "[Init]\nA=1\n", 0, "Init", "a", -7},
        {"same key in two sections", "[One]\nA=1\n[Two]\nA=2\n", 0, "Two", "A", 2},
        {"duplicate key fails", "[Init]\nA=1\nA=2\n", -2, "Init", "A", 1},
        {"lines after a failure are not read", "[Init]\nA=1\nA=2\nB=3\n", -2, "Init", "B", -7},
        {"a quoted value is not an integer", "[Init]\nA=\"5\"\n", 0, "Init", "A", -7},
        {"overflow saturates", "[Init]\nA=99999999999\n", 0, "Init", "A", 2147483647},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CIniLoader loader;
        // Each case uses a fresh loader, so no key stored by an earlier case can hide a missing
        // one.
        EXPECT_EQ(loader.parse(wide(c.text)), c.parseResult);
        EXPECT_EQ(loader.getInt(c.section, c.key, -7), c.expected);
    }
}

// Only a quoted value is a string: unquoted text gives "dflt", a lone or unclosed quote makes
// parse return -2, and a tab between the quotes is dropped, so "a\tb" gives "ab".
TEST(CIniLoader, StringValues)
{
    const std::vector<StringCase> cases = {
        {"quoted", "[Init]\nSAVE_PATH=\"dev/Save\"\n", 0, "Init", "SAVE_PATH", "dev/Save"},
        {"hash inside quotes kept", "[Init]\nA=\"a#b\"\n", 0, "Init", "A", "a#b"},
        {"empty quoted string", "[Init]\nA=\"\"\n", 0, "Init", "A", ""},
        {"unquoted gives the default", "[Init]\nA=dev/Save\n", 0, "Init", "A", "dflt"},
        {"lone quote fails", "[Init]\nA=\"\n", -2, "Init", "A", "dflt"},
        {"unclosed quote fails", "[Init]\nA=\"abc\n", -2, "Init", "A", "dflt"},
        {"utf-8 text", "[Font]\nF=\"IPAexゴシック\"\n", 0, "Font", "F", "IPAexゴシック"},
        {"tab inside quotes dropped", "[Init]\nA=\"a\tb\"\n", 0, "Init", "A", "ab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CIniLoader loader;
        EXPECT_EQ(loader.parse(wide(c.text)), c.parseResult);
        EXPECT_EQ(loader.getString(c.section, c.key, "dflt"), c.expected);
    }
}

// getKeyAt lists keys in file order, not sorted. An index of 3 or -1 is out of range and gives "",
// as does any index on a loader that has parsed nothing.
TEST(CIniLoader, FontKeysKeepFileOrder)
{
    CIniLoader loader;
    ASSERT_EQ(loader.parse(wide("[Font]\nzeta=\"z.ttf\"\nalpha=\"a.ttf\"\nmid=\"m.ttf\"\n")), 0);
    ASSERT_EQ(loader.getKeyCount(), 3);
    EXPECT_EQ(loader.getKeyAt(0), "zeta");
    EXPECT_EQ(loader.getKeyAt(1), "alpha");
    EXPECT_EQ(loader.getKeyAt(2), "mid");
    EXPECT_EQ(loader.getKeyAt(3), "");
    EXPECT_EQ(loader.getKeyAt(-1), "");
    CIniLoader empty;
    EXPECT_EQ(empty.getKeyCount(), 0);
    EXPECT_EQ(empty.getKeyAt(0), "");
}

TEST(CIniLoader, LoadReadsAFileInItsCodePage)
{
    // The process id in the directory name keeps parallel runs apart, and the directory is removed
    // at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("orvane_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary, so every file is written and closed at the end of its
        // statement, before any load.
        std::ofstream(dir / "sjis.ini", std::ios::binary) << "[Init]\nNAME=\"\x82\xA0\x8A\xBF\"\nW=800\n";
        std::ofstream(dir / "utf8.ini", std::ios::binary) << "\xEF\xBB\xBF[Init]\nW=1024\n";
        std::ofstream(dir / "bad.ini", std::ios::binary) << "[Init]\n\x80=1\n";
    }
    CIniLoader sjis; // the engine's code page is 932 until the settings are read
    // A new loader reads in code page 932, so sjis.ini loads without setCodePage. utf8.ini begins
    // with a byte-order mark and still yields W=1024.
    EXPECT_EQ(sjis.getCodePage(), 932u);
    EXPECT_EQ(sjis.load((dir / "sjis.ini").c_str(), nullptr), 0);
    EXPECT_EQ(sjis.getString("Init", "NAME", ""), "あ漢");
    EXPECT_EQ(sjis.getInt("Init", "W", 0), 800);

    CIniLoader utf8;
    utf8.setCodePage(Orvane::CodePageUtf8);
    EXPECT_EQ(utf8.load((dir / "utf8.ini").c_str(), nullptr), 0);
    EXPECT_EQ(utf8.getInt("Init", "W", 0), 1024);
    // bad.ini's key byte is rejected under the UTF-8 code page, so load returns -2. A missing file
    // gives some negative value.
    EXPECT_EQ(utf8.load((dir / "bad.ini").c_str(), nullptr), -2);
    EXPECT_LT(utf8.load((dir / "missing.ini").c_str(), nullptr), 0);
    std::filesystem::remove_all(dir);
}
