#pragma once

#include "movie/ITheoraStream.h"

#include <theora/theoradec.h>

#include <cstdint>
#include <string>

namespace Kavro
{

// Decodes the frames of one Theora stream of a movie file, from the start.
class CTheoraStream final : public ITheoraStream
{
public:
    CTheoraStream(MovieBytes bytes, int serial);
    ~CTheoraStream();
    CTheoraStream(const CTheoraStream&) = delete;
    CTheoraStream& operator=(const CTheoraStream&) = delete;

    // A refused stream makes nothing for its frames.
    bool open() override;
    const std::string& refusal() const override { return refusal_; }
    TheoraFormat format() const override;
    int64_t frameOfGranule(int64_t granule) const override;
    int next(int64_t& index) override;
    void picture(YuvFrame& frame) override;
    bool rewind() override;

private:
    bool startDecoder();
    // False, with why the stream cannot be shown.
    bool refuse(std::string why);
    std::string describeIdentification(const ogg_packet& packet);
    bool checkFormat(std::string& why) const;

    COggPacketReader reader_;
    th_info info_{};
    th_comment comment_{};
    th_setup_info* setup_ = nullptr;
    th_dec_ctx* decoder_ = nullptr;
    ogg_packet pending_{};
    bool hasPending_ = false;
    int64_t nextIndex_ = 0;
    std::string refusal_;
};

} // namespace Kavro
