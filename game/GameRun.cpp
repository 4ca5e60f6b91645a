#include "GameRun.h"

#include "CHaldenExConfigSerializer.h"
#include "CHaldenInitCallback.h"
#include "GameScriptFunctions.h"
#include "MainWindowProc.h"
#include "PatchArchives.h"
#include "SingleInstanceLock.h"
#include "StartupSettings.h"

#include "app/CApp.h"
#include "app/CSquirrelHost.h"
#include "core/CInitializeCallback.h"
#include "core/StartupState.h"
#include "core/SystemArchive.h"
#include "core/TextEncoding.h"
#include "script/CSquirrel.h"
#include "text/CSystemFont.h"

#include <kavro/ArchiveKey.h>
#include <kavro/ICore.h>
#include <kavro/MessageBox.h>
#include <kavro/RenderContextHeadStart.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{

// The text of "Setting.ini" out of "system.wpk"; empty when it cannot be read.
std::string readSettingsText(const uint8_t* key)
{
    std::string text;
    if (Orvane::ArchiveReadSettings(key, text) != 0) text.clear();
    return text;
}

void showSettingsError()
{
    Kavro::ShowMessageBox("システム情報の読み込みに失敗しました", "起動エラー", Kavro::MB_ICONERROR);
}

void queueGameArchives(Orvane::StartupData& startup, const uint8_t* key)
{
    for (const std::string& name : Orvane::baseArchiveNames()) startup.queueArchiveMount(name, key, 32);
    for (const std::string& name : Orvane::listPatchArchives()) startup.queueArchiveMount(name, key, 32);
}

// The process-wide values, and what the application object is handed when it is made.
Orvane::StartupData applyStartupSettings(const Orvane::StartupSettings& settings)
{
    Orvane::setSettingsFileName("system.dat");
    Orvane::setSavePathRoot(settings.savePath);
    Orvane::setVersionString(settings.version);
    Orvane::setEngineCodePage(Orvane::CodePageUtf8);
    Orvane::StartupData startup;
    startup.soundType = settings.soundType;
    startup.messageLanguage = 1;
    startup.sceneManagerStartWord = 0;
    return startup;
}

void afterScriptInit(HSQUIRRELVM) {}

// The scripts' print output is the game's console: it goes to the terminal the engine runs in.
void printScriptText(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

Orvane::CSquirrel* squirrelOf(Orvane::CApp& app)
{
    auto* host = dynamic_cast<Orvane::CSquirrelHost*>(app.scriptHost);
    return host ? host->getSquirrel() : nullptr;
}

void prepareRun(Orvane::CApp& app, const Orvane::StartupSettings& settings, int (*frameHook)())
{
    app.getCore()->setWindowProc(Orvane::mainWindowProc);
    app.frameHook = frameHook;
    if (Orvane::CSquirrel* squirrel = squirrelOf(app))
    {
        squirrel->setAfterInitHook(afterScriptInit);
        squirrel->setPrintCallback(printScriptText);
        squirrel->addRegistration(Orvane::RegisterGameScriptFunctions);
        squirrel->runRegistrations();
    }
    // A font that cannot be loaded leaves the game to the fonts it has.
    Orvane::CSystemFont::loadFontFiles(&app, settings.fontFiles);
}

} // namespace

namespace Orvane
{

int RunGame(const char* folder, int (*frameHook)())
{
    if (folder && chdir(folder) != 0)
    {
        std::fprintf(stderr, "orvane: cannot enter the game folder %s\n", folder);
        return 0;
    }
    SingleInstanceLock instanceLock;
    if (!instanceLock.acquire())
    {
        std::fprintf(stderr, "orvane: the game is already running (another copy holds %s); this copy ends\n",
                     instanceLock.getPath().c_str());
        return -1;
    }
    // The driver loads while the settings are read and the window opens.
    const Kavro::RenderContextHeadStart contextHeadStart;

    const auto key = Kavro::BuildArchiveKey();
    StartupSettings settings;
    const std::string settingsText = readSettingsText(key.data());
    if (settingsText.empty() || parseStartupSettings(settingsText, settings) != 0)
    {
        instanceLock.release();
        showSettingsError();
        return 0;
    }
    Orvane::StartupData startup = applyStartupSettings(settings);
    queueGameArchives(startup, key.data());

    auto* record = new CHaldenExConfigSerializer;
    auto* callback = new CHaldenInitCallback(record);
    const int created =
        CApp::create(settings.screenWidth, settings.screenHeight, settings.windowName, nullptr, callback,
                     std::move(startup));
    delete callback;
    // A game that ended in a script error, or found no main script, ends with 1; every other end with 0.
    int exitStatus = 0;
    if (created >= 0)
    {
        prepareRun(*CApp::get(), settings, frameHook);
        CApp::get()->run();
        exitStatus = CApp::get()->exitStatus;
    }
    CApp::shutdown();
    if (CApp* app = CApp::get())
    {
        CApp::set(nullptr);
        app->release();
    }
    record->release();
    return exitStatus;
}

} // namespace Orvane
