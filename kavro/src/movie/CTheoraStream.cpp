#include "movie/CTheoraStream.h"

#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <cstring>
#include <new>

namespace Kavro
{

CTheoraStream::CTheoraStream(MovieBytes bytes, int serial) : reader_(std::move(bytes), serial)
{
    th_info_init(&info_);
    th_comment_init(&comment_);
}

CTheoraStream::~CTheoraStream()
{
    if (decoder_) th_decode_free(decoder_);
    th_setup_free(setup_);
    th_comment_clear(&comment_);
    th_info_clear(&info_);
}

bool CTheoraStream::open()
{
    ogg_packet packet;
    for (;;)
    {
        if (reader_.next(packet) != 1) return false;
        const int result = th_decode_headerin(&info_, &comment_, &setup_, &packet);
        // Every argument is given, so a fault is the decoder's allocation failing.
        if (result == TH_EFAULT) return refuse("not enough memory to read its Theora headers");
        if (result < 0) return refuse(describeIdentification(packet));
        if (result == 0) break; // the first frame: every header came before it
    }
    // The first frame packet stays in the reader's buffer until the next read: keep it for next().
    pending_ = packet;
    hasPending_ = true;
    if (std::string why; !checkFormat(why)) return refuse(why);
    // The decoder's frames and every copy of one are as large as the header says.
    if (!ImageSizeAllowed(info_.frame_width, info_.frame_height))
    {
        refusal_ = "a frame of " + ExplainPictureSize(info_.frame_width, info_.frame_height);
        return false;
    }
    if (!startDecoder())
        return refuse("not enough memory to decode its frames of " + std::to_string(info_.frame_width) + " x " +
                      std::to_string(info_.frame_height));
    return true;
}

// The decoder refuses an identification header whose frame rate or picture region cannot be, as it refuses
// a stream that is not Theora: those two are named, anything else is no Theora stream.
std::string CTheoraStream::describeIdentification(const ogg_packet& packet)
{
    // 0x80 "theora", the version (3 bytes), the frame in macroblocks (16 bits each), the picture (24 bits
    // each), its offset (8 bits each) and the frame rate (32 bits each), all big-endian.
    const unsigned char* p = packet.packet;
    if (packet.bytes < 30 || std::memcmp(p, "\x80theora", 7) != 0) return {};
    const auto field = [p](size_t at, int bytes)
    {
        uint32_t value = 0;
        for (int b = 0; b < bytes; ++b)
            value = value << 8 | p[at + size_t(b)];
        return value;
    };
    const uint32_t frameWidth = field(10, 2) * 16, frameHeight = field(12, 2) * 16;
    const uint32_t width = field(14, 3), height = field(17, 3), x = field(20, 1), y = field(21, 1);
    info_.fps_numerator = field(22, 4);
    info_.fps_denominator = field(26, 4);
    info_.pic_width = width, info_.pic_height = height, info_.pic_x = x, info_.pic_y = y;
    info_.frame_width = frameWidth, info_.frame_height = frameHeight;
    std::string why;
    checkFormat(why);
    return why;
}

// Why the header's frame rate or picture region cannot be shown, or nothing.
bool CTheoraStream::checkFormat(std::string& why) const
{
    if (info_.fps_numerator == 0 || info_.fps_denominator == 0)
        why = "its Theora header gives a frame rate of " + std::to_string(info_.fps_numerator) + "/" +
              std::to_string(info_.fps_denominator) + " frames a second";
    else if (info_.pic_width == 0 || info_.pic_height == 0 ||
             info_.pic_x + info_.pic_width > info_.frame_width ||
             info_.pic_y + info_.pic_height > info_.frame_height)
        why = "its Theora header places a picture of " + std::to_string(info_.pic_width) + " x " +
              std::to_string(info_.pic_height) + " at " + std::to_string(info_.pic_x) + ", " +
              std::to_string(info_.pic_y) + ", which does not lie inside its frame of " +
              std::to_string(info_.frame_width) + " x " + std::to_string(info_.frame_height);
    return why.empty();
}

bool CTheoraStream::refuse(std::string why)
{
    refusal_ = std::move(why);
    return false;
}

bool CTheoraStream::startDecoder()
{
    if (decoder_) th_decode_free(decoder_);
    decoder_ = th_decode_alloc(&info_, setup_);
    nextIndex_ = 0;
    return decoder_ != nullptr;
}

TheoraFormat CTheoraStream::format() const
{
    return {info_.pic_width, info_.pic_height, info_.fps_numerator, info_.fps_denominator};
}

int64_t CTheoraStream::frameOfGranule(int64_t granule) const
{
    if (granule < 0 || !decoder_) return -1;
    return th_granule_frame(decoder_, granule);
}

bool CTheoraStream::rewind()
{
    reader_.rewind();
    hasPending_ = false;
    ogg_packet packet;
    // Skip the headers: packets until the first that is not one (its first byte's top bit is clear).
    for (;;)
    {
        if (reader_.next(packet) != 1) return false;
        if (packet.bytes > 0 && !(packet.packet[0] & 0x80)) break;
    }
    pending_ = packet;
    hasPending_ = true;
    // The decoder is made anew: failing to, the stream is not damaged, memory ran out.
    if (!startDecoder())
        throw std::bad_alloc();
    return true;
}

int CTheoraStream::next(int64_t& index)
{
    if (!decoder_) return -1;
    for (;;)
    {
        ogg_packet packet;
        if (hasPending_)
        {
            packet = pending_;
            hasPending_ = false;
        }
        else
        {
            const int got = reader_.next(packet);
            if (got <= 0) return got;
        }
        // A header packet after the headers does not belong here.
        if (packet.bytes > 0 && (packet.packet[0] & 0x80)) return -1;
        ogg_int64_t granule = -1;
        const int result = th_decode_packetin(decoder_, &packet, &granule);
        if (result < 0) return -1;
        index = granule >= 0 ? th_granule_frame(decoder_, granule) : nextIndex_;
        nextIndex_ = index + 1;
        return 1;
    }
}

void CTheoraStream::picture(YuvFrame& frame)
{
    th_ycbcr_buffer buffer;
    th_decode_ycbcr_out(decoder_, buffer);
    for (int i = 0; i < 3; ++i)
    {
        YuvPlane& plane = frame.planes[i];
        plane.width = buffer[i].width;
        plane.height = buffer[i].height;
        plane.bytes.resize(size_t(plane.width) * size_t(plane.height));
        for (int row = 0; row < plane.height; ++row)
            std::memcpy(plane.bytes.data() + size_t(row) * size_t(plane.width),
                        buffer[i].data + ptrdiff_t(row) * buffer[i].stride, size_t(plane.width));
    }
    frame.pictureX = int(info_.pic_x);
    frame.pictureY = int(info_.pic_y);
    frame.pictureWidth = int(info_.pic_width);
    frame.pictureHeight = int(info_.pic_height);
}

} // namespace Kavro
