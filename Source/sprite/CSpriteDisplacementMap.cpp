/*
 * Wraps a library displacement map as a sprite render target. createDisplacementMap makes the map,
 * sizes the target's rect to the map texture and builds a preview sprite over that texture.
 * getTexture hands the map's texture to the render-target machinery. setSurface keeps the map's
 * size in step with the surface it is bound to, and draw and render forward to the preview sprite
 * before the base render. The destructor and each new map release the map and the preview
 * together.
 */
#include "sprite/CSpriteDisplacementMap.h"

#include "core/Services.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IDisplacementMap.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

namespace Orvane
{

CSpriteDisplacementMap::CSpriteDisplacementMap(Services* services) : CSpriteRenderTarget(services, nullptr, Kavro::Vector2D(0.0f, 0.0f))
{
    clearColour = NeutralColour;
}

CSpriteDisplacementMap::~CSpriteDisplacementMap()
{
    // Both pointers are released here and at the start of each createDisplacementMap, so a second
    // map replaces the first without keeping its references.
    releaseHeld(effectMap);
    releaseHeld(innerSprite);
}

int CSpriteDisplacementMap::beginRender()
{
    return passCount != 0 ? -1 : CSpriteRenderTarget::beginRender();
}

Kavro::ITexture* CSpriteDisplacementMap::getTexture()
{
    return effectMap ? effectMap->getTexture() : nullptr;
}

int CSpriteDisplacementMap::createDisplacementMap(const Kavro::Vector2D& scale)
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    releaseHeld(effectMap);
    releaseHeld(innerSprite);
    effectMap = device ? device->createDisplacementMap(scale) : nullptr;
    if (!effectMap)
        return -1;
    Kavro::ITexture* mapTexture = effectMap->getTexture();
    // The rect spans the whole map texture: for a 1280×720 map it is {0, 0, 1280, 720}.
    const int32_t whole[4] = {0, 0, mapTexture->getSize()[0], mapTexture->getSize()[1]};
    setRect(whole);
    innerSprite = new CSprite(getServices(), mapTexture, Kavro::Vector2D(), whole);
    innerSprite->create();
    innerSprite->fade(0.75f, 0, EasingKind::easeLinear);
    leaveTaskLists();
    innerSprite->leaveTaskLists();
    return 0;
}

void CSpriteDisplacementMap::setSurface(IRenderTarget* surface)
{
    Services* services = getServices();
    Kavro::ITexture* mapTexture = getTexture();
    if (services && mapTexture)
    {
        int width = services->screenWidth, height = services->screenHeight;
        if (Kavro::ITexture* surfaceTexture = surface ? surface->getTexture() : nullptr)
        {
            width = surfaceTexture->getSize()[0];
            height = surfaceTexture->getSize()[1];
        }
        // The map is resized only when its size differs. The rect and the resized mark follow only
        // when the library accepts the resize, so a failed resize leaves the old size and rect in
        // place.
        if ((mapTexture->getSize()[0] != width || mapTexture->getSize()[1] != height) &&
            effectMap->resize(width, height) >= 0)
        {
            rect[2] = width;
            rect[3] = height;
            setResized(1);
        }
    }
    CSpriteRenderTarget::setSurface(surface);
}

int CSpriteDisplacementMap::draw()
{
    if (innerSprite)
        innerSprite->draw();
    return 0;
}

int CSpriteDisplacementMap::render()
{
    if (innerSprite)
        innerSprite->render();
    return CSpriteRenderTarget::render();
}

} // namespace Orvane
