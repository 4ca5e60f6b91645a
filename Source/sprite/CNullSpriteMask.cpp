/*
 * Constructs the null mask with no texture, at the origin, over a zero-sized rectangle.
 */
#include "sprite/CNullSpriteMask.h"

namespace Orvane
{

namespace
{
const int32_t NoRect[4] = {0, 0, 0, 0};
}

CNullSpriteMask::CNullSpriteMask(Services* services) : CSpriteMask(services, nullptr, Kavro::Vector2D(), NoRect)
{
}

} // namespace Orvane
