/*
 * Tests the launcher callback that runs before a game starts. The fixture makes a CApp current,
 * with its save folder under a temporary directory, a game record and a callback whose dialog and
 * opener are replaced by lambdas. run() installs a dialog runner that copies the model into shown,
 * applies the test's choices and returns the chosen result, then calls onInitialize; 1, 0 and -1
 * stand for start, quit and no dialog. reread() loads "system.dat" through a second CApp, so each
 * test checks what a later run would find rather than the fixture's own state.
 */
#include "BuiltInPictures.h"
#include "CHaldenExConfigSerializer.h"
#include "CHaldenInitCallback.h"
#include "ProgramResources.h"

#include "app/CApp.h"
#include "core/CAppSystemState.h"
#include "core/StartupState.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeCore.h"
#include "support/TempDirectory.h"

#include <kavro/ImageCodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::TempDirectory;

namespace
{

// An application object with a save folder in a temporary directory, a game record and a callback
// whose dialog is played by the test.
class LauncherCallback : public ::testing::Test
{
protected:
    LauncherCallback()
    {
        // The file name and save root are set before the app is made current and before any test
        // stores or reads a record.
        setSettingsFileName("system.dat");
        setSavePathRoot(saveFolder());
        CApp::set(app);
        // Both files written by storeRecord and the game's own resources resolve under the
        // temporary directory.
        app->fileSystem = new OrvaneTest::DirectoryFileSystem(temp.path());
        // A game value of 5 is what the record carries to disk; the no-dialog test expects it
        // back, the start test expects 0.
        record->value = 5;
        // Opened paths are collected rather than handed to the desktop, so the button test can
        // compare them.
        callback.setOpener([this](const std::string& target) { opened.push_back(target); });
    }
    ~LauncherCallback() override
    {
        // The app stops being current before it is released.
        CApp::set(nullptr);
        app->release();
        record->release();
    }

    std::string saveFolder() const { return (temp.path() / "save").string(); }
    // A record on disk as a previous run left it.
    void storeRecord(uint32_t width, uint32_t height, uint32_t fullScreen)
    {
        std::filesystem::create_directories(saveFolder());
        // The record is attached so that saveSystemState writes its value along with the screen
        // choices.
        app->setGameRecord(record);
        app->systemState->screenWidth = width;
        app->systemState->screenHeight = height;
        app->systemState->fullScreen = fullScreen;
        // Tone mapping and an anti-alias type of 8 are stored so the start test can see which
        // quality settings survive a start.
        app->systemState->useToneMapping = 1;
        app->systemState->antiAliasType = 8;
        ASSERT_EQ(app->saveSystemState(), 0);
    }
    // Plays the dialog: records what it was shown and answers with result after applying choose.
    int run(int result, const std::function<void(Kavro::LauncherDialogModel&)>& choose = {})
    {
        // result is copied into the runner, while choose and shown are reached by reference;
        // onInitialize runs the dialog before run returns, so the references stay valid.
        callback.setDialogRunner([&, result](Kavro::LauncherDialogModel& model) {
            shown = model;
            if (choose) choose(model);
            return result;
        });
        return callback.onInitialize(&core);
    }
    // What the next run reads from "system.dat".
    struct Stored
    {
        uint32_t screenWidth, screenHeight, fullScreen, antiAliasType, useHDR, useToneMapping, pointLightNum;
        int32_t gameValue;
    };
    Stored reread()
    {
        // A fresh app with its own record reads the file from scratch, as a later run of the
        // program would.
        CApp* other = new CApp;
        CApp::set(other);
        auto* otherRecord = new CHaldenExConfigSerializer;
        other->setGameRecord(otherRecord);
        other->loadSystemState();
        const CAppSystemState& state = *other->systemState;
        const Stored stored{state.screenWidth,    state.screenHeight,   state.fullScreen,
                            state.antiAliasType,  state.useHDR,         state.useToneMapping,
                            state.pointLightNum,  otherRecord->value};
        otherRecord->release();
        // The fixture's app is made current again before the second one is released, and the
        // second record is released first.
        CApp::set(app);
        other->release();
        return stored;
    }

    TempDirectory temp;
    CApp* app = new CApp("Test", 1280, 720);
    CHaldenExConfigSerializer* record = new CHaldenExConfigSerializer;
    CHaldenInitCallback callback{record};
    OrvaneTest::FakeCore core;
    Kavro::LauncherDialogModel shown;
    std::vector<std::string> opened;
};

TEST_F(LauncherCallback, PreselectsTheStoredScreen)
{
    const struct
    {
        uint32_t width, height, fullScreen;
        int index;
    } cases[] = {{800, 600, 1, 1}, {1920, 1440, 0, 5}, {1366, 768, 0, 3}, {640, 480, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        storeRecord(c.width, c.height, c.fullScreen);
        EXPECT_EQ(run(0), 0);
        EXPECT_EQ(shown.resolutionIndex, c.index);
        EXPECT_EQ(shown.fullScreen, int(c.fullScreen));
        EXPECT_EQ(shown.resolutions.size(), 6u);
        EXPECT_EQ(shown.caption, "Kiru Launcher");
    }
}

TEST_F(LauncherCallback, StartGameStoresTheChoicesAndDropsTheQuality)
{
    storeRecord(1366, 768, 0);
    // Starting with the dialog's model left as shown.
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(app->gameRecord, record);

    const Stored stored = reread();
    // The test expects 1280 x 960 to be stored here, not the 1366 x 768 that was stored before.
    EXPECT_EQ(stored.screenWidth, 1280u);
    EXPECT_EQ(stored.screenHeight, 960u);
    EXPECT_EQ(stored.fullScreen, 0u);
    // Anti-aliasing, HDR and point lights come back as 0 after a start, while the stored tone
    // mapping stays 1.
    EXPECT_EQ(stored.antiAliasType, 0u);
    EXPECT_EQ(stored.useHDR, 0u);
    EXPECT_EQ(stored.pointLightNum, 0u);
    EXPECT_EQ(stored.useToneMapping, 1u);
    EXPECT_EQ(stored.gameValue, 0);
    // Starting also makes the save folder's "common" subfolder.
    EXPECT_TRUE(std::filesystem::is_directory(saveFolder() + "/common"));

    // A second start with index 0 and full screen chosen must store 640 x 480 in full screen.
    EXPECT_EQ(run(1, [](Kavro::LauncherDialogModel& model) {
                  model.fullScreen = 1;
                  model.resolutionIndex = 0;
              }),
              1);
    const Stored chosen = reread();
    EXPECT_EQ(chosen.screenWidth, 640u);
    EXPECT_EQ(chosen.screenHeight, 480u);
    EXPECT_EQ(chosen.fullScreen, 1u);
}

TEST_F(LauncherCallback, QuitLeavesTheSettingsFileAsItWas)
{
    storeRecord(800, 600, 1);
    const auto before = temp.read("save/system.dat");
    // A changed choice followed by quit must leave the file byte for byte as it was and make no
    // "common" folder.
    EXPECT_EQ(run(0, [](Kavro::LauncherDialogModel& model) { model.resolutionIndex = 5; }), 0);
    EXPECT_EQ(temp.read("save/system.dat"), before);
    EXPECT_FALSE(std::filesystem::exists(saveFolder() + "/common"));
}

TEST_F(LauncherCallback, WithoutADialogTheStoredChoicesAreStartedAndKept)
{
    storeRecord(1600, 1200, 1);
    // With no dialog the model's changed index is ignored: the stored size, full screen and game
    // value 5 are all kept.
    EXPECT_EQ(run(-1, [](Kavro::LauncherDialogModel& model) { model.resolutionIndex = 0; }), -1);
    const Stored stored = reread();
    EXPECT_EQ(stored.screenWidth, 1600u);
    EXPECT_EQ(stored.screenHeight, 1200u);
    EXPECT_EQ(stored.fullScreen, 1u);
    EXPECT_EQ(stored.gameValue, 5);
    EXPECT_TRUE(std::filesystem::is_directory(saveFolder() + "/common"));
}

TEST_F(LauncherCallback, ManualAndSaveFolderButtonsOpenTheirPaths)
{
    run(0, [](Kavro::LauncherDialogModel& model) {
        model.openManual();
        model.openSaveFolder();
    });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::filesystem::current_path().string() + "/Kiru_Manual.pdf");
    // The save folder path is opened with a trailing slash.
    EXPECT_EQ(opened[1], saveFolder() + "/");
}

// Gathering the facts makes a graphics context of its own, so a run without the dialog must not.
TEST_F(LauncherCallback, SystemInformationIsGatheredOnlyForAShownDialog)
{
    for (int line = 1; line <= 8; ++line) core.systemInfoLines[line] = "line" + std::to_string(line);
    EXPECT_EQ(run(-1), -1);
    // No line is read when the dialog is not shown, and the model's text stays empty.
    EXPECT_EQ(core.systemInfoReads, 0);
    EXPECT_TRUE(shown.systemInfo.empty());

    std::string text;
    run(0, [&](Kavro::LauncherDialogModel& model) { text = model.readSystemInfo(); });
    EXPECT_EQ(core.systemInfoReads, 8);
    // The eight lines are joined with CR LF, with none after the last.
    EXPECT_EQ(text, "line1\r\nline2\r\nline3\r\nline4\r\nline5\r\nline6\r\nline7\r\nline8");
}

std::vector<uint8_t> bytesOf(std::span<const uint8_t> span)
{
    // The model holds picture bytes in vectors, so the built-in spans are copied for comparison.
    return std::vector<uint8_t>(span.begin(), span.end());
}

// The program carries its own picture and icons: real PNG files of the sizes the dialog and the window
// system take.
TEST(ProgramResources, TheProgramsOwnPicturesDecodeAtTheirSizes)
{
    const struct
    {
        std::span<const uint8_t> bytes;
        int width, height;
    } cases[] = {{builtInLauncherPicture(), 456, 254}, {builtInLargeIcon(), 32, 32}, {builtInSmallIcon(), 16, 16}};
    for (const auto& c : cases)
    {
        Kavro::DecodedImage image;
        std::string error;
        ASSERT_TRUE(Kavro::DecodeImage(c.bytes.data(), c.bytes.size(), image, error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Not one flat colour.
        EXPECT_NE(std::count(image.pixels.begin(), image.pixels.end(), image.pixels[0]), int64_t(image.pixels.size()));
    }
    EXPECT_EQ(programResourceFile(LauncherPictureResource), "resource/PNG/152.png");
    EXPECT_EQ(programResourceFile(LargeIconResource), "resource/ICON/107.png");
    EXPECT_EQ(programResourceFile(SmallIconResource), "resource/ICON/108.png");
}

// Whatever the player chooses, the dialog shows the picture and the icons, and afterwards the core is told
// that the run follows a dialog and given the same icons for the game's window.
TEST_F(LauncherCallback, TheDialogShowsThePictureAndTheCoreGetsTheStartOptionAndTheIcons)
{
    for (const int result : {1, 0, -1})
    {
        SCOPED_TRACE(result);
        // The log is cleared each round so only this run's calls are compared.
        core.log.clear();
        EXPECT_EQ(run(result), result);
        EXPECT_EQ(shown.picture, bytesOf(builtInLauncherPicture()));
        EXPECT_EQ(shown.largeIcon, bytesOf(builtInLargeIcon()));
        EXPECT_EQ(shown.smallIcon, bytesOf(builtInSmallIcon()));
        // Exactly two calls, in this order: the start option, then the icons with their byte
        // sizes.
        EXPECT_EQ(core.log.calls(), (std::vector<std::string>{"setStartOption(1)",
                                                              "setWindowIcon(" + std::to_string(shown.largeIcon.size()) +
                                                                  ", " + std::to_string(shown.smallIcon.size()) + ")"}));
        EXPECT_EQ(core.windowIcons[0], shown.largeIcon);
        EXPECT_EQ(core.windowIcons[1], shown.smallIcon);
    }
}

// A game puts pictures of its own under the resource's type and number in its folder; a file that is empty
// counts as none.
TEST_F(LauncherCallback, AGamesOwnPictureAndIconsStandInForTheProgramsOwn)
{
    // The core reads the game's files from the same temporary directory the test writes them to.
    core.fileSystem = new OrvaneTest::DirectoryFileSystem(temp.path());
    app->setCore(&core);
    const std::vector<uint32_t> magenta(8 * 4, 0xFFFF00FFu), teal(24 * 24, 0xFF008080u);
    const std::vector<uint8_t> picture = Kavro::EncodePng(8, 4, magenta.data());
    const std::vector<uint8_t> icon = Kavro::EncodePng(24, 24, teal.data());
    temp.write("resource/PNG/152.png", picture);
    temp.write("resource/ICON/107.png", icon);
    // An empty small icon file counts as none, so the built-in small icon is expected in its
    // place.
    temp.write("resource/ICON/108.png", {});
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(shown.picture, picture);
    EXPECT_EQ(shown.largeIcon, icon);
    EXPECT_EQ(shown.smallIcon, bytesOf(builtInSmallIcon()));
    EXPECT_EQ(core.windowIcons[0], icon);
    // The app is left without the core before the fixture's destructor releases the app.
    app->setCore(nullptr);
}

} // namespace
