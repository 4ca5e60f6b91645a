// What a failed member lookup looked into, for hosts that name it in their error reports.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// When the value at idx is the error that v's machine (any of its threads) last raised for a missing key
// while a script read, called or set a member ("the index '...' does not exist"), pushes the key (null
// unless a string) and then the value it was looked up in (null once that value is gone) and returns
// SQ_OK. Otherwise pushes nothing and returns SQ_ERROR, leaving the last error as it was.
SQUIRREL_API SQRESULT sq_getindexerror(HSQUIRRELVM v, SQInteger idx);

#ifdef __cplusplus
} /*extern "C"*/
#endif
