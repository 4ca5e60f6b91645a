/*
 * Drives one handle of the application's sound device from eased volume, pan and frequency, loop
 * points, rotating instances, sound groups and a type volume. Every operation first asks device(),
 * which is null without services or a device, and for the placeholder CNullSound; the calls then
 * do nothing and the queries answer 0. applyVolume builds the volume that is sent by multiplying
 * the sound's own volume by the volume control's level, its group level and the type volume. The
 * play, stop, pause and resume verbs flag the volume control and send the volume at once, while
 * update runs each frame to step the interpolators and hand changed values to the device.
 */
#include "sound/CSound.h"

#include "core/CSoundManager.h"
#include "core/CSoundTypeVolume.h"
#include "core/CVolumeControl.h"
#include "core/Services.h"

#include <kavro/ISoundDevice.h>

#include <algorithm>

namespace Orvane
{

namespace
{
// Volumes at or below this are sent as silence.
constexpr float audibleThreshold = 0.001f;
} // namespace

// With no change mark: update hands each running change to the device, and the verbs send one made at once.
struct CSound::Channels
{
    using Volume = MemberChannel<&CSound::volume>;
    using Pan = MemberChannel<&CSound::pan>;
    using Frequency = MemberChannel<&CSound::frequency>;
};

CSound::CSound(Services* services) : CTaskObject(services)
{
    initialize();
}

CSound::CSound(Services* services, const std::string& name) : CTaskObject(services, name)
{
    initialize();
}

void CSound::initialize()
{
    volume.set(1.0f, 1.0f, 0, 0);
    pan.set(0.0f, 0.0f, 0, 0);
    frequency.set(1.0f, 1.0f, 0, 0);
    // controlRegistered records that the manager holds this control, so the destructor deletes it
    // only when no manager ever took it.
    volumeControl = new CVolumeControl;
    if (CSoundManager* manager = soundManagerOf(getServices()))
    {
        manager->addVolumeControl(volumeControl);
        controlRegistered = true;
    }
}

CSound::~CSound()
{
    // A placeholder gets no device here, so it never releases handle 0 or a handle that belongs to
    // another sound.
    if (Kavro::ISoundDevice* dev = device())
        dev->releaseHandle(handle);
    // A manager that went first has freed the controls it held.
    if (CSoundManager* manager = soundManagerOf(getServices()))
        manager->removeVolumeControl(volumeControl);
    else if (!controlRegistered)
        delete volumeControl;
}

Kavro::ISoundDevice* CSound::device() const
{
    const Services* services = getServices();
    // Null when there are no services or when the sound is a placeholder.
    return services && !placeholder ? services->soundDevice : nullptr;
}

float CSound::typeVolumeValue() const
{
    return volumeControl->typeVolume ? volumeControl->typeVolume->volume.scaledValue : 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Opening

int CSound::openOnDevice(Kavro::ISoundDevice* dev, const std::string& name, int mode, uint32_t count)
{
    return dev->open(name.c_str(), mode, handle, int(count), 1);
}

bool CSound::settlesVolumeOnPlay() const
{
    // Only sounds loaded into memory (mode 0) settle on play; streamed sounds (1) and sounds never
    // opened (-1) do not.
    return createMode == 0;
}

void CSound::sendOpeningVolume()
{
    applyVolume();
}

int CSound::open(uint32_t newHandle, float newVolume, const std::string& name, int mode, uint32_t count)
{
    // The volume, handle and instance fields are stored even when there is no device or the open
    // fails, but fileName and createMode change only when the open succeeds.
    volume.set(newVolume, newVolume, 0, 0);
    handle = newHandle;
    instanceIndex = 0;
    instanceCount = count;
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return -1;
    // Releasing first replaces whatever was already open on this handle.
    dev->releaseHandle(handle);
    if (openOnDevice(dev, name, mode, count) < 0)
        return -1;
    sendOpeningVolume();
    fileName = name;
    createMode = mode;
    return 0;
}

int CSound::create(uint32_t newHandle, float newVolume, const std::string& name)
{
    return open(newHandle, newVolume, name, 1, 1);
}

int CSound::load(uint32_t newHandle, float newVolume, const std::string& name, uint32_t count)
{
    return open(newHandle, newVolume, name, 0, count);
}

int CSound::reopen(const std::string& name)
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return -1;
    dev->releaseHandle(handle);
    // The stored createMode picks the kind of open: 0 reloads into memory with the kept instance
    // count, and any other mode, -1 included, opens streamed with one instance. Pan, frequency and
    // volume are then sent again so that the new file keeps them.
    const int opened = createMode == 0 ? openOnDevice(dev, name, 0, instanceCount) : openOnDevice(dev, name, 1, 1);
    if (opened < 0)
        return -1;
    dev->setPan(handle, pan.value, -1);
    dev->setFrequency(handle, frequency.value, -1);
    applyVolume();
    fileName = name;
    return 0;
}

const std::string& CSound::getFileName() const
{
    return fileName;
}

int CSound::getCreateMode() const
{
    return createMode;
}

// ---------------------------------------------------------------------------------------------
// Playing

void CSound::markRestarted(int32_t audible)
{
    // Sets the control's audibility and flags a change with a jump, so the control's next step
    // handles the restart.
    volumeControl->audible = audible;
    volumeControl->changed = 1;
    volumeControl->jumpRequest = 1;
}

void CSound::play()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    dev->play(handle, loopMode, loopStart, loopEnd, int(instanceIndex));
    // Instances rotate: with a count of 3, plays go to 0, 1, 2, 0. A count of 0 always gives 0.
    instanceIndex = instanceIndex + 1 < instanceCount ? instanceIndex + 1 : 0;
    markRestarted(1);
    // A sound effect must be heard at its volume in this very frame.
    if (settlesVolumeOnPlay())
        volumeControl->update();
    // Sent after the control step so that the device gets the settled volume.
    applyVolume();
}

void CSound::playLoop(int32_t mode, int32_t start, int32_t end)
{
    setLoop(mode, start, end);
    play();
}

void CSound::stop()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    dev->stop(handle, -1);
    markRestarted(0);
    applyVolume();
}

void CSound::pause()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    dev->pause(handle, -1);
    markRestarted(0);
    applyVolume();
}

void CSound::onResume()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    dev->resume(handle, -1);
    markRestarted(1);
    applyVolume();
}

void CSound::seek(int32_t position)
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    // The sound is stopped around the seek and played again, so a playing sound resumes on its
    // next instance.
    const bool wasPlaying = isPlaying() != 0;
    if (wasPlaying)
        stop();
    dev->seek(handle, position);
    if (wasPlaying)
        play();
}

void CSound::setLoop(int32_t mode, int32_t start, int32_t end)
{
    // Rejected ranges are dropped before the device is asked, and the fields change only once the
    // device has taken the loop, so play reuses the last loop it accepted.
    if (start < 0 || end < 0 || start > end)
        return;
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return;
    dev->setLoop(handle, mode, start, end, -1);
    loopMode = mode;
    loopStart = start;
    loopEnd = end;
}

// ---------------------------------------------------------------------------------------------
// Volume, pan, frequency

void CSound::applyVolume()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev || !volumeControl)
        return;
    const float own = volume.value <= audibleThreshold ? 0.0f : volume.value;
    // Example: own volume 0.5, group level 0.8, type volume 1.0 and control volume 0.5 send 0.8 ×
    // 1.0 × 0.5 × 0.5 = 0.2.
    const float sent = (volumeControl->groupLevel * typeVolumeValue()) * (volumeControl->getVolume() * own);
    dev->setVolume(handle, sent, -1);
}

void CSound::setVolume(float value, uint32_t time, int32_t easing)
{
    Channels::Volume::ease(*this, value, time, easingKindOf(easing));
    // With a time, update hands each step of the change to the device; a change with no time is
    // already made, so it is sent here.
    if (time != 0)
        return;
    applyVolume();
    // Only an immediate change to exactly 0.0 stops the sound; a fade down to 0.0 is stopped by
    // update.
    if (volume.value == 0.0f)
        if (Kavro::ISoundDevice* dev = device())
            dev->stop(handle, -1);
}

void CSound::setPan(float value, uint32_t time, int32_t easing)
{
    Channels::Pan::ease(*this, value, time, easingKindOf(easing));
    if (time == 0)
        if (Kavro::ISoundDevice* dev = device())
            dev->setPan(handle, pan.value, -1);
}

void CSound::setFrequency(float value, uint32_t time, int32_t easing)
{
    Channels::Frequency::ease(*this, value, time, easingKindOf(easing));
    if (time == 0)
        if (Kavro::ISoundDevice* dev = device())
            dev->setFrequency(handle, frequency.value, -1);
}

void CSound::setType(int32_t id)
{
    // The id is kept even without a manager; in that case no type volume is looked up and the old
    // one stays.
    soundType = id;
    if (CSoundManager* manager = soundManagerOf(getServices()))
        volumeControl->typeVolume = manager->getTypeVolume(uint32_t(id));
}

void CSound::setTimeScale(float scale)
{
    timeScale = scale;
    // Copied into each interpolator so that changes already running follow the new scale.
    volume.timeScale = scale;
    pan.timeScale = scale;
    frequency.timeScale = scale;
}

// ---------------------------------------------------------------------------------------------
// The frame step

int CSound::update()
{
    Kavro::ISoundDevice* dev = device();
    if (!dev)
        return 0;
    // A change in audibility flags the control, so its fade runs even when the eased volume itself
    // did not move.
    const int32_t audible = volume.value > audibleThreshold && isPlaying() && !isPaused() &&
                            volumeControl->groupLevel * typeVolumeValue() > 0.0f;
    if (volumeControl->audible != audible)
        volumeControl->changed = 1;
    volumeControl->audible = audible;

    if (volume.update() || volumeControl->hasPendingChange())
    {
        applyVolume();
        // A fade up from silence is still at 0.0 in a frame that took no time (the first one after
        // start-up): stopping there would leave the sound stopped while its volume climbs.
        const bool fadingUp = volume.active && volume.to > volume.value;
        if (volume.value == 0.0f && !fadingUp)
            dev->stop(handle, -1);
    }
    if (pan.update())
        dev->setPan(handle, pan.value, -1);
    if (frequency.update())
        dev->setFrequency(handle, frequency.value, -1);
    // Cleared only after the step, so a flag set by markRestarted lasts exactly until the next
    // update.
    volumeControl->changed = 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Queries

int CSound::isPlaying()
{
    Kavro::ISoundDevice* dev = device();
    return dev ? dev->isPlaying(handle, -1) : 0;
}

int CSound::isPaused()
{
    Kavro::ISoundDevice* dev = device();
    return dev ? dev->isPaused(handle, -1) : 0;
}

float CSound::getVolume()
{
    return volume.value;
}

float CSound::getPan()
{
    return pan.value;
}

float CSound::getFrequency()
{
    return frequency.value;
}

int32_t CSound::getDurationTime()
{
    Kavro::ISoundDevice* dev = device();
    return dev ? dev->getDuration(handle) : 0;
}

int32_t CSound::getPosition()
{
    Kavro::ISoundDevice* dev = device();
    return dev ? dev->getPosition(handle) : 0;
}

float CSound::getPulse()
{
    Kavro::ISoundDevice* dev = device();
    // The device is asked for pulse only while the sound plays; otherwise the answer is 0.0.
    return dev && dev->isPlaying(handle, -1) ? dev->getPulse(handle, 0) : 0.0f;
}

float CSound::getAmplitude()
{
    Kavro::ISoundDevice* dev = device();
    return dev && dev->isPlaying(handle, -1) ? dev->getAmplitude(handle, 0) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Effects

void CSound::setEffect1(float a, float b, float c, float d, int32_t e, float f)
{
    // Stopped first, as every effect does, so the effect is applied to a silent handle.
    stop();
    if (Kavro::ISoundDevice* dev = device())
        dev->setEffect1(handle, a, b, c, d, e, f);
}

void CSound::setEcho(float wetDry, float feedback, float leftDelay, float rightDelay, int32_t panSwap)
{
    stop();
    if (Kavro::ISoundDevice* dev = device())
        dev->setEcho(handle, wetDry, feedback, leftDelay, rightDelay, panSwap);
}

void CSound::setEffect2(float a, float b, float c, float d)
{
    stop();
    if (Kavro::ISoundDevice* dev = device())
        dev->setEffect2(handle, a, b, c, d);
}

void CSound::setPresetReverb(int32_t preset)
{
    stop();
    if (Kavro::ISoundDevice* dev = device())
        dev->setPresetReverb(handle, preset);
}

void CSound::setEffect3()
{
    stop();
    if (Kavro::ISoundDevice* dev = device())
        dev->setEffect3(handle);
}

// ---------------------------------------------------------------------------------------------
// Groups and the volume control

int CSound::addSoundGroup(const std::string& groupName, int32_t level, float factor)
{
    CSoundManager* manager = soundManagerOf(getServices());
    // Answers -1 both without a manager and when no group has the name.
    CSoundGroup* group = manager ? manager->findSoundGroup(groupName) : nullptr;
    if (!group)
        return -1;
    // Example: a factor of 1.5 is stored as 1.0 and -0.2 as 0.0.
    volumeControl->addSoundGroup(group, level, std::clamp(factor, 0.0f, 1.0f));
    return 0;
}

void CSound::setVolumeControlFadeTime(float inTime, int32_t inEasing, float outTime, int32_t outEasing)
{
    volumeControl->fadeInTime = inTime;
    volumeControl->fadeInCurve = inEasing;
    volumeControl->fadeOutTime = outTime;
    volumeControl->fadeOutCurve = outEasing;
}

// ---------------------------------------------------------------------------------------------
// Timers

const AnimatedProperty<CSound>& CSound::property(SoundTimer which)
{
    // Indexed by size_t(which), so the rows must keep the order of SoundTimer; the static_assert
    // checks only their count.
    static const AnimatedProperty<CSound> properties[] = {
        Channels::Volume::row("getVolumeTimer", "setVolumeTimer"),
        Channels::Pan::row("getPanTimer", "setPanTimer"),
        Channels::Frequency::row("getFrequencyTimer", "setFrequencyTimer"),
    };
    static_assert(std::size(properties) == size_t(SoundTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

// ---------------------------------------------------------------------------------------------
// The placeholder

CNullSound::CNullSound(Services* services) : CSound(services)
{
    // Set before any call, so device() is null for every inherited method.
    placeholder = true;
}

int CNullSound::update()
{
    // The volume control and the interpolators are never stepped.
    return 0;
}

int CNullSound::create(uint32_t, float, const std::string&)
{
    // Fails without storing a handle or a volume.
    return -1;
}

int CNullSound::load(uint32_t, float, const std::string&, uint32_t)
{
    return -1;
}

void CNullSound::setType(int32_t) {}

// Answers 0.0 rather than the starting value of 1.0 that initialize gave the interpolator.
float CNullSound::getVolume()
{
    return 0.0f;
}

float CNullSound::getPan()
{
    return 0.0f;
}

float CNullSound::getFrequency()
{
    return 0.0f;
}

} // namespace Orvane
