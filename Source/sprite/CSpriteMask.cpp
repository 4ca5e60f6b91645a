/*
 * Builds a mask sprite on the library's mask quad and keeps that quad in step with its texture and
 * its target. create makes one quad and holds it both as maskObject and as the textured or colour
 * quad. draw renders it into its mask whenever it changed, and setSurface sizes it to the target.
 * Every constructor sets the replace blend mode, and both the destructor and create release all
 * three holdings together.
 */
#include "sprite/CSpriteMask.h"

#include "core/IRenderTarget.h"
#include "core/Services.h"
#include "sprite/CMaskTextureCallback.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/ITexture.h>

namespace Orvane
{

namespace
{

// The library's one mask mode.
constexpr int MaskMode = 6;

} // namespace

CSpriteMask::CSpriteMask(Services* services, Kavro::ITexture* texture, const Kavro::Vector2D& at, const int32_t rect[4])
    : CSprite(services, texture, at, rect)
{
    blendMode = Kavro::BlendMode::Replace;
}

CSpriteMask::CSpriteMask(Services* services, const Kavro::Vector2D& at, const int32_t rect[4]) : CSprite(services, at, rect)
{
    blendMode = Kavro::BlendMode::Replace;
}

CSpriteMask::CSpriteMask(Services* services, Kavro::IMovie* player, const Kavro::Vector2D& at) : CSprite(services, player, at)
{
    blendMode = Kavro::BlendMode::Replace;
}

CSpriteMask::~CSpriteMask()
{
    releaseMaskQuads();
}

void CSpriteMask::releaseMaskQuads()
{
    // maskObject and whichever of sceneSprite or colorSprite create set point to the same quad,
    // with one reference for each, so all three are released together.
    releaseHeld(maskObject);
    releaseHeld(sceneSprite);
    releaseHeld(colorSprite);
}

CColorTextureCallback* CSpriteMask::makeTextureCallback()
{
    return new CMaskTextureCallback(this);
}

int CSpriteMask::create()
{
    // Stops watching the old texture and drops the old quad before making another, so calling
    // create again still leaves one quad only.
    stopWatchingTexture();
    releaseMaskQuads();
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    maskObject = device ? device->createSpriteMask(texture, MaskMode) : nullptr;
    if (!maskObject)
        return -1;
    // This second reference is the one held by sceneSprite or colorSprite below.
    maskObject->addRef();
    if (texture)
        sceneSprite = maskObject;
    else
        colorSprite = maskObject;
    watchTexture();
    // Marking the sprite dirty makes the update and the next draw render the new quad at once,
    // even while it is invisible.
    dirty = 1;
    update();
    return 0;
}

int CSpriteMask::draw()
{
    if (!maskObject)
        return 0;
    // The mask's picture must follow every change, seen or not: masked sprites read it.
    if (dirty || prevDirty || (visible && alpha > 0))
        maskObject->draw({0.0f, 0.0f}, nullptr, 1.0f);
    return 0;
}

void CSpriteMask::setSurface(IRenderTarget* target)
{
    if (maskObject)
    {
        const Kavro::Vector2D screen = getScreenSize();
        int32_t size[2] = {int32_t(screen.x), int32_t(screen.y)};
        Kavro::ITexture* surfaceTexture = target ? target->getTexture() : nullptr;
        if (surfaceTexture)
            size[0] = surfaceTexture->getSize()[0], size[1] = surfaceTexture->getSize()[1];
        maskObject->setMaskSize(size[0], size[1]);
    }
    CSprite::setSurface(target);
}

} // namespace Orvane
