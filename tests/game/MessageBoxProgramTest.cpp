// The script-error box of the built program on a real X display (Xvfb) under the C.UTF-8 locale: the
// window system gets the caption as UTF-8, and the box's pixels are the Japanese text drawn by the
// library, read back from the server.
#include "ProgramRun.h"
#include "X11Windows.h"

#include "core/MessageBoxWindow.h"

#include <kavro/IGlyphRasterizer.h>
#include <kavro/ImageCodec.h>
#include <kavro/MessageBox.h>
#include <kavro/Ref.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using OrvaneTest::GameFolder;

namespace
{

const char* const Caption = "アプリケーションエラー";
const char* const BoxText = "エラーが発生しました";

// A game whose main script fails at once, so the script-error box comes up.
void packFailingGame(const GameFolder& game)
{
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", "Undefined();\n"}});
}

// Start Game on the launcher, clicked again until the script-error box has shown its first frame; the box, or 0.
unsigned long openBox(const OrvaneTest::XvfbDisplay& server, OrvaneTest::X11Windows& windows)
{
    const unsigned long dialog = windows.findShown(OrvaneTest::LauncherCaption, 120);
    unsigned long box = 0;
    OrvaneTest::pressUntil(server, dialog, OrvaneTest::startGameClick(dialog),
                           [&](int seconds) { return (box = windows.findShown(Caption, seconds)) != 0; });
    return box;
}

// What the library draws for a box of this text and icon, pixel for pixel.
struct DrawnBox
{
    Kavro::MessageBoxLayout layout;
    std::vector<uint32_t> pixels;
};
DrawnBox drawnBox(const std::string& text, uint32_t icon)
{
    const Kavro::Ref<Kavro::IFontFace> face = Kavro::Ref<Kavro::IFontFace>::adopt(Kavro::MessageBoxFace());
    DrawnBox drawn{Kavro::LayOutMessageBox(*face.get(), text, icon), {}};
    Kavro::DrawMessageBox(*face.get(), drawn.layout, -1, drawn.pixels);
    return drawn;
}

// The box's picture, read until it shows what is expected or a minute has passed, with the pointer away from
// the buttons so that none is drawn hovered.
std::vector<uint32_t> readSettled(const OrvaneTest::XvfbDisplay& server, OrvaneTest::X11Windows& windows,
                                  unsigned long box, const std::vector<uint32_t>& expected, int& width, int& height)
{
    server.xdotool("mousemove 0 0");
    std::vector<uint32_t> shown;
    const auto lookUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(windows.readPixels(box, width, height, shown) && shown == expected) &&
           std::chrono::steady_clock::now() < lookUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return shown;
}

} // namespace

TEST(MessageBoxProgram, ScriptErrorBoxShowsItsJapaneseTextUnderTheCUtf8Locale)
{
    OrvaneTest::XvfbDisplay server;
    if (!server.ready())
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    GameFolder game;
    packFailingGame(game);
    OrvaneTest::TempDirectory runtime;
    OrvaneTest::X11Windows windows(server.name());
    ASSERT_TRUE(windows.connected());
    // On a real display SDL's D-Bus connection and the GL driver, unloaded before the leak check, leave blocks
    // the checker reports from modules no suppression can name; the headless program tests keep the leak check.
    OrvaneTest::RunningProgram program(game.path(), runtime.path().string(),
                                       {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LSAN_OPTIONS=detect_leaks=0"}, server.name());
    ASSERT_TRUE(program.started());

    const DrawnBox drawn = drawnBox(BoxText, Kavro::MB_ICONERROR);
    const Kavro::MessageBoxLayout& layout = drawn.layout;
    const std::vector<uint32_t>& expected = drawn.pixels;

    const unsigned long box = openBox(server, windows);
    ASSERT_NE(box, 0ul) << "no window titled " << Caption << "\n" << program.output;
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = readSettled(server, windows, box, expected, width, height);
    const bool ended = OrvaneTest::pressUntil(server, box, "key Return",
                                              [&](int seconds) { return program.waitForEnd(seconds); });
    ASSERT_TRUE(ended) << "Return did not close the box\n" << program.output;
    EXPECT_EQ(program.exitCode, 1) << program.output; // a game that ended in a script error

    ASSERT_EQ(width, layout.width);
    ASSERT_EQ(height, layout.height);
    if (const char* keep = std::getenv("ORVANE_BOX_PNG"))
        Kavro::WritePng(keep, width, height, shown.data());
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        differing += shown[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}

// A box waits for a click in its own loop; SIGTERM ends the program all the same, at once when the second's
// grace for the frame to end is over.
TEST(MessageBoxProgram, SigtermEndsTheProgramWhileABoxIsOpen)
{
    OrvaneTest::XvfbDisplay server;
    if (!server.ready())
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    GameFolder game;
    packFailingGame(game);
    OrvaneTest::TempDirectory runtime;
    OrvaneTest::X11Windows windows(server.name());
    ASSERT_TRUE(windows.connected());
    OrvaneTest::RunningProgram program(game.path(), runtime.path().string(),
                                       {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LSAN_OPTIONS=detect_leaks=0"}, server.name());
    ASSERT_TRUE(program.started());
    ASSERT_NE(openBox(server, windows), 0ul) << "no window titled " << Caption << "\n" << program.output;
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd(60)) << "still running after SIGTERM\n" << program.output;
    EXPECT_EQ(program.exitCode, 128 + SIGTERM) << program.output;
}

// Without a sound device, on a display, the sound warning box comes up once Return has pressed Start Game,
// before the game's first frame, and holds the game until its OK: only then does the main script run and the
// window show a frame.
TEST(MessageBoxProgram, WithoutASoundDeviceTheWarningBoxHoldsTheGameUntilItsOK)
{
    OrvaneTest::XvfbDisplay server;
    if (!server.ready())
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    const std::string title = "Sound Warning";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"" + title +
                                                 "\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", "print(\"the main script runs\\n\");\n"
                                                         "while (!CheckFileExists(\"stop\")) Suspend();\n"
                                                         "SQApp(\"app\").exit();\nwhile (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    OrvaneTest::X11Windows windows(server.name());
    ASSERT_TRUE(windows.connected());
    // A sound library that finds no card, as on a machine without one.
    OrvaneTest::RunningProgram program(game.path(), runtime.path().string(),
                                       {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LSAN_OPTIONS=detect_leaks=0", "ALSOFT_CONF",
                                        "ALSOFT_DRIVERS=alsa", "ALSA_CARD=orvane-no-such-card"},
                                       server.name());
    ASSERT_TRUE(program.started());

    const DrawnBox drawn = drawnBox("XAudio2 failed to initialize.\nPlease check that your audio device is connected "
                                    "and its drivers are up to date.",
                                    Kavro::MB_ICONWARNING);
    const Kavro::MessageBoxLayout& layout = drawn.layout;
    const std::vector<uint32_t>& expected = drawn.pixels;

    // Return presses Start Game on the launcher; the box comes, titled with the game's window name.
    const unsigned long dialog = windows.findShown(OrvaneTest::LauncherCaption, 120);
    ASSERT_NE(dialog, 0ul) << "no launcher shown\n" << program.output;
    unsigned long box = 0;
    OrvaneTest::pressUntil(server, dialog, "key Return",
                           [&](int seconds) { return (box = windows.findShown(title, seconds)) != 0; });
    ASSERT_NE(box, 0ul) << "no window titled " << title << "\n" << program.output;
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = readSettled(server, windows, box, expected, width, height);
    EXPECT_EQ(width, layout.width);
    EXPECT_EQ(height, layout.height);
    EXPECT_TRUE(shown == expected) << "the box does not show the sound warning";
    // While it is open: the terminal has said why, and no frame has run.
    EXPECT_TRUE(program.waitForOutput("orvane: the game runs silently: no playback device", 60)) << program.output;
    EXPECT_FALSE(program.waitForFirstFrame(0)) << program.output;
    EXPECT_EQ(program.output.find("the main script runs"), std::string::npos) << program.output;

    // Its OK lets the game start.
    const bool started = OrvaneTest::pressUntil(server, box, "key Return",
                                                [&](int seconds) { return program.waitForFirstFrame(seconds); });
    std::ofstream(game.directory().path() / "stop") << "stop";
    ASSERT_TRUE(started) << "Return on the box did not let the game start\n" << program.output;
    ASSERT_TRUE(program.waitForEnd(120)) << program.output;
    EXPECT_NE(program.output.find("the main script runs"), std::string::npos) << program.output;
    EXPECT_EQ(program.exitCode, 0) << program.output;
}
