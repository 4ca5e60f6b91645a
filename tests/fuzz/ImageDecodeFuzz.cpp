// Image files as the render device's loader takes them: PNG or JPEG by signature, under a device limit
// taken from the first byte. A decoded image has exactly the pixels it declares, within the limits. A PNG is
// decoded as given and again with every chunk's CRC made right, so that changed bytes reach the decoder
// rather than stop at the CRC check.
// Seeds: ORVANE_IMAGE_SEED_DIR=corpus/ makes the target write a PNG, a baseline JPEG and progressive JPEGs
// of few and of too many scans there at start-up.
#include "render/ImageCodec.h"
#include "support/HostileFiles.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

void decode(const uint8_t* data, size_t size, int maxSide)
{
    Kavro::DecodedImage image;
    std::string error;
    if (!Kavro::DecodeImage(data, size, image, error, maxSide))
        return;
    if (image.width <= 0 || image.height <= 0 || image.width > maxSide || image.height > maxSide ||
        int64_t(image.width) * image.height > Kavro::MaxImagePixels ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        __builtin_trap();
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes with each whole chunk's CRC set to its contents'; false when there is nothing to set.
bool withRightCrcs(std::vector<uint8_t>& png)
{
    if (png.size() < 8 || std::memcmp(png.data(), "\x89PNG", 4) != 0)
        return false;
    bool changed = false;
    for (size_t at = 8; png.size() - at >= 12;)
    {
        const uint32_t length = be32(png.data() + at);
        if (length > png.size() - at - 12)
            break;
        const uint32_t crc = uint32_t(crc32(0, png.data() + at + 4, uInt(length) + 4));
        for (int b = 0; b < 4; ++b)
            png[at + 8 + length + size_t(b)] = uint8_t(crc >> (24 - 8 * b));
        changed = true;
        at += 12 + size_t(length);
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_IMAGE_SEED_DIR"))
    {
        // Each behind the byte that picks the device limit (below 128: the largest picture).
        const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
            {"plain.png", OrvaneTest::PngOfOneColour(8)},
            {"baseline.jpg", OrvaneTest::JpegOfOneColour(16, 8)},
            {"progressive.jpg", OrvaneTest::ManyScanJpeg(16, 4)},
            {"scans.jpg", OrvaneTest::ManyScanJpeg(16, Kavro::MaxJpegScans + 2)},
        };
        for (const auto& [name, bytes] : seeds)
        {
            std::ofstream out(std::string(directory) + "/" + name, std::ios::binary);
            out.put(0);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int maxSide = data[0] < 128 ? Kavro::MaxImageSide : 1 + data[0] * 8;
    decode(data + 1, size - 1, maxSide);
    std::vector<uint8_t> fixed(data + 1, data + size);
    if (withRightCrcs(fixed))
        decode(fixed.data(), fixed.size(), maxSide);
    return 0;
}
