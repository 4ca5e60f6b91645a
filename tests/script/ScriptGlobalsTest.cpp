// The script-global functions: exact argument types, Suspend's refusals, screen size, path roots,
// file operations, text counting, value identity and the NG-code sets.

#include "ScriptHostFixture.h"

#include "core/CAppSystemState.h"
#include "core/NGCodeSets.h"
#include "core/StartupState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Orvane;
using namespace OrvaneTest;

namespace
{

// Tests the global functions a script can call: each test runs snippets in a started host through
// eval or runSnippet and compares the printed or returned text, capturing stderr where a message
// is part of the answer. The save path root is global state that these tests change, so SetUp
// reads it before the host starts and TearDown writes it back, keeping one test's root from
// leaking into the next.
class ScriptGlobals : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        savedRoot = getSavePathRoot();
        startHost();
    }
    void TearDown() override
    {
        setSavePathRoot(savedRoot);
        ScriptHostFixture::TearDown();
    }
    // Looks in the fixture's folder, where the file functions find the relative names used by
    // these tests.
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

    std::string savedRoot;
};

TEST_F(ScriptGlobals, RandomNumbersTakeExactlyTheirOwnNumberType)
{
    EXPECT_EQ(eval("RandomI(1.5, 3)"), "error: Incorrect function argument: RandomI: argument 1 must be an integer, got a float");
    EXPECT_EQ(eval("RandomF(1, 2)"), "error: Incorrect function argument: RandomF: argument 1 must be a float, got an integer (write 1.0, not 1)");
    // Equal bounds give that one value back, so both bounds are inclusive.
    EXPECT_EQ(eval("RandomI(3, 3)"), "3");
    EXPECT_EQ(eval("typeof RandomF(1.0, 2.0)"), "float");
    for (int i = 0; i < 50; ++i)
    {
        // Fifty draws from -2 to 2 must each land on one of the five integers, both ends included.
        const std::string drawn = eval("RandomI(-2, 2)");
        EXPECT_TRUE(drawn == "-2" || drawn == "-1" || drawn == "0" || drawn == "1" || drawn == "2") << drawn;
        const float value = std::stof(eval("RandomF(1.0, 2.0)"));
        EXPECT_GE(value, 1.0f);
        EXPECT_LE(value, 2.0f);
    }
}

TEST_F(ScriptGlobals, SuspendRefusesFromInsideAFurtherNativeCall)
{
    // The comparator runs inside the native sort call, so Suspend must fail with the VM's error
    // instead of suspending through it.
    EXPECT_EQ(runSnippet("local a = [2, 1]; a.sort(function(x, y) { Suspend(); return 0 })"),
              "cannot suspend through native calls/metamethods");
}

TEST_F(ScriptGlobals, ScreenSizeIsTheApplicationsLogicalScreen)
{
    // The size is read from the application's fields when the script calls, so setting them here
    // is enough.
    app->screenWidth = 1280;
    app->screenHeight = 720;
    EXPECT_EQ(eval("GetScreenWidth() + \"x\" + GetScreenHeight()"), "1280x720");
}

TEST_F(ScriptGlobals, PathRoots)
{
    EXPECT_EQ(runSnippet("SetSavePathRoot(\"saves\")"), "");
    // A trailing slash is added when it is missing and not doubled when given, as the next two
    // lines check.
    EXPECT_EQ(eval("GetSavePathRoot()"), "saves/");
    EXPECT_EQ(getSavePathRoot(), "saves/");
    EXPECT_EQ(runSnippet("SetSavePathRoot(\"other/\")"), "");
    EXPECT_EQ(eval("GetSavePathRoot()"), "other/");
    // The temp root is empty unless something sets it.
    EXPECT_EQ(eval("\"[\" + GetTempPathRoot() + \"]\""), "[]");
}

// Once a script state file was loaded, a save folder outside the folders already allowed is refused, and
// every refusal says so: a game names its folder at its start, so after a soft reset the same refusal comes
// again and must not go quiet.
TEST_F(ScriptGlobals, EachRefusedSaveFolderIsSaidAlsoAfterASoftReset)
{
    const std::string inside = dir.file("saves") + "/";
    const std::string elsewhere = (dir.path().parent_path() / "orvane-elsewhere").string() + "/";
    ASSERT_EQ(runSnippet("SetSavePathRoot(\"" + inside + "\")"), "");
    // Set directly so that the refusal path for a loaded state file applies without loading one.
    app->scriptStateLoaded = true;
    const std::string line = "orvane: the save folder stays \"" + inside + "\", not \"" + elsewhere + "\": ";
    for (const std::string when : {"first", "again", "after a soft reset"})
    {
        SCOPED_TRACE(when);
        if (when == "after a soft reset")
            host->reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runSnippet("SetSavePathRoot(\"" + elsewhere + "\")"), "");
        const std::string said = testing::internal::GetCapturedStderr();
        // rfind at position 0 checks that the output starts with the expected line.
        EXPECT_EQ(said.rfind(line, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(getSavePathRoot(), inside);
    }
}

TEST_F(ScriptGlobals, FileOperationsGoThroughTheApplicationFileSystem)
{
    writeFile("a.txt", "alpha");
    writeFile("b.txt", "beta");
    // The option refuses an existing destination when nonzero.
    EXPECT_EQ(eval("FileCopy(\"a.txt\", \"b.txt\", 1)"), "0");
    EXPECT_EQ(dir.read("b.txt"), (std::vector<uint8_t>{'b', 'e', 't', 'a'}));
    // With the option 0 the copy overwrites and answers 1; a missing source answers 0 and makes
    // nothing.
    EXPECT_EQ(eval("FileCopy(\"a.txt\", \"b.txt\", 0)"), "1");
    EXPECT_EQ(dir.read("b.txt"), (std::vector<uint8_t>{'a', 'l', 'p', 'h', 'a'}));
    EXPECT_EQ(eval("FileCopy(\"missing.txt\", \"c.txt\", 0)"), "0");
    EXPECT_EQ(eval("FileCopy(\"a.txt\", 1, 0)"), "error: Incorrect function argument: FileCopy: argument 2 must be a string, got an integer");

    EXPECT_EQ(eval("FileMove(\"a.txt\", \"b.txt\")"), "0"); // an existing destination stays
    // Moving to a free name answers 1 and removes the source.
    EXPECT_EQ(eval("FileMove(\"a.txt\", \"c.txt\")"), "1");
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(dir.read("c.txt"), (std::vector<uint8_t>{'a', 'l', 'p', 'h', 'a'}));

    EXPECT_EQ(eval("FileDelete(\"c.txt\")"), "1");
    EXPECT_FALSE(exists("c.txt"));
    // Deleting a file that is gone answers 0.
    EXPECT_EQ(eval("FileDelete(\"c.txt\")"), "0");
}

TEST_F(ScriptGlobals, SystemCallLeavesFullScreenFirstAndAlwaysAnswersMinusOne)
{
    ASSERT_NE(app->systemState, nullptr);
    app->systemState->fullScreen = 1;
    // The saved full-screen flag is cleared only when the core says the display is full screen;
    // with 0 it stays 1.
    core->fullScreen = 0;
    // An empty command starts nothing.
    EXPECT_EQ(eval("SystemCall(\"\")"), "-1");
    EXPECT_EQ(app->systemState->fullScreen, 1u); // the display is not full screen
    core->fullScreen = 1;
    EXPECT_EQ(eval("SystemCall(\"\")"), "-1");
    EXPECT_EQ(app->systemState->fullScreen, 0u);
}

TEST_F(ScriptGlobals, MessageTextIsCountedWithoutBreaksTabsOrMarkup)
{
    struct Case
    {
        const char* markup;
        const char* counts;
        const char* units;
    };
    // Each case gives the text and ruby counts, then their UTF-16 units. For example, "#{かな}漢字#x"
    // counts 漢, 字 and x as text (3) and か, な as ruby (2), and the # markers add no units.
    const Case cases[] = {
        {"ab", "2 0", "97,98|"},
        {"a\tb\r\nc", "3 0", "97,98,99|"},
        {"#{かな}漢字#x", "3 2", "28450,23383,120|12363,12394"},
        {"<RUBY TEXT='a\tb'>z</RUBY>", "1 2", "122|97,98"},
    };
    const std::string join = "local t = ConvertToUTF16(M); local s = \"\";"
                             "foreach (i, v in t.text) s += (i ? \",\" : \"\") + v; s += \"|\";"
                             "foreach (i, v in t.ruby) s += (i ? \",\" : \"\") + v; print(s)";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.markup);
        // A verbatim literal keeps the raw tab, CR and LF of the C++ string inside the script
        // text.
        const std::string literal = "@\"" + std::string(c.markup) + "\"";
        EXPECT_EQ(eval("CountTextLength(" + literal + ").text + \" \" + CountTextLength(" + literal + ").ruby"),
                  c.counts);
        output.clear();
        EXPECT_EQ(runSnippet("local M = " + literal + ";" + join), "");
        EXPECT_EQ(output, c.units);
    }
    // This markup gives null from both functions, not counts.
    EXPECT_EQ(eval("CountTextLength(\"a#{x}y\") == null"), "true");
    EXPECT_EQ(eval("ConvertToUTF16(\"a#{x}y\") == null"), "true");
}

TEST_F(ScriptGlobals, CompareSqObjectComparesTypeAndValue)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* same;
    };
    // Values of different types never match, even 1 and 1.0 or null and 0. Tables and instances
    // match only when they are the same object, and strings match by content.
    const Case cases[] = {
        {"T", "T", "1"},
        {"T", "{}", "0"},
        {"1", "1", "1"},
        {"1", "1.0", "0"},
        {"0", "null", "0"},
        {"null", "0", "0"},
        {"null", "null", "1"},
        {"1.5", "1.5", "1"},
        {"N", "N", "0"},
        {"\"ab\"", "\"a\" + \"b\"", "1"},
        {"true", "1", "0"},
        {"V", "V", "1"},
        {"V", "Vector2D()", "0"},
    };
    ASSERT_EQ(runSnippet("::T <- {}"), "");
    // 0.0 / 0.0 is computed at run time to get NaN, which compares unequal to itself in the "N",
    // "N" case.
    ASSERT_EQ(runSnippet("local z = 0.0; ::N <- z / z"), "");
    ASSERT_EQ(runSnippet("::V <- Vector2D()"), "");
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("CompareSqObject(") + c.a + ", " + c.b + ")"), c.same) << c.a << " vs " << c.b;
}

TEST_F(ScriptGlobals, NGCodesAreAddedOnceAndResetAppendsTheDefaultsAgain)
{
    // Starting from a reset gives known baseline sizes for both sets.
    resetNGCodes();
    const size_t head = getNGCodes(NGCodeSet::HeadOfLine).size();
    const size_t end = getNGCodes(NGCodeSet::EndOfLine).size();

    // A two-character string, null and an integer are each ignored without an error, so both sizes
    // stay put.
    EXPECT_EQ(runSnippet("AddNGCode_HeadOfLine(\"、、\"); AddNGCode_EndOfLine(null); AddNGCode_EndOfLine(5)"), "");
    EXPECT_EQ(getNGCodes(NGCodeSet::HeadOfLine).size(), head);
    EXPECT_EQ(getNGCodes(NGCodeSet::EndOfLine).size(), end);

    EXPECT_FALSE(isNGCode(NGCodeSet::EndOfLine, u'ぁ'));
    // Only the one-character string is added, and only to the end-of-line set.
    EXPECT_EQ(runSnippet("AddNGCode_EndOfLine(\"ぁぁ\"); AddNGCode_EndOfLine(\"ぁ\")"), "");
    EXPECT_TRUE(isNGCode(NGCodeSet::EndOfLine, u'ぁ'));
    EXPECT_EQ(getNGCodes(NGCodeSet::EndOfLine).size(), end + 1);
    EXPECT_FALSE(isNGCode(NGCodeSet::HeadOfLine, u'ぁ'));

    EXPECT_EQ(runSnippet("ResetNGCode()"), "");
    // Reset appends the 17 head-of-line and 11 end-of-line defaults again instead of replacing the
    // sets, so each size grows by exactly those counts.
    EXPECT_EQ(getNGCodes(NGCodeSet::HeadOfLine).size(), head + 17);
    EXPECT_EQ(getNGCodes(NGCodeSet::EndOfLine).size(), end + 1 + 11);
    for (char16_t unit : std::u16string(u"、。，．？！゜｀）〕］｝〉》」』】"))
        EXPECT_TRUE(isNGCode(NGCodeSet::HeadOfLine, unit));
    for (char16_t unit : std::u16string(u"‘“（〔［｛〈《「『【"))
        EXPECT_TRUE(isNGCode(NGCodeSet::EndOfLine, unit));
    EXPECT_TRUE(isNGCode(NGCodeSet::EndOfLine, u'ぁ')); // added characters stay
}

TEST_F(ScriptGlobals, EveryExistingScriptClassIsRegistered)
{
    // typeof answers "class" only for a registered class, so each of these names must be bound in
    // the root table.
    for (const char* name : {"Vector2D", "Vector3D", "ColorF", "Rect2DF", "SQSound", "SQSound3D", "SQSoundDevice", "SQProcess", "SQFile", "SQDes"})
        EXPECT_EQ(eval(std::string("typeof ") + name), "class") << name;
}

} // namespace
