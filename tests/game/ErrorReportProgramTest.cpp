// What a game's author sees when a script goes wrong or a file cannot be used: the built program over
// small game folders, headless, its terminal output and the save folder's "error.log" read back.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using OrvaneTest::GameFolder;
using OrvaneTest::countOf;
using OrvaneTest::runProgram;

namespace
{

// The smallest setting.ini the tests use. Tests that need error.log add SAVE_PATH to it.
const std::string Settings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n";
// The line the output holds when the error box is shown. Each test checks that it comes after the
// report, not just that it appears.
const char* const ErrorBox = "[アプリケーションエラー] エラーが発生しました";

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a missing
// log fails the searches that follow rather than throwing.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Each mistake a new author makes: the terminal gets the report with the file and line, "error.log" in
// the save folder holds the same report, and the box is still shown.
TEST(ErrorReportProgram, EveryScriptMistakeIsReportedWithItsFileAndLine)
{
    // Each case is one game whose scripts hold one mistake, together with three parts its report
    // must contain in this order.
    const struct
    {
        const char* what;
        GameFolder::Files scripts;
        std::string expected[3]; // parts of the report, in order
    } cases[] = {
        {"misspelt method",
         {{"media/script/main.nut", "local s = SQSprite(\"s\");\ns.creat(\"image/a.png\", -1, 0, 0, 0);\n"}},
         {"creat", "media/script/main.nut", "2行目"}},
        {"an integer where a float is expected",
         {{"media/script/main.nut", "local s = SQSprite(\"s\");\n\ns.move(1, 2.0, 0, 0);\n"}},
         {"Incorrect function argument", "media/script/main.nut", "3行目"}},
        {"wrong argument count",
         {{"media/script/main.nut", "function f(a) { return a; }\nprint(\"\");\nf(1, 2, 3);\n"}},
         {"wrong number of parameters", "media/script/main.nut", "3行目"}},
        {"syntax error",
         {{"media/script/main.nut", "local a = 1;\nlocal b = ;\n"}},
         {"スクリプトのコンパイルに失敗しました", "media/script/main.nut 2行、", "文字目 : error"}},
        {"null access",
         {{"media/script/main.nut", "local t = null;\nprint(\"\");\nprint(t.size);\n"}},
         {"エラーの詳細：", "media/script/main.nut", "3行目"}},
        {"undefined function",
         {{"media/script/main.nut", "print(\"\");\nUndefinedFunction();\n"}},
         {"UndefinedFunction", "media/script/main.nut", "2行目"}},
        {"an error in an imported file",
         {{"media/script/main.nut", "Import(\"lib.nut\");\n"}, {"media/script/lib.nut", "\n\nMissing();\n"}},
         {"Missing", "media/script/lib.nut", "3行目"}},
    };
    // Each case gets its own game folder and runtime folder, so no log or save file from one case
    // is seen by the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameFolder game;
        // SAVE_PATH "save" puts the save folder, and so error.log, under the game folder at the
        // path built a few lines below.
        game.pack("system.wpk", {{"setting.ini", Settings + "[App]\nSAVE_PATH=\"save\"\n"}});
        game.pack("script.wpk", c.scripts);
        OrvaneTest::TempDirectory runtime;
        const auto result = runProgram(game.path(), runtime.path().string(), 60);
        // A script error must end the program with status 1, not 0.
        EXPECT_EQ(result.exitCode, 1);
        const auto logPath = game.directory().path() / "save" / "error.log";
        // The terminal names the log by its full path, so the message is built from the same path
        // the test reads.
        EXPECT_NE(result.output.find("script error (also written to " + logPath.string() + ")"), std::string::npos)
            << result.output;
        const std::string log = readText(logPath);
        // The search for each part starts where the previous part was found, so the parts must
        // appear in order. Because it starts at the match itself, not past it, two parts may share
        // text.
        size_t at = 0;
        for (const std::string& part : c.expected)
        {
            at = log.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << "\n" << log;
        }
        // The terminal shows the same report, once, before the box.
        const size_t report = result.output.find(log);
        EXPECT_NE(report, std::string::npos) << result.output;
        EXPECT_EQ(countOf(result.output, log), 1u);
        EXPECT_GT(result.output.find(ErrorBox), report) << result.output;
        // Nothing of the engine's temporary file is left beside the log.
        size_t files = 0;
        // Only regular files are counted, so folders in the save folder do not count; any third
        // file fails the check.
        for (const auto& entry : std::filesystem::directory_iterator(logPath.parent_path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 2u); // error.log and system.dat
    }
}

// Files that cannot be used answer as before (-1, or skipped by Import), and the terminal says once per
// name what failed and why.
TEST(ErrorReportProgram, FilesThatCannotBeUsedAreToldOncePerNameWithTheReason)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    // The image archive holds text, not a picture, and the sound archive 400 bytes of 'x', so both
    // names are found but cannot be decoded.
    game.pack("cg.wpk", {{"image/broken.png", "this is no picture"}});
    game.pack("sound.wpk", {{"sound/broken.ogg", std::string(400, 'x')}});
    game.pack("script.wpk",
              {{"media/script/main.nut",
                "local s = SQSprite(\"s\");\n"
                "local results = [];\n"
                "for (local i = 0; i < 3; ++i) {\n"
                "  results.append(s.create(\"image/missing.png\", -1, 0, 0, 0));\n"
                "  results.append(s.create(\"image/broken.png\", -1, 0, 0, 0));\n"
                "  results.append(s.create(\"suf://nobody\", -1, 0, 0, 0));\n"
                "}\n"
                "local m = SQSound(\"m\");\n"
                "results.append(m.create(\"sound/missing.ogg\"));\n"
                "results.append(m.load(\"sound/broken.ogg\"));\n"
                "results.append(SQApp(\"app\").loadFont(\"bitmap\", \"media/font/missing\"));\n"
                "results.append(Import(\"nothere.nut\"));\n"
                "local line = \"\";\n"
                "foreach (r in results) line += r + \" \";\n"
                "print(\"results \" + line + \"\\n\");\n"
                "while (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    // The script never leaves its Suspend loop; ORVANE_FRAME_LIMIT=3 ends the run, which is why
    // the exit status is not checked.
    const auto result = runProgram(game.path(), runtime.path().string(), 60, {"ORVANE_FRAME_LIMIT=3"});
    // Thirteen results in order: nine sprite creates (three names, three times each), the sound
    // create and load, loadFont, then Import. Only loadFont answers 0.
    EXPECT_NE(result.output.find("results -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 -1 \n"), std::string::npos) << result.output;
    // The archives are listed in this message in the order the string gives, which is not the
    // order the test packs them.
    const std::string archives = "not in system.wpk, sound.wpk, cg.wpk, script.wpk (the mounted archives, newest first)";
    // The message gives the game folder's canonical path, so a folder reached through a link must
    // still compare equal.
    const std::string folder = std::filesystem::canonical(game.directory().path()).string();
    const struct
    {
        const char* name;
        std::string reason;
    } lines[] = {
        {"image/missing.png", archives + ", and no file " + folder + "/image/missing.png"},
        {"image/broken.png", "not a picture that can be decoded (not a PNG or JPEG file)"},
        {"suf://nobody", "no render target or capture holds a picture under that name now"},
        {"sound/missing.ogg", archives + ", and no file " + folder + "/sound/missing.ogg"},
        {"sound/broken.ogg", "not a sound that can be decoded ("},
        // A bitmap font is the glyph table NAME.bin in the folder given.
        {"media/font/missing/bitmap.bin", archives + ", and no file " + folder + "/media/font/missing/bitmap.bin"},
        {"media/script/nothere.nut", archives + ", and no file " + folder + "/media/script/nothere.nut"},
    };
    // Each sprite name is asked for three times, yet each "cannot load" line must appear exactly
    // once, with its reason right after it.
    for (const auto& line : lines)
    {
        const std::string said = std::string("orvane: cannot load \"") + line.name + "\": ";
        EXPECT_EQ(countOf(result.output, said), 1u) << line.name << "\n" << result.output;
        EXPECT_NE(result.output.find(said + line.reason), std::string::npos) << line.name << "\n" << result.output;
    }
}

// Without its main script the program says where it looked, then ends through the box as before, and
// fails.
TEST(ErrorReportProgram, AMissingMainScriptNamesWhereItWasLookedFor)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/title.nut", ""}});
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 60);
    EXPECT_EQ(result.exitCode, 1);
    // Only system.wpk and script.wpk are packed here, so the message names just those two.
    const size_t said = result.output.find("orvane: cannot load \"media/script/main.nut\": not in system.wpk, script.wpk");
    EXPECT_NE(said, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the main script media/script/main.nut could not be loaded"), std::string::npos)
        << result.output;
    // The line naming where the program looked must come before the box.
    EXPECT_GT(result.output.find(ErrorBox), said) << result.output;
    // Without SAVE_PATH, no error.log may be left at dev/Save under the game folder.
    EXPECT_FALSE(std::filesystem::exists(game.directory().path() / "dev/Save/error.log"));
}

// Errors that a game once ended on as if its script had returned or quit: an overflow at the runtime's own
// limits, an error in a frame that also quits, resets or is the frame limit's last, and a game's own error
// handler. Each ends the game with its report, on the terminal and in "error.log", the box and status 1.
TEST(ErrorReportProgram, EveryUncaughtErrorEndsTheGameAsFailed)
{
    // The line expected when the game's own handler, set with seterrorhandler, took the error,
    // whether the handler prints or throws.
    const std::string ownHandlerLine = "an uncaught script error ended the main script media/script/main.nut: the "
                                       "game's own error handler (seterrorhandler) took its report";
    // An opening to a script that prints "first run" only while save/mark is missing and then
    // creates it; each case using it closes the brace itself, so a run that restarts would print
    // "second run".
    const std::string markFirstRun = "local mark = SQFile(\"mark\");\n"
                                     "if (mark.open(\"save/mark\", 0, 0) < 0) {\n"
                                     "  mark.open(\"save/mark\", 1, 0);\n"
                                     "  print(\"first run\\n\");\n";
    const struct
    {
        const char* what;
        GameFolder::Files scripts;
        std::string frameLimit;
        std::vector<std::string> printed; // what the script prints before the report, in order
        // The printed lines are searched in order first; the report parts are then searched in the
        // log on their own, from its start.
        std::vector<std::string> report;  // parts of the report, in order
    } cases[] = {
        {"recursion to the frame limit",
         {{"media/script/main.nut", "function f() { f(); }\nf();\n"}},
         "",
         {},
         {"エラーの詳細：stack overflow", "function名：f 1行目", "more frames left out", "LOCALS"}},
        {"recursion to the value limit",
         {{"media/script/main.nut", "function rec(n) { local v1 = 1; return 1 + rec(n + 1); }\nrec(0);\n"}},
         "",
         {},
         {"エラーの詳細：stack overflow", "function名：rec 1行目", "LOCALS", "[v1] 1"}},
        {"recursion to the value limit with six locals",
         {{"media/script/main.nut",
           "function rec(n) { local v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6; return 1 + rec(n + 1); }\n"
           "rec(0);\n"}},
         "",
         {},
         {"エラーの詳細：stack overflow", "function名：rec 1行目", "[v6] 6"}},
        {"recursion through an outer value",
         {{"media/script/main.nut",
           "local box = {};\nbox.f <- function() : (box) { return 1 + box.f(); };\nbox.f();\n"}},
         "",
         {},
         {"エラーの詳細：stack overflow", "media/script/main.nut", "2行目"}},
        {"recursion in an imported file",
         {{"media/script/main.nut",
           "print(\"imported \" + Import(\"deep.nut\") + \"\\n\");\nSuspend();\nSuspend();\nSQApp(\"app\").exit();\n"},
          {"media/script/deep.nut", "function f() { f(); }\nf();\n"}},
         "",
         {"imported 0\n"},
         {"エラーの詳細：stack overflow", "media/script/deep.nut", "エラーの詳細：deep.nut"}},
        {"an error in an imported file, then a quit",
         {{"media/script/main.nut", "Import(\"boom.nut\");\nprint(\"after import\\n\");\nSQApp(\"app\").exit();\n"},
          {"media/script/boom.nut", "throw \"boom in sub\";\n"}},
         "",
         {"after import\n"},
         {"エラーの詳細：boom in sub", "media/script/boom.nut", "エラーの詳細：boom.nut"}},
        {"an error in the frame limit's last frame",
         {{"media/script/main.nut", "print(\"frame 1\\n\"); Suspend(); print(\"frame 2\\n\"); Suspend();\n"
                                    "print(\"frame 3\\n\"); throw \"boom in frame 3\";\n"}},
         "ORVANE_FRAME_LIMIT=3",
         {"frame 1\n", "frame 2\n", "frame 3\n"},
         {"エラーの詳細：boom in frame 3", "media/script/main.nut", "2行目"}},
        {"an error in the frame that asks for a soft reset",
         {{"media/script/main.nut",
           markFirstRun + "  SQDes(\"des\").reset();\n  throw \"boom after reset\";\n}\nprint(\"second run\\n\");\n"}},
         "",
         {"first run\n"},
         {"エラーの詳細：boom after reset", "media/script/main.nut", "6行目"}},
        {"a game's own error handler",
         {{"media/script/main.nut", "seterrorhandler(function(e) { print(\"own handler: \" + e + \"\\n\"); });\n"
                                    "local x = null;\nx.foo();\n"}},
         "",
         {"own handler: the index 'foo' does not exist\n"},
         {ownHandlerLine}},
        {"a game's own error handler that throws",
         {{"media/script/main.nut",
           "seterrorhandler(function(e) { throw \"handler throws\"; });\nlocal x = null;\nx.foo();\n"}},
         "",
         {},
         {ownHandlerLine}},
        {"no error handler",
         {{"media/script/main.nut", "seterrorhandler(null);\nlocal x = null;\nx.foo();\n"}},
         "",
         {},
         {"an uncaught script error ended the main script media/script/main.nut: the game removed the error "
          "handler (seterrorhandler(null)), so its report is the error alone: the index 'foo' does not exist"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.pack("system.wpk", {{"setting.ini", Settings + "[App]\nSAVE_PATH=\"save\"\n"}});
        game.pack("script.wpk", c.scripts);
        // The save folder is made in advance so that the first run's mark file can be created in
        // it.
        std::filesystem::create_directories(game.directory().path() / "save");
        OrvaneTest::TempDirectory runtime;
        // Every case runs with KAVRO_FIXED_CLOCK=1, and only the frame-limit case also gets
        // ORVANE_FRAME_LIMIT.
        std::vector<std::string> environment = {"KAVRO_FIXED_CLOCK=1"};
        if (!c.frameLimit.empty())
            environment.push_back(c.frameLimit);
        const auto result = runProgram(game.path(), runtime.path().string(), 120, environment);
        // Each case, including an error in the frame that quits, resets or is the last one
        // allowed, must end with status 1.
        EXPECT_EQ(result.exitCode, 1) << result.output;
        size_t at = 0;
        for (const std::string& line : c.printed)
        {
            at = result.output.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << result.output;
        }
        // A soft reset after the error must not start the script again, and no case may end as if
        // the main script had just returned.
        EXPECT_EQ(result.output.find("second run"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("returned, so the game ends"), std::string::npos) << result.output;
        const std::string log = readText(game.directory().path() / "save" / "error.log");
        at = 0;
        for (const std::string& part : c.report)
        {
            at = log.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << "\n" << log;
        }
        // No report may contain 不明 anywhere.
        EXPECT_EQ(log.find("不明"), std::string::npos) << log;
        // The terminal holds the report once, and then the box.
        const size_t report = result.output.find(log);
        EXPECT_NE(report, std::string::npos) << result.output;
        EXPECT_EQ(countOf(result.output, log), 1u);
        EXPECT_GT(result.output.find(ErrorBox), report) << result.output;
    }
}
