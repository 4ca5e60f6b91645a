/*
 * Backs a script class of developer aids on a task object. reset, drawDebugString and getDetectFps
 * reach the application through the object's services; without them the drawing is skipped and the
 * frame rate reads 0. The run file name is only stored.
 */
#include "script/Squirrel/SQDes.h"

#include "core/CAppSystemState.h"
#include "core/Services.h"
#include "script/SqPlus.h"
#include "script/Squirrel/ScriptColour.h"

#include <kavro/ICore.h>

namespace Orvane::Squirrel
{

void SQDes::reset()
{
    // runState is what getRunStates returns; the reset flag is raised only when services and their
    // system state exist.
    runState = 1;
    Services* services = getServices();
    if (services && services->systemState)
        services->systemState->resetRequested = 1;
}

void SQDes::setRunFileName(const char* name)
{
    runFileName = name;
}

void SQDes::drawDebugString(int x, int y, float red, float green, float blue, const char* text)
{
    Services* services = getServices();
    if (!services)
        return;
    // The text goes in as the argument of "%s", so percent signs in it print literally instead of
    // acting as format codes.
    services->drawDebugString(Kavro::Vector2D(float(x), float(y)), opaqueScriptColour(red, green, blue), "%s", text);
}

float SQDes::getDetectFps()
{
    Kavro::ICore* core = coreOf(getServices());
    return core ? core->getDetectFps() : 0.0f;
}

// Script method names match the C++ names; the constructor takes the object's name.
void SQDes::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject scriptClass = SqPlus::RegisterClassType<SQDes>(vm, "SQDes");
    SqPlus::RegisterTaskObjectConstructor<SQDes, const char*>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQDes::reset, "reset");
    SqPlus::RegisterInstance(scriptClass, &SQDes::setRunFileName, "setRunFileName");
    SqPlus::RegisterInstance(scriptClass, &SQDes::isDroppedFile, "isDroppedFile");
    SqPlus::RegisterInstance(scriptClass, &SQDes::getDroppedFileName, "getDroppedFileName");
    SqPlus::RegisterInstance(scriptClass, &SQDes::getLatestDroppedFileName, "getLatestDroppedFileName");
    SqPlus::RegisterInstance(scriptClass, &SQDes::setLatestDroppedFileName, "setLatestDroppedFileName");
    SqPlus::RegisterInstance(scriptClass, &SQDes::clearLog, "clearLog");
    SqPlus::RegisterInstance(scriptClass, &SQDes::getRunStates, "getRunStates");
    SqPlus::RegisterInstance(scriptClass, &SQDes::drawDebugString, "drawDebugString");
    SqPlus::RegisterInstance(scriptClass, &SQDes::getDetectFps, "getDetectFps");
    SqPlus::RegisterInstance(scriptClass, &SQDes::printLogWarning, "printLogWarning");
    SqPlus::RegisterInstance(scriptClass, &SQDes::printLogError, "printLogError");
}

} // namespace Orvane::Squirrel
