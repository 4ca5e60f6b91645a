/*
 * Lets scripts move and turn the listener of the sound device held in Services. moveListener and
 * rotateListener each record an eased target in their own interpolator and send it at once when
 * the time is zero. update steps both interpolators each frame and, when either changed, sends
 * rotation and then position. With no services or no device the sends are skipped, though the
 * interpolators still advance. RegisterSoundClasses registers SQSound, SQSound3D and SQSoundDevice
 * in that order.
 */
#include "sound/Squirrel/SQSoundDevice.h"

#include "core/Services.h"
#include "sound/Squirrel/SQSound.h"
#include "sound/Squirrel/SQSound3D.h"
#include "sound/Squirrel/SQSoundRegistration.h"

#include <kavro/ISoundDevice.h>

namespace Orvane::Squirrel
{

namespace
{
Kavro::ISoundDevice* soundDeviceOf(const Services* services)
{
    // Null services give no device, so every send below becomes a no-op.
    return services ? services->soundDevice : nullptr;
}
} // namespace

// With no change mark: update hands a running change to the device, and the verbs send one made at once.
struct SQSoundDevice::Channels
{
    using Position = MemberChannel<&SQSoundDevice::listenerPosition>;
    using Rotation = MemberChannel<&SQSoundDevice::listenerRotation>;
};

SQSoundDevice::SQSoundDevice(Services* services, const std::string& name) : CTaskObject(services, name) {}

SQSoundDevice::SQSoundDevice(Services* services, const char* name) : CTaskObject(services, name ? name : "") {}

void SQSoundDevice::moveListener(float x, float y, float z, uint32_t time, int32_t easing)
{
    Channels::Position::ease(*this, Kavro::Vector3D(x, y, z), time, easingKindOf(easing));
    // Only the position is sent; the rotation the device holds is left as it is.
    if (time == 0)
        if (Kavro::ISoundDevice* dev = soundDeviceOf(getServices()))
            dev->setListenerPosition(listenerPosition.value);
}

void SQSoundDevice::rotateListener(float x, float y, float z, uint32_t time, int32_t easing)
{
    Channels::Rotation::ease(*this, Kavro::Vector3D(x, y, z), time, easingKindOf(easing));
    if (time == 0)
        if (Kavro::ISoundDevice* dev = soundDeviceOf(getServices()))
            dev->setListenerRotation(listenerRotation.value);
}

int SQSoundDevice::update()
{
    // Both interpolators are stepped into locals first; putting the calls inside the || test would
    // skip stepping the rotation on frames where the position changed.
    const int moved = listenerPosition.update();
    const int turned = listenerRotation.update();
    if (moved || turned)
        if (Kavro::ISoundDevice* dev = soundDeviceOf(getServices()))
        {
            // Both values go out whenever either changed, so a rotation ease alone still resends
            // the unchanged position.
            dev->setListenerRotation(listenerRotation.value);
            dev->setListenerPosition(listenerPosition.value);
        }
    return 0;
}

void SQSoundDevice::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject c = SqPlus::RegisterClassType<SQSoundDevice>(vm, "SQSoundDevice");
    SqPlus::RegisterTaskObjectConstructor<SQSoundDevice, const char*>(c);
    registerMethod<SQSoundDevice>(c, &SQSoundDevice::moveListenerScript, "moveListener");
    registerMethod<SQSoundDevice>(c, &SQSoundDevice::rotateListenerScript, "rotateListener");
}

void SQSoundDevice::moveListenerScript(float x, float y, float z, int time, int easing)
{
    // Script times at or below zero mean at once; for example, -1 becomes 0 rather than a huge
    // unsigned wait.
    moveListener(x, y, z, time > 0 ? uint32_t(time) : 0, easing);
}

void SQSoundDevice::rotateListenerScript(float x, float y, float z, int time, int easing)
{
    rotateListener(x, y, z, time > 0 ? uint32_t(time) : 0, easing);
}

void RegisterSoundClasses(HSQUIRRELVM vm)
{
    SQSound::registerClass(vm);
    SQSound3D::registerClass(vm);
    SQSoundDevice::registerClass(vm);
}

} // namespace Orvane::Squirrel
