/*
 * Turns the records a CW1ScriptReader has parsed into Squirrel values and registers the script
 * class that exposes them. A script constructs the reader by name, calls read, then uses
 * getLineNum to bound its getLine calls; getLine rebuilds fresh tables on each call.
 */
#include "text/Squirrel/SQW1ScriptReader.h"

#include "script/SqPlus.h"

namespace Orvane::Squirrel
{

namespace
{

// Builds one record as a table whose "attr" entry is a nested table of the record's attributes.
SquirrelObject recordTable(HSQUIRRELVM vm, const CW1ScriptReader::Record& record)
{
    SquirrelObject table = NewTable(vm);
    table.SetValue("name", record.name.c_str());
    table.SetValue("value", record.value.c_str());
    SquirrelObject attributes = NewTable(vm);
    for (const auto& [name, value] : record.attributes)
        attributes.SetValue(name.c_str(), value.c_str()); // a later value of the same name wins
    table.SetValue("attr", attributes);
    return table;
}

} // namespace

int SQW1ScriptReader::read(const char* path)
{
    return reader.read(path, getServices());
}

SquirrelObject SQW1ScriptReader::getLine(HSQUIRRELVM vm, int index)
{
    const auto& lines = reader.getLines();
    // Checks for a negative index before the size_t cast, since the cast would turn it into a huge
    // value.
    if (index < 0 || size_t(index) >= lines.size())
        return SquirrelObject();
    // A line that exists but holds no records yields an empty array rather than null.
    SquirrelObject array = NewArray(vm, 0);
    for (const CW1ScriptReader::Record& record : lines[size_t(index)])
        array.ArrayAppend(recordTable(vm, record));
    return array;
}

int SQW1ScriptReader::getLineNum()
{
    return int(reader.getLines().size());
}

void SQW1ScriptReader::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject scriptClass = SqPlus::RegisterClassType<SQW1ScriptReader>(vm, "SQW1ScriptReader");
    SqPlus::RegisterTaskObjectConstructor<SQW1ScriptReader, const char*>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQW1ScriptReader::read, "read");
    SqPlus::RegisterInstance(scriptClass, &SQW1ScriptReader::getLine, "getLine");
    SqPlus::RegisterInstance(scriptClass, &SQW1ScriptReader::getLineNum, "getLineNum");
}

} // namespace Orvane::Squirrel
