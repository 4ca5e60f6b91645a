// Saving and restoring a machine's script state. The host owns a reference table (the index of
// every object a saved state holds, built from the root table) and hands the runtime a stream to
// write the state to or read it from; the runtime keeps the format to itself.
#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// returns for them; the elements of exclusions (an array), and what only they reach, stay out. A string
// among them leaves nothing out: one string stands for the same characters wherever they are held.
SQUIRREL_API void sq_buildreftable(HSQREFTABLE table, HSQUIRRELVM v, const HSQOBJECT *root,
                                   const HSQOBJECT *priority, const HSQOBJECT *exclusions);

// The instances for which the priority closure of the table's last build raised an error, for the host to
// tell the game's author: the first few with the error and the object ("object 5 of 40 (instance of class
// Character)"), and how many in all. Each is ordered as when the closure answers anything but an integer:
// after the instances it numbered, among the other objects. Valid until the table's next build or clear.
struct SQPriorityFailure {
    std::string error;
    std::string object;
};
struct SQPriorityFailures {
    static constexpr std::uint32_t Examples = 3;
    std::vector<SQPriorityFailure> examples;
    std::uint32_t count = 0;
};
SQUIRREL_API const SQPriorityFailures *sq_priorityfailures(HSQREFTABLE table);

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
// How many bytes an instance keeps outside its fields (a blob's), which a save holds only as far as the
// state writer writes them: the host's answer, asked for an instance whose state writer wrote nothing.
typedef std::uint64_t (*SQINSTANCEBYTES)(HSQUIRRELVM v, const HSQOBJECT &instance);
SQUIRREL_API void sq_setinstancebytes(HSQREFTABLE table, SQINSTANCEBYTES bytes);

// Writes every object of the table with its contents. infoWriter (given an instance) writes what
// recreates it and stateWriter its state, both through the same stream's file; the stream is
// brought up to date before either runs. 0 done, -1 failed (what was written stays written). Written
// from a table a load left (which names none of the machine's objects), the state holds nothing, as from
// an empty table.
SQUIRREL_API SQInteger sq_savestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream,
                                    const HSQOBJECT *infoWriter, const HSQOBJECT *stateWriter);
// Reads a state back into the table, creator making each instance and stateReader (given it)
// reading its state: every count, index and type is checked against the bytes
// left and the objects read so far, function code against its digest and the loader's checks, and
// each function against its parent before either can run (the creator and stateReader may reach
// them mid-load). One table only may be the root table. A table loads whole however its keys collide
// in the chains of their hash (a key given twice keeps the later value), at a cost linear in its slots.
// 0 done; -2 a bad section or contents record; -1 a bad creation record or a lost instance (one whose state
// could not be read, without an onError or with one that failed itself); or the smallest negative result of
// onError for the instances whose state could not be read. A weak reference is made to its target wherever in
// the table the target lies.
SQUIRREL_API SQInteger sq_restorestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream,
                                       const HSQOBJECT *creator, const HSQOBJECT *stateReader,
                                       const HSQOBJECT *onError);
// Why the last sq_savestate or sq_restorestate with the table failed, in words for a game's author
// (what was being read or written, and where); empty after one that succeeded. Valid until the next.
// Every name in them (a class's, an engine object's) shows its first 128 bytes, cut where a character
// starts, and "… (longer than 128 bytes)" past them.
SQUIRREL_API const SQChar *sq_statefailure(HSQREFTABLE table);

// What the last sq_savestate with the table could not keep although it answered 0, for the host to tell the
// game's author: the file has no room to say it, and after a load each is null or its slot missing. Of
// each kind the first few met are given with where (as a script reaches them from the root table:
// "::Game.Item", "::kinds[0]", "::hero.kind"), and all are counted; only those given cost a search.
enum SQSaveGapKind {
    SQ_SAVEGAP_UNNAMED,    // a class or native function no slot of the root table holds: a save names them by it
    SQ_SAVEGAP_UNNUMBERED, // an object the table does not hold: made, or put in the state, after it was built
    SQ_SAVEGAP_UNWRITTEN,  // an instance keeping bytes outside its fields (SQINSTANCEBYTES) its state writer did not write
    SQ_SAVEGAP_KINDS
};
struct SQSaveGap {
    SQSaveGapKind kind;
    std::string where;
    // "class", "native function", "table", "slot" (its key is what the table lacks), "instance of class blob"
    std::string what;
    std::uint64_t bytes = 0; // SQ_SAVEGAP_UNWRITTEN: what the instance keeps
};
struct SQSaveGaps {
    static constexpr std::uint32_t Examples = 5;
    // What the save wrote from: a table built from the root (sq_buildreftable), an empty one (never built, or
    // cleared), or the one a load left, which holds objects by position alone and so names none of them in
    // a save. From the last two the save keeps nothing of the state, and gives no gaps.
    enum Numbering { Built, Empty, FromALoad } numbering = Built;
    std::vector<SQSaveGap> examples; // in the order met, at most Examples of each kind
    std::uint32_t counts[SQ_SAVEGAP_KINDS] = {};
};
SQUIRREL_API const SQSaveGaps *sq_savegaps(HSQREFTABLE table);
