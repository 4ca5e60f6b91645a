/*
 * Owns one Squirrel machine for the engine: builds it with the standard libraries, engine globals
 * and registrations, runs the main script from the frame loop, and tears it down. initVM and
 * closeVM bracket the machine's life, and reset runs both, replaying remembered registrations into
 * the new machine. update loads and runs the main script on the first call and wakes it after each
 * suspension, mapping the machine's state to runState. A watchdog, timed from the start of each
 * update, reports a script that has not returned, and a root-table closure serves as the runtime
 * error handler.
 */
#include "script/CSquirrel.h"

#include "script/ReferenceTable.h"

#include "core/Services.h"

#include "script/IScriptHostApplication.h"
#include "script/SqPlus.h"
#include "script/SquirrelCall.h"
#include "script/SquirrelError.h"
#include "script/SquirrelVM.h"

#include <kavro/PrintableName.h>

#include <sqstdblob.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace Orvane
{

namespace
{

// One root-table variable name per mathValues slot, bound in index order by bindMathValues.
constexpr const char* MathValueNames[CSquirrel::MathValueCount] = {
    "SQMATH_V3_1_X", "SQMATH_V3_1_Y", "SQMATH_V3_1_Z", "SQMATH_V3_2_X", "SQMATH_V3_2_Y", "SQMATH_V3_2_Z",
    "SQMATH_Q_1_X",  "SQMATH_Q_1_Y",  "SQMATH_Q_1_Z",  "SQMATH_Q_1_W",  "SQMATH_Q_2_X",  "SQMATH_Q_2_Y",
    "SQMATH_Q_2_Z",  "SQMATH_Q_2_W",  "SQMATH_RET_1",  "SQMATH_RET_2",  "SQMATH_RET_3",  "SQMATH_RET_4",
    "SQMATH_RET_5",  "SQMATH_RET_6",  "SQMATH_RET_7",  "SQMATH_RET_8",  "SQMATH_RET_9",  "SQMATH_RET_10",
    "SQMATH_RET_11", "SQMATH_RET_12", "SQMATH_RET_13", "SQMATH_RET_14", "SQMATH_RET_15", "SQMATH_RET_16",
};

// Installed when no print callback is set, so script print output is dropped.
void discardPrint(HSQUIRRELVM, const SQChar*, ...) {}

// Body of the debug hook; it does nothing and returns 0.
SQInteger ignoreDebugEvent(HSQUIRRELVM)
{
    return 0;
}

// The system library's time() and date() read the engine's date, so that they follow the fixed clock.
SQInteger engineCalendarSeconds(HSQUIRRELVM vm)
{
    // Without a core the host clock is used. With one, the engine's system time is divided by 1000
    // into seconds.
    const Services* services = CSquirrel::servicesOf(vm);
    return coreOf(services) ? SQInteger(systemTimeOf(services) / 1000) : SQInteger(std::time(nullptr));
}

} // namespace

CSquirrel::CSquirrel(ScriptRegistrations registrations, Services* services)
    : applicationRegistrations(std::move(registrations)), services(services), referenceTable(std::make_unique<ReferenceTable>())
{
    initVM();
}

CSquirrel::~CSquirrel()
{
    closeVM();
}

CSquirrel* CSquirrel::of(HSQUIRRELVM vm)
{
    // initVM stores this object as the machine's foreign pointer, so a callback holding only the
    // machine finds its host; a null machine gives null.
    return vm ? static_cast<CSquirrel*>(sq_getforeignptr(vm)) : nullptr;
}

Services* CSquirrel::servicesOf(HSQUIRRELVM vm)
{
    CSquirrel* host = of(vm);
    return host ? host->services : nullptr;
}

void CSquirrel::initVM()
{
    // 8192 is the machine's initial stack size.
    vm = sq_open(8192);
    if (!vm)
        return;
    // Checked about every 65,536 backward jumps and calls: a fraction of a millisecond of script.
    sq_setwatchdog(vm, &CSquirrel::watchdog, 65536, this);
    sq_setforeignptr(vm, this);
    // The stall clock starts here as well, so the watchdog measures from machine creation until
    // the first update resets it.
    frameEntered = std::chrono::steady_clock::now();
    SquirrelObject::MachineOpened(vm);
    // Handlers go in both first and last. The final call puts a caller's print callback back over
    // the discardPrint set just before it.
    installPrintAndCompileHandlers();
    // The root table stays at stack position 1 of the outermost frame for the machine's life.
    sq_pushroottable(vm);
    sqstd_register_bloblib(vm);
    sqstd_register_systemlib(vm);
    sqstd_setcalendarclock(vm, &engineCalendarSeconds);
    sqstd_register_mathlib(vm);
    sqstd_register_stringlib(vm);
    bindMathValues();
    RegisterScriptGlobals(vm, applicationRegistrations);
    if (afterInitHook)
        afterInitHook(vm);
    // Registrations already run by runRegistrations are replayed, so a reset machine gets the same
    // classes again.
    for (Registration registration : rememberedRegistrations)
        registration(vm);
    // A native closure returning 0 becomes the debug hook.
    sq_newclosure(vm, &ignoreDebugEvent, 0);
    sq_setdebughook(vm);
    // Any print callback is reinstated afterwards by installPrintAndCompileHandlers.
    sq_setprintfunc(vm, &discardPrint);
    installErrorHandler();
    installPrintAndCompileHandlers();
    runState = NotStarted;
}

void CSquirrel::installPrintAndCompileHandlers()
{
    sq_setcompilererrorhandler(vm, &CSquirrel::onCompileError);
    if (printCallback)
        sq_setprintfunc(vm, printCallback);
}

void CSquirrel::installErrorHandler()
{
    // Stores the handler closure as a root slot and reads it back to keep a referenced handle in
    // engineErrorHandler. It then makes that closure the machine's error handler and restores the
    // stack to its starting top.
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, "___MyErrorHandler", -1);
    sq_newclosure(vm, &CSquirrel::reportRuntimeError, 0);
    sq_setnativeclosurename(vm, -1, "___MyErrorHandler");
    sq_newslot(vm, -3, SQFalse);
    sq_pushstring(vm, "___MyErrorHandler", -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2)))
    {
        sq_getstackobj(vm, -1, &engineErrorHandler);
        // This reference is dropped in closeVM.
        sq_addref(vm, &engineErrorHandler);
        sq_seterrorhandler(vm);
    }
    sq_settop(vm, top);
}

bool CSquirrel::engineReportsErrors() const
{
    // The current handler is compared with the stored one by type and pointer, so a script that
    // replaced the handler makes this false.
    sq_geterrorhandler(vm);
    HSQOBJECT handler;
    sq_getstackobj(vm, -1, &handler);
    sq_poptop(vm);
    return handler._type == engineErrorHandler._type &&
           handler._unVal.pRefCounted == engineErrorHandler._unVal.pRefCounted;
}

void CSquirrel::bindMathValues()
{
    SquirrelObject root = RootTable(vm);
    for (int i = 0; i < MathValueCount; ++i)
    {
        // Each slot is zeroed and bound by address, so script reads and writes go straight to
        // mathValues.
        mathValues[i] = 0.0f;
        SqPlus::RegisterTableVariable(root, &mathValues[i], MathValueNames[i]);
    }
}

void CSquirrel::closeVM()
{
    // runState becomes Finished even when there is no machine.
    runState = Finished;
    if (!vm)
        return;
    // The reference table is cleared first, while the machine still exists.
    referenceTable->clear();
    sq_release(vm, &engineErrorHandler);
    sq_resetobject(&engineErrorHandler);
    sq_collectgarbage(vm);
    SquirrelObject::MachineClosed(vm);
    sq_close(vm);
    vm = nullptr;
}

void CSquirrel::reset()
{
    // The application lets go of its script objects before the machine holding them closes.
    if (application)
        application->releaseScriptObjects();
    closeVM();
    initVM();
}

void CSquirrel::setPrintCallback(SQPRINTFUNCTION callback)
{
    printCallback = callback;
    // A null callback restores discardPrint. The callback is kept so that initVM installs it into
    // later machines.
    if (vm)
        sq_setprintfunc(vm, callback ? callback : &discardPrint);
}

bool CSquirrel::runLoadedClosure()
{
    // Expects the compiled closure on top, pushes the root table as this, and calls it with no
    // return value, raising errors. The closure stays on the stack, which is why callers reset the
    // top.
    sq_pushroottable(vm);
    return SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
}

void CSquirrel::watchdog(HSQUIRRELVM thread, SQUserPointer self)
{
    auto* host = static_cast<CSquirrel*>(self);
    // One report per update: stallReported stays set until update clears it.
    if (host->stallReported || std::chrono::steady_clock::now() - host->frameEntered < host->stallReportTime)
        return;
    host->stallReported = true;
    SQStackInfos info{};
    const bool known = SQ_SUCCEEDED(sq_stackinfos(thread, 0, &info)) && info.source;
    std::fprintf(stderr, "The script has not returned to the frame loop for %lld ms: %s line %lld\n",
                 static_cast<long long>(host->stallReportTime.count()),
                 known ? Kavro::ShownName(info.source).c_str() : "?", static_cast<long long>(known ? info.line : 0));
}

int CSquirrel::update()
{
    if (!vm)
        return runState;
    frameEntered = std::chrono::steady_clock::now();
    stallReported = false;
    // failed marks a call that failed. Together with any error text, it sends runState back to
    // NotStarted, so the next update loads and runs the main script anew.
    bool failed = false;
    try
    {
        if (runState == NotStarted)
        {
            const SQInteger top = sq_gettop(vm);
            // A load result below 0 counts as not loaded. A load failure is not a failed call; its
            // report comes from the error text.
            mainLoaded = loadScript(mainScriptPath.c_str(), 0) >= 0;
            // The error text length before the call lets reportFailedCall tell which text the call
            // added.
            const size_t reported = getErrorText().size();
            failed = mainLoaded && !runLoadedClosure();
            if (failed)
                reportFailedCall(reported, "the main script " + mainScriptPath);
            // A main script that suspended itself keeps its frame: cutting the stack back would
            // wipe the locals of the function waiting to be resumed.
            if (sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED)
                sq_settop(vm, top);
        }
        else if (runState == Suspended)
        {
            const size_t reported = getErrorText().size();
            // Resumes the suspended main script from where it yielded.
            failed = SQ_FAILED(sq_wakeupvm(vm, SQTrue, SQTrue, SQTrue, SQFalse));
            if (failed)
                reportFailedCall(reported, "the main script " + mainScriptPath);
        }
        else
            return runState;
    }
    catch (const SquirrelError&)
    {
        // A compile error: its report is in the error text.
    }
    // A failed call ends the script as failed whatever the text holds: never as a return.
    if (failed || !getErrorText().empty())
        runState = NotStarted;
    else if (sq_getvmstate(vm) == SQ_VMSTATE_SUSPENDED)
        runState = Suspended;
    else if (sq_getvmstate(vm) == SQ_VMSTATE_RUNNING)
        runState = Running;
    else
        runState = Finished;
    // Suspended means the next update wakes the script; Running and Finished are returned as they
    // stand.
    return runState;
}

int CSquirrel::runFile(const char* name, int rewriteFunctions)
{
    // Returns -1 only when loading fails; a run that fails still returns 0 after its report.
    const SQInteger top = sq_gettop(vm);
    if (loadScript(name, rewriteFunctions) < 0)
        return -1;
    const size_t reported = getErrorText().size();
    if (!runLoadedClosure())
    {
        reportFailedCall(reported, "the file " + scriptPathOf(name));
        // A second entry, from the frame of the call that ran the file, names it.
        if (engineReportsErrors())
            reportRuntimeError(vm);
    }
    // The stack returns to its top before the load, dropping the closure and any leftovers, before
    // garbage is collected.
    sq_settop(vm, top);
    sq_collectgarbage(vm);
    return 0;
}

int CSquirrel::callScriptFunction(const SquirrelObject& self, const SquirrelObject& closure)
{
    const size_t reported = getErrorText().size();
    try
    {
        SquirrelCall call(vm);
        const bool begun = self.IsNull() ? call.Begin(closure) : call.Begin(closure, self);
        if (!begun)
            return -1;
        call.End();
        return 0;
    }
    catch (const SquirrelError&)
    {
        // Only a thrown SquirrelError is reported; a Begin that fails returns -1 without a report.
        reportFailedCall(reported, "a function the engine called back (the close callback)");
        return -1;
    }
}

int CSquirrel::runRegistrations()
{
    // Pending registrations run on the live machine. They then join the remembered ones without
    // duplicates, so initVM replays each once after a reset.
    for (Registration registration : pendingRegistrations)
        registration(vm);
    for (Registration registration : pendingRegistrations)
    {
        if (std::find(rememberedRegistrations.begin(), rememberedRegistrations.end(), registration) ==
            rememberedRegistrations.end())
            rememberedRegistrations.push_back(registration);
    }
    pendingRegistrations.clear();
    return 0;
}

SquirrelObject CSquirrel::getRootTable() const
{
    return RootTable(vm);
}

SquirrelObject CSquirrel::createArray(SQInteger size) const
{
    return NewArray(vm, size);
}

SquirrelObject CSquirrel::createTable() const
{
    return NewTable(vm);
}

void CSquirrel::createReferenceTable(const SquirrelObject& priority, const SquirrelObject& exclusions)
{
    // Nothing is built without a machine or while the table is busy.
    if (!vm || referenceTable->isBusy())
        return;
    HSQOBJECT root;
    // The root table handle is read off the stack and popped, leaving the stack as it was.
    sq_pushroottable(vm);
    sq_getstackobj(vm, -1, &root);
    sq_pop(vm, 1);
    referenceTable->build(vm, root, priority.GetObjectHandle(), exclusions.GetObjectHandle());
}

void CSquirrel::clearReferenceTable()
{
    // A busy table is left untouched rather than cleared.
    if (!referenceTable->isBusy())
        referenceTable->clear();
}

} // namespace Orvane
