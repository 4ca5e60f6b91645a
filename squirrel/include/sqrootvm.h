// The machine a thread belongs to, for hosts that keep handles to values read on a coroutine's thread.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// The machine sq_open made, which every thread made from it shares and which outlives them all.
SQUIRREL_API HSQUIRRELVM sq_getrootvm(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif
