#pragma once

// Script state files whose records claim far more than the file holds. Shared by the state file tests,
// the bomb benchmark and the state fuzz target's seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneTest
{

// records coroutine creation records, each declaring a stack of slots values, and the bytes one such
// stack would take after them (zeros: no contents follow).
std::vector<uint8_t> CoroutineStackPromises(uint32_t records, uint32_t slots);
// records function creation records, each declaring outers free variables and defaults default
// parameters, and the bytes one such function would take after them.
std::vector<uint8_t> FunctionPromises(uint32_t records, uint32_t outers, uint32_t defaults);
// One function declaring outers free variables, closures closures of it, and the bytes the function
// would take after them.
std::vector<uint8_t> ClosurePromises(uint32_t closures, uint32_t outers);
// A whole state of coroutines idle coroutines (a root table holding none of them), each naming a
// call-frame capacity of capacity frames while it has none.
std::vector<uint8_t> CallFrameCapacityState(uint32_t coroutines, uint32_t capacity);

// A whole state: the root table holding at key "scene" a function whose code throws the string "the scene's own
// error", and whose locals records, all live throughout its code, are named by one string of nameBytes bytes.
std::vector<uint8_t> ManyLocalsState(uint32_t locals, uint32_t nameBytes);

// Keys of one table whose hashes agree in the runtime (or, as a control, spread ones).
enum class TableKeys
{
    FarFloats,           // i * 2^32: every float outside the integer range hashes alike
    PowerOfTwoMultiples, // i * 2^17, up to 32,768 keys: a multiple of every size their table takes
    SharedPrefixStrings, // 64 bytes, the first 32 alike: the hash samples only the start of a long string
    ChainsOf4096,        // (i % 4096) * 2^18 + i / 4096: chains of 4,096 keys, up to 2^18 chains
    SpreadIntegers,      // 0, 1, 2, ...: one to a chain
    // Half the keys (and one) floats in one chain, then integers each aimed at a node that chain holds, so
    // that every one moves a node of it: with keys a power of two, the chain fills the upper half of the
    // table, and the integers are that half's node numbers.
    IntegersAimedAtOneChain,
};
// A whole state: the root table, holding at key 1 a table of keys slots (key kind, its index as value).
std::vector<uint8_t> TableKeysState(uint32_t keys, TableKeys kind);

// Which key the last slots of RepeatedKeys give again.
enum class RepeatedKey
{
    DeepestOfTheChain, // the one key deepest in the chain: each repeat walks the whole chain
    Spread,            // each spread key once more (the control): each repeat walks one node
};
// Integer keys of one table's slots, some given again: repeats keys spread one to a chain (0, 1, 2, ...), then
// about sqrt(14 * repeats) keys in the chain of key 0 (as many as a table that walks its chains builds in some
// 7 nodes walked a spread key), then repeats more slots, each a key given again.
std::vector<int32_t> RepeatedKeys(uint32_t repeats, RepeatedKey which);
// A whole state: the root table, holding at key 1 a table of those slots (its index as each value).
std::vector<uint8_t> RepeatedKeysState(uint32_t repeats, RepeatedKey which);

// A header counting instances states, one object (a null), and one state record whose end names its own
// start: read again and again, it would never end.
std::vector<uint8_t> StateRecordThatEndsAtItsStart(uint32_t instances);
// tables tables that all read one table record of slots slots: after the record, an instance's contents
// record whose object is missing ends back at it.
std::vector<uint8_t> TablesSharingOneRecord(uint32_t tables, uint32_t slots);
// One function whose literals are references references to one string of stringBytes bytes.
std::vector<uint8_t> LiteralsNamingOneString(uint32_t references, uint32_t stringBytes);
// A function holding nested nested functions, read after them, whose literals are references references to
// one string of stringBytes bytes.
std::vector<uint8_t> ManyNestedUnderHeavyLiterals(uint32_t nested, uint32_t references, uint32_t stringBytes);
// A chain of chain tables, each the delegate of the one before, then joiners tables that already have a
// delegator (a table of their own, read first) each taking the chain's head as their delegate. With cycle, the
// chain's last table takes its head as delegate as well.
std::vector<uint8_t> DelegateChainState(uint32_t chain, uint32_t joiners, bool cycle = false);
// A whole state: row weak references, each pointing at the one before it, and the first at the root table,
// numbered last (so that each waits for the one it points at); with cycle, the first points at the last.
std::vector<uint8_t> WeakReferenceRowState(uint32_t row, bool cycle);
// count strings whose bytes' intern hash, unseeded, agrees in its low bits bits: they would share one
// chain of an intern table of 2^bits slots (found by trying; about count * 2^bits hashes).
std::vector<std::string> InternCollisions(uint32_t count, uint32_t bits);
// A whole state of the given strings, each an object of its own (the root table holds none of them).
std::vector<uint8_t> StringsState(const std::vector<std::string>& strings);

} // namespace OrvaneTest
