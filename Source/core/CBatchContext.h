#pragma once

#include "core/CObject.h"

#include <kavro/Ref.h>

namespace Orvane
{

// Handed to every member of one drawing batch. What a batch keeps belongs to the objects that
// batch (the texts): they may hang their own state here; it is released with the context.
class CBatchContext
{
public:
    CBatchContext() = default;
    CBatchContext(const CBatchContext&) = delete;
    CBatchContext& operator=(const CBatchContext&) = delete;

    CObject* getState() const { return state.get(); }
    // Takes over the caller's reference; the previous state is released.
    void setState(CObject* newState)
    {
        if (state.get() != newState)
            state = Kavro::Ref<CObject>::adopt(newState);
    }

private:
    Kavro::Ref<CObject> state;
};

} // namespace Orvane
