#pragma once

#include "render/QuadVertex.h"

#include <cstddef>
#include <span>
#include <vector>

namespace Kavro
{

// The corners of a quad object's quads. Nearly every object holds one quad, so its four corners live in
// the object itself; a second quad moves them all to the heap.
class QuadList
{
public:
    void clear()
    {
        count_ = 0;
        more_.clear();
    }
    void push(const QuadVertex corners[4])
    {
        if (count_ == 0 && more_.capacity() == 0)
        {
            for (int i = 0; i < 4; ++i)
                one_[i] = corners[i];
            count_ = 4;
            return;
        }
        if (more_.empty())
            more_.assign(one_, one_ + count_);
        more_.insert(more_.end(), corners, corners + 4);
        count_ = more_.size();
    }
    // Room on the heap for quadCount quads, when that is more than one.
    void reserve(size_t quadCount)
    {
        if (quadCount > 1)
            more_.reserve(quadCount * 4);
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::span<const QuadVertex> corners() const
    {
        return {more_.empty() ? one_ : more_.data(), count_};
    }

private:
    QuadVertex one_[4];
    size_t count_ = 0;
    std::vector<QuadVertex> more_;
};

} // namespace Kavro
