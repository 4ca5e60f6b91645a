// The mouse and the keyboard on a real window (Xvfb, without a window manager unless a test starts one): the
// pixels a clickable sprite answers on, in a window that shows the picture 1:1 and in one that scales it; a
// full-screen request the display refuses, and one a window manager grants at the start; and keys held while a
// box opens or closes.
#include "ProgramRun.h"
#include "X11Windows.h"

#include "core/CAppSystemState.h"
#include "core/CFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using OrvaneTest::GameFolder;

namespace
{

const char* const Title = "Input Test";
const char* const ErrorBoxCaption = "アプリケーションエラー";

std::string settings(int width, int height)
{
    return "[Init]\nSCREEN_WIDTH=" + std::to_string(width) + "\nSCREEN_HEIGHT=" + std::to_string(height) +
           "\nWINDOW_NAME=\"" + Title + "\"\n";
}

struct Point
{
    int x, y;
};

// Where a 1280 x 720 picture lies in a window of the size with a fixed aspect (as the docs' `at` has it).
struct PictureInWindow
{
    int x, y, width, height;
};
PictureInWindow pictureIn(int windowWidth, int windowHeight)
{
    int w = windowWidth, h = windowWidth * 720 / 1280;
    if (h > windowHeight) h = windowHeight, w = windowHeight * 1280 / 720;
    return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

int channel(uint32_t colour, int shift)
{
    return int(colour >> shift & 0xFF);
}

// How far a blend of the two colours lies from the first (0) towards the second (1).
double shareOf(uint32_t colour, uint32_t from, uint32_t to)
{
    double along = 0.0, length = 0.0;
    for (int shift : {0, 8, 16})
    {
        const int step = channel(to, shift) - channel(from, shift);
        along += double(channel(colour, shift) - channel(from, shift)) * step;
        length += double(step) * step;
    }
    return along / length;
}

// A button 400 x 100 at (160, 160) over a grey picture. The script puts the cursor on each of the points,
// then reports every pixel the mouse comes to, with what isOver(0) answers there.
std::string buttonScript(const std::vector<Point>& points)
{
    std::string list = "[";
    for (const Point& p : points)
        list.append("[").append(std::to_string(p.x)).append(", ").append(std::to_string(p.y)).append("], ");
    list += "]";
    return R"(local app = SQApp("app");
local back = SQSprite("back");
back.createColor(1280, 720, 0.2, 0.2, 0.2);
local button = SQSprite("button");
button.createColor(400, 100, 0.2, 0.4, 0.8);
button.move(160.0, 160.0, 0, 0);
button.setClickable(1, 0);
foreach (p in )" +
           list + R"()
{
    app.setCursorPosition(p[0], p[1]);
    local frames = 0;
    do
    {
        Suspend();
        app.getCursorPosition();
    } while ((SQMATH_RET_1 != p[0] || SQMATH_RET_2 != p[1]) && ++frames < 600);
    print(format("put %d,%d: over %d\n", p[0], p[1], button.isOver(0)));
}
print("the mouse now\n");
local last = null;
while (!CheckFileExists("stop"))
{
    Suspend();
    app.getCursorPosition();
    local at = SQMATH_RET_1.tointeger() + "," + SQMATH_RET_2.tointeger();
    if (at != last)
        print("mouse " + at + ": over " + button.isOver(0) + "\n");
    last = at;
}
app.exit();
)";
}

const uint32_t Grey = 0xFF333333u;   // 0.2
const uint32_t Button = 0xFF3366CCu; // 0.2, 0.4, 0.8

// A game whose picture is covered by one clickable "quit" button; it reports Return going down and up, the
// key M going up (the test's marker), and quits on a click (isUp) on the button. With boxed, Return's first
// press opens a message box first.
std::string keyScript(bool boxed)
{
    return std::string(R"(local app = SQApp("app");
local quit = SQSprite("quit");
quit.createColor(320, 240, 0.2, 0.4, 0.8);
quit.setClickable(1, 0);
print("the game runs\n");
local boxed = )") +
           (boxed ? "true" : "false") + R"(;
local held = false;
while (true)
{
    Suspend();
    if (app.getKeyState(28) && !held)
        print("Return held\n");
    held = app.getKeyState(28) != 0;
    if (boxed && app.isKeyDown(28, 0))
    {
        boxed = false;
        print("box answered " + app.showMessageBox("Sure?", "Quit the game?", 0) + "\n");
    }
    if (app.isKeyUp(28))
        print("Return up\n");
    if (app.isKeyUp(50))
        print("M up\n");
    if (quit.isUp())
    {
        print("quit clicked\n");
        break;
    }
}
app.exit();
)";
}

// Two buttons, "start" (blue) at 160, 280 and "quit" (cyan) at 720, 280, each 400 x 160, in a 1280 x 720
// picture. Five frames into the game, and five frames after F11 asks for full screen, it prints isFullScreen; it
// prints the button each click lands on.
const char* const fullScreenScript = R"(local app = SQApp("app");
local buttons = {};
foreach (index, name in ["start", "quit"])
{
    local button = SQSprite(name);
    button.createColor(400, 160, 0.2, 0.4 + 0.4 * index, 0.8);
    button.move(160.0 + 560.0 * index, 280.0, 0, 0);
    button.setClickable(1, 0);
    buttons[name] <- button;
}
local asked = 0;
while (!CheckFileExists("stop"))
{
    Suspend();
    if (app.isKeyUp(87))
    {
        app.setFullScreen(1);
        asked = 0;
    }
    if (asked >= 0 && ++asked == 5)
        print("isFullScreen " + app.isFullScreen() + "\n");
    if (app.getMouseButtonStateL() == 3)
    {
        local on = "no button";
        foreach (name, button in buttons)
            if (button.isOver(0))
                on = name;
        print("click on " + on + "\n");
    }
}
app.exit();
)";
const uint32_t StartButton = Button;
const uint32_t QuitButton = 0xFF33CCCCu; // 0.2, 0.8, 0.8

// A key held long enough for a loaded build's frames to see it, and for the keyboard to start repeating it.
std::string held(const std::string& key, const char* seconds = "0.3")
{
    return "keydown " + key + " sleep " + seconds + " keyup " + key;
}

} // namespace

class InputProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.ready()) GTEST_SKIP() << "Xvfb and xdotool are needed";
    }

    // Starts the program on a game of the main script and picture size, on the test's display; soundless:
    // with a sound library that finds no card, so that the sound warning box comes before the first frame.
    void start(const std::string& mainScript, int width, int height, bool soundless = false)
    {
        game.pack("system.wpk", {{"setting.ini", settings(width, height)}});
        game.pack("script.wpk", {{"media/script/main.nut", mainScript}});
        std::vector<std::string> environment{"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LSAN_OPTIONS=detect_leaks=0"};
        if (soundless)
            environment.insert(environment.end(),
                               {"ALSOFT_CONF", "ALSOFT_DRIVERS=alsa", "ALSA_CARD=orvane-no-such-card"});
        windows = std::make_unique<OrvaneTest::X11Windows>(server.name());
        program = std::make_unique<OrvaneTest::RunningProgram>(game.path(), runtime.path().string(),
                                                               environment, server.name());
    }

    // Return on the launcher until happened(seconds) says the game got past it.
    void pressStart(const std::function<bool(int)>& happened)
    {
        const unsigned long dialog = windows->findShown(OrvaneTest::LauncherCaption, 120);
        OrvaneTest::pressUntil(server, dialog, "key Return", happened);
    }

    // Past the launcher to the game's window once it has shown its first frame; the window, or 0.
    unsigned long startGame()
    {
        unsigned long window = 0;
        pressStart(
            [&](int seconds) {
                return program->waitForFirstFrame(seconds) && (window = windows->findTitled(Title, 60)) != 0;
            });
        return window;
    }

    // The rest of the next line of output that starts with prefix, from the offset read on (and read moves
    // past it); "" when none comes within a minute.
    std::string nextLine(const std::string& prefix)
    {
        if (!program->waitForOutput(prefix, 60, read)) return {};
        const size_t at = program->output.find(prefix, read) + prefix.size();
        if (!program->waitForOutput("\n", 60, at)) return {};
        const size_t end = program->output.find('\n', at);
        read = end + 1;
        return program->output.substr(at, end - at);
    }

    // What isOver answers at a window pixel the real mouse is moved to, and the picture pixel the game
    // reports. The mouse first goes to a corner outside the picture (the game reports where the mouse is as
    // it starts, and each pixel it comes to), so that the game reports the pixel even when it is the one
    // reported last.
    std::string overAt(unsigned long window, int x, int y)
    {
        server.xdotool("mousemove --window " + std::to_string(window) + " 0 0");
        nextLine("mouse -1,-1");
        server.xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                       std::to_string(y));
        return nextLine("mouse ");
    }

    // The window's pixels, once its size is width x height and test says they show it; false after a minute.
    bool readShowing(unsigned long window, int width, int height, const std::function<bool()>& test)
    {
        for (int tries = 0; tries < 600; ++tries)
        {
            if (windows->readPixels(window, shownWidth, shownHeight, shown) && shownWidth == width &&
                shownHeight == height && test())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    uint32_t shownAt(int x, int y) const { return shown[size_t(y) * size_t(shownWidth) + size_t(x)]; }

    // Holds Return down on the game's window until the box titled caption comes, then on the box for a
    // second, long enough for the keyboard to repeat it there, and lets it go; the box, or 0.
    unsigned long holdReturnIntoABox(unsigned long window, const std::string& caption)
    {
        OrvaneTest::pressOn(server, window, "keydown Return");
        const unsigned long box = windows->findShown(caption, 60);
        OrvaneTest::pressOn(server, box, "sleep 1");
        server.xdotool("keyup Return");
        return box;
    }

    // M on the game's window until the game reports it: M comes after every key sent before it, as the game
    // sees keys in order. Where its report starts in the output; npos when none came.
    size_t mark(unsigned long window)
    {
        OrvaneTest::pressUntil(server, window, held("m"),
                               [&](int seconds) { return program->waitForOutput("M up", seconds); });
        return program->output.find("M up");
    }

    // A Return pressed on the game's window after the mark: the game sees it held and let go, and the click
    // on its button quits it.
    void expectAReturnToQuit(unsigned long window, size_t marked)
    {
        ASSERT_TRUE(OrvaneTest::pressUntil(server, window, held("Return"),
                                           [&](int seconds) { return program->waitForEnd(seconds); }))
            << program->output;
        EXPECT_NE(program->output.find("Return held\nReturn up\nquit clicked\n", marked), std::string::npos)
            << program->output;
        EXPECT_EQ(program->exitCode, 0) << program->output;
    }

    // Leaves the file the pointer games wait for, and sees the program end.
    void stop()
    {
        std::ofstream(game.directory().path() / "stop") << "stop";
        program->waitForEnd(60);
    }

    OrvaneTest::XvfbDisplay server;
    GameFolder game;
    OrvaneTest::TempDirectory runtime;
    std::unique_ptr<OrvaneTest::X11Windows> windows;
    std::unique_ptr<OrvaneTest::RunningProgram> program;
    size_t read = 0;
    int shownWidth = 0, shownHeight = 0;
    std::vector<uint32_t> shown;
};

// The script's cursor and the real mouse alike: a button answers on every pixel it draws, corners and edges,
// and on none beside it, in a window that shows the picture 1:1.
TEST_F(InputProgram, AButtonAnswersOnEveryPixelItDrawsAndOnNoneBesideIt)
{
    // The button covers x 160-559, y 160-259: its corners, a pixel of each edge, the pixel just outside each
    // edge and each corner.
    const struct
    {
        Point p;
        int over;
    } table[] = {
        {{160, 160}, 1}, {{559, 160}, 1}, {{160, 259}, 1}, {{559, 259}, 1}, // corners
        {{360, 160}, 1}, {{360, 259}, 1}, {{160, 210}, 1}, {{559, 210}, 1}, // top, bottom, left, right
        {{360, 159}, 0}, {{360, 260}, 0}, {{159, 210}, 0}, {{560, 210}, 0}, // just outside each edge
        {{159, 159}, 0}, {{560, 159}, 0}, {{159, 260}, 0}, {{560, 260}, 0}, // and each corner
    };
    std::vector<Point> points;
    for (const auto& row : table)
        points.push_back(row.p);
    start(buttonScript(points), 1280, 720);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;

    for (const auto& row : table)
    {
        const std::string at = std::to_string(row.p.x) + "," + std::to_string(row.p.y);
        EXPECT_EQ(nextLine("put " + at + ": over "), std::to_string(row.over)) << at << "\n"
                                                                               << program->output;
    }
    nextLine("the mouse now");

    // The launcher's window, 1280 x 960, shows the picture 1:1 between bands 120 pixels high.
    const PictureInWindow picture = pictureIn(1280, 960);
    ASSERT_TRUE(
        readShowing(window, 1280, 960, [&] { return shownAt(picture.x + 360, picture.y + 210) == Button; }));
    for (const auto& row : table)
    {
        const int x = picture.x + row.p.x, y = picture.y + row.p.y;
        const std::string at = std::to_string(row.p.x) + "," + std::to_string(row.p.y);
        EXPECT_EQ(shownAt(x, y) == Button, row.over == 1) << at << " is drawn otherwise";
        EXPECT_EQ(overAt(window, x, y), at + ": over " + std::to_string(row.over)) << program->output;
    }
    stop();
}

// A window that scales the picture down by 1.41: the window pixels that show the button (a pixel clearly
// mostly of its colour) are those the mouse finds it on, across each of its edges.
TEST_F(InputProgram, AScaledPictureAnswersOnTheWindowPixelsThatShowTheButton)
{
    start(buttonScript({}), 1280, 720);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;
    nextLine("the mouse now");

    // Without a window manager the window takes the size asked for at once: 1200 x 510, which shows the
    // picture as 906 x 510 from x 147.
    server.xdotool("windowsize " + std::to_string(window) + " 1200 510");
    const PictureInWindow picture = pictureIn(1200, 510);
    ASSERT_TRUE(readShowing(
        window, 1200, 510,
        [&] { return shownAt(picture.x + 2, 250) == Grey && shownAt(picture.x - 2, 250) == 0xFF000000u; }))
        << "the window did not show the picture at its new size\n"
        << program->output;

    // Down a column through the button's middle across its top and bottom edges, along a row through it
    // across its left and right edges.
    const int middleX = picture.x + 360 * picture.width / 1280,
              middleY = picture.y + 210 * picture.height / 720;
    std::vector<Point> probes;
    for (const int edge : {160, 260})
        for (int d = -3; d <= 3; ++d)
            probes.push_back({middleX, picture.y + edge * picture.height / 720 + d});
    for (const int edge : {160, 560})
        for (int d = -3; d <= 3; ++d)
            probes.push_back({picture.x + edge * picture.width / 1280 + d, middleY});
    int showingButton = 0, showingGrey = 0;
    for (const Point& p : probes)
    {
        const uint32_t colour = shownAt(p.x, p.y);
        const double share = shareOf(colour, Grey, Button);
        // A half-and-half blend: the window pixel's centre lies within a hair of the edge.
        if (share > 0.4 && share < 0.6) continue;
        const bool showsButton = share > 0.5;
        (showsButton ? showingButton : showingGrey) += 1;
        const std::string report = overAt(window, p.x, p.y);
        EXPECT_NE(report.find(std::string(": over ") + (showsButton ? "1" : "0")), std::string::npos)
            << "window pixel " << p.x << "," << p.y << " shows " << std::hex << colour << std::dec
            << "; the game reports " << report;
    }
    // The probes fall on both sides of each edge.
    EXPECT_GE(showingButton, 8);
    EXPECT_GE(showingGrey, 8);
    stop();
}

// Full screen asked for on a display without a window manager, which leaves the window as it is: the picture
// is drawn in the window as it is, the mouse is mapped in the same one, and isFullScreen says whether the
// window covers the screen.
TEST_F(InputProgram, AFullScreenTheDisplayRefusesDrawsAndMapsTheMouseInTheWindowAsItIs)
{
    start(fullScreenScript, 1280, 720);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;
    ASSERT_EQ(nextLine("isFullScreen "), "0") << program->output;
    // A window smaller than the screen (1280 x 1024): 800 x 600, the picture 800 x 450 from y 75, "quit" at
    // 450-699, 250-349.
    server.xdotool("windowsize " + std::to_string(window) + " 800 600");
    ASSERT_TRUE(readShowing(window, 800, 600, [&] { return shownAt(575, 300) == QuitButton; }))
        << program->output;

    // F11: full screen asked for, isFullScreen reported five frames later.
    ASSERT_TRUE(OrvaneTest::pressUntil(server, window, "key F11",
                                       [&](int seconds)
                                       { return program->waitForOutput("isFullScreen ", seconds, read); }))
        << program->output;
    const std::string fullScreen = nextLine("isFullScreen ");
    int width = 0, height = 0;
    ASSERT_TRUE(windows->readPixels(window, width, height, shown));
    shownWidth = width, shownHeight = height;
    EXPECT_EQ(fullScreen, width == 1280 && height == 1024 ? "1" : "0")
        << "the window is " << width << " x " << height;

    // The middle of the pixels drawn as "quit", clicked.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shownAt(x, y) == QuitButton)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "no quit button drawn";
    server.xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string((left + right) / 2) +
                   " " + std::to_string((top + bottom) / 2) + " sleep 0.3 click 1");
    EXPECT_EQ(nextLine("click on "), "quit")
        << "clicked at the middle of " << left << "," << top << " - " << right << "," << bottom << "\n"
        << program->output;
    stop();
}

// The launcher's Fullscreen choice under a window manager, which grants it by growing the window after the
// program has made it (from the stored choices' 800 x 600 to the screen's 1280 x 1024): the picture is drawn
// over the whole window, 1280 x 720 from y 152, and the mouse is mapped in the same window.
TEST_F(InputProgram, AGameStartedInFullScreenUnderAWindowManagerIsDrawnAndClickedOverTheWholeScreen)
{
    OrvaneTest::WindowManager manager(server);
    if (!manager.ready()) GTEST_SKIP() << "openbox is needed";
    const std::filesystem::path save = game.directory().path() / "dev/Save";
    std::filesystem::create_directories(save);
    {
        Orvane::CAppSystemState choices(800, 600);
        choices.fullScreen = 1;
        Orvane::CFile file;
        ASSERT_TRUE(file.open((save / "system.dat").c_str(), 0, 1, 0) == 0 && choices.write(file) == 0 &&
                    file.close() == 0);
    }
    start(fullScreenScript, 1280, 720);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;
    EXPECT_EQ(nextLine("isFullScreen "), "1") << program->output;

    // "start" drawn over 160-559, 432-591, where the picture puts it.
    int left = 0, top = 0, right = 0, bottom = 0;
    const auto startDrawnWhereExpected = [&]
    {
        left = shownWidth, top = shownHeight, right = -1, bottom = -1;
        for (int y = 0; y < shownHeight; ++y)
            for (int x = 0; x < shownWidth; ++x)
                if (shownAt(x, y) == StartButton)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
        return left == 160 && top == 432 && right == 559 && bottom == 591;
    };
    ASSERT_TRUE(readShowing(window, 1280, 1024, startDrawnWhereExpected))
        << "the window is " << shownWidth << " x " << shownHeight << ", start drawn over " << left << "," << top
        << " - " << right << "," << bottom << "\n"
        << program->output;
    // Clicks just inside the top edge of "start" and the bottom edge of "quit".
    for (const auto& [x, y, on] : {std::tuple{360, 433, "start"}, std::tuple{920, 590, "quit"}})
    {
        server.xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                       std::to_string(y) + " sleep 0.3 click 1");
        EXPECT_EQ(nextLine("click on "), on) << "clicked at " << x << "," << y << "\n" << program->output;
    }
    stop();
}

// Without a sound device the warning box waits for OK before the first frame. Return held on it for a second
// closes it on the key going down; the keyboard then repeats the key into the game's window, over its quit
// button. The game must see no Return until one is pressed after the box has gone.
TEST_F(InputProgram, AReturnHeldOnTheSoundBoxDoesNotReachTheGame)
{
    start(keyScript(false), 320, 240, true);
    ASSERT_TRUE(program->started());
    unsigned long box = 0;
    pressStart([&](int seconds) { return (box = windows->findShown(Title, seconds)) != 0; });
    ASSERT_NE(box, 0ul) << "no sound warning box\n" << program->output;
    // The mouse rests where the game's window comes, centred on the screen, over the button that fills it.
    server.xdotool("mousemove 640 512");
    ASSERT_TRUE(OrvaneTest::pressUntil(server, box, held("Return", "1"),
                                       [&](int seconds) { return program->waitForFirstFrame(seconds); }))
        << program->output;
    const unsigned long window = windows->findTitled(Title, 60);
    ASSERT_NE(window, 0ul) << program->output;
    const size_t marked = mark(window);
    ASSERT_NE(marked, std::string::npos) << program->output;
    const std::string before = program->output.substr(0, marked);
    EXPECT_EQ(before.find("Return"), std::string::npos) << program->output;
    EXPECT_EQ(before.find("quit clicked"), std::string::npos) << program->output;
    // A Return pressed now is one.
    expectAReturnToQuit(window, marked);
}

// A game's own box, opened by a Return going down: that Return, held on into the box, answers nothing; the
// Return that answers it, held on after the box has gone, reaches the game neither as a press nor as a
// release, nor does the first.
TEST_F(InputProgram, AReturnHeldIntoAndOutOfAGamesBoxNeitherAnswersItNorReachesTheGame)
{
    start(keyScript(true), 320, 240);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;
    server.xdotool("mousemove --window " + std::to_string(window) + " 640 480"); // over the quit button
    const unsigned long box = holdReturnIntoABox(window, "Sure?");
    ASSERT_NE(box, 0ul) << "no box\n" << program->output;
    EXPECT_NE(windows->findTitled("Sure?", 0), 0ul) << "the Return held into the box answered it\n"
                                                    << program->output;

    ASSERT_TRUE(OrvaneTest::pressUntil(server, box, held("Return", "1"),
                                       [&](int seconds)
                                       { return program->waitForOutput("box answered", seconds); }))
        << program->output;
    const size_t marked = mark(window);
    ASSERT_NE(marked, std::string::npos) << program->output;
    const size_t answered = program->output.find("box answered");
    EXPECT_EQ(program->output.substr(answered, marked - answered), "box answered 1\n") << program->output;
    expectAReturnToQuit(window, marked);
}

// The script-error box that a Return going down brought up is not answered by that Return held on: the player
// sees it until a Return pressed on it.
TEST_F(InputProgram, AReturnHeldIntoTheScriptErrorBoxDoesNotAnswerIt)
{
    start("local app = SQApp(\"app\");\nwhile (true)\n{\n    Suspend();\n    if (app.isKeyDown(28, 0))\n"
          "        Undefined();\n}\n",
          320, 240);
    ASSERT_TRUE(program->started());
    const unsigned long window = startGame();
    ASSERT_NE(window, 0ul) << program->output;
    const unsigned long box = holdReturnIntoABox(window, ErrorBoxCaption);
    ASSERT_NE(box, 0ul) << "no error box\n" << program->output;
    EXPECT_NE(windows->findTitled(ErrorBoxCaption, 0), 0ul) << "the Return held into the box answered it\n"
                                                            << program->output;
    ASSERT_TRUE(OrvaneTest::pressUntil(server, box, held("Return"),
                                       [&](int seconds) { return program->waitForEnd(seconds); }))
        << program->output;
    EXPECT_EQ(program->exitCode, 1) << program->output; // a game that ended in a script error
}
