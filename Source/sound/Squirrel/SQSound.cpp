/*
 * Binds the "SQSound" script class to one CSound held by SQSoundBinding. create and load share
 * open, which keeps the current sound when its create mode matches (1 for create, 0 for load) and
 * otherwise replaces it with one made by the task's factory. Any failure leaves a placeholder and
 * returns -1. registerClass exposes the shared pass-through methods under SQSound's tag, adds its
 * own methods, and adds the timer accessors for each SoundTimer row.
 */
#include "sound/Squirrel/SQSound.h"

#include "script/TimerMethods.h"
#include "sound/Squirrel/SQSoundRegistration.h"

namespace Orvane::Squirrel
{

SQSound::SQSound(Services* services, const char* name) : SQSoundBinding(services, name) {}

int SQSound::open(const char* name, int keptMode, CSound* (CTask::*factory)(const std::string&))
{
    // A null name from the script is treated as an empty file name.
    const std::string fileName = name ? name : "";
    // Stops on every path, so even when the same file is kept, the sound is left stopped.
    inner->stop();
    // Same mode keeps the object and its handle: the same file returns 0 with nothing reopened,
    // and another file reopens on that handle.
    if (inner->getCreateMode() == keptMode)
    {
        if (inner->getFileName() == fileName)
            return 0;
        if (inner->reopen(fileName) >= 0)
            return 0;
        // A failed reopen drops the sound, installs a placeholder and returns -1.
        return adopt(nullptr);
    }
    // The old sound is released before the factory makes the new one, so the two are never held at
    // once.
    replaceInner(nullptr);
    CTask* task = factoryTask();
    // Having no task, neither its own nor a top task, counts as a failed open: a placeholder is
    // installed and -1 returned.
    return adopt(task ? (task->*factory)(fileName) : nullptr);
}

int SQSound::create(const char* name)
{
    // Mode 1 marks a created sound; a later load (mode 0) replaces it through the factory instead
    // of reopening.
    return open(name, 1, &CTask::createSound);
}

int SQSound::load(const char* name)
{
    return open(name, 0, &CTask::loadSound);
}

float SQSound::getAmplitude()
{
    return inner->getAmplitude();
}

void SQSound::addSoundGroup(const char* groupName, int level, float factor)
{
    inner->addSoundGroup(groupName ? groupName : "", level, factor);
}

void SQSound::setVolumeControlFadeTime(float inTime, int inEasing, float outTime, int outEasing)
{
    inner->setVolumeControlFadeTime(inTime, inEasing, outTime, outEasing);
}

void SQSound::setTimeScale(float scale)
{
    inner->setTimeScale(scale);
}

void SQSound::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject c = SqPlus::RegisterClassType<SQSound>(vm, "SQSound");
    SqPlus::RegisterTaskObjectConstructor<SQSound, const char*>(c);
    RegisterLockMethods<SQSound>(c);
    registerMethod<SQSound>(c, &SQSound::create, "create");
    registerMethod<SQSound>(c, &SQSound::load, "load");
    registerMethod<SQSound>(c, &SQSound::play, "play");
    registerMethod<SQSound>(c, &SQSound::stop, "stop");
    registerMethod<SQSound>(c, &SQSound::pause, "pause");
    registerMethod<SQSound>(c, &SQSound::onResume, "onResume");
    registerMethod<SQSound>(c, &SQSound::setVolume, "setVolume");
    registerMethod<SQSound>(c, &SQSound::setPan, "setPan");
    registerMethod<SQSound>(c, &SQSound::setFrequency, "setFrequency");
    registerMethod<SQSound>(c, &SQSound::setLoop, "setLoop");
    registerMethod<SQSound>(c, &SQSound::setType, "setType");
    registerMethod<SQSound>(c, &SQSound::getVolume, "getVolume");
    registerMethod<SQSound>(c, &SQSound::getPan, "getPan");
    registerMethod<SQSound>(c, &SQSound::getFrequency, "getFrequency");
    registerMethod<SQSound>(c, &SQSound::getPulse, "getPulse");
    registerMethod<SQSound>(c, &SQSound::getAmplitude, "getAmplitude");
    registerMethod<SQSound>(c, &SQSound::getDurationTime, "getDurationTime");
    registerMethod<SQSound>(c, &SQSound::getRemainTime, "getRemainTime");
    // "getTotalTime" is a second script name bound to getDurationTime.
    registerMethod<SQSound>(c, &SQSound::getDurationTime, "getTotalTime");
    registerMethod<SQSound>(c, &SQSound::seek, "seek");
    registerMethod<SQSound>(c, &SQSound::isPlaying, "isPlaying");
    registerMethod<SQSound>(c, &SQSound::isPaused, "isPaused");
    registerMethod<SQSound>(c, &SQSound::setEcho, "setEcho");
    registerMethod<SQSound>(c, &SQSound::setPresetReverb, "setPresetReverb");
    registerMethod<SQSound>(c, &SQSound::addSoundGroup, "addSoundGroup");
    registerMethod<SQSound>(c, &SQSound::setVolumeControlFadeTime, "setVolumeControlFadeTime");
    registerMethod<SQSound>(c, &SQSound::setTimeScale, "setTimeScale");
    // Adds a get and set timer pair for each SoundTimer row, bound to getTimer and setTimer, in
    // the order TimerOrder::SettersFirst selects.
    registerTimerMethods<CSound, SoundTimer, SQSound>(c, TimerOrder::SettersFirst);
}

} // namespace Orvane::Squirrel
