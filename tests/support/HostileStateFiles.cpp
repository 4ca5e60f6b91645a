#include "support/HostileStateFiles.h"

#include <squirrel.h>
// The instructions of the functions' code.
#include <sqopcodes.h>

#include <openssl/evp.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

namespace OrvaneTest
{

namespace
{

// The little-endian words, five-byte tags and records of a script state file.
struct StateBytes
{
    std::vector<uint8_t> bytes;

    void u32(uint32_t value) { append(&value, 4); }
    void u16(uint16_t value) { append(&value, 2); }
    // Four letters and a zero.
    void tag(const char* name) { append(name, 5); }
    // The bytes at data as they lie in memory (little-endian numbers on the machines the engine runs on).
    void append(const void* data, size_t size)
    {
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    // A record of an object of type: its type word, tag and end, then what fill writes.
    template <typename Fill> void record(uint32_t type, const char* name, Fill fill)
    {
        u32(type);
        tag(name);
        const size_t end = bytes.size();
        u32(0);
        fill();
        const uint32_t at = uint32_t(bytes.size());
        std::memcpy(&bytes[end], &at, 4);
    }
    void words(std::initializer_list<uint32_t> values)
    {
        for (uint32_t value : values)
            u32(value);
    }
    // A value the reader leaves unresolved (null), in its shortest form.
    void unresolved() { u32(0xFFFFFFFFu); }
    void reference(uint32_t type, uint32_t index) { words({1, type, index}); }
};

// A state of count objects: creation writes their creation records, contents what follows them (a record's
// end field is where it ends in the whole file), then tail zero bytes.
template <typename Creation, typename Contents>
std::vector<uint8_t> StateFile(uint32_t count, Creation creation, Contents contents, size_t tail)
{
    StateBytes file;
    file.tag("ROOT");
    file.words({count, 0});
    file.tag("INSC");
    creation(file);
    file.tag("REFT");
    contents(file);
    file.bytes.resize(file.bytes.size() + tail, 0);
    return file.bytes;
}

void NoContents(StateBytes&) {}

// The least a function's contents take: both copies of its code and a word or more for each value.
size_t FunctionContentsBytes(uint32_t outers, uint32_t defaults)
{
    return size_t(outers) * 12 + size_t(defaults) * 4;
}

void FunctionRecord(StateBytes& out, uint32_t outers, uint32_t defaults)
{
    // Instructions, literals, parameters, functions, outers, lines, locals, defaults.
    out.record(OT_FUNCPROTO, "FNCI", [&] { out.words({0, 0, 0, 0, outers, 0, 0, defaults}); });
}

// A function that only returns: one instruction, one parameter ("this", the string object thisString), stack
// of one; its literals name the string object literalString, literals times; nested names its nested functions.
struct FunctionParts
{
    uint32_t thisString = 0;
    uint32_t literalString = 0;
    uint32_t literals = 0;
    std::vector<uint32_t> nested;
};

void FunctionCreation(StateBytes& out, const FunctionParts& f)
{
    out.record(OT_FUNCPROTO, "FNCI", [&] { out.words({1, f.literals, 1, uint32_t(f.nested.size()), 0, 0, 0, 0}); });
}

// A function's code as its contents record holds it first: its length, its bytes and their digest.
void CodeAndDigest(StateBytes& out, const uint8_t* code, uint32_t size)
{
    std::array<uint8_t, 32> digest{};
    EVP_Digest(code, size, digest.data(), nullptr, EVP_sha256(), nullptr);
    out.u32(size);
    out.append(code, size);
    out.append(digest.data(), digest.size());
}

void FunctionContents(StateBytes& out, const FunctionParts& f)
{
    out.record(OT_FUNCPROTO, "FUNC", [&] {
        const uint8_t code[8] = {0, 0, 0, 0, _OP_RETURN, SQ_NO_OPERAND, 0, 0};
        out.words({0, OT_NULL, 0, OT_NULL});
        CodeAndDigest(out, code, sizeof code);
        out.words({1, 0, 0}); // stack size, not a generator, no variable parameters
        out.append(code, sizeof code);
        for (uint32_t n = 0; n < f.literals; n++)
            out.reference(OT_STRING, f.literalString);
        out.reference(OT_STRING, f.thisString);
        for (uint32_t index : f.nested)
            out.reference(OT_FUNCPROTO, index);
    });
}

void StringCreation(StateBytes& out, const std::string& text)
{
    out.record(OT_STRING, "STRI", [&] {
        out.u32(uint32_t(text.size()));
        out.append(text.data(), text.size());
    });
}

// Functions after two strings, "this" and one of stringBytes bytes that the literals name; the
// functions' contents in the order given.
std::vector<uint8_t> FunctionsState(const std::vector<FunctionParts>& functions, const std::vector<size_t>& order,
                                    uint32_t stringBytes)
{
    const auto creation = [&](StateBytes& out) {
        StringCreation(out, "this");
        StringCreation(out, std::string(stringBytes, 's'));
        for (const FunctionParts& f : functions)
            FunctionCreation(out, f);
    };
    const auto contents = [&](StateBytes& out) {
        out.words({OT_STRING, OT_STRING});
        for (size_t n : order)
            FunctionContents(out, functions[n]);
        out.tag("INSR");
    };
    return StateFile(uint32_t(2 + functions.size()), creation, contents, 0);
}

// An empty table's contents naming delegate (an object index), or none.
void DelegatingTable(StateBytes& out, const uint32_t* delegate)
{
    out.record(OT_TABLE, "TABL", [&] {
        out.u32(0);
        if (delegate)
            out.reference(OT_TABLE, *delegate);
        else
            out.words({0, OT_NULL});
    });
}

// The objects of ManyLocalsState, in order.
enum SceneObject : uint32_t
{
    RootTable,
    SceneName,
    SourceName,
    ThisName,
    Message,
    LocalName,
    Function,
    Closure,
    SceneObjects
};

// The function's contents: source and name, its code and digest, a stack of two slots, the locals, one line,
// the code again, its literal and its parameter.
void ThrowingFunctionContents(StateBytes& out, uint32_t locals)
{
    // Each instruction: a 32-bit operand, then the opcode and three 8-bit operands.
    const uint8_t code[24] = {
        0, 0, 0, 0, _OP_LOAD,   1,             0, 0, // register 1 = literal 0
        0, 0, 0, 0, _OP_THROW,  1,             0, 0, // throw register 1
        0, 0, 0, 0, _OP_RETURN, SQ_NO_OPERAND, 0, 0,
    };
    out.reference(OT_STRING, SourceName);
    out.reference(OT_STRING, SceneName);
    CodeAndDigest(out, code, sizeof code);
    out.words({2, 0, 0});
    for (uint32_t i = 0; i < locals; i++)
    {
        out.reference(OT_STRING, LocalName);
        out.words({0, 2, 0}); // live from the first instruction to the last, in the slot of `this`
    }
    out.words({1, 0});
    out.append(code, sizeof code);
    out.reference(OT_STRING, Message);
    out.reference(OT_STRING, ThisName);
}

} // namespace

std::vector<uint8_t> CoroutineStackPromises(uint32_t records, uint32_t slots)
{
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < records; i++)
            out.record(OT_THREAD, "THRI", [&] { out.u32(slots); });
    };
    return StateFile(records, creation, NoContents, size_t(slots) * 4);
}

std::vector<uint8_t> FunctionPromises(uint32_t records, uint32_t outers, uint32_t defaults)
{
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < records; i++)
            FunctionRecord(out, outers, defaults);
    };
    return StateFile(records, creation, NoContents, FunctionContentsBytes(outers, defaults));
}

std::vector<uint8_t> ClosurePromises(uint32_t closures, uint32_t outers)
{
    const auto creation = [&](StateBytes& out) {
        FunctionRecord(out, outers, 0);
        for (uint32_t i = 0; i < closures; i++)
            out.record(OT_CLOSURE, "CLOI", [&] { out.reference(OT_FUNCPROTO, 0); });
    };
    return StateFile(closures + 1, creation, NoContents, FunctionContentsBytes(outers, 0));
}

std::vector<uint8_t> CallFrameCapacityState(uint32_t coroutines, uint32_t capacity)
{
    const uint32_t slots = 64;
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < coroutines; i++)
            out.record(OT_THREAD, "THRI", [&] { out.u32(slots); });
    };
    const auto contents = [&](StateBytes& out) {
        for (uint32_t i = 0; i < coroutines; i++)
            out.record(OT_THREAD, "THRD", [&] {
                // No objects of its own, none of them instances.
                out.words({0, 0});
                // Stack size, top, base, not suspended (root flag, target, traps), no variable arguments in use.
                out.words({slots, 1, 0, 0, 0, 0xFFFFFFFFu, 0});
                out.u16(0);
                out.u16(0);
                // No native calls, a null temporary, no variable arguments, no frames in a capacity of many.
                out.words({0, 0, OT_NULL, 0, 0, capacity, capacity});
                for (uint32_t slot = 0; slot < slots; slot++)
                    out.unresolved();
                out.u32(0); // no exception traps
            });
        out.tag("INSR");
    };
    return StateFile(coroutines, creation, contents, 0);
}

std::vector<uint8_t> ManyLocalsState(uint32_t locals, uint32_t nameBytes)
{
    const std::string texts[] = {"scene", "media/script/scene.nut", "this", "the scene's own error",
                                 std::string(nameBytes, 'n')};
    const auto creation = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABI", [&] { out.u32(1); });
        for (const std::string& text : texts)
            StringCreation(out, text);
        // Instructions, literals, parameters, functions, outers, lines, locals, defaults.
        out.record(OT_FUNCPROTO, "FNCI", [&] { out.words({3, 1, 1, 0, 0, 1, locals, 0}); });
        out.record(OT_CLOSURE, "CLOI", [&] { out.reference(OT_FUNCPROTO, Function); });
    };
    const auto contents = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(1);
            out.reference(OT_STRING, SceneName);
            out.reference(OT_CLOSURE, Closure);
            out.words({0, OT_NULL});
        });
        for (uint32_t i = SceneName; i < Function; i++)
            out.u32(OT_STRING);
        out.record(OT_FUNCPROTO, "FUNC", [&] { ThrowingFunctionContents(out, locals); });
        // No environment, free variables or default values.
        out.record(OT_CLOSURE, "CLOS", [&] { out.words({0, OT_NULL, 0, 0}); });
        out.tag("INSR");
    };
    return StateFile(SceneObjects, creation, contents, 0);
}

namespace
{

// A whole state: the root table, holding at key 1 a table of slots slots, key writing each one's key (its index
// as value). With strings, the keys are string objects of their own, after the two tables, 64 bytes each with
// the first 32 alike.
template <typename Key> std::vector<uint8_t> KeyedTableState(uint32_t slots, bool strings, Key key)
{
    const auto creation = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABI", [&] { out.u32(1); });
        out.record(OT_TABLE, "TABI", [&] { out.u32(0); });
        for (uint32_t i = 0; strings && i < slots; i++)
            out.record(OT_STRING, "STRI", [&] {
                std::string text(32, 'k');
                const std::string number = std::to_string(i);
                text += std::string(32 - number.size(), '0') + number;
                out.u32(uint32_t(text.size()));
                out.append(text.data(), text.size());
            });
    };
    const auto contents = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(1);
            out.words({0, OT_INTEGER, 1});
            out.reference(OT_TABLE, 1);
            out.words({0, OT_NULL});
        });
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(slots);
            for (uint32_t i = 0; i < slots; i++)
            {
                key(out, i);
                out.words({0, OT_INTEGER, i});
            }
            out.words({0, OT_NULL});
        });
        for (uint32_t i = 0; strings && i < slots; i++)
            out.u32(OT_STRING);
        out.tag("INSR");
    };
    return StateFile(strings ? 2 + slots : 2, creation, contents, 0);
}

} // namespace

std::vector<uint8_t> TableKeysState(uint32_t keys, TableKeys kind)
{
    return KeyedTableState(keys, kind == TableKeys::SharedPrefixStrings, [&](StateBytes& out, uint32_t i) {
        switch (kind)
        {
        case TableKeys::FarFloats:
        {
            const float value = float(i) * 4294967296.0f;
            out.words({0, OT_FLOAT});
            out.append(&value, 4);
            return;
        }
        case TableKeys::PowerOfTwoMultiples: out.words({0, OT_INTEGER, i << 17}); return;
        case TableKeys::SharedPrefixStrings: out.reference(OT_STRING, 2 + i); return;
        case TableKeys::ChainsOf4096: out.words({0, OT_INTEGER, (i % 4096) << 18 | i / 4096}); return;
        case TableKeys::SpreadIntegers: out.words({0, OT_INTEGER, i}); return;
        case TableKeys::IntegersAimedAtOneChain:
        {
            const uint32_t floats = keys / 2 + 1;
            if (i >= floats)
            {
                out.words({0, OT_INTEGER, i});
                return;
            }
            const float value = float(i + 1) * 4294967296.0f;
            out.words({0, OT_FLOAT});
            out.append(&value, 4);
            return;
        }
        }
    });
}

std::vector<int32_t> RepeatedKeys(uint32_t repeats, RepeatedKey which)
{
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < repeats; i++)
        keys.push_back(int32_t(i));
    // Multiples of 2^20 share the chain of key 0 in every table of up to 2^20 nodes, each linked right after
    // key 0 at node 0 into a free node at the top, so the first stays deepest; as many as a walk of some
    // 7 nodes a spread key pays for.
    const uint32_t chain = std::min(uint32_t(std::sqrt(14.0 * repeats)), 4095u);
    for (uint32_t j = 1; j <= chain; j++)
        keys.push_back(int32_t(j << 20));
    for (uint32_t i = 0; i < repeats; i++)
        keys.push_back(which == RepeatedKey::DeepestOfTheChain ? int32_t(1 << 20) : int32_t(i));
    return keys;
}

std::vector<uint8_t> RepeatedKeysState(uint32_t repeats, RepeatedKey which)
{
    const std::vector<int32_t> keys = RepeatedKeys(repeats, which);
    return KeyedTableState(uint32_t(keys.size()), false,
                           [&](StateBytes& out, uint32_t i) { out.words({0, OT_INTEGER, uint32_t(keys[i])}); });
}

std::vector<uint8_t> StateRecordThatEndsAtItsStart(uint32_t instances)
{
    StateBytes file;
    file.tag("ROOT");
    file.words({1, instances});
    file.tag("INSC");
    file.u32(OT_NULL);
    file.tag("REFT");
    file.u32(OT_NULL);
    file.tag("INSR");
    const uint32_t start = uint32_t(file.bytes.size());
    file.u32(0);
    file.tag("INRE");
    file.u32(start);
    return file.bytes;
}

std::vector<uint8_t> TablesSharingOneRecord(uint32_t tables, uint32_t slots)
{
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < tables; i++)
        {
            out.record(OT_TABLE, "TABI", [&] { out.u32(0); });
            // An integer stands for an object the reader has none for.
            out.u32(OT_INTEGER);
        }
    };
    const auto contents = [&](StateBytes& out) {
        const uint32_t shared = uint32_t(out.bytes.size());
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(slots);
            for (uint32_t i = 0; i < slots; i++)
                out.words({0, OT_INTEGER, i, 0, OT_INTEGER, i});
            out.words({0, OT_NULL});
        });
        out.u32(OT_INSTANCE);
        out.tag("INST");
        out.u32(shared);
        out.tag("INSR");
    };
    return StateFile(2 * tables, creation, contents, 0);
}

std::vector<uint8_t> LiteralsNamingOneString(uint32_t references, uint32_t stringBytes)
{
    return FunctionsState({{0, 1, references, {}}}, {0}, stringBytes);
}

std::vector<uint8_t> ManyNestedUnderHeavyLiterals(uint32_t nested, uint32_t references, uint32_t stringBytes)
{
    std::vector<FunctionParts> functions(nested + 1, FunctionParts{0, 1, 0, {}});
    std::vector<size_t> order;
    for (uint32_t n = 0; n < nested; n++)
    {
        functions[nested].nested.push_back(2 + n);
        order.push_back(n);
    }
    functions[nested].literals = references;
    order.push_back(nested);
    return FunctionsState(functions, order, stringBytes);
}

std::vector<uint8_t> DelegateChainState(uint32_t chain, uint32_t joiners, bool cycle)
{
    const uint32_t count = chain + 2 * joiners;
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < count; i++)
            out.record(OT_TABLE, "TABI", [&] { out.u32(0); });
    };
    const auto contents = [&](StateBytes& out) {
        const uint32_t head = 0;
        for (uint32_t i = 0; i + 1 < chain; i++)
        {
            const uint32_t next = i + 1;
            DelegatingTable(out, &next);
        }
        DelegatingTable(out, cycle ? &head : nullptr);
        for (uint32_t k = 0; k < joiners; k++)
        {
            const uint32_t joiner = chain + 2 * k + 1;
            DelegatingTable(out, &joiner);
            DelegatingTable(out, &head);
        }
        out.tag("INSR");
    };
    return StateFile(count, creation, contents, 0);
}

std::vector<uint8_t> WeakReferenceRowState(uint32_t row, bool cycle)
{
    const auto creation = [&](StateBytes& out) {
        for (uint32_t i = 0; i < row; i++)
            out.record(OT_WEAKREF, "WEKI", [&] {
                if (i > 0)
                    out.reference(OT_WEAKREF, i - 1);
                else
                    out.reference(cycle ? OT_WEAKREF : OT_TABLE, cycle ? row - 1 : row);
            });
        out.record(OT_TABLE, "TABI", [&] { out.u32(1); });
    };
    const auto contents = [&](StateBytes& out) {
        for (uint32_t i = 0; i < row; i++)
            out.u32(OT_WEAKREF);
        DelegatingTable(out, nullptr);
        out.tag("INSR");
    };
    return StateFile(row + 1, creation, contents, 0);
}

std::vector<std::string> InternCollisions(uint32_t count, uint32_t bits)
{
    // Each thread tries the numbers of its own residue; together they find count in order of trying.
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<std::string>> found(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            char text[24] = "k";
            for (uint64_t n = t; found[t].size() < (count + threads - 1) / threads; n += threads)
            {
                const size_t length = size_t(std::to_chars(text + 1, text + sizeof text, n).ptr - text);
                const uint64_t h = XXH3_64bits(text, length);
                if (((h ^ (h >> 32)) & mask) == 0)
                    found[t].emplace_back(text, length);
            }
        });
    std::vector<std::string> strings;
    for (unsigned t = 0; t < threads; t++)
    {
        workers[t].join();
        strings.insert(strings.end(), found[t].begin(), found[t].end());
    }
    strings.resize(count);
    return strings;
}

std::vector<uint8_t> StringsState(const std::vector<std::string>& strings)
{
    const auto creation = [&](StateBytes& out) {
        for (const std::string& text : strings)
            StringCreation(out, text);
    };
    const auto contents = [&](StateBytes& out) {
        for (size_t i = 0; i < strings.size(); i++)
            out.u32(OT_STRING);
        out.tag("INSR");
    };
    return StateFile(uint32_t(strings.size()), creation, contents, 0);
}

} // namespace OrvaneTest
