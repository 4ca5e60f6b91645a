// F2 in a real window (Xvfb): once the main script has ended, the end box holds the keys and its OK ends
// the program, so F2 starts nothing again; a game that reads F2 itself and calls SQDes.reset() starts over.
#include "ProgramRun.h"
#include "X11Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using OrvaneTest::GameFolder;

namespace
{

const char* const Title = "Reset Key Test";
const char* const BoxCaption = "アプリケーションエラー";

void packGame(const GameFolder& game, const std::string& mainScript)
{
    game.pack("system.wpk",
              {{"setting.ini", std::string("[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"") +
                                   Title + "\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", mainScript}});
}

// The key is held for a while: frames of a loaded sanitizer build are slow, and a press and release within
// one frame can pass unseen.
std::string held(const std::string& key)
{
    return "keydown " + key + " sleep 0.3 keyup " + key;
}

} // namespace

// A game packed with its main script and started from the launcher on a display of the test's own.
class ResetKeyProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.ready()) GTEST_SKIP() << "Xvfb and xdotool are needed";
    }

    // Starts the game with the main script and presses Return on the launcher until the game's window has shown
    // its first frame; that window, or with wantBox the box that comes once the main script has ended, or 0.
    unsigned long launch(const std::string& mainScript, bool wantBox)
    {
        packGame(game, mainScript);
        windows = std::make_unique<OrvaneTest::X11Windows>(server.name());
        program = std::make_unique<OrvaneTest::RunningProgram>(
            game.path(), runtime.path().string(), std::vector<std::string>{"LSAN_OPTIONS=detect_leaks=0"},
            server.name());
        if (!program->started() || !windows->connected()) return 0;
        const unsigned long dialog = windows->findShown(OrvaneTest::LauncherCaption, 120);
        unsigned long shown = 0;
        OrvaneTest::pressUntil(server, dialog, "key Return", [&](int seconds) {
            if (wantBox) return (shown = windows->findShown(BoxCaption, seconds)) != 0;
            return program->waitForFirstFrame(seconds) && (shown = windows->findTitled(Title, 60)) != 0;
        });
        return shown;
    }

    OrvaneTest::XvfbDisplay server;
    GameFolder game;
    OrvaneTest::TempDirectory runtime;
    std::unique_ptr<OrvaneTest::RunningProgram> program;
    std::unique_ptr<OrvaneTest::X11Windows> windows;
};

TEST_F(ResetKeyProgram, F2NeitherLeavesTheEndBoxNorStartsTheGameAgain)
{
    // Each start leaves a file: "first", then "again" (which must never come).
    const std::string mainScript = "local mark = CheckFileExists(\"first\") ? \"again\" : \"first\";\n"
                                   "local file = SQFile(\"mark\");\n"
                                   "file.open(mark, 1, 0);\n"
                                   "file.open(mark, 0, 0);\n";
    const unsigned long box = launch(mainScript, true);
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(windows->connected());
    const auto folder = game.directory().path();
    bool first = false, boxStayed = false, closed = false;
    if (box)
    {
        first = OrvaneTest::waitForFile(folder / "first", 30);
        OrvaneTest::pressOn(server, box, held("F2"));
        OrvaneTest::pressOn(server, windows->findTitled(Title, 2), held("F2"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        boxStayed = windows->findTitled(BoxCaption, 2) != 0;
        // Return on the box ends the program. The verdict does not hang on it: a loaded display has been seen
        // to refuse the box its focus, and the program is then killed at the end of the test.
        closed = OrvaneTest::pressUntil(server, box, held("Return"),
                                        [&](int seconds) { return program->waitForEnd(seconds); });
    }
    ASSERT_NE(box, 0ul) << "no end box\n" << program->output;
    EXPECT_TRUE(first) << program->output;
    EXPECT_TRUE(boxStayed) << program->output;
    EXPECT_FALSE(std::filesystem::exists(folder / "again")) << "F2 started the game again\n"
                                                            << program->output;
    if (closed)
    {
        EXPECT_EQ(program->exitCode, 0) << program->output; // a main script that returned
    }
}

TEST_F(ResetKeyProgram, AGameThatReadsF2ItselfStartsOver)
{
    // Each start leaves a file the test waits for: "first", then "second".
    const std::string mainScript = "local app = SQApp(\"app\");\n"
                                   "local mark = CheckFileExists(\"first\") ? \"second\" : \"first\";\n"
                                   "print(\"started: \" + mark + \"\\n\");\n"
                                   "local file = SQFile(\"mark\");\n"
                                   "file.open(mark, 1, 0);\n"
                                   "file.open(mark, 0, 0);\n"
                                   "while (true)\n"
                                   "{\n"
                                   "    Suspend();\n"
                                   "    if (app.isKeyUp(60))\n"
                                   "    {\n"
                                   "        SQDes(\"restart\").reset();\n"
                                   "        while (true)\n"
                                   "            Suspend();\n"
                                   "    }\n"
                                   "    if (app.isKeyUp(28))\n"
                                   "        break;\n"
                                   "}\n"
                                   "print(\"Return\\n\");\n"
                                   "app.exit();\n";
    const unsigned long gameWindow = launch(mainScript, false);
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(windows->connected());
    const auto folder = game.directory().path();
    bool first = false, second = false;
    if (gameWindow)
    {
        first = OrvaneTest::waitForFile(folder / "first", 30);
        second = first && OrvaneTest::pressUntil(server, gameWindow, held("F2"), [&](int seconds) {
                     return OrvaneTest::waitForFile(folder / "second", seconds);
                 });
        // The window of the game started over is looked up again rather than assumed to be the first one.
        const unsigned long window = second ? windows->findTitled(Title, 6) : 0;
        OrvaneTest::pressUntil(server, window, held("Return"),
                               [&](int seconds) { return program->waitForEnd(seconds); });
    }
    program->waitForEnd(second ? 60 : 0);
    const std::string& output = program->output;
    ASSERT_NE(gameWindow, 0ul) << output;
    EXPECT_TRUE(first) << output;
    EXPECT_TRUE(second) << "F2 did not start the game over\n" << output;
    // A repeated F2 may start the game over once more; it still starts as "second" and ends on Return.
    EXPECT_NE(output.find("started: first\nstarted: second\n"), std::string::npos) << output;
    EXPECT_NE(output.find("started: second\nReturn\n"), std::string::npos) << output;
    EXPECT_EQ(program->exitCode, 0) << output;
}
