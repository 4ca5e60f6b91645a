/*
 * Indexes a squirrel state file so that tests can find fields in it and patch them. The
 * constructor checks the header, makes one Object per counted object, then walks the INSC section
 * for each creation record's offset and the REFT section for each contents record's offset,
 * jumping over records by their end fields. The lookups then decode values in place from those
 * offsets: skipValue steps over one value, referenceAt reads an object reference, and code,
 * nestedFunctions and outer walk a function's contents record in order, each building on the one
 * before. Every read goes through word, which throws when it would run past the end.
 */
#include "support/StateFileMap.h"

#include <squirrel.h>

#include <cstring>
#include <stdexcept>

namespace OrvaneTest
{

namespace
{

bool hasCreationRecord(uint32_t type)
{
    // Arrays, userdata and generators are reference-counted but get no creation record, so INSC
    // holds only their type word.
    return ISREFCOUNTED(type) && type != OT_ARRAY && type != OT_USERDATA && type != OT_GENERATOR;
}

bool hasContentsRecord(uint32_t type)
{
    return type == OT_TABLE || type == OT_ARRAY || type == OT_CLOSURE || type == OT_THREAD ||
           type == OT_FUNCPROTO || type == OT_INSTANCE;
}

bool hasValueWord(uint32_t type)
{
    return type == OT_INTEGER || type == OT_FLOAT || type == OT_BOOL;
}

// The eight counts of a function's creation record, in order.
enum Count
{
    Instructions,
    Literals,
    Parameters,
    Functions,
    Outers,
    Lines,
    Locals,
    Defaults
};

} // namespace

StateFileMap::StateFileMap(const std::vector<uint8_t>& bytes) : bytes_(bytes)
{
    // The five compared bytes include the NUL after "ROOT"; the object count is the word at offset
    // 5, and the sections begin at offset 13.
    if (bytes.size() < 28 || std::memcmp(bytes.data(), "ROOT", 5) != 0)
        throw std::runtime_error("not a state file");
    objects_.resize(word(5));
    size_t at = 13;
    // Records are skipped by their end fields; values outside records are single words.
    auto section = [&](const char* tag, bool creation) {
        if (std::memcmp(&bytes[at], tag, 5) != 0)
            throw std::runtime_error(std::string("no ") + tag + " section where expected");
        at += 5;
        for (Object& object : objects_)
        {
            object.type = word(at);
            at += 4;
            const bool record = creation ? hasCreationRecord(object.type) : hasContentsRecord(object.type);
            if (record)
            {
                (creation ? object.creation : object.contents) = at + 9;
                at = word(at + 5);
            }
            else if (!creation && hasValueWord(object.type))
                at += 4;
        }
    };
    // INSC must be read before REFT because both walks share the running offset at.
    section("INSC", true);
    section("REFT", false);
}

uint32_t StateFileMap::word(size_t at) const
{
    if (at + 4 > bytes_.size())
        throw std::runtime_error("a field past the file's end");
    uint32_t value;
    std::memcpy(&value, &bytes_[at], 4);
    return value;
}

size_t StateFileMap::skipValue(size_t at) const
{
    // A value starts with a kind word; a negative one has nothing after it. Otherwise a type word
    // follows, and a third word when kind is nonzero or the type has a value word: kind 0 with
    // OT_INTEGER takes 12 bytes, kind 0 with OT_NULL takes 8.
    const int32_t kind = int32_t(word(at));
    if (kind < 0)
        return at + 4;
    return at + (kind != 0 || hasValueWord(word(at + 4)) ? 12 : 8);
}

std::optional<uint32_t> StateFileMap::referenceAt(size_t at) const
{
    if (word(at) != 1)
        return std::nullopt;
    return word(at + 8);
}

std::optional<uint32_t> StateFileMap::stringObject(const std::string& text) const
{
    // Matches on the stored length word first, then on the bytes; the lowest matching index is
    // returned.
    for (uint32_t i = 0; i < objects_.size(); i++)
    {
        const Object& object = objects_[i];
        if (object.type == OT_STRING && word(object.creation) == text.size() &&
            std::memcmp(&bytes_[object.creation + 4], text.data(), text.size()) == 0)
            return i;
    }
    return std::nullopt;
}

std::optional<uint32_t> StateFileMap::functionNamed(const std::string& name) const
{
    const std::optional<uint32_t> text = stringObject(name);
    for (uint32_t i = 0; text && i < objects_.size(); i++)
        if (objects_[i].type == OT_FUNCPROTO && referenceAt(skipValue(objects_[i].contents)) == text)
            return i;
    return std::nullopt;
}

std::optional<uint32_t> StateFileMap::tableWithKey(const std::string& key) const
{
    const std::optional<uint32_t> text = stringObject(key);
    for (uint32_t i = 0; text && i < objects_.size(); i++)
    {
        if (objects_[i].type != OT_TABLE)
            continue;
        size_t at = objects_[i].contents + 4;
        // A table's contents are a slot count and then key and value pairs; only keys stored as
        // references can match.
        for (uint32_t slot = word(objects_[i].contents); slot > 0; slot--)
        {
            if (referenceAt(at) == text)
                return i;
            at = skipValue(skipValue(at));
        }
    }
    return std::nullopt;
}

size_t StateFileMap::rootFlag(uint32_t table) const
{
    // Returns the offset where the table's creation record starts, not the value stored there.
    return objects_.at(table).creation;
}

uint32_t StateFileMap::count(uint32_t function, int which) const
{
    // The counts are consecutive words from the start of the creation record, indexed by Count;
    // Locals (6) is at creation + 24.
    return word(objects_.at(function).creation + 4 * size_t(which));
}

StateFileMap::Code StateFileMap::code(uint32_t function) const
{
    const size_t at = skipValue(skipValue(objects_.at(function).contents));
    const size_t length = word(at);
    // The first copy, its digest, the stack size and the two flags, the locals and the lines.
    size_t second = at + 4 + length + 32 + 12;
    // Each local is one value followed by three words, and each line entry takes 8 bytes.
    for (uint32_t n = count(function, Locals); n > 0; n--)
        second = skipValue(second) + 12;
    second += size_t(count(function, Lines)) * 8;
    return {at + 4, second, length};
}

size_t StateFileMap::nestedFunctions(uint32_t function) const
{
    const Code copies = code(function);
    size_t at = copies.second + copies.length;
    // Literals and parameters are one value each; the nested function references follow them.
    for (uint32_t n = count(function, Literals) + count(function, Parameters); n > 0; n--)
        at = skipValue(at);
    return at;
}

uint32_t StateFileMap::nestedFunction(uint32_t function, uint32_t n) const
{
    if (n >= count(function, Functions))
        throw std::runtime_error("no such nested function");
    size_t at = nestedFunctions(function);
    for (; n > 0; n--)
        at = skipValue(at);
    const std::optional<uint32_t> nested = referenceAt(at);
    if (!nested)
        throw std::runtime_error("a nested function that is not a reference");
    return *nested;
}

StateFileMap::Outer StateFileMap::outer(uint32_t function, uint32_t n) const
{
    if (n >= count(function, Outers))
        throw std::runtime_error("no such outer value");
    size_t at = nestedFunctions(function);
    for (uint32_t i = count(function, Functions); i > 0; i--)
        at = skipValue(at);
    // Each outer is one word followed by two values; the returned pair is the outer's start and
    // the offset of its source value's last word.
    for (; n > 0; n--)
        at = skipValue(skipValue(at + 4));
    const size_t source = skipValue(at + 4);
    return {at, skipValue(source) - 4};
}

} // namespace OrvaneTest
