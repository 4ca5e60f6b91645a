/*
 * Streams one sound instance into an OpenAL source through BufferCount rotating buffers. fill
 * reads up to BufferFrames frames per block from the loop cursor, and upload converts each block
 * (a mono mix for positional voices, ramped pan gains otherwise) before it is queued. update
 * returns processed buffers to the spare list and refills. Retired blocks stay in played_ for a
 * few buffers, so position and meter can map OpenAL's sample offset back to the sound's frames and
 * samples. The source and buffers are made on the first start and kept until destruction; all
 * OpenAL calls here act on the context current on the calling thread.
 */
#include "sound/CVoice.h"

#include "sound/SoundSpace.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kavro
{

namespace
{

// Played blocks kept for the meter: enough for 20 ms at the highest rate a decoder accepts.
constexpr size_t PlayedBlocks = 4;

} // namespace

std::array<float, 2> PanGains(float pan, int channels)
{
    // The angle runs from 0 at full left to pi/2 at full right; pan 0 gives pi/4, where cos and
    // sin are both about 0.707, and left² + right² stays 1.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    if (channels < 2) return {std::cos(angle), std::sin(angle)};
    const float lift = std::numbers::sqrt2_v<float>;
    // Stereo gains are scaled by sqrt2 and capped at 1, so the centre passes both channels at 1.
    // Pan 0.5 gives angle 3pi/8: left 1.414 * 0.383 = 0.541, right min(1, 1.307) = 1.
    return {std::min(1.0f, lift * std::cos(angle)), std::min(1.0f, lift * std::sin(angle))};
}

CVoice::CVoice(std::unique_ptr<ISampleSource> source, bool positional)
    : source_(std::move(source)), positional_(positional)
{
    // Both start at the centred gains so the first block uploads without a ramp.
    panGains_ = appliedGains_ = PanGains(0.0f, source_->channels());
}

CVoice::~CVoice()
{
    // A voice that was never started owns no OpenAL objects.
    if (!alSource_) return;
    alSourceStop(alSource_);
    // Buffers are detached from the source before deletion, because OpenAL will not delete buffers
    // that are still queued.
    alSourcei(alSource_, AL_BUFFER, 0);
    alDeleteSources(1, &alSource_);
    alDeleteBuffers(BufferCount, buffers_.data());
}

bool CVoice::acquire()
{
    if (alSource_) return true;
    // Clears any earlier error so the check below sees only this call's failure.
    alGetError();
    alGenSources(1, &alSource_);
    if (alGetError() != AL_NO_ERROR)
    {
        alSource_ = 0;
        return false;
    }
    alGenBuffers(BufferCount, buffers_.data());
    if (alGetError() != AL_NO_ERROR)
    {
        // Without buffers the source is released as well, so a later start tries both again from
        // nothing.
        alDeleteSources(1, &alSource_);
        alSource_ = 0;
        return false;
    }
    // Non-positional voices sit listener-relative at the origin, with no rolloff and direct
    // channels, so their pre-panned stereo reaches the output unchanged.
    alSourcei(alSource_, AL_SOURCE_RELATIVE, positional_ ? AL_FALSE : AL_TRUE);
    alSourcei(alSource_, AL_DIRECT_CHANNELS_SOFT, positional_ ? AL_FALSE : AL_TRUE);
    alSourcef(alSource_, AL_ROLLOFF_FACTOR, positional_ ? 1.0f : 0.0f);
    alSourcef(alSource_, AL_REFERENCE_DISTANCE, ReferenceDistance);
    alSourcef(alSource_, AL_MAX_DISTANCE, MaxDistance);
    // Applies the volume, pitch, position and effects that were set before the source existed.
    applyParameters();
    return true;
}

void CVoice::applyParameters()
{
    alSourcef(alSource_, AL_GAIN, volume_);
    alSourcef(alSource_, AL_PITCH, pitch_);
    const Vector3D at = positional_ ? ToOpenAL(position_) : Vector3D();
    alSource3f(alSource_, AL_POSITION, at.x, at.y, at.z);
    if (effects_) effects_->attach(alSource_);
}

void CVoice::clearQueue()
{
    alSourceStop(alSource_);
    alSourcei(alSource_, AL_BUFFER, 0);
    // Stopping and detaching returns every buffer to spare; the played history goes too, since it
    // no longer leads into what will be heard.
    spare_.assign(buffers_.begin(), buffers_.end());
    queued_.clear();
    played_.clear();
}

bool CVoice::start(const LoopSettings& loop, int64_t frame)
{
    if (!acquire()) return false;
    clearQueue();
    cursor_.setLoop(source_->frames(), loop.mode, loop.start, loop.end);
    cursor_.begin(*source_, frame);
    // The current pan counts as already applied, so a restart does not ramp from the previous
    // gains.
    appliedGains_ = panGains_;
    fill();
    // If no block could be read, the voice stays Stopped and the source is not played.
    state_ = queued_.empty() ? State::Stopped : State::Playing;
    if (isPlaying()) alSourcePlay(alSource_);
    return true;
}

void CVoice::stop()
{
    if (alSource_) clearQueue();
    state_ = State::Stopped;
}

void CVoice::pause()
{
    if (!isPlaying()) return;
    alSourcePause(alSource_);
    state_ = State::Paused;
}

void CVoice::resume()
{
    if (!isPaused()) return;
    alSourcePlay(alSource_);
    state_ = State::Playing;
}

void CVoice::seek(const LoopSettings& loop, int64_t frame)
{
    // Captured because start leaves the voice either Playing or Stopped; a voice that was paused
    // is paused again at the new frame, and a stopped voice stays stopped.
    const bool paused = isPaused();
    if (!isActive() || !start(loop, frame)) return;
    if (paused) pause();
}

void CVoice::setLoop(const LoopSettings& loop)
{
    // Applies from the next buffer filled; what is queued already plays as it was read.
    if (isActive()) cursor_.setLoop(source_->frames(), loop.mode, loop.start, loop.end);
}

void CVoice::setVolume(float volume)
{
    volume_ = volume;
    if (alSource_) alSourcef(alSource_, AL_GAIN, volume_);
}

void CVoice::setPan(float pan)
{
    // Takes effect at the next upload, ramped across that block; buffers already queued keep their
    // old gains.
    panGains_ = PanGains(pan, source_->channels());
}

void CVoice::setPitch(float pitch)
{
    pitch_ = pitch;
    if (alSource_) alSourcef(alSource_, AL_PITCH, pitch_);
}

void CVoice::setPosition(const Vector3D& position)
{
    position_ = position;
    const Vector3D at = ToOpenAL(position);
    // position_ is kept even without a source or for non-positional voices, but only positional
    // voices send it to OpenAL, here or in applyParameters.
    if (alSource_ && positional_) alSource3f(alSource_, AL_POSITION, at.x, at.y, at.z);
}

void CVoice::setEffects(const CSoundEffects* effects)
{
    effects_ = effects;
    if (alSource_ && effects_) effects_->attach(alSource_);
}

void CVoice::fill()
{
    // Each pass fills one spare buffer, until all are queued or the cursor has nothing left.
    while (!spare_.empty() && !cursor_.finished())
    {
        Block block;
        // Once the history is full, its oldest block is reused so its sample vector's capacity is
        // recycled rather than allocated.
        if (played_.size() >= PlayedBlocks)
        {
            block = std::move(played_.front());
            played_.erase(played_.begin());
        }
        block.segments.clear();
        block.samples.resize(size_t(BufferFrames) * size_t(source_->channels()));
        block.frames = cursor_.read(*source_, block.samples.data(), BufferFrames, block.segments);
        // A zero-frame read leaves the spare buffer unused.
        if (block.frames == 0) break;
        // Trimmed to the frames actually read, so a final partial block is shorter than
        // BufferFrames for both upload and meter.
        block.samples.resize(size_t(block.frames) * size_t(source_->channels()));
        block.buffer = spare_.back();
        spare_.pop_back();
        upload(block);
        alSourceQueueBuffers(alSource_, 1, &block.buffer);
        queued_.push_back(std::move(block));
    }
}

void CVoice::upload(const Block& block)
{
    const int channels = source_->channels();
    const size_t frames = size_t(block.frames);
    const float* in = block.samples.data();
    if (positional_)
    {
        // Positional voices are uploaded as mono, which OpenAL can place; a stereo frame becomes
        // the average of its two channels.
        scratch_.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            scratch_[i] = channels == 1 ? in[i] : 0.5f * (in[2 * i] + in[2 * i + 1]);
        alBufferData(block.buffer, AL_FORMAT_MONO_FLOAT32, scratch_.data(), ALsizei(frames * sizeof(float)),
                     source_->rate());
        return;
    }
    // A pan change ramps over the block instead of stepping.
    scratch_.resize(frames * 2);
    // Gains ramp linearly and reach the target on the last frame, because frame i uses i + 1
    // steps: from 0.707 to 1.0 over 2048 frames each step is about 0.000143.
    const float stepL = (panGains_[0] - appliedGains_[0]) / float(frames);
    const float stepR = (panGains_[1] - appliedGains_[1]) / float(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const float gainL = appliedGains_[0] + stepL * float(i + 1);
        const float gainR = appliedGains_[1] + stepR * float(i + 1);
        const float left = in[i * size_t(channels)];
        // For mono, channels - 1 is 0, so both sides read the same sample; for stereo they read
        // the two channels.
        const float right = in[i * size_t(channels) + size_t(channels - 1)];
        scratch_[2 * i] = left * gainL;
        scratch_[2 * i + 1] = right * gainR;
    }
    appliedGains_ = panGains_;
    alBufferData(block.buffer, AL_FORMAT_STEREO_FLOAT32, scratch_.data(), ALsizei(frames * 2 * sizeof(float)),
                 source_->rate());
}

void CVoice::retire()
{
    // The processed buffer returns to spare and its block joins the played history, which is
    // capped at PlayedBlocks by dropping the oldest.
    spare_.push_back(queued_.front().buffer);
    played_.push_back(std::move(queued_.front()));
    queued_.erase(queued_.begin());
    if (played_.size() > PlayedBlocks) played_.erase(played_.begin());
}

void CVoice::update()
{
    if (!isPlaying()) return;
    ALint processed = 0;
    alGetSourcei(alSource_, AL_BUFFERS_PROCESSED, &processed);
    // Also bounded by queued_, so retire never runs on an empty queue.
    for (; processed > 0 && !queued_.empty(); --processed)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(alSource_, 1, &buffer);
        retire();
    }
    fill();
    ALint state = AL_STOPPED;
    alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    // Stopped with data left means the feed fell behind: carry on from the queue.
    if (!queued_.empty())
        alSourcePlay(alSource_);
    else
        state_ = State::Stopped;
}

const CVoice::Block& CVoice::blockAt(size_t index) const
{
    // Played blocks and then queued blocks form one sequence; index must be below their combined
    // count.
    return index < played_.size() ? played_[index] : queued_[index - played_.size()];
}

bool CVoice::playPoint(size_t& block, int64_t& offset)
{
    if (!isActive() || queued_.empty()) return false;
    ALint sample = 0;
    // AL_SAMPLE_OFFSET counts from the start of the first buffer still queued, so the walk begins
    // at the first queued block.
    alGetSourcei(alSource_, AL_SAMPLE_OFFSET, &sample);
    offset = sample;
    block = played_.size();
    // With 2048-frame blocks and an offset of 3000, block moves on one and offset becomes 952; the
    // last block absorbs any excess, which is then clamped to its length.
    while (block + 1 < played_.size() + queued_.size() && offset >= blockAt(block).frames)
        offset -= blockAt(block++).frames;
    offset = std::min(offset, blockAt(block).frames);
    return true;
}

int64_t CVoice::position()
{
    size_t block = 0;
    int64_t offset = 0;
    // Without a queued block, an active voice reports the cursor's position and a stopped voice
    // reports 0.
    if (!playPoint(block, offset)) return isActive() ? cursor_.position() : 0;
    const auto& segments = blockAt(block).segments;
    // upper_bound finds the first segment that starts after offset, and the segment before it
    // holds the frame: a segment at offset 1000 for frame 500 gives frame 700 at offset 1200.
    auto segment = std::upper_bound(segments.begin(), segments.end(), offset,
                                    [](int64_t at, const SoundSegment& s) { return at < s.offset; });
    if (segment == segments.begin()) return 0;
    --segment;
    return segment->frame + (offset - segment->offset);
}

void CVoice::meter(int64_t window, float& peak, float& rms)
{
    peak = rms = 0.0f;
    size_t block = 0;
    int64_t offset = 0;
    if (!playPoint(block, offset)) return;
    const size_t channels = size_t(source_->channels());
    double sum = 0.0;
    size_t count = 0;
    // Reads backwards from the heard point: first the current block's frames before offset, then
    // whole earlier blocks, played ones included, until window frames are taken or block 0 is
    // done. RMS counts each channel sample, so a stereo window of 441 frames averages 882 values.
    for (int64_t left = window; left > 0;)
    {
        const int64_t take = std::min(offset, left);
        const float* samples = blockAt(block).samples.data() + size_t(offset - take) * channels;
        for (size_t i = 0; i < size_t(take) * channels; ++i)
        {
            peak = std::max(peak, std::fabs(samples[i]));
            sum += double(samples[i]) * samples[i];
        }
        count += size_t(take) * channels;
        left -= take;
        if (block == 0) break;
        offset = blockAt(--block).frames;
    }
    rms = count ? float(std::sqrt(sum / double(count))) : 0.0f;
}

} // namespace Kavro
