// Tables when memory runs out: a slot that cannot get the memory it needs leaves its table as it was. A program
// of its own, since it takes over new and delete.
#include <gtest/gtest.h>
#include <squirrel.h>

#include "sqinternal.h"
#include "sqtable.h"
#include "support/Allocations.h"
#include "support/HostileStateFiles.h"
#include "TableNodes.h"

#include <functional>
#include <new>
#include <vector>

namespace {

using OrvaneTest::Nodes;

// Gives slots keys into table (through a filler, or NewSlot alone), every allocation of every slot failing in
// turn, once, and the slot given again until it lands. A twin table, given each slot once it lands by NewSlot
// alone, shows what the table must hold: after a slot that ran out, the table is as it was before it (the same
// nodes, links, values and count), and the slots after it land as they would have, overwriting nothing.
void FillRunningOut(SQTable &table, bool filled, SQInteger slots, const std::function<SQObjectPtr(SQInteger)> &key) {
    SQTable *twin = SQTable::Create(table._sharedstate, 0);
    SQObjectPtr keepTwin(twin);
    SQTableFiller filler(table);
    int ranOut = 0;
    for (SQInteger i = 0; i < slots; i++) {
        const SQObjectPtr k = key(i), value(i);
        for (size_t allowed = 0;; allowed++) {
            bool failed = false;
            try {
                OrvaneTest::FailingAllocation failing(allowed);
                if (filled) filler.NewSlot(k, value);
                else table.NewSlot(k, value);
                failed = failing.failed();
            } catch (const std::bad_alloc &) {
                failed = true;
            }
            if (!failed) break;
            ranOut++;
            ASSERT_EQ(table.CountUsed(), twin->CountUsed()) << "slot " << i;
            ASSERT_TRUE(Nodes(table) == Nodes(*twin)) << "slot " << i << ", allocation " << allowed;
        }
        twin->NewSlot(k, value);
    }
    EXPECT_GT(ranOut, 0);
    EXPECT_EQ(table.CountUsed(), twin->CountUsed());
    EXPECT_TRUE(Nodes(table) == Nodes(*twin));
    for (SQInteger i = 0; i < slots; i++) {
        SQObjectPtr read, expected;
        ASSERT_TRUE(twin->Get(key(i), expected));
        ASSERT_TRUE(table.Get(key(i), read)) << "slot " << i;
        EXPECT_EQ(read._unVal.nInteger, expected._unVal.nInteger) << "slot " << i;
    }
}

TEST(SquirrelTableMemoryTest, RunningOutInASlotLeavesTheTableAsItWas) {
    const std::vector<int32_t> repeats = OrvaneTest::RepeatedKeys(2000, OrvaneTest::RepeatedKey::DeepestOfTheChain);
    const struct {
        const char *name;
        bool filled;
        SQInteger slots;
        std::function<SQObjectPtr(SQInteger)> key;
    } cases[] = {
        {"NewSlot, spread integers", false, 3000, [](SQInteger i) { return SQObjectPtr(i); }},
        {"NewSlot, keys of one chain", false, 1000, [](SQInteger i) { return SQObjectPtr(i << 12); }},
        {"a filler walking its chains, spread integers", true, 3000, [](SQInteger i) { return SQObjectPtr(i); }},
        {"a filler keeping its chains, floats of one chain", true, 3000,
         [](SQInteger i) { return SQObjectPtr(static_cast<SQFloat>(i) * 4294967296.0f); }},
        {"a filler switching to keep at a key given again", true, static_cast<SQInteger>(repeats.size()),
         [&](SQInteger i) { return SQObjectPtr(static_cast<SQInteger>(repeats[static_cast<size_t>(i)])); }},
    };
    HSQUIRRELVM v = sq_open(1024);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SQTable *table = SQTable::Create(_ss(v), 0);
        SQObjectPtr keep(table);
        FillRunningOut(*table, c.filled, c.slots, c.key);
    }
    sq_close(v);
}

}  // namespace
