/*
 * Gives the shade mask its own surface, which is the texture of a device-made shade map, and an
 * inner sprite over a render texture of the same size. create must run first: it makes both, and
 * if either cannot be made it keeps no map. render and update step the inner sprite before the
 * target's own pass. draw copies what the device's target holds into the inner sprite's texture
 * and draws it; setShadeMask makes that sprite shaded by this mask. The shading setters and
 * getters go straight to the inner sprite.
 */
#include "sprite/CSpriteShadeMask.h"

#include "core/Services.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IRenderDevice.h>
#include <kavro/IShadeMap.h>
#include <kavro/ITexture.h>
#include <kavro/Ref.h>

#include <algorithm>

namespace Orvane
{

CSpriteShadeMask::CSpriteShadeMask(Services* services) : CSpriteRenderTarget(services, nullptr, Kavro::Vector2D(0.0f, 0.0f))
{
    clearColour = NeutralColour;
}

CSpriteShadeMask::~CSpriteShadeMask()
{
    releaseHeld(effectMap);
    releaseHeld(innerSprite);
}

int CSpriteShadeMask::beginRender()
{
    // passCount counts passes since the last prepare pass, so a second beginRender in the same
    // frame gets -1 before the base class is asked.
    return passCount != 0 ? -1 : CSpriteRenderTarget::beginRender();
}

Kavro::ITexture* CSpriteShadeMask::getTexture()
{
    return effectMap ? effectMap->getTexture() : nullptr;
}

int CSpriteShadeMask::create()
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    // A repeated create drops the earlier map and inner sprite before making new ones.
    releaseHeld(effectMap);
    effectMap = device ? device->createShadeMap() : nullptr;
    if (!effectMap)
        return -1;
    releaseHeld(innerSprite);
    const int32_t width = effectMap->getTexture()->getSize()[0], height = effectMap->getTexture()->getSize()[1];
    if (const auto copy = Kavro::Ref<Kavro::ITexture>::adopt(device->createRenderTexture(width, height, 4, 0, 0, 0)))
    {
        const int32_t whole[4] = {0, 0, width, height};
        innerSprite = new CSprite(getServices(), copy.get(), Kavro::Vector2D(), whole);
        innerSprite->create();
        innerSprite->setShadeMask(this);
    }
    // Reached when the copy texture cannot be made; the map is dropped too, so a failed create
    // leaves no half-made mask.
    if (!innerSprite)
    {
        releaseHeld(effectMap);
        return -1;
    }
    leaveTaskLists();
    innerSprite->leaveTaskLists();
    return 0;
}

int CSpriteShadeMask::draw()
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!innerSprite || !device)
        return 0;
    // The copy is taken at draw time, so the inner sprite redraws whatever the current target
    // holds at that moment.
    device->copyRenderTarget(innerSprite->getTexture());
    innerSprite->draw();
    return 0;
}

int CSpriteShadeMask::render()
{
    if (innerSprite)
        innerSprite->render();
    return CSpriteRenderTarget::render();
}

int CSpriteShadeMask::update()
{
    if (innerSprite)
        innerSprite->update();
    return CSpriteRenderTarget::update();
}

void CSpriteShadeMask::setTimeScale(float scaling)
{
    if (innerSprite)
        innerSprite->setTimeScale(scaling);
    CSpriteRenderTarget::setTimeScale(scaling);
}

void CSpriteShadeMask::setShadingParameter(int32_t level, float density)
{
    if (innerSprite)
        innerSprite->setShadingParameter(level, density);
}

void CSpriteShadeMask::setShadingPower(float value, float duration, EasingKind easing)
{
    if (innerSprite)
        innerSprite->setShadingPower(std::clamp(value, 0.0f, 1.0f), duration, easing);
}

int32_t CSpriteShadeMask::getShadingLevel()
{
    return innerSprite ? innerSprite->getShadingLevel() : 0;
}

float CSpriteShadeMask::getShadingDensity()
{
    return innerSprite ? innerSprite->getShadingDensity() : 0.0f;
}

} // namespace Orvane
