/*
 * Serves handle-based sound calls by mapping each handle to a Sound that owns one or more voices.
 * Voices read either decoded data shared through a weak cache or one streaming decoder each. One
 * mutex, lock_, guards the sounds, cache, playing set and output, and the output's context is
 * bound before voices are touched. Mixing follows one of three clocks. Speakers run themselves
 * while a worker only updates voices every 10 ms. A loopback output is rendered to the game clock,
 * caught up before each call, or to wall time on the worker. An offline output renders only when
 * renderOffline is called.
 */
#include "sound/CSoundDevice.h"

#include "sound/CMemorySource.h"
#include "sound/CSoundDecoder.h"
#include "sound/CStreamSource.h"
#include "sound/SoundDeviceFactory.h"
#include "sound/SoundSpace.h"

#include "fs/ArchiveFileSystem.h"

#include <kavro/LoadReport.h>

#include <algorithm>
#include <chrono>
#include <new>

namespace Kavro
{

namespace
{

// Negative results returned to callers: an unknown handle or bad argument, a file that does not
// open, and a file that is not a playable sound.
constexpr int BadHandle = -1;
constexpr int CannotOpen = -2;
constexpr int NotASound = -3;
// Instances one in-memory open may ask for.
constexpr int MaxInstances = 256;
constexpr auto WorkerPeriod = std::chrono::milliseconds(10);
// The mix is refilled at least this often (frames), shorter than one buffer.
constexpr int RenderSlice = 512;
// Upper bound for setFrequency's clamp.
constexpr float MaxFrequency = 16.0f;
// Meter window: 20 ms, which is 882 frames of a 44100 Hz source played at frequency 1.
constexpr double MeterSeconds = 0.020;

} // namespace

namespace
{

CSoundOutput openPlaybackOutput()
{
    CSoundOutput output;
    output.openPlayback();
    return output;
}

} // namespace

std::future<CSoundOutput> OpenPlaybackOutputAsync()
{
    // The output is opened on a separate thread so the caller can do other work before
    // CreateSoundDevice collects it.
    return std::async(std::launch::async, [] {
        CSoundOutput output = openPlaybackOutput();
        // The thread ends here, so it must not keep the context.
        output.unbind();
        return output;
    });
}

ISoundDevice* CreateSoundDevice(IFileSystem* fileSystem, std::future<CSoundOutput>* opening, GameClock gameClock)
{
    // A valid future is consumed here, waiting for it if it is still opening. Without one, the
    // output is opened on this thread.
    CSoundOutput playback = opening && opening->valid() ? opening->get() : openPlaybackOutput();
    auto* device = new CSoundDevice(fileSystem, std::move(playback), std::move(gameClock));
    // A device whose output could neither play nor loop back is released, and null is returned.
    if (device->isReady()) return device;
    device->release();
    return nullptr;
}

CSoundDevice::CSoundDevice(IFileSystem* fileSystem, Output output)
{
    // A passed file system gets an extra reference, balanced by the release in the destructor. A
    // created one is taken as it comes.
    fileSystem_ = fileSystem ? fileSystem : CreateArchiveFileSystem();
    if (fileSystem) fileSystem_->addRef();
    // Non-playback devices get an unopened output, which start turns into a loopback.
    start(output, output == Output::Playback ? openPlaybackOutput() : CSoundOutput());
}

CSoundDevice::CSoundDevice(IFileSystem* fileSystem, CSoundOutput&& playback, GameClock gameClock)
    : gameClock_(std::move(gameClock))
{
    fileSystem_ = fileSystem ? fileSystem : CreateArchiveFileSystem();
    if (fileSystem) fileSystem_->addRef();
    start(Output::Playback, std::move(playback));
}

void CSoundDevice::start(Output output, CSoundOutput&& playback)
{
    output_ = std::move(playback);
    // On the game's clock only speakers keep their own time: a silent output (OpenAL's null back end)
    // would run by the wall clock while the frames run back to back.
    const bool ownTime = output_.isOpen() && (output_.isAudible() || !gameClock_);
    // Speakers keep time themselves, so the device is ready once the context is bound.
    if (ownTime)
    {
        output_.bind();
        ready_ = true;
    }
    else
    {
        // The failure's text stays for getOutputFailure.
        ready_ = output_.openLoopback(CSoundOutput::LoopbackRate);
        // Clocked means rendering is driven here: by the game clock if one is given, otherwise by
        // the worker's wall clock. Offline output waits for renderOffline.
        clocked_ = output != Output::Offline;
        // Game time is counted from this moment, so mixToGameTime starts at frame zero.
        if (gameClock_) gameClockStart_ = gameClock_();
    }
    // Offline devices get no worker: renderOffline alone advances them.
    if (ready_ && output != Output::Offline)
        worker_ = std::thread([this] {
            // Nothing may leave a thread: memory running out while sounds stream ends the mixing only.
            try
            {
                work();
            }
            catch (const std::bad_alloc&)
            {
                ReportFailure("the sound device", "not enough memory to stream its sounds; the game goes on silent");
            }
        });
}

CSoundDevice::~CSoundDevice()
{
    {
        std::lock_guard guard(lock_);
        // quit_ is set under the lock so the worker's wait predicate cannot miss it.
        quit_ = true;
    }
    wake_.notify_all();
    // The worker is joined before voices are cleared, so it never updates a destroyed voice. The
    // context is rebound on this thread before they go.
    if (worker_.joinable()) worker_.join();
    output_.bind();
    playing_.clear();
    sounds_.clear();
    if (fileSystem_) fileSystem_->release();
}

void CSoundDevice::work()
{
    // Deadlines advance from the previous deadline rather than from now, so slow passes do not
    // make the 10 ms period drift.
    auto due = std::chrono::steady_clock::now();
    const auto begin = due;
    int64_t mixed = 0;
    std::unique_lock guard(lock_);
    // The lock is held throughout except inside the wait, which releases it, so other threads'
    // calls slot in between passes.
    output_.bind();
    while (!quit_)
    {
        due += WorkerPeriod;
        wake_.wait_until(guard, due, [this] { return quit_; });
        if (quit_) break;
        if (!clocked_)
        {
            updateVoices();
            continue;
        }
        if (gameClock_)
        {
            mixToGameTime();
            continue;
        }
        // The null output: mix as much as the clock says has been played, as a sound card would.
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The target is frames the wall clock says should have played. Catch-up is capped at one
        // second of frames: after a 3 s stall at 48000 Hz, 48000 frames are mixed and mixed still
        // jumps to the target, dropping the rest.
        const int64_t target = int64_t(elapsed * output_.rate());
        const int64_t behind = std::min<int64_t>(target - mixed, output_.rate());
        // Two floats per frame, one stereo slice. Loopback output is rendered here only to advance
        // playback, and is thrown away.
        discard_.resize(size_t(RenderSlice) * 2);
        for (int64_t left = behind; left > 0; left -= RenderSlice)
        {
            updateVoices();
            output_.render(discard_.data(), int(std::min<int64_t>(left, RenderSlice)));
        }
        mixed = target;
        updateVoices();
    }
    output_.unbind();
}

std::unique_lock<std::mutex> CSoundDevice::lockAtGameTime()
{
    // The lock is returned held after catching up, so callers query and change voices at the
    // current game time.
    std::unique_lock guard(lock_);
    output_.bind();
    if (clocked_ && gameClock_) mixToGameTime();
    return guard;
}

void CSoundDevice::mixToGameTime()
{
    // The clock is read as milliseconds. After 250 ms at 48000 Hz the target is 12000 frames,
    // rendered as 23 slices of 512 and one of 224. Unlike the worker path there is no cap.
    const int64_t target = (gameClock_() - gameClockStart_) * output_.rate() / 1000;
    discard_.resize(size_t(RenderSlice) * 2);
    while (gameMixed_ < target)
    {
        // Updating before each slice lets streamed voices refill and drops finished ones, so no
        // slice runs a voice past its data.
        updateVoices();
        const int slice = int(std::min<int64_t>(target - gameMixed_, RenderSlice));
        output_.render(discard_.data(), slice);
        gameMixed_ += slice;
    }
    updateVoices();
}

void CSoundDevice::renderOffline(float* out, int frames)
{
    std::lock_guard guard(lock_);
    output_.bind();
    for (int done = 0; done < frames;)
    {
        updateVoices();
        const int slice = std::min(RenderSlice, frames - done);
        output_.render(out + size_t(done) * 2, slice);
        done += slice;
    }
}

void CSoundDevice::updateVoices()
{
    // Voices that stopped leave the playing set but stay owned by their Sound, ready to start
    // again.
    for (auto it = playing_.begin(); it != playing_.end();)
    {
        CVoice* voice = *it;
        voice->update();
        it = voice->isPlaying() ? std::next(it) : playing_.erase(it);
    }
}

void CSoundDevice::noteVoice(CVoice& voice)
{
    // Only playing voices are tracked. The set ignores a voice noted twice.
    if (voice.isPlaying()) playing_.insert(&voice);
}

void CSoundDevice::replaceSound(uint32_t handle, Sound* replacement)
{
    // The old voices leave the playing set before the Sound holding them is destroyed, so the set
    // keeps no dangling pointers.
    if (const Sound* old = find(handle))
        for (const auto& voice : old->voices)
            playing_.erase(voice.get());
    sounds_.erase(handle);
    // The caller's Sound is moved from and must not be used after this.
    if (replacement) sounds_.emplace(handle, std::move(*replacement));
}

int CSoundDevice::hasOutput()
{
    return output_.isAudible() ? 1 : 0;
}

int CSoundDevice::requestHandle(int, int)
{
    std::lock_guard guard(lock_);
    // Handles stop once they would not fit an int, and -1 is returned from then on. The arguments
    // are ignored.
    if (nextHandle_ > uint32_t(INT32_MAX)) return -1;
    return int(nextHandle_++);
}

std::unique_ptr<CSoundDecoder> CSoundDevice::openDecoder(const std::string& name, int& error)
{
    IFileStream* stream = fileSystem_->open(name.c_str(), 0, 0, 0);
    if (!stream)
    {
        error = CannotOpen;
        // A missing file is reported through the file system, which knows where it looked.
        fileSystem_->reportMissing(name);
        return nullptr;
    }
    auto decoder = std::make_unique<CSoundDecoder>();
    if (decoder->open(stream)) return decoder;
    error = NotASound;
    ReportLoadFailure(name, decoder->openError());
    return nullptr;
}

std::shared_ptr<const CSoundData> CSoundDevice::cachedData(const std::string& name, int& error, bool& tooLong)
{
    // The cache holds weak pointers: data stays cached only while some voice or injection holds
    // it, and expired entries are decoded again. Two threads asking for the same name may both
    // decode it, and the later store wins.
    tooLong = false;
    {
        std::lock_guard guard(lock_);
        if (auto found = cache_.find(name); found != cache_.end())
            if (auto data = found->second.lock()) return data;
    }
    // Decoded without the lock, so streams keep being fed meanwhile.
    auto decoder = openDecoder(name, error);
    auto data = decoder ? CSoundData::Decode(*decoder, tooLong) : nullptr;
    if (decoder && !data)
    {
        error = NotASound;
        // A sound too long to hold is no load failure: the caller streams it instead.
        if (!tooLong)
            ReportLoadFailure(name, "its sound data could not be decoded");
    }
    if (!data) return nullptr;
    std::lock_guard guard(lock_);
    cache_[name] = data;
    return data;
}

int CSoundDevice::open(const char* name, int mode, uint32_t handle, int instanceCount, int)
{
    return openSound(name, mode, handle, instanceCount, false);
}

int CSoundDevice::open3D(const char* name, int mode, uint32_t handle, int instanceCount, int)
{
    return openSound(name, mode, handle, instanceCount, true);
}

int CSoundDevice::openSound(const char* name, int mode, uint32_t handle, int instanceCount, bool positional)
{
    {
        std::lock_guard guard(lock_);
        // The handle must have been issued by requestHandle. Mode 0 decodes whole; mode 1 streams.
        if (handle == 0 || handle >= nextHandle_ || !name || (mode != 0 && mode != 1)) return BadHandle;
    }
    const bool streamed = mode == 1;
    // Streamed sounds get one voice. In-memory sounds clamp the request, so 0 gives 1 and 1000
    // gives 256.
    const int count = streamed ? 1 : std::clamp(instanceCount, 1, MaxInstances);
    int error = 0;
    // Sound data decoded whole and shared by the instances, or one decoder per instance.
    std::vector<std::unique_ptr<CSoundDecoder>> decoders;
    std::shared_ptr<const CSoundData> data;
    // Starting true for streamed sounds makes the loop below open their decoder. For in-memory
    // sounds cachedData may set it, turning each requested instance into its own streaming voice.
    bool tooLong = streamed;
    if (!streamed)
        data = cachedData(name, error, tooLong);
    for (int i = 0; tooLong && i < count; ++i)
    {
        decoders.push_back(openDecoder(name, error));
        // One failed decoder fails the whole open; decoders already opened are freed with the
        // vector.
        if (!decoders.back()) return error;
    }
    if (decoders.empty() && !data) return error;

    Sound sound;
    sound.name = name;
    sound.streamed = !decoders.empty();
    sound.positional = positional;
    // The lock is taken only after decoding, and the context is bound so voices are created in it.
    std::lock_guard guard(lock_);
    output_.bind();
    for (auto& decoder : decoders)
        sound.voices.push_back(
            std::make_unique<CVoice>(std::make_unique<CStreamSource>(std::move(decoder)), positional));
    for (int i = 0; data && i < count; ++i)
        sound.voices.push_back(std::make_unique<CVoice>(std::make_unique<CMemorySource>(data), positional));
    // Any Sound already on this handle is replaced and its voices stop being updated.
    replaceSound(handle, &sound);
    return 0;
}

int CSoundDevice::openSource(uint32_t handle, std::unique_ptr<ISampleSource> source, const std::string& name)
{
    std::lock_guard guard(lock_);
    if (handle == 0 || handle >= nextHandle_ || !source)
        return BadHandle;
    output_.bind();
    Sound sound;
    sound.name = name;
    sound.streamed = true;
    // A caller-supplied source becomes one non-positional voice, treated as streamed.
    sound.voices.push_back(std::make_unique<CVoice>(std::move(source), false));
    replaceSound(handle, &sound);
    return 0;
}

bool CSoundDevice::isStreamed(uint32_t handle)
{
    std::lock_guard guard(lock_);
    const Sound* sound = find(handle);
    return sound && sound->streamed;
}

int CSoundDevice::releaseHandle(uint32_t handle)
{
    std::lock_guard guard(lock_);
    output_.bind();
    if (!find(handle)) return BadHandle;
    replaceSound(handle, nullptr);
    return 0;
}

CSoundDevice::Sound* CSoundDevice::find(uint32_t handle)
{
    auto found = sounds_.find(handle);
    return found == sounds_.end() ? nullptr : &found->second;
}

// A negative instance applies the action to every voice, while one past the end fails. Each
// touched voice is noted, so one just resumed joins the playing set.
template <typename Action> int CSoundDevice::forVoices(uint32_t handle, int instance, Action action)
{
    const auto guard = lockAtGameTime();
    Sound* sound = find(handle);
    if (!sound || instance >= int(sound->voices.size())) return BadHandle;
    if (instance >= 0)
    {
        action(*sound, *sound->voices[size_t(instance)]);
        noteVoice(*sound->voices[size_t(instance)]);
    }
    else
        for (auto& voice : sound->voices)
        {
            action(*sound, *voice);
            noteVoice(*voice);
        }
    return 0;
}

CVoice* CSoundDevice::lastVoice(Sound& sound)
{
    // lastStarted stays negative until play succeeds, giving null.
    return sound.lastStarted >= 0 ? sound.voices[size_t(sound.lastStarted)].get() : nullptr;
}

int64_t CSoundDevice::toFrames(const Sound& sound, int64_t milliseconds) const
{
    // Every Sound built here has at least one voice, so the first voice's rate serves for all.
    // Negative times become 0, and 1500 ms at 44100 Hz gives 66150.
    return std::max<int64_t>(milliseconds, 0) * sound.voices.front()->source().rate() / 1000;
}

int CSoundDevice::toMilliseconds(const Sound& sound, int64_t frames) const
{
    // A damaged length may hold up to 2^63 frames: the product would wrap. Past what a script's integer
    // holds, the most it holds.
    const int64_t rate = sound.voices.front()->source().rate();
    if (frames <= 0 || rate <= 0)
        return 0;
    // A whole-second count beyond INT32_MAX / 1000 would overflow once multiplied by 1000, so it
    // saturates.
    if (frames / rate >= INT32_MAX / 1000 + 1)
        return INT32_MAX;
    // Whole seconds and remainder are converted apart to keep the product small: 66150 frames at
    // 44100 Hz give 1000 + 22050 * 1000 / 44100 = 1500.
    return int(std::min<int64_t>(frames / rate * 1000 + frames % rate * 1000 / rate, INT32_MAX));
}

int CSoundDevice::play(uint32_t handle, int loopMode, int loopStart, int loopEnd, int instance)
{
    const auto guard = lockAtGameTime();
    Sound* sound = find(handle);
    if (!sound) return BadHandle;
    // An out-of-range instance falls back to the first voice.
    const int index = instance >= 0 && instance < int(sound->voices.size()) ? instance : 0;
    sound->loop = {loopMode, loopStart, loopEnd};
    CVoice& voice = *sound->voices[size_t(index)];
    if (!voice.start(sound->loop, sound->startFrame)) return BadHandle;
    noteVoice(voice);
    // A start frame left by seek is used by this start only, then cleared.
    sound->startFrame = 0;
    sound->lastStarted = index;
    return 0;
}

int CSoundDevice::stop(uint32_t handle, int instance)
{
    return forVoices(handle, instance, [](Sound&, CVoice& voice) { voice.stop(); });
}

int CSoundDevice::pause(uint32_t handle, int instance)
{
    return forVoices(handle, instance, [](Sound&, CVoice& voice) { voice.pause(); });
}

int CSoundDevice::resume(uint32_t handle, int instance)
{
    return forVoices(handle, instance, [](Sound&, CVoice& voice) { voice.resume(); });
}

int CSoundDevice::setLoop(uint32_t handle, int loopMode, int loopStart, int loopEnd, int instance)
{
    return forVoices(handle, instance,
                     [&](Sound& sound, CVoice& voice)
                     {
                         // The loop is also kept on the Sound, where seek reads it.
                         sound.loop = {loopMode, loopStart, loopEnd};
                         voice.setLoop(sound.loop);
                     });
}

int CSoundDevice::setVolume(uint32_t handle, float volume, int instance)
{
    // Volume is clamped to 0 to 1 and stored on the Sound as well as the voices.
    const float value = std::clamp(volume, 0.0f, 1.0f);
    return forVoices(handle, instance,
                     [&](Sound& sound, CVoice& voice)
                     {
                         sound.volume = value;
                         voice.setVolume(value);
                     });
}

int CSoundDevice::setPan(uint32_t handle, float pan, int instance)
{
    const float value = std::clamp(pan, -1.0f, 1.0f);
    return forVoices(handle, instance,
                     [&](Sound& sound, CVoice& voice)
                     {
                         sound.pan = value;
                         voice.setPan(value);
                     });
}

int CSoundDevice::setFrequency(uint32_t handle, float frequency, int instance)
{
    const float value = std::clamp(frequency, 0.0f, MaxFrequency);
    return forVoices(handle, instance,
                     [&](Sound& sound, CVoice& voice)
                     {
                         sound.frequency = value;
                         voice.setPitch(value);
                     });
}

int CSoundDevice::seek(uint32_t handle, int position)
{
    const auto guard = lockAtGameTime();
    Sound* sound = find(handle);
    if (!sound) return BadHandle;
    // The target is clamped to the sound's length. It moves the last started voice if that is
    // active; otherwise it is kept for the next play.
    const int64_t frame = std::min(toFrames(*sound, position), sound->voices.front()->source().frames());
    CVoice* voice = lastVoice(*sound);
    if (voice && voice->isActive())
    {
        voice->seek(sound->loop, frame);
        noteVoice(*voice);
    }
    else
        sound->startFrame = frame;
    return 0;
}

int CSoundDevice::isPlaying(uint32_t handle, int instance)
{
    bool playing = false;
    forVoices(handle, instance,
              [&](Sound&, CVoice& voice)
              {
                  // Each voice is updated first so one that just ran out reports stopped. An
                  // unknown handle reports 0.
                  voice.update();
                  playing = playing || voice.isPlaying();
              });
    return playing ? 1 : 0;
}

int CSoundDevice::isPaused(uint32_t handle, int instance)
{
    bool paused = false;
    forVoices(handle, instance, [&](Sound&, CVoice& voice) { paused = paused || voice.isPaused(); });
    return paused ? 1 : 0;
}

int CSoundDevice::getDuration(uint32_t handle)
{
    std::lock_guard guard(lock_);
    Sound* sound = find(handle);
    // Length does not change with time, so no catch-up mix is needed.
    return sound ? toMilliseconds(*sound, sound->voices.front()->source().frames()) : 0;
}

int CSoundDevice::getPosition(uint32_t handle)
{
    const auto guard = lockAtGameTime();
    Sound* sound = find(handle);
    if (!sound) return 0;
    CVoice* voice = lastVoice(*sound);
    if (voice) voice->update();
    // With no active voice, the position a pending seek left is reported.
    if (!voice || !voice->isActive()) return toMilliseconds(*sound, sound->startFrame);
    return toMilliseconds(*sound, voice->position());
}

void CSoundDevice::meter(uint32_t handle, float& peak, float& rms)
{
    peak = rms = 0.0f;
    const auto guard = lockAtGameTime();
    Sound* sound = find(handle);
    CVoice* voice = sound ? lastVoice(*sound) : nullptr;
    if (!voice) return;
    const double rate = voice->source().rate();
    // The window scales with playback frequency and is rounded, with at least 1 frame. For
    // example, 48000 Hz at frequency 2 gives 1920 frames.
    voice->meter(std::max<int64_t>(1, int64_t(MeterSeconds * rate * sound->frequency + 0.5)), peak, rms);
}

float CSoundDevice::getPulse(uint32_t handle, int)
{
    float peak = 0.0f, rms = 0.0f;
    meter(handle, peak, rms);
    return peak;
}

float CSoundDevice::getAmplitude(uint32_t handle, int)
{
    float peak = 0.0f, rms = 0.0f;
    meter(handle, peak, rms);
    return rms;
}

int CSoundDevice::setListenerPosition(const Vector3D& position)
{
    std::lock_guard guard(lock_);
    output_.bind();
    listenerPosition_ = position;
    // The position is kept in the game's axes and handed to OpenAL converted.
    const Vector3D at = ToOpenAL(position);
    alListener3f(AL_POSITION, at.x, at.y, at.z);
    return 0;
}

int CSoundDevice::setListenerRotation(const Vector3D& rotation)
{
    std::lock_guard guard(lock_);
    output_.bind();
    listenerRotation_ = rotation;
    const auto orientation = ListenerOrientation(rotation);
    alListenerfv(AL_ORIENTATION, orientation.data());
    return 0;
}

int CSoundDevice::setPosition3D(uint32_t handle, const Vector3D& position)
{
    return forVoices(handle, -1,
                     [&](Sound& sound, CVoice& voice)
                     {
                         sound.position = position;
                         voice.setPosition(position);
                     });
}

template <typename Change> int CSoundDevice::changeEffects(uint32_t handle, Change change)
{
    std::lock_guard guard(lock_);
    output_.bind();
    Sound* sound = find(handle);
    if (!sound) return BadHandle;
    // Effects are created on first use and shared by every voice of the sound. Voices point at
    // them only once a change is accepted; a refused change returns BadHandle.
    if (!sound->effects) sound->effects = std::make_unique<CSoundEffects>();
    if (!change(*sound->effects)) return BadHandle;
    for (auto& voice : sound->voices)
        voice->setEffects(sound->effects.get());
    return 0;
}

int CSoundDevice::setEffect1(uint32_t handle, float, float, float, float, int, float)
{
    // Has no meaning of its own: accepted and ignored.
    std::lock_guard guard(lock_);
    return find(handle) ? 0 : BadHandle;
}

int CSoundDevice::setEcho(uint32_t handle, float wetDry, float feedback, float leftDelay, float rightDelay,
                          int panSwap)
{
    return changeEffects(handle, [&](CSoundEffects& effects)
                         { return effects.setEcho(wetDry, feedback, leftDelay, rightDelay, panSwap != 0); });
}

int CSoundDevice::setEffect2(uint32_t handle, float inGain, float mix, float time, float highFrequencyRatio)
{
    return changeEffects(handle, [&](CSoundEffects& effects)
                         { return effects.setReverb(inGain, mix, time, highFrequencyRatio); });
}

int CSoundDevice::setPresetReverb(uint32_t handle, int preset)
{
    return changeEffects(handle, [&](CSoundEffects& effects) { return effects.setPreset(preset); });
}

int CSoundDevice::setEffect3(uint32_t handle)
{
    // Has no meaning of its own: accepted and ignored.
    std::lock_guard guard(lock_);
    return find(handle) ? 0 : BadHandle;
}

int CSoundDevice::injectFile(const char* name)
{
    if (!name) return BadHandle;
    int error = 0;
    bool tooLong = false;
    auto data = cachedData(name, error, tooLong);
    // Too long to keep in memory: nothing is held and success is returned, since opening will
    // stream it.
    if (tooLong) return 0; // opened, it is streamed
    if (!data) return error;
    std::lock_guard guard(lock_);
    // This strong reference keeps the cache entry alive until ejectFile; injecting the same name
    // again replaces it.
    injected_[name] = std::move(data);
    return 0;
}

int CSoundDevice::ejectFile(const char* name)
{
    std::lock_guard guard(lock_);
    // A null name, or a name not injected, gives BadHandle.
    return name && injected_.erase(name) ? 0 : BadHandle;
}

} // namespace Kavro
