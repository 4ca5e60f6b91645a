// A string's text as C code reads it, for libraries that treat strings as C strings.
#pragma once

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

// The string at idx, and the length of its text up to its first zero byte (the whole string when it holds
// none). The length is found once per string and kept, so asking again costs nothing however long the
// string is. SQ_ERROR when the value is not a string.
SQUIRREL_API SQRESULT sq_getstringtext(HSQUIRRELVM v, SQInteger idx, const SQChar **text, SQInteger *textlen);

#ifdef __cplusplus
} /*extern "C"*/
#endif
