/*
 * Sets up an application over a fake core whose file system serves the scratch directory, then
 * starts a script host on it whose print calls append to the static output string. SetUp has to
 * run before writeFile or startHost, and startHost before runSnippet or eval, which use the host's
 * machine. RunSnippet compiles source, calls it with the root table as this and puts the stack
 * back as it found it. ScriptTaskFixture adds a task named "MAIN" to the application's task stack
 * and a main script that only suspends.
 */
#include "ScriptHostFixture.h"

#include "app/ScriptGlobalFunctions.h"
#include "support/DirectoryFileSystem.h"

#include <cstdarg>
#include <cstdio>

namespace OrvaneTest
{

// Static so that the free print callback, which receives only the machine handle, can append to
// it.
std::string ScriptHostFixture::output;

namespace
{

void capturePrint(HSQUIRRELVM, const SQChar* format, ...)
{
    // vsnprintf truncates longer output to 4095 characters and always writes a terminator.
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    ScriptHostFixture::output += buffer;
}

} // namespace

void ScriptHostFixture::SetUp()
{
    output.clear();
    core = new FakeCore;
    core->fileSystem = new DirectoryFileSystem(dir.path());
    app = new Orvane::CApp("script host");
    app->setCore(core);
    Orvane::CApp::set(app);
}

void ScriptHostFixture::TearDown()
{
    // The host goes first, so it never outlives the application it was built over.
    host.reset();
    // The error text lives in CSquirrel, so clearing it keeps one test's error from showing in the
    // next.
    Orvane::CSquirrel::clearErrorText();
    Orvane::CApp::set(nullptr);
    app->release();
    core->release();
}

void ScriptHostFixture::writeFile(const std::string& path, const std::string& text)
{
    dir.write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void ScriptHostFixture::writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    dir.write(path, bytes);
}

Orvane::CSquirrel& ScriptHostFixture::startHost()
{
    host = std::make_unique<Orvane::CSquirrel>(Orvane::engineScriptRegistrations(), app);
    host->setPrintCallback(&capturePrint);
    host->setMainScriptPath("media/script/main.nut");
    return *host;
}

std::string RunSnippet(HSQUIRRELVM vm, const std::string& source)
{
    const SQInteger top = sq_gettop(vm);
    std::string error;
    if (SQ_FAILED(sq_compilebuffer(vm, source.c_str(), SQInteger(source.size()), "snippet", SQFalse)))
        error = "compile error";
    else
    {
        sq_pushroottable(vm);
        // This passes one argument, the root table as this, keeps no return value and does not
        // call the error handler.
        if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQFalse)))
        {
            sq_getlasterror(vm);
            const SQChar* text = nullptr;
            error = SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) ? text : "non-string error";
        }
    }
    sq_settop(vm, top);
    return error;
}

std::string ScriptHostFixture::runSnippet(const std::string& source)
{
    return RunSnippet(host->getVM(), source);
}

std::string ScriptHostFixture::eval(const std::string& expression)
{
    output.clear();
    // For example, eval("1 + 2") runs print(1 + 2) and returns "3".
    const std::string error = runSnippet("print(" + expression + ")");
    return error.empty() ? output : "error: " + error;
}

void ScriptTaskFixture::SetUp()
{
    ScriptHostFixture::SetUp();
    core->milliTime = 1000;
    task = new TestTask(log, "MAIN");
    app->taskStack.push_back(task);
    task->setServices(app);
    writeFile("media/script/main.nut", "while (true) Suspend();\n");
    startHost();
}

void ScriptTaskFixture::TearDown()
{
    // The host is destroyed before the task it may reference is taken off the stack and released.
    host.reset();
    app->taskStack.clear();
    if (task)
        task->release();
    ScriptHostFixture::TearDown();
}

std::string ScriptTaskFixture::results()
{
    return eval("SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4");
}

} // namespace OrvaneTest
