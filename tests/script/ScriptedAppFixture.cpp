/*
 * Runs the application over a fake core and a scratch folder, one frame at a time. The constructor
 * points the core's file system at the folder and sets the save folder and settings file. start()
 * then writes the main script, installs a ScriptedApp, routes the script host's print output into
 * the static `printed`, and pushes the MAIN task. frame() advances the fake clock before each
 * runFrame(). The destructor shuts the application down and releases it before releasing the core.
 */
#include "ScriptedAppFixture.h"
#include "ScriptHostFixture.h"

#include "app/CSquirrelHost.h"
#include "core/StartupState.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeTaskObjects.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace OrvaneTest
{

// Static because capturePrint is a plain function pointer with no way to reach the fixture
// instance.
std::string ScriptedAppTest::printed;

namespace
{

void capturePrint(HSQUIRRELVM, const SQChar* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    // Output longer than the buffer is truncated by vsnprintf, so a single print adds at most 4095
    // characters.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    ScriptedAppTest::printed += buffer;
}

} // namespace

Kavro::ICore* ScriptedApp::createCore()
{
    // The extra reference is balanced by releaseCore, so the fixture's own reference still holds
    // the core until the destructor releases it.
    fake->addRef();
    return fake;
}

void ScriptedApp::releaseCore(Kavro::ICore* oldCore)
{
    oldCore->release();
}

Orvane::CTask* ScriptedApp::createMainTask()
{
    // engineMainTask picks the engine's own main task instead of the recording TestTaskMain.
    if (engineMainTask)
        return CApp::createMainTask();
    return new TestTaskMain(log);
}

ScriptedAppTest::ScriptedAppTest()
{
    printed.clear();
    core->fileSystem = new DirectoryFileSystem(folder.path());
    Orvane::setSavePathRoot("save");
    Orvane::setSettingsFileName("system.dat");
    std::filesystem::create_directory(folder.path() / "save");
}

ScriptedAppTest::~ScriptedAppTest()
{
    // The application goes first because it holds a reference to the core released below.
    Orvane::CApp::shutdown();
    if (Orvane::CApp* current = Orvane::CApp::get())
        current->release();
    Orvane::CApp::set(nullptr);
    Orvane::CSquirrel::clearErrorText();
    core->release();
}

void ScriptedAppTest::start(const std::string& mainScript)
{
    folder.write("media/script/main.nut", std::vector<uint8_t>(mainScript.begin(), mainScript.end()));
    app = new ScriptedApp(core, log);
    app->engineMainTask = engineMainTask;
    ASSERT_EQ(Orvane::CApp::install(app, nullptr, {}), 0);
    auto* host = dynamic_cast<Orvane::CSquirrelHost*>(app->scriptHost);
    ASSERT_NE(host, nullptr);
    // The script host only exists after install(), so the print hook can be set only at this
    // point.
    host->getSquirrel()->setPrintCallback(&capturePrint);
    ASSERT_EQ(app->pushTask("MAIN"), 0);
}

Orvane::CSquirrel& ScriptedAppTest::squirrel()
{
    return *dynamic_cast<Orvane::CSquirrelHost&>(*app->scriptHost).getSquirrel();
}

std::string ScriptedAppTest::run(const std::string& source)
{
    return RunSnippet(squirrel().getVM(), source);
}

std::string ScriptedAppTest::eval(const std::string& expression)
{
    printed.clear();
    // printed was just cleared, so the result holds only this print's output.
    const std::string error = run("print(" + expression + ")");
    return error.empty() ? printed : "error: " + error;
}

int ScriptedAppTest::frame(uint32_t ms)
{
    // The clock moves before the frame, so the frame sees ms milliseconds elapsed since the
    // previous one.
    core->milliTime += ms;
    return app->runFrame();
}

} // namespace OrvaneTest
