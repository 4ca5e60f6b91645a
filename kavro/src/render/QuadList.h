#pragma once

#include "render/QuadVertex.h"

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
        if (onHeap_)
            more_->clear();
    }
    void push(const QuadVertex corners[4])
    {
        if (count_ == 0 && !onHeap_)
        {
            for (int i = 0; i < 4; ++i)
                one_[i] = corners[i];
            count_ = 4;
            return;
        }
        std::vector<QuadVertex>& more = heap();
        more.insert(more.end(), corners, corners + 4);
        count_ = uint32_t(more.size());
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
    std::vector<QuadVertex>& heap()
    {
        if (!onHeap_)
        {
            auto* more = new std::vector<QuadVertex>(one_, one_ + count_);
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
    uint32_t count_ = 0;
    bool onHeap_ = false;
};

} // namespace Kavro
