/*
 * Builds a CSprite over the whole width x height texture at the origin; fadeTo and scaleTo hand
 * their arguments to CSprite's fade and scale and always return 0.
 */
#include "app/CScreenSprite.h"

#include <array>

namespace Orvane
{

CScreenSprite::CScreenSprite(Services* services, Kavro::ITexture* texture, int width, int height)
    : CSprite(services, texture, Kavro::Vector2D(0.0f, 0.0f), std::array<int32_t, 4>{0, 0, width, height}.data())
{
    setCenter(Kavro::Vector2D(0.0f, 0.0f));
}

int CScreenSprite::fadeTo(float value, uint32_t time, EasingKind curve)
{
    fade(value, time, curve);
    return 0;
}

int CScreenSprite::scaleTo(float x, float y, uint32_t time, EasingKind curve)
{
    scale(x, y, time, curve);
    return 0;
}

} // namespace Orvane
