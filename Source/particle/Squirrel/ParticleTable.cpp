#include "particle/Squirrel/ParticleTable.h"

#include "particle/CParticleParameter.h"
#include "particle/ParticleFields.h"
#include "script/SquirrelVM.h"
#include "script/TableReaders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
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
    explicit TableTree(SquirrelObject top) { tables.emplace("", std::move(top)); }

    // The table holding the field of path; missing tables are made (build) or answered as null (read).
    const SquirrelObject& holderOf(const std::string& path, bool make)
    {
        const size_t dot = path.rfind('.');
        return tableAt(dot == std::string::npos ? std::string() : path.substr(0, dot), make);
    }

private:
    const SquirrelObject& tableAt(const std::string& prefix, bool make)
    {
        if (auto known = tables.find(prefix); known != tables.end())
            return known->second;
        const size_t dot = prefix.rfind('.');
        const SquirrelObject& parent = tableAt(dot == std::string::npos ? std::string() : prefix.substr(0, dot), make);
        const std::string key = prefix.substr(dot == std::string::npos ? 0 : dot + 1);
        SquirrelObject table;
        if (make)
        {
            table = NewTable(parent.GetVM());
            SquirrelObject(parent).SetValue(key.c_str(), table);
        }
        else if (parent.GetType() == OT_TABLE)
        {
            table = parent.GetValue(key.c_str());
        }
        return tables.emplace(prefix, std::move(table)).first->second;
    }

    std::map<std::string, SquirrelObject> tables;
};

const char* lastKey(const std::string& path)
{
    const size_t dot = path.rfind('.');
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
        getTableString(holder, key, reinterpret_cast<char*>(bytes), field.count);
        break;
    }
}

void readTextureNames(CParticleParameter& definition, const SquirrelObject& table)
{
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

// The paths of the table form: every key ("sprite.size.start.x") and every nested table ("sprite.size").
struct TablePaths
{
    std::set<std::string> keys;
    std::set<std::string> tables;
};

const TablePaths& tablePaths()
{
    static const TablePaths paths = [] {
        TablePaths built;
        built.keys.insert(TextureListKey);
        for (const ParticleField& field : particleFields())
        {
            for (size_t dot = field.path.find('.'); dot != std::string::npos; dot = field.path.find('.', dot + 1))
                built.tables.insert(field.path.substr(0, dot));
            built.keys.insert(field.path);
        }
        built.keys.insert(built.tables.begin(), built.tables.end());
        return built;
    }();
    return paths;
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
        return "(a key that is not a string)";
    }
}

// Appends the paths of table's keys that the table form does not have, and those of the nested tables
// it does have. A known table holding something else, or a key holding a table, is a wrong value, not
// a wrong key.
void collectUnknownKeys(SquirrelObject table, const std::string& prefix, std::vector<std::string>& unknown)
{
    const TablePaths& paths = tablePaths();
    std::vector<std::pair<std::string, SquirrelObject>> nested;
    SquirrelObject key;
    SquirrelObject value;
    table.BeginIteration();
    while (table.Next(key, value))
    {
        const std::string path = prefix + keyText(key);
        if (!paths.keys.count(path))
            unknown.push_back(path);
        else if (value.GetType() == OT_TABLE && paths.tables.count(path))
            nested.emplace_back(path + ".", value);
    }
    // Walked after the iteration above has ended: each iteration keeps its table on the machine's stack.
    for (auto& [inner, holder] : nested)
        collectUnknownKeys(holder, inner, unknown);
}

} // namespace

std::vector<std::string> unknownParticleTableKeys(const SquirrelObject& table)
{
    std::vector<std::string> unknown;
    if (table.GetType() == OT_TABLE)
        collectUnknownKeys(table, "", unknown);
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

SquirrelObject buildParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition)
{
    TableTree tree(NewTable(vm));
    for (const ParticleField& field : particleFields())
    {
        SquirrelObject holder = tree.holderOf(field.path, true);
        writeField(holder, field, definition.record);
    }
    return tree.holderOf("", true);
}

SquirrelObject makeParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition)
{
    SquirrelObject table = buildParticleParameterTable(vm, definition);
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
    readTextureNames(definition, table);
    return 0;
}

} // namespace Orvane::Particle
