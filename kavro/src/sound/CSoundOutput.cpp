/*
 * Owns one OpenAL Soft device and its context, opened either as the default playback device or as
 * a stereo float loopback device that mixes only when render is called. Both open paths first
 * close whatever was held, then share makeContext, which binds the context to the calling thread,
 * reads back the output rate and sets clamped inverse-distance attenuation. Contexts are bound per
 * thread, so close clears both the thread binding and the process-wide current context before
 * destroying it. A move hands the raw handles over and leaves the source with null handles, so the
 * moved-from object's close does nothing.
 */
#include "sound/CSoundOutput.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace Kavro
{

namespace
{

// OpenAL Soft's name for its null back end.
constexpr const char* NoOutputName = "No Output";

// alcGetError returns the pending error and clears it, for the device or, given null, the global
// state. Codes outside the list still print their number after the generic "ALC error".
std::string alcErrorText(ALCdevice* device)
{
    const ALCenum code = alcGetError(device);
    const char* name = code == ALC_INVALID_DEVICE    ? "ALC_INVALID_DEVICE"
                       : code == ALC_INVALID_CONTEXT ? "ALC_INVALID_CONTEXT"
                       : code == ALC_INVALID_ENUM    ? "ALC_INVALID_ENUM"
                       : code == ALC_INVALID_VALUE   ? "ALC_INVALID_VALUE"
                       : code == ALC_OUT_OF_MEMORY   ? "ALC_OUT_OF_MEMORY"
                       : code == ALC_NO_ERROR        ? "ALC_NO_ERROR"
                                                     : "ALC error";
    // 64 bytes holds the longest name plus " (0x", up to eight hex digits and ")"; snprintf
    // truncates rather than overruns in any case.
    char text[64];
    std::snprintf(text, sizeof text, "%s (0x%04x)", name, unsigned(code));
    return text;
}

} // namespace

CSoundOutput::~CSoundOutput()
{
    close();
}

CSoundOutput::CSoundOutput(CSoundOutput&& other) noexcept
{
    *this = std::move(other);
}

CSoundOutput& CSoundOutput::operator=(CSoundOutput&& other) noexcept
{
    // Without this, a self-move would close the device and then copy back the null handles.
    if (this == &other) return *this;
    // Releases what this object held before taking the other's; the exchanges leave other with
    // null handles, so its destructor closes nothing.
    close();
    device_ = std::exchange(other.device_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
    loopback_ = std::exchange(other.loopback_, false);
    audible_ = std::exchange(other.audible_, false);
    rate_ = std::exchange(other.rate_, 0);
    playbackFailure_ = std::move(other.playbackFailure_);
    // A moved-from std::string is only valid but unspecified, so it is cleared to make the other
    // read as having no failure.
    other.playbackFailure_.clear();
    return *this;
}

void CSoundOutput::close()
{
    if (context_)
    {
        // Drops this thread's binding, then the process-wide one, so neither is left pointing at
        // the destroyed context.
        unbind();
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
    // Reset even when only a device was open, so isOpen and any later close see nothing held.
    context_ = nullptr;
    device_ = nullptr;
}

bool CSoundOutput::makeContext(const int* attributes)
{
    context_ = alcCreateContext(device_, attributes);
    if (!context_)
    {
        // A failed context also closes the device, so the object never holds a device without a
        // context.
        close();
        return false;
    }
    bind();
    // The rate is read back rather than assumed, because a playback device picks its own
    // frequency.
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate_);
    // Clamped inverse distance with CVoice's rolloff of 1 gives gain = reference / distance
    // between ReferenceDistance and MaxDistance: 0.1 at 10 units.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

bool CSoundOutput::openPlayback()
{
    close();
    playbackFailure_.clear();
    // A null name asks for the default device.
    device_ = alcOpenDevice(nullptr);
    if (!device_)
    {
        // OpenAL's error code here is no reason (it answers "out of memory" for a machine without a card).
        playbackFailure_ = "no playback device: OpenAL Soft found no sound output it could open (no sound card, "
                           "or no sound server running); ORVANE_SOUND_LOG=1 shows what the sound libraries said";
        return false;
    }
    // Positional sound is plain panning: no head-related filters.
    const int attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 2, 0};
    // The name is read before makeContext so it can appear in the failure text even after a failed
    // context closes the device.
    const char* name = alcGetString(device_, ALC_ALL_DEVICES_SPECIFIER);
    const std::string deviceName = name ? name : "";
    if (!makeContext(attributes))
    {
        // alcErrorText(nullptr) reads the global error, because makeContext has already closed the
        // device and cleared device_.
        playbackFailure_ = "OpenAL Soft cannot make a context on the output \"" + deviceName + "\", " +
                           alcErrorText(nullptr);
        return false;
    }
    // OpenAL Soft's null back end can open as the default device; it succeeds but reaches no
    // speakers, so this returns true with audible_ false and a failure text set.
    audible_ = !deviceName.empty() && deviceName != NoOutputName;
    if (!audible_)
        playbackFailure_ = "no playback device: OpenAL Soft found only its null output (\"" + deviceName + "\")";
    loopback_ = false;
    return true;
}

bool CSoundOutput::openLoopback(int rate)
{
    close();
    // Without the extension the object stays closed and returns false, leaving playbackFailure_
    // untouched.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    device_ = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device_) return false;
    // Measurements need the mix as it is: no limiter, no head-related filters.
    const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                              ALC_STEREO_SOFT,
                              ALC_FORMAT_TYPE_SOFT,
                              ALC_FLOAT_SOFT,
                              ALC_FREQUENCY,
                              rate,
                              ALC_HRTF_SOFT,
                              ALC_FALSE,
                              ALC_OUTPUT_LIMITER_SOFT,
                              ALC_FALSE,
                              ALC_MAX_AUXILIARY_SENDS,
                              2,
                              0};
    // On failure makeContext has already closed the device.
    if (!makeContext(attributes)) return false;
    loopback_ = true;
    audible_ = false;
    return true;
}

void CSoundOutput::bind()
{
    // Thread-local, so two devices (or a device and its worker) never take each other's context.
    alcSetThreadContext(context_);
}

void CSoundOutput::unbind()
{
    // Clears the binding only when it is this context, so unbinding one output never takes another
    // output's context off the thread.
    if (alcGetThreadContext() == context_) alcSetThreadContext(nullptr);
}

bool CSoundOutput::clock(Clock& clock) const
{
    // Returns false with clock untouched when nothing is open or the device lacks the clock
    // extension.
    if (!device_ || !alcIsExtensionPresent(device_, "ALC_SOFT_device_clock")) return false;
    ALCint64SOFT values[2] = {};
    // One query yields two values: the mixed time, then the latency.
    alcGetInteger64vSOFT(device_, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, values);
    clock = {values[0], values[1]};
    // By this point clock has been overwritten even if the query raised an error.
    return alcGetError(device_) == ALC_NO_ERROR;
}

void CSoundOutput::render(float* out, int frames)
{
    // Zero or negative frames writes nothing.
    if (frames <= 0) return;
    // A playback device mixes on its own, so render only fills out with silence: 2 * frames
    // floats, so 512 frames clears 4096 bytes.
    if (loopback_)
        alcRenderSamplesSOFT(device_, out, frames);
    else
        std::memset(out, 0, sizeof(float) * 2 * size_t(frames));
}

} // namespace Kavro
