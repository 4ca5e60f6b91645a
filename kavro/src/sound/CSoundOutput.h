#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <AL/al.h>
#include <AL/alc.h>

namespace Kavro
{

// The game's clock in milliseconds, which an output without speakers can be mixed by.
using GameClock = std::function<int64_t()>;

// The OpenAL Soft device and context every sound of the device mixes into.
// A playback device plays and times itself; a loopback device (ALC_SOFT_loopback) mixes only when render
// is called: the device renders it by the clock when no playback device exists, tests render it into memory.
class CSoundOutput
{
public:
    static constexpr int LoopbackRate = 44100;

    CSoundOutput() = default;
    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;
    // Moves the device and context (and a failure's text); the other is left closed.
    CSoundOutput(CSoundOutput&& other) noexcept;
    CSoundOutput& operator=(CSoundOutput&& other) noexcept;

    // The default playback device. False when none opens.
    bool openPlayback();
    // Stereo float at rate frames per second.
    bool openLoopback(int rate);
    bool isLoopback() const { return loopback_; }
    bool isOpen() const { return context_ != nullptr; }
    // True for a playback device that reaches speakers (OpenAL's null back end does not).
    bool isAudible() const { return audible_; }
    // Why the last openPlayback gave no audible device, in words (OpenAL's error); empty when it did.
    const std::string& playbackFailure() const { return playbackFailure_; }
    int rate() const { return rate_; }
    // Makes the context current on the calling thread; every OpenAL call of the device follows one.
    void bind();
    // Leaves the calling thread without it (a thread that ends must not hold it).
    void unbind();
    // Mixes frames stereo float frames into out (loopback only).
    void render(float* out, int frames);

    // The device's own clock: the time it has mixed since it started, and how far ahead of what is heard it
    // mixes (what it holds in its buffers), both in nanoseconds. False when the device does not tell.
    struct Clock
    {
        int64_t mixed = 0;
        int64_t buffered = 0;
    };
    bool clock(Clock& clock) const;

private:
    bool makeContext(const int* attributes);
    void close();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    bool loopback_ = false;
    bool audible_ = false;
    int rate_ = 0;
    std::string playbackFailure_;
};

} // namespace Kavro
