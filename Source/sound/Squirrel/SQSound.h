#pragma once

#include "sound/CSound.h"
#include "sound/Squirrel/SQSoundBinding.h"

#include <squirrel.h>

namespace Orvane::Squirrel
{

// The script class "SQSound" over one sound object.
class SQSound : public SQSoundBinding<CSound, CNullSound>
{
public:
    explicit SQSound(Services* services, const char* name);

    // Opens the file streamed; a stream already open under the same name is kept, another name is
    // opened on the same handle. 0, or -1 with a placeholder in place.
    int create(const char* name);
    // The same for a sound held in memory with several instances.
    int load(const char* name);

    float getAmplitude();
    // An unknown group changes nothing; the script sees no result either way.
    void addSoundGroup(const char* groupName, int level, float factor);
    void setVolumeControlFadeTime(float inTime, int inEasing, float outTime, int outEasing);
    void setTimeScale(float scale);
    // The timer of each animated property: its row's "get<Name>Timer" and "set<Name>Timer" bind these.
    template <SoundTimer Which> float getTimer() { return propertyTimer(*getInner(), Which); }
    template <SoundTimer Which> void setTimer(float time) { seekProperty(*getInner(), Which, time); }

    static void registerClass(HSQUIRRELVM vm);

private:
    int open(const char* name, int keptMode, CSound* (CTask::*factory)(const std::string&));
};

} // namespace Orvane::Squirrel
