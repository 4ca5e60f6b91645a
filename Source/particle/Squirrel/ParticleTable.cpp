/*
 * Converts a particle definition's record to and from a nested Squirrel table, and checks a
 * script-supplied table for unknown keys and wrongly typed values. Every key comes from
 * particleFields(): a field's dotted path names the nested tables that hold it, its last segment
 * is its key, and fieldBytes locates its bytes in the record. TableTree caches each nested table
 * by its path prefix, so building makes each table once and reading looks each one up once.
 * tableKeys derives its key set from the same field list, which keeps the writer, the reader and
 * the checker in step.
 */
#include "particle/Squirrel/ParticleTable.h"

#include "particle/CParticleParameter.h"
#include "particle/ParticleFields.h"
#include "script/SquirrelVM.h"
#include "script/TableReaders.h"

#include <kavro/PrintableName.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace Orvane::Particle
{

namespace
{

const char* const TextureListKey = "texture_filename_list";

// The nested tables of one table form by key prefix ("sprite.size"), the top under "".
class TableTree
{
public:
    // The top table is stored under the empty prefix, where every parent lookup ends.
    explicit TableTree(SquirrelObject top) { tables.emplace("", std::move(top)); }

    // The table holding the field of path; missing tables are made (build) or answered as null (read).
    const SquirrelObject& holderOf(const std::string& path, bool make)
    {
        // "sprite.size.start.x" gives the prefix "sprite.size.start"; a path with no dot, such as
        // "alpha", gives "", the top table.
        const size_t dot = path.rfind('.');
        return tableAt(dot == std::string::npos ? std::string() : path.substr(0, dot), make);
    }

private:
    const SquirrelObject& tableAt(const std::string& prefix, bool make)
    {
        if (auto known = tables.find(prefix); known != tables.end())
            return known->second;
        // Resolves the parent first, recursively: "sprite.size" looks up "sprite" and then takes
        // the key "size" from it.
        const size_t dot = prefix.rfind('.');
        const SquirrelObject& parent = tableAt(dot == std::string::npos ? std::string() : prefix.substr(0, dot), make);
        const std::string key = prefix.substr(dot == std::string::npos ? 0 : dot + 1);
        SquirrelObject table;
        // When reading, a missing parent or one that is not a table yields a default
        // SquirrelObject, which is cached like any other, so every field below it finds the same
        // empty holder.
        if (make)
        {
            table = NewTable(parent.GetVM());
            // A copy of the parent is made only to call the non-const SetValue.
            SquirrelObject(parent).SetValue(key.c_str(), table);
        }
        else if (parent.GetType() == OT_TABLE)
        {
            table = parent.GetValue(key.c_str());
        }
        // References into a std::map survive later inserts, so the references returned up the
        // recursion stay valid.
        return tables.emplace(prefix, std::move(table)).first->second;
    }

    std::map<std::string, SquirrelObject> tables;
};

const char* lastKey(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // Returns a pointer into path, valid only while path lives; "sprite.size" gives "size".
    return path.c_str() + (dot == std::string::npos ? 0 : dot + 1);
}

void writeField(SquirrelObject& holder, const ParticleField& field, const ParticleRecord& record)
{
    const uint8_t* bytes = fieldBytes(record, field);
    const char* key = lastKey(field.path);
    switch (field.type)
    {
    case FieldType::Int:
    {
        int32_t value;
        // Copying through memcpy makes no alignment assumption about the record's bytes.
        std::memcpy(&value, bytes, 4);
        holder.SetValue(key, SQInteger(value));
        break;
    }
    case FieldType::Float:
    {
        float value;
        std::memcpy(&value, bytes, 4);
        holder.SetValue(key, SQFloat(value));
        break;
    }
    case FieldType::Text:
    {
        const char* text = reinterpret_cast<const char*>(bytes);
        // strnlen bounds the text by field.count, so a text that fills all count bytes without a
        // terminator still stops at the field's end.
        const std::string value(text, strnlen(text, field.count));
        holder.SetValue(key, value.c_str());
        break;
    }
    }
}

void readField(const SquirrelObject& holder, const ParticleField& field, ParticleRecord& record)
{
    uint8_t* bytes = fieldBytes(record, field);
    const char* key = lastKey(field.path);
    switch (field.type)
    {
    case FieldType::Int:
    {
        int32_t value;
        // Bytes are written only when the getter reports success, so a missing key leaves the
        // record's value as it was.
        if (getTableInt(holder, key, value))
            std::memcpy(bytes, &value, 4);
        break;
    }
    case FieldType::Float:
    {
        float value;
        if (getTableFloat(holder, key, value))
            std::memcpy(bytes, &value, 4);
        break;
    }
    case FieldType::Text:
        // The text is read into the record's own bytes, with the buffer size bounded by
        // field.count.
        getTableString(holder, key, reinterpret_cast<char*>(bytes), field.count);
        break;
    }
}

void readTextureNames(CParticleParameter& definition, const SquirrelObject& table)
{
    // Names are always cleared first, so a table without the list leaves the definition with no
    // texture names.
    definition.textureNames.clear();
    SquirrelObject list = table.GetValue(TextureListKey);
    if (list.GetType() != OT_ARRAY && list.GetType() != OT_TABLE)
        return;
    SquirrelObject key;
    SquirrelObject value;
    list.BeginIteration();
    while (list.Next(key, value))
        definition.textureNames.emplace_back(value.GetType() == OT_STRING ? value.ToString() : "");
}

// What a key of the table form holds.
enum class KeyKind
{
    Int,
    Float,
    Text,
    Table,
    TextureList
};

// Every key of the table form by its path ("sprite.size.start.x"), nested tables ("sprite.size") among them.
const std::map<std::string, KeyKind>& tableKeys()
{
    // Built once, on first call, from the same field list used for reading and writing.
    static const std::map<std::string, KeyKind> keys = [] {
        std::map<std::string, KeyKind> built;
        built.emplace(TextureListKey, KeyKind::TextureList);
        for (const ParticleField& field : particleFields())
        {
            // Every prefix of a path is entered as a table: "sprite.size.start.x" adds "sprite",
            // "sprite.size" and "sprite.size.start".
            for (size_t dot = field.path.find('.'); dot != std::string::npos; dot = field.path.find('.', dot + 1))
                built.emplace(field.path.substr(0, dot), KeyKind::Table);
            // emplace keeps the first kind recorded when a path appears twice.
            built.emplace(field.path, field.type == FieldType::Int     ? KeyKind::Int
                                      : field.type == FieldType::Float ? KeyKind::Float
                                                                       : KeyKind::Text);
        }
        return built;
    }();
    return keys;
}

bool takes(KeyKind kind, SQObjectType type)
{
    switch (kind)
    {
    case KeyKind::Int:
        // Integer keys also take floats and bools, and float keys also take integers.
        return type == OT_INTEGER || type == OT_FLOAT || type == OT_BOOL;
    case KeyKind::Float:
        return type == OT_FLOAT || type == OT_INTEGER;
    case KeyKind::Text:
        return type == OT_STRING;
    case KeyKind::Table:
        return type == OT_TABLE;
    case KeyKind::TextureList:
        return type == OT_ARRAY || type == OT_TABLE;
    }
    return false;
}

// What a key of that kind takes, and what reading makes of a value it does not take.
std::pair<const char*, const char*> kindWords(KeyKind kind)
{
    switch (kind)
    {
    case KeyKind::Int:
        return {"integer", "which is read as 0"};
    case KeyKind::Float:
        return {"float", "which is read as 0.0"};
    case KeyKind::Text:
        return {"string", "which is read as empty"};
    case KeyKind::Table:
        return {"table", "whose fields are left at 0"};
    case KeyKind::TextureList:
        return {"array", "so no texture is read"};
    }
    return {"", ""};
}

// A script value in words, as a line shows it: "\"many\" (a string)", "5 (an integer)", "a table".
std::string valueWords(const SquirrelObject& value)
{
    switch (value.GetType())
    {
    case OT_NULL:
        return "null";
    case OT_INTEGER:
        return std::to_string(value.ToInteger()) + " (an integer)";
    case OT_FLOAT:
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(value.ToFloat()));
        return std::string(text) + " (a float)";
    }
    case OT_BOOL:
        // The bool is read straight from the raw object handle.
        return std::string(value.GetObjectHandle()._unVal.nInteger ? "true" : "false") + " (a bool)";
    case OT_STRING:
        // Passes the length from Len() so the whole string is quoted.
        return Kavro::QuotedName(std::string_view(value.ToString(), size_t(value.Len()))) + " (a string)";
    case OT_TABLE:
        return "a table";
    case OT_ARRAY:
        return "an array";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        return "a function";
    case OT_CLASS:
        return "a class";
    case OT_INSTANCE:
        return "an instance";
    default:
        return "a value of another kind";
    }
}

std::string keyText(const SquirrelObject& key)
{
    switch (key.GetType())
    {
    case OT_STRING:
        return key.ToString();
    case OT_INTEGER:
        return std::to_string(key.ToInteger());
    default:
        // Any other key becomes this placeholder, which matches no known path, so it lands in the
        // unknown list.
        return "(a key that is not a string)";
    }
}

struct TableSlips
{
    std::vector<std::string> unknown;
    std::vector<MistypedParticleTableKey> mistyped;
};

// Appends the paths of table's keys that the table form does not have, the keys it has that hold a value of a
// type they do not take, and those of the nested tables it has. The insides of an unknown or mistyped table are
// not looked into.
void collectSlips(SquirrelObject table, const std::string& prefix, TableSlips& slips)
{
    const std::map<std::string, KeyKind>& keys = tableKeys();
    std::vector<std::pair<std::string, SquirrelObject>> nested;
    SquirrelObject key;
    SquirrelObject value;
    table.BeginIteration();
    while (table.Next(key, value))
    {
        // Paths are built by prefix: prefix "sprite." plus key "size" gives "sprite.size".
        const std::string path = prefix + keyText(key);
        const auto known = keys.find(path);
        if (known == keys.end())
            slips.unknown.push_back(path);
        else if (!takes(known->second, value.GetType()))
        {
            const auto [kind, readAs] = kindWords(known->second);
            slips.mistyped.push_back({path, valueWords(value), kind, readAs});
        }
        else if (known->second == KeyKind::Table)
            nested.emplace_back(path + ".", value);
    }
    // Walked after the iteration above has ended: each iteration keeps its table on the machine's stack.
    for (auto& [inner, holder] : nested)
        collectSlips(holder, inner, slips);
}

// A value that is not a table gives two empty lists; both lists are sorted by path, so the output
// does not depend on the table's iteration order.
TableSlips tableSlips(const SquirrelObject& table)
{
    TableSlips slips;
    if (table.GetType() == OT_TABLE)
        collectSlips(table, "", slips);
    std::sort(slips.unknown.begin(), slips.unknown.end());
    std::sort(slips.mistyped.begin(), slips.mistyped.end(),
              [](const MistypedParticleTableKey& a, const MistypedParticleTableKey& b) { return a.path < b.path; });
    return slips;
}

} // namespace

std::vector<std::string> unknownParticleTableKeys(const SquirrelObject& table)
{
    // Each call walks the whole table again; the two public checks share no results.
    return tableSlips(table).unknown;
}

std::vector<MistypedParticleTableKey> mistypedParticleTableKeys(const SquirrelObject& table)
{
    return tableSlips(table).mistyped;
}

SquirrelObject buildParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition)
{
    // Walks the fields in order, making nested tables as their paths first need them.
    TableTree tree(NewTable(vm));
    for (const ParticleField& field : particleFields())
    {
        SquirrelObject holder = tree.holderOf(field.path, true);
        writeField(holder, field, definition.record);
    }
    // The empty path returns the top table, which was cached at construction.
    return tree.holderOf("", true);
}

SquirrelObject makeParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition)
{
    SquirrelObject table = buildParticleParameterTable(vm, definition);
    // The texture names become an array of strings in their stored order, set on the built table
    // under the list key.
    SquirrelObject list = NewArray(vm, 0);
    for (const std::string& name : definition.textureNames)
    {
        SquirrelObject text;
        text.SetByValue(vm, name.c_str());
        list.ArrayAppend(text);
    }
    table.SetValue(TextureListKey, list);
    return table;
}

int readParticleParameterTable(CParticleParameter& definition, const SquirrelObject& table)
{
    // A value that is not a table returns -1 without touching the definition.
    if (table.GetType() != OT_TABLE)
        return -1;
    TableTree tree(table);
    for (const ParticleField& field : particleFields())
        readField(tree.holderOf(field.path, false), field, definition.record);
    return 0;
}

int readParticleParameter(CParticleParameter& definition, const SquirrelObject& table)
{
    const int result = readParticleParameterTable(definition, table);
    if (result < 0)
        return result;
    // Texture names are read only after the record read succeeded.
    readTextureNames(definition, table);
    return 0;
}

} // namespace Orvane::Particle
