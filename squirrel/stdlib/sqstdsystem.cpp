/*
 * Registers Squirrel functions for environment lookup, shell commands, processor and calendar
 * time, breaking a time into date fields, and removing and renaming files. Calendar time goes
 * through now(). now() asks the registry for a host clock stored by sqstd_setcalendarclock and
 * falls back to std::time when none is stored, so time() and a date() with no arguments both
 * follow whatever clock the host installed. Each function reads its arguments from stack index 2
 * onward, index 1 being the receiver. Each returns 1 when it pushed a result, 0 when it pushed
 * none, or the result of sq_throwerror on failure.
 */
#include <sqstdsystem.h>

#include "sqstdstream.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const SQChar *stringArg(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar *s = nullptr;
    sq_getstring(v, idx, &s);
    return s;
}

SQInteger sys_getenv(HSQUIRRELVM v)
{
    // An unset variable pushes nothing and returns 0, so the script gets null.
    const SQChar *value = std::getenv(stringArg(v, 2));
    if (!value)
        return 0;
    sq_pushstring(v, value, -1);
    return 1;
}

SQInteger sys_system(HSQUIRRELVM v)
{
    const SQChar *cmd = nullptr;
    if (SQ_FAILED(sq_getstring(v, 2, &cmd)))
        return sq_throwerror(v, "wrong param");
    // The exit status from std::system is pushed unchanged as an integer.
    sq_pushinteger(v, std::system(cmd));
    return 1;
}

SQInteger sys_clock(HSQUIRRELVM v)
{
    // Processor time in seconds: 250000 ticks with a CLOCKS_PER_SEC of 1000000 give 0.25.
    sq_pushfloat(v, static_cast<SQFloat>(std::clock()) / static_cast<SQFloat>(CLOCKS_PER_SEC));
    return 1;
}

// The registry slot holding the host's calendar clock.
constexpr const SQChar *CalendarClockKey = "std_calendar_clock";

// Returns the host clock stored in the registry, or null when the slot is absent; the stack top is
// restored so the caller sees no leftover pushes.
SQCALENDARCLOCK calendarClock(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    SQUserPointer clock = nullptr;
    sq_pushregistrytable(v);
    sq_pushstring(v, CalendarClockKey, -1);
    if (SQ_SUCCEEDED(sq_rawget(v, -2)))
        sq_getuserpointer(v, -1, &clock);
    sq_settop(v, top);
    return reinterpret_cast<SQCALENDARCLOCK>(clock);
}

std::time_t now(HSQUIRRELVM v)
{
    const SQCALENDARCLOCK clock = calendarClock(v);
    return clock ? static_cast<std::time_t>(clock(v)) : std::time(nullptr);
}

SQInteger sys_time(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(now(v)));
    return 1;
}

SQInteger sys_remove(HSQUIRRELVM v)
{
    if (std::remove(stringArg(v, 2)) != 0)
        return sq_throwerror(v, "remove() failed");
    return 0;
}

SQInteger sys_rename(HSQUIRRELVM v)
{
    if (std::rename(stringArg(v, 2), stringArg(v, 3)) != 0)
        return sq_throwerror(v, "rename() failed");
    return 0;
}

void setIntegerSlot(HSQUIRRELVM v, const SQChar *name, SQInteger value)
{
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, value);
    sq_newslot(v, -3, SQFalse);
}

SQInteger sys_date(HSQUIRRELVM v)
{
    std::time_t t = now(v);
    // With no arguments the current time is broken down as local time; a second argument replaces
    // the time, and a third picks the conversion, where only 'u' selects UTC and any other value
    // selects local time.
    SQInteger format = 'l';
    SQInteger top = sq_gettop(v);
    if (top > 1) {
        SQInteger it = 0;
        sq_getinteger(v, 2, &it);
        t = static_cast<std::time_t>(it);
        if (top > 2)
            sq_getinteger(v, 3, &format);
    }
    std::tm date{};
    bool ok = format == 'u' ? gmtime_r(&t, &date) != nullptr : localtime_r(&t, &date) != nullptr;
    if (!ok)
        return sq_throwerror(v, "crt api failure");
    sq_newtable(v);
    setIntegerSlot(v, "sec", date.tm_sec);
    setIntegerSlot(v, "min", date.tm_min);
    setIntegerSlot(v, "hour", date.tm_hour);
    setIntegerSlot(v, "day", date.tm_mday);
    // month is 0 to 11, as tm_mon gives it, while year adds 1900 to tm_year to give the full year.
    setIntegerSlot(v, "month", date.tm_mon);
    setIntegerSlot(v, "year", date.tm_year + 1900);
    setIntegerSlot(v, "wday", date.tm_wday);
    setIntegerSlot(v, "yday", date.tm_yday);
    return 1;
}

// Each entry gives the script name, the native function, the parameter count including the
// receiver, and a type mask; the all-null entry ends the list for the register loop.
const SQRegFunction kSystemFunctions[] = {
    {"getenv", sys_getenv, 2, ".s"},
    {"system", sys_system, 2, ".s"},
    {"date", sys_date, -1, ".nn"},
    {"clock", sys_clock, 1, nullptr},
    {"time", sys_time, 1, nullptr},
    {"remove", sys_remove, 2, ".s"},
    {"rename", sys_rename, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// Adds each entry before the null-named sentinel to the object at the stack top, then returns 1.
extern "C" SQInteger sqstd_register_systemlib(HSQUIRRELVM v)
{
    for (const SQRegFunction *f = kSystemFunctions; f->name; ++f)
        sqstdRegisterFunction(v, -1, *f, true);
    return 1;
}

// Stores the clock as a user pointer under the registry key, and the stack top is restored
// afterwards; a null clock makes now() fall back to std::time.
extern "C" void sqstd_setcalendarclock(HSQUIRRELVM v, SQCALENDARCLOCK clock)
{
    const SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, CalendarClockKey, -1);
    sq_pushuserpointer(v, reinterpret_cast<SQUserPointer>(clock));
    sq_rawset(v, -3);
    sq_settop(v, top);
}
