/*
 * Draws a caller-built batch of quads through one scene quad. createList makes the scene quad for
 * a given count. Callers then put addQuad and setQuadFlag calls between beginQuads and endQuads,
 * and drawAt draws the batch at an offset. Of the effects, only the transition is animated, in
 * update.
 */
#include "sprite/CSpriteList.h"

#include "core/Services.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISpriteQuad.h>

namespace Orvane
{

namespace
{
const int32_t noRect[4] = {0, 0, 0, 0};
}

CSpriteList::CSpriteList(Services* services, Kavro::ITexture* texture) : CSprite(services, texture, {}, noRect)
{
    if (texture)
    {
        // The rect covers the whole texture; without a texture it stays empty.
        rect[2] = texture->getSize()[0];
        rect[3] = texture->getSize()[1];
    }
}

int CSpriteList::update()
{
    if (!sceneSprite)
        return -1;
    // The render step would not push it: the list's own update is the only place it moves.
    if (!hasEffects())
        return 0;
    EffectState& e = editEffects();
    // The quad is set only when the transition interpolator's update returns non-zero.
    if (e.transitionValue.update())
        sceneSprite->setTransition(e.transitionValue.from, e.transitionValue.to, e.transitionValue.scaledValue,
                                   e.transitionVague);
    return 0;
}

int CSpriteList::beginQuads()
{
    return sceneSprite ? sceneSprite->begin() : 0;
}

int CSpriteList::addQuad(const Kavro::Matrix4x4& matrix, const Kavro::Vector4D corners[4], const uint32_t colours[4],
                         const Kavro::Vector2D uv[4])
{
    // Null arrays are refused with -1 rather than passed on.
    if (!sceneSprite || !corners || !colours || !uv)
        return -1;
    return sceneSprite->addQuad(matrix, corners, colours, uv);
}

int CSpriteList::setQuadFlag(int32_t keep)
{
    return sceneSprite ? sceneSprite->setQuadFlag(keep) : -1;
}

int CSpriteList::endQuads()
{
    return sceneSprite ? sceneSprite->end() : 0;
}

int CSpriteList::createList(uint32_t count)
{
    // Any previous scene quad is released first, so a failed call leaves the list without one.
    releaseHeld(sceneSprite);
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device)
        return -1;
    if (!texture)
    {
        // The default texture is held with addRef, like a texture the list was given.
        texture = device->getDefaultTexture();
        if (texture)
            texture->addRef();
    }
    sceneSprite = device->createSprite(texture, int(count), 1, 1);
    if (!sceneSprite)
        return -1;
    dirty = 1;
    quadCount = count;
    // Applying the blend mode again and running update hands the existing settings to the new
    // quad.
    setBlendMode(blendMode);
    update();
    return 0;
}

int CSpriteList::drawAt(const Kavro::Vector2D& offset, const Kavro::Vector4D* colour, const float& factor)
{
    if (!sceneSprite)
        return -1;
    // A hidden list returns success without drawing.
    if (!visible)
        return 0;
    return sceneSprite->draw(offset, colour, factor);
}

} // namespace Orvane
