// The application object over the fake core: initialisation and its failures, shutdown, the frame
// loop, task switching, the soft reset, screen fades, physics worlds and the settings file.

#include "app/CApp.h"
#include "core/CAppSystemState.h"
#include "core/CFile.h"
#include "core/CInitializeCallback.h"
#include "core/CSoundManager.h"
#include "core/CVolumeControl.h"
#include "core/IScreenSprite.h"
#include "core/NGCodeSets.h"
#include "core/StartupState.h"
#include "particle/CParticleParameter.h"
#include "particle/ParticleCaches.h"
#include "text/CFontPool.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeTaskObjects.h"
#include "support/TempDirectory.h"

#include <kavro/MessageBox.h>
#include <kavro/WindowMessage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace
{

using namespace OrvaneTest;
using Calls = std::vector<std::string>;

// The game's record after the settings record: one word, or a scripted failure.
class FakeGameRecord : public Orvane::CSerializeObject
{
public:
    explicit FakeGameRecord(CallLog& log) : log(log) {}
    // Logging the release lets ShutdownReleasesEverythingInOrder see the point at which the game
    // record is freed.
    ~FakeGameRecord() override { log.add("release", "gameRecord"); }
    int read(Orvane::CFile& file) override
    {
        log.add("game.read");
        // A short read returns readFailure, -3 by default, which loadSystemState passes on as its
        // own result.
        return file.readDword(value) ? 0 : readFailure;
    }
    int write(Orvane::CFile& file) override
    {
        log.add("game.write");
        return file.writeDword(value) ? 0 : -1;
    }

    CallLog& log;
    uint32_t value = 0;
    int readFailure = -3;
};

// The back-surface sprite: logs what the application asks of it; a fade over time keeps the value
// (the interpolator moves it later), a fade at once sets it.
class FakeScreenSprite : public RecordingDrawable, public Orvane::IScreenSprite
{
public:
    FakeScreenSprite(Orvane::Services* services, CallLog& log, const std::string& name, Kavro::ITexture* texture)
        : RecordingDrawable(services, log, name), texture(texture)
    {
    }
    ~FakeScreenSprite() override { log.add("release", getName()); }
    // The sprite draws itself: it is its own rendering object.
    Orvane::CRenderingTaskObject* getSpriteObject() override { return this; }
    Kavro::ITexture* getTexture() override { return texture; }
    int create() override
    {
        log.add("create", getName());
        return 0;
    }
    // Only a fade with time 0 changes fadeValue; a timed fade is only logged, so getFade keeps the
    // old value.
    int fadeTo(float value, uint32_t time, Orvane::EasingKind curve) override
    {
        log.add("fade", getName(), value, time, int32_t(curve));
        if (time == 0)
            fadeValue = value;
        return 0;
    }
    float getFade() override { return fadeValue; }
    int scaleTo(float x, float y, uint32_t time, Orvane::EasingKind curve) override
    {
        log.add("scale", getName(), x, y, time, int32_t(curve));
        return 0;
    }
    void setBlendMode(Kavro::BlendMode mode) override { log.add("setBlendMode", getName(), int(mode)); }

    Kavro::ITexture* texture;
    float fadeValue = 0.0f;
};

// A task that logs the application's calls by its name.
template <typename Base> class LoggedTask : public Base
{
public:
    using Base::Base;
    int initialize() override
    {
        this->log.add("initialize", this->getName());
        return Base::initialize();
    }
    int terminate() override
    {
        this->log.add("terminate", this->getName());
        return Base::terminate();
    }
    int releaseObjects() override
    {
        this->log.add("releaseObjects", this->getName());
        return Base::releaseObjects();
    }
    int clearRenderLists() override
    {
        this->log.add("clearRenderLists", this->getName());
        return Base::clearRenderLists();
    }
    int updateInput() override
    {
        this->log.add("updateInput", this->getName());
        return Base::updateInput();
    }
    int update() override
    {
        this->log.add("task.update", this->getName());
        // bad_alloc leaves the frame from inside the task's update, as running out of memory
        // would.
        if (runsOutOfMemory)
            throw std::bad_alloc();
        // A negative updateResult is returned without running the base update.
        return updateResult < 0 ? updateResult : Base::update();
    }
    int render() override
    {
        this->log.add("task.render", this->getName());
        return Base::render();
    }
    void updateObjects() override
    {
        this->log.add("updateObjects", this->getName());
        Base::updateObjects();
    }

    int updateResult = 0;
    bool runsOutOfMemory = false;
};

using MainTask = LoggedTask<TestTaskMain>;
using SubTask = LoggedTask<TestTask>;

class FakeCallback : public Orvane::CInitializeCallback
{
public:
    explicit FakeCallback(CallLog& log) : log(log) {}
    int onInitialize(Kavro::ICore*) override
    {
        log.add("onInitialize");
        return result;
    }
    CallLog& log;
    // 1 lets start go on; 0 acts as a launcher that quit, ending start with -1 and no box.
    int result = 1;
};

// What the test changes in the application's start.
struct StartKnobs
{
    bool noCore = false;
    bool withSprite = true;
    bool squirrel = false; // the real script host instead of the fake
    bool screenSprite = false; // the real back-surface sprite instead of the fake
};

// The application with the fake core, record, script host, main task and sprite.
class TestApp : public Orvane::CApp
{
public:
    TestApp(FakeCore* core, const StartKnobs& knobs)
        : CApp("Orvane Test", 1280, 720, nullptr), fake(core), knobs(knobs)
    {
    }

    FakeCore* fake;
    StartKnobs knobs;
    FakeScriptHost* host = nullptr;
    MainTask* mainTask = nullptr;
    FakeScreenSprite* sprite = nullptr;

protected:
    // The core is handed out with an extra reference because releaseCore releases the one it
    // receives.
    Kavro::ICore* createCore() override
    {
        if (knobs.noCore)
            return nullptr;
        fake->addRef();
        return fake;
    }
    void releaseCore(Kavro::ICore* oldCore) override
    {
        // ReleaseKavro in the log is how the tests see that the core was released.
        fake->log.add("ReleaseKavro");
        oldCore->release();
    }
    Orvane::IScriptHost* createScriptHost() override
    {
        if (knobs.squirrel)
            return CApp::createScriptHost();
        return host = new FakeScriptHost;
    }
    Orvane::CTask* createMainTask() override { return mainTask = new MainTask(fake->log); }
    Orvane::IScreenSprite* createScreenSprite(Kavro::ITexture* texture, int width, int height) override
    {
        fake->log.add("createScreenSprite", width, height);
        if (knobs.screenSprite)
            return CApp::createScreenSprite(texture, width, height);
        return knobs.withSprite ? sprite = new FakeScreenSprite(this, fake->log, "screen", texture) : nullptr;
    }
};

class AppTest : public ::testing::Test
{
public:
    AppTest()
    {
        // The fake's files live in the temporary folder, so the relative save root "save" names
        // the folder created below.
        core->fileSystem = new DirectoryFileSystem(folder.path());
        Orvane::setSavePathRoot("save");
        Orvane::setSettingsFileName("system.dat");
        // Message language 1 gives the English boxes; StartFailureMessagesFollowTheMessageLanguage
        // switches to 0.
        startup.messageLanguage = 1;
        // -1 reaches createSoundDevice unchanged, as the expected calls show.
        startup.soundType = -1;
        std::filesystem::create_directory(folder.path() / "save");
    }
    ~AppTest() override
    {
        // Shutdown comes first, then the release of whichever application is current, which works
        // whether the test made one application, replaced it, or made none.
        Orvane::CApp::shutdown();
        if (Orvane::CApp* app = Orvane::CApp::get())
            app->release();
        Orvane::CApp::set(nullptr);
        core->release();
    }

    int start()
    {
        app = new TestApp(core, knobs);
        // install returns 0 when start succeeds and -1 when it stops, and makes app the current
        // application.
        return Orvane::CApp::install(app, &callback, startup);
    }
    // Starts, pushes "MAIN" as run does, and forgets the calls so far.
    void startRunning()
    {
        ASSERT_EQ(start(), 0);
        ASSERT_EQ(app->pushTask("MAIN"), 0);
        core->log.clear();
        boxes.log.clear();
        app->host->log.clear();
    }
    Calls calls() const { return core->log.calls(); }
    bool logged(const std::string& call) const
    {
        const Calls& all = core->log.calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }
    size_t position(const std::string& call) const
    {
        const Calls& all = core->log.calls();
        // The index of the first match; a call that never happened gives the log's size, which
        // lies past every logged call.
        return size_t(std::find(all.begin(), all.end(), call) - all.begin());
    }

    TempDirectory folder;
    FakeCore* core = new FakeCore;
    StartKnobs knobs;
    FakeCallback callback{core->log};
    Orvane::StartupData startup;
    RecordingMessageBoxSink boxes;
    TestApp* app = nullptr;
};

std::string initFailed(int code)
{
    // Error boxes carry 16 as their last value, and warnings carry 48.
    return "MessageBox(Orvane Test, Application failed to initialize.\nError code: " + std::to_string(code) +
           ", 16)";
}

// --- Initialisation --------------------------------------------------------------------------

TEST_F(AppTest, InitialisesInOrderWithTheWindowOfTheConfiguredSizeWhenNoUserSettingExists)
{
    // start consumes the queued mount, as the empty mounts checked below show.
    startup.queueArchiveMount("script.wpk", nullptr, 0);
    // The core's clock at start becomes both startTime and lastFrameTime.
    core->milliTime = 1234;
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(Orvane::CApp::get(), app);
    // The settings take effect once the scene exists: frame rate, display mode and anti-aliasing
    // (preset 2), then the scene state.
    const Calls expected = {
        "createFileSystem()", "onInitialize()", "setWindowName(Orvane Test)", "setScreenSize(1280, 720)",
        "setDisplayMode(1280, 720, 0, 1)", "setAntiAliasType(2)", "initialize()", "createSoundDevice(-1)",
        "completeStartup()", "scene.setup(1)", "setFrameRate(60)", "changeDisplayMode(1280, 720, 0, 1)",
        "changeAntiAliasType(2)"};
    const Calls all = calls();
    ASSERT_GE(all.size(), expected.size());
    // Only the first and the last calls are pinned; what start does between them is not checked.
    EXPECT_EQ(Calls(all.begin(), all.begin() + long(expected.size())), expected);
    const Calls last = {"createRenderTexture(1280, 720, 4, 0, 0, 0)", "createScreenSprite(1280, 720)",
                        "create(screen)", "fade(screen, 0, 0, 0)"};
    EXPECT_EQ(Calls(all.end() - long(last.size()), all.end()), last);
    EXPECT_TRUE(boxes.log.calls().empty());
    EXPECT_EQ(app->registeredTasks.count("MAIN"), 1u);
    EXPECT_TRUE(app->taskStack.empty());
    EXPECT_NE(app->fontPool, nullptr);
    EXPECT_TRUE(app->startup.mounts.empty());
    EXPECT_TRUE(Orvane::isNGCode(Orvane::NGCodeSet::HeadOfLine, u'。'));
    EXPECT_EQ(app->systemState->startTime, 1234u);
    EXPECT_EQ(app->systemState->userSettingExists, 0u);
    EXPECT_EQ(app->lastFrameTime, 1234u);
}

TEST_F(AppTest, EachMissingPieceStopsStartWithItsCodeOrMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(AppTest&)> arrange;
        std::string box; // empty: no box
    };
    const std::string renderText =
        "MessageBox(Orvane Test, Cannot create Direct3D device.\nPossible causes:\n\n- Your display mode does not "
        "support full color.\n- Your graphics card does not support DirectX 9.0c.\n- Your graphics drivers are "
        "corrupt or out of date., 16)";
    const std::string soundText = "MessageBox(Orvane Test, XAudio2 failed to initialize.\nPlease check that your "
                                  "audio device is connected and its drivers are up to date., 16)";
    const std::vector<Case> cases = {
        {"no core", [](AppTest& t) { t.knobs.noCore = true; }, ""},
        {"no file system",
         [](AppTest& t) {
             t.core->fileSystem->release();
             t.core->fileSystem = nullptr;
         },
         initFailed(122)},
        {"launcher quit", [](AppTest& t) { t.callback.result = 0; }, ""},
        {"core initialise", [](AppTest& t) { t.core->initializeResult = -1; }, initFailed(138)},
        {"render device", [](AppTest& t) { t.core->noRenderDevice = true; }, renderText},
        {"input manager", [](AppTest& t) { t.core->noInputManager = true; }, initFailed(168)},
        {"mouse", [](AppTest& t) { t.core->input.noMouse = true; }, initFailed(169)},
        {"keyboard", [](AppTest& t) { t.core->input.noKeyboard = true; }, initFailed(170)},
        {"gamepad", [](AppTest& t) { t.core->input.noGamepad = true; }, initFailed(171)},
        {"touch", [](AppTest& t) { t.core->input.noTouch = true; }, initFailed(172)},
        {"sound device", [](AppTest& t) { t.core->noSoundDevice = true; }, soundText},
        {"scene manager", [](AppTest& t) { t.core->render->noSceneManager = true; }, initFailed(226)},
        {"back texture", [](AppTest& t) { t.core->render->noRenderTexture = true; }, initFailed(236)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // A fresh fixture per case: the fakes keep what the previous case set.
            struct Fresh : AppTest
            {
                // testing::Test leaves TestBody abstract, so a local subclass is needed to build a
                // fixture object per case.
                void TestBody() override {}
            } fresh;
            c.arrange(fresh);
            EXPECT_EQ(fresh.start(), -1);
            const Calls expected = c.box.empty() ? Calls{} : Calls{c.box};
            EXPECT_EQ(fresh.boxes.log.calls(), expected);
            Orvane::CApp::shutdown();
            // Every case that had a core, even a launcher that quits, releases it on shutdown.
            EXPECT_EQ(fresh.logged("ReleaseKavro()"), std::string(c.name) != "no core");
        }
    }
}

TEST_F(AppTest, StartFailureMessagesFollowTheMessageLanguage)
{
    startup.messageLanguage = 0;
    core->initializeResult = -1;
    EXPECT_EQ(start(), -1);
    EXPECT_EQ(boxes.log.calls(), Calls{"MessageBox(Orvane Test, アプリケーションの初期化に失敗しました\nエラーコード：138, 16)"});
}

TEST_F(AppTest, SoundDeviceWithoutOutputOnlyWarnsAndLeavesFullScreenForTheBox)
{
    // A sound device without output only warns, and start still returns 0.
    core->soundOutput = 0;
    {
        // A user setting for full screen, read before the devices exist.
        Orvane::CAppSystemState saved(1920, 1080);
        saved.fullScreen = 1;
        Orvane::CFile file;
        ASSERT_EQ(file.open(folder.file("save/system.dat").c_str(), 0, 1, 0), 0);
        ASSERT_EQ(saved.write(file), 0);
        ASSERT_EQ(file.close(), 0);
    }
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(app->systemState->userSettingExists, 1u);
    const std::string warning = "MessageBox(Orvane Test, XAudio2 failed to initialize.\nPlease check that your audio "
                                "device is connected and its drivers are up to date., 48)";
    EXPECT_EQ(boxes.log.calls(), Calls{warning});
    // Right after the sound device is made, the display leaves full screen and returns to it, each
    // change applied at once.
    const Calls expected = {"setDisplayMode(1920, 1080, 0, 1)", "applyDisplayMode()", "setDisplayMode(1920, 1080, 1, 1)",
                            "applyDisplayMode()"};
    const Calls all = calls();
    const auto from = std::find(all.begin(), all.end(), "createSoundDevice(-1)") + 1;
    EXPECT_EQ(Calls(from, from + 4), expected);
}

TEST_F(AppTest, ASecondCreateReleasesTheFirstApplication)
{
    ASSERT_EQ(start(), 0);
    // Shutdown keeps the first application current and alive, so installing a second one has to
    // release it.
    Orvane::CApp::shutdown();
    bool firstGone = false;
    struct Watch : Orvane::CObject
    {
        bool* gone;
        explicit Watch(bool* g) : gone(g) {}
        ~Watch() override { *gone = true; }
    };
    // The watched object is owned by the first application, so its destructor sets firstGone only
    // when that application is destroyed.
    app->namedObjects["watch"] = new Watch(&firstGone);
    TestApp* second = new TestApp(core, knobs);
    ASSERT_EQ(Orvane::CApp::install(second, &callback, startup), 0);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(Orvane::CApp::get(), second);
    // The fixture releases app at the end, so app must point at the surviving application.
    app = second;
}

// --- Shutdown --------------------------------------------------------------------------------

TEST_F(AppTest, ShutdownReleasesEverythingInOrder)
{
    ASSERT_EQ(start(), 0);
    core->makePhysicsWorlds = true;
    ASSERT_EQ(app->createPhysicsWorld(3), 0);
    static_cast<FakePhysicsWorld*>(app->physicsWorlds[3])->releaseNote = {&core->log, "world"};
    app->setGameRecord(new FakeGameRecord(core->log));
    // The application keeps its own reference to the game record after the test drops the test's
    // reference.
    app->gameRecord->release();
    // Each release note logs release(name) when its object goes, so the list below shows the
    // teardown order.
    core->input.noteReleases(core->log);
    core->render->releaseNote = {&core->log, "renderDevice"};
    core->render->recordingScene()->releaseNote = {&core->log, "sceneManager"};
    static_cast<FakeTexture*>(app->backTexture)->releaseNote = {&core->log, "backTexture"};
    core->sound->releaseNote = {&core->log, "soundDevice"};
    ASSERT_EQ(app->pushTask("MAIN"), 0);
    core->log.clear();

    Orvane::CApp::shutdown();
    // Task objects go first, then the game record, the screen sprite and its texture, the scene,
    // the input devices, the sound and render devices, the physics worlds, and finally the core.
    const Calls expected = {"releaseObjects(MAIN)",    "release(gameRecord)",
                            "release(screen)",         "release(backTexture)", "release(sceneManager)",
                            "release(gamepad)",        "release(keyboard)",    "release(mouse)",
                            "release(touch)",          "release(inputManager)", "release(soundDevice)",
                            "release(renderDevice)",   "release(world)",       "finalize()",
                            "ReleaseKavro()"};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(app->getCore(), nullptr);
    EXPECT_EQ(app->scriptHost, nullptr);
    EXPECT_TRUE(app->registeredTasks.empty());
    EXPECT_TRUE(app->taskStack.empty());
    EXPECT_TRUE(app->physicsWorlds.empty());
    EXPECT_EQ(app->fontPool, nullptr);
    EXPECT_EQ(app->systemState, nullptr);
    EXPECT_EQ(app->soundManager, nullptr);
    EXPECT_EQ(app->textureWatcher, nullptr);
    core->log.clear();
    // A second shutdown finds nothing left and logs nothing.
    Orvane::CApp::shutdown();
    EXPECT_TRUE(calls().empty());
}

// --- Frame loop ------------------------------------------------------------------------------

TEST_F(AppTest, FrameTimeGivesSpeedAndCap)
{
    ASSERT_EQ(start(), 0);
    struct Step
    {
        uint32_t elapsed;
        float speed, cap;
    };
    // Speed is the elapsed milliseconds times 60 / 1000, capped at 5: 16 ms gives 0.96, and 200 ms
    // would give 12 but gives 5. The cap is the speed times 1000 / 60 ms, so 16 at 0.96 and
    // 83.333336 at 5; 0 ms gives 0 for both.
    for (const Step& step : {Step{16, 0.96f, 16.0f}, Step{200, 5.0f, 83.333336f}, Step{0, 0.0f, 0.0f}})
    {
        core->milliTime += step.elapsed;
        app->updateFrameTime();
        EXPECT_FLOAT_EQ(app->frameSpeed, step.speed) << step.elapsed;
        EXPECT_FLOAT_EQ(app->frameTimeCap, step.cap) << step.elapsed;
        EXPECT_EQ(app->lastFrameTime, core->milliTime);
    }
    // The clock wraps at 32 bits.
    app->lastFrameTime = 0xFFFFFFF8u;
    // 8 minus 0xFFFFFFF8 in 32-bit unsigned arithmetic is 16 ms, so the cap is again 16.
    core->milliTime = 8;
    app->updateFrameTime();
    EXPECT_FLOAT_EQ(app->frameTimeCap, 16.0f);
}

TEST_F(AppTest, AFrameRunsItsStepsInOrder)
{
    startRunning();
    core->makePhysicsWorlds = true;
    ASSERT_EQ(app->createPhysicsWorld(9), 0);
    ASSERT_EQ(app->createPhysicsWorld(2), 0);
    core->log.clear();
    ASSERT_EQ(app->runFrame(), 0);
    // The physics step is one sixtieth of a second; the steps are checked only for their order, so
    // other calls may fall between them.
    const Calls steps = {"step(world2, 0.0166667)", "step(world1, 0.0166667)", "updateInput(MAIN)",
                         "task.update(MAIN)",       "update(screen)",          "beginFrame()",
                         "clear(1, ff000000)",      "render(back)",            "task.render(MAIN)",
                         "updateObjects(MAIN)",     "endFrame()"};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_TRUE(logged(steps[i])) << steps[i];
        if (i > 0)
        {
            EXPECT_LT(position(steps[i - 1]), position(steps[i])) << steps[i];
        }
    }
    EXPECT_EQ(app->host->log.calls(), Calls{"update(2)"});
}

TEST_F(AppTest, AFrameStepsTheSoundManager)
{
    startRunning();
    auto* control = new Orvane::CVolumeControl;
    control->audible = 1;
    app->soundManager->addVolumeControl(control);
    ASSERT_EQ(app->runFrame(), 0);
    // The control added to the sound manager is stepped by runFrame: no jump request remains and
    // it stands at full volume.
    EXPECT_EQ(control->jumpRequest, 0);
    EXPECT_FLOAT_EQ(control->getVolume(), 1.0f);
}

TEST_F(AppTest, AnApplyRequestFrameRunsNothingElse)
{
    startRunning();
    app->systemState->applyRequested = 1;
    app->systemState->frameRate = 30;
    // The pending task switch waits as well; requestedTaskName is still MAIN after the apply
    // frame.
    app->requestedTaskName = "MAIN";
    ASSERT_EQ(app->runFrame(), 0);
    EXPECT_EQ(app->systemState->applyRequested, 0u);
    EXPECT_TRUE(logged("setFrameRate(30)"));
    for (const char* call : {"beginFrame()", "updateInput(MAIN)", "endFrame()"})
        EXPECT_FALSE(logged(call)) << call;
    EXPECT_TRUE(app->host->log.calls().empty());
    EXPECT_EQ(app->requestedTaskName, "MAIN");
    core->log.clear();
    // The next frame runs as usual and does not apply the settings again.
    ASSERT_EQ(app->runFrame(), 0);
    EXPECT_TRUE(logged("task.update(MAIN)"));
    EXPECT_TRUE(logged("endFrame()"));
    EXPECT_FALSE(logged("setFrameRate(30)"));
}

TEST_F(AppTest, RunPumpsAndRunsOneFramePerIdlePump)
{
    ASSERT_EQ(start(), 0);
    // Each 0 from the pump runs one frame, so two frames run; positive results run none, and -1
    // ends run with result 0.
    core->pumpResults = {1, 0, 2, 0, -1};
    EXPECT_EQ(app->run(), 0);
    const Calls all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "beginFrame()"), 2);
    EXPECT_EQ(app->getTopTask(), app->mainTask);
    // The lock is free again.
    EXPECT_TRUE(app->lock.TryEnter());
    app->lock.Leave();
}

TEST_F(AppTest, RunFailsWhenTheMainTaskCannotBePushed)
{
    ASSERT_EQ(start(), 0);
    // A main task name that is not registered makes run fail, and the failed lookup adds no entry.
    app->mainTaskName = "NONE";
    core->pumpResults = {-1};
    EXPECT_EQ(app->run(), -1);
    EXPECT_EQ(app->registeredTasks.count("NONE"), 0u);
}

TEST_F(AppTest, BeginFrameFailureSkipsDrawingButNotTheUpdate)
{
    startRunning();
    // A failed beginFrame skips the clear and endFrame, while the task's update has already run.
    core->render->beginResult = -1;
    ASSERT_EQ(app->runFrame(), 0);
    EXPECT_TRUE(logged("task.update(MAIN)"));
    EXPECT_FALSE(logged("clear(1, ff000000)"));
    EXPECT_FALSE(logged("endFrame()"));
}

TEST_F(AppTest, CursorKindIsPostedOnlyWhenItChanges)
{
    startRunning();
    app->update(); // 1 differs from the kind posted at start (0)
    app->update();
    // A kind set before an update is posted by that update; the update after it posts 1 again.
    app->cursorKind = 7;
    app->update();
    app->update();
    EXPECT_EQ(core->log.named("postMessage"),
              (Calls{"postMessage(32, 1, 0)", "postMessage(32, 7, 0)", "postMessage(32, 1, 0)"}));
    // Without focus and with the window inactive no cursor is wanted; focus returns with activity.
    app->hasFocus = 0;
    core->active = 0;
    app->update();
    EXPECT_EQ(app->cursorKind, 0);
    EXPECT_EQ(app->hasFocus, 0);
    core->active = 1;
    app->update();
    EXPECT_EQ(app->hasFocus, 1);
}

TEST_F(AppTest, ScreenFadeIsDrawnOnlyWhileAboveZero)
{
    startRunning();
    // Fades of 0 and below leave the sprite undrawn; 0.25 draws it after the task's objects and
    // before endFrame.
    for (const float value : {0.0f, -0.5f, 0.25f})
    {
        core->log.clear();
        app->sprite->fadeValue = value;
        app->render();
        const bool drawn = logged("render(screen)") && logged("draw(screen)");
        EXPECT_EQ(drawn, value > 0.0f) << value;
        if (drawn)
        {
            EXPECT_LT(position("updateObjects(MAIN)"), position("render(screen)"));
            EXPECT_LT(position("render(screen)"), position("draw(screen)"));
            EXPECT_LT(position("draw(screen)"), position("endFrame()"));
        }
    }
}

TEST_F(AppTest, FadeoutWithColourFillsTheSpriteAndFadesItOut)
{
    startRunning();
    app->fadeoutColor(500, 1, Orvane::ColourBytes{255, 127, 0, 255}, 0);
    uint32_t rgba = 0;
    const uint8_t bytes[4] = {255, 127, 0, 255};
    // The colour is packed by copying its four bytes, so the expected number follows the host's
    // byte order.
    std::memcpy(&rgba, bytes, 4);
    // The sprite's texture is filled, the sprite is shown at full fade at once, and it is then
    // faded to 0 over 500 ms.
    const Calls expected = {"fillTexture(" + std::to_string(rgba) + ")", "fade(screen, 1, 0, 0)",
                            "fade(screen, 0, 500, 0)", "scale(screen, 1, 1, 1, 0)", "setBlendMode(screen, 1)"};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(app->captureRequested, 0);
}

TEST_F(AppTest, FadeoutWithCaptureDrawsTheNextFrameIntoTheSprite)
{
    startRunning();
    static_cast<FakeTexture*>(app->backTexture)->name = "backTexture";
    // With capture on, no colour is filled; the next render draws into the back texture instead.
    app->fadeoutColor(300, 0, {}, 1);
    EXPECT_EQ(app->captureRequested, 1);
    core->log.clear();
    app->render();
    const Calls all = calls();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(Calls(all.begin(), all.begin() + 3),
              (Calls{"beginFrame()", "setRenderTarget(0, backTexture, 0)", "clear(1, ff000000)"}));
    EXPECT_EQ(app->captureRequested, 0);
    core->log.clear();
    app->render();
    EXPECT_FALSE(logged("setRenderTarget(0, backTexture, 0)"));
}

TEST_F(AppTest, TheBackSurfaceSpriteFadesTheScreenOut)
{
    knobs.screenSprite = true;
    // The real sprite draws as a quad, and nothing is drawn while its fade is 0.
    startRunning();
    auto drawn = [this] {
        core->log.clear();
        app->render();
        return !core->log.named("quad.draw").empty();
    };
    EXPECT_FALSE(drawn());
    app->fadeoutColor(500, 1, Orvane::ColourBytes{255, 255, 255, 255}, 0);
    EXPECT_FLOAT_EQ(app->screenSprite->getFade(), 1.0f);
    EXPECT_TRUE(drawn());
    // Ten updates of 100 ms each run past the 500 ms fade, leaving it at 0.
    for (int frame = 0; frame < 10; ++frame)
    {
        core->milliTime += 100;
        app->update();
    }
    EXPECT_FLOAT_EQ(app->screenSprite->getFade(), 0.0f);
    EXPECT_FALSE(drawn());
}

TEST_F(AppTest, CaptureGoesIntoAPendingCaptureSpriteWhichIsThenReleased)
{
    startRunning();
    FakeTexture target("captureTexture", 16, 16, 2);
    // A pending capture sprite takes the capture into its own texture and is released afterwards.
    app->captureSprite = new FakeScreenSprite(app, core->log, "capture", &target);
    app->captureRequested = 1;
    app->render();
    EXPECT_TRUE(logged("setRenderTarget(0, captureTexture, 0)"));
    EXPECT_TRUE(logged("release(capture)"));
    EXPECT_EQ(app->captureSprite, nullptr);
}

// --- Task switching --------------------------------------------------------------------------

TEST_F(AppTest, PushingAStackedTaskChangesNothingAndAnUnknownNameFails)
{
    startRunning();
    // Pushing a task that is already on the stack initialises nothing.
    EXPECT_EQ(app->pushTask("MAIN"), 0);
    EXPECT_FALSE(logged("initialize(MAIN)"));
    EXPECT_EQ(app->pushTask("NOWHERE"), -1);
    EXPECT_EQ(app->registeredTasks.count("NOWHERE"), 0u);
    EXPECT_EQ(app->taskStack.size(), 1u);
}

TEST_F(AppTest, TasksSwitchByObjectAndByName)
{
    startRunning();
    // The registry holds its own reference, so the test drops its reference at once and still uses
    // the task.
    auto* sub = new SubTask(core->log, "SUB");
    app->registerTask(sub);
    sub->release();

    app->requestedTask = sub;
    ASSERT_EQ(app->updateTaskStack(), 0);
    EXPECT_EQ(app->getTopTask(), sub);
    EXPECT_EQ(app->requestedTask, nullptr);
    // A task switch resets cursorKind to 0.
    EXPECT_EQ(app->cursorKind, 0);
    EXPECT_EQ(calls(), Calls{"initialize(SUB)"});

    // A finished top task leaves; with nothing requested "MAIN" is already there.
    core->log.clear();
    sub->finished = 1;
    ASSERT_EQ(app->updateTaskStack(), 0);
    EXPECT_EQ(calls(), Calls{"terminate(SUB)"});
    EXPECT_EQ(app->getTopTask(), app->mainTask);
    EXPECT_EQ(app->registeredTasks.count("SUB"), 1u);

    core->log.clear();
    app->requestedTaskName = "SUB";
    ASSERT_EQ(app->updateTaskStack(), 0);
    EXPECT_EQ(app->getTopTask(), sub);
    EXPECT_TRUE(app->requestedTaskName.empty());
    EXPECT_EQ(calls(), Calls{"initialize(SUB)"});

    // Nothing requested and nothing finished: no switch.
    core->log.clear();
    app->cursorKind = 7;
    ASSERT_EQ(app->updateTaskStack(), 0);
    EXPECT_TRUE(calls().empty());
    // Without a switch, cursorKind keeps the value the test set.
    EXPECT_EQ(app->cursorKind, 7);

    // An unknown name ends the frame loop.
    app->requestedTaskName = "NOWHERE";
    EXPECT_EQ(app->runFrame(), -1);
    EXPECT_EQ(app->registeredTasks.count("NOWHERE"), 0u);
}

TEST_F(AppTest, RegisteringANameTwiceKeepsTheFirstTask)
{
    startRunning();
    auto* other = new SubTask(core->log, "MAIN");
    app->registerTask(other);
    // The first registration under a name wins; the second task is not stored, and its only
    // reference is then dropped.
    EXPECT_EQ(app->registeredTasks["MAIN"], app->mainTask);
    other->release();
}

TEST_F(AppTest, ATopTaskThatFailsItsUpdateStopsTheRestOfUpdate)
{
    startRunning();
    app->mainTask->updateResult = -1;
    EXPECT_EQ(app->update(), -1);
    // A failed top-task update returns -1 before the screen sprite is updated.
    EXPECT_FALSE(logged("update(screen)"));
}

// Memory that runs out outside any script call (an object's step, the renderer, physics) ends the game as a
// failed script does, never the program at once.
TEST_F(AppTest, MemoryRunningOutInAFrameEndsTheGameWithTheErrorBox)
{
    startRunning();
    // The report goes into the save folder: this test's own.
    Orvane::setSavePathRoot((folder.path() / "save").string());
    app->mainTask->runsOutOfMemory = true;
    testing::internal::CaptureStderr();
    // runFrame still returns 0; the game ends by posting quit, stopping the task and showing the
    // error box, with the report in stderr and in error.log.
    EXPECT_EQ(app->runFrame(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(logged("beginFrame()"));
    EXPECT_TRUE(logged("postQuitMessage(0)"));
    EXPECT_EQ(boxes.log.calls(), Calls{"MessageBox(アプリケーションエラー, エラーが発生しました, 16)"});
    EXPECT_TRUE(app->mainTask->isStopped());
    EXPECT_NE(said.find("not enough memory"), std::string::npos) << said;
    std::ifstream log(folder.path() / "save" / "error.log");
    const std::string written{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_NE(written.find("not enough memory"), std::string::npos) << written;
}

// A box that cannot be shown for want of memory either; the sink given takes the boxes again after it.
class BoxWithoutMemory : public Kavro::IMessageBoxSink
{
public:
    // While it exists this object is the message-box sink; on destruction it hands the sink back
    // to the one given.
    explicit BoxWithoutMemory(Kavro::IMessageBoxSink& after) : after(after) { Kavro::SetMessageBoxSink(this); }
    ~BoxWithoutMemory() override { Kavro::SetMessageBoxSink(&after); }
    int show(const char*, const char*, uint32_t) override { throw std::bad_alloc(); }

private:
    Kavro::IMessageBoxSink& after;
};

TEST_F(AppTest, MemoryRunningOutAgainWhileTheGameSaysSoStillEndsIt)
{
    startRunning();
    Orvane::setSavePathRoot((folder.path() / "save").string());
    app->mainTask->runsOutOfMemory = true;
    BoxWithoutMemory box(boxes);
    testing::internal::CaptureStderr();
    int result = -1;
    // The second bad_alloc, thrown by the box, must not escape runFrame; quit is still posted and
    // the message still goes to stderr.
    EXPECT_NO_THROW(result = app->runFrame());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(logged("postQuitMessage(0)"));
    EXPECT_NE(said.find("orvane: not enough memory to run the frame: the game ends\n"), std::string::npos) << said;
}

// --- Soft reset ------------------------------------------------------------------------------

class SoftResetTest : public AppTest
{
protected:
    // The particle maps outlive the fixture, so they are cleared for the next test.
    ~SoftResetTest() override { Orvane::Particle::clearParticleCaches(); }
    void SetUp() override
    {
        startRunning();
        // SetUp fills what the reset must clear: a font, a particle parameter and file, a visible
        // fade, a hidden cursor count of -1 and cursor kind 7.
        app->fontPool->fonts["held"] = nullptr;
        Orvane::Particle::particleParameterMap()["spark"].textureNames = {"spark.png"};
        Orvane::Particle::particleFileMap()["fire"] = {"spark"};
        app->sprite->fadeValue = 0.5f;
        core->cursorCount = -1;
        app->cursorKind = 7;
        app->host->log.clear();
    }
    void expectReset()
    {
        // Task objects are released, the task terminated and its render lists cleared, the scene
        // settings reset, the fade cleared at once and the cursor shown, then the main task is
        // initialised again; the script host is reset and given the main script path.
        const Calls expected = {"releaseObjects(MAIN)",  "terminate(MAIN)", "clearRenderLists(MAIN)",
                                "scene.resetSettings()", "fade(screen, 0, 0, 0)", "showCursor(1)",
                                "initialize(MAIN)"};
        EXPECT_EQ(calls(), expected);
        EXPECT_EQ(app->host->log.calls(), (Calls{"reset()", "setMainScriptPath(media/script/main.nut)"}));
        // showCursor(1) brought the count from -1 to 0, and the cursor kind is back at 1.
        EXPECT_EQ(core->cursorCount, 0);
        EXPECT_EQ(app->cursorKind, 1);
        EXPECT_TRUE(app->fontPool->fonts.empty());
        EXPECT_TRUE(Orvane::Particle::particleParameterMap().empty());
        EXPECT_TRUE(Orvane::Particle::particleFileMap().empty());
        EXPECT_EQ(app->systemState->resetRequested, 0u);
    }
};

TEST_F(SoftResetTest, F2ReleasedWhileTheScriptHasEndedResetsAtOnce)
{
    // Run states -1 and 0 count as ended, so the reset runs at once and resetOnKeyRelease returns
    // 1.
    for (const int state : {-1, 0})
    {
        SCOPED_TRACE(state);
        core->log.clear();
        app->host->log.clear();
        app->host->runState = state;
        core->input.keyboard.wentUp[0x3C] = 1;
        EXPECT_EQ(app->resetOnKeyRelease(), 1);
        expectReset();
        // The cursor is hidden again so that the next round starts as SetUp left it.
        core->cursorCount = -1;
    }
}

TEST_F(SoftResetTest, F2ReleasedWhileTheScriptRunsIsDropped)
{
    core->input.keyboard.wentUp[0x3C] = 1;
    // States 1 and 2 count as running, and the key is dropped with result 0; with no key released,
    // nothing happens either.
    for (const int state : {1, 2})
    {
        app->host->runState = state;
        EXPECT_EQ(app->resetOnKeyRelease(), 0);
    }
    core->input.keyboard.wentUp.clear();
    app->host->runState = 0;
    EXPECT_EQ(app->resetOnKeyRelease(), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(app->fontPool->fonts.empty());
}

TEST_F(SoftResetTest, AResetRequestRunsAtTheEndOfTheFrame)
{
    app->systemState->resetRequested = 1;
    ASSERT_EQ(app->runFrame(), 0);
    // The requested reset comes after endFrame, so the frame is drawn first.
    EXPECT_GT(position("fade(screen, 0, 0, 0)"), position("endFrame()"));
    EXPECT_EQ(app->systemState->resetRequested, 0u);
    EXPECT_TRUE(app->fontPool->fonts.empty());
}

// The main script after a reset may be code a loaded save left behind (an archive it mounted): the load
// still counts.
TEST_F(SoftResetTest, ALoadedScriptStateCountsForTheWholeRun)
{
    app->scriptStateLoaded = true;
    app->reset();
    EXPECT_TRUE(app->scriptStateLoaded);
}

TEST_F(SoftResetTest, AVisibleCursorStaysVisible)
{
    core->cursorCount = 0;
    app->reset();
    EXPECT_EQ(core->cursorCount, 0);
    // With the cursor already visible, reset shows it and then hides it once, keeping the count at
    // 0.
    EXPECT_EQ(core->log.named("showCursor"), (Calls{"showCursor(1)", "showCursor(0)"}));
}

TEST_F(AppTest, TheSquirrelHostLetsTheTasksReleaseTheirScriptObjectsOnReset)
{
    knobs.squirrel = true;
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(app->pushTask("MAIN"), 0);
    ASSERT_NE(app->scriptHost, nullptr);
    // The real host reports -1 after start, which counts as ended, so the key resets at once.
    EXPECT_EQ(app->scriptHost->getRunState(), -1);
    core->log.clear();
    core->input.keyboard.wentUp[0x3C] = 1;
    EXPECT_EQ(app->resetOnKeyRelease(), 1);
    EXPECT_EQ(core->log.named("releaseObjects").size(), 1u);
    // Script objects are released once, before the task terminates.
    EXPECT_LT(position("releaseObjects(MAIN)"), position("terminate(MAIN)"));
}

// --- Services --------------------------------------------------------------------------------

TEST_F(AppTest, PhysicsWorldsByIdentifier)
{
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(app->createPhysicsWorld(1), -1); // the library made none
    EXPECT_TRUE(app->physicsWorlds.empty());
    core->makePhysicsWorlds = true;
    EXPECT_EQ(app->createPhysicsWorld(1), 0);
    EXPECT_TRUE(logged("setParameter(world1, 0.8)"));
    // A second world under the same identifier is refused without making another.
    EXPECT_EQ(app->createPhysicsWorld(1), -1);
    EXPECT_EQ(core->physicsWorldsMade, 1);
    Kavro::IPhysicsWorld* world = app->getPhysicsWorld(1);
    ASSERT_NE(world, nullptr);
    // getPhysicsWorld adds a reference, which the caller releases.
    EXPECT_EQ(world->getRefCount(), 2);
    world->release();
    EXPECT_EQ(app->getPhysicsWorld(2), nullptr);
    // Deleting an identifier that holds no world fails with -1.
    EXPECT_EQ(app->deletePhysicsWorld(2), -1);
    EXPECT_EQ(app->deletePhysicsWorld(1), 0);
    EXPECT_EQ(app->getPhysicsWorld(1), nullptr);
}

TEST_F(AppTest, BoxesAndDebugTextAreFormattedAndCut)
{
    ASSERT_EQ(start(), 0);
    app->showErrorBox("code %d", 7);
    app->showWarningBox("%s", std::string(70000, 'w').c_str());
    ASSERT_EQ(boxes.log.calls().size(), 2u);
    EXPECT_EQ(boxes.log.calls()[0], "MessageBox(Orvane Test, code 7, 16)");
    // Box text is cut to 65535 characters.
    EXPECT_EQ(boxes.log.calls()[1], "MessageBox(Orvane Test, " + std::string(65535, 'w') + ", 48)");

    core->log.clear();
    app->drawDebugString({10, 20}, {255, 127, 0, 0}, "%s", std::string(600, 'x').c_str());
    // Debug text is cut to 511 characters.
    EXPECT_EQ(calls(), Calls{"drawDebugText(10, 20, " + std::to_string(0xFFFF7F00u) + ", appFont, " +
                             std::string(511, 'x') + ")"});
}

TEST_F(AppTest, WindowTitleMustBeUtf8)
{
    ASSERT_EQ(start(), 0);
    core->log.clear();
    EXPECT_EQ(app->setWindowTitle("タイトル"), 0);
    // Bytes that are not UTF-8 fail with -1 and never reach setWindowName.
    EXPECT_EQ(app->setWindowTitle("\xff\xfe"), -1);
    EXPECT_EQ(calls(), Calls{"setWindowName(タイトル)"});
}

// --- The settings file -----------------------------------------------------------------------

TEST_F(AppTest, SettingsFileSavesAndLoadsBothRecords)
{
    ASSERT_EQ(start(), 0);
    auto* game = new FakeGameRecord(core->log);
    game->value = 42;
    app->setGameRecord(game);
    game->release();
    app->systemState->frameRate = 30;
    ASSERT_EQ(app->saveSystemState(), 0);
    const std::vector<uint8_t> bytes = folder.read("save/system.dat");
    // The file holds the settings record followed by the game record's single word.
    ASSERT_EQ(bytes.size(), Orvane::CAppSystemState::RecordSize + 4);
    // The 7 bytes compared are the magic letters and their NUL.
    EXPECT_EQ(std::memcmp(bytes.data(), "ORVANE", 7), 0);
    // 42 is written little-endian.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{42, 0, 0, 0}));

    game->value = 0;
    app->systemState->frameRate = 60;
    core->log.clear();
    EXPECT_EQ(app->loadSystemState(), 0);
    EXPECT_EQ(app->systemState->frameRate, 30u);
    EXPECT_EQ(app->systemState->userSettingExists, 1u);
    EXPECT_TRUE(logged("setFrameRate(30)")); // applied
    EXPECT_TRUE(logged("game.read()"));
    EXPECT_EQ(game->value, 42u);
}

TEST_F(AppTest, SettingsFileResults)
{
    ASSERT_EQ(start(), 0);
    auto* game = new FakeGameRecord(core->log);
    app->setGameRecord(game);
    game->release();

    // A settings record that cannot be read leaves the game record unread and still succeeds.
    core->log.clear();
    // With no file yet, load succeeds and skips the game record.
    EXPECT_EQ(app->loadSystemState(), 0);
    EXPECT_FALSE(logged("game.read()"));

    // The game record's failure is the result.
    ASSERT_EQ(app->saveSystemState(), 0);
    std::vector<uint8_t> bytes = folder.read("save/system.dat");
    // Only two bytes of the four-byte game word remain, so the game read fails with its
    // readFailure of -3.
    bytes.resize(Orvane::CAppSystemState::RecordSize + 2);
    folder.write("save/system.dat", bytes);
    EXPECT_EQ(app->loadSystemState(), -3);

    // Without a root there is nothing to do.
    Orvane::setSavePathRoot("");
    // An empty save root gives -2 from both load and save.
    EXPECT_EQ(app->loadSystemState(), -2);
    EXPECT_EQ(app->saveSystemState(), -2);
}

// A settings file that is there but cannot be used says so once, with why, and the settings take their
// defaults; a missing one (a first run) is no news.
TEST_F(AppTest, ADamagedSettingsFileIsToldOnceAndTheDefaultsTakeOver)
{
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(app->saveSystemState(), 0);
    const std::vector<uint8_t> good = folder.read("save/system.dat");
    std::vector<uint8_t> otherVersion = good;
    // Bytes 7 to 10 hold the version, and 257 is 01 01 00 00, so setting bytes 7 and 8 to 2 and 0
    // gives version 2.
    otherVersion[7] = 2;
    otherVersion[8] = 0;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "it is cut short at 0 of 91 bytes"},
        {"cut in the fields", std::vector<uint8_t>(good.begin(), good.begin() + 30), "it is cut short at 30 of 91 bytes"},
        {"another file", std::vector<uint8_t>(104, 0x5A), "it is not a settings file of this engine"},
        {"another version", otherVersion, "it is of version 2, and this engine reads version 257"},
    };
    // 91 bytes is the full settings record; each damaged form must name its own reason in the same
    // line.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.write("save/system.dat", c.bytes);
        app->systemState->antiAliasType = 9;
        testing::internal::CaptureStderr();
        EXPECT_EQ(app->loadSystemState(), 0);
        // Two loads of the same damaged file print a single line.
        EXPECT_EQ(app->loadSystemState(), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "orvane: the settings file save/system.dat cannot be used (" + std::string(c.reason) +
                            "): the settings were reset to their defaults\n");
        EXPECT_NE(app->systemState->antiAliasType, 9u); // the quality settings' defaults
    }
    // A missing file, as on a first run, prints nothing.
    std::filesystem::remove(folder.path() / "save/system.dat");
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->loadSystemState(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AppTest, ASaveThatCannotBeWrittenReportsFailureAndKeepsTheOldFile)
{
    ASSERT_EQ(start(), 0);
    folder.write("save/system.dat", {7, 7, 7, 7});
    Orvane::setSavePathRoot("missing/folder");
    // A save root that does not exist makes the write fail, and the file under the real root keeps
    // its old bytes.
    EXPECT_LT(app->saveSystemState(), 0);
    Orvane::setSavePathRoot("save");
    EXPECT_EQ(folder.read("save/system.dat"), (std::vector<uint8_t>{7, 7, 7, 7}));
}

} // namespace
