/*
 * Constructs the null sprite with no texture, at the origin, over a zero-sized rectangle.
 */
#include "sprite/CNullSprite.h"

namespace Orvane
{

namespace
{
const int32_t NoRect[4] = {0, 0, 0, 0};
}

CNullSprite::CNullSprite(Services* services) : CSprite(services, nullptr, Kavro::Vector2D(), NoRect)
{
}

} // namespace Orvane
