#pragma once

#include <squirrel.h>
#include <sqstatefile.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "sqobject.h"

class SQReferenceTable;

// What a state being written cannot keep (sq_savegaps), gathered as the writer meets it: each object once,
// the first few of each kind kept, the rest counted. Where they were met is searched for at the end, for
// those kept alone, so that a save that leaves nothing out pays nothing for it.
class SQSaveGapLog
{
public:
    // Met as a value of holder's record (a slot, an element, a field), or, with holder null, as an entry of
    // the table itself. onStack: met inside the record of the coroutine holder, among its own objects.
    // slotKey: the key of a slot of holder, which is lost with the slot.
    struct Meeting
    {
        SQSaveGapKind kind;
        SQObjectPtr object;
        SQObjectPtr holder;
        bool onStack = false;
        bool slotKey = false;
        uint64_t bytes = 0;
    };
    void meet(Meeting meeting);
    // The gaps met, each with where a script reaches it from the root table.
    void finish(HSQUIRRELVM vm, const SQReferenceTable& table, SQSaveGaps& gaps) const;

private:
    std::vector<Meeting> kept;
    std::unordered_set<uintptr_t> seen;
    uint32_t counts[SQ_SAVEGAP_KINDS] = {};
};

// Where a value is, as a script reaches it from the root table: "::Game.Item", "::kinds[0]", "::hero.kind".
// One breadth-first search over the table's objects for all targets (so each path is among the shortest);
// a path of many steps keeps its first and last ones. The root table itself is "getroottable()"; empty for a
// target the search does not reach.
std::vector<std::string> sqPathsFromRoot(HSQUIRRELVM vm, const SQReferenceTable& table,
                                         const std::vector<SQObject>& targets);
// The step from a container to a value it holds, as a script writes it after the container (".name",
// "[3]", "[\"a key\"]"); empty when it holds no such value.
std::string sqStepTo(const SQObject& container, const SQObject& child);
