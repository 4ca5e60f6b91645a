#include "core/CTask.h"
#include "sound/CSound.h"
#include "sound/CSound3D.h"

#include <kavro/Ref.h>

namespace Orvane
{

namespace
{
// Effects are played several at once: a loaded sound opens this many instances.
constexpr uint32_t loadedInstances = 10;

// The sound opened by the call, or null (the sound released) when it failed.
template <class Sound, class Open> Sound* openedSound(Sound* sound, Open open)
{
    auto held = Kavro::Ref<Sound>::adopt(sound);
    if (open(held.get()) < 0)
        return nullptr;
    return held.detach();
}
} // namespace

CSound* CTask::createSound(const std::string& fileName)
{
    const uint32_t handle = uint32_t(requestSoundHandle());
    return openedSound(new CSound(services, fileName), [&](CSound* s) { return s->create(handle, 1.0f, fileName); });
}

CSound3D* CTask::createSound3D(const std::string& fileName)
{
    const uint32_t handle = uint32_t(requestSoundHandle());
    return openedSound(new CSound3D(services, fileName), [&](CSound3D* s) { return s->create(handle, 1.0f, fileName); });
}

CSound* CTask::loadSound(const std::string& fileName)
{
    const uint32_t handle = uint32_t(requestSoundHandle());
    return openedSound(new CSound(services, fileName),
                       [&](CSound* s) { return s->load(handle, 1.0f, fileName, loadedInstances); });
}

CSound3D* CTask::loadSound3D(const std::string& fileName)
{
    const uint32_t handle = uint32_t(requestSoundHandle());
    return openedSound(new CSound3D(services, fileName),
                       [&](CSound3D* s) { return s->load(handle, 1.0f, fileName, loadedInstances); });
}

} // namespace Orvane
