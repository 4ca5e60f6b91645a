/*
 * Opens a bare Squirrel machine and registers it with SquirrelObject as open. A file-level pointer
 * routes print output to the most recently constructed ScriptMachine. close unregisters the
 * machine before sq_close, and it clears the pointer only if the pointer still names this machine.
 * run compiles source, calls it with the root table and restores the stack top.
 */
#include "ScriptMachine.h"

#include "script/SquirrelObject.h"

#include <cstdarg>
#include <cstdio>

namespace OrvaneTest
{

namespace
{

ScriptMachine* current = nullptr;

void capturePrint(HSQUIRRELVM, const SQChar* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // Prints that arrive while no machine is current are dropped.
    if (current)
        current->output += buffer;
}

} // namespace

ScriptMachine::ScriptMachine()
{
    vm = sq_open(1024);
    sq_setprintfunc(vm, capturePrint);
    Orvane::SquirrelObject::MachineOpened(vm);
    current = this;
}

ScriptMachine::~ScriptMachine()
{
    close();
}

void ScriptMachine::close()
{
    // A second close, or the destructor after an explicit close, does nothing.
    if (!vm)
        return;
    Orvane::SquirrelObject::MachineClosed(vm);
    sq_close(vm);
    vm = nullptr;
    if (current == this)
        current = nullptr;
}

std::string ScriptMachine::run(const std::string& source)
{
    const SQInteger top = sq_gettop(vm);
    std::string error;
    if (SQ_FAILED(sq_compilebuffer(vm, source.c_str(), SQInteger(source.size()), "test", SQFalse)))
        error = "compile error";
    else
    {
        sq_pushroottable(vm);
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

} // namespace OrvaneTest
