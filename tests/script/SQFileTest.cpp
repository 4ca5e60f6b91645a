// The file script class: exact bytes written, reads back, the text modes of readString, code pages
// and an object without a file.

#include "ScriptHostFixture.h"

#include "script/ReferenceTable.h"

#include "support/FakeTaskObjects.h"
#include "value/SafeFileFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace Orvane;
using namespace OrvaneTest;

namespace
{

class SQFileScript : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        startHost();
    }
    // Opens name for reading as the global F.
    void openForReading(const std::vector<uint8_t>& bytes)
    {
        writeFile("data.bin", bytes);
        ASSERT_EQ(runSnippet("::F <- SQFile(\"file\"); F.open(\"data.bin\", 0, 0)"), "");
        ASSERT_EQ(eval("F.isOpened()"), "1");
    }
    // One read as "text@position", null as "null@position".
    std::string readAt(const char* call)
    {
        output.clear();
        const std::string error = runSnippet(std::string("local v = ") + call +
                                             "; print((v == null ? \"null\" : v) + \"@\" + F.getFilePosition())");
        return error.empty() ? output : "error: " + error;
    }
};

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(SQFileScript, WritesExactBytesAndReadsThemBack)
{
    ASSERT_EQ(runSnippet("local f = SQFile(\"out\");"
                         "print(f.open(\"out.bin\", 1, 0) + \",\" + f.writeInteger(1) + \",\" + f.writeFloat(1.0) + \",\""
                         "  + f.writeString(\"ab\", 1) + \",\" + f.writeString(\"c\", 0) + \",\" + f.writeInteger(-2));"
                         "print(\" \" + f.open(\"out.bin\", 0, 0) + \" \" + f.getFileSize());"
                         "print(\" \" + f.readInteger() + \" \" + f.readFloat() + \" \" + f.readString(0) + \" \""
                         "  + f.readInteger() + \" \" + (f.readInteger() == null ? \"null\" : \"?\") + \" \" + f.getFilePosition())"),
              "");
    EXPECT_EQ(output, "0,0,0,0,0,0 0 16 1 1 ab -413 null 16"); // "c" and -2 read back as one integer
    EXPECT_EQ(dir.read("out.bin"), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x61,
                                                         0x62, 0x00, 0x63, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST_F(SQFileScript, NumbersMustBeOfTheirOwnType)
{
    ASSERT_EQ(runSnippet("::F <- SQFile(\"out\"); F.open(\"out.bin\", 1, 0)"), "");
    EXPECT_EQ(eval("F.writeFloat(1)"), "error: Incorrect function argument: SQFile.writeFloat: argument 1 must be a float, got an integer (write 1.0, not 1)");
    EXPECT_EQ(eval("F.writeInteger(1.0)"), "error: Incorrect function argument: SQFile.writeInteger: argument 1 must be an integer, got a float");
    EXPECT_EQ(eval("SQFile(5)"), "error: Incorrect function argument: SQFile constructor: argument 1 must be a string, got an integer");
}

TEST_F(SQFileScript, LineReadsConsumeTheWholeRunOfLineEnds)
{
    openForReading(bytesOf("abc\r\n\r\ndef"));
    EXPECT_EQ(readAt("F.readString(1)"), "abc@7");
    EXPECT_EQ(readAt("F.readString(1)"), "def@10");
    EXPECT_EQ(readAt("F.readString(1)"), "null@10");
}

TEST_F(SQFileScript, TextEndsAndPositions)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* call;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"line at a line end", {'\n', '\n', 'x'}, "F.readString(1)", "@2", "x@3"},
        {"line at a zero byte", {0, 'x'}, "F.readString(1)", "@0", "@0"},
        {"zero-terminated", {'a', 0, 'b', 'c'}, "F.readString(0)", "a@2", "bc@5"},
        {"zero-terminated ignores line ends", {'a', '\r', 'b', 0}, "F.readString(0)", "a\rb@4", "null@4"},
        // The byte after a lead byte is never tested, whatever it is.
        {"UTF-8 lead covers a line end", {0xE3, '\n', '\n', 'x', '\n', 'y'}, "F.readString(1)", "\xE3\n\nx@5", "y@6"},
        {"UTF-8 continuation is tested", {0x82, '\r', 'a'}, "F.readString(1)", "\x82@2", "a@3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openForReading(c.bytes);
        EXPECT_EQ(readAt(c.call), c.first);
        EXPECT_EQ(readAt(c.call), c.second);
    }
}

TEST_F(SQFileScript, ShiftJisLeadBytesCoverTheNextByte)
{
    // 0x82 0x0D is one character in code page 932, so the CR after the lead byte does not end the line.
    openForReading({'a', 0x82, 0x0D, 'b', '\n', 'c'});
    ASSERT_EQ(runSnippet("F.setStringCodePage(932)"), "");
    EXPECT_EQ(eval("F.readString(1).len() + \"@\" + F.getFilePosition()").substr(1), "@5");
    EXPECT_EQ(readAt("F.readString(1)"), "c@6");
}

TEST_F(SQFileScript, ShiftJisTextIsConvertedBothWays)
{
    ASSERT_EQ(runSnippet("local f = SQFile(\"out\"); f.open(\"sjis.bin\", 1, 0); f.setStringCodePage(932);"
                         "f.writeString(\"あ\", 1); f.open(\"sjis.bin\", 0, 0); f.setStringCodePage(932);"
                         "print(f.readString(0))"),
              "");
    EXPECT_EQ(dir.read("sjis.bin"), (std::vector<uint8_t>{0x82, 0xA0, 0x00}));
    EXPECT_EQ(output, "あ");
}

TEST_F(SQFileScript, UnterminatedTextOfWholeChunksIsStillReturned)
{
    for (const size_t size : {size_t(1024), size_t(2048)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes(size, 'x');
        for (const int lineMode : {0, 1})
        {
            openForReading(bytes);
            const std::string position = std::to_string(size + (lineMode ? 0 : 1));
            EXPECT_EQ(eval("F.readString(" + std::to_string(lineMode) + ").len() + \"@\" + F.getFilePosition()"),
                      std::to_string(size) + "@" + position);
        }
    }
}

// A text longer than a read takes (1,048,576 bytes) comes back cut to those bytes, as before, and the terminal
// says so once for each opened file; a text that ends right at the limit is whole and nothing is said.
TEST_F(SQFileScript, ATextCutAtTheLimitIsSaidOncePerOpenedFile)
{
    constexpr size_t Limit = 1048576;
    // length bytes of text, then what follows it.
    const auto text = [](size_t length, const std::string& after) { return std::string(length, 'x') + after; };
    const std::string longLine = text(Limit + 10, "\n");
    const std::string cutLine = "orvane: SQFile.readString of \"data.bin\": a line longer than 1048576 bytes is cut to "
                                "its first 1048576 bytes (said once for this file)\n";
    const std::string cutText = "orvane: SQFile.readString of \"data.bin\": a text longer than 1048576 bytes is cut to "
                                "its first 1048576 bytes (said once for this file)\n";
    const struct
    {
        const char* name;
        std::string bytes;
        int lineMode;
        std::string firstAnswer; // length@position after the first read
        std::string said;        // after every text of the file is read
    } cases[] = {
        {"two long lines", longLine + longLine, 1, "1048576@1048576", cutLine},
        {"a line of the limit", text(Limit, "\ny"), 1, "1048576@1048576", ""},
        {"a line to the end of the file", text(Limit, ""), 1, "1048576@1048576", ""},
        {"a long text", text(Limit + 1, std::string(1, '\0')), 0, "1048576@1048577", cutText},
        {"a text of the limit", text(Limit, std::string("\0y\0", 3)), 0, "1048576@1048577", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openForReading(bytesOf(c.bytes));
        const std::string read = "F.readString(" + std::to_string(c.lineMode) + ")";
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(read + ".len() + \"@\" + F.getFilePosition()"), c.firstAnswer);
        for (int i = 0; i < 3; ++i)
            eval(read);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    }
    // The same object opening the file again is told again.
    openForReading(bytesOf(longLine));
    testing::internal::CaptureStderr();
    eval("F.readString(1).len() + F.open(\"data.bin\", 0, 0) + F.readString(1).len()");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), cutLine + cutLine);
}

TEST_F(SQFileScript, AnObjectWithoutAFileAnswersQuietly)
{
    ASSERT_EQ(runSnippet("::F <- SQFile(\"file\")"), "");
    const std::string expected = "0 true true true -1 -1 -1 0 0 0 0 0";
    const std::string calls = "F.isOpened() + \" \" + (F.readString(0) == null) + \" \" + (F.readInteger() == null)"
                              " + \" \" + (F.readFloat() == null)"
                              " + \" \" + F.writeString(\"a\", 1) + \" \" + F.writeInteger(1) + \" \" + F.writeFloat(1.0)"
                              " + \" \" + F.getFileSize() + \" \" + F.seekStart(1) + \" \" + F.seekEnd(0) + \" \""
                              " + F.seek(1) + \" \" + F.getFilePosition()";
    EXPECT_EQ(eval(calls), expected);
    EXPECT_EQ(eval("F.open(\"missing.bin\", 0, 0)"), "-1");
    EXPECT_EQ(eval(calls), expected);
}

// The state functions take their file by name from the top task: only an open file object will do.
TEST_F(SQFileScript, StateFunctionsTakeOnlyAnOpenFileObject)
{
    CallLog log;
    TestTask* task = new TestTask(log, "SCENE");
    app->taskStack.push_back(task);
    task->setServices(app);
    ASSERT_EQ(runSnippet("::P <- SQProcess(\"process\"); ::C <- SQFile(\"closed\"); ::G <- SQFile(\"failed\");"
                         "G.open(\"missing.bin\", 0, 0)"),
              "");
    for (const char* name : {"process", "closed", "failed", "absent"})
        EXPECT_EQ(eval(std::string("SerializeRootTable(\"") + name + "\", null, null, null) + \" \" + " +
                       "DeserializeRootTable(\"" + name + "\", null, null, null)"),
                  "-1 -2")
            << name;
    // The same name once its file is open writes the state.
    EXPECT_EQ(eval("C.open(\"state.bin\", 1, 0) + \" \" + SerializeRootTable(\"closed\", null, null, null)"), "0 0");
    host.reset();
    app->taskStack.clear();
    task->release();
}

// The four state functions check their arguments as every bound function does: no count check (extra
// arguments are ignored, missing ones are not an error of their own) and "Incorrect function argument"
// for a name that is not a string.
TEST_F(SQFileScript, StateFunctionsIgnoreTheArgumentCountAndCheckTheNameType)
{
    CallLog log;
    TestTask* task = new TestTask(log, "SCENE");
    app->taskStack.push_back(task);
    task->setServices(app);
    ASSERT_EQ(runSnippet("::C <- SQFile(\"state\"); C.open(\"state.bin\", 1, 0);"), "");
    const struct
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"typeof CreateReferenceTable()", "null"},
        {"typeof CreateReferenceTable(null)", "null"},
        {"typeof CreateReferenceTable(null, [], 1, 2)", "null"},
        {"typeof ClearReferenceTable(1, \"two\")", "null"},
        {"SerializeRootTable(\"state\")", "0"},
        {"SerializeRootTable(\"state\", null, null)", "0"},
        {"SerializeRootTable(\"state\", null, null, null, 5)", "0"},
        {"SerializeRootTable(\"absent\", null)", "-1"},
        {"SerializeRootTable(1, null, null, null)",
         "error: Incorrect function argument: SerializeRootTable: argument 1 must be a string, got an integer"},
        {"SerializeRootTable()",
         "error: Incorrect function argument: SerializeRootTable: argument 1 must be a string, got nothing"},
        {"DeserializeRootTable(\"absent\")", "-2"},
        {"DeserializeRootTable(\"absent\", null, null, null, null)", "-2"},
        {"DeserializeRootTable(null, null, null, null)",
         "error: Incorrect function argument: DeserializeRootTable: argument 1 must be a string, got null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.call), c.result) << c.call;
    // A table built without arguments is a real table: the save after it names the root table.
    ASSERT_EQ(runSnippet("CreateReferenceTable()"), "");
    EXPECT_GT(host->getReferenceTable().size(), 0u);
    EXPECT_EQ(runSnippet("ClearReferenceTable(null)"), "");
    EXPECT_EQ(host->getReferenceTable().size(), 0u);
    host.reset();
    app->taskStack.clear();
    task->release();
}

// A save that cannot be finished (the disk is full at close) keeps the old file, and the script learns
// it from its next open.
TEST_F(SQFileScript, ASaveLostAtCloseIsReportedByTheNextOpen)
{
    writeFile("save.bin", std::string("old"));
    ASSERT_EQ(runSnippet("::F <- SQFile(\"out\"); F.open(\"save.bin\", 1, 0); F.writeInteger(7)"), "");
    Kavro::SafeFileFaults::failNext(Kavro::SafeFileFaults::Rename, ENOSPC);
    testing::internal::CaptureStderr();
    EXPECT_EQ(eval("F.open(\"save.bin\", 0, 0) + \" \" + F.isOpened() + \" \" + F.getFileSize()"), "-1 1 3");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("save.bin could not be saved whole"), std::string::npos) << said;
    EXPECT_EQ(eval("F.open(\"save.bin\", 0, 0)"), "0") << "only the failed close is reported";
}

// A file to write in a folder that is not there (a save folder never made) fails as always, and the terminal
// says why, once for the path however often the game tries again. Once the folder is made the file opens.
TEST_F(SQFileScript, AFileToWriteInAMissingFolderFailsAndSaysWhy)
{
    const std::string path = dir.file("series/slot.sav");
    const std::string open = "F.open(\"" + path + "\", 1, 0)";
    ASSERT_EQ(runSnippet("::F <- SQFile(\"save\")"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(eval(open), "-1");
    EXPECT_EQ(eval(open), "-1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: cannot write \"" + path + "\": there is no folder " + dir.file("series") + "\n");
    std::filesystem::create_directory(dir.path() / "series");
    EXPECT_EQ(eval(open), "0");
}

// A file written past the last position a script integer names: the write that would pass it fails, the next
// open says so and why, and the file keeps its old contents. Sparse, as below.
TEST_F(SQFileScript, AWritePastTheLargestWrittenFileKeepsTheOldFile)
{
    writeFile("save.bin", std::string("old"));
    ASSERT_EQ(runSnippet("::F <- SQFile(\"out\"); F.open(\"save.bin\", 1, 0)"), "");
    EXPECT_EQ(eval("F.seekStart(2147483643) + \" \" + F.writeInteger(7) + \" \" + F.writeInteger(8)"), "0 0 -1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(eval("F.open(\"save.bin\", 0, 0) + \" \" + F.getFileSize()"), "-1 3");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("save.bin could not be saved whole (cannot write " + dir.file("save.bin") +
                        ": it would pass 2147483647 bytes, the most a file written here holds); the file keeps its "
                        "old contents\n"),
              std::string::npos)
        << said;
}

// A save or load that fails says on the terminal which file and why, in one line: no such file object, a
// file that does not take the bytes, a writer or creator that failed, a file that is not a state, is cut
// short or damaged.
TEST_F(SQFileScript, AFailedSaveOrLoadSaysWhichFileAndWhy)
{
    CallLog log;
    TestTask* task = new TestTask(log, "SCENE");
    app->taskStack.push_back(task);
    task->setServices(app);
    ASSERT_EQ(runSnippet("::S <- SQFile(\"save\"); S.open(\"good.sav\", 1, 0); CreateReferenceTable(null, null);"
                         "print(SerializeRootTable(\"save\", function(o) {}, function(o) {}, null));"
                         "S.open(\"good.sav\", 0, 0); ClearReferenceTable();"),
              "");
    ASSERT_EQ(output, "0");
    const std::vector<uint8_t> good = dir.read("good.sav");
    writeFile("half.sav", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)));
    // The tag that starts the objects' contents, misspelt.
    std::vector<uint8_t> damaged = good;
    const auto contents = std::search(damaged.begin(), damaged.end(), std::begin("REFT"), std::end("REFT") - 1);
    ASSERT_NE(contents, damaged.end());
    *contents = 'X';
    writeFile("damaged.sav", damaged);
    writeFile("text.sav", std::string("not a save at all"));
    // Each with the file object's name and the writer or creator.
    const char* const save = "CreateReferenceTable(null, null); local r = SerializeRootTable(\"%s\", %s, null, null);"
                             "ClearReferenceTable(); print(r)";
    const char* const load = "local r = DeserializeRootTable(\"%s\", %s, null, null); ClearReferenceTable(); print(r)";
    const struct
    {
        const char* what;
        const char* open;  // which file S or L holds
        const char* call;
        const char* name;
        const char* closure;
        const char* result;
        std::string said;
    } cases[] = {
        {"no such file object", "", save, "absent", "null", "-1",
         "orvane: cannot save the script state to \"absent\": no SQFile of that name has a file open"},
        // One name is one object, whatever its class: the file made after another object of its name is not
        // found.
        {"a name another class's object holds", "::P <- SQProcess(\"held\"); ::H <- SQFile(\"held\");"
         "H.open(\"good.sav\", 0, 0)", load, "held", "null", "-2",
         "orvane: cannot load the script state from \"held\": the name is an SQProcess's, and a name finds one "
         "object whatever its class (the first made of those alive): give the SQFile a name no other object holds"},
        {"a name a sprite holds", "::Q <- SQSprite(\"pic\"); ::QF <- SQFile(\"pic\"); QF.open(\"good.sav\", 0, 0)",
         load, "pic", "null", "-2", "orvane: cannot load the script state from \"pic\": the name is an SQSprite's"},
        {"a file open for reading", "S.open(\"good.sav\", 0, 0)", save, "save", "function(o) {}", "-1",
         "orvane: cannot save the script state to \"good.sav\": the file did not take the bytes"},
        {"an info writer that fails", "S.open(\"new.sav\", 1, 0)", save, "save", "function(o) { throw \"no room\"; }", "-1",
         "orvane: cannot save the script state to \"new.sav\": the info writer failed: no room, writing object"},
        // A thrown string of 128 KiB: its words keep the first KiB.
        {"an info writer that throws a long string", "S.open(\"new.sav\", 1, 0)", save, "save",
         "function(o) { local s = \"x\"; for (local i = 0; i < 17; i++) s += s; throw s; }", "-1",
         "the info writer failed: " + std::string(1024, 'x') + "... (130048 more bytes), writing object"},
        {"not a state file", "::L <- SQFile(\"load\"); L.open(\"text.sav\", 0, 0)", load, "load", "null", "-2",
         "orvane: cannot load the script state from \"text.sav\": not a script state file"},
        {"cut short", "L.open(\"half.sav\", 0, 0)", load, "load", "null", "-1",
         "orvane: cannot load the script state from \"half.sav\": cut short in the record of object"},
        {"damaged", "L.open(\"damaged.sav\", 0, 0)", load, "load", "function() { return SQProcess(\"made\"); }", "-2",
         "orvane: cannot load the script state from \"damaged.sav\": damaged in the start of the contents at byte"},
        {"a creator that fails", "L.open(\"good.sav\", 0, 0)", load, "load", "function() { throw \"no class\"; }", "-1",
         "orvane: cannot load the script state from \"good.sav\": the creator failed: no class (the record of object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runSnippet(c.open), "");
        char call[512];
        std::snprintf(call, sizeof call, c.call, c.name, c.closure);
        testing::internal::CaptureStderr();
        output.clear();
        EXPECT_EQ(runSnippet(call), "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, c.result);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    host.reset();
    app->taskStack.clear();
    task->release();
}

// A writer that fails on one object names that object's class and script name, so that the author finds it
// among thousands: an object without a record of its own (a file, a sound) given to serialize, an object the
// info writer does not know.
TEST_F(SQFileScript, AFailedWriterNamesTheObjectsClassAndName)
{
    CallLog log;
    TestTask* task = new TestTask(log, "SCENE");
    app->taskStack.push_back(task);
    task->setServices(app);
    ASSERT_EQ(runSnippet("::S <- SQFile(\"save\"); S.open(\"new.sav\", 1, 0)"), "");
    const struct
    {
        const char* what;
        const char* infoWriter;
        const char* stateWriter;
        const char* said;
    } cases[] = {
        {"serialize on an object without it", "function(o) {}",
         "function(o) { if (o == ::S) o.serialize(\"save\"); }",
         "the state writer failed: the index 'serialize' does not exist, writing the state of object "},
        {"an object the info writer does not know", "function(o) { if (o == ::S) ::getroottable()[o]; }", "function(o) {}",
         "the info writer failed: the index '"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        output.clear();
        EXPECT_EQ(runSnippet(std::string("CreateReferenceTable(null, null); print(SerializeRootTable(\"save\", ") +
                             c.infoWriter + ", " + c.stateWriter + ", null)); ClearReferenceTable();"),
                  "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, "-1");
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(" (instance of class SQFile named \"save\")\n"), std::string::npos) << said;
    }
    host.reset();
    app->taskStack.clear();
    task->release();
}

// Sizes and positions are script integers: past what 32 bits hold they answer -1, never a number wrapped to a
// negative one or cut to 0. The files are sparse, so they take no room on the disk.
TEST_F(SQFileScript, SizesAndPositionsPastTwoGibibytesAnswerMinusOne)
{
    const struct
    {
        const char* what;
        int64_t bytes;
        const char* answer;
    } cases[] = {
        {"the largest a script integer holds", INT32_MAX, "2147483647"},
        {"2 GiB", int64_t(1) << 31, "-1"},
        {"3 GiB", int64_t(3) << 30, "-1"},
        {"4 GiB and 10 bytes", (int64_t(1) << 32) + 10, "-1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("big.bin", std::string());
        ASSERT_EQ(::truncate(dir.file("big.bin").c_str(), c.bytes), 0) << std::strerror(errno);
        ASSERT_EQ(runSnippet("::F <- SQFile(\"file\"); F.open(\"big.bin\", 0, 0)"), "");
        EXPECT_EQ(eval("F.getFileSize()"), c.answer);
        EXPECT_EQ(eval("F.seekEnd(0) + \" \" + F.getFilePosition()"), std::string("0 ") + c.answer);
        EXPECT_EQ(eval("F.seekStart(4) + \" \" + F.getFilePosition() + \" \" + F.getFileSize()"),
                  std::string("0 4 ") + c.answer)
            << "the size is told without moving the position";
        ASSERT_EQ(runSnippet("F.open(\"none\", 0, 0)"), "");
    }
}

TEST_F(SQFileScript, SeeksAndLockMarks)
{
    openForReading({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(eval("F.seekEnd(-4) + \" \" + F.readInteger()"), "0 3");
    EXPECT_EQ(eval("F.seekStart(4) + \" \" + F.readInteger()"), "0 2");
    EXPECT_EQ(eval("F.seek(-8) + \" \" + F.readInteger()"), "0 1");
    EXPECT_EQ(eval("F.getLock() + \" \" + F.getDisused()"), "0 0");
    EXPECT_EQ(runSnippet("F.setLock(3); F.setDisused(4)"), "");
    EXPECT_EQ(eval("F.getLock() + \" \" + F.getDisused()"), "3 4");
    EXPECT_EQ(eval("SQFile.isOpened.call(SQProcess(\"p\"))"), "error: Invalid Instance Type");
}

} // namespace
