/*
 * Opens script machines with the standard libraries and makes values on a machine by pushing them,
 * taking a counted handle to the top of the stack and popping it, so each helper leaves the stack
 * as it found it. Each opened machine is kept in a static list, and at process exit that list's
 * destructor marks the machine closed for SquirrelObject before closing it.
 */
#include "script/SquirrelVM.h"

#include "script/SquirrelError.h"

#include <sqstdaux.h>
#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Orvane
{

namespace
{

void printToStandardOutput(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

// Machines the framework opened itself; closed when the process ends.
struct OwnedMachines
{
    std::vector<HSQUIRRELVM> list;
    ~OwnedMachines()
    {
        for (HSQUIRRELVM vm : list)
        {
            // Marking the machine first means handles destroyed after this point release nothing
            // into the freed machine.
            SquirrelObject::MachineClosed(vm);
            sq_close(vm);
        }
    }
};

OwnedMachines& ownedMachines()
{
    // Made on first use; at exit it is destroyed in reverse order of construction, after any
    // static built later than it.
    static OwnedMachines machines;
    return machines;
}

// The value just pushed on vm, popped.
SquirrelObject takeTop(HSQUIRRELVM vm)
{
    SquirrelObject value;
    // The handle takes its own reference before the pop, so the value outlives its stack slot.
    value.AttachToStackObject(vm, -1);
    sq_poptop(vm);
    return value;
}

} // namespace

HSQUIRRELVM OpenStandardMachine()
{
    HSQUIRRELVM vm = sq_open(1024);
    if (!vm)
        return nullptr;
    sq_setprintfunc(vm, printToStandardOutput);
    // The standard libraries register into the table on top of the stack, which is why the root
    // table is pushed before them and popped after.
    sq_pushroottable(vm);
    sqstd_register_iolib(vm);
    sqstd_register_bloblib(vm);
    sqstd_register_mathlib(vm);
    sqstd_register_stringlib(vm);
    sqstd_seterrorhandlers(vm);
    sq_poptop(vm);
    ownedMachines().list.push_back(vm);
    SquirrelObject::MachineOpened(vm);
    return vm;
}

SquirrelObject RootTable(HSQUIRRELVM vm)
{
    sq_pushroottable(vm);
    return takeTop(vm);
}

SquirrelObject NewTable(HSQUIRRELVM vm)
{
    sq_newtable(vm);
    return takeTop(vm);
}

SquirrelObject NewArray(HSQUIRRELVM vm, SQInteger size)
{
    sq_newarray(vm, size);
    return takeTop(vm);
}

SquirrelObject CreateFunction(SquirrelObject& table, SQFUNCTION func, const SQChar* name, const SQChar* typeMask)
{
    // Example: mask "ii" gives "t|y|xii", 7 characters; a mask longer than 58 characters does not
    // fit the 64-byte buffer and throws. With a '*' mask the buffer stays unwritten and is never
    // read.
    char mask[64];
    if (!typeMask)
        std::snprintf(mask, sizeof mask, "t|y|x");
    else if (typeMask[0] != '*')
    {
        const int length = std::snprintf(mask, sizeof mask, "t|y|x%s", typeMask);
        if (length < 0 || size_t(length) >= sizeof mask)
            throw SquirrelError("CreateFunction: typeMask string too long.");
    }
    HSQUIRRELVM machine = table.GetVM();
    // Restoring this top also removes the table that stays under the new slot.
    const SQInteger top = sq_gettop(machine);
    table.Push();
    sq_pushstring(machine, name, -1);
    sq_newclosure(machine, func, 0);
    sq_setnativeclosurename(machine, -1, name);
    if (!typeMask || typeMask[0] != '*')
        sq_setparamscheck(machine, SQ_MATCHTYPEMASKSTRING, mask);
    SquirrelObject function;
    // Referenced before sq_newslot pops the name and the closure, which leaves only the table,
    // found at -3 until then.
    function.AttachToStackObject(machine, -1);
    sq_newslot(machine, -3, SQFalse);
    sq_settop(machine, top);
    return function;
}

} // namespace Orvane
