#pragma once

#include "curve/CCompactInterpolator.h"
#include "curve/CInterpolator.h"
#include "curve/Easing.h"

#include <cstdint>

namespace Orvane
{

// What every owner of an animated value of type T does with it, whichever interpolator holds it (a
// CInterpolator<T>, or a CCompactInterpolator<T> for owners that keep many at rest): ease it to a target,
// read it, read and seek its timer, ask whether it runs. Owners declare their properties once over these.
template <class T> struct AnimatedChannel
{
    using Full = CInterpolator<T>;
    using Compact = CCompactInterpolator<T>;

    static const T& value(const Full& i) { return i.value; }
    static T value(const Compact& i) { return i.value(); }
    static const T& get(const Full& i) { return i.scaledValue; }
    static T get(const Compact& i) { return i.scaledValue(); }
    static float timer(const Full& i) { return i.elapsed; }
    static float timer(const Compact& i) { return i.elapsed(); }
    static float duration(const Full& i) { return i.duration; }
    static float duration(const Compact& i) { return i.duration(); }
    static uint32_t running(const Full& i) { return i.active; }
    static uint32_t running(const Compact& i) { return i.active(); }

    // From where the value stands (unscaled) to target over ms milliseconds.
    template <class I> static void ease(I& i, const T& target, uint32_t ms, EasingKind easing)
    {
        i.set(value(i), target, ms, int32_t(easing));
    }
    // The timer moves to t clamped to the duration; a finished ease comes back to life.
    template <class I> static void seek(I& i, float t) { i.setTime(t); }
};

// The channel of an interpolator type.
template <class I> struct AnimatedValue;
template <class T> struct AnimatedValue<CInterpolator<T>>
{
    using type = T;
};
template <class T> struct AnimatedValue<CCompactInterpolator<T>>
{
    using type = T;
};
template <class I> using ChannelOf = AnimatedChannel<typename AnimatedValue<I>::type>;

// Seeks interpolators that run together to one time: t clamped once against the first one's duration,
// then each seeked with it (each clamping again to its own duration).
template <class First, class... Rest> void seekTogether(float t, First& first, Rest&... rest)
{
    const float duration = first.duration;
    const float at = t < 0.0f ? 0.0f : (t > duration ? duration : t);
    first.setTime(at);
    (rest.setTime(at), ...);
}

} // namespace Orvane
