/*
 * Carries a sprite's image effects from its setters to the library quads. A setter either starts
 * an animated channel through animate, or writes into the effect block from editEffects and marks
 * a group dirty; some also push the starting value straight to the scene quad. pushEffects later
 * hands the dirty groups to the quad in a fixed order and clears their marks. The camera and
 * displacement map take a reference before the old one is released, so the same object may be
 * passed again. Many setters do nothing without a scene quad.
 */
#include "sprite/CSprite.h"

#include "core/Services.h"
#include "core/CameraView.h"
#include "core/CTextureWacher.h"
#include "sprite/CSpriteDisplacementMap.h"
#include "sprite/CSpriteShadeMask.h"
#include "sprite/CTransitionCallback.h"
#include "sprite/ReleaseHeld.h"
#include "sprite/SpriteChannels.h"

#include <kavro/ICamera.h>
#include <kavro/IMovie.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISpriteQuad.h>

#include <algorithm>
#include <cmath>

namespace Orvane
{

namespace
{

using Kavro::Vector2D;
using Kavro::Vector3D;

// Whole-millisecond durations given as integers; a negative one would otherwise wrap to 49 days.
uint32_t millisecondsOf(int32_t duration)
{
    // For example, -5 gives 0 and 250 gives 250.
    return duration > 0 ? uint32_t(duration) : 0u;
}

} // namespace

void CSprite::dropTransitionMask()
{
    if (!effectState)
        return;
    EffectState& e = *effectState;
    // The callback is removed from the texture watcher before it is released, so the watcher does
    // not keep a callback that is being released.
    if (e.transitionCallback)
        if (CTextureWacher* watcher = textureWatcher())
            watcher->removeCallback(e.transitionCallback);
    releaseHeld(e.transitionCallback);
    releaseHeld(e.transitionMask);
}

void CSprite::loadTransitionMask(const std::string& name, int32_t watch)
{
    // Asking again for the loaded mask does nothing. The name is recorded only when a texture
    // loaded, so a name whose load failed is tried again on the next call.
    if (name == readEffects().transitionFilename)
        return;
    dropTransitionMask();
    EffectState& e = editEffects();
    if (!name.empty())
        if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()))
            e.transitionMask = device->loadTexture(name.c_str(), 0, 0);
    // The mark is set even when no texture loaded, so pushTransition sends the current values on
    // the next pass.
    e.transitionDirty = 1;
    e.transitionFilename = e.transitionMask ? name : std::string();
    // If the quad refuses the mask, no watch is set up for it.
    if (Kavro::IQuad* quad = baseQuad())
        if (quad->setTransitionMask(e.transitionMask) < 0)
            return;
    if (!watch || !e.transitionMask)
        return;
    // The callback is registered under the recorded file name. When there is no watcher or
    // registration fails, it is released at once and the mask stays unwatched.
    e.transitionCallback = new CTransitionCallback(this);
    CTextureWacher* watcher = textureWatcher();
    if (!watcher || !watcher->addCallback(e.transitionFilename, e.transitionCallback))
        releaseHeld(e.transitionCallback);
}

void CSprite::transition(float from, float to, float vague, uint32_t time, EasingKind easing)
{
    EffectState& e = editEffects();
    // Only the interpolator is started here. pushTransition hands from, to and the current value
    // to the quad once it sees the mark.
    e.transitionValue.set(from, to, time, int32_t(easing));
    e.transitionVague = vague;
    e.transitionDirty = 1;
}

void CSprite::setColorHue(float value, float duration, EasingKind easing)
{
    // Hue, saturation, brightness, glow and shading are animated only when a scene quad exists.
    // The negaposi, monochrome and colour balance setters animate either way.
    if (sceneSprite)
        animate(SpriteChannels::colorHue, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setColorSaturation(float value, float duration, EasingKind easing)
{
    if (sceneSprite)
        animate(SpriteChannels::colorSaturation, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setColorBrightness(float value, float duration, EasingKind easing)
{
    if (sceneSprite)
        animate(SpriteChannels::colorBrightness, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setColorGlow(float value, float duration, EasingKind easing)
{
    if (sceneSprite)
        animate(SpriteChannels::colorGlow, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setNegaposiPower(float value, float duration, EasingKind easing)
{
    animate(SpriteChannels::negaposiPower, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setMonochromePower(float value, float duration, EasingKind easing)
{
    animate(SpriteChannels::monochromePower, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setShadingPower(float value, float duration, EasingKind easing)
{
    if (sceneSprite)
        animate(SpriteChannels::shadingPower, *this, value, toWholeMilliseconds(duration), easing);
}

void CSprite::setColorBalance(float r, float g, float b, float duration, EasingKind easing)
{
    animate(SpriteChannels::colorBalance, *this, Vector3D(r, g, b), toWholeMilliseconds(duration), easing);
}

void CSprite::setShadingParameter(int32_t level, float density)
{
    if (!sceneSprite)
        return;
    // Level and density go straight to the quad and are applied at once, with no animation.
    sceneSprite->setShadingParameter(level, density);
    sceneSprite->apply();
}

int32_t CSprite::getShadingLevel()
{
    // Without a scene quad the getters report level 0 and density 0.
    return sceneSprite ? sceneSprite->getShadingLevel() : 0;
}

float CSprite::getShadingDensity()
{
    return sceneSprite ? sceneSprite->getShadingDensity() : 0.0f;
}

void CSprite::setDisplacementMap(CSpriteDisplacementMap* map)
{
    // Held before the old one goes: it may be the same map.
    if (map && sceneSprite)
        map->addRef();
    // The old map is released whether or not there is a scene quad. The rare block is written only
    // when a map is given or a block already exists, so clearing the map on a sprite without a
    // block creates none.
    if (rare)
        releaseHeld(rare->displacementMap);
    if (!sceneSprite)
        return;
    if (map || rare)
        editRare().displacementMap = map;
    // The quad takes the map's library object, not the sprite wrapper; a null map clears it.
    sceneSprite->setDisplacementMap(map ? map->getEffectMap() : nullptr);
}

void CSprite::setShadeMask(CSpriteShadeMask* shadeMask)
{
    // Passing null clears the quad's shade map.
    if (sceneSprite)
        sceneSprite->setShadeMap(shadeMask ? shadeMask->getEffectMap() : nullptr);
}

void CSprite::setTextureFiltering(int32_t mode)
{
    // Any non-zero mode turns filtering on. The dirty mark makes the next geometry update decide
    // the quad's filter again through wantsFiltering.
    textureFiltering = mode != 0;
    dirty = 1;
}

void CSprite::setColorLevel(const float& min, const float& max, const float& power, const float& duration,
                            EasingKind easing)
{
    // The channel is eased toward (min, max, power). With a zero duration the values also reach
    // the quad at once, instead of waiting for pushEffectValues.
    AnimatedChannel<Vector3D>::ease(editEffects().colorLevel, Vector3D(min, max, power),
                                    toWholeMilliseconds(duration), easing);
    if (sceneSprite && duration == 0.0f)
    {
        sceneSprite->setColorLevel(&min, &max, &power);
        sceneSprite->apply();
    }
}

float CSprite::getColorLevelMin()
{
    // Without a quad the defaults are 0, 1 and 1 for min, max and power.
    return sceneSprite ? sceneSprite->getColorLevelMin() : 0.0f;
}

float CSprite::getColorLevelMax()
{
    return sceneSprite ? sceneSprite->getColorLevelMax() : 1.0f;
}

float CSprite::getColorLevelPower()
{
    return sceneSprite ? sceneSprite->getColorLevelPower() : 1.0f;
}

void CSprite::setCamera(Kavro::ICamera* newCamera, const float& distance, const float& fieldOfView)
{
    // The new camera is held before the old one is released, so passing the sprite's own camera
    // again keeps it alive.
    if (newCamera)
        newCamera->addRef();
    if (rare)
        releaseHeld(rare->camera);
    if (newCamera)
        editRare().camera = newCamera;
    Kavro::ICamera* camera = viewCamera();
    if (Kavro::IQuad* quad = baseQuad())
        quad->setCamera(camera);
    dirty = 1;
    // The pixel scale comes from the camera actually in use and the target view's height. It
    // becomes a uniform world scale, and worldScalesChanged passes it on.
    const float scale = CameraPixelScale(camera, distance, fieldOfView, getTargetViewSize().y);
    // The starting values (no camera) need no block.
    if (rare || distance != -1.0f || scale != 1.0f)
    {
        RareState& r = editRare();
        r.cameraParam = distance;
        r.worldScale = Vector3D(scale, scale, scale);
        worldScalesChanged();
    }
}

void CSprite::setDither(int32_t enable, int32_t width, int32_t height, const std::string& textureName)
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    Kavro::ITexture* pattern = nullptr;
    // A named texture is tried first. When the name is empty or the load fails, the device's own
    // pattern is used instead.
    if (enable && device)
    {
        if (!textureName.empty())
            pattern = device->loadTexture(textureName.c_str(), 0, 0);
        // The device keeps its pattern; the sprite holds it like a loaded one until it has handed it on.
        if (!pattern && (pattern = device->getDitherTexture()))
            pattern->addRef();
    }
    // The colour quad takes the pattern in preference to the scene quad. With enable zero, a null
    // pattern is passed.
    Kavro::IQuad* quad = colorSprite ? colorSprite : static_cast<Kavro::IQuad*>(sceneSprite);
    if (quad)
        quad->setDither(pattern, Vector2D(float(width), float(height)));
    // This one release balances either the load or the addRef above.
    releaseHeld(pattern);
}

void CSprite::setRadialBlur(float centreX, float centreY, float fromPower, float toPower, int32_t duration,
                            EasingKind easing)
{
    if (!sceneSprite)
        return;
    Blur& radialBlur = editEffects().radialBlur;
    // The centre is pushed at once. The power starts at fromPower and its current value is sent
    // now; the mark keeps pushEffectValues sending later values.
    radialBlur.vector = Vector2D(centreX, centreY);
    sceneSprite->setRadialBlurCenter(radialBlur.vector);
    radialBlur.power.set(fromPower, toPower, millisecondsOf(duration), int32_t(easing));
    radialBlur.dirty = 1;
    sceneSprite->setRadialBlurPower(radialBlur.power.scaledValue);
}

void CSprite::setDirectionalBlur(float directionX, float directionY, float fromPower, float toPower,
                                 int32_t duration, EasingKind easing)
{
    if (!sceneSprite)
        return;
    Blur& directionalBlur = editEffects().directionalBlur;
    directionalBlur.vector = Vector2D(directionX, directionY);
    // The direction is pushed at once, and the power follows the same scheme as the radial blur.
    sceneSprite->setDirectionalBlurDirection(directionalBlur.vector);
    directionalBlur.power.set(fromPower, toPower, millisecondsOf(duration), int32_t(easing));
    directionalBlur.dirty = 1;
    sceneSprite->setDirectionalBlurPower(directionalBlur.power.scaledValue);
}

void CSprite::setRipple(float centreX, float centreY, float power, float frequency, float speed,
                        int32_t duration, EasingKind easing)
{
    if (!sceneSprite)
        return;
    Wave& ripple = editEffects().ripple;
    ripple.center = Vector2D(centreX, centreY);
    const uint32_t time = millisecondsOf(duration);
    const int32_t curve = int32_t(easing);
    effectsQuiet = 0;
    // Each wave value eases from where it is now to the new target over the same time and curve,
    // so a running ripple changes smoothly instead of jumping.
    ripple.power.set(ripple.power.value, power, time, curve);
    ripple.frequency.set(ripple.frequency.value, frequency, time, curve);
    ripple.speed.set(ripple.speed.value, speed, time, curve);
    sceneSprite->setRippleFrequency(ripple.frequency.scaledValue);
    sceneSprite->setRipplePower(ripple.power.scaledValue);
    // The centre is not animated: it is set on the quad immediately.
    sceneSprite->setRippleCenter(ripple.center);
    ripple.dirty = 1;
}

void CSprite::setRipplePhase(const float& phase)
{
    Wave& ripple = editEffects().ripple;
    // The phase is stored, not animated. pushEffectValues sends it with the other ripple values.
    ripple.phase = phase;
    ripple.dirty = 1;
}

void CSprite::setRaster(float rotate, float power, float frequency, float speed, float duration,
                        EasingKind easing)
{
    if (!sceneSprite)
        return;
    Wave& raster = editEffects().raster;
    const uint32_t time = toWholeMilliseconds(duration);
    const int32_t curve = int32_t(easing);
    effectsQuiet = 0;
    // Raster values start from their current scaled values and reach the new targets over the
    // shared time and curve.
    raster.rotation.set(raster.rotation.scaledValue, rotate, time, curve);
    raster.power.set(raster.power.scaledValue, power, time, curve);
    raster.frequency.set(raster.frequency.scaledValue, frequency, time, curve);
    raster.speed.set(raster.speed.scaledValue, speed, time, curve);
    sceneSprite->setRasterFrequency(raster.frequency.scaledValue);
    sceneSprite->setRasterPower(raster.power.scaledValue);
    sceneSprite->setRasterRotate(&raster.rotation.scaledValue);
    raster.dirty = 1;
}

void CSprite::setRasterPhase(const float& phase)
{
    Wave& raster = editEffects().raster;
    // The phase is stored here and sent with the other raster values in pushEffectValues.
    raster.phase = phase;
    raster.dirty = 1;
}

void CSprite::setLens(const Vector2D& centre, float power, float radius, float duration, EasingKind easing)
{
    if (!sceneSprite)
        return;
    Lens& lens = editEffects().lens;
    const uint32_t time = toWholeMilliseconds(duration);
    const int32_t curve = int32_t(easing);
    // Centre, power and radius all ease from their current values, and the quad gets the starting
    // values now.
    lens.center.set(lens.center.scaledValue, centre, time, curve);
    lens.power.set(lens.power.scaledValue, power, time, curve);
    lens.radius.set(lens.radius.scaledValue, radius, time, curve);
    sceneSprite->setLensCenter(&lens.center.scaledValue);
    sceneSprite->setLensPower(lens.power.scaledValue);
    sceneSprite->setLensRadius(lens.radius.scaledValue);
    lens.dirty = 1;
}

void CSprite::pushEffects()
{
    // The order is fixed: the transition first, then a movie's new frame is copied into the
    // texture and applied, then the remaining effect groups.
    if (effectState)
        pushTransition(*effectState);
    if (Kavro::IMovie* movie = readRare().movie)
    {
        movie->updateFrame(texture);
        if (sceneSprite)
            sceneSprite->apply();
    }
    if (effectState)
        pushEffectValues(*effectState);
}

void CSprite::pushTransition(EffectState& e)
{
    if (!e.transitionDirty)
        return;
    if (Kavro::IQuad* quad = baseQuad())
        quad->setTransition(e.transitionValue.from, e.transitionValue.to, e.transitionValue.scaledValue,
                            e.transitionVague);
    e.transitionDirty = 0;
}

void CSprite::pushEffectValues(EffectState& e)
{
    Kavro::ISpriteQuad* quad = sceneSprite;
    // Colour level is sent whenever its mark is set; without a quad the mark is just cleared.
    if (e.colorLevelDirty)
    {
        if (quad)
        {
            const Vector3D& level = e.colorLevel.scaledValue;
            quad->setColorLevel(&level.x, &level.y, &level.z);
            quad->apply();
        }
        e.colorLevelDirty = 0;
    }
    // Blurs, waves and the lens keep their marks until there is a quad to take them.
    if (!quad)
    {
        // Only the per-channel colour marks are cleared when there is no quad.
        std::fill(std::begin(e.colorEffectDirty), std::end(e.colorEffectDirty), 0u);
        return;
    }
    if (e.radialBlur.dirty)
    {
        quad->setRadialBlurPower(e.radialBlur.power.scaledValue);
        quad->apply();
        e.radialBlur.dirty = 0;
    }
    if (e.directionalBlur.dirty)
    {
        quad->setDirectionalBlurPower(e.directionalBlur.power.scaledValue);
        quad->apply();
        e.directionalBlur.dirty = 0;
    }
    if (e.ripple.dirty)
    {
        quad->setRippleFrequency(e.ripple.frequency.scaledValue);
        quad->setRipplePower(e.ripple.power.scaledValue);
        quad->setRipplePhase(e.ripple.phase);
        quad->apply();
        e.ripple.dirty = 0;
    }
    if (e.raster.dirty)
    {
        quad->setRasterFrequency(e.raster.frequency.scaledValue);
        quad->setRasterPower(e.raster.power.scaledValue);
        quad->setRasterPhase(e.raster.phase);
        quad->setRasterRotate(&e.raster.rotation.scaledValue);
        quad->apply();
        e.raster.dirty = 0;
    }
    if (e.lens.dirty)
    {
        quad->setLensCenter(&e.lens.center.scaledValue);
        quad->setLensPower(e.lens.power.scaledValue);
        quad->setLensRadius(e.lens.radius.scaledValue);
        quad->apply();
        e.lens.dirty = 0;
    }
    // Each colour channel is set and applied on its own, and only when its mark is set. For
    // example, with only Glow marked, this makes one setColorGlow and one apply.
    const auto push = [&e, quad](ColorEffect which, int (Kavro::ISpriteQuad::*set)(float)) {
        if (!e.colorEffectDirty[which])
            return;
        (quad->*set)(e.colorEffect[which].scaledValue);
        quad->apply();
        e.colorEffectDirty[which] = 0;
    };
    push(Hue, &Kavro::ISpriteQuad::setColorHue);
    push(Saturation, &Kavro::ISpriteQuad::setColorSaturation);
    push(Brightness, &Kavro::ISpriteQuad::setColorBrightness);
    push(Glow, &Kavro::ISpriteQuad::setColorGlow);
    push(Negaposi, &Kavro::ISpriteQuad::setNegaposiPower);
    push(Monochrome, &Kavro::ISpriteQuad::setMonochromePower);
    if (e.colorEffectDirty[Shading])
    {
        // Not applied: the shading power waits for the next group's apply.
        quad->setShadingPower(std::clamp(e.colorEffect[Shading].scaledValue, 0.0f, 1.0f));
        e.colorEffectDirty[Shading] = 0;
    }
}

void CSprite::pushColourBalance()
{
    // The balance mark is cleared before the quad check, so a balance set without a scene quad is
    // not sent later.
    if (!effectState || !effectState->colorBalanceDirty)
        return;
    effectState->colorBalanceDirty = 0;
    Vector3D b = effectState->colorBalance.scaledValue;
    // A zero vector cannot be normalised, so it counts as the neutral (1, 1, 1).
    if (b.Length() == 0.0f)
        b = Vector3D(1.0f, 1.0f, 1.0f);
    // Only the direction of the balance matters: the normalised balance, minus the normalised
    // neutral, plus one. (1,1,1) and (2,2,2) both give (1,1,1), and (2,0,0) gives about (1.42,
    // 0.42, 0.42).
    const Vector3D c = b.GetNormalize() - Vector3D(1.0f, 1.0f, 1.0f).GetNormalize() + Vector3D(1.0f, 1.0f, 1.0f);
    if (sceneSprite)
    {
        sceneSprite->setColorBalance(c.x, c.y, c.z, 1.0f);
        sceneSprite->apply();
    }
}

} // namespace Orvane
