// What a failed member lookup looked into, for hosts that name it in their error reports.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// When the value at idx is the error "the index '...' does not exist" that v's machine (any of its threads)
// raised last, pushes the key (null unless a string) and then the value it was looked up in, and returns
// SQ_OK. That value is known where a script read, called or set a member; it is null elsewhere, and once
// the value is gone (it is held weakly). Otherwise pushes nothing and returns SQ_ERROR, leaving the last
// error as it was.
SQUIRREL_API SQRESULT sq_getindexerror(HSQUIRRELVM v, SQInteger idx);

#ifdef __cplusplus
} /*extern "C"*/
#endif
