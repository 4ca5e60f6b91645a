/*
 * The script methods of the INI reader pass their arguments straight to the held loader. load also
 * passes the object's services, which the loader uses to open the file. registerClass makes the
 * class constructible from scripts with a name string and exposes load, getInt and getString.
 */
#include "script/Squirrel/SQIniFileReader.h"

#include "script/SqPlus.h"

namespace Orvane::Squirrel
{

int SQIniFileReader::load(const char* path)
{
    return loader.load(path, getServices());
}

int SQIniFileReader::getInt(const char* section, const char* key, int defaultValue)
{
    return loader.getInt(section, key, defaultValue);
}

std::string SQIniFileReader::getString(const char* section, const char* key, const char* defaultValue)
{
    return loader.getString(section, key, defaultValue);
}

void SQIniFileReader::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject scriptClass = SqPlus::RegisterClassType<SQIniFileReader>(vm, "SQIniFileReader");
    // The constructor's one string argument becomes the task object's name.
    SqPlus::RegisterTaskObjectConstructor<SQIniFileReader, const char*>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQIniFileReader::load, "load");
    SqPlus::RegisterInstance(scriptClass, &SQIniFileReader::getInt, "getInt");
    SqPlus::RegisterInstance(scriptClass, &SQIniFileReader::getString, "getString");
}

} // namespace Orvane::Squirrel
