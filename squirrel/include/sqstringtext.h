// A string's text as C code reads it, for libraries that treat strings as C strings.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// The text of the string at idx that starts at byte offset `from`, and its length up to the first zero byte at
// or after it (the rest of the string when there is none). What is found is kept with the string, so a caller
// walking a long string by offsets pays for measuring it about once. SQ_ERROR (and the error set) when the value
// is not a string or `from` lies outside 0 to its length.
SQUIRREL_API SQRESULT sq_getstringtext(HSQUIRRELVM v, SQInteger idx, SQInteger from, const SQChar **text,
                                       SQInteger *textlen);

#ifdef __cplusplus
} /*extern "C"*/
#endif
