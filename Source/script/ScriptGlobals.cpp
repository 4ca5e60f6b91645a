#include "script/ScriptGlobals.h"

#include "core/CTask.h"
#include "core/Services.h"
#include "script/CSquirrel.h"
#include "script/ReferenceTable.h"
#include "script/ScriptMath.h"
#include "script/ScriptStateFile.h"
#include "script/SqPlus.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/SQValueClasses.h"

#include <kavro/PrintableName.h>

#include <cstdio>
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

// A closure that builds or clears the table while a save, a load or a build uses it is refused.
bool tableInUse(CSquirrel& host, const char* function)
{
    if (!host.getReferenceTable().isBusy())
        return false;
    std::fprintf(stderr, "orvane: %s does nothing while the reference table is in use (by SerializeRootTable, "
                 "DeserializeRootTable or CreateReferenceTable: call it after they return)\n", function);
    return true;
}

// A priority closure that fails is told of once per build, its first few failures named.
void reportPriorityFailures(const SQPriorityFailures& failures)
{
    for (const SQPriorityFailure& failure : failures.examples)
        std::fprintf(stderr, "orvane: CreateReferenceTable: the priority function failed: %s, for %s, which a load "
                     "makes after the instances the function answered an integer for\n",
                     failure.error.c_str(), failure.object.c_str());
    if (failures.count > failures.examples.size())
        std::fprintf(stderr, "orvane: CreateReferenceTable: the priority function failed for %u more instances\n",
                     static_cast<unsigned>(failures.count - failures.examples.size()));
}

void CreateReferenceTable(HSQUIRRELVM vm, SquirrelObject priority, SquirrelObject exclusions)
{
    if (CSquirrel* host = CSquirrel::of(vm); host && !tableInUse(*host, "CreateReferenceTable"))
    {
        host->createReferenceTable(priority, exclusions);
        reportPriorityFailures(host->getReferenceTable().priorityFailures());
    }
}

void ClearReferenceTable(HSQUIRRELVM vm)
{
    if (CSquirrel* host = CSquirrel::of(vm); host && !tableInUse(*host, "ClearReferenceTable"))
        host->clearReferenceTable();
}

// The object of the name on the host's top task, whatever its class; null for none.
CTaskObject* findNamedObject(const CSquirrel& host, const char* name)
{
    const Services* services = host.getServices();
    CTask* task = services ? services->getTopTask() : nullptr;
    return task ? task->findTaskObject(name ? name : "") : nullptr;
}

// The named file object on the host's top task while its file is open; null otherwise.
Squirrel::SQFile* findStateFile(const CSquirrel& host, const char* name)
{
    auto* file = dynamic_cast<Squirrel::SQFile*>(findNamedObject(host, name));
    return file && file->getOpenFile() ? file : nullptr;
}

// Why no file object of the name with an open file was found. One name finds one object whatever its class
// (the first made of those alive that hold it), so an object of another class may hold the name.
std::string noStateFileReason(const CSquirrel& host, const char* name)
{
    CTaskObject* named = findNamedObject(host, name);
    if (!named || dynamic_cast<Squirrel::SQFile*>(named))
        return "no SQFile of that name has a file open";
    const std::string owner = SqPlus::ClassTypeBase::scriptClassOf(*named);
    const std::string holder =
        owner.empty() ? std::string("another object's") : SqPlus::WithArticle(owner) + "'s";
    return "the name is " + holder +
           ", and a name finds one object whatever its class (the first made of those alive): give the SQFile "
           "a name no other object holds";
}

// A failed save or load says which file and why, once per failure.
int reportStateFile(int result, bool saving, const std::string& file, const std::string& reason)
{
    if (result < 0)
        std::fprintf(stderr, "orvane: cannot %s the script state %s %s: %s\n", saving ? "save" : "load",
                     saving ? "to" : "from", file.c_str(), reason.c_str());
    return result;
}

int runStateFile(HSQUIRRELVM vm, const char* name, const SquirrelObject& first, const SquirrelObject& second,
                 const SquirrelObject& third, bool saving)
{
    CSquirrel* host = CSquirrel::of(vm);
    Squirrel::SQFile* file = host ? findStateFile(*host, name) : nullptr;
    const std::string named = Kavro::QuotedName(name ? name : "");
    const int failure = saving ? -1 : -2;
    if (!host)
        return reportStateFile(failure, saving, named, "no SQFile of that name has a file open");
    if (!file)
        return reportStateFile(failure, saving, named, noStateFileReason(*host, name));
    const std::string path = Kavro::QuotedName(file->getPath());
    // The running save or load holds the file: another one through it would write or read in its middle.
    if (file->isInStateFileRun())
        return reportStateFile(failure, saving, path, "a save or load through this file is already running");
    // Its code runs as the game's own from here on, and may ask for any folder: see SetSavePathRoot.
    if (Services* services = CSquirrel::servicesOf(vm); services && !saving)
        services->scriptStateLoaded = true;
    Squirrel::SQFile::StateFileRun run(*file, saving);
    ScriptStateFile state(host->getVM(), host->getReferenceTable(), run.getFile());
    int result = saving ? state.save(first.GetObjectHandle(), second.GetObjectHandle())
                        : state.restore(first.GetObjectHandle(), second.GetObjectHandle(), third.GetObjectHandle());
    std::string reason = state.failure();
    // Records the writers meant for this file would now go to another file of that name, or nowhere.
    if (saving && result == 0 && run.lostItsObject())
    {
        result = -1;
        reason = "its SQFile was destroyed while the state was written";
    }
    // A failed save is never closed into place, whichever way its file is closed later.
    if (saving && result < 0)
        run.discardWrites();
    if (saving && result == 0)
        for (const std::string& line : state.gapLines(path))
            std::fprintf(stderr, "%s\n", line.c_str());
    return reportStateFile(result, saving, path, reason);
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
