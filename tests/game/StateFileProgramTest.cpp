// The file a script state save or load runs through, in the built program: no writer, creator, reader or code
// from a save can free or swap it under the running save or load, and a save that fails never replaces the last
// good one, however its file is closed afterwards.
#include "ProgramRun.h"
#include "support/StateFileMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using OrvaneTest::GameFolder;
using OrvaneTest::ProgramResult;
using OrvaneTest::TempDirectory;
namespace fs = std::filesystem;

namespace
{

// Saves and loads through SQFiles named "save" and "load", with writers and readers given the file; then a good
// save of ::value "good", kept aside as good.sav, before the case's own code (::value is "bad" by then). A run
// after a soft reset only ends.
const char* const Prelude = R"(
if (CheckFileExists("reset.mark")) { SQApp("app").exit(); while (true) Suspend(); }
::process <- SQProcess("process");
::value <- "good";
function report(label, result) { print(label + ": " + result + "\n"); }
function nothing(file) {}
function closeAsTheGuideDoes(file, path) { file.open(path, 0, 0); }
function save(path, info, state, close) {
    local file = SQFile("save");
    if (file.open(path, 1, 0) != 0) return "not opened";
    CreateReferenceTable(null, null);
    local result = SerializeRootTable("save",
        function(o) : (file, info) { file.writeString("SQProcess", 1); info(file); },
        function(o) : (file, state) { state(file); }, null);
    ClearReferenceTable();
    close(file, path);
    return result;
}
function load(path, state) {
    local file = SQFile("load");
    if (file.open(path, 0, 0) != 0) return "not opened";
    local result = DeserializeRootTable("load",
        function() : (file) { return ::getroottable()[file.readString(0)]("process"); },
        function(o) : (file, state) { state(file); }, null);
    ClearReferenceTable();
    return result;
}
function reportLoad() {
    ::value <- "lost";
    report("loaded", load("state.sav", nothing) + " " + ::value);
}
// Frees the blocks of the file just let go, over and over.
function churn() {
    local keep = [];
    for (local i = 0; i < 4000; ++i)
        keep.append([i]);
}
report("good save", save("state.sav", nothing, nothing, closeAsTheGuideDoes));
FileCopy("state.sav", "good.sav", 0);
::value <- "bad";
)";

const char* const End = "\nSQApp(\"app\").exit();\nwhile (true) Suspend();\n";

// What the line after "label: " says; "(no answer)" without one.
std::string answerOf(const std::string& output, const std::string& label)
{
    const std::string mark = label + ": ";
    const size_t at = output.find(mark);
    if (at == std::string::npos)
        return "(no answer)";
    const size_t from = at + mark.size();
    return output.substr(from, output.find('\n', from) - from);
}

struct StateFileGame
{
    StateFileGame()
    {
        game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    }

    // The prelude, then body.
    ProgramResult run(const std::string& body)
    {
        game.pack("script.wpk", {{"media/script/main.nut", Prelude + body + End}});
        return OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    }
    // A run of its own with the prelude's functions and no save: it loads state.sav, answering "loaded: <result>
    // <::value>".
    ProgramResult loadAgain()
    {
        const std::string prelude = Prelude;
        const size_t from = prelude.find("::process");
        const std::string functions = prelude.substr(from, prelude.find("report(\"good save\"") - from);
        game.pack("script.wpk", {{"media/script/main.nut", functions + "reportLoad();\n" + End}});
        return OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    }
    std::string read(const std::string& name) const { return OrvaneTest::ReadTextFile(game.directory().path() / name); }
    bool exists(const std::string& name) const { return fs::exists(game.directory().path() / name); }

    GameFolder game;
    TempDirectory runtime;
};

// The program ran to its end without a memory fault.
void expectCleanRun(const ProgramResult& result)
{
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Sanitizer"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("runtime error:"), std::string::npos) << result.output;
}

// The failed save left state.sav as the good save was: byte for byte, and it loads.
void expectTheGoodSaveKept(const StateFileGame& game, const ProgramResult& result)
{
    EXPECT_EQ(answerOf(result.output, "good save"), "0") << result.output;
    ASSERT_TRUE(game.exists("good.sav"));
    EXPECT_TRUE(game.read("state.sav") == game.read("good.sav")) << "state.sav is not the good save";
    EXPECT_NE(result.output.find("SQFile: state.sav keeps its old contents: the script state save written to it failed\n"),
              std::string::npos)
        << result.output;
}

} // namespace

// A writer that opens another file on the SQFile under the save (the file object the state goes through would
// be freed) gets a script error naming both files; the save fails, names the file it was saving, and the last
// good save is what loads.
TEST(StateFileProgram, AWriterCannotReopenTheFileUnderItsSave)
{
    const struct
    {
        const char* what;
        const char* info;
        const char* state;
        const char* said;
    } cases[] = {
        {"an info writer that opens a missing file", "function(file) { file.open(\"no/such/folder/file\", 0, 0); churn(); }",
         "nothing",
         "orvane: cannot save the script state to \"state.sav\": the info writer failed: SQFile \"save\" cannot open "
         "no/such/folder/file: its file state.sav is in use by the script state save that is running"},
        {"a state writer that turns to another save", "nothing",
         "function(file) { file.open(\"other.sav\", 1, 0); file.writeString(\"other\", 1); churn(); }",
         "orvane: cannot save the script state to \"state.sav\": the state writer failed: SQFile \"save\" cannot open "
         "other.sav: its file state.sav is in use by the script state save that is running"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(std::string("report(\"bad save\", save(\"state.sav\", ") + c.info + ", " +
                                              c.state + ", closeAsTheGuideDoes));\nreportLoad();\n");
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "bad save"), "-1") << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        expectTheGoodSaveKept(game, result);
        EXPECT_EQ(answerOf(result.output, "loaded"), "0 good") << result.output;
        EXPECT_FALSE(game.exists("other.sav"));
    }
}

// Code that runs during a load (a save's own closure, reached through the game's reader) cannot free the file the
// load reads: reopening it is a script error that fails the load; an SQFile let go by the load itself (the root
// table's slot that held it is replaced) keeps its file until the load ends.
TEST(StateFileProgram, CodeRunDuringALoadCannotFreeItsFile)
{
    const struct
    {
        const char* what;
        const char* body;
        const char* loaded;
        const char* said;
    } cases[] = {
        {"a save's closure finds the loader's file on the stack and reopens it", R"(
::afterLoad <- function() {
    for (local level = 1; getstackinfos(level) != null; ++level)
        foreach (value in getstackinfos(level).locals)
            if (typeof value == "instance" && value instanceof SQFile)
                value.open("no/such/folder/file", 0, 0);
    churn();
};
report("hostile save", save("state.sav", nothing, nothing, closeAsTheGuideDoes));
::afterLoad <- function() {};
::value <- "lost";
report("loaded", load("state.sav", function(file) { ::afterLoad(); }) + " " + ::value);
)",
         "-1 bad",
         "orvane: cannot load the script state from \"state.sav\": the state reader failed: SQFile \"load\" cannot open "
         "no/such/folder/file: its file state.sav is in use by the script state load that is running"},
        {"the load replaces the root-table slot that held its SQFile", R"(
::loader <- null;
report("saved", save("state.sav", nothing, nothing, closeAsTheGuideDoes));
::loader <- SQFile("load");
::loader.open("state.sav", 0, 0);
::value <- "lost";
local result = DeserializeRootTable("load", function() { return ::getroottable()[::loader.readString(0)]("process"); },
                                    function(o) { churn(); }, null);
ClearReferenceTable();
report("loaded", result + " " + ::value);
)",
         "0 bad", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(c.body);
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "loaded"), c.loaded) << result.output;
        if (c.said)
        {
            EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        }
    }
}

// A save that failed (its state writer met a sound, which has no record) is dropped by whatever closes its file
// next, with a line on the terminal: the file from before stays, and a later run loads it.
TEST(StateFileProgram, AFailedSaveIsDroppedHoweverItsFileIsClosed)
{
    const char* const failing = "function(file) { SQSound(\"voice\").serialize(\"save\"); }";
    const struct
    {
        const char* route;
        const char* close;  // given the file and its path, at the end of save()
        const char* after;  // after save() returns
    } cases[] = {
        {"opening another file", "closeAsTheGuideDoes", ""},
        {"the SQFile let go", "function(file, path) {}", "collectgarbage();"},
        {"a soft reset", "function(file, path) { ::kept <- file; }",
         "local mark = SQFile(\"mark\"); mark.open(\"reset.mark\", 1, 0); mark.open(\"reset.mark\", 0, 0);\n"
         "SQDes(\"des\").reset();\nwhile (true) Suspend();"},
        {"the program's end", "function(file, path) { ::kept <- file; }", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.route);
        StateFileGame game;
        const ProgramResult result = game.run(std::string("report(\"bad save\", save(\"state.sav\", nothing, ") + failing +
                                              ", " + c.close + "));\n" + c.after + "\n");
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "bad save"), "-1") << result.output;
        EXPECT_NE(result.output.find("orvane: cannot save the script state to \"state.sav\": the state writer failed: "
                                     "the index 'serialize' does not exist"),
                  std::string::npos)
            << result.output;
        expectTheGoodSaveKept(game, result);
        const ProgramResult loaded = game.loadAgain();
        expectCleanRun(loaded);
        EXPECT_EQ(answerOf(loaded.output, "loaded"), "0 good") << loaded.output;
    }
}

// The other ways a writer can pull the file away or start over: each is refused (said on the terminal), outlived or
// put off until the save ends; a save that lost its file object or was suspended fails and keeps the good save.
TEST(StateFileProgram, OtherWaysToPullTheFileAwayAreRefusedOrOutlived)
{
    const struct
    {
        const char* what;
        const char* body;
        const char* saved;   // what the save answered
        const char* loaded;  // what loading state.sav then answers
        const char* said;
    } cases[] = {
        {"its SQFile let go and made again under the same name", R"(
::held <- SQFile("save");
::held.open("state.sav", 1, 0);
CreateReferenceTable(null, [::held]);
report("bad save", SerializeRootTable("save",
    function(o) { ::held = SQFile("save"); ::held.open("other.sav", 1, 0); churn(); }, function(o) {}, null));
ClearReferenceTable();
::held.open("other.sav", 0, 0);
reportLoad();
)",
         "-1", "0 good",
         "orvane: cannot save the script state to \"state.sav\": its SQFile was destroyed while the state was written"},
        {"ClearReferenceTable in a writer",
         "report(\"bad save\", save(\"state.sav\", function(file) { ClearReferenceTable(); }, nothing, closeAsTheGuideDoes));\n"
         "reportLoad();",
         "0", "0 bad", "orvane: ClearReferenceTable does nothing while the reference table is in use"},
        {"CreateReferenceTable in a writer",
         "report(\"bad save\", save(\"state.sav\", nothing, function(file) { CreateReferenceTable(null, null); }, "
         "closeAsTheGuideDoes));\nreportLoad();",
         "0", "0 bad", "orvane: CreateReferenceTable does nothing while the reference table is in use"},
        {"a save through the same file from a writer",
         "report(\"bad save\", save(\"state.sav\", function(file) { "
         "report(\"nested\", SerializeRootTable(\"save\", function(o) {}, function(o) {}, null)); }, nothing, "
         "closeAsTheGuideDoes));\nreportLoad();",
         "0", "0 bad",
         "orvane: cannot save the script state to \"state.sav\": a save or load through this file is already running"},
        {"a load through the same file from a writer",
         "report(\"bad save\", save(\"state.sav\", function(file) { "
         "report(\"nested\", DeserializeRootTable(\"save\", function() {}, function(o) {}, null)); }, nothing, "
         "closeAsTheGuideDoes));\nreportLoad();",
         "0", "0 bad",
         "orvane: cannot load the script state from \"state.sav\": a save or load through this file is already running"},
        {"SQDes.reset() in a writer: the save ends first, the reset comes at the frame's end",
         "report(\"bad save\", save(\"state.sav\", function(file) { local mark = SQFile(\"mark\"); "
         "mark.open(\"reset.mark\", 1, 0); mark.open(\"reset.mark\", 0, 0); SQDes(\"des\").reset(); }, nothing, "
         "closeAsTheGuideDoes));\nreportLoad();\nwhile (true) Suspend();",
         "0", "0 bad", nullptr},
        {"a writer that suspends the save",
         "report(\"bad save\", save(\"state.sav\", function(file) { Suspend(); }, nothing, closeAsTheGuideDoes));\n"
         "reportLoad();",
         "-1", "0 good",
         "orvane: cannot save the script state to \"state.sav\": the info writer failed: cannot suspend through native "
         "calls"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(c.body);
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "bad save"), c.saved) << result.output;
        EXPECT_EQ(answerOf(result.output, "loaded"), c.loaded) << result.output;
        if (c.said)
        {
            EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        }
        if (std::string(c.saved) != "0")
            expectTheGoodSaveKept(game, result);
    }
}

// A stranger's ordinary save with two words changed: the table holding Q marked as the root table, so that Q
// becomes ::evil, and Q's nested function made to take a free variable Q does not have. The guide's creator calls
// the root slot the file names, "evil" for the instance a coroutine holds, in the middle of the load. None of the
// save's code runs: the load is refused with a line, the game runs on, and its own good save loads.
TEST(StateFileProgram, AStrangersSaveRunsNoneOfItsCodeBeforeItIsChecked)
{
    StateFileGame game;
    const ProgramResult made = game.run(R"(
function Q(name) { print("the save's code ran\n"); local x = 7; local inner = function() : (x) { return x; }; return inner(); }
::box <- { evil = Q };
function hold() { local held = SQProcess("held"); suspend(0); return held; }
::co <- newthread(hold);
::co.call();
local file = SQFile("save");
file.open("shared.sav", 1, 0);
CreateReferenceTable(null, null);
report("shared", SerializeRootTable("save",
    function(o) : (file) { file.writeString(o == ::process ? "SQProcess" : "evil", 1); }, function(o) {}, null));
ClearReferenceTable();
file.open("shared.sav", 0, 0);
)");
    ASSERT_EQ(answerOf(made.output, "shared"), "0") << made.output;

    const fs::path shared = game.game.directory().path() / "shared.sav";
    std::vector<uint8_t> bytes(fs::file_size(shared));
    std::ifstream(shared, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    const OrvaneTest::StateFileMap map(bytes);
    const auto q = map.functionNamed("Q");
    const auto box = map.tableWithKey("evil");
    ASSERT_TRUE(q && box);
    const uint32_t outerOfTheParent = 2;
    std::vector<uint8_t> edited = bytes;
    std::memcpy(&edited[map.outer(map.nestedFunction(*q, 0), 0).kind], &outerOfTheParent, 4);
    edited[map.rootFlag(*box)] = 1;
    std::ofstream(shared, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));

    const ProgramResult result = game.run(R"(
report("the stranger's save", load("shared.sav", nothing));
report("the good save", load("state.sav", nothing) + " " + ::value);
print("the game runs on\n");
)");
    expectCleanRun(result);
    EXPECT_EQ(answerOf(result.output, "the stranger's save"), "-1") << result.output;
    EXPECT_NE(result.output.find("orvane: cannot load the script state from \"shared.sav\": damaged: a second table is "
                                 "marked as the root table"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("the save's code ran"), std::string::npos) << result.output;
    EXPECT_EQ(answerOf(result.output, "the good save"), "0 good") << result.output;
    EXPECT_NE(result.output.find("the game runs on\n"), std::string::npos) << result.output;
}

namespace
{

// A save through its own file whose writers write nothing of their own, or what state(file, object) writes.
const char* const GapSave = R"(
function saveGaps(label, state) {
    local file = SQFile("save");
    file.open("gaps.sav", 1, 0);
    report(label, SerializeRootTable("save", function(o) {}, function(o) : (file, state) { state(file, o); }, null));
    ClearReferenceTable();
    file.open("gaps.sav", 0, 0);
}
function writeNothing(file, o) {}
function writeBlobs(file, o) {
    if (o instanceof blob)
        for (local i = 0; i < o.len(); ++i)
            file.writeInteger(o[i]);
}
)";

const char* const GapHeader = "orvane: the script state saved to \"gaps.sav\" ";

} // namespace

// What a save cannot keep, it says once on the terminal, each with where the game holds it, at most five of a
// kind; its answer stays 0 and its file is written as before. A save that keeps everything says nothing.
TEST(StateFileProgram, ASaveTellsWhatItLeavesOut)
{
    const struct
    {
        const char* what;
        const char* body;
        std::vector<std::string> said; // whole lines, each after "orvane: "
        const char* notSaid = nullptr;
    } cases[] = {
        {"classes and native functions that no root slot holds", R"(
class Character { kind = null; }
::Game <- { Item = class { n = 1; } };
::kinds <- [class { n = 2; }, "abc".toupper];
::hooks <- { lower = "abc".tolower };
::hero <- Character();
::hero.kind = class { n = 3; };
CreateReferenceTable(null, null);
saveGaps("gap save", writeNothing);
)",
         {"the script state saved to \"gaps.sav\" leaves out 5 values, which a load brings back as null or not at all "
          "(the saving guide: what a save does not keep)",
          "  ::Game.Item: a class that no slot of the root table holds, so the save cannot name it",
          "  ::kinds[0]: a class that no slot of the root table holds, so the save cannot name it",
          "  ::kinds[1]: a native function that no slot of the root table holds, so the save cannot name it",
          "  ::hooks.lower: a native function that no slot of the root table holds, so the save cannot name it",
          "  ::hero.kind: a class that no slot of the root table holds, so the save cannot name it"}},
        {"a blob whose bytes the state writer does not write", R"(
::data <- blob(1024);
CreateReferenceTable(null, null);
saveGaps("gap save", writeNothing);
)",
         {"  ::data: an instance of class blob keeping 1024 bytes, none of which the state writer wrote"}},
        {"a slot, an element and a table made after the reference table", R"(
::flags <- {};
::list <- [];
::later <- null;
CreateReferenceTable(null, null);
::later = { made = "after" };
::flags[format("flag%d", 7)] <- true;
::list.append([1]);
saveGaps("gap save", writeNothing);
)",
         {"the script state saved to \"gaps.sav\" leaves out 3 values, which a load brings back as null or not at all "
          "(the saving guide: what a save does not keep)",
          "  ::later: a table added after CreateReferenceTable", "  ::flags.flag7: a slot added after CreateReferenceTable",
          "  ::list[0]: an array added after CreateReferenceTable"}},
        {"a thousand tables made after it: five told, the rest counted", R"(
::many <- [];
CreateReferenceTable(null, null);
for (local i = 0; i < 1000; ++i)
    ::many.append({});
saveGaps("gap save", writeNothing);
)",
         {"the script state saved to \"gaps.sav\" leaves out 1000 values, which a load brings back as null or not at all "
          "(the saving guide: what a save does not keep)",
          "  ::many[0]: a table added after CreateReferenceTable", "  ::many[4]: a table added after CreateReferenceTable",
          "  and 995 more added after CreateReferenceTable"},
         "::many[5]"},
        {"paths through keys in brackets, and a long one cut in its middle", R"(
::box <- {};
::box["two words"] <- [null, { x = class {} }];
::chain <- {};
local at = ::chain;
for (local i = 0; i < 40; ++i) {
    at.next <- {};
    at = at.next;
}
at.kind <- class {};
CreateReferenceTable(null, null);
saveGaps("gap save", writeNothing);
)",
         {"  ::box[\"two words\"][1].x: a class that no slot of the root table holds, so the save cannot name it",
          "  ::chain.next.next.next ...(33 steps)... .next.next.next.next.kind: a class that no slot of the root "
          "table holds, so the save cannot name it"}},
        {"a native function a suspended coroutine holds", R"(
function hold() { local upper = "abc".toupper; suspend(0); return upper; }
::co <- newthread(hold);
::co.call();
CreateReferenceTable(null, null);
saveGaps("gap save", writeNothing);
)",
         {"  ::co (on the coroutine's stack): a native function that no slot of the root table holds, so the save "
          "cannot name it"}},
        {"no reference table", "saveGaps(\"gap save\", writeNothing);\n",
         {"the script state saved to \"gaps.sav\" holds nothing: the reference table is empty (not built, or cleared); "
          "call CreateReferenceTable right before SerializeRootTable. The file written replaces the last save all the "
          "same."}},
        {"the reference table a load left", R"(
local file = SQFile("load");
file.open("state.sav", 0, 0);
report("loaded", DeserializeRootTable("load", function() : (file) { return ::getroottable()[file.readString(0)]("process"); },
                                      function(o) {}, null));
saveGaps("gap save", writeNothing);
)",
         {"the script state saved to \"gaps.sav\" holds none of the game's objects: its reference table is the one the "
          "last load left, which names none of them; call CreateReferenceTable right before SerializeRootTable. The "
          "file written replaces the last save all the same."}},
        {"a save that keeps everything: classes and functions in root slots, class data, a blob written, exclusions",
         R"(
class Enemy { registry = []; count = 0; }
Enemy.count <- 3;
::hero <- Enemy();
::kinds <- [Enemy, print, ::hero.getclass()];
::data <- blob(16);
::skipped <- { left = "out" };
::holder <- { skipped = ::skipped };
CreateReferenceTable(null, [::skipped]);
saveGaps("gap save", writeBlobs);
)",
         {}, "the script state saved to"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(std::string(GapSave) + c.body);
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "gap save"), "0") << result.output;
        EXPECT_TRUE(game.exists("gaps.sav"));
        // Said once, after the good save of the prelude, which said nothing.
        const size_t first = result.output.find(GapHeader);
        EXPECT_LT(result.output.find("good save: 0\n"), first) << result.output;
        EXPECT_EQ(result.output.find(GapHeader, first + 1), std::string::npos) << result.output;
        for (const std::string& line : c.said)
            EXPECT_NE(result.output.find("\norvane: " + line + "\n"), std::string::npos) << line << "\n" << result.output;
        if (c.notSaid)
        {
            EXPECT_EQ(result.output.find(c.notSaid), std::string::npos) << result.output;
        }
    }
}

// A creator that reads less or more than its info writer wrote is named, with the object it answered; the file,
// which is whole, is not blamed.
TEST(StateFileProgram, ACreatorThatReadsTheWrongLengthIsNamed)
{
    const struct
    {
        const char* what;
        const char* body;
        const char* said;
    } cases[] = {
        {"less", "save(\"state.sav\", function(file) { file.writeInteger(7); }, nothing, closeAsTheGuideDoes);\n"
                 "reportLoad();\n",
         "orvane: cannot load the script state from \"state.sav\": the creator read 10 bytes where the info writer wrote "
         "14 (a creator reads all of it and no more), answering instance of class SQProcess named \"process\" (the "
         "record of object "},
        {"more", R"(
local file = SQFile("load");
file.open("state.sav", 0, 0);
report("loaded", DeserializeRootTable("load",
    function() : (file) { local made = ::getroottable()[file.readString(0)]("process"); file.readInteger(); return made; },
    function(o) {}, null));
)",
         "orvane: cannot load the script state from \"state.sav\": the creator read 14 bytes where the info writer wrote "
         "10 (a creator reads all of it and no more), answering instance of class SQProcess named \"process\" (the "
         "record of object "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(c.body);
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "loaded").substr(0, 2), "-1") << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("damaged"), std::string::npos) << result.output;
    }
}

// A priority function that fails is told of once per CreateReferenceTable, with the error and the instance, the first
// three of them; the instances it failed for are numbered after the others, and the save answers 0 as before.
TEST(StateFileProgram, AFailingPriorityFunctionIsNamed)
{
    const struct
    {
        const char* what;
        int characters;
        std::vector<std::string> said;
    } cases[] = {
        {"one of the game's own instances", 1,
         {"orvane: CreateReferenceTable: the priority function failed: boom in priority, for object ",
          " (instance of class Character), which a load makes after the instances the function answered an integer "
          "for\n"}},
        {"twenty of them", 20,
         {" (instance of class Character), which a load makes after the instances the function answered an integer "
          "for\n",
          "orvane: CreateReferenceTable: the priority function failed for 18 more instances\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateFileGame game;
        const ProgramResult result = game.run(std::string(GapSave) + R"(
class Character { name = "Yui"; }
::cast <- [];
for (local i = 0; i < )" + std::to_string(c.characters) + R"(; ++i)
    ::cast.append(Character());
CreateReferenceTable(function(o) { throw "boom in priority"; }, null);
saveGaps("saved", writeNothing);
)");
        expectCleanRun(result);
        EXPECT_EQ(answerOf(result.output, "saved"), "0") << result.output;
        for (const std::string& line : c.said)
            EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
        EXPECT_EQ(result.output.find("boom in priority", result.output.find("saved: 0")), std::string::npos)
            << "said once\n" << result.output;
    }
}
