/*
 * One file-level block: hold allocates it only when none is held, and release frees it and clears
 * the pointer for a later hold.
 */
#include "app/MemoryReserve.h"

#include <cstdlib>

namespace Orvane
{

namespace
{
void* reserve = nullptr;
} // namespace

void MemoryReserve::hold()
{
    if (!reserve)
        reserve = std::malloc(Size);
}

void MemoryReserve::release()
{
    std::free(reserve);
    reserve = nullptr;
}

} // namespace Orvane
