#pragma once

#include "sound/CSound.h"

#include <kavro/Vector3D.h>

namespace Orvane
{

// The positional sound's own animated properties (a row each in CSound3D::property); scripts have no timer
// for them.
enum class Sound3DTimer : uint8_t
{
    Move,
    Count
};

// A sound with an eased position in space, opened through the device's positional open. Its own
// frame step sends its volume alone: type, group and fade volumes reach it only through the
// operations it shares with CSound.
class CSound3D : public CSound
{
public:
    explicit CSound3D(Services* services);
    explicit CSound3D(Services* services, const std::string& name);
    ~CSound3D() override;

    int update() override;
    float getPulse() override;

    virtual void move3D(float x, float y, float z, uint32_t time, int32_t easing);
    virtual Kavro::Vector3D getMove3D();
    virtual int isMoving();

    // The animated properties, one row each: the sound's (SoundTimer) and its own.
    using CSound::property;
    static const AnimatedProperty<CSound3D>& property(Sound3DTimer which);

protected:
    int openOnDevice(Kavro::ISoundDevice* dev, const std::string& name, int mode, uint32_t count) override;
    void sendOpeningVolume() override;
    // Its frame step never sends the control's volume, so play must send the settled one.
    bool settlesVolumeOnPlay() const override;

    CInterpolator<Kavro::Vector3D> position;

private:
    struct Channels;
};

// Stands in for a positional sound that could not be made; like CNullSound it never reaches the
// device, and it does not move.
class CNullSound3D : public CSound3D
{
public:
    explicit CNullSound3D(Services* services);

    int update() override;
    int create(uint32_t newHandle, float newVolume, const std::string& name) override;
    int load(uint32_t newHandle, float newVolume, const std::string& name, uint32_t count) override;
    void setType(int32_t id) override;
    float getVolume() override;
    float getPan() override;
    float getFrequency() override;
    void move3D(float x, float y, float z, uint32_t time, int32_t easing) override;
    int isMoving() override;
};

} // namespace Orvane
