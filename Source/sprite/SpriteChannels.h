#pragma once

#include "curve/AnimatedChannel.h"
#include "curve/AnimatedProperty.h"
#include "sprite/CSprite.h"

// The sprite's animated properties that one interpolator holds, each declared once: the sprite's verbs
// ease them and its property rows read and seek their timers through these declarations.
namespace Orvane::SpriteChannels
{

// What a sprite must have before a property's timer is read or seeked; without it a read answers 0 and a
// seek does nothing (and makes no effect block).
enum class SpriteNeeds : uint8_t
{
    Nothing,
    // The textured quad.
    TexturedQuad,
    // The textured or the colour quad.
    AnyQuad,
};

// Where the interpolator is read, where it is changed (the effect block made on first change), the
// change mark a change raises, and what a timer seek and a timer read need.
template <class I> struct SpriteChannel
{
    const I& (*read)(const CSprite&);
    I& (*edit)(CSprite&);
    void (*mark)(CSprite&);
    SpriteNeeds seekNeeds = SpriteNeeds::Nothing;
    SpriteNeeds readNeeds = SpriteNeeds::Nothing;
};

inline bool meets(CSprite& s, SpriteNeeds needs)
{
    switch (needs)
    {
    case SpriteNeeds::TexturedQuad:
        return s.sceneSprite != nullptr;
    case SpriteNeeds::AnyQuad:
        return s.hasSceneObject() != 0;
    case SpriteNeeds::Nothing:
        break;
    }
    return true;
}

// Eases the property from where it stands to target.
template <class I, class T>
void animate(const SpriteChannel<I>& channel, CSprite& s, const T& target, uint32_t ms, EasingKind easing)
{
    ChannelOf<I>::ease(channel.edit(s), target, ms, easing);
    channel.mark(s);
}

template <const auto& Channel> float timerOf(CSprite& s)
{
    return meets(s, Channel.readNeeds)
               ? ChannelOf<std::remove_cvref_t<decltype(Channel.read(s))>>::timer(Channel.read(s))
               : 0.0f;
}

template <const auto& Channel> void seekTo(CSprite& s, float t)
{
    if (!meets(s, Channel.seekNeeds)) return;
    auto& interpolator = Channel.edit(s);
    ChannelOf<std::remove_cvref_t<decltype(interpolator)>>::seek(interpolator, t);
    Channel.mark(s);
}

template <const auto& Channel> uint32_t runningOf(CSprite& s)
{
    return ChannelOf<std::remove_cvref_t<decltype(Channel.read(s))>>::running(Channel.read(s));
}

// The property row of a channel.
template <const auto& Channel>
constexpr AnimatedProperty<CSprite> row(const char* getTimerName, const char* setTimerName)
{
    return {getTimerName, setTimerName, &timerOf<Channel>, &seekTo<Channel>, &runningOf<Channel>};
}

// Change marks.
inline void markGeometry(CSprite& s)
{
    s.dirty = 1;
}

using Effects = CSprite::EffectState;

// A channel in the effect block: read from the block (or its starting values), changed in the sprite's own.
template <class I, I Effects::*Member, uint32_t Effects::*Mark>
constexpr SpriteChannel<I> effectChannel(SpriteNeeds needs = SpriteNeeds::Nothing,
                                         SpriteNeeds readNeeds = SpriteNeeds::Nothing)
{
    return {[](const CSprite& s) -> const I& { return s.readEffects().*Member; },
            [](CSprite& s) -> I& { return s.editEffects().*Member; },
            [](CSprite& s) { s.editEffects().*Mark = 1; }, needs, readNeeds};
}

template <CSprite::ColorEffect Which> constexpr SpriteChannel<CInterpolator<float>> colourEffectChannel()
{
    return {[](const CSprite& s) -> const CInterpolator<float>&
            { return s.readEffects().colorEffect[Which]; },
            [](CSprite& s) -> CInterpolator<float>& { return s.editEffects().colorEffect[Which]; },
            [](CSprite& s) { s.editEffects().colorEffectDirty[Which] = 1; }};
}

template <CSprite::Blur Effects::*Which> constexpr SpriteChannel<CInterpolator<float>> blurChannel()
{
    return {[](const CSprite& s) -> const CInterpolator<float>& { return (s.readEffects().*Which).power; },
            [](CSprite& s) -> CInterpolator<float>& { return (s.editEffects().*Which).power; },
            [](CSprite& s) { (s.editEffects().*Which).dirty = 1; }, SpriteNeeds::TexturedQuad,
            SpriteNeeds::TexturedQuad};
}

template <class I, I CSprite::*Member> constexpr SpriteChannel<I> motionChannel()
{
    return {[](const CSprite& s) -> const I& { return s.*Member; },
            [](CSprite& s) -> I& { return s.*Member; }, &markGeometry};
}

inline constexpr auto fade = motionChannel<CCompactInterpolator<float>, &CSprite::opacity>();
inline constexpr auto move = motionChannel<CCompactInterpolator<Kavro::Vector3D>, &CSprite::position>();
inline constexpr auto scale = motionChannel<CCompactInterpolator<Kavro::Vector2D>, &CSprite::scaling>();
inline constexpr auto rotate = motionChannel<CCompactInterpolator<Kavro::Vector3D>, &CSprite::rotation>();
inline constexpr SpriteChannel<CInterpolator<float>> transition =
    effectChannel<CInterpolator<float>, &Effects::transitionValue, &Effects::transitionDirty>(
        SpriteNeeds::AnyQuad);
// Its seek marks the geometry; the verb wakes the effects instead.
inline constexpr SpriteChannel<CInterpolator<Kavro::Vector2D>> scroll = {
    [](const CSprite& s) -> const CInterpolator<Kavro::Vector2D>& { return s.readEffects().scrollSpeed; },
    [](CSprite& s) -> CInterpolator<Kavro::Vector2D>& { return s.editEffects().scrollSpeed; }, &markGeometry};
inline constexpr auto colorBalance =
    effectChannel<CInterpolator<Kavro::Vector3D>, &Effects::colorBalance, &Effects::colorBalanceDirty>();
inline constexpr auto colorHue = colourEffectChannel<CSprite::Hue>();
inline constexpr auto colorSaturation = colourEffectChannel<CSprite::Saturation>();
inline constexpr auto colorBrightness = colourEffectChannel<CSprite::Brightness>();
inline constexpr auto colorGlow = colourEffectChannel<CSprite::Glow>();
inline constexpr auto negaposiPower = colourEffectChannel<CSprite::Negaposi>();
inline constexpr auto monochromePower = colourEffectChannel<CSprite::Monochrome>();
inline constexpr auto shadingPower = colourEffectChannel<CSprite::Shading>();
inline constexpr auto radialBlur = blurChannel<&Effects::radialBlur>();
inline constexpr auto directionalBlur = blurChannel<&Effects::directionalBlur>();
// The movie hears every change of its level at once.
inline constexpr SpriteChannel<CInterpolator<float>> volume = {
    [](const CSprite& s) -> const CInterpolator<float>& { return s.readEffects().volume; },
    [](CSprite& s) -> CInterpolator<float>& { return s.editEffects().volume; },
    [](CSprite& s) { s.applyVolume(); }};
inline constexpr auto colorLevel =
    effectChannel<CInterpolator<Kavro::Vector3D>, &Effects::colorLevel, &Effects::colorLevelDirty>();

} // namespace Orvane::SpriteChannels
