/*
 * Fetches the machine's last error and pops it again, leaving the stack as it was.
 */
#include "script/SquirrelError.h"

namespace Orvane
{

SquirrelError SquirrelError::LastErrorOf(HSQUIRRELVM vm)
{
    SquirrelError error;
    if (!vm)
        return error;
    sq_getlasterror(vm);
    const SQChar* text = nullptr;
    if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &text)))
        error.desc = text;
    sq_poptop(vm);
    return error;
}

} // namespace Orvane
