#include "sprite/CSprite.h"

#include "sprite/CEffectShake.h"

#include <kavro/ISpriteQuad.h>

#include <iterator>

namespace Orvane
{

namespace
{

float clampTo(float t, float duration)
{
    return t < 0.0f ? 0.0f : (t > duration ? duration : t);
}

template <class T> float durationOf(const CInterpolator<T>& interpolator)
{
    return interpolator.duration;
}
template <class T> float durationOf(const CCompactInterpolator<T>& interpolator)
{
    return interpolator.duration();
}

// The seek rule: t clamped once against the first interpolator's duration, then every interpolator of
// the member seeked with it (each clamping again to its own duration).
template <class First, class... Rest> void seekTimers(float t, First& first, Rest&... rest)
{
    const float at = clampTo(t, durationOf(first));
    first.setTime(at);
    (rest.setTime(at), ...);
}

bool validCorner(int32_t index)
{
    return index >= 0 && index < 4;
}

} // namespace

template <class Interpolator> void CSprite::seekMarkingDirty(float t, Interpolator& interpolator)
{
    seekTimers(t, interpolator);
    dirty = 1;
}

template <CSprite::ColorEffect Which> CSprite::TimerAccess CSprite::colourEffectTimer()
{
    return {[](CSprite& s) { return s.readEffects().colorEffect[Which].elapsed; },
            [](CSprite& s, float t)
            {
                EffectState& e = s.editEffects();
                seekTimers(t, e.colorEffect[Which]);
                e.colorEffectDirty[Which] = 1;
            }};
}

// Each timed animation once, in the order of SpriteTimer: how its elapsed time is read, and how a seek
// reaches it and marks what it changes.
const CSprite::TimerAccess& CSprite::timerAccess(SpriteTimer which)
{
    using S = CSprite;
    static const TimerAccess table[] = {
        {[](S& s) { return s.opacity.elapsed(); }, [](S& s, float t) { s.seekMarkingDirty(t, s.opacity); }},
        {[](S& s) { return s.position.elapsed(); }, [](S& s, float t) { s.seekMarkingDirty(t, s.position); }},
        {[](S& s) { return s.scaling.elapsed(); }, [](S& s, float t) { s.seekMarkingDirty(t, s.scaling); }},
        {[](S& s) { return s.rotation.elapsed(); }, [](S& s, float t) { s.seekMarkingDirty(t, s.rotation); }},
        {[](S& s) { return s.readEffects().transitionValue.elapsed; },
         [](S& s, float t) { s.seekTransition(t); }},
        {[](S& s) { return s.shakeElapsed(); }, [](S& s, float t) { s.seekShake(t); }},
        {[](S& s) { return s.readEffects().scrollSpeed.elapsed; },
         [](S& s, float t) { s.seekMarkingDirty(t, s.editEffects().scrollSpeed); }},
        {[](S& s) { return s.readEffects().colorBalance.elapsed; },
         [](S& s, float t)
         {
             seekTimers(t, s.editEffects().colorBalance);
             s.editEffects().colorBalanceDirty = 1;
         }},
        colourEffectTimer<Hue>(),
        colourEffectTimer<Saturation>(),
        colourEffectTimer<Brightness>(),
        colourEffectTimer<Glow>(),
        colourEffectTimer<Negaposi>(),
        colourEffectTimer<Monochrome>(),
        colourEffectTimer<Shading>(),
        {[](S& s) { return s.sceneSprite ? s.readEffects().radialBlur.power.elapsed : 0.0f; },
         [](S& s, float t) { s.seekBlur(t, s.editEffects().radialBlur); }},
        {[](S& s) { return s.sceneSprite ? s.readEffects().directionalBlur.power.elapsed : 0.0f; },
         [](S& s, float t) { s.seekBlur(t, s.editEffects().directionalBlur); }},
        {[](S& s) { return s.readEffects().spline.progress.elapsed; },
         [](S& s, float t) { s.seekSpline(t); }},
        {[](S& s) { return s.readEffects().volume.elapsed; },
         [](S& s, float t)
         {
             seekTimers(t, s.editEffects().volume);
             s.applyVolume();
         }},
        {[](S& s) { return s.readEffects().bezier.progress.elapsed; },
         [](S& s, float t) { s.seekBezier(t); }},
        {[](S& s) { return s.readEffects().colorLevel.elapsed; },
         [](S& s, float t)
         {
             seekTimers(t, s.editEffects().colorLevel);
             s.editEffects().colorLevelDirty = 1;
         }},
        {[](S& s) { return s.readEffects().ripple.power.elapsed; }, [](S& s, float t) { s.seekRipple(t); }},
        {[](S& s) { return s.readEffects().raster.power.elapsed; }, [](S& s, float t) { s.seekRaster(t); }},
        {[](S& s) { return s.readEffects().lens.power.elapsed; }, [](S& s, float t) { s.seekLens(t); }},
        {[](S& s) { return s.readEffects().splitAction.elapsed + s.readEffects().splitActionTime; },
         [](S& s, float t) { s.seekSplitAction(t); }},
    };
    static_assert(std::size(table) == size_t(SpriteTimer::Count), "one row for each timed animation");
    return table[size_t(which)];
}

float CSprite::getTimer(SpriteTimer which)
{
    return which < SpriteTimer::Count ? timerAccess(which).elapsed(*this) : 0.0f;
}

void CSprite::setTimer(SpriteTimer which, float t)
{
    if (which < SpriteTimer::Count) timerAccess(which).seek(*this, t);
}

// The blur powers reach the quad through the next render (their marks), like every other effect value.
void CSprite::seekBlur(float t, Blur& blur)
{
    if (!sceneSprite) return;
    seekTimers(t, blur.power);
    blur.dirty = 1;
}

void CSprite::seekTransition(float t)
{
    if (!hasSceneObject()) return;
    EffectState& e = editEffects();
    seekTimers(t, e.transitionValue);
    e.transitionDirty = 1;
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
    const float at = t < 0.0f ? 0.0f : (t > shakeEffect->getDuration() ? shakeEffect->getDuration() : t);
    shakeEffect->setTimer(at);
}

void CSprite::seekSpline(float t)
{
    if (readEffects().spline.keys.empty()) return;
    EffectState& e = editEffects();
    e.spline.setTimer(clampTo(t, e.spline.progress.duration));
    position.place(e.spline.current);
    dirty = 1;
}

void CSprite::seekBezier(float t)
{
    if (readEffects().bezier.points.empty()) return;
    EffectState& e = editEffects();
    seekTimers(t, e.bezier.progress);
    e.bezier.evaluate();
    position.place(e.bezier.current);
    dirty = 1;
}

void CSprite::seekRipple(float t)
{
    if (!sceneSprite) return;
    EffectState& e = editEffects();
    seekTimers(t, e.ripple.power, e.ripple.frequency, e.ripple.speed);
    e.ripple.dirty = 1;
}

void CSprite::seekRaster(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.raster.power, e.raster.frequency, e.raster.speed, e.raster.rotation);
    e.raster.dirty = 1;
}

void CSprite::seekLens(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.lens.power, e.lens.center, e.lens.radius);
    e.lens.dirty = 1;
}

void CSprite::seekSplitAction(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.splitAction);
    const float beyond = t - e.splitAction.elapsed;
    e.splitActionTime = e.splitActionRunning && beyond > 0.0f ? beyond : 0.0f;
    e.splitDirty = 1;
    effectsQuiet = 0;
}

float CSprite::getMoveVertexTimer(const int32_t& index)
{
    return validCorner(index) ? readEffects().vertexMove[index].elapsed : 0.0f;
}

void CSprite::setMoveVertexTimer(const int32_t& index, float t)
{
    if (!validCorner(index)) return;
    EffectState& e = editEffects();
    seekTimers(t, e.vertexMove[index]);
    dirty = 1;
}

float CSprite::getColorTimer(int32_t index)
{
    if (index < 0) return readEffects().vertexColor[0].elapsed;
    return index < 4 ? readEffects().vertexColor[index].elapsed : 0.0f;
}

void CSprite::setColorTimer(int32_t index, float t)
{
    if (index >= 4) return;
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i) seekTimers(t, e.vertexColor[i]);
    vertexColorDirty = 1;
}

} // namespace Orvane
