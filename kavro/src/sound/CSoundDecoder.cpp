#include "sound/CSoundDecoder.h"

#include <vector>

namespace Kavro
{

namespace
{

constexpr int MinRate = 1000;
constexpr int MaxRate = 384000;

IFileStream& StreamOf(void* self)
{
    return *static_cast<IFileStream*>(self);
}

} // namespace

CSoundDecoder::~CSoundDecoder()
{
    close();
}

void CSoundDecoder::close()
{
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (stream_) stream_->release();
    stream_ = nullptr;
}

bool CSoundDecoder::open(IFileStream* stream)
{
    close();
    if (!stream) return false;
    stream_ = stream;
    info_ = SF_INFO{};
    file_ = openFile(info_);
    if (file_ && info_.channels >= 1 && info_.channels <= MaxChannels && !declaredLengthHolds())
        info_.frames = countFrames();
    const bool playable = file_ && info_.channels >= 1 && info_.channels <= MaxChannels &&
                          info_.samplerate >= MinRate && info_.samplerate <= MaxRate && info_.frames > 0;
    if (!file_)
        openError_ = std::string("not a sound that can be decoded (") + sf_strerror(nullptr) + ")";
    else if (!playable)
        openError_ = "not a playable sound (" + std::to_string(info_.channels) + " channels at " +
                     std::to_string(info_.samplerate) + " Hz, " + std::to_string(info_.frames) + " frames)";
    if (!playable) close();
    return playable;
}

bool CSoundDecoder::declaredLengthHolds()
{
    // A file cut short (a half-copied voice or patch) keeps the length its header declares: a FLAC file states
    // it at its start, while an Ogg stream, which reads it from its lost end, states none (SF_COUNT_MAX). The
    // declared last frame, and nothing after it, must decode; seeking there costs a few reads.
    if (info_.frames <= 0 || info_.frames == SF_COUNT_MAX)
        return false;
    float scratch[2 * MaxChannels];
    const bool holds = sf_seek(file_, info_.frames - 1, SEEK_SET) == info_.frames - 1 && read(scratch, 2) == 1;
    return rewind() && holds;
}

SNDFILE* CSoundDecoder::openFile(SF_INFO& info)
{
    SF_VIRTUAL_IO io{&length, &seekTo, &readInto, &writeFrom, &tell};
    return sf_open_virtual(&io, SFM_READ, &info, stream_);
}

bool CSoundDecoder::rewind()
{
    // Opened again rather than sought: a seek past the end of a cut file can leave the decoder failing every
    // later call (FLAC's does).
    sf_close(file_);
    file_ = nullptr;
    SF_INFO info{};
    if (stream_->seekStart(0) < 0) return false;
    file_ = openFile(info);
    return file_ != nullptr;
}

int64_t CSoundDecoder::countFrames()
{
    // The sound is as long as what decodes: counted once here, at the cost of decoding it (a third of a second
    // for five minutes of music).
    constexpr int64_t Piece = 4096;
    std::vector<float> scratch(size_t(Piece) * size_t(info_.channels));
    int64_t counted = 0;
    for (int64_t got; (got = read(scratch.data(), Piece)) > 0;)
        counted += got;
    return rewind() ? counted : 0;
}

int64_t CSoundDecoder::read(float* out, int64_t count)
{
    if (!file_ || count <= 0) return 0;
    const sf_count_t got = sf_readf_float(file_, out, count);
    return got > 0 ? got : 0;
}

bool CSoundDecoder::seek(int64_t frame)
{
    return file_ && sf_seek(file_, frame, SEEK_SET) == frame;
}

sf_count_t CSoundDecoder::length(void* self)
{
    return StreamOf(self).getFileSize();
}

sf_count_t CSoundDecoder::seekTo(sf_count_t offset, int whence, void* self)
{
    IFileStream& stream = StreamOf(self);
    const int result = whence == SEEK_SET   ? stream.seekStart(offset)
                       : whence == SEEK_END ? stream.seekEnd(offset)
                                            : stream.seek(offset);
    return result < 0 ? -1 : stream.getFilePosition();
}

sf_count_t CSoundDecoder::readInto(void* buffer, sf_count_t count, void* self)
{
    if (count <= 0) return 0;
    const uint32_t piece = count > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(count);
    return StreamOf(self).read(buffer, piece);
}

sf_count_t CSoundDecoder::writeFrom(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t CSoundDecoder::tell(void* self)
{
    return StreamOf(self).getFilePosition();
}

} // namespace Kavro
