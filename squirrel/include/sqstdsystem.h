/* Standard library: environment, clock, date and file-system helpers. */
#ifndef SQSTDSYSTEM_H
#define SQSTDSYSTEM_H

#include <squirrel.h>

#ifdef __cplusplus
extern "C" {
#endif

SQUIRREL_API SQInteger sqstd_register_systemlib(HSQUIRRELVM v);

/* The calendar time (seconds since 1970-01-01 UTC) that time() and date() read on this machine, so that a
   host with a clock of its own (a fixed test clock) gives it to its scripts. Null: the system's clock. */
typedef SQInteger (*SQCALENDARCLOCK)(HSQUIRRELVM v);
SQUIRREL_API void sqstd_setcalendarclock(HSQUIRRELVM v, SQCALENDARCLOCK clock);

#ifdef __cplusplus
}
#endif

#endif
