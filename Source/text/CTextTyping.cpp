/*
 * Drives a text's animations: typing speed, whole-text fade, move, scale and rotate, shakes,
 * transition masks, Bezier and spline paths, and the same effects on single base or ruby glyphs
 * picked by index. Whole-text changes go through channel helpers on the text's own interpolators.
 * Per-glyph changes go through the effects record that effectsOf gives for a glyph, and both kinds
 * raise dirty flags such as glyphsDirty. Shake effects and the transition callback are held by the
 * text and let go through releaseHeld before being replaced. property maps each TextTimer to a row
 * with getter and setter names, a read, a seek and a running test.
 */
#include "text/CText.h"

#include "core/Services.h"
#include "curve/AnimatedProperty.h"

#include "sprite/CEffectRandomShake.h"
#include "sprite/CEffectShake.h"
#include "sprite/CSpriteList.h"
#include "sprite/ReleaseHeld.h"
#include "text/TextColor.h"

#include <algorithm>
#include <cmath>

namespace Orvane
{

namespace
{

// Typing rates are alpha units per frame of 1/60 s.
constexpr float FrameSeconds = 0.016666668f;

// Turns a typing time into alpha units per frame: 0.5 s gives 0.016666668 / 0.5 * 255 = 8.5.
float rateOfSeconds(float seconds)
{
    return FrameSeconds / seconds * 255.0f;
}

// Inverse of rateOfSeconds, worked in double: a rate of 8.5 gives back 0.5 s.
float secondsOfRate(float rate)
{
    return float(double(FrameSeconds) / double(rate) * 255.0);
}

// Corner -1 (any negative) selects all four, 0..3 one, 4 or more none.
template <class F> void forCorners(int32_t corner, F&& each)
{
    if (corner < 0)
        for (size_t k = 0; k < 4; ++k)
            each(k);
    else if (corner < 4)
        each(size_t(corner));
}

// The clock of corner -1 (all four) is read from corner 0; callers keep corner below 4 before
// indexing with the result.
size_t timerCorner(int32_t corner)
{
    return corner < 0 ? 0 : size_t(corner);
}

using Effects = CText::GlyphEffects;
using FadeChannel = MemberChannel<&CText::fadeInterpolator, &CText::glyphsDirty>;
using MoveChannel = MemberChannel<&CText::moveInterpolator, &CText::glyphsDirty>;
using ScaleChannel = MemberChannel<&CText::scaleInterpolator, &CText::glyphsDirty>;
using RotateChannel = MemberChannel<&CText::rotateInterpolator, &CText::glyphsDirty>;
using GlyphFade = MemberChannel<&Effects::alphaInterpolator, &Effects::fading>;
using GlyphMove = MemberChannel<&Effects::moveInterpolator, &Effects::moving>;
using GlyphScale = MemberChannel<&Effects::scaleInterpolator, &Effects::scaling>;
using GlyphRotate = MemberChannel<&Effects::rotateInterpolator, &Effects::rotating>;
using FloatChannel = AnimatedChannel<float>;
using ColourChannel = AnimatedChannel<Kavro::Vector3D>;
using Corners = std::array<CInterpolator<Kavro::Vector3D>, 4>;

// Eases the selected corners from where each stands; duration in milliseconds, cut to whole ones.
void easeCorners(Corners& corners, int32_t corner, const Kavro::Vector3D& to, float duration,
                 EasingKind curve)
{
    forCorners(corner,
               [&](size_t k) { ColourChannel::ease(corners[k], to, toWholeMilliseconds(duration), curve); });
}

// Corner 4 or more has no clock and reads 0; -1 reads corner 0's clock, since all four are eased
// together.
float cornerTimer(const Corners& corners, int32_t corner)
{
    return corner >= 4 ? 0.0f : ColourChannel::timer(corners[timerCorner(corner)]);
}

void seekCorners(Corners& corners, int32_t corner, float t)
{
    forCorners(corner, [&](size_t k) { ColourChannel::seek(corners[k], t); });
}

// Answers 0 or 1 so it can serve as a property row's running test.
uint32_t anyCornerRunning(const Corners& corners)
{
    for (const CInterpolator<Kavro::Vector3D>& colour : corners)
        if (ColourChannel::running(colour))
            return 1;
    return 0;
}

// Keeps the x and y of a path point, since the move interpolator has no z.
Kavro::Vector2D planar(const Kavro::Vector3D& v)
{
    return {v.x, v.y};
}

} // namespace

float CText::typingRate() const
{
    if (!(typingSpeed > 0.0f))
        return 0.0f;
    const float rest = 1.0f - typingSpeed;
    return slowTypingRate + (fastTypingRate - slowTypingRate) * rest * rest * rest * rest;
}

float CText::typingSpan(float milliseconds)
{
    // Rates from a zero or negative typing time give no number or a negative one: no typing then.
    if (!(milliseconds > 0.0f))
        return 0.0f;
    // Longer spans are capped at Kavro::MaxTypingMilliseconds.
    return std::min(milliseconds, float(Kavro::MaxTypingMilliseconds));
}

// Retimes typing already under way so it keeps the share it has typed.
void CText::setTypingSpeed(float speed)
{
    typingSpeed = speed;
    const float rate = typingRate();
    CInterpolator<float>& typing = typingInterpolator;
    // Share already typed; an old duration of 0 counts as all of it, so the typing is then put at
    // its end.
    const float fraction = typing.duration > 0.0f ? typing.elapsed / typing.duration : 1.0f;
    // A rate of 0 leaves a span of 0. Otherwise it is 16 ms per rate step up to typing.to: rate
    // 8.5 and to 255 give 16 / 8.5 * 255 = 480 ms.
    const float span = rate != 0.0f ? typingSpan(16.0f / rate * typing.to) : 0.0f;
    // Half a millisecond more keeps even finished typing running for one last step.
    typing.duration = span + 0.5f;
    typing.evaluate();
    // Set after the new duration so the typing stands at the same share of it: half done of 480 ms
    // gives 240 ms.
    typing.setTime(span * fraction);
}

// The shortest typing time sets the fast rate and setMaxTypingTime the slow one; neither retimes
// typing under way, which setTypingSpeed does from these rates.
void CText::setMinTypingTime(float seconds)
{
    fastTypingRate = rateOfSeconds(seconds);
}

float CText::getMinTypingTime() const
{
    return secondsOfRate(fastTypingRate);
}

void CText::setMaxTypingTime(float seconds)
{
    slowTypingRate = rateOfSeconds(seconds);
}

float CText::getMaxTypingTime() const
{
    return secondsOfRate(slowTypingRate);
}

// Stores the value and hands it back unchanged.
int32_t CText::beginType(int32_t begun)
{
    typingBegun = begun;
    return begun;
}

void CText::fade(float alpha, uint32_t duration, EasingKind curve)
{
    FadeChannel::ease(*this, alpha, duration, curve);
}

void CText::move(float x, float y, uint32_t duration, EasingKind curve)
{
    MoveChannel::ease(*this, Kavro::Vector2D{x, y}, duration, curve);
}

void CText::scale(float x, float y, uint32_t duration, EasingKind curve)
{
    ScaleChannel::ease(*this, Kavro::Vector2D{x, y}, duration, curve);
}

void CText::rotate(float x, float y, float z, uint32_t duration, EasingKind curve)
{
    RotateChannel::ease(*this, Kavro::Vector3D{x, y, z}, duration, curve);
}

void CText::startShake(CEffectShake* effect, const Kavro::Vector3D& startAmplitude,
                       const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode, uint32_t duration,
                       int32_t easing, int32_t swingEasing)
{
    // The effect is begun and then given the text's time scale, so a slowed text shakes slowed as
    // well.
    effect->begin(startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
    effect->setTimeScale(timeScale);
}

void CText::shake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude, uint32_t period,
                  uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    // The text holds one shake at a time: the old one is let go before the new one takes its
    // place.
    releaseHeld(shakeEffect);
    shakeEffect = new CEffectShake;
    startShake(shakeEffect, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
}

void CText::randomShake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude, uint32_t period,
                        uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    releaseHeld(shakeEffect);
    // Same as shake, but with a CEffectRandomShake in place of the regular effect.
    shakeEffect = new CEffectRandomShake;
    startShake(shakeEffect, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
}

// Unhooks the reload callback from the texture watcher, when the services give one, and lets the
// text's hold on it go; with none held nothing happens.
void CText::forgetTransitionCallback()
{
    if (!transitionCallback)
        return;
    if (CTextureWacher* watcher = textureWatcherOf(getServices()))
        watcher->removeCallback(transitionCallback);
    releaseHeld(transitionCallback);
}

void CText::loadTransitionMask(const std::string& name, int32_t reload)
{
    // Dropped first so a replaced mask leaves no callback on the old file.
    forgetTransitionCallback();
    // Sprites load the mask with reload 0, so only the text watches the file, through its one
    // callback.
    for (CSpriteList* sprite : glyphSprites)
        sprite->loadTransitionMask(name, 0);
    // With no glyph sprites the file name of the previous mask stays.
    if (!glyphSprites.empty())
        transitionFilename = glyphSprites.front()->getTransitionFilename();
    if (!reload || transitionFilename.empty())
        return;
    transitionCallback = new CTransitionCallback(this);
    CTextureWacher* watcher = textureWatcherOf(getServices());
    // With no watcher, or one that refuses the file, the callback is let go again and the mask is
    // not reloaded.
    if (!watcher || !watcher->addCallback(transitionFilename, transitionCallback))
        releaseHeld(transitionCallback);
}

void CText::transition(float from, float to, float vague, uint32_t duration, EasingKind curve)
{
    // Each glyph sprite runs its own transition; the text's interpolator keeps a matching clock
    // for the transition timer.
    for (CSpriteList* sprite : glyphSprites)
        sprite->transition(from, to, vague, duration, curve);
    transitionInterpolator.set(from, to, duration, int32_t(curve));
    transitionVague = vague;
}

void CText::resetBezier()
{
    bezier.reset();
    // A path still marked active is completed, so the move row's running test, which ORs in the
    // Bezier progress, stops reporting it.
    if (bezier.progress.active)
        bezier.progress.complete();
}

void CText::setBezier(const Kavro::Vector3D& point)
{
    bezier.addPoint(point);
}

int CText::beginBezier(float duration, EasingKind curve)
{
    const int result = bezier.begin(duration, int32_t(curve));
    // A negative result is passed back with the time scale untouched; only a begun path takes the
    // text's scale.
    if (result >= 0)
        bezier.progress.timeScale = timeScale;
    return result;
}

void CText::resetSpline()
{
    spline.reset();
}

void CText::setSpline(const Kavro::Vector3D& point, float time, float weight)
{
    spline.addPoint(point, time, weight);
}

// Paths drive the text through the move interpolator: the point's x and y become its value and the
// scaled value is redone at once, so the move timer and both paths share one position.
void CText::standOnPath(const Kavro::Vector3D& point)
{
    moveInterpolator.value = planar(point);
    moveInterpolator.scaledValue = moveInterpolator.value * moveInterpolator.valueScale;
    glyphsDirty = 1;
}

void CText::beginSpline(uint32_t duration, EasingKind curve)
{
    spline.begin(float(duration), int32_t(curve));
    // The text stands on the spline's current point as soon as it begins.
    standOnPath(spline.current);
}

// Any index outside the list, negative ones too, gives null, which every per-glyph method below
// takes as nothing to do.
CText::Glyph* CText::glyphAt(const std::vector<Glyph*>& list, int32_t index)
{
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

// Eases one channel of a glyph's effects, gives that channel the text's time scale, and marks both
// the glyph and the text dirty.
template <class GlyphChannel, class T>
void CText::easeGlyph(Glyph* g, const T& target, uint32_t duration, EasingKind curve)
{
    if (!g)
        return;
    GlyphEffects& e = effectsOf(*g);
    GlyphChannel::ease(e, target, duration, curve);
    GlyphChannel::interpolator(e).timeScale = timeScale;
    g->dirty = glyphsDirty = 1;
}

// g must not be null. The glyph takes over effect and lets its previous shake go first.
void CText::shakeGlyph(Glyph* g, CEffectShake* effect, const Kavro::Vector3D& startAmplitude,
                       const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode, uint32_t duration,
                       int32_t easing, int32_t swingEasing)
{
    GlyphEffects& e = effectsOf(*g);
    releaseHeld(e.shakeEffect);
    e.shakeEffect = effect;
    startShake(effect, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
}

// The index is into glyphList; the ruby variants below do the same on rubyGlyphList.
void CText::fadeCharacter(int32_t index, float alpha, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphFade>(glyphAt(glyphList, index), alpha, duration, curve);
}

void CText::moveCharacter(int32_t index, int32_t x, int32_t y, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphMove>(glyphAt(glyphList, index), Kavro::Vector2D{float(x), float(y)}, duration, curve);
}

void CText::scaleCharacter(int32_t index, float x, float y, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphScale>(glyphAt(glyphList, index), Kavro::Vector2D{x, y}, duration, curve);
}

void CText::rotateCharacter(int32_t index, float x, float y, float z, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphRotate>(glyphAt(glyphList, index), Kavro::Vector3D{x, y, z}, duration, curve);
}

void CText::shakeCharacter(int32_t index, const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                           uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    if (Glyph* g = glyphAt(glyphList, index))
        shakeGlyph(g, new CEffectShake, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
}

void CText::randomShakeCharacter(int32_t index, const Kavro::Vector3D& startAmplitude,
                                 const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode,
                                 uint32_t duration, int32_t easing, int32_t swingEasing, uint32_t seed)
{
    if (Glyph* g = glyphAt(glyphList, index))
    {
        auto* effect = new CEffectRandomShake;
        // The seed goes into the effect's random generator before the shake begins.
        effect->random = Kavro::CRandom(seed);
        shakeGlyph(g, effect, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
    }
}

void CText::fadeRuby(int32_t index, float alpha, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphFade>(glyphAt(rubyGlyphList, index), alpha, duration, curve);
}

void CText::moveRuby(int32_t index, int32_t x, int32_t y, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphMove>(glyphAt(rubyGlyphList, index), Kavro::Vector2D{float(x), float(y)}, duration, curve);
}

void CText::scaleRuby(int32_t index, float x, float y, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphScale>(glyphAt(rubyGlyphList, index), Kavro::Vector2D{x, y}, duration, curve);
}

void CText::rotateRuby(int32_t index, float x, float y, float z, uint32_t duration, EasingKind curve)
{
    easeGlyph<GlyphRotate>(glyphAt(rubyGlyphList, index), Kavro::Vector3D{x, y, z}, duration, curve);
}

void CText::shakeRuby(int32_t index, const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                      uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    if (Glyph* g = glyphAt(rubyGlyphList, index))
        shakeGlyph(g, new CEffectShake, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
}

void CText::randomShakeRuby(int32_t index, const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                            uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing,
                            uint32_t seed)
{
    if (Glyph* g = glyphAt(rubyGlyphList, index))
    {
        auto* effect = new CEffectRandomShake;
        effect->random = Kavro::CRandom(seed);
        shakeGlyph(g, effect, startAmplitude, endAmplitude, period, mode, duration, easing, swingEasing);
    }
}

// Corner 4 or more changes nothing; -1 eases all four corners to the colour.
void CText::setFontColor(int32_t corner, float r, float g, float b, float duration, EasingKind curve)
{
    if (corner >= 4)
        return;
    easeCorners(fontColorInterpolators, corner, {r, g, b}, duration, curve);
    fontColorDirty = glyphsDirty = 1;
}

Kavro::Vector4D CText::getFontColor(int32_t corner) const
{
    // A corner outside 0..3 reads corner 0; alpha comes from the fade, not from the colour.
    const Kavro::Vector3D& c = fontColorInterpolators[corner >= 0 && corner < 4 ? size_t(corner) : 0].scaledValue;
    return {c.x, c.y, c.z, fadeInterpolator.scaledValue};
}

void CText::setShadowColor(int32_t corner, float r, float g, float b, float duration, EasingKind curve)
{
    if (corner >= 4)
        return;
    easeCorners(shadowColorInterpolators, corner, {r, g, b}, duration, curve);
    // A running change reaches the packed colours through update.
    if (duration <= 0.0f)
        shadowColorDirty = 1;
}

Kavro::Vector4D CText::getShadowColor(int32_t corner) const
{
    const Kavro::Vector3D& c = shadowColorInterpolators[corner >= 0 && corner < 4 ? size_t(corner) : 0].scaledValue;
    // Alpha is shadowAlpha, not the text's fade.
    return {c.x, c.y, c.z, shadowAlpha};
}

// Corners follow forCorners without the check that setFontColor makes: corner 4 or more eases
// nothing yet still marks the glyph as coloring and dirty.
void CText::colorGlyph(Glyph* glyph, int32_t corner, float r, float g, float b, float duration,
                       EasingKind curve)
{
    if (!glyph)
        return;
    GlyphEffects& e = effectsOf(*glyph);
    forCorners(corner, [&](size_t k) {
        CInterpolator<Kavro::Vector3D>& colour = e.colorInterpolators[k];
        ColourChannel::ease(colour, {r, g, b}, toWholeMilliseconds(duration), curve);
        colour.timeScale = timeScale;
        // When the ease did not start running, the corner's packed colour is written here straight
        // away.
        if (!colour.active)
            writeColor(e.colors[k], colour.value);
    });
    e.coloring = 1;
    glyph->dirty = glyphsDirty = 1;
}

void CText::setCharacterColor(int32_t index, int32_t corner, float r, float g, float b, float duration,
                              EasingKind curve)
{
    colorGlyph(glyphAt(glyphList, index), corner, r, g, b, duration, curve);
}

void CText::setRubyColor(int32_t index, int32_t corner, float r, float g, float b, float duration,
                         EasingKind curve)
{
    colorGlyph(glyphAt(rubyGlyphList, index), corner, r, g, b, duration, curve);
}

// One static row per TextTimer in the enum's order; the static_assert checks only the count, so a
// new timer needs its row at the same place as in the enum.
const AnimatedProperty<CText>& CText::property(TextTimer which)
{
    static const AnimatedProperty<CText> properties[] = {
        FadeChannel::row("getFadeTimer", "setFadeTimer"),
        // A path moves the text as well.
        {"getMoveTimer", "setMoveTimer", &MoveChannel::timer, &MoveChannel::seek,
         [](CText& t) { return MoveChannel::running(t) | t.bezier.progress.active; }},
        ScaleChannel::row("getScaleTimer", "setScaleTimer"),
        RotateChannel::row("getRotateTimer", "setRotateTimer"),
        {"getTransitionTimer", "setTransitionTimer",
         [](CText& t) { return FloatChannel::timer(t.transitionInterpolator); },
         [](CText& t, float ms)
         {
             // Sprites run their own transitions, so the seek reaches each of them as well as the
             // text's clock.
             FloatChannel::seek(t.transitionInterpolator, ms);
             for (CSpriteList* sprite : t.glyphSprites)
                 sprite->setTimer(SpriteTimer::Transition, ms);
         },
         [](CText& t) { return FloatChannel::running(t.transitionInterpolator); }},
        {"getShakeTimer", "setShakeTimer",
         [](CText& t) { return t.shakeEffect ? t.shakeEffect->getTimer() : 0.0f; },
         [](CText& t, float ms)
         {
             // Seeks are held between 0 and the effect's duration; with no shake, reading gives 0
             // and seeking does nothing.
             if (t.shakeEffect)
                 t.shakeEffect->setTimer(std::clamp(ms, 0.0f, t.shakeEffect->getDuration()));
         },
         [](CText& t) { return t.shakeEffect ? t.shakeEffect->isShaking() : 0u; }},
        {"getColorTimer", "setColorTimer", [](CText& t) { return t.getColorTimer(-1); },
         [](CText& t, float ms) { t.setColorTimer(-1, ms); },
         [](CText& t) { return anyCornerRunning(t.fontColorInterpolators); }},
        {"getTypingTimer", "setTypingTimer",
         [](CText& t) { return FloatChannel::timer(t.typingInterpolator); },
         [](CText& t, float ms)
         {
             // Seeking typing marks both glyphs and transform dirty.
             FloatChannel::seek(t.typingInterpolator, ms);
             t.glyphsDirty = t.transformDirty = 1;
         },
         [](CText& t) { return FloatChannel::running(t.typingInterpolator); }},
        PathChannel<&CText::spline>::row("getSplineTimer", "setSplineTimer",
                                         [](CText& t, float ms)
                                         {
                                             t.spline.setTimer(ms);
                                             // The text is put on the spline's new point after the
                                             // seek.
                                             t.standOnPath(t.spline.current);
                                         }),
        PathChannel<&CText::bezier>::row("getBezierTimer", "setBezierTimer",
                                         [](CText& t, float ms)
                                         {
                                             t.bezier.progress.setTime(ms);
                                             // Only progress is seeked, so evaluate recomputes the
                                             // point before the text stands on it.
                                             t.bezier.evaluate();
                                             t.standOnPath(t.bezier.current);
                                         }),
    };
    static_assert(std::size(properties) == size_t(TextTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

float CText::getColorTimer(int32_t corner) const
{
    return cornerTimer(fontColorInterpolators, corner);
}

float CText::getShadowColorTimer(int32_t corner) const
{
    return cornerTimer(shadowColorInterpolators, corner);
}

void CText::setColorTimer(int32_t corner, float t)
{
    // Only the font colour is marked dirty. Corner -1, as the colour row passes it, seeks all four
    // corners.
    seekCorners(fontColorInterpolators, corner, t);
    fontColorDirty = 1;
}

void CText::setShadowColorTimer(int32_t corner, float t)
{
    seekCorners(shadowColorInterpolators, corner, t);
    shadowColorDirty = 1;
}

} // namespace Orvane
