#include "script/ScriptGlobals.h"

#include "core/Services.h"
#include "script/CSquirrel.h"
#include "script/ScriptMath.h"
#include "script/ScriptStateFile.h"
#include "script/SqPlus.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/SQValueClasses.h"

#include <string>

namespace Orvane
{

namespace
{

int Import(HSQUIRRELVM vm, const char* file)
{
    CSquirrel* host = CSquirrel::of(vm);
    return host ? host->runFile(file, 0) : -1;
}

std::string PreCompile(const char* source)
{
    std::string text = source;
    CSquirrel::preprocessSource(text, 0);
    return text;
}

int IncludeFile(HSQUIRRELVM vm, const char* file)
{
    CSquirrel* host = CSquirrel::of(vm);
    return host ? host->runFile(file, 1) : -1;
}

// The machine refuses by itself when already suspended or inside a further native call.
SQInteger Suspend(HSQUIRRELVM vm)
{
    return sq_suspendvm(vm);
}

void CreateReferenceTable(HSQUIRRELVM vm, SquirrelObject priority, SquirrelObject exclusions)
{
    if (CSquirrel* host = CSquirrel::of(vm))
        host->createReferenceTable(priority, exclusions);
}

void ClearReferenceTable(HSQUIRRELVM vm)
{
    if (CSquirrel* host = CSquirrel::of(vm))
        host->clearReferenceTable();
}

// The open file of the named file object on the host's top task; null when there is none.
CFile* findStateFile(const CSquirrel& host, const char* name)
{
    const Services* services = host.getServices();
    return services ? Squirrel::SQFile::findOpenFile(services->getTopTask(), name) : nullptr;
}

int runStateFile(HSQUIRRELVM vm, const char* name, const SquirrelObject& first, const SquirrelObject& second,
                 const SquirrelObject& third, bool saving)
{
    CSquirrel* host = CSquirrel::of(vm);
    CFile* file = host ? findStateFile(*host, name) : nullptr;
    if (!host || !file)
        return saving ? -1 : -2;
    ScriptStateFile state(host->getVM(), host->getReferenceTable(), *file);
    return saving ? state.save(first.GetObjectHandle(), second.GetObjectHandle())
                  : state.restore(first.GetObjectHandle(), second.GetObjectHandle(), third.GetObjectHandle());
}

int SerializeRootTable(HSQUIRRELVM vm, const char* name, SquirrelObject infoWriter, SquirrelObject stateWriter,
                       SquirrelObject)
{
    return runStateFile(vm, name, infoWriter, stateWriter, SquirrelObject(), true);
}

int DeserializeRootTable(HSQUIRRELVM vm, const char* name, SquirrelObject creator, SquirrelObject stateReader,
                         SquirrelObject onError)
{
    return runStateFile(vm, name, creator, stateReader, onError, false);
}

} // namespace

void RegisterScriptGlobals(HSQUIRRELVM vm, const ScriptRegistrations& application)
{
    SqPlus::RegisterGlobal(vm, &Import, "Import");
    SqPlus::RegisterGlobal(vm, &PreCompile, "PreCompile");
    SqPlus::RegisterGlobal(vm, &IncludeFile, "IncludeFile");
    SquirrelObject root = RootTable(vm);
    CreateFunction(root, &Suspend, "Suspend", "*");
    SqPlus::RegisterGlobal(vm, &CreateReferenceTable, "CreateReferenceTable");
    SqPlus::RegisterGlobal(vm, &ClearReferenceTable, "ClearReferenceTable");
    SqPlus::RegisterGlobal(vm, &SerializeRootTable, "SerializeRootTable");
    SqPlus::RegisterGlobal(vm, &DeserializeRootTable, "DeserializeRootTable");
    for (ScriptRegistrations::Step step : application.functions)
        step(vm);
    Squirrel::RegisterValueClasses(vm);
    for (ScriptRegistrations::Step step : application.classes)
        step(vm);
    RegisterScriptMathFunctions(vm);
}

} // namespace Orvane
