/*
 * Maps each animated sprite property to three functions: a getter of its elapsed time, a seek, and
 * a running test, held in one static table indexed by SpriteTimer. getTimer, setTimer and
 * isRunning reach a row through property. The seeks for properties that the generic channel rows
 * do not cover are defined here, along with per-corner timers for vertex moves and colours. Each
 * seek moves the property to the new time and marks what must be redrawn.
 */
#include "sprite/CSprite.h"

#include "sprite/CEffectShake.h"
#include "sprite/SpriteChannels.h"

#include <kavro/ISpriteQuad.h>

#include <iterator>

namespace Orvane
{

namespace
{

float clampTo(float t, float duration)
{
    // Clamps t into 0..duration. For example, t 5 with duration 3 gives 3, and -1 gives 0.
    return t < 0.0f ? 0.0f : (t > duration ? duration : t);
}

bool validCorner(int32_t index)
{
    return index >= 0 && index < 4;
}

using S = CSprite;
using namespace SpriteChannels;
namespace C = SpriteChannels;

} // namespace

// Each animated property once, in the order of SpriteTimer.
const AnimatedProperty<CSprite>& CSprite::property(SpriteTimer which)
{
    // The table is built once, on first call. row<C::x> rows use the channel's generic timer and
    // seek; braced rows give their own functions for properties held elsewhere.
    static const AnimatedProperty<CSprite> properties[] = {
        row<C::fade>("getFadeTimer", "setFadeTimer"),
        {"getMoveTimer", "setMoveTimer", &timerOf<C::move>, &seekTo<C::move>,
         [](S& s)
         {
             const EffectState& e = s.readEffects();
             // Move counts as running while the position channel, the bezier path or the spline
             // path is active, since all three move the sprite.
             return s.position.active() || e.bezier.progress.active || e.spline.progress.active ? 1u : 0u;
         }},
        row<C::scale>("getScaleTimer", "setScaleTimer"),
        row<C::rotate>("getRotateTimer", "setRotateTimer"),
        row<C::transition>("getTransitionTimer", "setTransitionTimer"),
        {"getShakeTimer", "setShakeTimer", [](S& s) { return s.shakeElapsed(); },
         [](S& s, float t) { s.seekShake(t); },
         [](S& s)
         {
             const CEffectShake* shakeEffect = s.readRare().shakeEffect;
             return shakeEffect ? shakeEffect->isShaking() : 0u;
         }},
        row<C::scroll>("getScrollTimer", "setScrollTimer"),
        row<C::colorBalance>("getColorBalanceTimer", "setColorBalanceTimer"),
        row<C::colorHue>("getColorHueTimer", "setColorHueTimer"),
        row<C::colorSaturation>("getColorSaturationTimer", "setColorSaturationTimer"),
        row<C::colorBrightness>("getColorBrightnessTimer", "setColorBrightnessTimer"),
        row<C::colorGlow>("getColorGlowTimer", "setColorGlowTimer"),
        row<C::negaposiPower>("getNegaposiPowerTimer", "setNegaposiPowerTimer"),
        row<C::monochromePower>("getMonochromePowerTimer", "setMonochromePowerTimer"),
        row<C::shadingPower>("getShadingPowerTimer", "setShadingPowerTimer"),
        row<C::radialBlur>("getRadialBlurTimer", "setRadialBlurTimer"),
        row<C::directionalBlur>("getDirectionalBlurTimer", "setDirectionalBlurTimer"),
        {"getSplineTimer", "setSplineTimer", [](S& s) { return s.readEffects().spline.progress.elapsed; },
         [](S& s, float t) { s.seekSpline(t); }, [](S& s) { return s.readEffects().spline.progress.active; }},
        row<C::volume>("getVolumeTimer", "setVolumeTimer"),
        {"getBezierTimer", "setBezierTimer", [](S& s) { return s.readEffects().bezier.progress.elapsed; },
         [](S& s, float t) { s.seekBezier(t); }, [](S& s) { return s.readEffects().bezier.progress.active; }},
        row<C::colorLevel>("getColorLevelTimer", "setColorLevelTimer"),
        {"getRippleTimer", "setRippleTimer",
         [](S& s) { return s.sceneSprite ? s.readEffects().ripple.power.elapsed : 0.0f; },
         [](S& s, float t) { s.seekRipple(t); }, [](S& s) { return s.readEffects().ripple.power.active; }},
        {"getRasterTimer", "setRasterTimer",
         [](S& s) { return s.sceneSprite ? s.readEffects().raster.power.elapsed : 0.0f; },
         [](S& s, float t) { s.seekRaster(t); }, [](S& s) { return s.readEffects().raster.power.active; }},
        {"getLensTimer", "setLensTimer",
         [](S& s) { return s.sceneSprite ? s.readEffects().lens.power.elapsed : 0.0f; },
         [](S& s, float t) { s.seekLens(t); }, [](S& s) { return s.readEffects().lens.power.active; }},
        {"getSplitActionTimer", "setSplitActionTimer",
         [](S& s) { return s.readEffects().splitAction.elapsed + s.readEffects().splitActionTime; },
         [](S& s, float t) { s.seekSplitAction(t); },
         [](S& s) { return s.readEffects().splitActionRunning; }},
    };
    // A missing or extra row fails at compile time instead of shifting every later index.
    static_assert(std::size(properties) == size_t(SpriteTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

float CSprite::getTimer(SpriteTimer which)
{
    return propertyTimer(*this, which);
}

void CSprite::setTimer(SpriteTimer which, float t)
{
    seekProperty(*this, which, t);
}

uint32_t CSprite::isRunning(SpriteTimer which)
{
    return propertyRunning(*this, which);
}

float CSprite::shakeElapsed()
{
    const CEffectShake* shakeEffect = readRare().shakeEffect;
    return shakeEffect ? shakeEffect->getTimer() : 0.0f;
}

void CSprite::seekShake(float t)
{
    CEffectShake* shakeEffect = readRare().shakeEffect;
    if (!shakeEffect) return;
    // Like clampTo, this keeps the seek within 0..the shake's duration.
    const float at = t < 0.0f ? 0.0f : (t > shakeEffect->getDuration() ? shakeEffect->getDuration() : t);
    shakeEffect->setTimer(at);
}

void CSprite::seekSpline(float t)
{
    if (readEffects().spline.keys.empty()) return;
    EffectState& e = editEffects();
    // The clamped time picks the path point at which the sprite is placed.
    e.spline.setTimer(clampTo(t, e.spline.progress.duration));
    position.place(e.spline.current);
    dirty = 1;
}

void CSprite::seekBezier(float t)
{
    if (readEffects().bezier.points.empty()) return;
    EffectState& e = editEffects();
    seekTogether(t, e.bezier.progress);
    e.bezier.evaluate();
    position.place(e.bezier.current);
    dirty = 1;
}

void CSprite::seekRipple(float t)
{
    // Without a scene sprite the seek does nothing, and the matching getter answers 0.
    if (!sceneSprite) return;
    EffectState& e = editEffects();
    seekTogether(t, e.ripple.power, e.ripple.frequency, e.ripple.speed);
    e.ripple.dirty = 1;
}

void CSprite::seekRaster(float t)
{
    if (!sceneSprite) return;
    EffectState& e = editEffects();
    seekTogether(t, e.raster.power, e.raster.frequency, e.raster.speed, e.raster.rotation);
    e.raster.dirty = 1;
}

void CSprite::seekLens(float t)
{
    if (!sceneSprite) return;
    EffectState& e = editEffects();
    seekTogether(t, e.lens.power, e.lens.center, e.lens.radius);
    e.lens.dirty = 1;
}

void CSprite::seekSplitAction(float t)
{
    EffectState& e = editEffects();
    seekTogether(t, e.splitAction);
    // Any part of t that the clock did not reach is kept as free-running time, but only while
    // running is set. For example, a clock stopped at 1500 sought to 1800 keeps 300.
    const float beyond = t - e.splitAction.elapsed;
    e.splitActionTime = e.splitActionRunning && beyond > 0.0f ? beyond : 0.0f;
    e.splitDirty = 1;
    effectsQuiet = 0;
}

float CSprite::getMoveVertexTimer(const int32_t& index)
{
    // Only corners 0..3 are valid; any other index reads 0 or seeks nothing.
    return validCorner(index) ? readEffects().vertexMove[index].elapsed : 0.0f;
}

void CSprite::setMoveVertexTimer(const int32_t& index, float t)
{
    if (!validCorner(index)) return;
    EffectState& e = editEffects();
    seekTogether(t, e.vertexMove[index]);
    dirty = 1;
}

float CSprite::getColorTimer(int32_t index)
{
    // A negative index reads corner 0, which stands for all corners, since setColorTimer seeks all
    // four when the index is negative.
    if (index < 0) return readEffects().vertexColor[0].elapsed;
    return index < 4 ? readEffects().vertexColor[index].elapsed : 0.0f;
}

void CSprite::setColorTimer(int32_t index, float t)
{
    // An index of 4 or more is ignored; a negative index seeks all four corners together.
    if (index >= 4) return;
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i) seekTogether(t, e.vertexColor[i]);
    vertexColorDirty = 1;
}

} // namespace Orvane
