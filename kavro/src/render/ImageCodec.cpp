#include "render/ImageCodec.h"

#include "render/Crc32.h"

#include "kavro/LoadReport.h"
#include "kavro/SafeFileWriter.h"

#include <png.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <filesystem>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace Kavro
{

namespace
{

bool isPng(const uint8_t* data, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

bool isJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Why a picture of width x height is not decoded for a device whose textures have at most maxSide pixels a
// side; empty when it may be.
std::string sizeRefusal(uint32_t width, uint32_t height, int maxSide)
{
    if (!ImageSizeAllowed(width, height))
        return ExplainPictureSize(width, height);
    const uint32_t side = uint32_t(std::clamp(maxSide, 1, MaxImageSide));
    if (width > side || height > side)
        return std::to_string(width) + " x " + std::to_string(height) +
               " is larger than the largest texture of the graphics driver (" + std::to_string(side) + " on a side)";
    return {};
}

// DEFLATE expands at most 1032 times, so the file must be large enough to hold the rows it declares.
bool pngDataCanHold(size_t size, uint32_t width, uint32_t height)
{
    const uint64_t smallestRows = uint64_t(height) * ((uint64_t(width) + 7) / 8 + 1);
    return smallestRows <= uint64_t(size) * 1032 + 1024;
}

// Why a PNG of width x height in a file of size bytes is not decoded; empty when it may be.
std::string pngSizeRefusal(size_t size, uint32_t width, uint32_t height, int maxSide)
{
    if (std::string refused = sizeRefusal(width, height, maxSide); !refused.empty())
        return "PNG: " + refused;
    if (!pngDataCanHold(size, width, height))
        return "PNG: the image data is cut short: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels need more than a file of " + std::to_string(size) + " bytes holds";
    return {};
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// What a walk over a PNG's chunks found.
struct PngChunks
{
    // Framed up to IEND, every chunk's CRC right.
    bool sound = false;
    // Some ancillary chunk's CRC is wrong (the library leaves such a chunk out and reads on).
    bool ancillaryCorrupted = false;
    // The first critical chunk whose CRC is wrong ("the IDAT chunk"), else empty.
    std::string corrupted;
    // A chunk whose declared length runs past the end of the file (the library would allocate it first).
    bool overrun = false;
    // From IHDR: eight-bit RGB or RGBA, not interlaced, and no chunk beside the image's own but text, time
    // and pixel size; such a file decodes to its own bytes, without any colour or alpha conversion.
    bool plain = false;
    bool opaque = false; // RGB
    uint32_t width = 0, height = 0;
};

bool informational(const uint8_t* type)
{
    for (const char* name : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs"})
        if (std::memcmp(type, name, 4) == 0)
            return true;
    return false;
}

PngChunks walkPngChunks(const uint8_t* data, size_t size)
{
    PngChunks found;
    bool plain = true;
    for (size_t at = 8, chunk = 0;; ++chunk)
    {
        if (size == at)
            return found;
        // A header cut short still names a length the library would allocate before finding the end.
        if (size - at < 12)
        {
            found.overrun = true;
            return found;
        }
        const uint32_t length = be32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > 0x7FFFFFFFu || length > size - at - 12)
        {
            found.overrun = true;
            return found;
        }
        if (Crc32(0, type, size_t(length) + 4) != be32(type + 4 + length))
        {
            const bool named = std::all_of(type, type + 4, [](uint8_t c) { return std::isalpha(c); });
            if (!named || !(type[0] & 0x20))
            {
                found.corrupted = named ? "the " + std::string(type, type + 4) + " chunk" : "a chunk";
                return found;
            }
            found.ancillaryCorrupted = true;
            plain = false;
        }
        const bool header = std::memcmp(type, "IHDR", 4) == 0;
        if (chunk == 0 && header && length == 13)
        {
            const uint8_t* h = type + 4;
            found.width = be32(h), found.height = be32(h + 4);
            plain = h[8] == 8 && (h[9] == 2 || h[9] == 6) && h[12] == 0;
            found.opaque = h[9] == 2;
        }
        else if (chunk == 0 || header)
            return found;
        else if (std::memcmp(type, "IEND", 4) == 0)
        {
            found.sound = !found.ancillaryCorrupted;
            found.plain = plain;
            return found;
        }
        else if (std::memcmp(type, "IDAT", 4) != 0 && !informational(type))
            plain = false;
        at += 12 + size_t(length);
    }
}

struct PngFailure
{
    std::jmp_buf jump;
    char message[200];
};

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// R, G, B, A in memory (0xAABBGGRR) to B, G, R, A (0xAARRGGBB), of one pixel or a vector of them.
template <typename Pixels> Pixels redAndBlueSwapped(Pixels p)
{
    return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
}

// count pixels from a row as the library gives it, swapped, four at a time (the library's own swap goes
// byte by byte).
void copySwapped(const uint8_t* from, uint32_t* to, size_t count)
{
    using Four = uint32_t __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Four p;
        std::memcpy(&p, from + 4 * i, sizeof p);
        p = redAndBlueSwapped(p);
        std::memcpy(to + i, &p, sizeof p);
    }
    for (; i < count; ++i)
    {
        uint32_t p;
        std::memcpy(&p, from + 4 * i, sizeof p);
        to[i] = redAndBlueSwapped(p);
    }
}

// What the progressive reader's callbacks fill: the rows go straight from the library's row into the pixels.
struct PlainRows
{
    DecodedImage* out;
    bool opaque;
    int rows;
    bool ended;
};

void plainHeader(png_structp png, png_infop info)
{
    const auto* rows = static_cast<PlainRows*>(png_get_progressive_ptr(png));
    if (rows->opaque)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_image_width(png, info) != uint32_t(rows->out->width) ||
        png_get_image_height(png, info) != uint32_t(rows->out->height) ||
        png_get_rowbytes(png, info) != size_t(rows->out->width) * 4)
        png_error(png, "image layout is not the one checked");
}

void plainRow(png_structp png, png_bytep row, png_uint_32 y, int)
{
    auto* rows = static_cast<PlainRows*>(png_get_progressive_ptr(png));
    if (!row || y >= uint32_t(rows->out->height))
        png_error(png, "a row out of the image");
    const size_t width = size_t(rows->out->width);
    copySwapped(row, rows->out->pixels.data() + size_t(y) * width, width);
    ++rows->rows;
}

void plainEnd(png_structp png, png_infop)
{
    static_cast<PlainRows*>(png_get_progressive_ptr(png))->ended = true;
}

// A plain file whose chunk CRCs were checked: decoded with the library's own CRC checks off (its CRC is the
// slow part), by its progressive reader, which reads the image data where it lies. Only plain C objects live
// between setjmp and longjmp; the pixels are sized before.
bool decodePlainPngInto(png_structp png, png_infop info, PngFailure& failure, const uint8_t* data, size_t size,
                        bool opaque, DecodedImage& out)
{
    if (setjmp(failure.jump))
        return false;
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Every image data chunk's CRC was checked, so the compressed stream is the one written; its Adler-32
    // only costs time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    PlainRows rows{&out, opaque, 0, false};
    png_set_progressive_read_fn(png, &rows, plainHeader, plainRow, plainEnd);
    png_process_data(png, info, const_cast<png_bytep>(data), size);
    if (!rows.ended || rows.rows != out.height)
        png_error(png, "file ends early");
    return true;
}

bool decodePlainPng(const uint8_t* data, size_t size, bool opaque, DecodedImage& out, std::string& error)
{
    PngFailure failure{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && decodePlainPngInto(png, info, failure, data, size, opaque, out);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
    {
        error = std::string("PNG: ") + (info ? failure.message : "out of memory");
        out = DecodedImage();
    }
    return ok;
}

// Any other file through the library's simplified reader, which converts every layout and checks CRCs itself.
bool decodeLibraryPng(const uint8_t* data, size_t size, DecodedImage& out, std::string& error, int maxSide)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    if (std::string refused = pngSizeRefusal(size, image.width, image.height, maxSide); !refused.empty())
    {
        png_image_free(&image);
        error = std::move(refused);
        return false;
    }
    // Little-endian 0xAARRGGBB is B, G, R, A in memory.
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), out.width * 4, nullptr))
    {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool decodePng(const uint8_t* data, size_t size, DecodedImage& out, std::string& error, int maxSide)
{
    const PngChunks chunks = walkPngChunks(data, size);
    if (!chunks.corrupted.empty())
    {
        error = "PNG: " + chunks.corrupted + " is corrupted (its CRC does not match)";
        return false;
    }
    if (chunks.overrun)
    {
        error = "PNG: a chunk runs past the end of the file";
        return false;
    }
    if (chunks.sound && chunks.plain)
    {
        if (std::string refused = pngSizeRefusal(size, chunks.width, chunks.height, maxSide); !refused.empty())
        {
            error = std::move(refused);
            return false;
        }
        out.width = int(chunks.width);
        out.height = int(chunks.height);
        out.pixels.resize(size_t(out.width) * size_t(out.height));
        return decodePlainPng(data, size, chunks.opaque, out, error);
    }
    return decodeLibraryPng(data, size, out, error, maxSide);
}

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are ignored except data ending early (the file's end, or its end marker inside the image data):
// the library would go on inventing grey rows for the whole declared height, which is how a few hundred
// bytes claim a huge image.
void jpegWarning(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        info->err->error_exit(info);
}

// Called as the library reads each row of blocks of a scan: a progressive file of many scans (each a pass
// over the whole picture, in a few bytes) is stopped before it takes minutes.
void jpegProgress(j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= MaxJpegScans)
        return;
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans, where a progressive picture has about ten",
                  MaxJpegScans);
    std::longjmp(err->jump, 1);
}

// Only plain C objects live between setjmp and longjmp here (the caller's vector is only resized). Rows are
// added as they decode, so memory follows the data that is really there.
bool decodeJpegInto(jpeg_decompress_struct& info, JpegError& err, jpeg_progress_mgr& progress, const uint8_t* data,
                    size_t size, DecodedImage& out, int maxSide)
{
    if (setjmp(err.jump))
        return false;
    jpeg_create_decompress(&info);
    progress.progress_monitor = jpegProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (const std::string refused = sizeRefusal(info.image_width, info.image_height, maxSide); !refused.empty())
    {
        std::snprintf(err.message, sizeof err.message, "%s", refused.c_str());
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.pixels.reserve(size_t(out.width) * size_t(out.height));
    while (info.output_scanline < info.output_height)
    {
        const size_t at = size_t(info.output_scanline) * size_t(out.width);
        out.pixels.resize(at + size_t(out.width));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.pixels.data() + at);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out, std::string& error, int maxSide)
{
    jpeg_decompress_struct info;
    JpegError err;
    std::memset(&info, 0, sizeof info);
    std::memset(err.message, 0, sizeof err.message);
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegErrorExit;
    err.manager.emit_message = jpegWarning;
    jpeg_progress_mgr progress{};
    const bool ok = decodeJpegInto(info, err, progress, data, size, out, maxSide);
    jpeg_destroy_decompress(&info);
    if (!ok)
    {
        error = std::string("JPEG: ") + err.message;
        out = DecodedImage();
    }
    return ok;
}

// The frame header's size, read with the library as for decoding.
bool jpegHeaderInto(jpeg_decompress_struct& info, JpegError& err, const uint8_t* data, size_t size, int& width,
                    int& height)
{
    if (setjmp(err.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    width = int(std::min<JDIMENSION>(info.image_width, INT32_MAX));
    height = int(std::min<JDIMENSION>(info.image_height, INT32_MAX));
    return true;
}

bool jpegHeaderSize(const uint8_t* data, size_t size, int& width, int& height)
{
    jpeg_decompress_struct info;
    JpegError err;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegErrorExit;
    err.manager.emit_message = jpegWarning;
    const bool ok = jpegHeaderInto(info, err, data, size, width, height);
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

bool DeclaredImageSize(const uint8_t* data, size_t size, int& width, int& height)
{
    if (data && isPng(data, size))
    {
        // The signature, then the header chunk: its length, "IHDR", the width and the height.
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        width = int(std::min<uint32_t>(be32(data + 16), INT32_MAX));
        height = int(std::min<uint32_t>(be32(data + 20), INT32_MAX));
        return true;
    }
    return data && isJpeg(data, size) && jpegHeaderSize(data, size, width, height);
}

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, std::string& error, int maxSide)
{
    if (!data)
    {
        error = "no data";
        return false;
    }
    if (isPng(data, size))
        return decodePng(data, size, out, error, maxSide);
    if (isJpeg(data, size))
        return decodeJpeg(data, size, out, error, maxSide);
    error = "not a PNG or JPEG file";
    return false;
}

std::vector<uint8_t> EncodePng(int width, int height, const uint32_t* pixels)
{
    std::vector<uint8_t> png;
    if (width <= 0 || height <= 0 || !pixels)
        return png;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        const uint32_t p = pixels[i];
        rgba[i * 4 + 0] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                            bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4))
        png.clear();
    return png;
}

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels, std::string* error)
{
    const std::vector<uint8_t> png = EncodePng(width, height, pixels);
    std::string failure;
    if (png.empty())
        failure = "the PNG encoder failed";
    else if (WriteFileReplacing(path, png.data(), png.size(), &failure) < 0)
        failure = ExplainUnwritableFile(path.c_str(), failure);
    else
        return true;
    if (error)
        *error = failure;
    return false;
}

} // namespace Kavro
