#include "support/HostileStateFiles.h"

#include <squirrel.h>

#include <cstring>
#include <initializer_list>
#include <string>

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

std::vector<uint8_t> TableKeysState(uint32_t keys, TableKeys kind)
{
    // String keys are objects of their own, after the two tables.
    const bool strings = kind == TableKeys::SharedPrefixStrings;
    const auto creation = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABI", [&] { out.u32(1); });
        out.record(OT_TABLE, "TABI", [&] { out.u32(0); });
        for (uint32_t i = 0; strings && i < keys; i++)
            out.record(OT_STRING, "STRI", [&] {
                std::string text(32, 'k');
                const std::string number = std::to_string(i);
                text += std::string(32 - number.size(), '0') + number;
                out.u32(uint32_t(text.size()));
                out.append(text.data(), text.size());
            });
    };
    const auto key = [&](StateBytes& out, uint32_t i) {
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
        }
    };
    const auto contents = [&](StateBytes& out) {
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(1);
            out.words({0, OT_INTEGER, 1});
            out.reference(OT_TABLE, 1);
            out.words({0, OT_NULL});
        });
        out.record(OT_TABLE, "TABL", [&] {
            out.u32(keys);
            for (uint32_t i = 0; i < keys; i++)
            {
                key(out, i);
                out.words({0, OT_INTEGER, i});
            }
            out.words({0, OT_NULL});
        });
        for (uint32_t i = 0; strings && i < keys; i++)
            out.u32(OT_STRING);
        out.tag("INSR");
    };
    return StateFile(strings ? 2 + keys : 2, creation, contents, 0);
}

} // namespace OrvaneTest
