#pragma once

#include "movie/OggPackets.h"
#include "render/YuvFrame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavro
{

// What a Theora stream's headers say about its pictures.
struct TheoraFormat
{
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
};

// The frames of one Theora stream of a movie file, as the player uses them. The decoder (CTheoraStream)
// lives in the movie module: its library brings a drawing stack along, which a game without movies
// should not load.
class ITheoraStream
{
public:
    virtual ~ITheoraStream() = default;

    // Reads the three headers and makes the decoder. False when the stream is not Theora, or its headers
    // are damaged or describe no picture or no frame rate, or a frame larger than any picture, or memory runs
    // out (refusal() then says so).
    virtual bool open() = 0;
    // Why open refused a Theora stream; empty for another stream or damaged headers.
    virtual const std::string& refusal() const = 0;
    virtual TheoraFormat format() const = 0;
    // The index of the frame a granule position ends (-1 for none).
    virtual int64_t frameOfGranule(int64_t granule) const = 0;
    // Decodes the next frame: 1 (index set), 0 at the end of the stream, -1 when the stream turns out
    // to be damaged.
    virtual int next(int64_t& index) = 0;
    // Copies the frame next decoded.
    virtual void picture(YuvFrame& frame) = 0;
    // Back to the first frame; false when the stream turns out to be damaged, std::bad_alloc when the
    // decoder cannot be made again.
    virtual bool rewind() = 0;

    // Milliseconds a frame lasts.
    double frameMilliseconds() const
    {
        const TheoraFormat f = format();
        return double(f.fpsDenominator) * 1000.0 / double(f.fpsNumerator);
    }
};

// The movie module's entry: a decoder over the stream of that serial in bytes, owned by the caller.
using NewTheoraStreamEntry = ITheoraStream* (*)(const MovieBytes& bytes, int serial);
inline constexpr const char* NewTheoraStreamEntryName = "KavroMovieNewTheoraStream";

// The same through the module, opened by the first call; null when it cannot be opened.
std::unique_ptr<ITheoraStream> NewTheoraStream(const MovieBytes& bytes, int serial);

} // namespace Kavro
