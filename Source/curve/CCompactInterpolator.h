#pragma once

#include "curve/CInterpolator.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace Orvane
{

// A CInterpolator for owners that keep tens of thousands of them and leave nearly all at rest. At rest
// (as made, and after every zero-duration set while both scales are 1) it keeps only its value and curve
// index, and answers the other fields as the full interpolator stands then: from = to = value, no
// duration, no elapsed time, scales of 1. Anything else (an ease, a seek, a value placed by its owner,
// another scale, a signalling NaN) moves it into a full CInterpolator of its own, which does the work from then on, until
// a zero-duration set finds both scales at 1 again. Through the accessors the state is the full
// interpolator's, bit for bit, at every step.
// A component that a multiplication would quiet, so that the scaled value differs from the value.
template <class T> bool HasSignallingNaN(const T& v)
{
    uint32_t bits[sizeof(T) / 4];
    std::memcpy(bits, &v, sizeof bits);
    for (uint32_t b : bits)
        if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x003FFFFFu) != 0 && !(b & 0x00400000u))
            return true;
    return false;
}

template <class T> class CCompactInterpolator
{
public:
    CCompactInterpolator() = default;
    CCompactInterpolator(const CCompactInterpolator& other);
    CCompactInterpolator& operator=(const CCompactInterpolator& other);
    CCompactInterpolator(CCompactInterpolator&&) noexcept = default;
    CCompactInterpolator& operator=(CCompactInterpolator&&) noexcept = default;

    // As CInterpolator's. A value set at once while at rest stays at rest: that case is here, so that the
    // many such sets of a frame make no call.
    void set(const T& start, const T& end, const uint32_t& durationMs, const int32_t& easingIndex)
    {
        if (!moving && durationMs == 0 && !HasSignallingNaN(end))
        {
            restValue = end;
            restEasing = int8_t(validEasing(easingIndex));
            return;
        }
        setMoving(start, end, durationMs, easingIndex);
    }
    int update() { return moving ? moving->update() : 0; }
    void evaluate()
    {
        if (moving)
            moving->evaluate();
    }
    int complete() { return moving ? moving->complete() : 0; }
    void setTime(float t) { full().setTime(t); }

    // value := v, and the scaled value with it, as an owner that places the value itself does.
    void place(const T& v);
    // valueScale := s, and the scaled value with it.
    void setValueScale(float s);
    void setTimeScale(float s);

    bool atRest() const { return !moving; }
    T value() const { return moving ? moving->value : restValue; }
    // At rest the value holds no signalling NaN, so scaling it by 1 would give it back unchanged.
    T scaledValue() const { return moving ? moving->scaledValue : restValue; }
    T from() const { return moving ? moving->from : restValue; }
    T to() const { return moving ? moving->to : restValue; }
    float duration() const { return moving ? moving->duration : 0.0f; }
    float elapsed() const { return moving ? moving->elapsed : 0.0f; }
    uint32_t frameStamp() const { return moving ? moving->frameStamp : 0; }
    int32_t easing() const { return moving ? moving->easing : restEasing; }
    uint32_t active() const { return moving ? moving->active : 0; }
    float valueScale() const { return moving ? moving->valueScale : 1.0f; }
    float timeScale() const { return moving ? moving->timeScale : 1.0f; }

private:
    // set with a full interpolator, a duration or a signalling NaN.
    void setMoving(const T& start, const T& end, const uint32_t& durationMs, const int32_t& easingIndex);
    // The full interpolator, made from the resting state when there is none yet.
    CInterpolator<T>& full();

    std::unique_ptr<CInterpolator<T>> moving;
    T restValue{};
    // A valid curve index (0..60).
    int8_t restEasing = 0;
};

// A value set at once: from = to = c, no duration.
template <class T> void setAt(CCompactInterpolator<T>& interpolator, const T& value)
{
    interpolator.set(value, value, 0u, 0);
}

extern template class CCompactInterpolator<float>;
extern template class CCompactInterpolator<Kavro::Vector2D>;
extern template class CCompactInterpolator<Kavro::Vector3D>;

} // namespace Orvane
