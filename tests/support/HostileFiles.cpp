/*
 * Builds in-memory JPEG, PNG, Ogg, sound and glTF files for tests, sized by the caller's counts,
 * sizes and nesting depths. libjpeg, zlib and libsndfile first encode valid data. The Declare
 * functions then rewrite header fields in place and recompute the checksum the format keeps, so
 * that a reader gets past its integrity checks and meets the declared values. glTF binary files
 * are assembled as JSON text plus a binary chunk through GlbOf. GlbBuilder keeps buffer view and
 * accessor indices in step for the skinned rig.
 */
#include "support/HostileFiles.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace OrvaneTest
{

std::vector<uint8_t> JpegOfOneColour(int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // jpeg_mem_dest allocates the output buffer and sets buffer and size when compression
    // finishes; the buffer is then the caller's to free.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One RGB row of a single colour is reused for every scanline, since all rows are alike.
    std::vector<uint8_t> row(size_t(width) * 3, 0);
    for (size_t i = 0; i < row.size(); i += 3)
        row[i] = 200, row[i + 1] = 80, row[i + 2] = 40;
    // Each write advances next_scanline by one, so the loop writes exactly height rows.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the compressor is destroyed, then the libjpeg buffer is
    // freed with std::free.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace
{

// A progressive grey JPEG of one colour in two scans: the DC coefficients, then every AC coefficient.
std::vector<uint8_t> TwoScanGreyJpeg(int side)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(side);
    info.image_height = JDIMENSION(side);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Each entry covers component 0 with a spectral range and no successive approximation: the
    // first scan carries the DC band 0..0, the second the AC bands 1..63. The table is static
    // because libjpeg reads scan_info through compression, and setting it makes the output
    // progressive.
    static const jpeg_scan_info scans[2] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    info.scan_info = scans;
    info.num_scans = 2;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(side), 120);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Where the entropy-coded data that starts at at ends: at the first marker that is not a stuffed zero or a
// restart.
size_t EntropyDataEnd(const std::vector<uint8_t>& jpeg, size_t at)
{
    // If no such marker follows, the loop stops at the last index (size - 1), so the caller's walk
    // ends there.
    while (at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
        ++at;
    return at;
}

} // namespace

std::vector<uint8_t> ManyScanJpeg(int side, int scans)
{
    const std::vector<uint8_t> jpeg = TwoScanGreyJpeg(side);
    // The last scan with the tables before it: from the end of the scan before to the end marker.
    size_t at = 2, lastScanFrom = 0, afterScan = 2;
    // Segments from offset 2, after the start marker, are each 0xFF, a type byte and a big-endian
    // length that counts itself but not the two marker bytes. A start-of-scan segment (0xDA) is
    // followed by entropy data, which is skipped up to the next marker. afterScan marks the end of
    // the previous scan's data, so the copied part also takes any tables set between scans.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9)
    {
        // Length bytes 0x00 0x0C give 12, so the next segment starts at at + 2 + 12.
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA)
        {
            lastScanFrom = afterScan;
            at = afterScan = EntropyDataEnd(jpeg, at + 2 + length);
        }
        else
            at += 2 + length;
    }
    // lastScanFrom can be 0 only when no scan was found, because afterScan starts at 2; the walk
    // must also have stopped on the end marker, exactly two bytes before the end.
    if (lastScanFrom == 0 || at + 2 != jpeg.size())
        throw std::runtime_error("not the JPEG written");
    const std::vector<uint8_t> scan(jpeg.begin() + long(lastScanFrom), jpeg.begin() + long(at));
    // out keeps everything up to the end marker and so already holds both scans; each copy
    // appended adds one scan. With scans = 5, three copies are added. With scans of 2 or fewer,
    // the file has its two scans.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + long(at));
    for (int n = 2; n < scans; ++n)
        out.insert(out.end(), scan.begin(), scan.end());
    // The end marker dropped from the prefix goes back on last.
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

void DeclareMovieFrames(std::vector<uint8_t>& ogg, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                        uint32_t fpsDenominator, uint8_t pictureX)
{
    // The first page holds the identification header alone: 0x80 "theora", the version, then the frame
    // in macroblocks (16 bits each), the picture (24 bits each), its offset and the frame rate (32 bits
    // each), all big-endian.
    if (ogg.size() < 27 || ogg.size() < size_t(27) + ogg[26] + 30)
        return;
    // An ogg_page view over the vector's own bytes lets ogg_page_checksum_set rewrite the first
    // page's checksum in place after the edits. body_len is the first segment's lacing value,
    // which covers the identification header.
    ogg_page page;
    page.header = ogg.data();
    page.header_len = 27 + ogg[26];
    page.body = ogg.data() + page.header_len;
    page.body_len = long(ogg[27]);
    uint8_t* h = page.body;
    // Writes value big-endian in the given number of bytes at body offset at: put(14, 1280, 3)
    // writes 00 05 00.
    auto put = [&h](size_t at, uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            h[at + size_t(b)] = uint8_t(value >> (8 * (bytes - 1 - b)));
    };
    // The frame is rounded up to whole 16-pixel macroblocks: width 1281 gives (1281 + 15) / 16 =
    // 81.
    put(10, (width + 15) / 16, 2);
    put(12, (height + 15) / 16, 2);
    put(14, width, 3);
    put(17, height, 3);
    put(20, pictureX, 1);
    // The picture offset is pictureX followed by a zero byte.
    put(21, 0, 1);
    put(22, fpsNumerator, 4);
    put(26, fpsDenominator, 4);
    ogg_page_checksum_set(&page);
}

void DeclareLastGranule(std::vector<uint8_t>& ogg, int64_t granule)
{
    // Pages follow one another: capture pattern, version, flags, granule (64 bits, little-endian) at 6,
    // ..., segment count at 26, then the segments' lengths and the body.
    size_t last = ogg.size();
    // A page's length is its 27-byte fixed header, one lacing byte per segment and the sum of
    // those lacing values. The walk stops at the first position that does not start with the
    // capture pattern, and last keeps the start of the final page found.
    for (size_t at = 0; at + 27 <= ogg.size() && std::memcmp(ogg.data() + at, "OggS", 4) == 0;)
    {
        size_t body = 0;
        for (size_t s = 0; s < ogg[at + 26]; ++s)
            body += ogg[at + 27 + s];
        last = at;
        at += 27 + ogg[at + 26] + body;
    }
    // With no page found, the bytes are left unchanged.
    if (last == ogg.size())
        return;
    // Granule 1 is written as 01 followed by seven zero bytes at offset 6 of the last page.
    for (int b = 0; b < 8; ++b)
        ogg[last + 6 + size_t(b)] = uint8_t(uint64_t(granule) >> (8 * b));
    ogg_page page;
    page.header = ogg.data() + last;
    page.header_len = 27 + ogg[last + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (size_t s = 0; s < ogg[last + 26]; ++s)
        page.body_len += ogg[last + 27 + s];
    // The checksum covers the edited header and the summed body, so the page still passes a
    // reader's check.
    ogg_page_checksum_set(&page);
}

void DeclareJpegSize(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height)
{
    // Start of frame (0xFFC0..0xFFC2): length, precision, then height and width, big-endian.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2)
        {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return;
        }
    }
    throw std::runtime_error("no frame header");
}

void DeclarePngSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height)
{
    // Signature (8), chunk length (4), "IHDR" at 12, width at 16, height at 20, 13 data bytes, checksum at 29.
    if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        throw std::runtime_error("not a PNG");
    for (int b = 0; b < 4; ++b)
    {
        png[16 + b] = uint8_t(width >> (24 - 8 * b));
        png[20 + b] = uint8_t(height >> (24 - 8 * b));
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored big-endian right after the data at 29.
    const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    for (int b = 0; b < 4; ++b)
        png[29 + b] = uint8_t(crc >> (24 - 8 * b));
}

namespace
{

// Backing store for libsndfile's virtual I/O: bytes grows as data is written, and position is the
// one cursor shared by reads, writes, seeks and tell.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

// Recovers the MemoryFile from the user pointer sf_open_virtual hands back to each callback.
MemoryFile& Of(void* self)
{
    return *static_cast<MemoryFile*>(self);
}

} // namespace

std::vector<uint8_t> SilentSound(int format, int rate, int channels, int64_t frames)
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* self) -> sf_count_t { return sf_count_t(Of(self).bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
        MemoryFile& f = Of(self);
        // The offset is taken from the start, the cursor or the end. The result is clamped at 0
        // but may lie past the end of the bytes.
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : sf_count_t(f.bytes.size());
        f.position = std::max<sf_count_t>(0, base + offset);
        return f.position;
    };
    io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
        MemoryFile& f = Of(self);
        // Past the end, n clamps to 0 and nothing is copied; otherwise n is the smaller of the
        // bytes left and count.
        const sf_count_t n = std::clamp<sf_count_t>(sf_count_t(f.bytes.size()) - f.position, 0, count);
        std::memcpy(out, f.bytes.data() + f.position, size_t(n));
        f.position += n;
        return n;
    };
    io.write = [](const void* in, sf_count_t count, void* self) -> sf_count_t {
        MemoryFile& f = Of(self);
        // A write past the end grows the vector first; resize zero-fills any gap left by a seek
        // beyond the end.
        if (size_t(f.position + count) > f.bytes.size())
            f.bytes.resize(size_t(f.position + count));
        std::memcpy(f.bytes.data() + f.position, in, size_t(count));
        f.position += count;
        return count;
    };
    io.tell = [](void* self) -> sf_count_t { return Of(self).position; };
    // file must outlive sound: every callback writes through its address until sf_close.
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // With a null handle, sf_strerror reports the error from the failed open.
    if (!sound)
        throw std::runtime_error(sf_strerror(nullptr));
    // One zero buffer of 65536 frames for all channels is written repeatedly: frames = 100000 goes
    // out as 65536 then 34464. With zero frames, only what the format writes on open and close
    // remains.
    const std::vector<float> silence(size_t(65536) * size_t(channels), 0.0f);
    for (int64_t done = 0; done < frames;)
    {
        const sf_count_t n = sf_count_t(std::min<int64_t>(65536, frames - done));
        sf_writef_float(sound, silence.data(), n);
        done += n;
    }
    sf_close(sound);
    return file.bytes;
}

} // namespace OrvaneTest

namespace OrvaneTest
{

namespace
{

// PNG fields are big-endian; the glTF binary fields below use the little-endian form.
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(value >> (24 - 8 * b)));
}

void PutLittleEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(value >> (8 * b)));
}

// The length counts only the data. The CRC runs from the type through the data, which is why start
// is taken after the length is written.
void PngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

void AppendFloat(std::vector<uint8_t>& bin, float value)
{
    uint32_t bits = 0;
    // The float's bit pattern is copied rather than converted, then stored little-endian.
    std::memcpy(&bits, &value, 4);
    PutLittleEndian32(bin, bits);
}

// Spliced after the opening brace of every JSON document built here, so each carries the asset
// version field.
const char* const AssetJson = "\"asset\":{\"version\":\"2.0\"}";

} // namespace

std::vector<uint8_t> PngOfOneColour(int side)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, uint32_t(side));
    PutBigEndian32(header, uint32_t(side));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // eight-bit RGBA, no interlace
    PngChunk(png, "IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 9);
    // Each scanline is a filter byte followed by side × 4 bytes of 0x80: side 2 gives 9 bytes.
    std::vector<uint8_t> row(1 + size_t(side) * 4, 0x80);
    row[0] = 0; // no filter
    // A 64 KiB output window is reused; what each deflate call writes into it is appended to idat.
    std::vector<uint8_t> deflated(1 << 16);
    std::vector<uint8_t> idat;
    for (int y = 0; y < side; ++y)
    {
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        // Only the last row finishes the stream; earlier rows may leave output held inside zlib
        // until then. With side 0, no row is fed and IDAT is empty.
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = deflated.data();
            stream.avail_out = uInt(deflated.size());
            deflate(&stream, flush);
            idat.insert(idat.end(), deflated.data(), deflated.data() + (deflated.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    // Frees zlib's state; the compressed data is already in idat.
    deflateEnd(&stream);
    PngChunk(png, "IDAT", idat);
    PngChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> GlbOf(const std::string& json, const std::vector<uint8_t>& bin)
{
    // Both chunks are rounded up to a multiple of 4: 10 bytes become 12.
    const size_t text = (json.size() + 3) & ~size_t(3), data = (bin.size() + 3) & ~size_t(3);
    std::vector<uint8_t> glb = {'g', 'l', 'T', 'F'};
    glb.reserve(12 + 8 + text + 8 + data);
    PutLittleEndian32(glb, 2);
    // The total length is the 12-byte file header, then the 8-byte chunk header and padded JSON,
    // plus the binary chunk only when there is data. JSON of 10 bytes with no binary gives 12 + 8
    // + 12 = 32.
    PutLittleEndian32(glb, uint32_t(12 + 8 + text + (data ? 8 + data : 0)));
    PutLittleEndian32(glb, uint32_t(text));
    PutLittleEndian32(glb, 0x4E4F534Au);
    const auto* json8 = reinterpret_cast<const uint8_t*>(json.data());
    glb.insert(glb.end(), json8, json8 + json.size());
    // JSON is padded with spaces and the binary chunk with zeros.
    glb.resize(glb.size() + text - json.size(), ' ');
    if (data)
    {
        PutLittleEndian32(glb, uint32_t(data));
        PutLittleEndian32(glb, 0x004E4942u);
        glb.insert(glb.end(), bin.begin(), bin.end());
        glb.resize(glb.size() + data - bin.size(), 0);
    }
    return glb;
}

std::vector<uint8_t> NestedExtrasGlb(int levels)
{
    // levels nested empty arrays: levels 3 gives "[[[]]]".
    return GlbOf(std::string("{") + AssetJson + ",\"extras\":" + std::string(size_t(levels), '[') +
                 std::string(size_t(levels), ']') + "}");
}

std::vector<uint8_t> SharedMeshGlb(int vertices, int nodes)
{
    std::vector<uint8_t> bin;
    // Positions lie on a grid 256 columns wide and 0.01 apart: vertex 300 sits at (0.44, 0.01, 0).
    // Normals all point along +z.
    for (int i = 0; i < vertices; ++i)
        for (float v : {float(i % 256) * 0.01f, float(i / 256) * 0.01f, 0.0f})
            AppendFloat(bin, v);
    for (int i = 0; i < vertices; ++i)
        for (float v : {0.0f, 0.0f, 1.0f})
            AppendFloat(bin, v);
    // half is one attribute array's byte length, vertices × 3 floats × 4 bytes. Positions start at
    // 0 and normals at half.
    const std::string count = std::to_string(vertices), half = std::to_string(size_t(vertices) * 12);
    std::string json = std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[";
    for (int n = 0; n < nodes; ++n)
    {
        if (n)
            json += ',';
        json += std::to_string(n);
    }
    json += "]}],\"nodes\":[";
    for (int n = 0; n < nodes; ++n)
        json += std::string(n ? "," : "") + "{\"mesh\":0,\"translation\":[" + std::to_string(n % 100) + ",0,0]}";
    json += "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1}}]}],"
            "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + count +
            ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[3,3,0]},{\"bufferView\":1,\"componentType\":5126,\"count\":" +
            count + ",\"type\":\"VEC3\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + half +
            "},{\"buffer\":0,\"byteOffset\":" + half + ",\"byteLength\":" + half +
            "}],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    return GlbOf(json, bin);
}

namespace
{

// One triangle's three positions, then its three normals (all +z): 72 bytes.
std::vector<uint8_t> TriangleFacingZ()
{
    std::vector<uint8_t> bin;
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        AppendFloat(bin, v);
    for (int i = 0; i < 3; ++i)
        for (float v : {0.0f, 0.0f, 1.0f})
            AppendFloat(bin, v);
    return bin;
}

} // namespace

std::vector<uint8_t> TexturedGlb(int textures, int side)
{
    return TexturedGlbOf(PngOfOneColour(side), textures);
}

std::vector<uint8_t> TexturedGlbOf(const std::vector<uint8_t>& picture, int textures)
{
    std::vector<uint8_t> bin = TriangleFacingZ();
    // Three texture coordinates, 24 bytes at offset 72, viewed by view 2.
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f})
        AppendFloat(bin, v);
    std::string views = "{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":36},"
                        "{\"buffer\":0,\"byteOffset\":72,\"byteLength\":24}";
    std::string primitives, materials, texturesJson, images;
    for (int t = 0; t < textures; ++t)
    {
        const std::string k = std::to_string(t), sep = t ? "," : "";
        // Each copy of the picture gets its own view starting at the current end of bin, and bin
        // is padded to 4 bytes after it so the next view is aligned. Image t uses view 3 + t
        // because views 0 to 2 hold the geometry.
        views += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                 ",\"byteLength\":" + std::to_string(picture.size()) + "}";
        bin.insert(bin.end(), picture.begin(), picture.end());
        bin.resize((bin.size() + 3) & ~size_t(3), 0);
        // One primitive per texture reuses accessors 0 to 2; material t points to texture t, which
        // points to image t.
        primitives += sep + "{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"material\":" + k + "}";
        materials += sep + "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + k + "}}}";
        texturesJson += sep + "{\"source\":" + k + "}";
        images += sep + "{\"bufferView\":" + std::to_string(3 + t) + ",\"mimeType\":\"image/png\"}";
    }
    const std::string json =
        std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[" + primitives + "]}],\"materials\":[" + materials + "],\"textures\":[" +
        texturesJson + "],\"images\":[" + images +
        "],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],"
        "\"max\":[1,1,0]},{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}],\"bufferViews\":[" + views +
        "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    return GlbOf(json, bin);
}

std::vector<uint8_t> ChannelsGlb(int channels, int keys)
{
    std::vector<uint8_t> bin;
    // Key times are k / 30 seconds, followed by translation keys whose x cycles 0 to 6.
    for (int k = 0; k < keys; ++k)
        AppendFloat(bin, float(k) / 30.0f);
    for (int k = 0; k < keys; ++k)
        for (float v : {float(k % 7), 0.0f, 0.0f})
            AppendFloat(bin, v);
    const std::string count = std::to_string(keys), times = std::to_string(size_t(keys) * 4);
    std::string list;
    // Every channel uses sampler 0 and targets node 0's translation, so the count only repeats one
    // animated path.
    for (int c = 0; c < channels; ++c)
        list += std::string(c ? "," : "") + "{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}";
    const std::string json =
        std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"moved\"}],"
        "\"animations\":[{\"channels\":[" + list + "],\"samplers\":[{\"input\":0,\"output\":1}]}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + count +
        ",\"type\":\"SCALAR\",\"min\":[0],\"max\":[" + std::to_string(float(keys - 1) / 30.0f) +
        "]},{\"bufferView\":1,\"componentType\":5126,\"count\":" + count +
        ",\"type\":\"VEC3\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + times +
        "},{\"buffer\":0,\"byteOffset\":" + times + ",\"byteLength\":" + std::to_string(size_t(keys) * 12) +
        "}],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    return GlbOf(json, bin);
}

std::vector<uint8_t> ManyNodesGlb(int nodes)
{
    std::string json = std::string("{") + AssetJson + ",\"nodes\":[";
    json.reserve(size_t(nodes) * 28 + 64);
    for (int n = 0; n < nodes; ++n)
        json += std::string(n ? "," : "") + "{\"translation\":[" + std::to_string(n % 1000) + ",1,2]}";
    // Nodes only, with no scene; with no binary data GlbOf writes no binary chunk.
    return GlbOf(json + "]}");
}

std::vector<uint8_t> SharedMorphTargetsGlb(int vertices, int targets)
{
    std::vector<uint8_t> bin;
    for (int i = 0; i < vertices; ++i)
        for (float v : {float(i % 256) * 0.01f, float(i / 256) * 0.01f, 0.0f})
            AppendFloat(bin, v);
    // Indices 0, 1 and 2 as little-endian 16-bit values, padded to 8 bytes so the buffer stays a
    // multiple of 4.
    bin.insert(bin.end(), {0, 0, 1, 0, 2, 0, 0, 0}); // one triangle of 16-bit indices, padded
    std::string list;
    // Every morph target points at accessor 0, the same positions as the base mesh, so all targets
    // share one buffer view.
    for (int t = 0; t < targets; ++t)
        list += std::string(t ? "," : "") + "{\"POSITION\":0}";
    const std::string positions = std::to_string(size_t(vertices) * 12);
    const std::string json =
        std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"targets\":[" + list +
        "]}]}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
        ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[3,3,0]},{\"bufferView\":1,\"componentType\":5123,\"count\":3,"
        "\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + positions +
        "},{\"buffer\":0,\"byteOffset\":" + positions + ",\"byteLength\":6}],\"buffers\":[{\"byteLength\":" +
        std::to_string(bin.size()) + "}]}";
    return GlbOf(json, bin);
}

std::vector<uint8_t> CornersGlb(int corners)
{
    std::vector<uint8_t> bin = TriangleFacingZ();
    // One unsigned byte index per corner, cycling 0, 1, 2 so each stays within the three vertices:
    // corners 5 gives 0, 1, 2, 0, 1.
    for (int c = 0; c < corners; ++c)
        bin.push_back(uint8_t(c % 3));
    const std::string json =
        std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2}]}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],"
        "\"max\":[1,1,0]},{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5121,\"count\":" + std::to_string(corners) +
        ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,"
        "\"byteLength\":36},{\"buffer\":0,\"byteOffset\":72,\"byteLength\":" + std::to_string(corners) +
        "}],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    return GlbOf(json, bin);
}

std::string DataUriGltf(size_t bytes)
{
    std::string text = std::string("{") + AssetJson + ",\"buffers\":[{\"byteLength\":" + std::to_string(bytes) +
                       ",\"uri\":\"data:application/octet-stream;base64,";
    // Base64 takes 4 characters per 3 bytes, rounded up: bytes 4 gives "AAAA" then "AA==", 8
    // characters. The result is glTF JSON text, not a binary file.
    text.reserve(text.size() + (bytes + 2) / 3 * 4 + 8);
    // Three zero bytes are four "A"s; a last group of one or two bytes ends in padding.
    text.append(bytes / 3 * 4, 'A');
    if (bytes % 3 == 1)
        text += "AA==";
    else if (bytes % 3 == 2)
        text += "AAA=";
    text += "\"}]}";
    return text;
}

std::vector<uint8_t> LongExtrasGlb(size_t bytes)
{
    std::string json = std::string("{") + AssetJson + ",\"extras\":\"";
    json.reserve(json.size() + bytes + 2);
    // The extras value is a single string of bytes 'x' characters.
    json.append(bytes, 'x');
    json += "\"}";
    return GlbOf(json);
}

namespace
{

// The JSON and binary chunk of a glTF file written piece by piece: accessors over buffer views of bin.
struct GlbBuilder
{
    // views and accessors collect comma-separated JSON objects; the counts are the index the next
    // one will get.
    std::vector<uint8_t> bin;
    std::string views, accessors;
    int viewCount = 0, accessorCount = 0;

    // A buffer view over floats appended to bin, and an accessor of count elements of type over it.
    int floats(const std::vector<float>& values, size_t count, const char* type, const std::string& bounds = {})
    {
        const size_t at = bin.size();
        for (float v : values)
            AppendFloat(bin, v);
        // Appends the values and makes one view and one accessor over exactly those bytes,
        // returning the accessor's index.
        return accessor(at, bin.size() - at, "5126", count, type, bounds);
    }

    int accessor(size_t at, size_t length, const char* componentType, size_t count, const char* type,
                 const std::string& bounds = {})
    {
        // Every call adds one view and one accessor together, so the two counts stay equal and
        // accessor n always reads view n.
        views += std::string(viewCount ? "," : "") + "{\"buffer\":0,\"byteLength\":" + std::to_string(length) +
                 ",\"byteOffset\":" + std::to_string(at) + "}";
        accessors += std::string(accessorCount ? "," : "") + "{\"bufferView\":" + std::to_string(viewCount++) +
                     ",\"componentType\":" + componentType + ",\"count\":" + std::to_string(count) +
                     ",\"type\":\"" + type + "\"" + bounds + "}";
        return accessorCount++;
    }

    std::string tail() const
    {
        // Closes the root object: the caller's JSON must be open and end where another member can
        // follow.
        return ",\"accessors\":[" + accessors + "],\"bufferViews\":[" + views +
               "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    }
};

} // namespace

std::vector<uint8_t> SampledRigGlb(int bones, int animations, int keys, bool timePerChannel)
{
    GlbBuilder b;
    const int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3", ",\"min\":[0,0,0],\"max\":[1,1,0]");
    // Four joint indices per corner, three corners, as unsigned bytes, all zero.
    b.bin.insert(b.bin.end(), 12, 0); // every corner on joint 0
    const int joints = b.accessor(b.bin.size() - 12, 12, "5121", 3, "VEC4");
    // Each corner puts its whole weight on its first joint.
    const int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 3, "VEC4");
    std::vector<float> identities;
    for (int j = 0; j < bones; ++j)
        identities.insert(identities.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // One identity matrix per bone.
    const int inverseBinds = b.floats(identities, size_t(bones), "MAT4");
    std::vector<float> times, moves, turns, scales;
    for (int k = 0; k < keys; ++k)
    {
        times.push_back(float(k) / 24.0f);
        moves.insert(moves.end(), {0.0f, 0.01f * float(k), 0.0f});
        turns.insert(turns.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        scales.insert(scales.end(), {1.0f, 1.0f, 1.0f});
    }
    // keys must be at least 1: back() on an empty vector is undefined.
    const std::string timeBounds = ",\"min\":[0],\"max\":[" + std::to_string(times.back()) + "]";
    // Every bone's channels of one kind key the same values: one buffer view holds them, each accessor views it.
    const size_t movesAt = b.bin.size();
    b.floats(moves, size_t(keys), "VEC3");
    const size_t turnsAt = b.bin.size();
    b.floats(turns, size_t(keys), "VEC4");
    const size_t scalesAt = b.bin.size();
    b.floats(scales, size_t(keys), "VEC3");
    const size_t timesAt = b.bin.size();
    b.floats(times, size_t(keys), "SCALAR", timeBounds);
    std::string nodes = "{\"name\":\"body\",\"mesh\":0,\"skin\":0}", jointList, animationList;
    for (int j = 0; j < bones; ++j)
    {
        // Node 0 is the body and bone j is node j + 1. Each bone but the last lists node j + 2 as
        // its child, so with bones 3 the chain runs 1, 2, 3.
        nodes += ",{\"name\":\"bone" + std::to_string(j) + "\",\"translation\":[0,0.1,0]" +
                 (j + 1 < bones ? ",\"children\":[" + std::to_string(j + 2) + "]" : std::string()) + "}";
        jointList += std::string(j ? "," : "") + std::to_string(j + 1);
    }
    struct Kind
    {
        const char* path;
        size_t at, length;
        const char* type;
    };
    const Kind kinds[] = {{"translation", movesAt, size_t(keys) * 12, "VEC3"},
                          {"rotation", turnsAt, size_t(keys) * 16, "VEC4"},
                          {"scale", scalesAt, size_t(keys) * 12, "VEC3"}};
    for (int a = 0; a < animations; ++a)
    {
        std::string channels, samplers;
        // Without timePerChannel, each animation makes one time accessor that all its samplers
        // share; with it, each sampler gets its own accessor over the same bytes.
        int shared = timePerChannel ? -1 : b.accessor(timesAt, size_t(keys) * 4, "5126", size_t(keys), "SCALAR",
                                                      timeBounds);
        int sampler = 0;
        // Each animation gets bones × 3 channels, and channel i uses sampler i. Every output is a
        // new accessor and view: with bones 2 and shared times, one animation adds 1 + 6 = 7.
        for (int j = 0; j < bones; ++j)
            for (const Kind& kind : kinds)
            {
                const int input = timePerChannel ? b.accessor(timesAt, size_t(keys) * 4, "5126", size_t(keys),
                                                              "SCALAR", timeBounds)
                                                 : shared;
                const int output = b.accessor(kind.at, kind.length, "5126", size_t(keys), kind.type);
                const std::string sep = sampler ? "," : "";
                channels += sep + "{\"sampler\":" + std::to_string(sampler) + ",\"target\":{\"node\":" +
                            std::to_string(j + 1) + ",\"path\":\"" + kind.path + "\"}}";
                samplers += sep + "{\"input\":" + std::to_string(input) +
                            ",\"interpolation\":\"LINEAR\",\"output\":" + std::to_string(output) + "}";
                ++sampler;
            }
        animationList += std::string(a ? "," : "") + "{\"name\":\"take" + std::to_string(a) +
                         "\",\"channels\":[" + channels + "],\"samplers\":[" + samplers + "]}";
    }
    const std::string json =
        std::string("{") + AssetJson + ",\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[" + nodes +
        "],\"skins\":[{\"joints\":[" + jointList + "],\"inverseBindMatrices\":" + std::to_string(inverseBinds) +
        "}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(positions) +
        ",\"JOINTS_0\":" + std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) +
        "}}]}],\"animations\":[" + animationList + "]" + b.tail();
    return GlbOf(json, b.bin);
}

} // namespace OrvaneTest
