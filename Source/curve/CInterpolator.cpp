/*
 * Eases a float, Vector2D or Vector3D value once per frame. set primes an ease, and the inline
 * update calls advance. advance moves elapsed by the installed curve clock, evaluates the chosen
 * easing curve and calls finish at the end. A relaxed atomic counter records each start, so owners
 * comparing InterpolatorStarts() across frames can tell whether an idle group may have woken.
 */
#include "curve/CInterpolator.h"

#include "curve/CurveClock.h"

#include <algorithm>
#include <atomic>

namespace Orvane
{

namespace
{

// Relaxed ordering is enough: readers only compare the count, and nothing else is published
// through it.
std::atomic<uint32_t> starts{0};

void noteStart()
{
    starts.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

uint32_t InterpolatorStarts()
{
    return starts.load(std::memory_order_relaxed);
}

template <class T> T CInterpolator<T>::curveValue() const
{
    return easingCurve<T>(easing)(from, to, duration, elapsed);
}

template <class T> void CInterpolator<T>::finish()
{
    value = to;
    scaledValue = to * valueScale;
    active = 0;
}

template <class T>
void CInterpolator<T>::set(const T& start, const T& end, const uint32_t& durationMs, const int32_t& easingIndex)
{
    value = start;
    scaledValue = start * valueScale;
    from = start;
    to = end;
    frameStamp = 0;
    elapsed = 0.0f;
    duration = float(durationMs);
    easing = validEasing(easingIndex);
    // A zero duration lands on the end without calling a curve, which would give infinities or
    // NaN.
    if (duration == 0.0f)
    {
        finish();
        from = end;
    }
    else if (!(start == end))
    {
        active = 1;
        noteStart();
    }
}

template <class T> int CInterpolator<T>::advance()
{
    CurveFrame frame;
    if (readCurveClock(frame) && frame.milliTime != frameStamp)
    {
        // Example: frame speed 1 and timeScale 2 give 33.3 ms, which a 20 ms cap cuts to 20; a
        // negative cap allows no step at all.
        float step = frame.frameSpeed * MillisecondsPerFrame * timeScale;
        if (step < 0.0f)
            step = 0.0f;
        else
            step = std::min(step, std::max(frame.frameTimeCap, 0.0f));
        elapsed += step;
        frameStamp = frame.milliTime;
    }
    value = curveValue();
    scaledValue = value * valueScale;
    // Past the end, as with 980 + 33 against 1000, the value is set to the end and elapsed is
    // clamped to exactly 1000.
    if (elapsed >= duration)
    {
        finish();
        elapsed = duration;
    }
    return 1;
}

template <class T> void CInterpolator<T>::evaluate()
{
    if (active != 1)
        return;
    value = curveValue();
    scaledValue = value * valueScale;
}

template <class T> int CInterpolator<T>::complete()
{
    if (!active)
        return 0;
    finish();
    return 1;
}

template <class T> void CInterpolator<T>::setTime(float t)
{
    elapsed = t < 0.0f ? 0.0f : (t > duration ? duration : t);
    if (duration > 0.0f)
    {
        // Only a start from rest can wake an owner that found it idle; a seek of a running one (a ribbon
        // seeks its trail curves dozens of times a frame) counts nothing.
        if (active != 1)
            noteStart();
        active = 1;
    }
    evaluate();
}

template <class T> void CInterpolator<T>::noteStarted()
{
    noteStart();
}

template class CInterpolator<float>;
template class CInterpolator<Kavro::Vector2D>;
template class CInterpolator<Kavro::Vector3D>;

} // namespace Orvane
