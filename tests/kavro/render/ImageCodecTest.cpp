// Image files from a game are decoded only when their data can back the size they declare.
#include "render/Crc32.h"
#include "render/ImageCodec.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{

std::vector<uint8_t> Jpeg(int width, int height, uint16_t declaredWidth = 0, uint16_t declaredHeight = 0)
{
    std::vector<uint8_t> bytes = OrvaneTest::JpegOfOneColour(width, height);
    // A zero declared width keeps the size the encoder wrote, so only the width is tested and the
    // declared height is ignored when the width is zero.
    if (declaredWidth)
        OrvaneTest::DeclareJpegSize(bytes, declaredWidth, declaredHeight);
    return bytes;
}

std::vector<uint8_t> Png(int width, int height, uint32_t declaredWidth = 0, uint32_t declaredHeight = 0)
{
    // Every pixel gets the same value, so the encoded file stays small whatever size its header is
    // later made to declare.
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF336699u);
    std::vector<uint8_t> bytes = Kavro::EncodePng(width, height, pixels.data());
    // As in Jpeg, a zero declared width leaves the header as encoded; otherwise the header is
    // rewritten over the same pixel data.
    if (declaredWidth)
        OrvaneTest::DeclarePngSize(bytes, declaredWidth, declaredHeight);
    return bytes;
}

void AppendBigEndian(std::vector<uint8_t>& to, uint32_t v)
{
    // Writes the most significant byte first (shifts 24, 16, 8, 0), the order PNG uses for chunk
    // lengths, sizes and checksums.
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(uint8_t(v >> shift));
}

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    AppendBigEndian(png, uint32_t(data.size()));
    // The checksum covers the type and data but not the length, so the start is taken after the
    // length is written.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // A test that flips a byte inside a chunk after this makes that checksum disagree.
    AppendBigEndian(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// An 8-bit PNG of colour type 2 (RGB) or 6 (RGBA) with varied pixels, rows unfiltered, the extra chunks
// (type, data) between IHDR and IDAT.
std::vector<uint8_t> VariedPng(int colourType, std::vector<std::pair<const char*, std::vector<uint8_t>>> extra = {})
{
    constexpr uint32_t Width = 37, Height = 23;
    // Colour type 6 carries alpha, so 4 bytes a pixel; any other type passed gets 3.
    const int channels = colourType == 6 ? 4 : 3;
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < Height; ++y)
    {
        // Each row opens with filter byte 0, so the row bytes that follow are stored as they are.
        rows.push_back(0);
        // The row and byte index are mixed so neighbouring pixels differ, and a wrong channel
        // order or row stride would change the result.
        for (uint32_t i = 0; i < Width * uint32_t(channels); ++i)
            rows.push_back(uint8_t((y * 131 + i * 71) ^ (i >> 3)));
    }
    // compressBound gives the worst-case output size, so compress cannot run out of room;
    // packedSize is then cut to what it wrote.
    std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf packedSize = packed.size();
    EXPECT_EQ(compress(packed.data(), &packedSize, rows.data(), uLong(rows.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, header;
    AppendBigEndian(header, Width);
    AppendBigEndian(header, Height);
    // Bit depth 8, the given colour type, then compression, filter and interlace methods all 0.
    header.insert(header.end(), {8, uint8_t(colourType), 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    // Extra chunks go between IHDR and IDAT, so the reader meets them before any image data.
    for (const auto& [type, data] : extra)
        AppendChunk(png, type, data);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

// The library's simplified reader's pixels, as the codec gave them before it read plain files itself.
std::vector<uint32_t> SimplifiedReaderPixels(const std::vector<uint8_t>& png)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    // BGRA in memory makes each uint32_t pixel match the layout DecodeImage returns, so the two
    // vectors compare directly.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // The row stride is width × 4 bytes; the null background and colour map are not needed for a
    // BGRA output.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), int(image.width) * 4, nullptr)) << image.message;
    return pixels;
}

// A small PNG with a text chunk after its header that declares 1.4 GB, behind a text chunk whose CRC is
// wrong when asked.
std::vector<uint8_t> HugeTextAfterHeader(bool corruptedBefore)
{
    // Byte 33 is just after the 8-byte signature and the 25-byte IHDR chunk (4 length + 4 type +
    // 13 data + 4 checksum).
    std::vector<uint8_t> png = Png(4, 4), inserted;
    if (corruptedBefore)
    {
        AppendChunk(inserted, "tEXt", {'a', 0, 'b'});
        // Flipping the checksum's last byte leaves a well-formed chunk with a mismatching CRC.
        inserted.back() ^= 1;
    }
    // Only a length, type and three bytes are written, not a whole chunk, so the declared length
    // runs far past the rest of the file.
    AppendBigEndian(inserted, 0x54450003u);
    inserted.insert(inserted.end(), {'t', 'E', 'X', 't', 'a', 0, 'b'});
    png.insert(png.begin() + 33, inserted.begin(), inserted.end());
    return png;
}

// The vector is taken by value, so the caller's bytes stay whole and only the copy is shortened.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

} // namespace

TEST(ImageCodec, HostileSizesAreRefusedBeforeDecoding)
{
    const struct
    {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        int maxSide;
        int width; // 0: refused
    } cases[] = {
        {"a plain JPEG", [] { return Jpeg(40, 24); }, Kavro::MaxImageSide, 40},
        {"a plain PNG", [] { return Png(40, 24); }, Kavro::MaxImageSide, 40},
        {"JPEG of 595 bytes declaring 16384 x 16384", [] { return Jpeg(16, 16, 16384, 16384); }, Kavro::MaxImageSide, 0},
        {"JPEG declaring 4096 x 4096 over the data of 16 x 16", [] { return Jpeg(16, 16, 4096, 4096); },
         Kavro::MaxImageSide, 0},
        {"JPEG cut in its data", [] { return Cut(Jpeg(256, 256), 400); }, Kavro::MaxImageSide, 0},
        {"JPEG wider than the device takes", [] { return Jpeg(40, 24); }, 32, 0},
        {"PNG declaring 8192 x 8193, one row too many", [] { return Png(16, 16, 8192, 8193); },
         Kavro::MaxImageSide, 0},
        {"PNG declaring 4000 x 4000 in a few hundred bytes", [] { return Png(16, 16, 4000, 4000); },
         Kavro::MaxImageSide, 0},
        {"PNG wider than the device takes", [] { return Png(40, 24); }, 32, 0},
        {"PNG whose text chunk declares 1.4 GB in a few hundred bytes", [] { return HugeTextAfterHeader(false); },
         Kavro::MaxImageSide, 0},
        {"the same after a corrupted text chunk (which the library reads past)",
         [] { return HugeTextAfterHeader(true); }, Kavro::MaxImageSide, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its file afresh, so no case sees bytes changed by another.
        const std::vector<uint8_t> bytes = c.file();
        Kavro::DecodedImage image;
        std::string error;
        // maxSide lets a case set a smaller limit than the default, as a device taking only 32
        // pixels a side does.
        const bool decoded = Kavro::DecodeImage(bytes.data(), bytes.size(), image, error, c.maxSide);
        EXPECT_EQ(decoded, c.width != 0) << error;
        EXPECT_EQ(image.width, c.width);
        if (c.width == 0)
        {
            EXPECT_FALSE(error.empty());
            // Pixels are 4-byte values, so this caps what a refused image may reserve at 1 MiB,
            // whatever size it declared.
            EXPECT_LE(image.pixels.capacity() * 4, size_t(1) << 20) << "memory taken for a refused image";
        }
    }
}

TEST(ImageCodec, APngEndingInAChunkHeaderIsRefusedAsCutShort)
{
    // The last chunk's header declares 256 MB of text and the file ends after its type.
    std::vector<uint8_t> png = Cut(Png(4, 4), 33);
    AppendBigEndian(png, 0x0F495D82u);
    png.insert(png.end(), {'z', 'T', 'X', 't'});
    // The file is tried whole, ending just after the chunk type, and two bytes shorter, ending
    // inside it; both must be reported as running past the end.
    for (const size_t keep : {png.size(), png.size() - 2})
    {
        Kavro::DecodedImage image;
        std::string error;
        EXPECT_FALSE(Kavro::DecodeImage(png.data(), keep, image, error, Kavro::MaxImageSide));
        EXPECT_NE(error.find("runs past the end of the file"), std::string::npos) << error;
    }
}

TEST(ImageCodec, Crc32AgreesWithZlibAtEveryLengthAndStart)
{
    std::mt19937 random(71);
    std::vector<uint8_t> bytes(100000 + 64);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    // Lengths fall on each side of powers of two and starts run 0 to 16, so each length is checked
    // at many alignments.
    for (const size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 319, 511, 512, 527, 4095,
                                4096, 4097, 100000})
        for (size_t start = 0; start < 17; ++start)
            for (const uint32_t before : {0u, 0x9E3779B9u})
                ASSERT_EQ(Kavro::Crc32(before, bytes.data() + start, length),
                          uint32_t(crc32(before, bytes.data() + start, uInt(length))))
                    << "length " << length << " from " << start;
}

TEST(ImageCodec, PngsDecodeToTheSimplifiedReadersPixels)
{
    const std::vector<uint8_t> gamma = {0, 1, 0x86, 0xA0}; // 1.0: converted to the sRGB output
    // For RGB, tRNS holds three 16-bit samples; all zero marks black as the transparent colour.
    const std::vector<uint8_t> transparentBlack = {0, 0, 0, 0, 0, 0};
    const struct
    {
        const char* name;
        std::vector<uint8_t> png;
    } cases[] = {
        {"RGBA", VariedPng(6)},
        {"RGB", VariedPng(2)},
        {"RGBA with text", VariedPng(6, {{"tEXt", {'a', 0, 'b'}}})},
        {"RGB with a gamma", VariedPng(2, {{"gAMA", gamma}})},
        {"RGB with a transparent colour", VariedPng(2, {{"tRNS", transparentBlack}})},
        {"written by the codec", Kavro::EncodePng(3, 2, std::vector<uint32_t>{0x80FF0000u, 0xFF00FF00u, 0x000000FFu,
                                                                              0xFFFFFFFFu, 0x12345678u, 0u}.data())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kavro::DecodedImage image;
        std::string error;
        ASSERT_TRUE(Kavro::DecodeImage(c.png.data(), c.png.size(), image, error)) << error;
        // The decoded pixels must equal the library's byte for byte, including gamma and
        // transparency handling.
        EXPECT_EQ(image.pixels, SimplifiedReaderPixels(c.png));
    }
}

TEST(ImageCodec, ACorruptedCriticalChunkIsRefusedByName)
{
    const std::vector<uint8_t> png = VariedPng(6);
    // Holds only for VariedPng with no extra chunks, which the assertion below checks.
    const size_t idat = 8 + 25; // after the signature and IHDR
    ASSERT_EQ(std::memcmp(png.data() + idat + 4, "IDAT", 4), 0);
    const struct
    {
        const char* name;
        size_t at; // the byte flipped
        const char* chunk;
    } cases[] = {
        {"header's colour type", 8 + 8 + 9, "IHDR"},
        {"header's checksum", 8 + 21, "IHDR"},
        {"image data", idat + 8 + 10, "IDAT"},
        {"image data's checksum", png.size() - 12 - 1, "IDAT"},
        {"end's checksum", png.size() - 1, "IEND"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> broken = png;
        // Flipping bit 2 is enough to break the chunk's checksum, so the error must name the
        // chunk.
        broken[c.at] ^= 0x04;
        Kavro::DecodedImage image;
        std::string error;
        EXPECT_FALSE(Kavro::DecodeImage(broken.data(), broken.size(), image, error));
        EXPECT_NE(error.find(c.chunk), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
    }

    // A corrupted ancillary chunk is left out, as the library does.
    std::vector<uint8_t> text = VariedPng(6, {{"tEXt", {'a', 0, 'b'}}});
    // 8 + 25 + 8 is the first data byte of the tEXt chunk that follows IHDR, so only its checksum
    // fails.
    text[8 + 25 + 8] ^= 0x04;
    Kavro::DecodedImage image;
    std::string error;
    ASSERT_TRUE(Kavro::DecodeImage(text.data(), text.size(), image, error)) << error;
    // With the text chunk skipped the image matches the same picture written without it.
    EXPECT_EQ(image.pixels, SimplifiedReaderPixels(png));
}

// A refusal says what is wrong with the file, not only that it was refused; the same shapes within the limits
// decode. A sprite sheet of 8192 x 4096 and a scrolling picture of 1920 x 10800 pass the size their header
// declares (and then fail for their data, which holds 16 x 16); past the limit, the refusal names the size.
TEST(ImageCodec, RefusalsSayWhy)
{
    // 67108864 is 8192 × 8192, so 8192 x 8193 is refused on the pixel count though neither side
    // passes 16384, while 20000 x 20 is refused on its width.
    const auto pastLimit = [](const std::string& picture) {
        return picture + " is larger than the largest picture (16384 on a side, 67108864 pixels in all)";
    };
    const struct
    {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        std::string reason; // empty: decodes
    } cases[] = {
        {"PNG declaring 4000 x 4000 in a few hundred bytes", [] { return Png(16, 16, 4000, 4000); }, "cut short"},
        {"PNG declaring 20000 x 20 in a few hundred bytes", [] { return Png(16, 16, 20000, 20); },
         pastLimit("PNG: 20000 x 20")},
        {"PNG sprite sheet", [] { return Png(16, 16, 8192, 4096); }, "PNG: the image data is cut short: 8192 x 4096"},
        {"PNG scrolling picture", [] { return Png(16, 16, 1920, 10800); }, "PNG: the image data is cut short: 1920 x 10800"},
        {"PNG at the limit", [] { return Png(16, 16, 8192, 8192); }, "PNG: the image data is cut short: 8192 x 8192"},
        {"PNG one row past the limit", [] { return Png(16, 16, 8192, 8193); }, pastLimit("PNG: 8192 x 8193")},
        {"JPEG one column past the limit", [] { return Jpeg(16, 16, 8193, 8192); }, pastLimit("JPEG: 8193 x 8192")},
        {"progressive JPEG of 2,000 scans", [] { return OrvaneTest::ManyScanJpeg(256, 2000); }, "more than 100 scans"},
        {"progressive JPEG of one scan past the limit",
         [] { return OrvaneTest::ManyScanJpeg(64, Kavro::MaxJpegScans + 1); }, "scans"},
        {"progressive JPEG at the limit", [] { return OrvaneTest::ManyScanJpeg(64, Kavro::MaxJpegScans); }, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.file();
        Kavro::DecodedImage image;
        std::string error;
        const bool decoded = Kavro::DecodeImage(bytes.data(), bytes.size(), image, error);
        // An empty reason means the file must decode; any other reason must appear in the error
        // and leave no pixels.
        EXPECT_EQ(decoded, c.reason.empty()) << error;
        if (!c.reason.empty())
        {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}
