/*
 * Holds the out-of-line parts of the compact interpolator: deep copying, promotion from the
 * resting state into a full CInterpolator, and the paths of set, place and the scale setters that
 * decide whether it may stay at rest. The inline fast path in the header handles zero-duration
 * sets while at rest. Everything else comes here, and either drops back to rest or works on the
 * full interpolator.
 */
#include "curve/CCompactInterpolator.h"

#include <cstring>

namespace Orvane
{

namespace
{
// Bit for bit: a placed -0 or another NaN is not the value at rest.
template <class T> bool sameBits(const T& a, const T& b)
{
    // Comparing bytes tells +0 from -0 and treats two NaNs as equal only when their bits match.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

// Each copy gets its own full interpolator, since the unique_ptr cannot be shared.
template <class T>
CCompactInterpolator<T>::CCompactInterpolator(const CCompactInterpolator& other)
    : moving(other.moving ? std::make_unique<CInterpolator<T>>(*other.moving) : nullptr),
      restValue(other.restValue), restEasing(other.restEasing)
{
}

template <class T> CCompactInterpolator<T>& CCompactInterpolator<T>::operator=(const CCompactInterpolator& other)
{
    if (this != &other)
        *this = CCompactInterpolator(other);
    return *this;
}

template <class T> CInterpolator<T>& CCompactInterpolator<T>::full()
{
    if (!moving)
    {
        moving = std::make_unique<CInterpolator<T>>();
        // Seeding the value fields and the easing from the resting state makes the new full
        // interpolator read exactly as the compact one did.
        moving->from = restValue;
        moving->to = restValue;
        moving->value = restValue;
        moving->scaledValue = restValue;
        moving->easing = restEasing;
    }
    return *moving;
}

template <class T>
void CCompactInterpolator<T>::setMoving(const T& start, const T& end, const uint32_t& durationMs, const int32_t& easingIndex)
{
    // CInterpolator::set with no duration lands on end, inactive, with from = to = end and no time,
    // whatever it stood at before: the resting state, when the scales are 1.
    const bool unitScales = !moving || (sameBits(moving->valueScale, 1.0f) && sameBits(moving->timeScale, 1.0f));
    // A scale other than 1 keeps the full interpolator even for a zero-duration set. With
    // valueScale 2, dropping to rest would lose the scale.
    if (durationMs != 0 || !unitScales || HasSignallingNaN(end))
    {
        full().set(start, end, durationMs, easingIndex);
        return;
    }
    // Drops back to rest and frees the full interpolator.
    moving.reset();
    restValue = end;
    restEasing = int8_t(validEasing(easingIndex));
}

template <class T> void CCompactInterpolator<T>::place(const T& v)
{
    // Placing the resting value itself, bit for bit, changes nothing, so no promotion is needed.
    if (!moving && sameBits(v, restValue))
        return;
    CInterpolator<T>& f = full();
    f.value = v;
    // Recomputed so that scaledValue stays value × valueScale.
    f.scaledValue = v * f.valueScale;
}

template <class T> void CCompactInterpolator<T>::setValueScale(float s)
{
    if (!moving && sameBits(s, 1.0f))
        return;
    CInterpolator<T>& f = full();
    f.valueScale = s;
    f.scaledValue = f.value * s;
}

template <class T> void CCompactInterpolator<T>::setTimeScale(float s)
{
    if (!moving && sameBits(s, 1.0f))
        return;
    full().timeScale = s;
}

// These three types match the extern declarations in the header and are the only ones built.
template class CCompactInterpolator<float>;
template class CCompactInterpolator<Kavro::Vector2D>;
template class CCompactInterpolator<Kavro::Vector3D>;

} // namespace Orvane
