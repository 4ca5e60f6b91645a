#pragma once

#include "core/IScreenSprite.h"
#include "sprite/CSprite.h"

namespace Orvane
{

// The sprite over the application's back texture: the screen fades draw it over everything, and
// captures draw a frame into its texture.
class CScreenSprite : public CSprite, public IScreenSprite
{
public:
    // The whole width x height of the texture at the origin, centred on its top-left corner.
    CScreenSprite(Services* services, Kavro::ITexture* texture, int width, int height);

    CRenderingTaskObject* getSpriteObject() override { return this; }
    Kavro::ITexture* getTexture() override { return texture; }
    int create() override { return CSprite::create(); }
    int fadeTo(float value, uint32_t time, EasingKind curve) override;
    float getFade() override { return CSprite::getFade(); }
    int scaleTo(float x, float y, uint32_t time, EasingKind curve) override;
    void setBlendMode(Kavro::BlendMode mode) override { CSprite::setBlendMode(mode); }
};

} // namespace Orvane
