#include "ProgramRun.h"
#include "X11Windows.h"

#include "core/CAppSystemState.h"
#include "core/CFile.h"

#include <kavro/ImageCodec.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

#include <sys/stat.h>

using OrvaneTest::GameFolder;
using OrvaneTest::killProgramsOn;
using OrvaneTest::runProgram;
using OrvaneTest::waitForFile;

namespace
{

const char* const SettingsBoxText = "システム情報の読み込みに失敗しました";

const std::string MinimalSettings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n";

// The lock file the program holds while it runs, in its runtime folder.
const char* const InstanceLockName = "KiruW4Mutex.lock";

// Waits until some process holds a whole-file lock on path, read from the kernel's lock table so
// that looking never takes the lock itself.
bool waitForInstanceLock(const std::filesystem::path& path, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        struct stat file{};
        if (::stat(path.c_str(), &file) == 0)
        {
            std::ifstream locks("/proc/locks");
            const std::string inode = ":" + std::to_string(file.st_ino) + " ";
            for (std::string line; std::getline(locks, line);)
                if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
                    return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(Program, MissingSystemArchiveShowsTheSettingsBoxAndEndsWithZero)
{
    GameFolder game;
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 20);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find(SettingsBoxText), std::string::npos) << result.output;
}

TEST(Program, GarbledSystemArchiveShowsTheSettingsBox)
{
    GameFolder game;
    game.directory().write("system.wpk", OrvaneTest::NoiseBytes(3000, 7));
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 20);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find(SettingsBoxText), std::string::npos) << result.output;
}

// The screen is a picture the game draws into every frame: a size that is none, or one past the largest picture,
// ends the start with the initialization box before anything is made, and a line names the settings.
TEST(Program, AScreenSizeThatCannotBeDrawnEndsTheStartNamingTheSettings)
{
    const struct
    {
        const char* width;
        const char* height;
        const char* said;
    } cases[] = {
        {"0", "0", "(SCREEN_WIDTH=0, SCREEN_HEIGHT=0) cannot be used: a screen needs at least 1 pixel a side"},
        {"-1", "-1", "(SCREEN_WIDTH=-1, SCREEN_HEIGHT=-1) cannot be used: a screen needs at least 1 pixel a side"},
        {"1280", "0", "(SCREEN_WIDTH=1280, SCREEN_HEIGHT=0) cannot be used"},
        {"16384", "16384", "(SCREEN_WIDTH=16384, SCREEN_HEIGHT=16384) cannot be used: 16384 x 16384 is larger than "
                           "the largest picture (16384 on a side, 67108864 pixels in all)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        GameFolder game;
        game.pack("system.wpk", {{"setting.ini", std::string("[Init]\nSCREEN_WIDTH=") + c.width +
                                                     "\nSCREEN_HEIGHT=" + c.height + "\nWINDOW_NAME=\"Test\"\n"}});
        game.pack("script.wpk", {{"media/script/main.nut", "print(\"started\\n\");\nSQApp(\"app\").exit();\n"}});
        OrvaneTest::TempDirectory runtime;
        const auto result = runProgram(game.path(), runtime.path().string(), 60, {"ORVANE_FRAME_LIMIT=2"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("orvane: the screen size in setting.ini " + std::string(c.said)), std::string::npos)
            << result.output;
        EXPECT_TRUE(result.output.find("Error code: 236") != std::string::npos ||
                    result.output.find("エラーコード：236") != std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("started"), std::string::npos) << result.output;
    }
}

TEST(Program, SecondInstanceSaysSoAndEndsAtOnceWithMinusOne)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    game.pack("script.wpk", {{"media/script/main.nut", "while (true) ::suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    // The first copy runs until it is killed; the second starts once the first holds the instance
    // lock, and must not wait for it.
    std::thread first([&] { runProgram(game.path(), runtime.path().string(), 120); });
    const bool held = waitForInstanceLock(runtime.path() / InstanceLockName, std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    const auto second = held ? runProgram(game.path(), runtime.path().string(), 20) : OrvaneTest::ProgramResult{};
    const auto elapsed = std::chrono::steady_clock::now() - start;
    killProgramsOn(game.path());
    first.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(second.exitCode, -1);
    // No window and no box, one line on the terminal.
    EXPECT_EQ(second.output, "orvane: the game is already running (another copy holds " +
                                 (runtime.path() / InstanceLockName).string() + "); this copy ends\n");
    // Far less than the first copy lives (until it is killed) or the second may run (20 s).
    EXPECT_LT(elapsed, std::chrono::seconds(15));
}

namespace
{

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A script that prints its argument and ends (the program then quits through its error box).
std::string printingScript(const std::string& text)
{
    return "print(\"" + text + "\\n\");\n";
}

} // namespace

TEST(Program, SettingsWithAByteOrderMarkOrInCodePage932AreRead)
{
    const struct
    {
        const char* what;
        std::string settings;
        const char* saveFolder;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + MinimalSettings + "[App]\nSAVE_PATH=\"bom-save\"\n", "bom-save"},
        // "セーブ" in code page 932, which is not UTF-8.
        {"code page 932", MinimalSettings + "[App]\nSAVE_PATH=\"\x83\x5A\x81\x5B\x83\x75\"\n", "セーブ"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.pack("system.wpk", {{"setting.ini", c.settings}});
        game.pack("script.wpk", {{"media/script/main.nut", printingScript("ran")}});
        OrvaneTest::TempDirectory runtime;
        const auto result = runProgram(game.path(), runtime.path().string(), 60);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // Without a display the launcher starts the game with the stored choices: the settings file
        // and the common folder appear in the configured save folder.
        EXPECT_TRUE(std::filesystem::exists(game.directory().path() / c.saveFolder / "system.dat")) << result.output;
        EXPECT_TRUE(std::filesystem::is_directory(game.directory().path() / c.saveFolder / "common"));
        EXPECT_NE(result.output.find("ran\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("No display: running without a window."), std::string::npos);
    }
}

// Start-up measurements read the first present's time from the terminal: one line, once, whatever the
// number of frames.
TEST(Program, PresentStampIsPrintedOnceAtTheFirstFrame)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    game.pack("script.wpk", {{"media/script/main.nut", "while (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    const auto result =
        runProgram(game.path(), runtime.path().string(), 60, {"ORVANE_FRAME_LIMIT=3", "ORVANE_PRESENT_STAMP=1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string prefix = "orvane-first-present ";
    const size_t at = result.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_GT(std::atoll(result.output.c_str() + at + prefix.size()), 0);
    EXPECT_EQ(result.output.find(prefix, at + 1), std::string::npos) << result.output;

    const auto unstamped = runProgram(game.path(), runtime.path().string(), 60, {"ORVANE_FRAME_LIMIT=3"});
    EXPECT_EQ(unstamped.output.find(prefix), std::string::npos) << unstamped.output;
}

// What is named like a patch but is no file (a folder, a link that leads nowhere) is left out, and the terminal
// names it, as it names a damaged archive.
TEST(Program, PatchArchivesAreMountedInNameOrderAfterTheGameArchives)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    game.pack("script.wpk", {{"media/script/main.nut", printingScript("script from the base archive")},
                             {"media/script/base-only.nut", ""}});
    std::filesystem::create_directories(game.directory().path() / "patch" / "c.wpk");
    std::filesystem::create_symlink("../gone/d.wpk", game.directory().path() / "patch" / "d.wpk");
    game.pack("patch/b.wpk", {{"media/script/main.nut", printingScript("script from patch b")}});
    game.pack("patch/a.wpk", {{"media/script/main.nut", printingScript("script from patch a")}});
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 60);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("script from patch b\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("script from patch a"), std::string::npos);
    EXPECT_EQ(result.output.find("script from the base archive"), std::string::npos);
    EXPECT_EQ(OrvaneTest::countOf(result.output,
                                  "orvane: cannot mount \"patch/c.wpk\": it is a folder, not an archive file\n"),
              1u)
        << result.output;
    EXPECT_EQ(OrvaneTest::countOf(result.output, "orvane: cannot mount \"patch/d.wpk\": it is a link to ../gone/d.wpk, "
                                                 "which leads nowhere (No such file or directory)\n"),
              1u)
        << result.output;
}

// A game unpacked from its archives (orvane-wpk extract writes their lower-cased names) plays as the archives did:
// a name a script asks for in capitals is found lower-cased, by every read and by a script a script imports. A
// file of the name as asked comes first, and a write makes the name as asked.
TEST(Program, AnUnpackedGameFindsTheNamesItsArchivesFound)
{
    GameFolder game;
    const std::filesystem::path folder = game.directory().path();
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    std::filesystem::create_directories(folder / "image");
    std::filesystem::create_directories(folder / "media/script/scenes");
    std::filesystem::create_directories(folder / "data");
    const std::vector<uint32_t> pixels(4 * 4, 0xFF336699u);
    ASSERT_TRUE(Kavro::WritePng((folder / "image/bg.png").string(), 4, 4, pixels.data()));
    OrvaneTest::WriteTextFile(folder / "media/script/title.nut",
                              "print(\"title ran\\n\");\nImport(\"Scenes/Opening.nut\");\n");
    OrvaneTest::WriteTextFile(folder / "media/script/scenes/opening.nut", "print(\"opening ran\\n\");\n");
    OrvaneTest::WriteTextFile(folder / "data/notes.txt", "lower\n");
    OrvaneTest::WriteTextFile(folder / "data/Notes.txt", "as asked\n");
    OrvaneTest::WriteTextFile(folder / "data/words.txt", "words\n");
    OrvaneTest::WriteTextFile(folder / "media/script/main.nut", R"(
function read(path) {
    local file = SQFile("read");
    if (file.open(path, 0, 0) != 0) return "not opened";
    local text = file.readString(1);
    file.open("", 0, 0);
    return text;
}
print("picture: " + SQSprite("s").create("Image/BG.png", -1, 0, 0, 0) + "\n");
print("exists: " + CheckFileExists("image/Bg.png") + "\n");
print("import: " + Import("Title.nut") + "\n");
print("read: " + read("data/Words.txt") + ", " + read("data/Notes.txt") + "\n");
local file = SQFile("write");
print("write: " + file.open("data/Words.txt", 1, 0) + "\n");
file.writeString("written", 1);
file.open("", 0, 0);
print("missing: " + SQSprite("m").create("image/Nope.png", -1, 0, 0, 0) + "\n");
SQApp("app").exit();
)");
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 60);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("picture: 0\nexists: 1\ntitle ran\nopening ran\nimport: 0\n"
                                 "read: words, as asked\nwrite: 0\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("missing: -1\n"), std::string::npos) << result.output;
    EXPECT_EQ(OrvaneTest::ReadTextFile(folder / "data/Words.txt"), std::string("written") + '\0');
    EXPECT_EQ(OrvaneTest::ReadTextFile(folder / "data/words.txt"), "words\n");
    const std::string real = std::filesystem::canonical(folder).string();
    EXPECT_NE(result.output.find("and no file " + real + "/image/Nope.png nor " + real + "/image/nope.png\n"),
              std::string::npos)
        << result.output;
}

// The demo saves its scene while the second line types, plays on, then loads the save after a soft
// reset. Under the fixed clock its frames are the same on every run: the second line starts typing
// in frame 389 and is saved in frame 397; after the load, in frame 550, frames 397 to 402 of the first
// run are drawn again, as frames 550 to 555. The demo counts its frames as the engine does, across the
// reset: its save and load lines name those frames.
TEST(Program, DemoRunsFromItsPackedArchivesAndLoadsTheSavedSceneBack)
{
    GameFolder game;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_DEMO_DIR))
        if (entry.path().extension() == ".wpk")
            std::filesystem::copy_file(entry.path(), game.directory().path() / entry.path().filename());
    OrvaneTest::TempDirectory scratch;
    const int savedFrame = 397, loadedFrame = 550, span = 6;
    std::string captures;
    auto framePath = [&](int frame) { return scratch.file("frame" + std::to_string(frame) + ".png"); };
    for (int k = 0; k < span; ++k)
        for (int frame : {savedFrame + k, loadedFrame + k})
            captures += std::to_string(frame) + ":" + framePath(frame) + ";";
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 600,
                                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=" + captures});
    EXPECT_EQ(result.exitCode, 0);
    const auto save = game.directory().path() / "dev/Save";
    EXPECT_EQ(readText(save / "demo-run.txt"), "The Orvane demo ran.\n");
    EXPECT_EQ(result.output.find("the music could not be loaded"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("cannot load \"sound/bgm.ogg\""), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("orvane: the particle table of"), std::string::npos) << "the petals' table\n"
                                                                                << result.output;
    EXPECT_EQ(result.output.find("エラーが発生しました"), std::string::npos) << result.output;
    // The demo's save keeps everything it holds.
    EXPECT_EQ(result.output.find("orvane: the script state saved to"), std::string::npos) << result.output;

    // One save, one load, and after the load the scene goes on to its last line once.
    const std::string expectedOrder[] = {
        "line 1\n",
        "saved the scene at line 1 in frame " + std::to_string(savedFrame) + " (",
        "line 2\n",
        "main.nut started\n",
        "loaded the scene at line 1 in frame " + std::to_string(loadedFrame) + "\n",
        "line 2\n",
        "main.nut finished after"};
    size_t at = 0;
    for (const std::string& step : expectedOrder)
    {
        at = result.output.find("Orvane demo: " + step, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << step << "\n" << result.output;
    }
    EXPECT_EQ(result.output.find("Orvane demo: saved the scene", at), std::string::npos);
    // The last line counts every frame of the run, the 3D scene and the four seconds after it among them.
    const int lastFrame =
        std::atoi(result.output.c_str() + at + std::string("Orvane demo: main.nut finished after ").size());
    EXPECT_GT(lastFrame, loadedFrame + 600) << result.output;
    EXPECT_EQ(readText(save / "scene.sav").substr(0, 4), "ROOT");
    // The load request was taken: the next start of the demo begins from the opening.
    EXPECT_EQ(readText(save / "scene-load.txt"), std::string(1, '\0'));

    for (int k = 0; k < span; ++k)
    {
        const std::string saved = readText(framePath(savedFrame + k));
        ASSERT_FALSE(saved.empty()) << "frame " << savedFrame + k << " was not captured\n" << result.output;
        EXPECT_TRUE(saved == readText(framePath(loadedFrame + k)))
            << "frame " << loadedFrame + k << " after the load differs from frame " << savedFrame + k;
    }
    // The line was still typing when it was saved, so the frames compared are not all alike.
    EXPECT_NE(readText(framePath(savedFrame)), readText(framePath(savedFrame + span - 1)));
}

// On the fixed clock a game draws alike in every run: the scripts' random numbers and the demo's
// petals (particle systems seeded at their creation) come out the same.
TEST(Program, FixedClockRunsDrawAndDrawAlike)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    game.pack("script.wpk", {{"media/script/main.nut",
                              "print(\"draws \" + RandomI(0, 1000000) + \" \" + RandomI(0, 1000000) + \"\\n\");\n"}});
    auto draws = [&]
    {
        OrvaneTest::TempDirectory runtime;
        const auto result = runProgram(game.path(), runtime.path().string(), 60, {"KAVRO_FIXED_CLOCK=1"});
        const size_t at = result.output.find("draws ");
        EXPECT_NE(at, std::string::npos) << result.output;
        return at == std::string::npos ? std::string() : result.output.substr(at, result.output.find('\n', at) - at);
    };
    EXPECT_EQ(draws(), draws());

    GameFolder demo;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_DEMO_DIR))
        if (entry.path().extension() == ".wpk")
            std::filesystem::copy_file(entry.path(), demo.directory().path() / entry.path().filename());
    OrvaneTest::TempDirectory scratch;
    auto frame100 = [&](const std::string& name)
    {
        OrvaneTest::TempDirectory runtime;
        const std::string path = scratch.file(name);
        runProgram(demo.path(), runtime.path().string(), 300,
                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_FRAME_LIMIT=100", "ORVANE_CAPTURE_FRAMES=100:" + path});
        return readText(path);
    };
    const std::string first = frame100("first.png");
    ASSERT_FALSE(first.empty()) << "frame 100 of the demo was not captured";
    EXPECT_TRUE(first == frame100("second.png")) << "frame 100 of the demo differs between two runs";
}

// A mono 16-bit WAV file of silence, seconds long at 22,050 frames a second.
static std::string SilentWav(double seconds)
{
    const uint32_t rate = 22050;
    const uint32_t dataBytes = uint32_t(seconds * rate) * 2;
    std::string wav;
    const auto put = [&wav](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(char((value >> (8 * i)) & 0xFF));
    };
    wav += "RIFF";
    put(36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(dataBytes, 4);
    wav.append(dataBytes, '\0');
    return wav;
}

// Headless test runs have no speakers: on the fixed clock a sound still lasts its length in frames (a 1.5 s
// voice ends 90 frames after its start whatever the machine's speed), and the system library's date starts on the fixed
// clock's date.
TEST(Program, OnTheFixedClockSoundsAndTheDateFollowTheFrames)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings}});
    game.pack("sound.wpk", {{"voice.wav", SilentWav(1.5)}});
    game.pack("script.wpk", {{"media/script/main.nut", R"(
local voice = SQSound("voice");
voice.load("voice.wav");
voice.play();
local start = date(time(), 'u');
print("date " + time() + " " + start.year + "-" + (start.month + 1) + "-" + start.day + " " + start.hour + ":" +
      start.min + "\n");
for (local frame = 1; frame <= 120 && voice.isPlaying(); ++frame)
{
    Suspend();
    if (frame == 60)
        print("after 60 frames: " + voice.getRemainTime() + " ms left\n");
    if (!voice.isPlaying())
        print("ended after " + frame + " frames\n");
}
print("after the voice: date " + time() + "\n");
SQApp("app").exit();
)"}});
    OrvaneTest::TempDirectory runtime;
    const auto result =
        runProgram(game.path(), runtime.path().string(), 60, {"KAVRO_FIXED_CLOCK=1", "ALSOFT_DRIVERS=null"});
    EXPECT_NE(result.output.find("date 1767225600 2026-1-1 0:0\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("after 60 frames: 500 ms left\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ended after 90 frames\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("after the voice: date 1767225601\n"), std::string::npos) << result.output;
}

// The scene script of the F2 test: the first run waits for "go", then ends; the run after the soft
// reset marks "second" and waits.
const char* const ResetScript = R"(
function mark(name)
{
    local file = SQFile("mark");
    file.open(GetSavePathRoot() + name, 1, 0);
    file.writeString(name, 0);
    // Opening another file closes this one, which is when it is written.
    file.open(GetSavePathRoot() + name, 0, 0);
}
if (!CheckFileExists(GetSavePathRoot() + "first"))
{
    mark("first");
    while (!CheckFileExists(GetSavePathRoot() + "go")) ::suspend();
    mark("ended");
    // F2 is let go while this frame still runs, so the frame after the end is the first to see it.
    while (!CheckFileExists(GetSavePathRoot() + "released")) {}
}
else
{
    mark("second");
    while (true) ::suspend();
}
)";

// One run of the program under the display: Start Game, let the script end while F2 is held, release
// F2 before the frame after the end. What went wrong, or empty when the script ran again.
std::string restartWithF2(const OrvaneTest::XvfbDisplay& display)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", MinimalSettings + "[App]\nSAVE_PATH=\"save\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", ResetScript}});
    const auto save = game.directory().path() / "save";
    // One frame a second: F2, held from the script's first frame, must not be seen going up before its end.
    std::filesystem::create_directories(save);
    {
        Orvane::CAppSystemState state(320, 240);
        state.frameRate = 1;
        Orvane::CFile file;
        if (file.open((save / "system.dat").c_str(), 0, 1, 0) != 0 || state.write(file) < 0 || file.close() != 0)
            return "cannot write system.dat";
    }
    OrvaneTest::TempDirectory runtime;
    OrvaneTest::X11Windows windows(display.name());
    OrvaneTest::RunningProgram program(game.path(), runtime.path().string(), {}, display.name());

    std::string failure;
    // The launcher comes first: Start Game, clicked again until the game has shown its first frame.
    const unsigned long dialog = windows.findShown(OrvaneTest::LauncherCaption, 120);
    if (!OrvaneTest::pressUntil(display, dialog, OrvaneTest::startGameClick(dialog),
                                [&](int seconds) { return program.waitForFirstFrame(seconds); }))
        failure = "the game did not start";
    else if (!waitForFile(save / "first", 60))
        failure = "the script did not start";
    else if (OrvaneTest::pressOn(display, windows.findTitled("Test", 60), "keydown F2") != 0)
        failure = "no game window";
    else
    {
        game.directory().write("save/go", {});
        // xdotool has ended once the server has taken the release, which then waits for the game's next frame.
        if (!waitForFile(save / "ended", 60))
            failure = "the script did not end";
        else if (display.xdotool("keyup F2") != 0)
            failure = "F2 was not let go";
        else
        {
            game.directory().write("save/released", {});
            if (!waitForFile(save / "second", 60))
                failure = "the script did not start again";
        }
    }
    program.signal(SIGKILL);
    program.waitForEnd(60);
    return failure.empty() ? failure : failure + "\n" + program.output;
}

TEST(Program, F2AfterTheScriptEndedStartsItAgain)
{
    OrvaneTest::XvfbDisplay display;
    if (!display.ready()) GTEST_SKIP() << "Xvfb and xdotool are needed";
    EXPECT_EQ(restartWithF2(display), "");
}
