// Table layout: iteration order after inserts and deletes follows the node layout of the
// reference (main position = hash & (N-1), free cursor moving down, rehash when it hits node 0).
#include <gtest/gtest.h>
#include <squirrel.h>

#include "sqinternal.h"
#include "sqtable.h"
#include "support/HostileStateFiles.h"
#include "TableNodes.h"

#include <functional>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace {

class SquirrelTableTest : public ::testing::Test {
protected:
    void SetUp() override { v = sq_open(1024); }
    void TearDown() override { sq_close(v); }

    // Keys of the table on top, in sq_next order, as text.
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        sq_pushnull(v);
        while (SQ_SUCCEEDED(sq_next(v, -2))) {
            sq_tostring(v, -2);
            const SQChar *s = nullptr;
            sq_getstring(v, -1, &s);
            keys.emplace_back(s);
            sq_pop(v, 3);
        }
        sq_pop(v, 1);
        return keys;
    }

    HSQUIRRELVM v = nullptr;
};

struct TableStep {
    char op;  // '+' insert, '-' delete, 'c' clear
    SQInteger key;
    std::vector<std::string> expected;
};

TEST_F(SquirrelTableTest, IntegerKeyOrderFollowsNodeLayout) {
    // Expected orders derived by hand from the layout rules (hash of an integer = its value).
    const std::vector<TableStep> steps = {
        {'+', 8, {"8"}},
        {'+', 4, {"8", "4"}},                        // collides at node 0, goes to the cursor (node 3)
        {'+', 1, {"8", "1", "4"}},
        {'+', 2, {"8", "1", "2", "4"}},              // cursor reaches node 0: rehash to 8 nodes
        {'-', 1, {"8", "2", "4"}},                   // 3 of 8 used: no shrink
        {'+', 9, {"8", "9", "2", "4"}},              // node 1 emptied by the delete is reused
        {'+', 16, {"8", "9", "2", "4", "16"}},       // collides at node 0, placed at cursor node 7
        {'+', 7, {"8", "9", "2", "4", "16", "7"}},   // 16 is moved out of 7's main position to node 6
        {'-', 9, {"8", "2", "4", "16", "7"}},
        {'-', 2, {"8", "4", "16", "7"}},
        {'-', 4, {"8", "16", "7"}},
        {'-', 16, {"8", "7"}},                       // 2 of 8 used: shrinks to 4 nodes
        {'+', 3, {"8", "3", "7"}},                   // collides with 7 at node 3, cursor is node 2
        {'-', 99, {"8", "3", "7"}},                  // absent key: nothing changes
        {'c', 0, {}},
        {'+', 5, {"5"}},
    };
    sq_newtable(v);
    for (const TableStep &s : steps) {
        if (s.op == '+') {
            sq_pushinteger(v, s.key);
            sq_pushinteger(v, s.key);
            ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
        } else if (s.op == '-') {
            sq_pushinteger(v, s.key);
            sq_rawdeleteslot(v, -2, SQTrue);
            sq_pop(v, 1);
        } else {
            ASSERT_TRUE(SQ_SUCCEEDED(sq_clear(v, -1)));
        }
        EXPECT_EQ(Keys(), s.expected) << "after " << s.op << s.key;
    }
}

TEST_F(SquirrelTableTest, StringKeyOrderUsesCachedHash) {
    // "a" 128, "b" 131, "c" 130, "d" 133: "d" fills node 1 and forces a rehash to 8 nodes.
    sq_newtable(v);
    for (const char *k : {"a", "b", "c", "d"}) {
        sq_pushstring(v, k, -1);
        sq_pushnull(v);
        sq_newslot(v, -3, SQFalse);
    }
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST_F(SquirrelTableTest, IntegerAndFloatAreDifferentKeys) {
    sq_newtable(v);
    sq_pushinteger(v, 1);
    sq_pushstring(v, "int", -1);
    sq_newslot(v, -3, SQFalse);
    sq_pushfloat(v, 1.0f);
    sq_pushstring(v, "float", -1);
    sq_newslot(v, -3, SQFalse);
    sq_pushfloat(v, -0.0f);
    sq_pushstring(v, "minus zero", -1);
    sq_newslot(v, -3, SQFalse);
    sq_pushfloat(v, 0.0f);
    sq_pushstring(v, "zero", -1);
    sq_newslot(v, -3, SQFalse);
    EXPECT_EQ(sq_getsize(v, -1), 4);

    struct Case {
        bool isFloat;
        float value;
        const char *expected;
    };
    for (const Case &c : {Case{false, 1, "int"}, Case{true, 1.0f, "float"}, Case{true, -0.0f, "minus zero"},
                          Case{true, 0.0f, "zero"}}) {
        if (c.isFloat) sq_pushfloat(v, c.value);
        else sq_pushinteger(v, static_cast<SQInteger>(c.value));
        ASSERT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2)));
        const SQChar *s = nullptr;
        sq_getstring(v, -1, &s);
        EXPECT_STREQ(s, c.expected);
        sq_pop(v, 1);
    }
}

TEST_F(SquirrelTableTest, MissingKeyAndNullKeyErrors) {
    sq_newtable(v);
    sq_pushstring(v, "nope", -1);
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -2)));
    sq_getlasterror(v);
    const SQChar *s = nullptr;
    sq_getstring(v, -1, &s);
    EXPECT_STREQ(s, "the index doesn't exist");
    sq_pop(v, 1);

    sq_pushnull(v);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -3, SQFalse)));
    sq_getlasterror(v);
    sq_getstring(v, -1, &s);
    EXPECT_STREQ(s, "null is not a valid key");
}

using OrvaneTest::NodeImage;
using OrvaneTest::Nodes;

// A filler leaves a table exactly as NewSlot one slot after another would, from any table it starts on:
// empty, holding keys of its own (which the filled ones overwrite), or with slots removed, whose nodes stay
// linked in their chains.
TEST_F(SquirrelTableTest, AFillerLaysOutSlotsAsNewSlotDoes) {
    const auto floatKey = [](SQInteger i) { return SQObjectPtr(static_cast<SQFloat>(i) * 4294967296.0f); };
    const auto intKey = [](SQInteger i) { return SQObjectPtr(i); };
    const std::vector<int32_t> deepest = OrvaneTest::RepeatedKeys(2000, OrvaneTest::RepeatedKey::DeepestOfTheChain);
    const std::vector<int32_t> spread = OrvaneTest::RepeatedKeys(2000, OrvaneTest::RepeatedKey::Spread);
    const auto repeated = [](const std::vector<int32_t> &keys) {
        return [&keys](SQInteger i) { return SQObjectPtr(static_cast<SQInteger>(keys[static_cast<size_t>(i)])); };
    };
    const struct {
        const char *name;
        SQInteger before, removed, added;
        std::function<SQObjectPtr(SQInteger)> key;
    } cases[] = {
        {"spread integers into an empty table", 0, 0, 5000, intKey},
        {"floats that share one chain", 0, 0, 3000, floatKey},
        {"integers aimed at the nodes of a chain of floats",
         0, 0, 4096, [](SQInteger i) { return i <= 2048 ? SQObjectPtr(static_cast<SQFloat>(i + 1) * 4294967296.0f) : SQObjectPtr(i); }},
        {"multiples of the table's sizes", 0, 0, 2000, [](SQInteger i) { return SQObjectPtr(i << 12); }},
        {"keys the table holds, overwritten", 300, 0, 600, [](SQInteger i) { return SQObjectPtr(i % 450); }},
        {"after removals, nodes still linked", 200, 40, 40, [](SQInteger i) { return SQObjectPtr(i * 8 + 3); }},
        {"after removals, many keys", 200, 40, 3000, [](SQInteger i) { return SQObjectPtr((i * 37) % 1024); }},
        {"the deepest key of a chain given again", 0, 0, static_cast<SQInteger>(deepest.size()), repeated(deepest)},
        {"spread keys given again", 0, 0, static_cast<SQInteger>(spread.size()), repeated(spread)},
        {"keys of one chain given again and again", 0, 0, 3000,
         [](SQInteger i) { return SQObjectPtr((i % 300) << 12); }},
    };
    std::mt19937 random(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SQTable *walked = SQTable::Create(_ss(v), 0);
        SQTable *filled = SQTable::Create(_ss(v), 0);
        SQObjectPtr keepWalked(walked), keepFilled(filled);
        // The same history for both: keys of its own, some removed again.
        for (SQInteger i = 0; i < c.before; i++)
            for (SQTable *t : {walked, filled}) t->NewSlot(SQObjectPtr(i * 8), SQObjectPtr(-i));
        for (SQInteger i = 0; i < c.removed; i++) {
            const SQObjectPtr key(static_cast<SQInteger>(random() % c.before) * 8);
            for (SQTable *t : {walked, filled}) t->Remove(key);
        }
        ASSERT_EQ(Nodes(*walked), Nodes(*filled));
        if (c.removed) {
            // Removed slots whose nodes still stand in chains: the case where one node can get two predecessors.
            const std::vector<NodeImage> nodes = Nodes(*walked);
            bool linkedEmpty = false;
            for (const NodeImage &n : nodes)
                linkedEmpty = linkedEmpty || (n.next >= 0 && (n.keyType == OT_NULL || nodes[n.next].keyType == OT_NULL));
            ASSERT_TRUE(linkedEmpty);
        }
        SQTableFiller filler(*filled);
        for (SQInteger i = 0; i < c.added; i++) {
            walked->NewSlot(c.key(i), SQObjectPtr(i));
            filler.NewSlot(c.key(i), SQObjectPtr(i));
        }
        EXPECT_EQ(walked->CountUsed(), filled->CountUsed());
        EXPECT_TRUE(Nodes(*walked) == Nodes(*filled));
    }
}

// A key given again is walked to as a new key is, and weighed against the same budget: giving the deepest key of
// a long chain again and again walks no further than giving spread keys again.
TEST_F(SquirrelTableTest, AFillerWalksNoFurtherForRepeatsOfADeepKey) {
    const auto walked = [&](OrvaneTest::RepeatedKey which) {
        SQTable *table = SQTable::Create(_ss(v), 0);
        SQObjectPtr keep(table);
        SQTableFiller filler(*table);
        const std::vector<int32_t> keys = OrvaneTest::RepeatedKeys(20000, which);
        for (size_t i = 0; i < keys.size(); i++)
            filler.NewSlot(SQObjectPtr(static_cast<SQInteger>(keys[i])), SQObjectPtr(static_cast<SQInteger>(i)));
        return filler.Walked();
    };
    const size_t control = walked(OrvaneTest::RepeatedKey::Spread);
    EXPECT_LT(walked(OrvaneTest::RepeatedKey::DeepestOfTheChain), 2 * control) << "the control walked " << control;
}

// The intern table's hash is seeded: strings found to share a bucket under the bare hash, as a file could be
// made of them, land in buckets of their own.
TEST_F(SquirrelTableTest, StringsChosenToShareAnInternBucketSpreadOut) {
    const SQHash bits = 12;
    std::set<SQHash> buckets;
    for (const std::string &text : OrvaneTest::InternCollisions(64, bits)) {
        SQObjectPtr interned(SQString::Create(_ss(v), text.data(), static_cast<SQInteger>(text.size())));
        buckets.insert(interned._unVal.pString->_internhash & ((1u << bits) - 1));
    }
    EXPECT_GT(buckets.size(), 48u);
}

}  // namespace
