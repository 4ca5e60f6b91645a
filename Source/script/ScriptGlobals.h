#pragma once

#include <squirrel.h>

#include <vector>

namespace Orvane
{

// What the application registers into every new machine beside the framework's own globals, each list in
// its order: its global functions before the value classes, its script classes after them.
struct ScriptRegistrations
{
    using Step = void (*)(HSQUIRRELVM);
    std::vector<Step> functions;
    std::vector<Step> classes;
};

// The framework's globals, the application's functions, the value classes, the application's classes and
// the math functions, registered into vm; run by the host for every new machine.
void RegisterScriptGlobals(HSQUIRRELVM vm, const ScriptRegistrations& application);

} // namespace Orvane
