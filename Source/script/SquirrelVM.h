#pragma once

#include "script/SquirrelObject.h"

#include <squirrel.h>

namespace Orvane
{

// Values the binding framework and the engine make on a given machine (a thread's values belong to its main
// machine).

// Opens a machine with the standard libraries and a print function to standard output; it is closed at process
// exit. Null when opening fails.
HSQUIRRELVM OpenStandardMachine();

SquirrelObject RootTable(HSQUIRRELVM vm);
SquirrelObject NewTable(HSQUIRRELVM vm);
SquirrelObject NewArray(HSQUIRRELVM vm, SQInteger size);
// Registers func under name in table, on the table's machine. No mask: this only ("t|y|x"); a mask starting
// with '*': no parameter check; otherwise "t|y|x" followed by the mask.
SquirrelObject CreateFunction(SquirrelObject& table, SQFUNCTION func, const SQChar* name,
                              const SQChar* typeMask = nullptr);

} // namespace Orvane
