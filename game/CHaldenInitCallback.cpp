/*
 * Runs the launcher dialog when the game initializes and carries the player's choices between the
 * app's saved state and that dialog. onInitialize drives the order: readChoices fills the choices
 * from the system state and the game record, makeModel turns them into the dialog's model, the
 * dialog runs, and storeChoices writes the result back and saves it. The record is shared with the
 * app and held by reference count for the callback's lifetime.
 */
#include "CHaldenInitCallback.h"

#include "CHaldenExConfigSerializer.h"
#include "LauncherLogic.h"
#include "ProgramResources.h"

#include "app/CApp.h"
#include "core/CAppSystemState.h"
#include "core/DesktopOpen.h"
#include "core/StartupState.h"

#include <kavro/GameFolders.h>
#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>

#include <filesystem>
#include <system_error>

namespace Orvane
{

namespace
{

std::string workingFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    // If the current folder cannot be read, the manual path is built relative to ".".
    return error ? std::string(".") : folder.string();
}

std::string withTrailingSlash(std::string path)
{
    // storeChoices appends "common" straight onto this, so "saves" becomes "saves/" while "saves/"
    // stays as it is.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Start Game always drops the quality settings to their lowest; the game raises them itself.
void clearQualitySettings(CAppSystemState& state)
{
    state.antiAliasType = 0;
    state.sceneDegreeSizeRatio = 0;
    state.useSoftFocus = 0;
    state.useHDR = 0;
    state.useDOF = 0;
    state.useShadow = 0;
    state.useSelfShadow = 0;
    state.shadowQuality = 0;
    state.pointLightNum = 0;
}

} // namespace

CHaldenInitCallback::CHaldenInitCallback(CHaldenExConfigSerializer* record)
    : record_(record), runDialog_(Kavro::RunLauncherDialog),
      open_([](const std::string& target) { openWithDesktop(target); })
{
    // A null record is allowed; every use of it is guarded.
    if (record_) record_->addRef();
}

CHaldenInitCallback::~CHaldenInitCallback()
{
    if (record_) record_->release();
}

LauncherChoices CHaldenInitCallback::readChoices(CApp& app) const
{
    LauncherChoices choices;
    app.loadSystemState();
    // Without a record, gameValue keeps its default.
    if (record_) choices.gameValue = record_->value;
    if (const CAppSystemState* state = app.systemState)
    {
        choices.fullScreen = int(state->fullScreen);
        // A saved size that is not in the launcher's list gives -1, and the default index stays.
        const int index = findLauncherResolution(int(state->screenWidth), int(state->screenHeight));
        if (index >= 0) choices.resolutionIndex = index;
    }
    return choices;
}

Kavro::LauncherDialogModel CHaldenInitCallback::makeModel(Kavro::ICore& core, const LauncherChoices& choices) const
{
    Kavro::LauncherDialogModel model;
    model.fullScreen = choices.fullScreen;
    model.resolutionIndex = choices.resolutionIndex;
    for (const LauncherResolution& resolution : launcherResolutions()) model.resolutions.emplace_back(resolution.label);
    // The callback refers to core, so it must run only while core still exists.
    model.readSystemInfo = [&core] { return collectSystemInfo(core); };
    const std::string manual = expandLauncherPath(workingFolder()) + "/" + Kavro::GameManualName;
    const std::string saveFolder = expandLauncherPath(getSavePathRoot());
    // Each button holds its own copy of the open function and its path, so the model does not
    // refer back to this object.
    model.openManual = [open = open_, manual] { open(manual); };
    model.openSaveFolder = [open = open_, saveFolder] { open(saveFolder); };
    model.picture = loadProgramResource(LauncherPictureResource);
    model.largeIcon = loadProgramResource(LargeIconResource);
    model.smallIcon = loadProgramResource(SmallIconResource);
    return model;
}

void CHaldenInitCallback::storeChoices(CApp& app, const LauncherChoices& choices) const
{
    if (app.fileSystem)
    {
        // The save folder as the launcher names it ("<APPDATA>" and the like expanded) is the game's too.
        const std::string saveFolder = withTrailingSlash(expandLauncherPath(getSavePathRoot()));
        app.fileSystem->addGameFolder(saveFolder.c_str());
        app.fileSystem->createDirectory((saveFolder + "common").c_str());
    }
    if (CAppSystemState* state = app.systemState)
    {
        // Indexed unchecked: choices.resolutionIndex must lie within launcherResolutions().
        const LauncherResolution& resolution = launcherResolutions()[size_t(choices.resolutionIndex)];
        state->fullScreen = uint32_t(choices.fullScreen);
        state->screenWidth = uint32_t(resolution.width);
        state->screenHeight = uint32_t(resolution.height);
        clearQualitySettings(*state);
    }
    if (record_) record_->value = choices.gameValue;
    // Saved even when there is no system state to update.
    app.saveSystemState();
}

int CHaldenInitCallback::onInitialize(Kavro::ICore* core)
{
    CApp* app = CApp::get();
    // Returns 1 without running the dialog or touching any settings.
    if (!app || !core) return 1;
    app->setGameRecord(record_);
    LauncherChoices choices = readChoices(*app);
    Kavro::LauncherDialogModel model = makeModel(*core, choices);
    const int result = runDialog_(model);
    // A positive result takes the dialog's values; only an index inside the list replaces the
    // stored one.
    if (result > 0)
    {
        choices.fullScreen = model.fullScreen ? 1 : 0;
        if (model.resolutionIndex >= 0 && model.resolutionIndex < int(launcherResolutions().size()))
            choices.resolutionIndex = model.resolutionIndex;
        // The dialog has no check box for the game's value, so Start Game clears it.
        choices.gameValue = 0;
    }
    // A result of 0 saves nothing. A negative result saves the values that were read, still with
    // the quality settings cleared and the save folder added.
    if (result != 0) storeChoices(*app, choices);
    // The game's window follows the dialog: it comes to the front, and wears the dialog's icons.
    core->setStartOption(1);
    core->setWindowIcon(model.largeIcon, model.smallIcon);
    return result;
}

} // namespace Orvane
