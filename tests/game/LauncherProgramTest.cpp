// The built program's launcher and game window on a real X display (Xvfb): the dialog paints the program's
// own picture and wears its icon, Return starts the game, and the game's window carries the same icon, as
// the window system reports it.
#include "BuiltInPictures.h"
#include "ProgramRun.h"
#include "X11Windows.h"

#include <kavro/ImageCodec.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <span>
#include <thread>

using OrvaneTest::GameFolder;

namespace
{

const char* const Title = "Icon Test";

Kavro::DecodedImage decoded(std::span<const uint8_t> png)
{
    Kavro::DecodedImage image;
    std::string error;
    EXPECT_TRUE(Kavro::DecodeImage(png.data(), png.size(), image, error)) << error;
    return image;
}

int channel(uint32_t colour, int shift)
{
    return int(colour >> shift & 0xFF);
}

// Red, green and blue each within tolerance of the other's.
bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST(LauncherProgram, TheDialogShowsThePictureReturnStartsAndTheGameWindowWearsTheIcon)
{
    OrvaneTest::XvfbDisplay server;
    if (!server.ready())
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", std::string("[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"") +
                                                 Title + "\"\n"}});
    // The game runs until the test leaves a file named "stop" in its folder.
    game.pack("script.wpk", {{"media/script/main.nut", "::app <- SQApp(\"app\");\n"
                                                         "while (!CheckFileExists(\"stop\")) Suspend();\n"
                                                         "::app.exit();\nwhile (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    OrvaneTest::RunningProgram program(game.path(), runtime.path().string(), {"LSAN_OPTIONS=detect_leaks=0"},
                                       server.name());
    ASSERT_TRUE(program.started());

    const Kavro::DecodedImage icon = decoded(Orvane::builtInLargeIcon());
    const Kavro::DecodedImage picture = decoded(Orvane::builtInLauncherPicture());
    OrvaneTest::X11Windows windows(server.name());
    ASSERT_TRUE(windows.connected());

    const unsigned long dialog = windows.findShown(OrvaneTest::LauncherCaption, 120);
    ASSERT_NE(dialog, 0ul) << "no launcher shown\n" << program.output;
    int dialogIconWidth = 0, dialogIconHeight = 0, width = 0, height = 0;
    std::vector<uint32_t> dialogIcon, shown;
    windows.readIcon(dialog, dialogIconWidth, dialogIconHeight, dialogIcon);
    // The picture frame: dialog units 6, 6 to 234, 133 at 1.5 pixels each. Points inside it, as fractions of
    // the frame, and the picture's own pixel there.
    const float frameLeft = 9.0f, frameTop = 9.0f, frameWidth = 342.0f, frameHeight = 190.5f;
    const std::pair<float, float> points[] = {{0.25f, 0.2f}, {0.5f, 0.5f}, {0.66f, 0.63f}, {0.2f, 0.9f}};
    const auto matching = [&] {
        size_t matched = 0;
        if (shown.size() != size_t(width) * size_t(height))
            return matched;
        for (const auto& [fx, fy] : points)
        {
            const int x = int(frameLeft + fx * frameWidth), y = int(frameTop + fy * frameHeight);
            const int px = int(fx * float(picture.width)), py = int(fy * float(picture.height));
            matched += x < width && y < height &&
                       near(shown[size_t(y) * size_t(width) + size_t(x)],
                            picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)], 24);
        }
        return matched;
    };
    // The picture may come a few frames after the first: read until it is there.
    const auto lookUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(windows.readPixels(dialog, width, height, shown) && matching() == std::size(points)) &&
           std::chrono::steady_clock::now() < lookUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (const char* keep = std::getenv("ORVANE_LAUNCHER_PNG"))
        Kavro::WritePng(keep, width, height, shown.data());

    // Return presses Start Game; the game's window then shows its first frame.
    const bool started = OrvaneTest::pressUntil(server, dialog, "key Return",
                                                [&](int seconds) { return program.waitForFirstFrame(seconds); });
    const unsigned long gameWindow = started ? windows.findTitled(Title, 60) : 0;
    int gameIconWidth = 0, gameIconHeight = 0;
    std::vector<uint32_t> gameIcon;
    windows.readIcon(gameWindow, gameIconWidth, gameIconHeight, gameIcon);
    std::ofstream(game.directory().path() / "stop") << "stop";
    program.waitForEnd(120);

    EXPECT_EQ(matching(), std::size(points)) << "the dialog does not show the program's picture";
    EXPECT_EQ(dialogIconWidth, icon.width);
    EXPECT_EQ(dialogIconHeight, icon.height);
    EXPECT_EQ(dialogIcon, icon.pixels);
    ASSERT_TRUE(started) << "Return did not start the game\n" << program.output;
    ASSERT_NE(gameWindow, 0ul) << "no window titled " << Title << "\n" << program.output;
    EXPECT_EQ(gameIconWidth, icon.width);
    EXPECT_EQ(gameIconHeight, icon.height);
    EXPECT_EQ(gameIcon, icon.pixels);
    EXPECT_EQ(program.exitCode, 0) << program.output;
}
