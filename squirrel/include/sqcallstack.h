// A call stack and its frames' locals walked in one pass, for hosts that report them.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// How many call frames v holds: sq_stackinfos answers for levels 0 to this less one.
SQUIRREL_API SQInteger sq_getcallstacksize(HSQUIRRELVM v);

// Pushes the next local of the frame at level (0 the innermost) after *cursor, returns its name and moves
// *cursor past it; nullptr, pushing nothing, when none is left or the frame is not a script's. A walk starts
// with *cursor at 0 and meets the locals in the order sq_getlocal numbers them, reading each of the function's
// records once, where asking sq_getlocal for each index reads them all again from the first.
SQUIRREL_API const SQChar *sq_nextlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger *cursor);

#ifdef __cplusplus
} /*extern "C"*/
#endif
