#pragma once

#include "render/QuadVertex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Kavro
{

// The corners of a quad object's quads. Nearly every object holds one quad, so its four corners live in
// the object itself; a second quad (or room asked for more than one) moves them all to a heap list for
// good, whose pointer then takes the place of the corners: one list is a sixth smaller than the corners
// and the pointer side by side, which moves a sprite's quad into the allocator's next smaller size.
// A list is built in order: rewind() starts it again over the quads it held, place() puts a quad at the next
// place (over the one that was there), keep() leaves the next ones where and as they were, and trim() drops
// what was not placed again. Keeping costs nothing: a text that keeps its unchanged glyphs holds their
// corners once, here.
class QuadList
{
public:
    QuadList() = default;
    QuadList(const QuadList&) = delete;
    QuadList& operator=(const QuadList&) = delete;
    ~QuadList()
    {
        if (onHeap_)
            delete more_;
    }

    void clear()
    {
        count_ = 0;
        oneHeld_ = false;
        if (onHeap_)
            more_->clear();
    }
    void rewind() { count_ = 0; }
    void place(const QuadVertex corners[4])
    {
        if (count_ == 0 && !onHeap_)
        {
            for (int i = 0; i < 4; ++i)
                one_[i] = corners[i];
            count_ = 4;
            oneHeld_ = true;
            return;
        }
        std::vector<QuadVertex>& more = heap();
        if (count_ < more.size())
            std::copy(corners, corners + 4, more.begin() + count_);
        else
            more.insert(more.end(), corners, corners + 4);
        count_ += 4;
    }
    // Leaves up to quadCount quads of those held as they are; how many it left.
    size_t keep(size_t quadCount)
    {
        const size_t kept = std::min(quadCount, (held() - count_) / 4);
        count_ += uint32_t(kept * 4);
        return kept;
    }
    void trim()
    {
        if (onHeap_)
            more_->resize(count_);
        else
            oneHeld_ = count_ != 0;
    }
    // Room on the heap for quadCount quads, when that is more than one.
    void reserve(size_t quadCount)
    {
        if (quadCount > 1)
            heap().reserve(quadCount * 4);
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::span<const QuadVertex> corners() const { return {onHeap_ ? more_->data() : one_, count_}; }

private:
    // Corners held, placed again or not.
    size_t held() const { return onHeap_ ? more_->size() : oneHeld_ ? 4 : 0; }
    std::vector<QuadVertex>& heap()
    {
        if (!onHeap_)
        {
            auto* more = new std::vector<QuadVertex>(one_, one_ + held());
            more_ = more;
            onHeap_ = true;
        }
        return *more_;
    }

    union
    {
        QuadVertex one_[4];
        std::vector<QuadVertex>* more_;
    };
    // Corners placed since the list was started again.
    uint32_t count_ = 0;
    bool onHeap_ = false;
    bool oneHeld_ = false;
};

} // namespace Kavro
