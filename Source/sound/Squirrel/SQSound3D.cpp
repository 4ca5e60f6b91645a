/*
 * Binds the "SQSound3D" script class to one CSound3D. Unlike SQSound, create and load never reuse
 * the current sound: each releases it and asks the task's factory for a new positional sound. When
 * there is no task or the open fails, each falls back to a placeholder and returns -1. move3D
 * clamps script times through scriptTime, getMove3D returns the three coordinates as script
 * results, and registerClass adds the positional methods beside the shared ones. Its registered
 * set has no getAmplitude, sound groups, fade times, time scale or timers.
 */
#include "sound/Squirrel/SQSound3D.h"

#include "script/Squirrel/ScriptResults.h"
#include "sound/Squirrel/SQSoundRegistration.h"

namespace Orvane::Squirrel
{

SQSound3D::SQSound3D(Services* services, const char* name) : SQSoundBinding(services, name) {}

int SQSound3D::create(const char* name)
{
    // Released before the factory runs, so a failed create still drops the previous sound.
    replaceInner(nullptr);
    CTask* task = factoryTask();
    return adopt(task ? task->createSound3D(name ? name : "") : nullptr);
}

int SQSound3D::load(const char* name)
{
    replaceInner(nullptr);
    CTask* task = factoryTask();
    // The load factory opens the file with ten instances; a null name becomes an empty file name.
    return adopt(task ? task->loadSound3D(name ? name : "") : nullptr);
}

void SQSound3D::move3D(float x, float y, float z, int time, int easing)
{
    // Times at or below zero become 0, which moves the sound at once; for example, -5 sends the
    // position immediately.
    inner->move3D(x, y, z, scriptTime(time), easing);
}

void SQSound3D::getMove3D(HSQUIRRELVM vm)
{
    const Kavro::Vector3D position = inner->getMove3D();
    // Returned as three script results in x, y, z order.
    SetScriptResults(vm, {position.x, position.y, position.z});
}

int SQSound3D::isMoving()
{
    // 1 while a move eases and 0 otherwise; a placeholder always answers 0.
    return inner->isMoving();
}

void SQSound3D::registerClass(HSQUIRRELVM vm)
{
    // This class has its own tag, so each inherited method is registered again through
    // registerMethod<SQSound3D>.
    SquirrelObject c = SqPlus::RegisterClassType<SQSound3D>(vm, "SQSound3D");
    SqPlus::RegisterTaskObjectConstructor<SQSound3D, const char*>(c);
    RegisterLockMethods<SQSound3D>(c);
    registerMethod<SQSound3D>(c, &SQSound3D::create, "create");
    registerMethod<SQSound3D>(c, &SQSound3D::load, "load");
    registerMethod<SQSound3D>(c, &SQSound3D::play, "play");
    registerMethod<SQSound3D>(c, &SQSound3D::stop, "stop");
    registerMethod<SQSound3D>(c, &SQSound3D::pause, "pause");
    registerMethod<SQSound3D>(c, &SQSound3D::onResume, "onResume");
    registerMethod<SQSound3D>(c, &SQSound3D::setVolume, "setVolume");
    registerMethod<SQSound3D>(c, &SQSound3D::setPan, "setPan");
    registerMethod<SQSound3D>(c, &SQSound3D::setFrequency, "setFrequency");
    registerMethod<SQSound3D>(c, &SQSound3D::setLoop, "setLoop");
    registerMethod<SQSound3D>(c, &SQSound3D::setType, "setType");
    registerMethod<SQSound3D>(c, &SQSound3D::getVolume, "getVolume");
    registerMethod<SQSound3D>(c, &SQSound3D::getPan, "getPan");
    registerMethod<SQSound3D>(c, &SQSound3D::getFrequency, "getFrequency");
    registerMethod<SQSound3D>(c, &SQSound3D::getPulse, "getPulse");
    registerMethod<SQSound3D>(c, &SQSound3D::getDurationTime, "getDurationTime");
    registerMethod<SQSound3D>(c, &SQSound3D::getRemainTime, "getRemainTime");
    // As in SQSound, "getTotalTime" is a second name for getDurationTime.
    registerMethod<SQSound3D>(c, &SQSound3D::getDurationTime, "getTotalTime");
    registerMethod<SQSound3D>(c, &SQSound3D::getMove3D, "getMove3D");
    registerMethod<SQSound3D>(c, &SQSound3D::seek, "seek");
    registerMethod<SQSound3D>(c, &SQSound3D::move3D, "move3D");
    registerMethod<SQSound3D>(c, &SQSound3D::isPlaying, "isPlaying");
    registerMethod<SQSound3D>(c, &SQSound3D::isPaused, "isPaused");
    registerMethod<SQSound3D>(c, &SQSound3D::isMoving, "isMoving");
    registerMethod<SQSound3D>(c, &SQSound3D::setEcho, "setEcho");
    registerMethod<SQSound3D>(c, &SQSound3D::setPresetReverb, "setPresetReverb");
}

} // namespace Orvane::Squirrel
