#pragma once

#include "render/CQuadRenderer.h"
#include "render/QuadVertex.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Kavro
{

class CTexture;

// The draws a frame asked of the screen, in order, as they were asked: a clear, or quads with their texture
// and state before the device completed it. Two frames whose records are equal, on textures that nothing
// changed in between, give the same picture.
class CFrameRecord
{
public:
    enum class Kind : uint8_t
    {
        Clear,
        Quads,
        PlainQuads
    };
    // What of a texture decides how quads sample it, without asking the driver; its pixels change only
    // through the context, which the device watches.
    struct TextureFacts
    {
        CTexture* texture = nullptr;
        int filterBits = 0;
        bool premultiplied = false;
        bool whiteTexels = false;
        bool storageDue = false;
        bool operator==(const TextureFacts&) const = default;
    };
    struct Draw
    {
        Kind kind = Kind::Clear;
        uint32_t argb = 0;
        TextureFacts texture;
        // Plain quads' filter switch and blend mode.
        int filter = 0;
        int blendMode = 0;
        // Quads: the caller's state, in states_.
        size_t state = 0;
        size_t firstCorner = 0;
        size_t cornerCount = 0;
    };

    static TextureFacts factsOf(CTexture* texture);
    void reset();
    // Empties the record and gives its storage back.
    void release();
    void addClear(uint32_t argb);
    void addQuads(std::span<const QuadVertex> corners, CTexture* texture, const QuadDrawState& state);
    void addPlainQuads(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode);
    size_t size() const { return draws_.size(); }
    // Corners of every draw together.
    size_t cornerCount() const { return corners_.size(); }
    const Draw& draw(size_t index) const { return draws_[index]; }
    const QuadDrawState& state(size_t index) const { return states_[draws_[index].state]; }
    std::span<const QuadVertex> corners(size_t index) const;
    // Whether draw index of this record is the same draw as that of other.
    bool sameDrawAs(const CFrameRecord& other, size_t index) const;
    // Whether the record starts by clearing the whole screen, so that its picture owes nothing to the last.
    bool startsWithClear() const { return !draws_.empty() && draws_.front().kind == Kind::Clear; }

private:
    Draw& addDraw(Kind kind, std::span<const QuadVertex> corners, CTexture* texture);
    std::vector<Draw> draws_;
    std::vector<QuadVertex> corners_;
    std::vector<QuadDrawState> states_;
};

} // namespace Kavro
