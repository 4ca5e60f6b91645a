#pragma once

// Script state files whose records claim far more than the file holds. Shared by the state file tests,
// the bomb benchmark and the state fuzz target's seeds.
#include <cstdint>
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

// Keys of one table whose hashes agree in the runtime (or, as a control, spread ones).
enum class TableKeys
{
    FarFloats,           // i * 2^32: every float outside the integer range hashes alike
    PowerOfTwoMultiples, // i * 2^17, up to 32,768 keys: a multiple of every size their table takes
    SharedPrefixStrings, // 64 bytes, the first 32 alike: the hash samples only the start of a long string
    ChainsOf4096,        // (i % 4096) * 2^18 + i / 4096: chains of 4,096 keys, up to 2^18 chains
    SpreadIntegers,      // 0, 1, 2, ...: one to a chain
};
// A whole state: the root table, holding at key 1 a table of keys slots (key kind, its index as value).
std::vector<uint8_t> TableKeysState(uint32_t keys, TableKeys kind);

} // namespace OrvaneTest
