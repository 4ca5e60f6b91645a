// Feeds movie files to the container reader and both decoders, as the player uses them: the page walk that
// decides whether a file opens, then every stream as picture and as sound, decoded to the end, rewound
// and decoded again in part.
// Seeds: ORVANE_MOVIE_SEED_DIR=corpus/ makes the target write movies there at start-up: a picture alone, a
// picture of part macroblocks with stereo sound, and mono sound lasting past the picture, whose last page
// also claims a far granule position.
#include "MovieWriter.h"
#include "movie/CMovieSound.h"
#include "movie/CTheoraStream.h"
#include "movie/OggPackets.h"
#include "support/HostileFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

OrvaneTools::MovieSpec movie(int width, int height, int frames, int fps, double toneHertz, int channels)
{
    OrvaneTools::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.fpsNumerator = fps;
    spec.pixel = OrvaneTools::ColourPerFrame({0xE01010, 0x10E010, 0x1010E0, 0xF0F0F0});
    spec.toneHertz = toneHertz;
    spec.soundRate = 22050;
    spec.channels = channels;
    return spec;
}

void writeSeeds(const std::string& directory)
{
    OrvaneTools::MovieSpec longSound = movie(32, 32, 3, 10, 440.0, 1);
    longSound.soundSeconds = 1.0;
    std::vector<uint8_t> farEnd = OrvaneTools::WriteMovie(longSound);
    OrvaneTest::DeclareLastGranule(farEnd, int64_t(1) << 40);
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"picture.ogg", OrvaneTools::WriteMovie(movie(64, 48, 6, 10, 0.0, 2))},
        {"picture-and-sound.ogg", OrvaneTools::WriteMovie(movie(50, 30, 8, 12, 1000.0, 2))},
        {"sound-past-picture.ogg", farEnd},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(directory + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_MOVIE_SEED_DIR"))
        writeSeeds(directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Kavro;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::vector<OggStreamSummary> streams;
    ScanOggPages(bytes->data(), bytes->size(), streams);
    for (const OggStreamSummary& stream : streams)
    {
        CTheoraStream video(bytes, stream.serial);
        if (video.open())
        {
            YuvFrame frame;
            int64_t index = 0;
            for (int i = 0; i < 256 && video.next(index) > 0; ++i)
                video.picture(frame);
            video.frameOfGranule(stream.lastGranule);
            if (video.rewind())
                video.next(index);
        }
        CMovieSound sound(bytes, stream.serial);
        if (sound.open())
        {
            sound.setLengths(stream.lastGranule, 48000);
            std::vector<float> out(size_t(4096) * size_t(sound.channels()));
            for (int i = 0; i < 8 && sound.read(out.data(), 4096) > 0; ++i)
            {
            }
            sound.seek(100);
            sound.read(out.data(), 1024);
        }
    }
    return 0;
}
