#include "core/CTaskMain.h"

#include "core/IRenderTarget.h"
#include "core/IScriptHost.h"
#include "core/ITaskCallback.h"
#include "core/Services.h"
#include "core/StartupState.h"

#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/MessageBox.h>
#include <kavro/SafeFileWriter.h>

#include <cstdio>
#include <filesystem>

namespace Orvane
{

namespace
{
const char* const scriptFolder = "media/script/";
const char* const errorCaption = "アプリケーションエラー";
const char* const errorText = "エラーが発生しました";
} // namespace

CTaskMain::CTaskMain() : CTask("MAIN") {}

int CTaskMain::initialize()
{
    CTask::initialize();
    stopped = 0;
    reported = 0;
    boxShown = 0;
    Services* services = getServices();
    // A soft reset starts the game afresh: an earlier failure no longer decides how the program ends.
    if (services)
        services->exitStatus = 0;
    if (services && services->scriptHost)
        services->scriptHost->setMainScriptPath(scriptFolder + scriptName);
    return 0;
}

namespace
{

// A line break of the reports' own starts the text; one ends it.
std::string trimmedReport(std::string report)
{
    report.erase(0, report.find_first_not_of('\n'));
    if (!report.empty() && report.back() != '\n')
        report += '\n';
    return report;
}

// The box says only that something went wrong: the report goes where an author looks, the terminal,
// and where a player can find it to send along, "error.log" in the save folder. True when the game
// failed; a main script that returned ended as written.
// outside: what failed outside any script, reported in place of the script's own report. The log is written
// only where the file system lets the game change files (a script may have moved the save folder).
bool reportScriptEnd(const IScriptHost* host, const std::string& outside, Kavro::IFileSystem* fileSystem)
{
    const std::string report = trimmedReport(!outside.empty() || !host ? outside : host->getErrorReport());
    if (report.empty() && host && !host->mainScriptLoaded())
    {
        std::fprintf(stderr, "orvane: the main script %s could not be loaded, so the game ends\n",
                     host->getMainScriptPath().c_str());
        return true;
    }
    if (report.empty() && host)
    {
        std::fprintf(stderr,
                     "orvane: the main script %s returned, so the game ends (through the box below, as every end "
                     "of the main script does; SQApp's exit() quits without it)\n",
                     host->getMainScriptPath().c_str());
        return false;
    }
    if (report.empty())
        return true;
    std::error_code ignored;
    const std::filesystem::path logPath = std::filesystem::absolute(getSavePathRoot() + "error.log", ignored);
    if (fileSystem && fileSystem->checkChange(logPath.c_str(), "write the error log") < 0)
    {
        std::fprintf(stderr, "orvane: script error:\n%s", report.c_str());
        std::fflush(stderr);
        return true;
    }
    std::filesystem::create_directories(logPath.parent_path(), ignored);
    std::string failure;
    if (Kavro::WriteFileReplacing(logPath.string(), report.data(), report.size(), &failure) == 0)
        std::fprintf(stderr, "orvane: script error (also written to %s):\n%s", logPath.c_str(), report.c_str());
    else
        std::fprintf(stderr, "orvane: script error (%s could not be written: %s):\n%s", logPath.c_str(),
                     failure.c_str(), report.c_str());
    std::fflush(stderr);
    return true;
}

} // namespace

void CTaskMain::reportEnd()
{
    Services* services = getServices();
    if (!services || reported)
        return;
    services->exitStatus = reportScriptEnd(services->scriptHost, {}, fileSystemOf(services)) ? 1 : 0;
    reported = 1;
}

void CTaskMain::showErrorAndQuit()
{
    Services* services = getServices();
    if (!services)
        return;
    reportEnd();
    boxShown = 1;
    services->leaveFullScreen();
    Kavro::ShowMessageBox(errorText, errorCaption, Kavro::MB_ICONERROR);
    if (Kavro::ICore* core = services->getCore())
        core->postQuitMessage(0);
}

void CTaskMain::endWithReport(const std::string& report)
{
    stopped = 1;
    if (!reported)
    {
        reportScriptEnd(nullptr, report, fileSystemOf(getServices()));
        if (Services* services = getServices())
            services->exitStatus = 1;
    }
    reported = 1;
    showErrorAndQuit();
}

int CTaskMain::update()
{
    Kavro::CAutoLock guard(lock);
    if (stopped)
    {
        showErrorAndQuit();
        return 0;
    }
    const Services* services = getServices();
    // Without a script host there is no script to run: that ends the program as a failed script does.
    const int state = services && services->scriptHost ? services->scriptHost->update() : -1;
    if (state < 1)
        stopped = 1;
    // A failure is reported at once, so that nothing else the frame asks for (a quit, a soft reset, the frame
    // limit's end) passes it by; the box follows in the next frame.
    if (state < 0)
        reportEnd();
    return 0;
}

bool CTaskMain::reportFailure()
{
    const Services* services = getServices();
    const IScriptHost* host = services ? services->scriptHost : nullptr;
    if (!reported && host && !host->getErrorReport().empty())
    {
        stopped = 1;
        reportEnd();
    }
    return reported && services && services->exitStatus != 0;
}

void CTaskMain::endRun()
{
    if (reportFailure() && !boxShown)
        showErrorAndQuit();
}

int CTaskMain::render()
{
    Kavro::CAutoLock guard(lock);
    std::vector<IRenderTarget*> delayed;
    for (size_t i = getRenderTargets().size(); i-- > 0;)
    {
        if (i >= getRenderTargets().size())
            continue;
        IRenderTarget* target = getRenderTargets()[i];
        if (target->isDelayRendering())
        {
            delayed.push_back(target);
            continue;
        }
        if (target->isSuspended() || !enterTarget(target))
            continue;
        drawPass(target, i < getRenderLists().size() ? &getRenderLists()[i] : nullptr, noPriority, &delayed);
        leaveTarget(target);
    }
    return 0;
}

intptr_t CTaskMain::windowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message != Kavro::WM_CLOSE)
        return CTask::windowProc(window, message, wParam, lParam);
    if (!stopped && closeHandler)
    {
        closeHandler->call();
        return 0;
    }
    if (Kavro::ICore* core = coreOf(getServices()))
        core->postQuitMessage(0);
    return 0;
}

} // namespace Orvane
