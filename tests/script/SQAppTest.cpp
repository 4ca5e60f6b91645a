// The application script class inside a running application over the fake core: construction,
// time, input through the owning task, cursor, textures, mounts, settings, message boxes and the
// window's close request.

#include "ScriptedAppFixture.h"

#include "core/CAppSystemState.h"
#include "core/CFile.h"
#include "core/CSoundGroup.h"
#include "core/CSoundManager.h"
#include "core/CSoundTypeVolume.h"
#include "core/CTask.h"
#include "core/IScreenSprite.h"
#include "particle/ParticleCaches.h"
#include "text/CFontPool.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeTaskObjects.h"

#include "fs/ArchiveFileSystem.h"

#include <kavro/ArchiveKey.h>
#include <kavro/Wpk2Writer.h>

#include <kavro/MessageBox.h>
#include <kavro/WindowMessage.h>

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>

using namespace OrvaneTest;

namespace
{

// Logs every mount with the key it was given; without a key it mounts with its own, as the library's
// archive file system does.
class RecordingMountFileSystem : public DirectoryFileSystem
{
public:
    using DirectoryFileSystem::DirectoryFileSystem;
    // Records each call as name, key length (99 when no length pointer is passed) and the key
    // bytes in lower-case hex, then forwards it; a null key with length 0 is forwarded with the
    // fixed 32-byte builtInKey instead.
    int mount(const char* name, const uint8_t* key, const uint32_t* keyLength) override
    {
        static const uint8_t builtInKey[32] = {};
        static const uint32_t builtInLength = 32;
        std::string hex;
        // Each byte becomes two digits, high nibble first, so byte 0xAA is logged as "aa"; the
        // loop does nothing when either pointer is null.
        for (uint32_t i = 0; key && keyLength && i < *keyLength; ++i)
            hex += "0123456789abcdef"[key[i] >> 4], hex += "0123456789abcdef"[key[i] & 15];
        mounts.add("mount", name, keyLength ? *keyLength : 99u, hex);
        if (!key && keyLength && *keyLength == 0)
            return DirectoryFileSystem::mount(name, builtInKey, &builtInLength);
        return DirectoryFileSystem::mount(name, key, keyLength);
    }
    // One entry per mount call; tests reset it after start-up so only the script's own mounts
    // remain.
    CallLog mounts;
};

// Counts occurrences of part in text; the search restarts one past each hit, so overlapping ones
// count: "aa" in "aaa" gives 2.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Registers an SQApp named "app" as a global and then suspends forever, so the script host keeps
// running between frames and eval can reach ::app.
const char* const idleMain = "::app <- SQApp(\"app\");\nwhile (true) Suspend();\n";

class SQAppTest : public ScriptedAppTest
{
protected:
    // Starts the idle main script and runs its first frame.
    void startIdle()
    {
        start(idleMain);
        ASSERT_EQ(frame(16), 0);
        // 2 is the run state once the idle script has suspended; tests below see -1 after a script
        // error.
        ASSERT_EQ(app->scriptHost->getRunState(), 2);
    }
    // Methods that return a vector leave its parts in four globals; this joins them, so a cursor
    // at 30, 40 reads "30,40,0,0".
    std::string vectorResult() { return eval("SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4"); }
    // Sends the close message straight to the top task's window procedure, as the window would.
    void closeWindow() { app->getTopTask()->windowProc(core, Kavro::WM_CLOSE, 0, 0); }
};

TEST_F(SQAppTest, ConstructionTakesANameAndJoinsTheTopTask)
{
    startIdle();
    EXPECT_NE(app->getTopTask()->findTaskObject("app"), nullptr);
    // A missing argument and one of the wrong type both name the method and the argument's
    // position.
    EXPECT_EQ(eval("SQApp()"), "error: Incorrect function argument: SQApp constructor: argument 1 must be a string, got nothing");
    EXPECT_EQ(eval("SQApp(5)"), "error: Incorrect function argument: SQApp constructor: argument 1 must be a string, got an integer");
    // A float where an integer is expected, and a method on something else.
    EXPECT_EQ(eval("::app.getKeyState(28.0)"), "error: Incorrect function argument: SQApp.getKeyState: argument 1 must be an integer, got a float");
    // Calling a method with a plain table as its instance is refused.
    EXPECT_EQ(eval("::app.getFrameRate.call({})"), "error: Invalid Instance Type");
    EXPECT_EQ(eval("::app.getProductName() + \"|\" + ::app.getPlatformName()"), "Orvane Test|Fake");
}

TEST_F(SQAppTest, FrameSpeedFollowsTheFrameTime)
{
    startIdle();
    ASSERT_EQ(frame(20), 0);
    // A 20 ms frame gives 1.2, while a 100 ms frame reads 5 rather than the 6 that 100 × 0.06
    // would give, so long frames are not counted in full.
    EXPECT_EQ(eval("::app.getFrameSpeed()"), "1.2");
    ASSERT_EQ(frame(100), 0);
    EXPECT_EQ(eval("::app.getFrameSpeed()"), "5");
    // Only the low 32 bits reach the script: 0x100000007 is reported as 7.
    core->systemTime = 0x100000007ull;
    EXPECT_EQ(eval("::app.getMilliTime() == " + std::to_string(core->milliTime)), "true");
    EXPECT_EQ(eval("::app.getSystemTime()"), "7");
}

TEST_F(SQAppTest, MessageBoxShowsCaptionAndTextAndAnswersTheButton)
{
    RecordingMessageBoxSink sink;
    // The sink answers every box with IDNO, whose value the script receives as the return, and
    // logs caption, text and style.
    sink.answer = Kavro::IDNO;
    startIdle();
    EXPECT_EQ(eval("::app.showMessageBox(\"Question\", \"Save first?\", 4)"), "7");
    EXPECT_EQ(sink.log.calls(), std::vector<std::string>{"MessageBox(Question, Save first?, 4)"});
}

TEST_F(SQAppTest, CloseCallbackKeepsTheWindowOpenUntilTheScriptExits)
{
    startIdle();
    // Without a callback the close request ends the run.
    closeWindow();
    // With no callback set, the close request posts the quit message once.
    EXPECT_EQ(core->log.named("postQuitMessage").size(), 1u);

    ASSERT_EQ(run("::closes <- 0; ::app.setCloseCallback(function() { ::closes++; })"), "");
    // With a callback, each close runs it and the window stays open: two closes, two increments,
    // still only the earlier quit.
    closeWindow();
    closeWindow();
    EXPECT_EQ(eval("::closes"), "2");
    EXPECT_EQ(core->log.named("postQuitMessage").size(), 1u);

    // Clearing the callback with null brings back the default quit on close.
    ASSERT_EQ(run("::app.setCloseCallback(null)"), "");
    closeWindow();
    EXPECT_EQ(core->log.named("postQuitMessage").size(), 2u);

    // exit removes the callback and ends the run through the library.
    ASSERT_EQ(run("::app.setCloseCallback(function() { ::closes++; }); ::app.exit()"), "");
    // exit goes through the library's exit, and the close below no longer runs the callback, so
    // the count stays at 2.
    EXPECT_EQ(core->log.named("exit").size(), 1u);
    closeWindow();
    EXPECT_EQ(eval("::closes"), "2");
}

TEST_F(SQAppTest, CloseCallbackThatThrowsShowsTheErrorBoxOnTheNextFrame)
{
    RecordingMessageBoxSink sink;
    start("::app <- SQApp(\"app\");\n"
          "app.setCloseCallback(function() { throw \"no closing now\"; });\n"
          "while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    // The thrown error is held rather than shown at once: no quit, no box, only the error text.
    closeWindow();
    // The window stays open and nothing is shown yet; the error waits in the error text.
    EXPECT_TRUE(core->log.named("postQuitMessage").empty());
    EXPECT_TRUE(sink.log.calls().empty());
    EXPECT_NE(Orvane::CSquirrel::getErrorText().find("no closing now"), std::string::npos);

    // The next frame's script step fails on it; the main task shows its box and ends the run.
    ASSERT_EQ(frame(16), 0);
    EXPECT_EQ(app->scriptHost->getRunState(), -1);
    EXPECT_EQ(sink.log.calls().size(), 0u);
    ASSERT_EQ(frame(16), 0);
    ASSERT_EQ(sink.log.calls().size(), 1u);
    // The box text carries the error heading.
    EXPECT_NE(sink.log.calls()[0].find("エラーが発生しました"), std::string::npos);
    EXPECT_EQ(core->log.named("postQuitMessage").size(), 1u);
}

// A recursion without end in the callback meets the frame limit: the report is made once, from where it happened.
TEST_F(SQAppTest, CloseCallbackThatOverflowsIsReportedOnceFromItsOwnFrames)
{
    RecordingMessageBoxSink sink;
    start("::app <- SQApp(\"app\");\n"
          "function deeper() { deeper(); }\n"
          "app.setCloseCallback(function() { deeper(); });\n"
          "local waiting = 1;\n"
          "while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    closeWindow();
    const std::string report = Orvane::CSquirrel::getErrorText();
    EXPECT_EQ(report.find("エラーの詳細：stack overflow"), 0u) << report;
    EXPECT_EQ(countOf(report, "エラーの詳細"), 1u) << report;
    EXPECT_NE(report.find("function名：deeper 2行目"), std::string::npos) << report;
    EXPECT_EQ(report.find("不明"), std::string::npos) << report;
    ASSERT_EQ(frame(16), 0);
    // As with a thrown error, the overflow ends the script run on the next frame.
    EXPECT_EQ(app->scriptHost->getRunState(), -1);
}

TEST_F(SQAppTest, KeyRepeatsOncePerIntervalWhileHeld)
{
    start("::app <- SQApp(\"app\");\n"
          "::hits <- [];\n"
          "while (true) {\n"
          "  if (app.isKeyDown(28, 500))\n"
          "    hits.append(app.getMilliTime());\n"
          "  Suspend();\n"
          "}\n");
    // Well after start-up: the key's entry was never stamped.
    core->milliTime = 100000;
    core->input.keyboard.held[28] = 1;
    const uint32_t begin = core->milliTime;
    // 60 frames of 20 ms cover 1200 ms of holding the key.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(frame(20), 0);
    // The first frame answers at once; then at most once per 500 ms (the stamp is taken on the
    // frame after the report).
    EXPECT_EQ(eval("::hits.len()"), "3");
    // The first frame advances the clock by 20 before the script runs, so the first hit is begin +
    // 20.
    EXPECT_EQ(eval("::hits[0]"), std::to_string(begin + 20));
    // A report at t is stamped at t + 20 and the next one comes when 500 ms have passed since the
    // stamp, at t + 520; hits land at 20, 540 and 1060, and the next would be 1580, past 1200.
    EXPECT_EQ(eval("::hits[1] - ::hits[0]"), "520");
    EXPECT_EQ(eval("::hits[2] - ::hits[1]"), "520");

    // Released, then pressed again: reported at once.
    core->input.keyboard.held.erase(28);
    // The release lasts one frame: held is cleared and wentUp is set for that frame only, then
    // removed before the new press.
    core->input.keyboard.wentUp[28] = 1;
    ASSERT_EQ(frame(20), 0);
    core->input.keyboard.wentUp.erase(28);
    core->input.keyboard.held[28] = 1;
    ASSERT_EQ(run("::hits.clear()"), "");
    ASSERT_EQ(frame(20), 0);
    EXPECT_EQ(eval("::hits.len()"), "1");
}

TEST_F(SQAppTest, InputFollowsTheOwningTask)
{
    startIdle();
    core->input.mouse.x = 30;
    core->input.mouse.y = 40;
    core->input.mouse.wheel = 1;
    core->input.keyboard.held[28] = 1;
    ASSERT_EQ(run("::app.getCursorPosition()"), "");
    EXPECT_EQ(vectorResult(), "30,40,0,0");
    EXPECT_EQ(eval("::app.getMouseWheelState() + \" \" + ::app.getKeyState(28)"), "1 1");

    // Another task on top: the instance of the main task reads the do-nothing devices.
    auto* other = new TestTask(log, "OTHER");
    app->taskStack.push_back(other);
    other->setServices(app);
    ASSERT_EQ(run("::app.getCursorPosition()"), "");
    // While not on top, the cursor reads -1, -1 and the keys read released; 4 is simply what the
    // wheel reports then.
    EXPECT_EQ(vectorResult(), "-1,-1,0,0");
    EXPECT_EQ(eval("::app.getMouseWheelState() + \" \" + ::app.getKeyState(28) + \" \" + ::app.isKeyDown(28, 0)"),
              "4 0 0");
    EXPECT_EQ(eval("::app.isButtonDown(0, 4096, 0) + \" \" + ::app.getTouchContactNum()"), "0 0");
    // The task is popped before it is released; the main task's input comes back unchanged.
    app->taskStack.pop_back();
    other->release();
    ASSERT_EQ(run("::app.getCursorPosition()"), "");
    EXPECT_EQ(vectorResult(), "30,40,0,0");
}

TEST_F(SQAppTest, TouchAndGamepadAnswersAndVectors)
{
    startIdle();
    // One contact whose state, moving flag and time come back unchanged and whose vectors come
    // back through vectorResult.
    FakeTouch::Contact contact;
    contact.state = 2;
    contact.moving = 1;
    contact.time = 350;
    contact.position = {12, 34};
    contact.move = {-3, 4};
    contact.velocity = Kavro::Vector2D(0.5f, -1.5f);
    core->input.touch.contacts.push_back(contact);
    EXPECT_EQ(eval("::app.getTouchContactNum() + \" \" + ::app.getTouchState(0) + \" \" + ::app.isTouchMoving(0) + \" \" +"
                   " ::app.getTouchTime(0)"),
              "1 2 1 350");
    ASSERT_EQ(run("::app.getTouchPosition(0)"), "");
    EXPECT_EQ(vectorResult(), "12,34,0,0");
    ASSERT_EQ(run("::app.getTouchMove(0)"), "");
    EXPECT_EQ(vectorResult(), "-3,4,0,0");
    ASSERT_EQ(run("::app.getTouchVelocity(0)"), "");
    EXPECT_EQ(vectorResult(), "0.5,-1.5,0,0");
    // clearTouchInput empties the contact list.
    ASSERT_EQ(run("::app.clearTouchInput()"), "");
    EXPECT_EQ(eval("::app.getTouchContactNum()"), "0");

    // Indexes follow the method arguments: thumbs[1][0] is read by getGamepadThumbValue(1, 0) and
    // triggers[1][1] by getGamepadTriggerValue(1, 1).
    core->input.gamepad.thumbs[1][0] = Kavro::Vector2D(0.25f, -1.0f);
    core->input.gamepad.triggers[1][1] = 0.75f;
    core->input.gamepad.buttons[{0, 64}] = 2;
    core->input.gamepad.buttons[{0, 4096}] = 1;
    ASSERT_EQ(run("::app.getGamepadThumbValue(1, 0)"), "");
    EXPECT_EQ(vectorResult(), "0.25,-1,0,0");
    // The thumb-stick presses have no repeat entry, but their state is passed on.
    EXPECT_EQ(eval("::app.getGamepadTriggerValue(1, 1) + \" \" + ::app.isButtonDown(0, 64, 0) + \" \" +"
                   " ::app.getGamepadButtonState(0, 64) + \" \" + ::app.isButtonDown(0, 4096, 0)"),
              "0.75 0 2 1");

    // Setting the cursor moves the device's mouse; the move read after it is zero.
    ASSERT_EQ(run("::app.setCursorPosition(100, 200); ::app.getMouseMove()"), "");
    EXPECT_EQ(core->input.mouse.x, 100);
    EXPECT_EQ(core->input.mouse.y, 200);
    EXPECT_EQ(vectorResult(), "0,0,0,0");
}

TEST_F(SQAppTest, CursorStaysShownOrHiddenAndItsKindLastsOneFrame)
{
    startIdle();
    const int before = core->cursorCount;
    // Hiding three times lowers the shared display count by only one, so one show restores it and
    // a second show changes nothing.
    ASSERT_EQ(run("::app.showCursor(0); ::app.showCursor(0); ::app.showCursor(0)"), "");
    EXPECT_EQ(core->cursorCount, before - 1);
    ASSERT_EQ(run("::app.showCursor(1)"), "");
    EXPECT_EQ(core->cursorCount, before);
    ASSERT_EQ(run("::app.showCursor(1)"), "");
    EXPECT_EQ(core->cursorCount, before);

    // The cursor kind lasts one frame: 7 is read back at once and reads 1 after the next frame.
    ASSERT_EQ(run("::app.setCursor(7)"), "");
    EXPECT_EQ(eval("::app.getCursor()"), "7");
    ASSERT_EQ(frame(16), 0);
    EXPECT_EQ(eval("::app.getCursor()"), "1");
}

TEST_F(SQAppTest, TexturesOfTheOwningTask)
{
    startIdle();
    // A first load reports 1 and a repeat load 0; unloading makes the next load report 1 again,
    // and unloading an unknown name raises no error.
    EXPECT_EQ(eval("::app.loadTexture(\"image/bg.png\")"), "1");
    EXPECT_EQ(eval("::app.loadTexture(\"image/bg.png\")"), "0");
    ASSERT_EQ(run("::app.unloadTexture(\"image/bg.png\"); ::app.unloadTexture(\"never\")"), "");
    EXPECT_EQ(eval("::app.loadTexture(\"image/bg.png\")"), "1");
    // A texture the fake renderer cannot find makes the load report 0.
    core->render->missingTextures.push_back("image/none.png");
    EXPECT_EQ(eval("::app.loadTexture(\"image/none.png\")"), "0");
}

TEST_F(SQAppTest, FontsOfTheApplicationsPool)
{
    startIdle();
    Orvane::CFontPool& pool = *app->fontPool;
    // A failed load reports 0 and still keeps the font under its name.
    EXPECT_EQ(eval("::app.loadFont(\"title\", \"font/missing\")"), "0");
    EXPECT_NE(pool.find("title"), pool.fonts.end());
    // A system font load reports 1 and is found by name.
    EXPECT_EQ(eval("::app.loadSystemFont(\"body\", \"IPAexGothic\", 24, 400, 10, 0, 0)"), "1");
    ASSERT_NE(pool.lookup("body"), nullptr);
    // Clearing the cache of, or unloading, an unknown name raises no error; after both unloads the
    // pool is empty.
    ASSERT_EQ(run("::app.clearFontCache(\"body\"); ::app.clearFontCache(\"never\"); ::app.unloadFont(\"never\")"), "");
    ASSERT_EQ(run("::app.unloadFont(\"title\"); ::app.unloadFont(\"body\")"), "");
    EXPECT_TRUE(pool.fonts.empty());
}

TEST_F(SQAppTest, MountKeyIsUpperCaseHexadecimal)
{
    // The recorder replaces the file system before start-up so the application takes it as its
    // own.
    core->fileSystem->release();
    auto* files = new RecordingMountFileSystem(folder.path());
    core->fileSystem = files;
    startIdle();
    files->mounts = CallLog();
    // 64 upper-case 'A' digits make 32 bytes of 0xAA, logged in lower case.
    const std::string key(64, 'A');
    EXPECT_EQ(eval("::app.mountFile(\"patch.wpk\", \"" + key + "\")"), "0");
    EXPECT_EQ(eval("::app.isMounted(\"patch.wpk\")"), "1");
    // An empty key reaches the file system as a null key with length 0, which the recorder mounts
    // with its built-in key.
    EXPECT_EQ(eval("::app.mountFile(\"plain.wpk\", \"\")"), "0");
    // Lower-case digits and a non-hex character are refused with -1, and the archive is not
    // mounted.
    EXPECT_EQ(eval("::app.mountFile(\"bad.wpk\", \"" + std::string(64, 'a') + "\")"), "-1");
    EXPECT_EQ(eval("::app.mountFile(\"bad.wpk\", \"0G\")"), "-1");
    // Digits of odd length are no key: the archive is mounted without one. Another character is refused
    // whatever the text's length: a key a game got wrong is not taken for the engine's own.
    EXPECT_EQ(eval("::app.mountFile(\"odd.wpk\", \"0AB\")"), "0");
    EXPECT_EQ(eval("::app.mountFile(\"odder.wpk\", \"xyz\")"), "-1");
    EXPECT_EQ(eval("::app.mountFile(\"odder.wpk\", \"0AB0a\")"), "-1");
    // Only three calls reached the file system: refused keys never mount.
    EXPECT_EQ(files->mounts.calls(),
              (std::vector<std::string>{"mount(patch.wpk, 32, " + std::string(64, 'a') + ")", "mount(plain.wpk, 0, )",
                                        "mount(odd.wpk, 0, )"}));
    EXPECT_EQ(eval("::app.isMounted(\"bad.wpk\")"), "0");
    // Unmounting reports 0 and the archive is no longer mounted.
    EXPECT_EQ(eval("::app.unmountFile(\"patch.wpk\") + \" \" + ::app.isMounted(\"patch.wpk\")"), "0 0");
}

TEST_F(SQAppTest, DirectoriesAndFileTimesOfTheApplicationsFileSystem)
{
    startIdle();
    // Nested directories are created in one call, and creating an existing one still reports 1.
    EXPECT_EQ(eval("::app.createDirectory(\"save/slot/1\")"), "1");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "save/slot/1"));
    EXPECT_EQ(eval("::app.createDirectory(\"save/slot/1\")"), "1");

    struct stat status{};
    // The expected fields come from the file's own modification time in local time, the year
    // counted from 1900 and the month from 0.
    ASSERT_EQ(stat((folder.path() / "media/script/main.nut").c_str(), &status), 0);
    std::tm local{};
    localtime_r(&status.st_mtime, &local);
    ASSERT_EQ(run("::t <- ::app.getFileTime(\"media/script/main.nut\")"), "");
    EXPECT_EQ(eval("::t.is_exist + \" \" + ::t.year + \" \" + ::t.month"),
              "1 " + std::to_string(local.tm_year + 1900) + " " + std::to_string(local.tm_mon + 1));
    EXPECT_EQ(eval("::t.day + \" \" + ::t.weekday + \" \" + ::t.hour + \" \" + ::t.min + \" \" + ::t.sec"),
              std::to_string(local.tm_mday) + " " + std::to_string(local.tm_wday) + " " + std::to_string(local.tm_hour) +
                  " " + std::to_string(local.tm_min) + " " + std::to_string(local.tm_sec));
    // A missing file: zeroed fields, the month counted from 1.
    ASSERT_EQ(run("::t <- ::app.getFileTime(\"none.txt\")"), "");
    EXPECT_EQ(eval("::t.is_exist + \" \" + ::t.year + \" \" + ::t.month + \" \" + ::t.day + \" \" + ::t.weekday + \" \" +"
                   " ::t.hour + \" \" + ::t.min + \" \" + ::t.sec"),
              "0 0 1 0 0 0 0 0");
}

// The library's archive file system: the game in an archive under the built-in key, and a patch
// archive under a key of its own that the script mounts.
TEST_F(SQAppTest, ScriptMountsAPatchArchiveWithItsKey)
{
    // Writes a one-file archive under the given key into the test folder.
    const auto archive = [this](const Kavro::Wpk2Key& key, const std::string& name, const std::string& path,
                                const std::string& text) {
        Kavro::Wpk2Writer writer(key);
        writer.add(path, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_TRUE(writer.writeFile(folder.file(name), nullptr));
    };
    // The game archive holds the idle main script under the built-in key.
    archive(Kavro::BuildArchiveKey(), "game.wpk", "media/script/main.nut", idleMain);
    Kavro::Wpk2Key patchKey{};
    std::string keyText;
    // Key byte i is 0xA0 + 3 × i, written as two upper-case digits: byte 0 is "A0", byte 1 is
    // "A3".
    for (size_t i = 0; i < patchKey.size(); ++i)
    {
        patchKey[i] = uint8_t(0xA0 + i * 3);
        keyText += "0123456789ABCDEF"[patchKey[i] >> 4], keyText += "0123456789ABCDEF"[patchKey[i] & 15];
    }
    archive(patchKey, "patch.wpk", "media/script/patch.nut", "::PATCHED <- \"yes\"\n");

    core->fileSystem->release();
    // The library's archive file system mounts the game before start-up, so the main script is
    // read from the archive.
    core->fileSystem = Kavro::CreateArchiveFileSystem();
    const auto key = Kavro::BuildArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(core->fileSystem->mount(folder.file("game.wpk").c_str(), key.data(), &keyLength), 0);
    startIdle();

    const std::string patch = std::string("\"").append(folder.file("patch.wpk")).append("\"");
    // The same key in lower case is refused before any mount.
    std::string lowerKey = keyText;
    for (char& c : lowerKey)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(eval("::app.mountFile(" + patch + ", \"" + lowerKey + "\")"), "-1");
    EXPECT_EQ(eval("::app.isMounted(" + patch + ")"), "0");
    // The wrong key does not open the archive.
    EXPECT_NE(eval("::app.mountFile(" + patch + ", \"" + std::string(64, 'F') + "\")"), "0");
    EXPECT_EQ(eval("::app.isMounted(" + patch + ")"), "0");

    // The right upper-case key mounts the patch, whose script then imports by its short name.
    EXPECT_EQ(eval("::app.mountFile(" + patch + ", \"" + keyText + "\")"), "0");
    EXPECT_EQ(eval("::app.isMounted(" + patch + ")"), "1");
    ASSERT_EQ(run("Import(\"patch.nut\")"), "");
    EXPECT_EQ(eval("::PATCHED"), "yes");
    EXPECT_EQ(eval("::app.unmountFile(" + patch + ") + \" \" + ::app.isMounted(" + patch + ")"), "0 0");
}

TEST_F(SQAppTest, ConfigurationSettersCheckTheirRangesAndSaveToSystemDat)
{
    startIdle();
    // 16 is kept; 17 and -1 leave it unchanged.
    ASSERT_EQ(run("::app.setConfig_AntiAliasType(16); ::app.setConfig_AntiAliasType(17);"
                  "::app.setConfig_AntiAliasType(-1)"),
              "");
    EXPECT_EQ(eval("::app.getConfig_AntiAliasType()"), "16");
    // None of 40, 3 or -1 leaves a point-light count other than 16.
    ASSERT_EQ(run("::app.setConfig_PointLightNum(40)"), "");
    EXPECT_EQ(eval("::app.getConfig_PointLightNum()"), "16");
    ASSERT_EQ(run("::app.setConfig_PointLightNum(3); ::app.setConfig_PointLightNum(-1)"), "");
    EXPECT_EQ(eval("::app.getConfig_PointLightNum()"), "16");
    // The self-shadow getter reads 0 while shadows are off, yet the saved record keeps the stored
    // 1.
    ASSERT_EQ(run("::app.setConfig_UseShadow(0); ::app.setConfig_UseSelfShadow(1)"), "");
    EXPECT_EQ(eval("::app.getConfig_UseSelfShadow()"), "0");
    ASSERT_EQ(run("::app.setConfig_ScreenSize(640, 480); ::app.getConfig_ScreenSize()"), "");
    EXPECT_EQ(vectorResult(), "640,480,0,0");
    // Setters only store: nothing is applied until asked for.
    ASSERT_EQ(run("::app.setConfig_FullScreen(1); ::app.setConfig_FrameRate(30); ::app.setConfig_ShadowQuality(3);"
                  "::app.setConfig_UseHDR(0); ::app.setConfig_SceneDegreeSizeRatio(4)"),
              "");
    EXPECT_EQ(app->systemState->applyRequested, 0u);
    EXPECT_EQ(eval("::app.isExistUserSetting()"), "0");

    // Saving writes save/system.dat, read back here through a fresh record.
    EXPECT_EQ(eval("::app.saveSystemConfig()"), "0");
    Orvane::CAppSystemState back(1, 1);
    Orvane::CFile file(app, "save/system.dat");
    ASSERT_EQ(back.read(file), 0);
    EXPECT_EQ(back.antiAliasType, 16u);
    EXPECT_EQ(back.pointLightNum, 16u);
    EXPECT_EQ(back.useShadow, 0u);
    EXPECT_EQ(back.useSelfShadow, 1u);
    EXPECT_EQ(back.screenWidth, 640u);
    EXPECT_EQ(back.screenHeight, 480u);
    EXPECT_EQ(back.fullScreen, 1u);
    EXPECT_EQ(back.frameRate, 30u);
    EXPECT_EQ(back.shadowQuality, 3u);
    EXPECT_EQ(back.useHDR, 0u);
    EXPECT_EQ(back.sceneDegreeSizeRatio, 4u);
    // Nothing but the settings file is left in the save folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path() / "save"))
        ++files;
    EXPECT_EQ(files, 1u);

    // Read back into the running record.
    ASSERT_EQ(run("::app.setConfig_FrameRate(60)"), "");
    EXPECT_EQ(eval("::app.loadSystemConfig() + \" \" + ::app.getConfig_FrameRate() + \" \" + ::app.isExistUserSetting()"),
              "0 30 1");
}

TEST_F(SQAppTest, DisplayRequestsAnApplyOnlyWhenSomethingChanges)
{
    startIdle();
    app->systemState->applyRequested = 0;
    // Only a change requests an apply: the second setFullScreen(1) finds the value already set.
    EXPECT_EQ(eval("::app.setFullScreen(1)"), "0");
    EXPECT_EQ(app->systemState->applyRequested, 1u);
    app->systemState->applyRequested = 0;
    EXPECT_EQ(eval("::app.setFullScreen(1)"), "0");
    EXPECT_EQ(app->systemState->applyRequested, 0u);
    ASSERT_EQ(run("::app.applyPresetConfig(0)"), "");
    EXPECT_EQ(app->systemState->applyRequested, 1u);

    EXPECT_EQ(eval("::app.setFrameRate(30) + \" \" + ::app.getFrameRate()"), "0 30");

    // The frame time can be raised for this frame only, or stopped with a negative value.
    app->frameTimeCap = 16.0f;
    // A cap is raised to 33 but not lowered to 10; after -1 a later 50 is ignored.
    ASSERT_EQ(run("::app.setMaxFrameTime(33.0)"), "");
    EXPECT_EQ(app->frameTimeCap, 33.0f);
    ASSERT_EQ(run("::app.setMaxFrameTime(10.0)"), "");
    EXPECT_EQ(app->frameTimeCap, 33.0f);
    ASSERT_EQ(run("::app.setMaxFrameTime(-1.0); ::app.setMaxFrameTime(50.0)"), "");
    EXPECT_EQ(app->frameTimeCap, -1.0f);
}

TEST_F(SQAppTest, TaskSwitchWindowAndPhysicsWorlds)
{
    startIdle();
    // The name is stored whether or not a task has it: the task switch decides.
    EXPECT_EQ(eval("::app.callTask(\"NOWHERE\")"), "0");
    EXPECT_EQ(app->requestedTaskName, "NOWHERE");
    EXPECT_EQ(eval("::app.callTask(\"MAIN\")"), "0");
    EXPECT_EQ(app->requestedTaskName, "MAIN");

    EXPECT_EQ(eval("::app.setWindowTitle(\"タイトル\")"), "0");
    EXPECT_EQ(core->log.named("setWindowName").back(), "setWindowName(タイトル)");
    // A lone 0xFF byte, never valid UTF-8, is refused with -1.
    EXPECT_EQ(eval("::app.setWindowTitle(\"\\xff\")"), "-1");

    core->makePhysicsWorlds = true;
    // The second create and the second delete of world 3 report -1.
    EXPECT_EQ(eval("::app.createPhysicsWorld(3) + \" \" + ::app.createPhysicsWorld(3)"), "0 -1");
    EXPECT_EQ(eval("::app.deletePhysicsWorld(3) + \" \" + ::app.deletePhysicsWorld(3)"), "0 -1");
}

TEST_F(SQAppTest, ScreenFadesFillOrCaptureTheScreenSprite)
{
    startIdle();
    ASSERT_NE(app->screenSprite, nullptr);
    // The log is cleared so its last fill belongs to this fade.
    core->log = CallLog();
    ASSERT_EQ(run("::app.fadeoutColor(500, 1.0, 2.0, 0.5)"), "");
    // Bytes red, green, blue, alpha in memory order: 255, 254 (low bits of 510), 127, 255.
    EXPECT_EQ(core->log.named("fillTexture").back(), "fillTexture(" + std::to_string(0xFF7FFEFFu) + ")");
    EXPECT_EQ(app->screenSprite->getFade(), 1.0f);
    EXPECT_EQ(app->captureRequested, 0);
    ASSERT_EQ(run("::app.fadeoutScreen(300)"), "");
    // A screen fade asks for a capture instead of a fill.
    EXPECT_EQ(app->captureRequested, 1);
}

TEST_F(SQAppTest, SoundGroupsAndTypeVolumes)
{
    startIdle();
    Orvane::CSoundManager& sounds = *app->soundManager;
    ASSERT_EQ(run("::app.setSoundGroupVolume(\"voice\", 0.5, 500.0, 0)"), "");
    // Setting the volume of an undefined group creates nothing.
    EXPECT_EQ(sounds.findSoundGroup("voice"), nullptr);
    ASSERT_EQ(run("::app.defineSoundGroup(\"voice\"); ::app.setSoundGroupVolume(\"voice\", 0.5, 500.0, 0)"), "");
    Orvane::CSoundGroup* group = sounds.findSoundGroup("voice");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->volume.to, 0.5f);
    EXPECT_EQ(group->volume.duration, 500.0f);
    EXPECT_EQ(group->running, 1);

    ASSERT_EQ(run("::app.setSoundTypeVolume(3, 1.5, 0.0, 0)"), "");
    // 1.5 with no duration sets the value at once, held at 1.
    EXPECT_EQ(sounds.getTypeVolume(3)->volume.value, 1.0f);
    // -2 becomes a target of 0, and an out-of-range easing of 99 becomes 0.
    ASSERT_EQ(run("::app.setSoundTypeVolume(3, -2.0, 1000.0, 99)"), "");
    EXPECT_EQ(sounds.getTypeVolume(3)->volume.to, 0.0f);
    EXPECT_EQ(sounds.getTypeVolume(3)->volume.duration, 1000.0f);
    EXPECT_EQ(sounds.getTypeVolume(3)->volume.easing, 0);
    EXPECT_EQ(eval("::app.setSoundTypeVolume(3, 1, 0.0, 0)"), "error: Incorrect function argument: SQApp.setSoundTypeVolume: argument 2 must be a float, got an integer (write 1.0, not 1)");
}

TEST_F(SQAppTest, ParticleListsComeFromTheLoadedDefinitions)
{
    startIdle();
    Orvane::Particle::particleFileMap()["fire"] = {"spark", "flame"};
    Orvane::Particle::particleFileMap()["smoke"] = {"puff"};
    for (const char* name : {"spark", "flame", "puff"})
        Orvane::Particle::particleParameterMap()[name];
    ASSERT_EQ(run("::join <- function(list) {\n local s = \"\";\n"
                  " foreach (i, v in list) s += (i ? \",\" : \"\") + v;\n return s;\n}\n"),
              "");
    const auto join = [this](const std::string& call) { return eval("::join(::app." + call + ")"); };
    // An empty file name lists every parameter name in sorted order; a file name keeps its own
    // order.
    EXPECT_EQ(join("getParticleNameList(\"\")"), "flame,puff,spark");
    EXPECT_EQ(join("getParticleNameList(\"fire\")"), "spark,flame");
    EXPECT_EQ(join("getParticleFileList()"), "fire,smoke");
    EXPECT_EQ(eval("::app.getParticleNameList(\"never\").len()"), "0");
    EXPECT_EQ(eval("::app.loadParticle(\"fire\") + \" \" + ::app.unloadParticle(\"fire\")"), "-1 -1");
    // The maps are cleared so later tests start with them empty.
    Orvane::Particle::particleFileMap().clear();
    Orvane::Particle::particleParameterMap().clear();
}

} // namespace
