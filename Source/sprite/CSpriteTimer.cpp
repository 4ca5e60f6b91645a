#include "sprite/CSprite.h"

#include "sprite/CEffectShake.h"

#include <kavro/ISpriteQuad.h>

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

float CSprite::getFadeTimer()
{
    return opacity.elapsed();
}
float CSprite::getMoveTimer()
{
    return position.elapsed();
}
float CSprite::getMoveVertexTimer(const int32_t& index)
{
    return validCorner(index) ? readEffects().vertexMove[index].elapsed : 0.0f;
}
float CSprite::getScaleTimer()
{
    return scaling.elapsed();
}
float CSprite::getRotateTimer()
{
    return rotation.elapsed();
}
float CSprite::getTransitionTimer()
{
    return readEffects().transitionValue.elapsed;
}
float CSprite::getScrollTimer()
{
    return readEffects().scrollSpeed.elapsed;
}
float CSprite::getRadialBlurTimer()
{
    return sceneSprite ? readEffects().radialBlur.power.elapsed : 0.0f;
}
float CSprite::getDirectionalBlurTimer()
{
    return sceneSprite ? readEffects().directionalBlur.power.elapsed : 0.0f;
}
float CSprite::getSplineTimer()
{
    return readEffects().spline.progress.elapsed;
}
float CSprite::getVolumeTimer()
{
    return readEffects().volume.elapsed;
}
float CSprite::getBezierTimer()
{
    return readEffects().bezier.progress.elapsed;
}
float CSprite::getShakeTimer()
{
    const CEffectShake* shakeEffect = readRare().shakeEffect;
    return shakeEffect ? shakeEffect->getTimer() : 0.0f;
}
float CSprite::getColorLevelTimer()
{
    return readEffects().colorLevel.elapsed;
}
float CSprite::getRippleTimer()
{
    return readEffects().ripple.power.elapsed;
}
float CSprite::getRasterTimer()
{
    return readEffects().raster.power.elapsed;
}
float CSprite::getLensTimer()
{
    return readEffects().lens.power.elapsed;
}
float CSprite::getColorHueTimer()
{
    return readEffects().colorEffect[Hue].elapsed;
}
float CSprite::getColorSaturationTimer()
{
    return readEffects().colorEffect[Saturation].elapsed;
}
float CSprite::getColorBrightnessTimer()
{
    return readEffects().colorEffect[Brightness].elapsed;
}
float CSprite::getColorGlowTimer()
{
    return readEffects().colorEffect[Glow].elapsed;
}
float CSprite::getNegaposiPowerTimer()
{
    return readEffects().colorEffect[Negaposi].elapsed;
}
float CSprite::getMonochromePowerTimer()
{
    return readEffects().colorEffect[Monochrome].elapsed;
}
float CSprite::getShadingPowerTimer()
{
    return readEffects().colorEffect[Shading].elapsed;
}
float CSprite::getColorTimer(int32_t index)
{
    if (index < 0)
        return readEffects().vertexColor[0].elapsed;
    return index < 4 ? readEffects().vertexColor[index].elapsed : 0.0f;
}
float CSprite::getColorBalanceTimer()
{
    return readEffects().colorBalance.elapsed;
}
float CSprite::getSplitActionTimer()
{
    return readEffects().splitAction.elapsed + readEffects().splitActionTime;
}

void CSprite::setFadeTimer(float t)
{
    seekTimers(t, opacity);
    dirty = 1;
}
void CSprite::setMoveTimer(float t)
{
    seekTimers(t, position);
    dirty = 1;
}
void CSprite::setMoveVertexTimer(const int32_t& index, float t)
{
    if (!validCorner(index))
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.vertexMove[index]);
    dirty = 1;
}
void CSprite::setScaleTimer(float t)
{
    seekTimers(t, scaling);
    dirty = 1;
}
void CSprite::setRotateTimer(float t)
{
    seekTimers(t, rotation);
    dirty = 1;
}
void CSprite::setTransitionTimer(float t)
{
    if (!hasSceneObject())
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.transitionValue);
    e.transitionDirty = 1;
}
void CSprite::setScrollTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.scrollSpeed);
    dirty = 1;
}
// The blur powers reach the quad through the next render (their marks), like every other effect value.
void CSprite::setRadialBlurTimer(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.radialBlur.power);
    e.radialBlur.dirty = 1;
}
void CSprite::setDirectionalBlurTimer(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.directionalBlur.power);
    e.directionalBlur.dirty = 1;
}
void CSprite::setSplineTimer(float t)
{
    if (readEffects().spline.keys.empty())
        return;
    EffectState& e = editEffects();
    e.spline.setTimer(clampTo(t, e.spline.progress.duration));
    position.place(e.spline.current);
    dirty = 1;
}
void CSprite::setVolumeTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.volume);
    applyVolume();
}
void CSprite::setBezierTimer(float t)
{
    if (readEffects().bezier.points.empty())
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.bezier.progress);
    e.bezier.evaluate();
    position.place(e.bezier.current);
    dirty = 1;
}
void CSprite::setShakeTimer(float t)
{
    CEffectShake* shakeEffect = readRare().shakeEffect;
    if (!shakeEffect)
        return;
    const float at = t < 0.0f ? 0.0f : (t > shakeEffect->getDuration() ? shakeEffect->getDuration() : t);
    shakeEffect->setTimer(at);
}
void CSprite::setColorLevelTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorLevel);
    e.colorLevelDirty = 1;
}
void CSprite::setRippleTimer(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.ripple.power, e.ripple.frequency, e.ripple.speed);
    e.ripple.dirty = 1;
}
void CSprite::setRasterTimer(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.raster.power, e.raster.frequency, e.raster.speed, e.raster.rotation);
    e.raster.dirty = 1;
}
void CSprite::setLensTimer(float t)
{
    if (!sceneSprite)
        return;
    EffectState& e = editEffects();
    seekTimers(t, e.lens.power, e.lens.center, e.lens.radius);
    e.lens.dirty = 1;
}
void CSprite::setNegaposiPowerTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Negaposi]);
    e.colorEffectDirty[Negaposi] = 1;
}
void CSprite::setMonochromePowerTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Monochrome]);
    e.colorEffectDirty[Monochrome] = 1;
}
void CSprite::setShadingPowerTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Shading]);
    e.colorEffectDirty[Shading] = 1;
}
void CSprite::setColorHueTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Hue]);
    e.colorEffectDirty[Hue] = 1;
}
void CSprite::setColorSaturationTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Saturation]);
    e.colorEffectDirty[Saturation] = 1;
}
void CSprite::setColorBrightnessTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Brightness]);
    e.colorEffectDirty[Brightness] = 1;
}
void CSprite::setColorGlowTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorEffect[Glow]);
    e.colorEffectDirty[Glow] = 1;
}
void CSprite::setColorTimer(int32_t index, float t)
{
    if (index >= 4)
        return;
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i)
            seekTimers(t, e.vertexColor[i]);
    vertexColorDirty = 1;
}
void CSprite::setColorBalanceTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.colorBalance);
    e.colorBalanceDirty = 1;
}
void CSprite::setSplitActionTimer(float t)
{
    EffectState& e = editEffects();
    seekTimers(t, e.splitAction);
    const float beyond = t - e.splitAction.elapsed;
    e.splitActionTime = e.splitActionRunning && beyond > 0.0f ? beyond : 0.0f;
    e.splitDirty = 1;
    effectsQuiet = 0;
}

} // namespace Orvane
