#pragma once

#include "core/CTaskObject.h"
#include "script/SquirrelObject.h"
#include "text/CW1ScriptReader.h"

namespace Orvane::Squirrel
{

// Scripts' W1 reader: a named task object whose lines come back as arrays of
// { name, value, attr } tables.
class SQW1ScriptReader : public CTaskObject
{
public:
    explicit SQW1ScriptReader(Services* services, const char* name) : CTaskObject(services, name) {}

    int read(const char* path);
    // The records of line index, or null when there is no such line.
    SquirrelObject getLine(HSQUIRRELVM vm, int index);
    int getLineNum();

    static void registerClass(HSQUIRRELVM vm);

private:
    CW1ScriptReader reader;
};

} // namespace Orvane::Squirrel
