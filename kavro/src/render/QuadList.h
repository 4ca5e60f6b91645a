#pragma once

#include "render/QuadVertex.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace Kavro
{

// The corners of a quad object's quads. Nearly every object holds one quad, so its four corners live in
// the object itself; a second quad (or room asked for more than one) moves them all to a heap list, which
// the object does not carry until then.
class QuadList
{
public:
    void clear()
    {
        count_ = 0;
        if (more_)
            more_->clear();
    }
    void push(const QuadVertex corners[4])
    {
        if (count_ == 0 && !more_)
        {
            for (int i = 0; i < 4; ++i)
                one_[i] = corners[i];
            count_ = 4;
            return;
        }
        std::vector<QuadVertex>& more = heap();
        if (more.empty())
            more.assign(one_, one_ + count_);
        more.insert(more.end(), corners, corners + 4);
        count_ = more.size();
    }
    // Room on the heap for quadCount quads, when that is more than one.
    void reserve(size_t quadCount)
    {
        if (quadCount > 1)
            heap().reserve(quadCount * 4);
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::span<const QuadVertex> corners() const
    {
        return {more_ && !more_->empty() ? more_->data() : one_, count_};
    }

private:
    std::vector<QuadVertex>& heap()
    {
        if (!more_)
            more_ = std::make_unique<std::vector<QuadVertex>>();
        return *more_;
    }

    QuadVertex one_[4];
    size_t count_ = 0;
    std::unique_ptr<std::vector<QuadVertex>> more_;
};

} // namespace Kavro
