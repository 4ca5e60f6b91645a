// A script state save that would grow past what a file written through SQFile may hold (the last position a
// script integer names) fails with a line, and the save before it stays as it was and loads. The sizes are
// reached by seeking inside an instance's record: the files are sparse, so they take no room on the disk.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Saves the root table to state.sav with the state writer given, closing the file as a game does; loads it
// back and answers the result and the holder's answer. attempt prints "NAME: <save result> / <load result>" and
// copies a save that failed to NAME.sav.
const char* const Script = R"(
class Holder { answer = 0; }
::holder <- Holder();
function save(writeState) {
    local file = SQFile("save");
    if (file.open("state.sav", 1, 0) != 0) return "not opened";
    CreateReferenceTable(null, null);
    local result = SerializeRootTable("save", function(o) {}, function(o) : (file, writeState) { writeState(file); },
                                      null);
    ClearReferenceTable();
    file.open("state.sav", 0, 0);
    return result;
}
function load() {
    local file = SQFile("load");
    if (file.open("state.sav", 0, 0) != 0) return "not opened";
    local result = DeserializeRootTable("load", function() { return Holder(); }, function(o) {}, null);
    ClearReferenceTable();
    return result + " " + ::holder.answer;
}
function attempt(name, writeState) {
    ::holder.answer = 43;
    local saved = save(writeState);
    print(name + ": " + saved + " / " + load() + "\n");
    if (saved != 0)
        FileCopy("state.sav", name + ".sav", 0);
}
::holder.answer = 42;
print("good: " + save(function(f) {}) + "\n");
FileCopy("state.sav", "good.sav", 0);
attempt("past2", function(f) { f.seekStart(2147483647); f.writeInteger(1); });
attempt("past4", function(f) { f.seekStart(2147483647); f.seek(2147483647); f.seek(2); f.writeInteger(1); });
attempt("last", function(f) { f.seekStart(2147483647 - 4); f.writeInteger(1); });
SQApp("app").exit();
while (true) Suspend();
)";

} // namespace

TEST(StateFileReachProgram, ASavePastWhatAFileHoldsFailsAndKeepsTheSaveBefore)
{
    OrvaneTest::GameFolder game;
    OrvaneTest::TempDirectory runtime;
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", Script}});
    const auto result = OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const fs::path folder = game.directory().path();
    ASSERT_NE(result.output.find("good: 0\n"), std::string::npos) << result.output;
    const std::string good = OrvaneTest::ReadTextFile(folder / "good.sav");
    const struct
    {
        const char* name;
        const char* said;
    } refused[] = {
        {"past2", "past2: -1 / 0 42\n"},
        {"past4", "past4: -1 / 0 42\n"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(OrvaneTest::ReadTextFile(folder / (std::string(c.name) + ".sav")), good)
            << "the save before is not kept as it was";
    }
    const std::string line = "orvane: cannot save the script state to \"state.sav\": the file did not take the bytes "
                             "(cannot write state.sav: it would pass 2147483647 bytes, the most a file written here "
                             "holds), writing the state of object ";
    EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
    // A save that ends on the last byte a file may hold is still a save.
    EXPECT_NE(result.output.find("last: 0 / 0 43\n"), std::string::npos) << result.output;
    EXPECT_EQ(fs::file_size(folder / "state.sav"), 2147483647u);
}
