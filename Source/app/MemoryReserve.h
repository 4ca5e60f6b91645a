#pragma once

#include <cstddef>

namespace Orvane
{

// Memory set aside while the game runs and given back once it has run out, so that the game can still
// say why and end: the report, the error box and the objects' teardown all need a little.
class MemoryReserve
{
public:
    static constexpr size_t Size = size_t(16) << 20;

    // Sets Size bytes aside (untouched, so they take no pages); nothing when they are already held.
    static void hold();
    // Gives them back; nothing when none are held.
    static void release();
};

} // namespace Orvane
