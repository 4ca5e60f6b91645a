/*
 * Implements a positional sound on top of CSound. It opens through the device's 3D open, eases its
 * position through the Position channel, and pushes changed values to the device from its own
 * frame step. move3D records the target and, for a zero time, sends the position at once; update
 * later forwards each frame's changed volume, frequency and position, and stops the sound once a
 * finished volume fade rests at zero. CNullSound3D answers its frame step, opens, getters and
 * moves with zero or -1 without calling the device.
 */
#include "sound/CSound3D.h"

#include <kavro/ISoundDevice.h>

#include <iterator>

namespace Orvane
{

// With no change mark: update hands a running move to the device, and move3D sends one made at once.
struct CSound3D::Channels
{
    using Position = MemberChannel<&CSound3D::position>;
};

CSound3D::CSound3D(Services* services) : CSound(services) {}

CSound3D::CSound3D(Services* services, const std::string& name) : CSound(services, name) {}

CSound3D::~CSound3D() = default;

int CSound3D::openOnDevice(Kavro::ISoundDevice* dev, const std::string& name, int mode, uint32_t count)
{
    // Passes count on as the instance count; the trailing 1 is handed to open3D unchanged.
    return dev->open3D(name.c_str(), mode, handle, int(count), 1);
}

void CSound3D::sendOpeningVolume()
{
    if (Kavro::ISoundDevice* dev = device())
        dev->setVolume(handle, volume.value, -1);
}

bool CSound3D::settlesVolumeOnPlay() const
{
    return true;
}

float CSound3D::getPulse()
{
    return 0.0f;
}

void CSound3D::move3D(float x, float y, float z, uint32_t time, int32_t easing)
{
    Channels::Position::ease(*this, Kavro::Vector3D(x, y, z), time, easingKindOf(easing));
    // The ease runs first because the send reads position.value, which for a zero time already
    // holds (x, y, z).
    if (time == 0)
        if (Kavro::ISoundDevice* dev = device())
            dev->setPosition3D(handle, position.value);
}

Kavro::Vector3D CSound3D::getMove3D()
{
    return position.value;
}

int CSound3D::isMoving()
{
    return propertyRunning(*this, Sound3DTimer::Move) ? 1 : 0;
}

const AnimatedProperty<CSound3D>& CSound3D::property(Sound3DTimer which)
{
    // Built once on first call and indexed by Sound3DTimer, so Move (0) selects the Position
    // channel's row.
    static const AnimatedProperty<CSound3D> properties[] = {
        Channels::Position::row(),
    };
    // An enumerator added without a row, or a row without one, fails to compile instead of
    // indexing past the table.
    static_assert(std::size(properties) == size_t(Sound3DTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

int CSound3D::update()
{
    Kavro::ISoundDevice* dev = device();
    // Without a device nothing is stepped, so running eases wait where they are.
    if (!dev)
        return 0;
    if (volume.update())
    {
        dev->setVolume(handle, volume.value, -1);
        // A fade that has ended exactly at 0 stops playback; for example, a 500 ms fade to 0 stops
        // the sound on the frame it finishes.
        if (!volume.active && volume.value == 0.0f)
            dev->stop(handle, -1);
    }
    // Pan is stepped to keep its eased value current, but it is never sent to the device here.
    pan.update();
    if (frequency.update())
        dev->setFrequency(handle, frequency.value, -1);
    // Position is sent only on frames where its interpolator reports a change.
    if (position.update())
        dev->setPosition3D(handle, position.value);
    return 0;
}

CNullSound3D::CNullSound3D(Services* services) : CSound3D(services)
{
    placeholder = true;
}

int CNullSound3D::update()
{
    return 0;
}

int CNullSound3D::create(uint32_t, float, const std::string&)
{
    return -1;
}

int CNullSound3D::load(uint32_t, float, const std::string&, uint32_t)
{
    return -1;
}

void CNullSound3D::setType(int32_t) {}

float CNullSound3D::getVolume()
{
    return 0.0f;
}

float CNullSound3D::getPan()
{
    return 0.0f;
}

float CNullSound3D::getFrequency()
{
    return 0.0f;
}

void CNullSound3D::move3D(float, float, float, uint32_t, int32_t) {}

int CNullSound3D::isMoving()
{
    return 0;
}

} // namespace Orvane
