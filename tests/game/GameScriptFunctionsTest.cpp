// The game's script registrations: calculation strings, file checks, the W1 and INI readers.
#include "GameScriptFunctions.h"
#include "ScriptHostFixture.h"

#include "fs/ArchiveFileSystem.h"
#include "core/TextEncoding.h"

#include <kavro/ArchiveKey.h>
#include <kavro/Limits.h>
#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace Orvane;
using OrvaneTest::ScriptHostFixture;

namespace
{

class GameScripts : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        // UTF-8 is chosen before the host starts; the 名前/値 case below relies on script text being
        // read as UTF-8.
        setEngineCodePage(CodePageUtf8);
        startHost();
        // addRegistration only queues the callback and runRegistrations applies it, so both must
        // run before the snippet below can call the game's functions.
        host->addRegistration(&RegisterGameScriptFunctions);
        host->runRegistrations();
        // show turns a value into its type and value, or "null"; calc joins the three slots of
        // ConvertW1CalcString's answer with "|", so "A=1" gives "string =|string A|integer 1". An
        // empty result means the snippet compiled and ran.
        ASSERT_EQ(runSnippet("function show(v) { return v == null ? \"null\" : typeof v + \" \" + v }\n"
                             "function calc(t) { local r = ConvertW1CalcString(t);"
                             " return show(r[0]) + \"|\" + show(r[1]) + \"|\" + show(r[2]) }"),
                  "");
    }
};

} // namespace

TEST_F(GameScripts, CalculationStrings)
{
    // Each case pairs a text with its operator|left|right. A right part that reads as a number or
    // true/false in any case becomes an integer (TRUE 1, False 0). A number past the int range is
    // clamped to 2147483647. A leading number alone, like 007, is a left integer 7. In a
    // two-character operator like <= the second character stays on the right ("=3"). Spaces are
    // kept on both sides.
    const char* cases[][2] = {
        {"A=1", "string =|string A|integer 1"},
        {"FLAG", "null|string FLAG|null"},
        {"X<=3", "string <|string X|string =3"},
        {"V!=true", "string !|string V|string =true"},
        {"V+TRUE", "string +|string V|integer 1"},
        {"=5", "string =|null|integer 5"},
        {"N-", "string -|string N|null"},
        {"a b = c", "string =|string a b |string  c"},
        {"-5", "string -|null|integer 5"},
        {"007", "null|integer 7|null"},
        {"x*False", "string *|string x|integer 0"},
        {"n%99999999999", "string %|string n|integer 2147483647"},
        {"1.5>+2", "string >|string 1.5|string +2"},
        {"", "null|null|null"},
        {"名前/値", "string /|string 名前|string 値"},
    };
    // The text is pasted into a script string literal, so no case may hold a quote or a backslash.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(eval(std::string("calc(\"") + text + "\")"), expected) << text;
    // A non-string argument is a script error naming the function, the argument and the type
    // given, not a null answer.
    EXPECT_EQ(eval("ConvertW1CalcString(1)"), "error: Incorrect function argument: ConvertW1CalcString: argument 1 must be a string, got an integer");
}

TEST_F(GameScripts, CheckFileExistsAsksTheLibrary)
{
    // A plain file that exists answers 1, one never written answers 0.
    writeFile("media/data/here.txt", "x");
    EXPECT_EQ(eval("CheckFileExists(\"media/data/here.txt\")"), "1");
    EXPECT_EQ(eval("CheckFileExists(\"media/data/gone.txt\")"), "0");
    EXPECT_EQ(eval("CheckFileExists(null)"), "error: Incorrect function argument: CheckFileExists: argument 1 must be a string, got null");

    // The entry is packed with the key BuildArchiveKey returns, the same key mount is given below.
    Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
    writer.add("media/data/packed.txt", std::vector<uint8_t>{'p'});
    ASSERT_TRUE(writer.writeFile(dir.file("data.wpk"), nullptr));
    // The old file system is released before it is replaced. mount then opens data.wpk with the
    // 32-byte key, and 0 is its success value.
    core->fileSystem->release();
    core->fileSystem = Kavro::CreateArchiveFileSystem();
    const auto key = Kavro::BuildArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(core->fileSystem->mount(dir.file("data.wpk").c_str(), key.data(), &keyLength), 0);
    // After the swap the answer comes from the mounted archive's entries.
    EXPECT_EQ(eval("CheckFileExists(\"media/data/packed.txt\")"), "1");
    EXPECT_EQ(eval("CheckFileExists(\"media/data/other.txt\")"), "0");
}

TEST_F(GameScripts, W1ReaderFromScripts)
{
    // The tag repeats ID; the later value, b2, is the one kept. Everything after // is dropped as
    // a comment.
    writeFile("media/w1/scene.txt", "Hello <NAME ID=\"a1\" X=\"2\" ID=\"b2\">world // note\n");
    ASSERT_EQ(runSnippet("reader <- SQW1ScriptReader(\"reader\")"), "");
    EXPECT_EQ(eval("reader.getLineNum()"), "0");
    // read answers 1 when the file is read and 0 when it cannot be. A failed read leaves the lines
    // already held.
    EXPECT_EQ(eval("reader.read(\"media/w1/scene.txt\")"), "1");
    EXPECT_EQ(eval("reader.read(\"media/w1/missing.txt\")"), "0");
    // The file's single text line and the empty line after its final newline make 2.
    EXPECT_EQ(eval("reader.getLineNum()"), "2");
    // Each entry of a line is a table with name, value and attr. Text runs have an empty name, the
    // tag an empty value, and the expected string fixes the order foreach yields the attributes
    // in.
    EXPECT_EQ(eval("(function() { local out = \"\"; foreach (r in reader.getLine(0)) {"
                   " out += \"[\" + r.name + \"|\" + r.value + \"|\";"
                   " foreach (k, v in r.attr) out += k + \"=\" + v + \";\"; out += \"]\" } return out })()"),
              "[|Hello |][NAME||ID=b2;X=2;][|world |]");
    EXPECT_EQ(eval("reader.getLine(1).len()"), "0");
    // An index past the end or below 0 gives null, not an error.
    EXPECT_EQ(eval("reader.getLine(2) == null && reader.getLine(-1) == null"), "true");
    // The second read adds its 2 lines after the 2 already held, so 4.
    EXPECT_EQ(eval("reader.read(\"media/w1/scene.txt\") + \" \" + reader.getLineNum()"), "1 4"); // appends
    EXPECT_EQ(eval("reader.getLine(\"0\")"), "error: Incorrect function argument: SQW1ScriptReader.getLine: argument 1 must be an integer, got a string");
    EXPECT_EQ(eval("SQW1ScriptReader(1)"), "error: Incorrect function argument: SQW1ScriptReader constructor: argument 1 must be a string, got an integer");
    // A method called with a reader of the other class as its instance fails the instance type
    // check.
    EXPECT_EQ(eval("reader.getLineNum.call(SQIniFileReader(\"ini\"))"), "error: Invalid Instance Type");
    // getName is not reachable from scripts.
    EXPECT_EQ(eval("reader.getName()"), "error: the index 'getName' does not exist");
}

TEST_F(GameScripts, IniReaderFromScripts)
{
    writeFile("media/config.ini", "[Game]\nLEVEL=3\nTITLE=\"Orvane\"\n");
    ASSERT_EQ(runSnippet("ini <- SQIniFileReader(\"ini\")"), "");
    EXPECT_EQ(eval("ini.getInt(\"Game\", \"LEVEL\", -1) + \" \" + ini.getString(\"Game\", \"TITLE\", \"none\")"),
              "-1 none"); // defaults before any load
    // A missing file makes load negative; a successful one returns 0.
    EXPECT_EQ(eval("ini.load(\"media/missing.ini\") < 0"), "true");
    EXPECT_EQ(eval("ini.load(\"media/config.ini\")"), "0");
    // The quotes around the title are stripped, and LEVEL is read as the integer 3.
    EXPECT_EQ(eval("ini.getInt(\"Game\", \"LEVEL\", -1) + \" \" + ini.getString(\"Game\", \"TITLE\", \"none\")"),
              "3 Orvane");
    // A value of the other type gives the default.
    EXPECT_EQ(eval("ini.getInt(\"Game\", \"TITLE\", -1) + \" \" + ini.getString(\"Game\", \"LEVEL\", \"none\")"),
              "-1 none");
    // An unknown section gives the default just as an unknown key does.
    EXPECT_EQ(eval("ini.getInt(\"Other\", \"LEVEL\", 7)"), "7");
    // The default's type is checked too: a float for getInt and null for getString are refused.
    EXPECT_EQ(eval("ini.getInt(\"Game\", \"LEVEL\", 1.0)"), "error: Incorrect function argument: SQIniFileReader.getInt: argument 3 must be an integer, got a float");
    EXPECT_EQ(eval("ini.getString(\"Game\", \"TITLE\", null)"), "error: Incorrect function argument: SQIniFileReader.getString: argument 3 must be a string, got null");
}

// A text file larger than its reader takes is refused before it is read, an archive entry by the size it
// declares: the reader's failure value, and a line naming the file and its size, also past 4 GiB. One at the
// limit is read.
TEST_F(GameScripts, ReadersRefuseFilesPastTheirLimitUnread)
{
    // Answers load's result and k from section s: "0 1" means loaded and read, "-1 -1" refused
    // with the default.
    const std::string ini = "(function(p) { local r = SQIniFileReader(\"i\"); return r.load(p) + \" \" + r.getInt(\"s\", "
                            "\"k\", -1) })";
    // Answers read's result and the line count: "1 3" is the file's [s], k=1 and '#' lines, "0 0"
    // a refusal with nothing kept.
    const std::string w1 = "(function(p) { local r = SQW1ScriptReader(\"w\"); return r.read(p) + \" \" + r.getLineNum() })";
    const struct
    {
        const char* what;
        const std::string& reader;
        const char* path;
        int64_t size;
        const char* answer;
    } cases[] = {
        {"INI at the limit", ini, "media/data/limit.ini", Kavro::MaxIniFileBytes, "0 1"},
        {"INI past the limit", ini, "media/data/past.ini", Kavro::MaxIniFileBytes + 1, "-1 -1"},
        {"INI entry past the limit", ini, "media/packed/past.ini", Kavro::MaxIniFileBytes + 1, "-1 -1"},
        {"INI of 4 GiB and more", ini, "media/data/huge.ini", (int64_t(1) << 32) + 11, "-1 -1"},
        {"W1 at the limit", w1, "media/data/limit.txt", Kavro::MaxW1FileBytes, "1 3"},
        {"W1 past the limit", w1, "media/data/past.txt", Kavro::MaxW1FileBytes + 1, "0 0"},
        {"W1 entry past the limit", w1, "media/packed/past.txt", Kavro::MaxW1FileBytes + 1, "0 0"},
        {"W1 of 4 GiB and more", w1, "media/data/huge.txt", (int64_t(1) << 32) + 11, "0 0"},
    };
    // A key and a line, then a comment (INI) or text (W1) up to the size; a plain file of 4 GiB goes on as a
    // hole (sparse: it takes no room on the disk).
    const auto fileOf = [](int64_t size) {
        // The buffer holds at most MaxW1FileBytes + 1 bytes, so the 4 GiB cases are never built in
        // memory; plain files are grown to their size afterwards.
        std::vector<uint8_t> bytes(size_t(std::min(size, Kavro::MaxW1FileBytes + 1)), '#');
        const std::string head = "[s]\nk=1\n";
        // The head overwrites the start of the '#' fill, so each reader finds k=1 before the
        // filler.
        std::copy(head.begin(), head.end(), bytes.begin());
        return bytes;
    };
    // The game's file system: archive entries by name, plain files by their full path.
    Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
    // Only paths under media/packed/ go into the archive; the rest become plain files.
    const auto packed = [](const char* path) { return std::string(path).starts_with("media/packed/"); };
    for (const auto& c : cases)
    {
        if (packed(c.path))
            writer.add(c.path, fileOf(c.size));
        else
        {
            writeFile(c.path, fileOf(c.size));
            // For the (1 << 32) + 11 cases this grows the file past what 32 bits can count, beyond
            // the bytes written.
            std::filesystem::resize_file(dir.file(c.path), uint64_t(c.size));
        }
    }
    ASSERT_TRUE(writer.writeFile(dir.file("data.wpk"), nullptr));
    core->fileSystem->release();
    core->fileSystem = Kavro::CreateArchiveFileSystem();
    const auto key = Kavro::BuildArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(core->fileSystem->mount(dir.file("data.wpk").c_str(), key.data(), &keyLength), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Archive entries are asked for by entry name, plain files by their full path in the test
        // folder.
        const std::string path = packed(c.path) ? std::string(c.path) : dir.file(c.path);
        // stderr is captured per call so each refusal message is matched to its own case.
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(c.reader + "(\"" + path + "\")"), c.answer);
        const std::string said = testing::internal::GetCapturedStderr();
        // A case counts as refused only when its size exceeds its reader's limit; a file exactly
        // at the limit must print nothing.
        const bool refused = c.size > (&c.reader == &ini ? Kavro::MaxIniFileBytes : Kavro::MaxW1FileBytes);
        // A refusal names the quoted path and the full size, e.g. "4294967307 bytes" for 4 GiB +
        // 11; a file that is read prints neither.
        EXPECT_EQ(said.find("\"" + path + "\"") != std::string::npos, refused) << said;
        EXPECT_EQ(said.find(std::to_string(c.size) + " bytes") != std::string::npos, refused) << said;
    }
}

// A file either reader cannot open fails as always, and the terminal says where it was looked for.
TEST_F(GameScripts, ReadersSayWhereAMissingFileWasLookedFor)
{
    const struct
    {
        const char* call;
        const char* path;
        const char* answer;
    } cases[] = {
        {"(function(p) { local r = SQIniFileReader(\"i\"); return r.load(p) + \" \" + r.getInt(\"s\", "
         "\"k\", -1) })",
         "media/data/absent.ini", "-1 -1"},
        {"(function(p) { local r = SQW1ScriptReader(\"w\"); return r.read(p) + \" \" + r.getLineNum() })",
         "media/data/absent.txt", "0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(std::string(c.call) + "(\"" + c.path + "\")"), c.answer);
        const std::string said = testing::internal::GetCapturedStderr();
        // rfind at position 0 checks that the output begins with the prefix.
        EXPECT_EQ(said.rfind("orvane: cannot load \"" + std::string(c.path) + "\": ", 0), 0u) << said;
        // One newline means the missing file produces a single message line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST_F(GameScripts, RegisteredAgainAfterAReset)
{
    host->reset();
    host->setPrintCallback(nullptr);
    // An empty result shows all four names resolve after reset without another addRegistration.
    EXPECT_EQ(runSnippet("ConvertW1CalcString(\"a=1\"); CheckFileExists(\"x\"); SQW1ScriptReader(\"r\");"
                         " SQIniFileReader(\"i\")"),
              "");
}
