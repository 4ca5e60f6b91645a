// Saving and restoring a machine's script state. The host owns a reference table (the index of
// every object a saved state holds, built from the root table) and hands the runtime a stream to
// write the state to or read it from; the runtime keeps the format to itself.
#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of a state file, as the host stores them.
class SQStateStream {
public:
    // The bytes moved, fewer at an error or the end.
    virtual std::size_t read(void *buffer, std::size_t size) = 0;
    virtual std::size_t write(const void *buffer, std::size_t size) = 0;
    virtual bool flush() = 0;
    // Positions count from the start; tell() answers -1 when the position is unknown.
    virtual bool seek(std::int64_t position) = 0;
    virtual std::int64_t tell() = 0;
    virtual std::int64_t size() = 0;
    // Why a write failed, in words for a game's author; empty when the stream cannot tell.
    virtual std::string writeError() { return {}; }

protected:
    ~SQStateStream() = default;
};

// The index of the objects a saved state contains: strings first, then function prototypes,
// instances by the script's priority, the other objects, weak references, the root table last.
// While it holds objects of a machine, that machine's collector treats them as reachable; it must
// be cleared or deleted before the machine is closed.
class SQReferenceTable;
typedef SQReferenceTable *HSQREFTABLE;

SQUIRREL_API HSQREFTABLE sq_newreftable();
SQUIRREL_API void sq_deletereftable(HSQREFTABLE table);
// Everything reachable from root. Instances are ordered by what priority (a script closure)
// returns for them; the elements of exclusions (an array), and what only they reach, stay out.
SQUIRREL_API void sq_buildreftable(HSQREFTABLE table, HSQUIRRELVM v, const HSQOBJECT *root,
                                   const HSQOBJECT *priority, const HSQOBJECT *exclusions);
SQUIRREL_API void sq_clearreftable(HSQREFTABLE table);
// True while the table is built, or a state is written or read with it: script closures called
// then must leave it alone.
SQUIRREL_API SQBool sq_isreftablebusy(HSQREFTABLE table);
SQUIRREL_API std::uint32_t sq_reftablesize(HSQREFTABLE table);
// The entry's value, held by the table (null out of range).
SQUIRREL_API HSQOBJECT sq_reftableget(HSQREFTABLE table, std::int64_t index);
// The object's position, -1 when the table does not hold it.
SQUIRREL_API std::int32_t sq_reftableindexof(HSQREFTABLE table, const HSQOBJECT *value);

// What the host calls an instance (an engine object's script name), for the messages of a failed save or
// load; empty when it has no name for it.
typedef std::string (*SQINSTANCELABEL)(HSQUIRRELVM v, const HSQOBJECT &instance);
SQUIRREL_API void sq_setinstancelabel(HSQREFTABLE table, SQINSTANCELABEL label);

// Writes every object of the table with its contents. infoWriter (given an instance) writes what
// recreates it and stateWriter its state, both through the same stream's file; the stream is
// brought up to date before either runs. 0 done, -1 failed (what was written stays written).
SQUIRREL_API SQInteger sq_savestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream,
                                    const HSQOBJECT *infoWriter, const HSQOBJECT *stateWriter);
// Reads a state back into the table, creator making each instance and stateReader (given it)
// reading its state: every count, index and type is checked against the bytes
// left and the objects read so far, function code against its digest and the loader's checks, and
// each function against its parent before either can run (the creator and stateReader may reach
// them mid-load). One table only may be the root table. A table loads whole however its keys collide
// in the chains of their hash (a key given twice keeps the later value), at a cost linear in its slots.
// 0 done; -2 a bad section or contents record; -1 a bad creation record or a lost instance; or the
// smallest negative result of onError for the instances whose state could not be read.
SQUIRREL_API SQInteger sq_restorestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream,
                                       const HSQOBJECT *creator, const HSQOBJECT *stateReader,
                                       const HSQOBJECT *onError);
// Why the last sq_savestate or sq_restorestate with the table failed, in words for a game's author
// (what was being read or written, and where); empty after one that succeeded. Valid until the next.
SQUIRREL_API const SQChar *sq_statefailure(HSQREFTABLE table);
