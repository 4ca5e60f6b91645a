/*
 * Script class SQModelCharacter: an SQModel built around a CModelCharacter, forwarding face,
 * focus, eye, frame-name and voice calls to it. It adds a lip timeline read from a file of
 * little-endian (time, weight) float pairs; each update steps it before the model's own update,
 * setting the mouth weight from the key whose span holds the elapsed time. The mouth-weight enable
 * flag is shared: a loaded timeline and setMouseWeight turn it on, and the timeline's last step
 * and a found voice turn it off.
 */
#include "model/Squirrel/SQModelCharacter.h"

#include "core/CFile.h"
#include "core/CTask.h"
#include "core/Services.h"
#include "model/Squirrel/SQModelMethods.h"
#include "sound/Squirrel/SQSound.h"
#include "sound/Squirrel/SQSound3D.h"

#include <kavro/ICore.h>
#include <kavro/Limits.h>

#include <cstring>

namespace Orvane::Squirrel
{

namespace
{

std::string text(const char* value)
{
    return value ? value : "";
}

// Four bytes read little-endian into a signed 32-bit value.
int32_t readInt(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The same bits reinterpreted as a float through memcpy.
float readFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t(readInt(p));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// The base class adopts the CModelCharacter built here, so character and engine point to the same
// object.
SQModelCharacter::SQModelCharacter(Services* services, const char* name)
    : SQModel(services, name, new CModelCharacter(services, name ? name : "")), character(static_cast<CModelCharacter*>(engine))
{
}

SQModelCharacter::~SQModelCharacter() = default;

int SQModelCharacter::update()
{
    // Stepping comes first so the weight it sets is used by this update.
    const bool ended = stepLipTimeline();
    const int result = engine->update();
    // The step that applied the last key was the timeline's last hold on the mouth.
    if (ended)
        character->setMouseWeightEnable(0);
    return result;
}

// Answers true only on the step that applies the last key and empties the timeline; otherwise
// false.
bool SQModelCharacter::stepLipTimeline()
{
    if (lipKeys.empty())
        return false;
    // Whole milliseconds between two readings of the clock, only then in seconds: a float of the clock itself
    // cannot tell frames apart.
    const uint64_t now = systemTimeOf(getServices());
    // A clock at or before lipStart counts as 0. Example: start 1000 ms, now 1250 ms gives 0.25,
    // so key times are in seconds.
    const float elapsed = now > lipStart ? float(now - lipStart) * 0.001f : 0.0f;
    const size_t n = lipKeys.size();
    // Before the first key the mouth is left alone: a timeline that starts after a pause waits for its first
    // key instead of ending on the first step, which would drop it whole (how much time that step saw depends
    // on the frame rate).
    if (elapsed < lipKeys[0].time)
        return false;
    // Searches forward from lipIndex for the span that holds elapsed and sets the earlier key's
    // weight. Example with keys at 0, 0.5 and 1.0 s: elapsed 0.7 picks key 1. Past the last key,
    // or with lipIndex already on the last key, the code falls through to the end.
    if (lipIndex != n - 1)
        for (size_t i = lipIndex; i + 1 < n; ++i)
            if (elapsed >= lipKeys[i].time && lipKeys[i + 1].time >= elapsed)
            {
                character->setMouseWeight(lipKeys[i].weight);
                lipIndex = uint32_t(i);
                return false;
            }
    // The last key's weight is applied once, then the timeline is dropped.
    character->setMouseWeight(lipKeys[n - 1].weight);
    lipKeys.clear();
    return true;
}

void SQModelCharacter::loadLipTimeline(const char* path)
{
    CFile file(getServices(), text(path).c_str());
    // Too large a file or a failed load leaves any current timeline untouched.
    if (!file.sizeWithin(Kavro::MaxDataFileBytes, text(path), "lip timeline") || file.load() != 0)
        return;
    const uint8_t* data = file.getLoadData();
    const uint64_t size = file.getFileSize();
    if (!data || size < 4)
        return;
    const int32_t count = readInt(data);
    // The count must be non-negative and fit in the file: count 2 needs at least 4 + 16 = 20
    // bytes; a bad count also leaves the current timeline untouched.
    if (count < 0 || size - 4 < uint64_t(count) * 8)
        return;
    // Count 0 replaces the current timeline with an empty one and does not turn the mouth weight
    // on.
    lipKeys.assign(size_t(count), LipKey());
    for (size_t k = 0; k < lipKeys.size(); ++k)
    {
        lipKeys[k].time = readFloat(data + 4 + 8 * k);
        lipKeys[k].weight = readFloat(data + 8 + 8 * k);
    }
    lipIndex = 0;
    // The timeline's clock starts at load.
    lipStart = systemTimeOf(getServices());
    if (!lipKeys.empty())
        character->setMouseWeightEnable(1);
}

// ---- Face

void SQModelCharacter::initFace(const char* eyeChannel, const char* mouthChannel)
{
    character->initFace(text(eyeChannel), text(mouthChannel));
}

void SQModelCharacter::makeFace(const char* name, const char* a, const char* b, const char* c, const char* d)
{
    character->makeFace(text(name), text(a), text(b), text(c), text(d));
}

void SQModelCharacter::setChangeFaceSpeed(const char* name, int ms)
{
    character->setChangeFaceSpeed(text(name), uint32_t(ms));
}

void SQModelCharacter::setFace(const char* name)
{
    character->setFace(text(name));
}

void SQModelCharacter::addFace(const char* name, int ms)
{
    character->addFace(text(name), ms);
}

// ---- Focus and effects

void SQModelCharacter::focusFace(float target, int timeMs, int easing, int waitMs)
{
    // The model takes the time before the target; both times go through uint32_t.
    character->focusFace(uint32_t(timeMs), target, easing, uint32_t(waitMs));
}

void SQModelCharacter::addFocusFace(float target, int timeMs, int easing, int waitMs)
{
    character->addFocusFace(uint32_t(timeMs), target, easing, uint32_t(waitMs));
}

void SQModelCharacter::focusEye(float target, int timeMs, int easing, int waitMs)
{
    // Eye focus times go through uint32_t and then become floats.
    character->focusEye(float(uint32_t(timeMs)), target, easing, float(uint32_t(waitMs)));
}

void SQModelCharacter::addFocusEye(float target, int timeMs, int easing, int waitMs)
{
    character->addFocusEye(float(uint32_t(timeMs)), target, easing, float(uint32_t(waitMs)));
}

void SQModelCharacter::faceLookAt(float x, float y, float z)
{
    character->faceLookAt(x, y, z);
}

void SQModelCharacter::faceEffect(const char* name, float value, int timeMs, int easing, int waitMs)
{
    character->faceEffect(text(name), uint32_t(timeMs), value, easing, uint32_t(waitMs));
}

void SQModelCharacter::addFaceEffect(const char* name, float value, int timeMs, int easing, int waitMs)
{
    character->addFaceEffect(text(name), uint32_t(timeMs), value, easing, uint32_t(waitMs));
}

float SQModelCharacter::getFocusEyeTimer()
{
    return character->getFocusEyeTimer();
}

float SQModelCharacter::getFocusFaceTimer()
{
    return character->getFocusFaceTimer();
}

void SQModelCharacter::setFocusEyeTimer(float ms)
{
    character->setFocusEyeTimer(ms);
}

void SQModelCharacter::setFocusFaceTimer(float ms)
{
    character->setFocusFaceTimer(ms);
}

// ---- Frames, mouth and voice

void SQModelCharacter::setFrameName_EyeL(const char* name)
{
    character->setFrameName_EyeL(text(name));
}

void SQModelCharacter::setFrameName_EyeR(const char* name)
{
    character->setFrameName_EyeR(text(name));
}

void SQModelCharacter::setFrameName_Head(const char* name)
{
    character->setFrameName_Head(text(name));
}

void SQModelCharacter::setFrameName_SpineRoot(const char* name)
{
    character->setFrameName_SpineRoot(text(name));
}

void SQModelCharacter::setMouseWeight(float weight)
{
    character->setMouseWeight(weight);
    // A manual weight also turns the mouth weight on.
    character->setMouseWeightEnable(1);
}

void SQModelCharacter::setVoice(const char* objectName)
{
    CTask* task = getTask();
    // Only with a task and a non-empty name is the object looked up; objects of other types leave
    // sound null, and that null is still passed on.
    CTaskObject* found = task && !text(objectName).empty() ? task->findTaskObject(text(objectName)) : nullptr;
    CSound* sound = nullptr;
    if (auto* plain = dynamic_cast<SQSound*>(found))
        sound = plain->getInner();
    else if (auto* positional = dynamic_cast<SQSound3D*>(found))
        sound = positional->getInner();
    character->setVoice(sound);
    // The voice takes the mouth back from the manual weight.
    if (sound)
        character->setMouseWeightEnable(0);
}

void SQModelCharacter::registerClass(HSQUIRRELVM vm)
{
    using M = SQModelCharacter;
    SquirrelObject c = SqPlus::RegisterClassType<M>(vm, "SQModelCharacter");
    SqPlus::RegisterTaskObjectConstructor<M, const char*>(c);

    // The shared model methods come first, then this class's own.
    RegisterModelMethods<M>(c);

    SqPlus::RegisterInstance(c, &M::initFace, "initFace");
    SqPlus::RegisterInstance(c, &M::makeFace, "makeFace");
    SqPlus::RegisterInstance(c, &M::setChangeFaceSpeed, "setChangeFaceSpeed");
    SqPlus::RegisterInstance(c, &M::setFace, "setFace");
    SqPlus::RegisterInstance(c, &M::addFace, "addFace");
    SqPlus::RegisterInstance(c, &M::focusFace, "focusFace");
    SqPlus::RegisterInstance(c, &M::addFocusFace, "addFocusFace");
    SqPlus::RegisterInstance(c, &M::focusEye, "focusEye");
    SqPlus::RegisterInstance(c, &M::addFocusEye, "addFocusEye");
    SqPlus::RegisterInstance(c, &M::faceLookAt, "faceLookAt");
    SqPlus::RegisterInstance(c, &M::faceEffect, "faceEffect");
    SqPlus::RegisterInstance(c, &M::addFaceEffect, "addFaceEffect");
    SqPlus::RegisterInstance(c, &M::getFocusEyeTimer, "getFocusEyeTimer");
    SqPlus::RegisterInstance(c, &M::getFocusFaceTimer, "getFocusFaceTimer");
    SqPlus::RegisterInstance(c, &M::setFocusEyeTimer, "setFocusEyeTimer");
    SqPlus::RegisterInstance(c, &M::setFocusFaceTimer, "setFocusFaceTimer");
    SqPlus::RegisterInstance(c, &M::setFrameName_EyeL, "setFrameName_EyeL");
    SqPlus::RegisterInstance(c, &M::setFrameName_EyeR, "setFrameName_EyeR");
    SqPlus::RegisterInstance(c, &M::setFrameName_Head, "setFrameName_Head");
    SqPlus::RegisterInstance(c, &M::setFrameName_SpineRoot, "setFrameName_SpineRoot");
    SqPlus::RegisterInstance(c, &M::setMouseWeight, "setMouseWeight");
    SqPlus::RegisterInstance(c, &M::loadLipTimeline, "loadLipTimeline");
    SqPlus::RegisterInstance(c, &M::setVoice, "setVoice");
}

} // namespace Orvane::Squirrel
