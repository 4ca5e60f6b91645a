/*
 * create only records a second name, which getProcessName reads back later.
 */
#include "script/Squirrel/SQProcess.h"

namespace Orvane::Squirrel
{

int SQProcess::create(const char* name)
{
    processName = name;
    return 0;
}

void SQProcess::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject scriptClass = SqPlus::RegisterClassType<SQProcess>(vm, "SQProcess");
    // Scripts construct it with a name string that becomes the task object's name. The lock
    // methods come from the shared helper. serialize and deserialize take one string argument.
    SqPlus::RegisterTaskObjectConstructor<SQProcess, const char*>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQProcess::create, "create");
    RegisterLockMethods<SQProcess>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQProcess::serialize, "serialize");
    SqPlus::RegisterInstance(scriptClass, &SQProcess::deserialize, "deserialize");
}

} // namespace Orvane::Squirrel
