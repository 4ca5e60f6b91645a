/*
 * Runs one game application. Creation installs a process-wide application object, and initialize
 * builds the library core, file system, devices, script host, font pool, scene manager, main task
 * and back-surface sprite in a fixed order; each failure returns -1, most of them after a message
 * box. run then pumps window messages and, on idle passes, runs a frame: task switch, frame hook,
 * physics, task update, glyphs, sound, drawing, then a requested reset. The application lock is
 * held for the whole loop and given up briefly between passes; registration, reset and shutdown
 * take it too. Shutdown and the destructor release tasks, script host, physics worlds, devices and
 * bookkeeping before the core.
 */
#include "app/CApp.h"

#include "app/CScreenSprite.h"
#include "app/CSquirrelHost.h"
#include "app/MemoryReserve.h"
#include "core/CAppSystemState.h"
#include "core/CFile.h"
#include "core/CInitializeCallback.h"
#include "core/CRenderingTaskObject.h"
#include "core/CSerializeObject.h"
#include "core/CSoundManager.h"
#include "core/CTask.h"
#include "core/CTaskMain.h"
#include "core/CTextureWacher.h"
#include "core/INullGamepad.h"
#include "core/INullKeyboard.h"
#include "core/INullMouse.h"
#include "core/INullTexture.h"
#include "core/INullTouch.h"
#include "core/IScreenSprite.h"
#include "core/IScriptHost.h"
#include "core/NGCodeSets.h"
#include "core/StartupState.h"
#include "core/TextEncoding.h"
#include "curve/CurveClock.h"
#include "particle/ParticleCaches.h"
#include "sprite/CBackSurfaceTarget.h"
#include "sprite/ReleaseHeld.h"
#include "text/CFontPool.h"

#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/IInputManager.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISoundDevice.h>
#include <kavro/ITexture.h>
#include <kavro/MessageBox.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <cstring>
#include <utility>

namespace Orvane
{

namespace
{
// The application object; only CApp::set installs it.
CApp* running = nullptr;

// The interpolators' clock: the running application's core time and frame speed.
bool readApplicationClock(CurveFrame& frame)
{
    // The clock reads whichever object is installed, not a captured one. Without an application or
    // a core it reports false and leaves the frame untouched.
    const CApp* application = CApp::get();
    Kavro::ICore* core = application ? application->getCore() : nullptr;
    if (!core)
        return false;
    frame = {core->getMilliTime(), application->frameSpeed, application->frameTimeCap};
    return true;
}

// Each message table holds the Japanese text at index 0 and the English text at index 1;
// byLanguage picks between them.
const char* const initFailedText[2] = {"アプリケーションの初期化に失敗しました\nエラーコード：%d",
                                       "Application failed to initialize.\nError code: %d"};
const char* const renderDeviceText[2] = {
    "Direct3Dデバイスを作成できません。\n以下の理由が考えられます。\n\n・ディスプレイモードがフルカラーに対応していない\n"
    "・ご使用のグラフィックボードがDirectX11に対応していない.\n・グラフィックドライバが古い、または異常がある",
    "Cannot create Direct3D device.\nPossible causes:\n\n- Your display mode does not support full color.\n"
    "- Your graphics card does not support DirectX 9.0c.\n- Your graphics drivers are corrupt or out of date."};
const char* const soundFailedEnglish =
    "XAudio2 failed to initialize.\nPlease check that your audio device is connected and its drivers are up to date.";
const char* const soundDeviceText[2] = {"XAudio2の初期化に失敗しました。\n以下の理由が考えられます。\n\n・サウンドデバイスが正常に接続されていない\n"
                                        "・サウンドデバイスのドライバに異常がある",
                                        soundFailedEnglish};
const char* const soundOutputText[2] = {"XAudio2の初期化に失敗しました。\n以下の理由が考えられます。\n\n・有効な再生デバイスが存在しない\n"
                                        "・スピーカー／ヘッドホンが正常に接続されていない",
                                        soundFailedEnglish};

// The code appears in the failure box and on the terminal through failInitialization.
// backTextureMissing also covers a screen size the engine refuses.
enum InitErrorCode
{
    fileSystemMissing = 122,
    coreInitFailed = 138,
    inputManagerMissing = 168,
    mouseMissing = 169,
    keyboardMissing = 170,
    gamepadMissing = 171,
    touchMissing = 172,
    sceneManagerMissing = 226,
    backTextureMissing = 236,
};

// Every physics world advances by this fixed 1/60 s each frame, however much time really passed.
constexpr float framePhysicsStep = 1.0f / 60.0f;
constexpr float maxFrameSpeed = 5.0f;
// The cap equals five frames at 60 per second (5 × 16.6667 ms), matching maxFrameSpeed's five.
constexpr float maxFrameTime = 83.333336f;
constexpr float physicsWorldParameter = 0.8f;
constexpr int resetKey = 0x3C; // F2
constexpr int32_t arrowCursor = 1;
constexpr size_t boxTextSize = 65536;

// messageLanguage 1 picks index 1 (English); 0, 2 or any other value picks index 0.
const char* byLanguage(const StartupData& startup, const char* const (&texts)[2])
{
    return texts[startup.messageLanguage == 1 ? 1 : 0];
}

// The default frame hook; frameSteps ignores what any hook returns.
int noFrameHook()
{
    return CApp::noFrameHookResult;
}

// The installed application goes while it is still installed: its teardown reaches the services
// through it.
void replaceInstalled(CApp* app)
{
    CApp* previous = CApp::get();
    // Reinstalling the object already installed releases nothing, so it keeps its reference.
    if (previous != app)
        releaseHeld(previous);
    CApp::set(app);
}

void releaseSprite(IScreenSprite*& sprite)
{
    // The sprite is let go through its sprite object. The caller's pointer is nulled in every
    // case, so a second call does nothing.
    if (sprite)
        sprite->getSpriteObject()->release();
    sprite = nullptr;
}

std::string formatText(size_t size, const char* format, va_list args)
{
    std::string text(size, '\0');
    // vsnprintf writes at most size-1 bytes and answers the full length it wanted; the resize
    // keeps what was really written. With size 65536, a 70000-byte message keeps 65535 bytes; a
    // negative answer leaves an empty string.
    const int written = std::vsnprintf(text.data(), size, format, args);
    text.resize(written < 0 ? 0 : std::min(size_t(written), size - 1));
    return text;
}

bool isUtf8(const std::string& text)
{
    std::u16string wide;
    // toWide answers a negative value for bytes that are not valid UTF-8; the converted text
    // itself is thrown away.
    return toWide(CodePageUtf8, text, wide) >= 0;
}
} // namespace

CApp::CApp(const std::string& windowName, int width, int height, void* instance)
    : CObject(windowName), instance(instance), frameHook(noFrameHook)
{
    // The do-nothing devices exist from construction to destruction, independent of the core, and
    // the destructor deletes them directly.
    nullKeyboard = new INullKeyboard;
    nullMouse = new INullMouse;
    nullGamepad = new INullGamepad;
    nullTexture = new INullTexture;
    nullTouch = new INullTouch;
    // The settings record starts at the requested screen size; it is released later together with
    // the devices.
    systemState = new CAppSystemState(uint32_t(width), uint32_t(height));
    systemState->setServices(this);
    backSurfaceFactory = &CBackSurfaceTarget::create;
    screenWidth = width;
    screenHeight = height;
    soundManager = new CSoundManager;
    textureWatcher = new CTextureWacher;
    // The quality of preset 2 until the settings file says otherwise.
    systemState->applyPreset(2);
    // The curve clock reads CApp::get(), so it serves this object only once this object is
    // installed.
    setCurveClock(readApplicationClock);
}

CApp::~CApp()
{
    // Teardown order: tasks first, while the script host they used still exists, then the script
    // host if this object made it, physics worlds, devices and bookkeeping, and only then the
    // core.
    releaseAllTasks();
    if (ownsScriptHost)
        delete scriptHost;
    releasePhysicsWorlds();
    releaseDevices();
    releaseBookkeeping();
    setCore(nullptr);
    delete nullKeyboard;
    delete nullMouse;
    delete nullGamepad;
    delete nullTexture;
    delete nullTouch;
    // The global pointer is cleared only while it still names this object, so destroying a
    // replaced application leaves the new one installed.
    if (get() == this)
        set(nullptr);
}

CApp* CApp::get()
{
    return running;
}

void CApp::set(CApp* app)
{
    running = app;
}

void CApp::setCore(Kavro::ICore* newCore)
{
    replaceHeld(core, newCore);
}

// ---------------------------------------------------------------------------------------------
// Creation and initialisation

int CApp::create(int width, int height, const std::string& windowName, void* instance,
                 CInitializeCallback* callback, StartupData startup)
{
    // The old application is released first, so its teardown runs before the new object exists.
    replaceInstalled(nullptr);
    return install(new CApp(windowName, width, height, instance), callback, std::move(startup));
}

int CApp::install(CApp* app, CInitializeCallback* callback, StartupData startup)
{
    replaceInstalled(app);
    // startup is moved in before initialize, which reads its language, sound type, mounts and
    // scene word.
    app->startup = std::move(startup);
    return app->initialize(callback);
}

Kavro::ICore* CApp::createCore()
{
    return Kavro::CreateKavro();
}

void CApp::releaseCore(Kavro::ICore*)
{
    Kavro::ReleaseKavro();
}

IScriptHost* CApp::createScriptHost()
{
    return new CSquirrelHost(*this);
}

CTask* CApp::createMainTask()
{
    return new CTaskMain;
}

IScreenSprite* CApp::createScreenSprite(Kavro::ITexture* texture, int width, int height)
{
    return new CScreenSprite(this, texture, width, height);
}

int CApp::failInitialization(int code)
{
    // The terminal line and the box both carry the code. The answer is always -1, so callers can
    // return it directly.
    std::fprintf(stderr, "orvane: the game could not start: its initialization failed with code %d\n", code);
    showErrorBox(byLanguage(startup, initFailedText), code);
    return -1;
}

bool CApp::screenSizeAllowed() const
{
    // A zero or negative side gets its own reason instead of the library's explanation.
    if (Kavro::ImageSizeAllowed(screenWidth, screenHeight))
        return true;
    const std::string why = screenWidth < 1 || screenHeight < 1 ? "a screen needs at least 1 pixel a side"
                                                                 : Kavro::ExplainPictureSize(screenWidth, screenHeight);
    std::fprintf(stderr, "orvane: the screen size in setting.ini (SCREEN_WIDTH=%d, SCREEN_HEIGHT=%d) cannot be used: %s\n",
                 screenWidth, screenHeight, why.c_str());
    return false;
}

int CApp::initialize(CInitializeCallback* callback)
{
    // Start-up's choice is copied before the core exists; acquireSoundDevice hands it to
    // createSoundDevice.
    soundType = startup.soundType;
    resetNGCodes();
    core = createCore();
    // A missing core returns -1 without any box or terminal line.
    if (!core)
        return -1;
    // The screen is a picture the game draws into every frame, and every full-screen surface is its size.
    if (!screenSizeAllowed())
        return failInitialization(backTextureMissing);
    fileSystem = core->createFileSystem();
    if (!fileSystem)
        return failInitialization(fileSystemMissing);
    // Besides the game's folder, its scripts change files only in the save folder it starts with.
    if (!getSavePathRoot().empty())
        fileSystem->addGameFolder(getSavePathRoot().c_str());
    // A callback answering 0 aborts start-up with -1 and no box; it sees the core before
    // core->initialize.
    if (callback && callback->onInitialize(core) == 0)
        return -1;
    if (systemState)
        systemState->startTime = core->getMilliTime();
    // The settings are read before the display mode is set and before core->initialize, so the
    // window starts from the saved size, aspect and anti-aliasing.
    loadSystemState();
    setInitialDisplayMode();
    if (core->initialize() < 0)
        return failInitialization(coreInitFailed);
    // Archives are mounted only after core->initialize has succeeded.
    mountPendingArchives();
    // The script machine needs no device: it is built while the driver may still be making the context.
    scriptHost = createScriptHost();
    ownsScriptHost = scriptHost != nullptr;
    // The order is render device, then input, then sound; a later device is not asked for once an
    // earlier one failed, and each failure has already reported itself.
    if (acquireRenderDevice() < 0 || acquireInputDevices() < 0 || acquireSoundDevice() < 0)
        return -1;

    fontPool = new CFontPool(this);
    // The registry and the stack are emptied before the main task is registered.
    registeredTasks.clear();
    taskStack.clear();

    core->completeStartup();
    // The scene manager comes from the render device and is asked for only after completeStartup.
    if (acquireSceneManager() < 0)
        return -1;
    // The settings are applied only now that the render device and the scene manager exist.
    if (systemState)
        systemState->apply();
    // adopt takes over the creation reference and drops it at the end of the statement;
    // registerTask's addRef keeps the task alive. A null main task is not registered, and run's
    // push of "MAIN" then fails.
    if (const auto mainTask = Kavro::Ref<CTask>::adopt(createMainTask()))
        registerTask(mainTask.get());
    if (createBackSurface() < 0)
        return -1;
    // Starting the clock here keeps start-up time out of the first frame's speed.
    lastFrameTime = core->getMilliTime();
    return 0;
}

void CApp::setInitialDisplayMode()
{
    // Without a settings record the window uses the screen size, a fixed aspect and no
    // anti-aliasing.
    int windowWidth = screenWidth, windowHeight = screenHeight, fixedAspect = 1;
    // The saved type goes to the library as it stands, unlike apply's, which passes the table.
    Kavro::AntiAliasType antiAlias = Kavro::AntiAliasType::Off;
    if (systemState)
    {
        // Without a user settings file the saved size follows the game's screen size, so a first
        // run opens a window of exactly that size.
        if (!systemState->userSettingExists)
        {
            systemState->screenWidth = uint32_t(screenWidth);
            systemState->screenHeight = uint32_t(screenHeight);
        }
        windowWidth = int(systemState->screenWidth);
        windowHeight = int(systemState->screenHeight);
        fixedAspect = int(systemState->fixedAspect);
        antiAlias = Kavro::AntiAliasType(systemState->antiAliasType);
    }
    core->setWindowName(getName().c_str());
    // The drawing size and the window size are set separately: the window may take a saved size
    // while the game still draws at screenWidth × screenHeight.
    core->setScreenSize(screenWidth, screenHeight);
    // The window always starts windowed; applying the settings later goes full screen.
    core->setDisplayMode(windowWidth, windowHeight, 0, fixedAspect);
    core->setAntiAliasType(antiAlias);
}

void CApp::mountPendingArchives()
{
    // A mount that fails is not an error: that archive's files are simply absent.
    std::vector<PendingMount> mounts;
    // swap empties startup.mounts, so a second call mounts nothing again.
    mounts.swap(startup.mounts);
    for (const PendingMount& mount : mounts)
    {
        const uint32_t length = uint32_t(mount.key.size());
        // An empty key passes a null pointer, and the length passed by address is then 0.
        fileSystem->mount(mount.name.c_str(), mount.key.empty() ? nullptr : mount.key.data(), &length);
    }
}

int CApp::acquireRenderDevice()
{
    // On failure the terminal gets the library's own reason and the box gets the general text.
    renderDevice = core->getRenderDevice();
    if (renderDevice)
        return 0;
    // The box names the Windows API; the terminal gets what really failed.
    std::fprintf(stderr, "orvane: no render device: %s\n", core->getRenderDeviceFailure().c_str());
    showErrorBox("%s", byLanguage(startup, renderDeviceText));
    return -1;
}

int CApp::acquireInputDevices()
{
    inputManager = core->getInputManager();
    if (!inputManager)
        return failInitialization(inputManagerMissing);
    // Each input device is checked in turn with its own code (169 to 172), so the first missing
    // one names itself. Devices already got stay held until the devices are released.
    if (!(mouse = inputManager->getMouse()))
        return failInitialization(mouseMissing);
    if (!(keyboard = inputManager->getKeyboard()))
        return failInitialization(keyboardMissing);
    if (!(gamepad = inputManager->getGamepad()))
        return failInitialization(gamepadMissing);
    if (!(touch = inputManager->getTouch()))
        return failInitialization(touchMissing);
    return 0;
}

int CApp::acquireSoundDevice()
{
    soundDevice = core->createSoundDevice(soundType);
    if (!soundDevice)
    {
        // Full screen is left first so the modal box can be seen; a missing sound device is fatal.
        leaveFullScreen();
        std::fprintf(stderr, "orvane: no sound device: OpenAL Soft could not be started\n");
        showErrorBox("%s", byLanguage(startup, soundDeviceText));
        return -1;
    }
    if (soundDevice->hasOutput())
        return 0;
    // Without a playback device the game still runs, silently. The box names the Windows API; the
    // terminal gets what really failed.
    std::fprintf(stderr, "orvane: the game runs silently: %s\n", soundDevice->getOutputFailure().c_str());
    // leaveFullScreen answers whether the window was full screen. Only then is full screen
    // restored after the warning, from the saved size and aspect with mode argument 1.
    const bool left = leaveFullScreen();
    showWarningBox("%s", byLanguage(startup, soundOutputText));
    if (left)
    {
        core->setDisplayMode(int(systemState->screenWidth), int(systemState->screenHeight), 1,
                             int(systemState->fixedAspect));
        core->applyDisplayMode();
    }
    return 0;
}

int CApp::acquireSceneManager()
{
    sceneManager = renderDevice->getSceneManager();
    if (!sceneManager)
        return failInitialization(sceneManagerMissing);
    // The application takes a reference of its own on the scene manager, and releaseDevices drops
    // it again.
    sceneManager->addRef();
    // The frame word is a local that setup fills and that is then discarded; start-up's word is
    // passed by address.
    uint32_t frameWord = 0;
    sceneManager->setup(&frameWord, &startup.sceneManagerStartWord);
    return 0;
}

int CApp::createBackSurface()
{
    // The sprite's size is read back from the texture rather than taken from screenWidth and
    // screenHeight.
    backTexture = renderDevice->createRenderTexture(screenWidth, screenHeight, 4, 0, 0, 0);
    if (!backTexture)
        return failInitialization(backTextureMissing);
    const int32_t* size = backTexture->getSize();
    screenSprite = createScreenSprite(backTexture, int(float(size[0])), int(float(size[1])));
    if (screenSprite)
    {
        screenSprite->create();
        // The sprite starts fully transparent, so drawScreenFade skips it until fadeoutColor
        // raises it.
        screenSprite->fadeTo(0.0f, 0, EasingKind::easeLinear);
    }
    // A null sprite is not a failure: fadeoutColor then returns at once, and capture has no
    // target.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void CApp::shutdown()
{
    // Objects going away may need a little memory even when it ran out.
    MemoryReserve::release();
    // Only an application with a core is torn down, so a second shutdown, after the core was
    // cleared, does nothing.
    if (CApp* application = get(); application && application->core)
        application->releaseForShutdown();
}

void CApp::releaseForShutdown()
{
    Kavro::CAutoLock guard(lock);
    // Tasks drop the objects their scripts made before the script host is deleted.
    for (auto& [name, task] : registeredTasks)
        task->releaseObjects();
    if (ownsScriptHost)
        delete scriptHost;
    scriptHost = nullptr;
    ownsScriptHost = false;
    releaseAllTasks();
    releaseDevices();
    releasePhysicsWorlds();
    releaseBookkeeping();
    core->finalize();
    // core is nulled before releaseCore, so a later shutdown stops at its core check.
    Kavro::ICore* oldCore = core;
    core = nullptr;
    releaseCore(oldCore);
}

void CApp::releaseBookkeeping()
{
    // The sound manager is cleared before it is deleted.
    if (soundManager)
        soundManager->clear();
    delete soundManager;
    soundManager = nullptr;
    delete textureWatcher;
    textureWatcher = nullptr;
}

void CApp::releaseDevices()
{
    // Order: objects kept by name, the settings and game records, the screen sprites and back
    // texture, the scene manager and font pool, each input device before the input manager, then
    // sound, the render device and, last, the file system.
    for (auto& [name, object] : sharedObjects)
        releaseHeld(object);
    sharedObjects.clear();
    for (auto& [name, object] : namedObjects)
        releaseHeld(object);
    namedObjects.clear();
    releaseHeld(systemState);
    releaseHeld(gameRecord);
    releaseSprite(screenSprite);
    releaseHeld(backTexture);
    releaseSprite(captureSprite);
    releaseHeld(sceneManager);
    releaseHeld(fontPool);
    releaseHeld(gamepad);
    releaseHeld(keyboard);
    releaseHeld(mouse);
    releaseHeld(touch);
    releaseHeld(inputManager);
    releaseHeld(soundDevice);
    releaseHeld(renderDevice);
    releaseHeld(fileSystem);
}

// ---------------------------------------------------------------------------------------------
// Tasks

void CApp::registerTask(CTask* task)
{
    Kavro::CAutoLock guard(lock);
    // emplace keeps an existing entry of the same name. The new task then gets neither a reference
    // nor the services, and the caller keeps its own reference.
    if (registeredTasks.emplace(task->getName(), task).second)
    {
        task->addRef();
        task->setServices(this);
    }
}

void CApp::releaseScriptObjects()
{
    Kavro::CAutoLock guard(lock);
    for (auto& [name, task] : registeredTasks)
        task->releaseObjects();
}

void CApp::releaseAllTasks()
{
    Kavro::CAutoLock guard(lock);
    // pushTask adds no reference to the stack or the request, so both are cleared without releases
    // before the registry's references go.
    taskStack.clear();
    requestedTask = nullptr;
    std::map<std::string, CTask*> tasks;
    // The registry is emptied before any release, so a task whose release reaches back into the
    // application finds no tasks.
    tasks.swap(registeredTasks);
    for (auto& [name, task] : tasks)
        releaseHeld(task);
}

int CApp::pushTask(const std::string& name)
{
    Kavro::CAutoLock guard(lock);
    // A task already on the stack, at any depth, is neither pushed twice nor initialised again.
    for (CTask* task : taskStack)
        if (task->getName() == name)
            return 0;
    const auto entry = registeredTasks.find(name);
    if (entry == registeredTasks.end() || !entry->second)
        return -1;
    // The task stays on the stack even when its initialize then fails; the failure is only
    // returned.
    taskStack.push_back(entry->second);
    return entry->second->initialize();
}

int CApp::updateTaskStack()
{
    // Example: with the stack MAIN, X, X finishes and nothing is requested. X is terminated and
    // popped, then pushTask("MAIN") finds MAIN on the stack and returns 0 without initialising it
    // again.
    CTask* top = getTopTask();
    const bool finished = top && top->finished;
    if (!requestedTask && requestedTaskName.empty() && !finished)
        return 0;
    if (finished)
    {
        top->terminate();
        taskStack.pop_back();
    }
    // A request by object wins over a request by name, and the name is left for a later switch.
    if (requestedTask)
    {
        if (pushTask(requestedTask->getName()) < 0)
            return -1;
        requestedTask = nullptr;
    }
    else
    {
        std::string name;
        name.swap(requestedTaskName);
        // swap clears requestedTaskName before the push, so a failing push is not tried again
        // every frame.
        if (pushTask(name.empty() ? mainTaskName : name) < 0)
            return -1;
    }
    // The kind 0 set after a switch is posted by this frame's updateCursor, which then goes back
    // to the arrow.
    cursorKind = 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The frame loop

int CApp::run()
{
    // The main task must be registered under mainTaskName, or the loop never starts.
    if (pushTask(mainTaskName) < 0)
        return -1;
    // The memory reserve is held while the loop runs; runFrame and shutdown give it back.
    MemoryReserve::hold();
    lock.Enter();
    for (;;)
    {
        // A negative answer ends the loop; 0 means the pump was idle and a frame runs; a positive
        // answer means messages were handled and this pass draws nothing.
        const int pumped = core->pumpMessages();
        if (pumped < 0)
            break;
        if (pumped == 0 && runFrame() < 0)
        {
            lock.Leave();
            return -1;
        }
        // Others that take the lock (task registration, shutdown) get their turn between passes.
        lock.Leave();
        lock.Enter();
    }
    // A script error raised in the frame that quit is reported all the same.
    if (CTaskMain* main = mainTask())
        main->endRun();
    lock.Leave();
    return 0;
}

int CApp::runFrame()
{
    // A script call that runs out of memory fails in the script; this is what runs out elsewhere (the
    // objects' steps, the renderer, physics): the frame is abandoned and the game ends with a report.
    try
    {
        return frameSteps();
    }
    catch (const std::bad_alloc&)
    {
        // The reserve is given back first so that ending the game has memory to work with.
        // Answering 0 keeps the loop running until the quit arrives.
        MemoryReserve::release();
        endForWantOfMemory();
        return 0;
    }
}

CTaskMain* CApp::mainTask() const
{
    auto main = registeredTasks.find(mainTaskName);
    // A missing entry gives null, and so does an entry under that name that is not a CTaskMain.
    return main == registeredTasks.end() ? nullptr : dynamic_cast<CTaskMain*>(main->second);
}

void CApp::endForWantOfMemory()
{
    static const char report[] = "not enough memory to run the frame: the game ends\n";
    CTaskMain* task = mainTask();
    try
    {
        if (task)
        {
            task->endWithReport(report);
            return;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Not even the report could be made: the terminal gets the line as it is.
    }
    // Reached without a main task, or when its report itself ran out of memory; the quit message
    // ends the loop at its next pump.
    std::fputs("orvane: ", stderr);
    std::fputs(report, stderr);
    core->postQuitMessage(0);
}

int CApp::frameSteps()
{
    // A pending settings apply takes the whole frame: nothing else is updated or drawn in it.
    if (systemState && systemState->applyRequested)
    {
        systemState->apply();
        return 0;
    }
    if (updateTaskStack() < 0)
        return -1;
    // The hook runs after the task switch and before physics, so it sees this frame's top task.
    frameHook();
    stepPhysicsWorlds();
    update();
    // Glyphs are rendered between the update and the drawing.
    if (fontPool)
        fontPool->renderGlyphs();
    if (soundManager)
        soundManager->update();
    render();
    // The reset comes after this frame was drawn, so its effects show from the next frame.
    if (systemState && systemState->resetRequested)
    {
        // A frame whose script failed ends the game: the reset it asked for is not made.
        if (CTaskMain* main = mainTask(); main && main->reportFailure())
            systemState->resetRequested = 0;
        else
            reset();
    }
    return 0;
}

void CApp::stepPhysicsWorlds()
{
    for (auto& [id, world] : physicsWorlds)
        world->step(framePhysicsStep);
}

void CApp::updateFrameTime()
{
    // Example: 16 ms since the last frame gives frameSpeed 0.96 (16 × 0.06), where a 60-per-second
    // frame is 1.0. 100 ms gives 6, clamped to 5, and a frameTimeCap of 83.333336 rather than 100.
    const float elapsed = float(uint32_t(core->getMilliTime() - lastFrameTime));
    frameSpeed = std::clamp(elapsed * 0.06f, 0.0f, maxFrameSpeed);
    const float elapsedAgain = float(uint32_t(core->getMilliTime() - lastFrameTime));
    frameTimeCap = std::clamp(elapsedAgain, 0.0f, maxFrameTime);
    // The time is read again, so the next frame's interval includes the time spent here.
    lastFrameTime = core->getMilliTime();
}

int CApp::update()
{
    updateFrameTime();
    if (CTask* top = getTopTask())
    {
        // Only the top task gets input and updates; tasks below it wait.
        top->updateInput();
        if (top->update() < 0)
            return -1;
    }
    updateCursor();
    updateFocus();
    if (screenSprite)
        screenSprite->getSpriteObject()->update();
    return 0;
}

void CApp::updateCursor()
{
    // The message goes out only when the kind changed since the last one posted.
    if (cursorKind != postedCursorKind)
        core->postMessage(core->getWindowHandle(), Kavro::WM_SETCURSOR, uintptr_t(cursorKind), 0);
    postedCursorKind = cursorKind;
    // A script that wants the hand asks for it again every frame.
    cursorKind = arrowCursor;
}

void CApp::updateFocus()
{
    // Once focused, nothing here clears hasFocus.
    if (hasFocus)
        return;
    // While the window is not the active one, the cursor kind becomes 0 every frame, and
    // updateCursor posts it.
    if (core->getActiveWindow() && core->getActiveWindow() == core->getWindowHandle())
        hasFocus = 1;
    else
        cursorKind = 0;
}

void CApp::render()
{
    // When the device cannot begin a frame nothing is drawn, and the objects do not advance
    // either.
    if (renderDevice->beginFrame() < 0)
        return;
    // Capture starts before the clear, so the target receives the whole picture of this frame.
    if (captureRequested)
        startCapture();
    const uint32_t black = 0xFF000000;
    renderDevice->clear(1, &black);
    if (CTask* top = getTopTask())
    {
        // Loose trees first: a frame of the task's tree may read one (an effect's particles read its emitter).
        CFrame::updateLooseWorldMatrices();
        top->updateWorldMatrix();
        top->prepareFrame();
        top->render();
        // Objects advance after drawing: what the scripts changed in this frame shows in the next.
        top->updateObjects();
    }
    // The screen fade is drawn over the task's picture, before the frame goes to the capture and
    // is presented.
    drawScreenFade();
    frameCapture.frameDrawn(*renderDevice, *core);
    renderDevice->endFrame();
    frameCapture.framePresented();
}

void CApp::startCapture()
{
    // The capture sprite is the target when there is one, otherwise the screen sprite; clearing
    // the request captures a single frame.
    IScreenSprite* target = captureSprite ? captureSprite : screenSprite;
    if (target)
        renderDevice->setRenderTarget(0, target->getTexture(), 0);
    releaseSprite(captureSprite);
    captureRequested = 0;
}

void CApp::drawScreenFade()
{
    // The negated comparison also skips a NaN fade.
    if (!screenSprite || !(screenSprite->getFade() > 0.0f))
        return;
    CRenderingTaskObject* sprite = screenSprite->getSpriteObject();
    sprite->render();
    sprite->draw();
}

void CApp::reset()
{
    Kavro::CAutoLock guard(lock);
    if (scriptHost)
        scriptHost->reset();
    for (auto& [name, task] : registeredTasks)
    {
        // Every registered task is terminated, not only those on the stack, and the stack itself
        // is kept.
        task->terminate();
        task->clearRenderLists();
    }
    Particle::clearParticleCaches();
    // The game starts again in the 3D scene as at the program's start: no physics world, the scene's light
    // and effects as they were made. The player's settings of the effects stay.
    releasePhysicsWorlds();
    if (sceneManager)
        sceneManager->resetSettings();
    if (systemState)
        systemState->forgetSceneChoices();
    if (screenSprite)
        screenSprite->fadeTo(0.0f, 0, EasingKind::easeLinear);
    // The arrow is restored at once rather than a frame later.
    cursorKind = arrowCursor;
    // The cursor ends visible whether it was hidden once or shown.
    if (core->showCursor(1) > 0)
        core->showCursor(0);
    if (systemState)
        systemState->resetRequested = 0;
    // Only the top task is initialised again; the tasks below it stay terminated.
    if (CTask* top = getTopTask())
        top->initialize();
    // A new font pool replaces the old one, so the pool starts empty.
    releaseHeld(fontPool);
    fontPool = new CFontPool(this);
}

int CApp::resetOnKeyRelease()
{
    if (!keyboard || !keyboard->isKeyUp(resetKey))
        return 0;
    // -1 when there is no script host, which lets the reset go ahead.
    const int state = scriptHost ? scriptHost->getRunState() : -1;
    if (state == 1 || state == 2)
        return 0;
    reset();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Services

int CApp::setWindowTitle(const std::string& title)
{
    // The title is set only when its bytes are valid UTF-8; without a core it is accepted but not
    // shown.
    if (!isUtf8(title))
        return -1;
    if (core)
        core->setWindowName(title.c_str());
    return 0;
}

int CApp::showMessageBox(const std::string& caption, const std::string& text, uint32_t flags)
{
    // The library takes the text before the caption, the reverse of this method's order.
    return Kavro::ShowMessageBox(text.c_str(), caption.c_str(), flags);
}

int CApp::showErrorBox(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // formatText cuts the text to boxTextSize - 1 bytes.
    const std::string text = formatText(boxTextSize, format, args);
    va_end(args);
    return showMessageBox(getName(), text, Kavro::MB_ICONERROR);
}

int CApp::showWarningBox(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(boxTextSize, format, args);
    va_end(args);
    return showMessageBox(getName(), text, Kavro::MB_ICONWARNING);
}

void CApp::fadeoutColor(uint32_t duration, int useColour, const ColourBytes& colour, int capture)
{
    if (!screenSprite)
        return;
    if (useColour)
    {
        uint32_t rgba = 0;
        // The colour's bytes are copied into one word in memory order, without reordering, and
        // fillTexture gets that word.
        std::memcpy(&rgba, &colour, sizeof rgba);
        if (renderDevice)
            renderDevice->fillTexture(screenSprite->getTexture(), &rgba);
    }
    else if (capture)
    {
        // The previous capture sprite is dropped, so startCapture targets the screen sprite and
        // the next frame is captured into it.
        releaseSprite(captureSprite);
        captureRequested = 1;
    }
    // The jump to 1 takes 0 ms, then the fade to 0 runs over duration: with 500 the sprite is
    // fully shown at once and clear after 500 ms. Scale and blend are reset so that earlier
    // settings do not show.
    screenSprite->fadeTo(1.0f, 0, EasingKind::easeLinear);
    screenSprite->fadeTo(0.0f, duration, EasingKind::easeLinear);
    screenSprite->scaleTo(1.0f, 1.0f, 1, EasingKind::easeLinear);
    screenSprite->setBlendMode(Kavro::BlendMode::Normal);
}

int CApp::createPhysicsWorld(int32_t id)
{
    // A taken id fails before any world is made, and the existing world is left untouched.
    if (!core || physicsWorlds.count(id))
        return -1;
    Kavro::IPhysicsWorld* world = core->createPhysicsWorld();
    if (!world)
        return -1;
    // The parameter is passed by address; the constant outlives the call.
    world->setParameter(&physicsWorldParameter);
    physicsWorlds[id] = world;
    return 0;
}

void CApp::releasePhysicsWorlds()
{
    for (auto& [id, world] : physicsWorlds)
        releaseHeld(world);
    physicsWorlds.clear();
}

int CApp::deletePhysicsWorld(int32_t id)
{
    const auto entry = physicsWorlds.find(id);
    if (entry == physicsWorlds.end())
        return -1;
    // The world's reference is released before its entry is erased.
    releaseHeld(entry->second);
    physicsWorlds.erase(entry);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The settings file

std::string CApp::settingsFilePath() const
{
    std::string path = getSavePathRoot();
    // Callers check that the save root is not empty first. Example: root "save" and name "x.ini"
    // give "save/x.ini"; a root ending in '\\' gets no '/' added.
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + getSettingsFileName();
}

int CApp::loadSystemState()
{
    // -2 tells callers there is no save folder, and no file is read.
    if (getSavePathRoot().empty())
        return -2;
    if (!systemState)
        return 0;
    CFile file(this);
    // A missing file shows as a failed read: the record keeps its defaults. Only a file that is there but
    // cannot be used is worth a word (once: the launcher and the start both read it).
    const bool opened = file.open(settingsFilePath().c_str(), 0, 0, 0) >= 0;
    // The record is read even when the open failed, and it is applied in every case, so a missing
    // file applies the defaults.
    const int result = systemState->read(file);
    systemState->apply();
    if (result < 0 && opened)
        Kavro::ReportFailure("the settings file " + settingsFilePath() + " cannot be used (" +
                                 systemState->readFailure() + ")",
                             "the settings were reset to their defaults");
    // The game record is read from the same file only after the settings record was read without
    // error.
    if (result < 0 || !gameRecord)
        return 0;
    const int gameResult = gameRecord->read(file);
    return gameResult < 0 ? gameResult : 0;
}

int CApp::saveSystemState()
{
    if (getSavePathRoot().empty())
        return -2;
    if (!systemState)
        return -1;
    CFile file(this);
    // An open error is returned as it is, and nothing is written.
    const int opened = file.open(settingsFilePath().c_str(), 0, 1, 0);
    if (opened < 0)
        return opened;
    int result = systemState->write(file);
    // The game record is written only after the settings record was written without error.
    if (result >= 0 && gameRecord)
        result = gameRecord->write(file);
    // The file replaces the old one only when closed whole.
    const int closed = file.close();
    // A write error wins over a close error; 0 comes only when both succeeded.
    return result < 0 ? result : (closed < 0 ? closed : 0);
}

void CApp::setGameRecord(CSerializeObject* record)
{
    replaceHeld(gameRecord, record);
}

} // namespace Orvane
