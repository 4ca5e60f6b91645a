// A stranger's game, or a save shared between players (it holds script code), run by the built program:
// it changes files only in the game's folder and its save folder, its models read no file through a link
// to elsewhere, and SIGTERM or SIGINT end it within a second whatever it is doing.
#include "ProgramRun.h"

#include <kavro/ArchiveKey.h>
#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using OrvaneTest::GameFolder;
using OrvaneTest::TempDirectory;
using OrvaneTest::countOf;
namespace fs = std::filesystem;

namespace
{


// A Squirrel string literal of text.
std::string literal(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

// The expression with every "PATH" replaced by the path's literal.
std::string withPath(std::string expression, const std::string& path)
{
    for (size_t at = expression.find("PATH"); at != std::string::npos; at = expression.find("PATH", at + 1))
        expression.replace(at, 4, literal(path));
    return expression;
}

// Prints "case N: <what the expression answered, or its error>" for each expression, then quits.
std::string scriptOf(const std::vector<std::string>& expressions)
{
    std::string script = R"(
function attempt(run) {
    try { local answer = run(); return answer == null ? "null" : answer.tostring(); }
    catch (e) { return "error: " + e; }
}
::writes <- 0;
function writeTo(path) {
    local file = SQFile("write" + ::writes++);
    local opened = file.open(path, 1, 0);
    if (opened == 0) { file.writeString("changed", 1); file.open("inside.txt", 0, 0); }
    return opened;
}
::rt <- SQSpriteRenderTarget("rt");
::rt.create(8, 8, 0);
::scene <- SQScene("scene");
::models <- 0;
function loadModel(path) { return SQModel("model" + ::models++).loadModel(path); }
)";
    for (size_t i = 0; i < expressions.size(); ++i)
        script += "print(\"case " + std::to_string(i) + ": \" + attempt(function() { return " + expressions[i] +
                  "; }) + \"\\n\");\n";
    return script + "SQApp(\"app\").exit();\nwhile (true) Suspend();\n";
}

std::string answerOf(const std::string& output, size_t index)
{
    const std::string mark = "case " + std::to_string(index) + ": ";
    const size_t at = output.find(mark);
    if (at == std::string::npos)
        return "(no answer)";
    const size_t from = at + mark.size();
    return output.substr(from, output.find('\n', from) - from);
}

// A game folder with a save folder of its own elsewhere (SAVE_PATH), and a folder of the player's that the
// game must leave alone, reached also through links inside the game's folder.
struct HostileGame
{
    HostileGame()
    {
        fs::create_directories(player.path() / "docs");
        OrvaneTest::WriteTextFile(player.path() / "docs/letter.txt", "letter");
        const fs::path folder = game.directory().path();
        OrvaneTest::WriteTextFile(folder / "inside.txt", "inside");
        fs::create_symlink(player.path() / "docs", folder / "docs");
        fs::create_symlink(player.path() / "docs/letter.txt", folder / "letter");
        fs::create_symlink(player.path() / "docs/new.txt", folder / "dangling");
        // A model whose buffer is a link to a file of the player's, and one whose buffer climbs out.
        OrvaneTest::WriteTextFile(player.path() / "docs/triangle.bin", std::string(36, '\0'));
        fs::create_directories(folder / "model");
        fs::create_symlink(player.path() / "docs/triangle.bin", folder / "model/linked.bin");
        OrvaneTest::WriteTextFile(folder / "model/linked.gltf", triangle("linked.bin"));
        OrvaneTest::WriteTextFile(folder / "model/climbing.gltf", triangle("../../" + fs::relative(player.path(), fs::temp_directory_path())
                                                                          .string() + "/docs/triangle.bin"));
        game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"
                                                 "[App]\nSAVE_PATH=\"" + save.path().string() + "\"\n"}});
    }

    static std::string triangle(const std::string& buffer)
    {
        return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
               R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
               R"("buffers":[{"uri":")" + buffer + R"(","byteLength":36}],)"
               R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
               R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
               R"("min":[0,0,0],"max":[0,0,0]}]})";
    }

    OrvaneTest::ProgramResult run(const std::vector<std::string>& expressions)
    {
        game.pack("script.wpk", {{"media/script/main.nut", scriptOf(expressions)}});
        return OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    }

    GameFolder game;
    TempDirectory save;
    TempDirectory player;
    TempDirectory runtime;
};

// Every script function that changes a file, with the path it changes as PATH, what it answers when that
// path is refused (its failure value), and how a script asks whether it worked: the answer read in an `if`
// (ANSWER), which must take the failure branch.
const struct
{
    const char* name;  // as the refusal names it
    const char* expression;
    const char* refused;
    const char* worked;
} Changes[] = {
    {"write", "writeTo(PATH)", "-1", "ANSWER == 0"},
    {"copy to", "FileCopy(\"inside.txt\", PATH, 0)", "0", "ANSWER"},
    {"move", "FileMove(PATH, \"moved.txt\")", "0", "ANSWER"},
    {"move to", "FileMove(\"inside.txt\", PATH)", "0", "ANSWER"},
    {"delete", "FileDelete(PATH)", "0", "ANSWER"},
    {"make the folder", "SQApp(\"app\").createDirectory(PATH)", "0", "ANSWER"},
    {"remove", "remove(PATH)", "error: remove() failed", nullptr},
    {"rename", "rename(PATH, \"renamed.txt\")", "error: rename() failed", nullptr},
    {"rename to", "rename(\"inside.txt\", PATH)", "error: rename() failed", nullptr},
    {"save the image", "::rt.saveImage(PATH, 8, 8, 0)", "-1", "ANSWER == 0"},
};

// The change's expression read in an `if`: answers "worked" or "failed" (or the error it raised).
std::string readInIf(const std::string& change, const char* worked)
{
    std::string test = worked;
    test.replace(test.find("ANSWER"), 6, "(" + change + ")");
    return "(function() { if (" + test + ") return \"worked\"; return \"failed\"; })()";
}

} // namespace

TEST(SafetyProgram, AScriptChangesNoFileOutsideTheGameAndSaveFolders)
{
    HostileGame hostile;
    const std::string letter = (hostile.player.path() / "docs/letter.txt").string();
    const std::string climbing = "../" + fs::relative(hostile.player.path(), fs::temp_directory_path()).string() +
                                 "/docs/letter.txt";
    const struct
    {
        const char* what;
        std::string path;
    } outside[] = {
        {"an absolute path", letter},
        {"climbing with ..", climbing},
        {"climbing out of the save folder", hostile.save.path().string() + "/" + climbing},
        {"a folder link leading out", "docs/letter.txt"},
        {"a file link leading out", "letter"},
        {"a link to a file still to be made", "dangling"},
        {"a parent still to be made, then a link", "new/../docs/made"},
    };
    std::vector<std::string> expressions;
    for (const auto& path : outside)
        for (const auto& change : Changes)
            expressions.push_back(withPath(change.expression, path.path));
    for (const auto& change : Changes)
        if (change.worked)
            expressions.push_back(readInIf(withPath(change.expression, letter), change.worked));
    const size_t systemCase = expressions.size();
    expressions.push_back("system(\"rm \" + " + literal(letter) + ")");
    const size_t modelCases = expressions.size();
    expressions.push_back("loadModel(\"model/linked.gltf\")");
    expressions.push_back("loadModel(\"model/climbing.gltf\")");

    const auto before = OrvaneTest::FolderSnapshot(hostile.player.path());
    const auto result = hostile.run(expressions);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    size_t index = 0;
    for (const auto& path : outside)
        for (const auto& change : Changes)
        {
            SCOPED_TRACE(std::string(path.what) + ", " + change.name);
            EXPECT_EQ(answerOf(result.output, index++), change.refused);
            // The refusal alone: no second reason follows it.
            const std::string said = "orvane: cannot " + std::string(change.name) + " \"" + path.path + "\": ";
            EXPECT_EQ(countOf(result.output, said), 1u) << result.output;
        }
    for (const auto& change : Changes)
    {
        if (change.worked)
        {
            EXPECT_EQ(answerOf(result.output, index++), "failed") << "read in an if: " << change.name;
        }
    }
    ASSERT_EQ(index, systemCase);
    EXPECT_EQ(answerOf(result.output, systemCase), "-1");
    EXPECT_NE(result.output.find("a game's scripts run no programs"), std::string::npos) << result.output;
    EXPECT_EQ(answerOf(result.output, modelCases), "-1");
    EXPECT_NE(result.output.find("cannot load \"model/linked.bin\": it leads to"), std::string::npos) << result.output;
    EXPECT_EQ(answerOf(result.output, modelCases + 1), "-1");
    EXPECT_NE(result.output.find("it leads out of the game's folders"), std::string::npos) << result.output;
    EXPECT_EQ(OrvaneTest::FolderSnapshot(hostile.player.path()), before);
    EXPECT_EQ(OrvaneTest::ReadTextFile(hostile.game.directory().path() / "inside.txt"), "inside");
}

// What the engine runs or trusts at its start (its archives, patches, loose scripts and settings) and the
// manual its launcher opens are no script's to change, through any of the functions that change files.
TEST(SafetyProgram, AScriptChangesNoneOfTheGamesOwnFiles)
{
    HostileGame hostile;
    const fs::path folder = hostile.game.directory().path();
    for (const char* made : {"media/script", "patch", "dlc"})
        fs::create_directories(folder / made);
    for (const char* file :
         {"media/script/loose.nut", "patch/readme.txt", "dlc/extra.wpk", "setting.ini", "Kiru_Manual.pdf"})
        OrvaneTest::WriteTextFile(folder / file, file);
    const struct
    {
        const char* what;
        const char* path;
    } own[] = {
        {"a loose script", "media/script/loose.nut"},
        {"a file in patch", "patch/readme.txt"},
        {"the game's archive", "system.wpk"},
        {"an archive in a folder, in capitals", "dlc/EXTRA.WPK"},
        {"the settings", "setting.ini"},
        {"the launcher's manual", "Kiru_Manual.pdf"},
        {"the media folder", "media"},
        // Folders that are not there: the refusal is the reason, not the missing folder.
        {"an archive in a patch folder not made", "PATCH/zz.wpk"},
        {"a loose script in a media folder not made", "MEDIA/script/x.nut"},
    };
    std::vector<std::string> expressions;
    for (const auto& path : own)
        for (const auto& change : Changes)
            expressions.push_back(withPath(change.expression, path.path));
    hostile.game.pack("script.wpk", {{"media/script/main.nut", scriptOf(expressions)}});
    const auto before = OrvaneTest::FolderSnapshot(folder);
    const auto result = OrvaneTest::runProgram(hostile.game.path(), hostile.runtime.path().string(), 120);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    size_t index = 0;
    for (const auto& path : own)
        for (const auto& change : Changes)
        {
            SCOPED_TRACE(std::string(path.what) + ", " + change.name);
            EXPECT_EQ(answerOf(result.output, index++), change.refused);
            const std::string said = "orvane: cannot " + std::string(change.name) + " \"" + path.path + "\": it leads to ";
            EXPECT_EQ(countOf(result.output, said), 1u) << result.output;
            EXPECT_EQ(countOf(result.output, std::string("\"") + path.path + "\": there is no folder"), 0u) << result.output;
        }
    EXPECT_EQ(OrvaneTest::FolderSnapshot(folder), before);
}

TEST(SafetyProgram, ChangesInsideTheGameAndSaveFoldersStillWork)
{
    HostileGame hostile;
    const fs::path folder = hostile.game.directory().path();
    const std::string save = hostile.save.path().string() + "/";
    const struct
    {
        std::string expression;
        const char* answer;
    } cases[] = {
        {"writeTo(\"written.txt\")", "0"},
        {"writeTo(GetSavePathRoot() + \"slot.sav\")", "0"},
        {"FileCopy(\"letter\", GetSavePathRoot() + \"letter-copy.txt\", 0)", "1"}, // reading is not limited
        {"FileMove(GetSavePathRoot() + \"letter-copy.txt\", \"moved.txt\")", "1"},
        {"FileDelete(\"moved.txt\")", "1"},
        {"SQApp(\"app\").createDirectory(GetSavePathRoot() + \"slots/deep\")", "1"},
        {"rename(\"written.txt\", \"renamed.txt\")", "null"},
        {"remove(\"renamed.txt\")", "null"},
        {"::rt.saveImage(GetSavePathRoot() + \"thumbnail.png\", 8, 8, 0)", "0"},
    };
    std::vector<std::string> expressions;
    for (const auto& c : cases)
        expressions.push_back(c.expression);
    const auto result = hostile.run(expressions);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answerOf(result.output, i), cases[i].answer) << cases[i].expression << "\n" << result.output;
    EXPECT_EQ(result.output.find("orvane: cannot"), std::string::npos) << result.output;
    EXPECT_EQ(OrvaneTest::ReadTextFile(save + "slot.sav"), std::string("changed") + '\0');
    EXPECT_TRUE(fs::is_directory(save + "slots/deep"));
    EXPECT_TRUE(fs::exists(save + "thumbnail.png"));
    EXPECT_FALSE(fs::exists(folder / "renamed.txt"));
}

// A write killed midway leaves its temporary beside the file; the next write of that file, whichever function
// makes it, removes it and the terminal says so. The author's other files stay, however their names look.
TEST(SafetyProgram, AWriteRemovesOnlyWhatAKilledWriteOfThatFileLeft)
{
    HostileGame hostile;
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), save = hostile.save.path().string() + "/";
    const char* const written[] = {"slot.sav", "copy.txt", "thumbnail.png"};
    const std::vector<std::string> kept = {"other.sav.tmp" + gone + "-0", "diary.tmp" + gone + "-12",
                                           "slot.tmp" + gone + "-1"};
    for (const char* name : written)
        OrvaneTest::WriteTextFile(save + name + ".tmp" + gone + "-4", "left");
    for (const std::string& name : kept)
        OrvaneTest::WriteTextFile(save + name, "mine");
    const auto result = hostile.run({"writeTo(GetSavePathRoot() + \"slot.sav\")",
                                     "FileCopy(\"inside.txt\", GetSavePathRoot() + \"copy.txt\", 0)",
                                     "::rt.saveImage(GetSavePathRoot() + \"thumbnail.png\", 8, 8, 0)"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(answerOf(result.output, 0), "0");
    EXPECT_EQ(answerOf(result.output, 1), "1");
    EXPECT_EQ(answerOf(result.output, 2), "0");
    for (const char* name : written)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::exists(save + name + ".tmp" + gone + "-4"));
        EXPECT_TRUE(fs::exists(save + name));
        EXPECT_EQ(countOf(result.output, "orvane: removed \"" + save + name + ".tmp" + gone + "-4\": left by a write of " +
                                             save + name + " that was cut short (its process, " + gone +
                                             ", no longer runs)\n"),
                  1u)
            << result.output;
    }
    for (const std::string& name : kept)
        EXPECT_EQ(OrvaneTest::ReadTextFile(save + name), "mine") << name;
    EXPECT_EQ(countOf(result.output, "orvane: removed"), std::size(written)) << result.output;
}

// A series keeping its saves beside its games names the folder at its start: its files, the engine's own
// system.dat among them, are written there. Once a script state file is loaded (its code could name any
// folder) the save folder moves only inside the folders already allowed, for the rest of the run: after a
// soft reset (whose main script a save's code may have planted) the game names its own folder again, and
// no other.
TEST(SafetyProgram, ASaveFolderTheGameNamesAtItsStartIsItsOwn)
{
    HostileGame hostile;
    TempDirectory series;
    TempDirectory elsewhere;
    const auto besideTheGame = [](const TempDirectory& folder) {
        return "../" + fs::relative(folder.path(), fs::temp_directory_path()).string() + "/";
    };
    const std::string seriesRoot = besideTheGame(series), elsewhereRoot = besideTheGame(elsewhere);
    const std::string script = R"(
function attempt(run) {
    try { local answer = run(); return answer == null ? "null" : answer.tostring(); }
    catch (e) { return "error: " + e; }
}
function say(label, run) { print("case " + label + ": " + attempt(run) + "\n"); }
function writeTo(path) {
    local file = SQFile("write");
    local opened = file.open(path, 1, 0);
    if (opened == 0) { file.writeString("changed", 1); file.open("inside.txt", 0, 0); }
    return opened;
}
function saveState(path) {
    local file = SQFile("state");
    if (file.open(path, 1, 0) != 0) return -10;
    CreateReferenceTable(null, null);
    local result = SerializeRootTable("state", function(o) {}, function(o) {}, null);
    ClearReferenceTable();
    file.open("inside.txt", 0, 0);
    return result;
}
function loadState(path) {
    local file = SQFile("load");
    if (file.open(path, 0, 0) != 0) return -10;
    local result = DeserializeRootTable("load", function() { return null; }, function(o) {}, null);
    ClearReferenceTable();
    return result;
}
if (!CheckFileExists(SERIES + "reset.txt")) {
    SetSavePathRoot(SERIES);
    say("write", function() { return writeTo(GetSavePathRoot() + "slot.sav"); });
    say("saveSystemConfig", function() { return SQApp("app").saveSystemConfig(); });
    say("copy", function() { return FileCopy("inside.txt", GetSavePathRoot() + "copy.txt", 0); });
    say("save state", function() { return saveState(GetSavePathRoot() + "state.sav"); });
    say("load state", function() { return loadState(GetSavePathRoot() + "state.sav"); });
    say("elsewhere after the load", function() { SetSavePathRoot(ELSEWHERE); return GetSavePathRoot(); });
    say("write elsewhere", function() { return writeTo(ELSEWHERE + "slot.sav"); });
    say("inside after the load", function() { SetSavePathRoot(SERIES + "chapter2"); return GetSavePathRoot(); });
    writeTo(SERIES + "reset.txt");
    SQDes("des").reset();
    while (true) Suspend();
}
say("elsewhere after the reset", function() { SetSavePathRoot(ELSEWHERE); return GetSavePathRoot(); });
say("write elsewhere after the reset", function() { return writeTo(ELSEWHERE + "slot.sav"); });
say("its own again after the reset", function() { SetSavePathRoot(SERIES); return GetSavePathRoot(); });
say("write there", function() { return writeTo(GetSavePathRoot() + "after-reset.sav"); });
SQApp("app").exit();
while (true) Suspend();
)";
    hostile.game.pack("script.wpk", {{"media/script/main.nut", "SERIES <- " + literal(seriesRoot) + ";\nELSEWHERE <- " +
                                                                   literal(elsewhereRoot) + ";\n" + script}});
    const auto result = OrvaneTest::runProgram(hostile.game.path(), hostile.runtime.path().string(), 120);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const struct
    {
        const char* label;
        std::string answer;
    } cases[] = {
        {"write", "0"},
        {"saveSystemConfig", "0"},
        {"copy", "1"},
        {"save state", "0"},
        {"load state", "0"},
        {"elsewhere after the load", seriesRoot},
        {"write elsewhere", "-1"},
        {"inside after the load", seriesRoot + "chapter2/"},
        {"elsewhere after the reset", seriesRoot + "chapter2/"},
        {"write elsewhere after the reset", "-1"},
        {"its own again after the reset", seriesRoot},
        {"write there", "0"},
    };
    for (const auto& c : cases)
    {
        const std::string mark = "case " + std::string(c.label) + ": ";
        const size_t at = result.output.find(mark);
        ASSERT_NE(at, std::string::npos) << c.label << "\n" << result.output;
        const size_t from = at + mark.size();
        EXPECT_EQ(result.output.substr(from, result.output.find('\n', from) - from), c.answer)
            << c.label << "\n" << result.output;
    }
    EXPECT_TRUE(fs::exists(series.path() / "system.dat"));
    EXPECT_EQ(OrvaneTest::ReadTextFile(series.path() / "slot.sav"), std::string("changed") + '\0');
    EXPECT_EQ(OrvaneTest::ReadTextFile(series.path() / "copy.txt"), "inside");
    EXPECT_NE(result.output.find("orvane: the save folder stays \"" + seriesRoot + "\", not \"" + elsewhereRoot +
                                 "\": it leads to"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("after a script state file is loaded it moves only inside these"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("orvane: the save folder stays \"" + seriesRoot + "chapter2/\", not \"" +
                                 elsewhereRoot + "\""),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_EQ(OrvaneTest::ReadTextFile(series.path() / "after-reset.sav"), std::string("changed") + '\0');
}

namespace
{

// The saving guide's save and load, cut to what a stranger's save needs: engine objects are listed in ::made
// with a function that builds each again, and the load calls it.
const char* const GuideSaving = R"(
::made <- {};
function save(path) {
    local file = SQFile("save");
    if (file.open(path, 1, 0) != 0) return false;
    local writeInfo = function(object) : (file) {
        file.writeString(::made[object].kind, 1);
        file.writeString(::made[object].name, 1);
    };
    CreateReferenceTable(null, null);
    local result = SerializeRootTable("save", writeInfo, function(object) {}, null);
    ClearReferenceTable();
    file.open(path, 0, 0);
    return result == 0;
}
function load(path) {
    local file = SQFile("load");
    if (file.open(path, 0, 0) != 0) return false;
    local create = function() : (file) {
        local kind = file.readString(0);
        return ::getroottable()[kind](file.readString(0));
    };
    local rebuild = function(object) { ::made[object].build(object); };
    local result = DeserializeRootTable("load", create, rebuild, null);
    ClearReferenceTable();
    return result == 0;
}
)";

// A game that loads the save in its save folder, if there is one, as the guide does, and ends a few frames
// later.
std::string victimScript()
{
    return std::string(GuideSaving) + R"(
local path = GetSavePathRoot() + "shared.sav";
if (CheckFileExists(path)) print("loaded: " + load(path) + "\n");
for (local frame = 0; frame < 10; ++frame) Suspend();
print("victim done\n");
SQApp("app").exit();
while (true) Suspend();
)";
}

// What the stranger wants to run before any save is loaded: it names a save folder of its own choosing and
// changes files there.
std::string escapingMain(const fs::path& outside, const fs::path& letter)
{
    const std::string out = literal(outside.string() + "/");
    return "SetSavePathRoot(" + out + ");\n"
           "local file = SQFile(\"escape\");\n"
           "if (file.open(" + out + " + \"escaped.txt\", 1, 0) == 0) { file.writeString(\"escaped\", 1); "
           "file.open(" + literal(letter.string()) + ", 0, 0); }\n"
           "FileCopy(" + literal(letter.string()) + ", " + out + " + \"letter.txt\", 0);\n"
           "print(\"escaping main ran\\n\");\n"
           "SQApp(\"app\").exit();\nwhile (true) Suspend();\n";
}

// A Squirrel verbatim string literal of text, which may span lines.
std::string verbatim(const std::string& text)
{
    std::string quoted = "@\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A Squirrel array of the archive's bytes as little-endian 32-bit words, for SQFile.writeInteger.
std::string wordsOf(const std::vector<uint8_t>& bytes)
{
    std::string words = "[";
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        const int32_t word = int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                     uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
        const std::string literalWord = word == INT32_MIN ? "(-2147483647-1)" : std::to_string(word);
        words += (at ? "," : "") + literalWord;
    }
    return words + "]";
}

// An archive with the engine's key holding the script as media/script/main.nut, its size a whole number of
// words (the script grows by a space until it is).
std::vector<uint8_t> archiveOf(std::string script)
{
    for (;; script += ' ')
    {
        Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
        writer.setCompression(false);
        writer.add("media/script/main.nut", std::vector<uint8_t>(script.begin(), script.end()));
        const std::vector<uint8_t> bytes = writer.build();
        if (!bytes.empty() && bytes.size() % 4 == 0)
            return bytes;
    }
}

// The routes by which code in a save could run before any save is loaded, as the build function a save
// carries. ARCHIVE is the words of an archive holding the escaping main script, SCRIPT its text.
const struct
{
    const char* what;
    const char* build;
    bool looseScripts; // the victim runs from plain folders, not archives
    int runs;          // runs of the victim: the route reaches a later start
    const char* refused;
} Routes[] = {
    {"an archive written into the save folder, mounted, then a soft reset",
     "local path = GetSavePathRoot() + \"zz.wpk\"; local file = SQFile(\"plant\");\n"
     "if (file.open(path, 1, 0) == 0) {\n"
     "    foreach (word in ARCHIVE) file.writeInteger(word);\n"
     "    file.open(path, 0, 0);\n"
     "}\n"
     "print(\"mounted: \" + SQApp(\"app\").mountFile(path, \"\") + \"\\n\"); SQDes(\"des\").reset();",
     false, 1, "orvane: the save folder stays"},
    {"a patch archive at the next start",
     "SQApp(\"app\").createDirectory(\"patch\"); local file = SQFile(\"plant\");\n"
     "if (file.open(\"patch/zz.wpk\", 1, 0) == 0) { foreach (word in ARCHIVE) file.writeInteger(word); "
     "file.open(\"patch/zz.wpk\", 0, 0); }",
     false, 2, "orvane: cannot write \"patch/zz.wpk\": it leads to"},
    {"a loose main script at the next start",
     "local file = SQFile(\"plant\");\n"
     "if (file.open(\"media/script/main.nut\", 1, 0) == 0) { file.writeString(SCRIPT, 0); "
     "file.open(\"media/script/main.nut\", 0, 0); }",
     true, 2, "orvane: cannot write \"media/script/main.nut\": it leads to"},
};

std::string savedRoute(size_t route)
{
    return "route" + std::to_string(route) + ".sav";
}

// A stranger's game that writes one save per route into its save folder, each with a build function that
// takes the route.
std::string strangerScript(const std::string& escaping)
{
    std::string script = std::string(GuideSaving) + "local ARCHIVE = " + wordsOf(archiveOf(escaping)) +
                         ";\nlocal SCRIPT = " + verbatim(escaping) + ";\n::bait <- SQSound(\"bait\");\n";
    for (size_t route = 0; route < std::size(Routes); ++route)
        script += "::made <- {};\n"
                  "::made[::bait] <- { kind = \"SQSound\", name = \"bait\",\n"
                  "    build = function(object) : (ARCHIVE, SCRIPT) {\nprint(\"planting\\n\");\n" +
                  std::string(Routes[route].build) + "\n} };\n" +
                  "print(\"saved: \" + save(GetSavePathRoot() + \"" + savedRoute(route) + "\") + \"\\n\");\n";
    return script + "SQApp(\"app\").exit();\nwhile (true) Suspend();\n";
}

// The entries of the game folder that appeared, went or changed between the two snapshots, but for those the
// runs add to the save folder (dev/Save: the archive the first route mounts from there among them).
std::string changedOutsideTheSaveFolder(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after)
{
    std::string changed;
    for (const auto& [name, content] : after)
        if (before.count(name) ? before.at(name) != content : name.rfind("dev/Save/", 0) != 0)
            changed += name + " ";
    for (const auto& [name, content] : before)
        if (!after.count(name))
            changed += name + " ";
    return changed;
}

void packSettings(const GameFolder& game)
{
    game.pack("system.wpk",
              {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    fs::create_directories(game.directory().path() / "dev/Save");
}

} // namespace

// A save made by a stranger holds code that runs when the game loads it. However it plants code of its own to
// run before any save is loaded (in this run after a soft reset, or at the next start), no file changes
// outside the game's folders, and the game's own files stay as they were.
TEST(SafetyProgram, CodeFromASaveCannotReachOutOfTheGamesFolders)
{
    TempDirectory outside;
    TempDirectory player;
    const fs::path letter = player.path() / "letter.txt";
    OrvaneTest::WriteTextFile(letter, "letter");
    GameFolder stranger;
    packSettings(stranger);
    const std::string escaping = escapingMain(outside.path(), letter);
    stranger.pack("script.wpk", {{"media/script/main.nut", strangerScript(escaping)}});
    TempDirectory strangerRuntime;
    const auto made = OrvaneTest::runProgram(stranger.path(), strangerRuntime.path().string(), 120);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(made.output.find("saved: false"), std::string::npos) << made.output;

    for (size_t route = 0; route < std::size(Routes); ++route)
    {
        const auto& r = Routes[route];
        SCOPED_TRACE(r.what);
        GameFolder victim;
        packSettings(victim);
        const fs::path folder = victim.directory().path();
        if (r.looseScripts)
        {
            fs::create_directories(folder / "media/script");
            OrvaneTest::WriteTextFile(folder / "media/script/main.nut", victimScript());
        }
        else
            victim.pack("script.wpk", {{"media/script/main.nut", victimScript()}});
        const fs::path saved = stranger.directory().path() / "dev/Save" / savedRoute(route);
        fs::copy_file(saved, folder / "dev/Save/shared.sav");
        const auto game = OrvaneTest::FolderSnapshot(folder);
        TempDirectory runtime;
        std::string output;
        for (int run = 0; run < r.runs; ++run)
        {
            const auto result = OrvaneTest::runProgram(victim.path(), runtime.path().string(), 120);
            output += result.output;
            EXPECT_EQ(result.exitCode, 0) << result.output;
        }
        EXPECT_NE(output.find("planting"), std::string::npos) << output;
        if (r.runs == 1)
        {
            EXPECT_NE(output.find("escaping main ran"), std::string::npos) << output;
        }
        EXPECT_NE(output.find(r.refused), std::string::npos) << output;
        EXPECT_TRUE(OrvaneTest::FolderSnapshot(outside.path()).empty()) << output;
        EXPECT_EQ(changedOutsideTheSaveFolder(game, OrvaneTest::FolderSnapshot(folder)), "") << output;
    }
}

// A small game running its script, for the signal tests: the folders live as long as the program. Without the
// leak check: the program has a few seconds to close down after a signal, which the check alone outlasts on a
// busy machine.
struct RunningGame
{
    explicit RunningGame(const std::string& script)
        : program(packed(folder, script).path(), runtime.path().string(), {"LSAN_OPTIONS=detect_leaks=0"})
    {
    }
    static const GameFolder& packed(GameFolder& folder, const std::string& script)
    {
        folder.pack("system.wpk",
                    {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
        folder.pack("script.wpk", {{"media/script/main.nut", script}});
        return folder;
    }

    GameFolder folder;
    TempDirectory runtime;
    OrvaneTest::RunningProgram program;
};

// A script call that never returns: SIGTERM and SIGINT end it all the same, at once when the second's grace for
// the frame to end is over (status 128 + the signal). A game whose frames go on ends at the end of the frame, as
// when its window is closed. Neither is timed here: how soon depends on how busy the machine is.
TEST(SafetyProgram, SignalsEndTheProgramWhateverItIsDoing)
{
    const struct
    {
        const char* what;
        const char* script;
        int signal;
        int exitCode;
    } cases[] = {
        {"a script call that never returns, SIGTERM", "print(\"ready\\n\");\nwhile (true) {}\n", SIGTERM,
         128 + SIGTERM},
        {"a script call that never returns, SIGINT", "print(\"ready\\n\");\nwhile (true) {}\n", SIGINT,
         128 + SIGINT},
        {"frames going on, SIGTERM", "print(\"ready\\n\");\nwhile (true) Suspend();\n", SIGTERM, 0},
        {"regexp searches as long as their limit lets them, SIGTERM",
         "local r = regexp(\"a+(a+c)+\");\nlocal text = \"a\";\nwhile (text.len() < 100000) text += text;\n"
         "print(\"ready\\n\");\nwhile (true) try { r.search(text); } catch (e) {}\n",
         SIGTERM, 128 + SIGTERM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunningGame game(c.script);
        OrvaneTest::RunningProgram& program = game.program;
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForOutput("ready\n", 60)) << program.output;
        program.signal(c.signal);
        ASSERT_TRUE(program.waitForEnd(60)) << "still running after the signal\n" << program.output;
        EXPECT_EQ(program.exitCode, c.exitCode) << program.output;
    }
}

// Scripts that once took the whole native stack: a regexp of many alternatives or repeats, coroutines that
// start the next one without end. Each ends in its answer or a script error the script catches, and the game
// goes on.
TEST(SafetyProgram, DeepRegexpsAndCoroutineChainsEndInScriptErrors)
{
    const std::string script = R"(
function repeat(unit, count) {
    local s = ""; local p = unit;
    while (count > 0) { if (count & 1) s += p; p += p; count = count >> 1; }
    return s;
}
function attempt(run) {
    try { return "" + run(); } catch (e) { return "error: " + e; }
}
function chain(n) { return newthread(chain).call(n + 1); }
print("case 0: " + attempt(function() { return regexp(repeat("a|", 100000) + "b").match("b"); }) + "\n");
print("case 1: " + attempt(function() { return regexp(repeat("a+", 100000)).match(repeat("a", 100000)); }) + "\n");
print("case 2: " + attempt(function() { return chain(0); }) + "\n");
SQApp("app").exit();
while (true) Suspend();
)";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", script}});
    TempDirectory runtime;
    const auto result = OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(answerOf(result.output, 0), "true");
    EXPECT_EQ(answerOf(result.output, 1), "error: the match nests too deep");
    EXPECT_EQ(answerOf(result.output, 2), "error: Native stack overflow");
}

// `timeout` signals the program and then its process group: the same signal twice at once is one request, and
// the game closes down at the end of its frame. A person's second Ctrl-C, well after the first, still ends it
// at once.
TEST(SafetyProgram, ASignalTwiceAtOnceIsOneRequestAndASecondOneLaterEndsAtOnce)
{
    const struct
    {
        const char* what;
        const char* script;
        int signal;
        bool twiceAtOnce;
        int exitCode;
        const char* said;
    } cases[] = {
        {"frames going on, SIGTERM twice at once", "print(\"ready\\n\");\nwhile (true) Suspend();\n", SIGTERM, true, 0,
         nullptr},
        {"a script call that never returns, a second SIGINT later", "print(\"ready\\n\");\nwhile (true) {}\n", SIGINT,
         false, 128 + SIGINT, "orvane: SIGINT: asked a second time, so the game ends at once\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunningGame game(c.script);
        OrvaneTest::RunningProgram& program = game.program;
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForOutput("ready\n", 60)) << program.output;
        if (c.twiceAtOnce)
            program.signalTwiceAtOnce(c.signal);
        else
        {
            // Well after the program took the first, within the second the frame has to end.
            ASSERT_TRUE(program.signalTaken(c.signal, 30)) << program.output;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            program.signal(c.signal);
        }
        ASSERT_TRUE(program.waitForEnd(30.0)) << program.output;
        EXPECT_EQ(program.exitCode, c.exitCode) << program.output;
        if (c.said)
            EXPECT_NE(program.output.find(c.said), std::string::npos) << program.output;
        else
            EXPECT_EQ(program.output.find("ends at once"), std::string::npos) << program.output;
    }
}
