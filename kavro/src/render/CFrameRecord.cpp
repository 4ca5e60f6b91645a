/*
 * Records a frame's draws so that two frames can be compared. Each draw becomes one Draw entry in
 * draws_. Its quad corners are appended to one shared corners_ vector, and a Quads draw's caller
 * state goes into states_, with indices linking each Draw to both. sameDrawAs compares the entries
 * at the same index in two records.
 */
#include "render/CFrameRecord.h"

#include "render/CTexture.h"

#include <cstring>

namespace Kavro
{

// The texture is dereferenced at once, so every quad draw needs a non-null texture.
CFrameRecord::TextureFacts CFrameRecord::factsOf(CTexture* texture)
{
    return {texture, texture->filterBits(), texture->isPremultiplied() != 0, texture->whiteTexels(),
            texture->storageIsDue()};
}

// Clears the record but keeps its capacity, so recording the next frame reuses the same storage.
void CFrameRecord::reset()
{
    draws_.clear();
    corners_.clear();
    states_.clear();
}

void CFrameRecord::addClear(uint32_t argb)
{
    // A clear owns no corners: its firstCorner is the current end and its count stays 0, so
    // corners(index) gives an empty span.
    Draw& draw = draws_.emplace_back();
    draw.argb = argb;
    draw.firstCorner = corners_.size();
}

CFrameRecord::Draw& CFrameRecord::addDraw(Kind kind, std::span<const QuadVertex> corners, CTexture* texture)
{
    // The returned reference points into draws_ and is only valid until the next add, so callers
    // finish with it at once.
    Draw& draw = draws_.emplace_back();
    draw.kind = kind;
    draw.texture = factsOf(texture);
    draw.firstCorner = corners_.size();
    draw.cornerCount = corners.size();
    corners_.insert(corners_.end(), corners.begin(), corners.end());
    return draw;
}

void CFrameRecord::addQuads(std::span<const QuadVertex> corners, CTexture* texture, const QuadDrawState& state)
{
    // The index is taken before the push, so it names the state pushed next; after two earlier
    // Quads draws it is 2.
    addDraw(Kind::Quads, corners, texture).state = states_.size();
    states_.push_back(state);
}

void CFrameRecord::addPlainQuads(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode)
{
    Draw& draw = addDraw(Kind::PlainQuads, corners, texture);
    draw.filter = filter;
    draw.blendMode = blendMode;
}

void CFrameRecord::release()
{
    // Swapping with empty vectors frees their storage, which clear() in reset() keeps.
    std::vector<Draw>().swap(draws_);
    std::vector<QuadVertex>().swap(corners_);
    std::vector<QuadDrawState>().swap(states_);
}

std::span<const QuadVertex> CFrameRecord::corners(size_t index) const
{
    const Draw& draw = draws_[index];
    return {corners_.data() + draw.firstCorner, draw.cornerCount};
}

bool CFrameRecord::sameDrawAs(const CFrameRecord& other, size_t index) const
{
    // An index past the end of either record compares unequal, so the extra draws of a longer
    // record always count as changed.
    if (index >= size() || index >= other.size())
        return false;
    const Draw& a = draws_[index];
    const Draw& b = other.draws_[index];
    // Equal corner counts are settled first, so the memcmp below covers the same length on both
    // sides.
    if (a.kind != b.kind || a.cornerCount != b.cornerCount)
        return false;
    // A clear is decided by its colour alone; its texture, filter and state fields keep their
    // defaults.
    if (a.kind == Kind::Clear)
        return a.argb == b.argb;
    if (a.texture != b.texture || a.filter != b.filter || a.blendMode != b.blendMode ||
        (a.kind == Kind::Quads && !(state(index) == other.state(index))))
        return false;
    // Corners compare bit for bit: equal bits draw equal pixels, whatever the floats hold.
    return std::memcmp(corners(index).data(), other.corners(index).data(), a.cornerCount * sizeof(QuadVertex)) == 0;
}

} // namespace Kavro
