/*
 * Checks that the compact interpolator keeps exactly the same state as the full interpolator under
 * every operation, for float, Vector2D and Vector3D. A seeded generator drives 300 runs of 40
 * random steps, each run on a fresh pair of interpolators. After every step all fields are
 * compared bit for bit. The recorded step names go into the failure message so a diverging run can
 * be read back. A second test covers the rest state and checks that a copy is independent.
 */
#include "curve/CCompactInterpolator.h"

#include "CurveTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace Orvane;
using Kavro::Vector2D;
using Kavro::Vector3D;

namespace
{

template <class T> bool sameBits(const T& a, const T& b)
{
    // memcmp compares raw bytes, so 0.0 and −0.0 differ and NaNs match only with the same payload,
    // which operator== cannot tell apart.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every field of the compact interpolator against the full one's, bit for bit.
template <class T> ::testing::AssertionResult sameState(const CInterpolator<T>& full, const CCompactInterpolator<T>& compact)
{
    // easing, active and frameStamp are compared with ==. The floating fields are compared by
    // their bits.
    const bool same = sameBits(full.duration, compact.duration()) && sameBits(full.elapsed, compact.elapsed()) &&
                      full.frameStamp == compact.frameStamp() && sameBits(full.from, compact.from()) &&
                      sameBits(full.to, compact.to()) && sameBits(full.scaledValue, compact.scaledValue()) &&
                      sameBits(full.value, compact.value()) && full.easing == compact.easing() &&
                      full.active == compact.active() && sameBits(full.valueScale, compact.valueScale()) &&
                      sameBits(full.timeScale, compact.timeScale());
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "duration " << full.duration << "/" << compact.duration() << ", elapsed "
                                         << full.elapsed << "/" << compact.elapsed() << ", active " << full.active
                                         << "/" << compact.active() << ", easing " << full.easing << "/"
                                         << compact.easing() << ", bits from " << sameBits(full.from, compact.from())
                                         << " to " << sameBits(full.to, compact.to()) << " value "
                                         << sameBits(full.value, compact.value()) << " scaled "
                                         << sameBits(full.scaledValue, compact.scaledValue()) << " scales "
                                         << sameBits(full.valueScale, compact.valueScale())
                                         << sameBits(full.timeScale, compact.timeScale()) << " stamp "
                                         << full.frameStamp << "/" << compact.frameStamp();
}

float pick(std::mt19937& random)
{
    // The pool mixes signed zeros, NaNs and infinity with ordinary values, so each operation meets
    // these edge cases.
    static const float values[] = {0.0f,   -0.0f, 1.0f, -3.5f, 0.25f, 100.0f, std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), std::numeric_limits<float>::signaling_NaN()};
    return values[random() % std::size(values)];
}

template <class T> T pickValue(std::mt19937& random);
template <> float pickValue<float>(std::mt19937& random)
{
    return pick(random);
}
template <> Vector2D pickValue<Vector2D>(std::mt19937& random)
{
    return {pick(random), pick(random)};
}
template <> Vector3D pickValue<Vector3D>(std::mt19937& random)
{
    return {pick(random), pick(random), pick(random)};
}

// What an owner of a full interpolator writes where the compact one has place and setValueScale.
template <class T> void placeInFull(CInterpolator<T>& full, const T& v)
{
    // scaledValue is recomputed from the new value at the current valueScale.
    full.value = v;
    full.scaledValue = v * full.valueScale;
}

template <class T> class CompactInterpolator : public ::testing::Test
{
protected:
    // Random runs of every operation on both kinds side by side; the state must agree after each step.
    void runSequences()
    {
        // A fixed seed makes every run repeatable.
        std::mt19937 random(20250520);
        for (int run = 0; run < 300; ++run)
        {
            CInterpolator<T> full;
            CCompactInterpolator<T> compact;
            std::string steps;
            for (int step = 0; step < 40; ++step)
            {
                applyRandomStep(random, full, compact, steps);
                ASSERT_TRUE(sameState(full, compact)) << "run " << run << ": " << steps;
            }
        }
    }

    void applyRandomStep(std::mt19937& random, CInterpolator<T>& full, CCompactInterpolator<T>& compact,
                         std::string& steps)
    {
        // Half of the duration entries are 0, so zero-duration sets come up often. The easings
        // include values that set does not keep.
        static const uint32_t durations[] = {0u, 0u, 0u, 16u, 50u, 400u};
        static const int32_t easings[] = {0, 3, 60, 61, -2};
        // Remainders 0–2 set, 3–4 update, 5 seeks, 6 completes and evaluates, 7 places, 8 sets the
        // value scale and 9 sets the time scale.
        switch (random() % 10)
        {
        case 0:
        case 1:
        case 2: {
            // When random() % 3 is 0, b equals a, giving equal ends.
            const T a = pickValue<T>(random), b = random() % 3 ? pickValue<T>(random) : a;
            const uint32_t d = durations[random() % std::size(durations)];
            const int32_t e = easings[random() % std::size(easings)];
            full.set(a, b, d, e);
            compact.set(a, b, d, e);
            steps += "set(" + std::to_string(d) + "," + std::to_string(e) + ") ";
            break;
        }
        case 3:
        case 4:
            // Advances the app clock by 16 or 33 ms before both updates, so they see the same
            // time.
            app.frame(random() % 2 ? 16 : 33);
            EXPECT_EQ(full.update(), compact.update());
            steps += "update ";
            break;
        case 5: {
            const float t = random() % 2 ? pick(random) : float(random() % 500);
            full.setTime(t);
            compact.setTime(t);
            steps += "setTime ";
            break;
        }
        case 6:
            EXPECT_EQ(full.complete(), compact.complete());
            full.evaluate();
            compact.evaluate();
            steps += "complete+evaluate ";
            break;
        case 7: {
            // Half the time the current value is placed again unchanged.
            const T v = random() % 2 ? full.value : pickValue<T>(random);
            placeInFull(full, v);
            compact.place(v);
            steps += "place ";
            break;
        }
        case 8: {
            // Not NaN: a NaN times a NaN keeps either payload, as the compiler orders the operands.
            const float picked = pick(random);
            // Half the time, and whenever the picked value is NaN, the scale is 1.0.
            const float s = random() % 2 || std::isnan(picked) ? 1.0f : picked;
            full.valueScale = s;
            full.scaledValue = full.value * s;
            compact.setValueScale(s);
            steps += "valueScale ";
            break;
        }
        default: {
            const float s = random() % 2 ? 1.0f : 0.5f;
            full.timeScale = s;
            compact.setTimeScale(s);
            steps += "timeScale ";
            break;
        }
        }
    }

    OrvaneTest::CurveTestApp app;
};

using Kinds = ::testing::Types<float, Vector2D, Vector3D>;
TYPED_TEST_SUITE(CompactInterpolator, Kinds);

TYPED_TEST(CompactInterpolator, AgreesWithTheFullInterpolatorAfterEveryOperation)
{
    this->runSequences();
}

TYPED_TEST(CompactInterpolator, RestsAfterAZeroDurationSetAndCopiesDeeply)
{
    std::mt19937 random(7);
    CCompactInterpolator<TypeParam> a;
    EXPECT_TRUE(a.atRest());
    a.set(TypeParam{}, pickValue<TypeParam>(random), 300u, 5);
    EXPECT_FALSE(a.atRest());
    // b is a copy; seeking it below must leave a's elapsed untouched.
    CCompactInterpolator<TypeParam> b = a;
    b.setTime(150.0f);
    EXPECT_EQ(a.elapsed(), 0.0f);
    EXPECT_EQ(b.elapsed(), 150.0f);
    a.set(TypeParam{}, TypeParam{}, 0u, 7);
    // A duration of 0 leaves the interpolator at rest but still stores easing 7.
    EXPECT_TRUE(a.atRest());
    EXPECT_EQ(a.easing(), 7);
}

} // namespace
