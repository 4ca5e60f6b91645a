/*
 * Plays an Ogg Theora movie held wholly in memory. openBytes takes one stream as picture and
 * another as sound, hands the sound to the sound device, and starts a decoder thread that fills a
 * short queue of frames stamped with absolute movie time. The main thread's commands move a clock
 * (the sound position, or a speed-scaled steady-clock timer) and call restartDecoder, whose
 * generation count lets the decoder discard work done for an older position. updateFrame reads the
 * clock, takes the newest due frame and draws it into a texture. lock_ guards the queue and
 * decoder flags; wake_ rouses the decoder and progress_ the main thread.
 */
#include "movie/CMovie.h"

#include "movie/CMovieSound.h"
#include "movie/ITheoraStream.h"
#include "render/CRenderDevice.h"
#include "render/CTexture.h"
#include "sound/CSoundDevice.h"

#include <kavro/IFileSystem.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/ISoundDevice.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

namespace Kavro
{

namespace
{

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Each interface gets a reference here, which the destructor releases.
CMovie::CMovie(IFileSystem* fileSystem, ISoundDevice* sound, Clock clock, Pacing pacing)
    : fileSystem_(fileSystem), sound_(sound), clock_(clock ? std::move(clock) : Clock(steadyMilliseconds)),
      pacing_(pacing)
{
    if (fileSystem_)
        fileSystem_->addRef();
    if (sound_)
        sound_->addRef();
}

CMovie::~CMovie()
{
    // The thread is joined first, because it uses video_ and the shared fields until it quits.
    stopDecoder();
    if (soundHandle_)
        sound_->releaseHandle(soundHandle_);
    setTexture(nullptr);
    if (sound_)
        sound_->release();
    if (fileSystem_)
        fileSystem_->release();
}

// The whole file is loaded and its stream released before decoding, so nothing reads the file
// later; on failure failure_ holds the reason, which is reported with the name.
int CMovie::open(const char* name, int)
{
    if (opened_ || !name || !fileSystem_)
        return -1;
    name_ = name;
    IFileStream* stream = fileSystem_->open(name, 0, 0, 0);
    if (!stream)
    {
        fileSystem_->reportMissing(name);
        return -1;
    }
    std::vector<uint8_t> bytes;
    if (stream->load() >= 0 && stream->getLoadData())
        bytes.assign(stream->getLoadData(), stream->getLoadData() + stream->getFileSize());
    stream->close();
    stream->release();
    const int result = bytes.empty() ? refuse("the file is empty or could not be read whole") : openBytes(std::move(bytes));
    if (result < 0)
        ReportLoadFailure(name, failure_);
    return result;
}

int CMovie::refuse(std::string why)
{
    failure_ = std::move(why);
    return -1;
}

int CMovie::openBytes(std::vector<uint8_t> data)
{
    if (opened_)
        return -1;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    std::vector<OggStreamSummary> streams;
    if (!ScanOggPages(bytes->data(), bytes->size(), streams))
        return refuse("not an Ogg file, or a damaged one");

    std::shared_ptr<ITheoraStream> video;
    std::unique_ptr<CMovieSound> sound;
    int64_t videoFrames = 0;
    int64_t soundFrames = 0;
    std::string videoRefused;
    for (const OggStreamSummary& stream : streams)
    {
        // Until a picture stream is found, each stream is offered to the Theora decoder first; a
        // refusal with a reason is recorded, and any stream not taken as picture is tried as sound
        // while none is chosen.
        if (!video)
        {
            std::shared_ptr<ITheoraStream> candidate = NewTheoraStream(bytes, stream.serial);
            if (!candidate)
                return refuse("the movie decoder cannot be loaded");
            if (candidate->open())
            {
                video = std::move(candidate);
                // The last granule gives the last frame's index, so index 239 means 240 frames.
                videoFrames = video->frameOfGranule(stream.lastGranule) + 1;
                continue;
            }
            if (!candidate->refusal().empty())
                videoRefused = candidate->refusal();
        }
        if (!sound)
        {
            auto candidate = std::make_unique<CMovieSound>(bytes, stream.serial);
            if (candidate->open() && stream.lastGranule > 0)
            {
                sound = std::move(candidate);
                soundFrames = stream.lastGranule;
            }
        }
    }
    if (!videoRefused.empty())
        return refuse(videoRefused);
    if (!video)
        return refuse(sound ? "it holds sound but no picture (no Theora stream)" : "it holds no Theora picture stream");
    if (videoFrames <= 0)
        return refuse("its picture stream holds no frame");

    // In floating point: a frame rate of 1/4294967295 or a damaged granule position must not wrap.
    const double videoMs = std::ceil(double(videoFrames) * video->frameMilliseconds());
    // The sound's last granule counts sample frames: 441000 at 44100 Hz is 10000 ms.
    const double soundMs = sound ? double(soundFrames) * 1000.0 / double(sound->rate()) : 0.0;
    if (std::max(videoMs, soundMs) > double(MaxMovieMilliseconds))
        return refuse("it would last longer than the " + std::to_string(MaxMovieMilliseconds) +
                      " ms a script can count (" + std::to_string(video->format().fpsNumerator) + "/" +
                      std::to_string(video->format().fpsDenominator) + " frames a second)");
    const TheoraFormat format = video->format();
    width_ = int(format.pictureWidth);
    height_ = int(format.pictureHeight);
    frameMs_ = video->frameMilliseconds();
    // The longer of picture and sound sets the duration; at least 1 ms, so the divisions and
    // modulo by duration_ never divide by zero.
    duration_ = std::max<int64_t>({int64_t(videoMs), int64_t(soundMs), 1});

    // Sound plays only through a CSoundDevice; otherwise, or without a handle or source,
    // soundHandle_ stays 0 and the timer is the clock.
    if (sound && sound_)
        if (auto* device = dynamic_cast<CSoundDevice*>(sound_))
        {
            soundRate_ = sound->rate();
            // The duration in samples: 10008 ms at 44100 Hz is 441352.
            sound->setLengths(soundFrames, duration_ * soundRate_ / 1000);
            const int handle = device->requestHandle(0, 0);
            if (handle > 0 && device->openSource(uint32_t(handle), std::move(sound), "movie") == 0)
            {
                soundDevice_ = device;
                soundHandle_ = uint32_t(handle);
            }
            else if (handle > 0)
                device->releaseHandle(uint32_t(handle));
        }

    video_ = std::move(video);
    opened_ = true;
    decoder_ = std::thread([this] {
        // Nothing may leave a thread: memory running out stops the movie as damage does.
        try
        {
            decodeLoop();
        }
        catch (const std::bad_alloc&)
        {
            ReportFailure("the movie " + QuotedName(name_), "not enough memory to decode its frames; it stops");
            std::lock_guard guard(lock_);
            decoderFailed_ = decoderEnded_ = true;
            progress_.notify_all();
        }
    });
    return 0;
}

// ---- The decoder thread

void CMovie::decodeLoop()
{
    // The loop holds lock_ except while decoding or rewinding; generation marks which restart its
    // work belongs to.
    std::unique_lock guard(lock_);
    uint64_t generation = generation_;
    int64_t pass = 0;
    int64_t skipUntil = 0;
    int64_t framesThisPass = 0;
    for (;;)
    {
        // Sleeps while the queue is full or the stream has ended, unless asked to quit or restart.
        wake_.wait(guard, [this] { return quit_ || restart_ || (!decoderEnded_ && queue_.size() < QueueLength); });
        if (quit_)
            return;
        if (restart_)
        {
            restart_ = false;
            generation = generation_;
            queue_.clear();
            decoderEnded_ = decoderFailed_ = false;
            // A restart at 25000 ms in a 10000 ms movie begins on pass 2 and skips frames ending
            // at or before 25000.
            skipUntil = restartAt_;
            pass = restartAt_ / duration_;
            framesThisPass = 0;
            // A restart arriving during the unlocked rewind changes generation_, so failure is
            // recorded only for the current one.
            guard.unlock();
            const bool rewound = video_->rewind();
            guard.lock();
            if (!rewound && generation == generation_)
            {
                decoderFailed_ = decoderEnded_ = true;
                progress_.notify_all();
            }
            continue;
        }
        guard.unlock();
        enum class Outcome { Frame, Skipped, NextPass, Ended, Failed } outcome;
        Frame frame;
        int64_t index = 0;
        const int result = video_->next(index);
        if (result > 0)
        {
            // Pass 2, index 30 at 41.7 ms in a 10000 ms movie gives 20000 + 1251 = 21251.
            frame.time = pass * duration_ + int64_t(std::llround(double(index) * frameMs_));
            ++framesThisPass;
            // The frame still on screen at skipUntil, and every later one; a frame the clock has already
            // passed is too late to be shown.
            const double end = double(frame.time) + frameMs_;
            outcome = end > double(skipUntil) ? Outcome::Frame : Outcome::Skipped;
            // clockHint_ is the main thread's last clock reading; a frame already over is not kept
            // and counts as dropped.
            if (outcome == Outcome::Frame && end <= double(clockHint_.load()))
            {
                outcome = Outcome::Skipped;
                ++lateDecoded_;
            }
            if (outcome == Outcome::Frame)
                video_->picture(frame.picture);
        }
        else if (result < 0)
            outcome = Outcome::Failed;
        else if (framesThisPass == 0)
            outcome = Outcome::Ended; // a stream without frames: nothing to go round
        else
        {
            // The next pass follows at once; the clock decides whether it is ever shown.
            outcome = video_->rewind() ? Outcome::NextPass : Outcome::Failed;
            ++pass;
            framesThisPass = 0;
        }
        guard.lock();
        // A result begun before a restart belongs to an old position and is thrown away.
        if (generation != generation_ || restart_)
            continue;
        if (outcome == Outcome::Frame)
            queue_.push_back(std::move(frame));
        else if (outcome == Outcome::Failed)
        {
            decoderFailed_ = decoderEnded_ = true;
            ReportFailure("the movie " + QuotedName(name_),
                          "a frame does not decode (its Theora stream is damaged); it stops");
        }
        else if (outcome == Outcome::Ended)
            decoderEnded_ = true;
        // Notified after every step, including skips, so a ByFrame wait in takeDueFrame re-checks.
        progress_.notify_all();
    }
}

// The queue is cleared here too, so takeDueFrame cannot take a stale frame before the decoder sees
// restart_. Lowering clockHint_ to the target matters on a backward seek, where an older, later
// reading would mark every new frame late.
void CMovie::restartDecoder(int64_t at)
{
    std::lock_guard guard(lock_);
    restart_ = true;
    restartAt_ = std::max<int64_t>(at, 0);
    clockHint_ = restartAt_;
    ++generation_;
    queue_.clear();
    wake_.notify_all();
}

// quit_ is set under the lock so the decoder cannot miss it between its check and its wait.
void CMovie::stopDecoder()
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (decoder_.joinable())
        decoder_.join();
}

bool CMovie::waitForDecoder(int timeoutMilliseconds)
{
    std::unique_lock guard(lock_);
    return progress_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), [this] {
        return !restart_ && (decoderEnded_ || queue_.size() >= QueueLength);
    });
}

// ---- The clock

int64_t CMovie::timerElapsed() const
{
    // Paused or stopped, the timer holds at timerBase_; playing, elapsed clock time is scaled by
    // speed_, so 2000 ms at speed 1.5 adds 3000.
    if (state_ != State::Playing)
        return timerBase_;
    return timerBase_ + int64_t(double(clock_() - timerStart_) * double(speed_));
}

bool CMovie::lastPassDone(int64_t elapsed) const
{
    // Negative loops never end; 0 and 1 both play one pass; 3 loops of 10000 ms end at 30000.
    return loops_ >= 0 && elapsed >= int64_t(std::max(loops_, 1)) * duration_;
}

int64_t CMovie::now()
{
    if (state_ == State::Stopped)
        return lastTime_;
    int64_t time = 0;
    if (soundIsClock())
    {
        // A sound the device reports neither playing nor paused has run out, which ends the movie.
        if (state_ == State::Playing && !sound_->isPlaying(soundHandle_, 0) && !sound_->isPaused(soundHandle_, 0))
        {
            finishPlayback();
            return lastTime_;
        }
        // A drop of more than half the duration counts as a wrap: with duration 10000, 9980 then
        // 20 adds a pass since 20 + 5000 < 9980.
        const int64_t position = sound_->getPosition(soundHandle_);
        // The sound went round to its start: the next pass began.
        if (position + duration_ / 2 < lastSoundPosition_)
            ++pass_;
        lastSoundPosition_ = position;
        time = pass_ * duration_ + position;
    }
    else
    {
        time = timerElapsed();
        if (lastPassDone(time))
        {
            finishPlayback();
            return lastTime_;
        }
    }
    lastTime_ = time;
    return time;
}

void CMovie::finishPlayback()
{
    state_ = State::Stopped;
    startAt_ = 0;
    // The last frame of the last pass stays, even when the clock went past it at once.
    const int64_t lastPass = soundIsClock() ? pass_ : std::max(loops_, 1) - 1;
    // With 3 loops of 10000 ms the time rests at 29999, the last millisecond of pass 2, so the
    // last frame stays due.
    lastTime_ = lastPass * duration_ + duration_ - 1;
    atEnd_ = true;
    if (soundHandle_)
        sound_->stop(soundHandle_, -1);
}

// ---- Commands

int CMovie::play(int loops)
{
    if (!opened_)
        return -1;
    loops_ = loops;
    atEnd_ = false;
    // startAt_, set by a seek while stopped, is clamped into the first pass; the decoder, sound
    // and timer all start from it.
    const int64_t from = std::clamp<int64_t>(startAt_, 0, duration_ - 1);
    startAt_ = 0;
    pass_ = 0;
    lastSoundPosition_ = from;
    lastTime_ = from;
    restartDecoder(from);
    if (soundHandle_)
    {
        sound_->seek(soundHandle_, int(from));
        sound_->setFrequency(soundHandle_, speed_, -1);
        sound_->play(soundHandle_, loops, 0, 0, 0);
    }
    timerBase_ = from;
    timerStart_ = clock_();
    state_ = State::Playing;
    return 0;
}

int CMovie::setLoop(int loops)
{
    if (!opened_)
        return -1;
    loops_ = loops;
    if (soundHandle_)
        sound_->setLoop(soundHandle_, loops, 0, 0, -1);
    return 0;
}

int CMovie::stop()
{
    if (!opened_)
        return -1;
    // Unlike finishPlayback, stop rewinds to 0 and clears atEnd_, so getPosition reports 0.
    state_ = State::Stopped;
    atEnd_ = false;
    startAt_ = 0;
    pass_ = 0;
    lastTime_ = 0;
    if (soundHandle_)
    {
        sound_->stop(soundHandle_, -1);
        sound_->seek(soundHandle_, 0);
    }
    restartDecoder(0);
    return 0;
}

int CMovie::pause()
{
    if (!opened_)
        return -1;
    if (state_ != State::Playing)
        return 0;
    // now() may find the last pass over and stop the movie, leaving nothing to pause.
    now();
    if (state_ != State::Playing)
        return 0;
    timerBase_ = timerElapsed();
    state_ = State::Paused;
    if (soundHandle_)
        sound_->pause(soundHandle_, -1);
    return 0;
}

int CMovie::resume()
{
    if (!opened_)
        return -1;
    if (state_ != State::Paused)
        return 0;
    timerStart_ = clock_();
    state_ = State::Playing;
    if (soundHandle_)
        sound_->resume(soundHandle_, -1);
    return 0;
}

int CMovie::seek(int milliseconds)
{
    if (!opened_)
        return -1;
    // The target is clamped into one pass and, while playing, placed in the pass the clock is in:
    // 2000 on pass 3 of a 10000 ms movie gives 32000.
    const int64_t to = std::clamp<int64_t>(milliseconds, 0, duration_ - 1);
    if (state_ == State::Stopped)
    {
        atEnd_ = false;
        startAt_ = to;
        lastTime_ = to;
        if (soundHandle_)
            sound_->seek(soundHandle_, int(to));
        restartDecoder(to);
        return 0;
    }
    const int64_t pass = now() / duration_;
    // If now() just ended the movie, the seek is redone as a stopped seek, which sets where the
    // next play starts.
    if (state_ == State::Stopped)
        return seek(milliseconds);
    const int64_t at = pass * duration_ + to;
    if (soundHandle_)
    {
        // The sound knows only its position within a pass, so pass_ keeps the absolute time.
        sound_->seek(soundHandle_, int(to));
        pass_ = pass;
        lastSoundPosition_ = to;
    }
    timerBase_ = at;
    timerStart_ = clock_();
    lastTime_ = at;
    restartDecoder(at);
    return 0;
}

int CMovie::updateFrame(ITexture* texture)
{
    if (!opened_)
        return -1;
    const int64_t time = now();
    Frame due;
    bool failed = false;
    // Passing the reading to the decoder lets it skip copying frames already past.
    clockHint_ = time;
    const bool have = takeDueFrame(time, due, failed);
    // A file damaged past the point decoded so far ends the movie there.
    if (failed && state_ != State::Stopped)
        finishPlayback();
    ITexture* target = texture ? texture : boundTexture_;
    if (!have || !target)
        return 0;
    auto* own = dynamic_cast<CTexture*>(target);
    if (!own || !own->device() || own->device()->drawYuvFrame(target, due.picture) < 0)
        return -1;
    ++shown_;
    return 0;
}

// Due frames are popped in order and only the newest kept, each replaced one counting as dropped:
// queue 1000, 1042, 1083 at time 1050 gives 1042 with one dropped.
bool CMovie::takeDueFrame(int64_t time, Frame& due, bool& failed)
{
    std::unique_lock guard(lock_);
    bool have = false;
    for (;;)
    {
        while (!restart_ && !queue_.empty() && queue_.front().time <= time)
        {
            if (have)
                ++dropped_;
            due = std::move(queue_.front());
            queue_.pop_front();
            have = true;
        }
        // A frame later than time, or the end, settles which frame is due.
        if (pacing_ == Pacing::Live || decoderEnded_ || (!restart_ && !queue_.empty()))
            break;
        // ByFrame pacing with an emptied queue and a running decoder wakes the decoder and waits,
        // so the frame shown never depends on decoding speed.
        wake_.notify_all();
        progress_.wait(guard);
    }
    failed = decoderFailed_;
    guard.unlock();
    if (have)
        wake_.notify_all();
    return have;
}

// The new texture is referenced before the old is released, so rebinding the same texture keeps it
// alive; the old one is detached only while this movie is its frame source.
int CMovie::setTexture(ITexture* texture)
{
    if (texture)
        texture->addRef();
    if (auto* old = dynamic_cast<CTexture*>(boundTexture_); old && old->frameSource() == this)
        old->setFrameSource(nullptr);
    if (boundTexture_)
        boundTexture_->release();
    boundTexture_ = texture;
    if (auto* ours = dynamic_cast<CTexture*>(texture))
        ours->setFrameSource(this);
    return 0;
}

int CMovie::isPlaying()
{
    if (!opened_)
        return 0;
    now();
    return state_ != State::Stopped ? 1 : 0;
}

int CMovie::isPaused()
{
    return state_ == State::Paused ? 1 : 0;
}

int CMovie::setVolume(float volume)
{
    if (!opened_)
        return -1;
    if (soundHandle_)
        sound_->setVolume(soundHandle_, std::clamp(volume, 0.0f, 1.0f), -1);
    return 0;
}

int CMovie::setSpeed(float speed)
{
    // The negated test also refuses NaN.
    if (!opened_ || !(speed > 0.0f))
        return -1;
    // The timer is rebased at the old speed first, so only time from now on runs at the new one.
    timerBase_ = timerElapsed();
    timerStart_ = clock_();
    speed_ = speed;
    if (soundHandle_)
        sound_->setFrequency(soundHandle_, speed, -1);
    return 0;
}

int CMovie::getPosition()
{
    if (!opened_)
        return 0;
    const int64_t time = now();
    // At the end the resting time is duration_ - 1, so the full duration is reported instead:
    // 10000, not 9999.
    if (state_ == State::Stopped && atEnd_)
        return int(duration_);
    // Otherwise the absolute time is folded into one pass: 32000 in a 10000 ms movie is 2000.
    return int(time % duration_);
}

} // namespace Kavro
