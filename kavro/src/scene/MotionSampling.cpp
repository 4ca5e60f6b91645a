/*
 * Turns keyframed motion into a frame's local transform. Each track part (translation, scale,
 * rotation) and each weights curve is located by a binary search over key frames. The value is
 * then held (step), joined linearly or slerped, or joined with cubic Hermite weights when two
 * tangents come per key. FramePose carries the sampled scale, rotation and translation, converts
 * to and from a row-vector matrix, and mixes two poses in Blend. SampleTrack writes only the parts
 * a track has keys for, so the pose passed in supplies the rest.
 */
#include "scene/MotionSampling.h"

#include <algorithm>

namespace Kavro
{

Matrix4x4 FramePose::matrix() const
{
    // Each of rows 0 to 2 is multiplied by one scale component. With row vectors this equals scale
    // times rotation, so scale applies first.
    Matrix4x4 m = rotation.ToMatrix();
    for (int c = 0; c < 3; ++c)
    {
        m.m[0][c] *= scale.x;
        m.m[1][c] *= scale.y;
        m.m[2][c] *= scale.z;
    }
    // With row vectors the translation sits in the fourth row.
    m._41 = translation.x, m._42 = translation.y, m._43 = translation.z;
    return m;
}

FramePose FramePose::FromMatrix(const Matrix4x4& local)
{
    FramePose pose;
    Matrix4x4 rotation;
    // The out-parameters receive scale and translation directly, while rotation comes back as a
    // matrix and is turned into a quaternion below.
    local.Dissolution(&pose.scale, &rotation, &pose.translation);
    pose.rotation.FromMatrix(rotation);
    // Normalised so that rotations recovered from a matrix are unit length before Slerp uses them.
    pose.rotation.Normalize();
    return pose;
}

FramePose FramePose::Blend(const FramePose& a, const FramePose& b, float t)
{
    // Out-of-range t returns an endpoint unchanged, so 1.5 gives b and -0.2 gives a without
    // extrapolating.
    if (t >= 1.0f)
        return b;
    if (t <= 0.0f)
        return a;
    return {Vector3D::Lerp(a.translation, b.translation, t), Quaternion::Slerp(a.rotation, b.rotation, t),
            Vector3D::Lerp(a.scale, b.scale, t)};
}

namespace
{

// The index of the last key at or before frame (0 before the first), and the fraction towards the next.
template <typename Key> std::pair<size_t, float> locate(const std::vector<Key>& keys, float frame)
{
    // upper_bound finds the first key strictly after frame. With keys at 0, 10 and 20, frame 15
    // stops at 20, giving i = 1 and t = (15 - 10) / 10 = 0.5. Frame 25 runs past the end and
    // yields the last key with t = 0. Callers must pass non-empty keys, because they index keys[i]
    // even in the before-first case.
    const auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                        [](float f, const Key& key) { return f < key.frame; });
    if (after == keys.begin())
        return {0, 0.0f};
    const size_t i = size_t(after - keys.begin()) - 1;
    // On the last key there is no next key to move towards, so the key is held.
    if (i + 1 >= keys.size())
        return {i, 0.0f};
    const float span = keys[i + 1].frame - keys[i].frame;
    // A non-positive span gives t = 0 and holds key i rather than dividing by it.
    return {i, span > 0.0f ? (frame - keys[i].frame) / span : 0.0f};
}

// The cubic Hermite weights of the start value, its out-tangent, the end value and its in-tangent at t.
struct Hermite
{
    float p0, m0, p1, m1;
    // These are the standard Hermite basis weights. The tangent weights are multiplied by the key
    // interval because tangents are scaled to the frame axis. At t = 0.5 the weights are p0 = p1 =
    // 0.5, m0 = 0.125 * span and m1 = -0.125 * span.
    Hermite(float t, float span)
    {
        const float t2 = t * t, t3 = t2 * t;
        p0 = 2.0f * t3 - 3.0f * t2 + 1.0f, m0 = (t3 - 2.0f * t2 + t) * span;
        p1 = -2.0f * t3 + 3.0f * t2, m1 = (t3 - t2) * span;
    }
};

template <typename Key> float spanAfter(const std::vector<Key>& keys, size_t i)
{
    return keys[i + 1].frame - keys[i].frame;
}

// Tangents that do not come two per key are not used: such keys join straight.
template <typename Key, typename Value>
bool cubic(MotionInterpolation mode, const std::vector<Key>& keys, const std::vector<Value>& tangents)
{
    // Tangents are laid out two per key, in-tangent first. Three keys therefore need six, and the
    // out-tangent of key i sits at 2i + 1.
    return mode == MotionInterpolation::CubicSpline && tangents.size() == 2 * keys.size();
}

Vector3D sample(const std::vector<MotionVectorKey>& keys, MotionInterpolation mode, const std::vector<Vector3D>& tangents,
                float frame)
{
    const auto [i, t] = locate(keys, frame);
    // The negated test also holds the key when t is NaN. Step mode always holds the earlier key.
    if (!(t > 0.0f) || mode == MotionInterpolation::Step)
        return keys[i].value;
    if (!cubic(mode, keys, tangents))
        return Vector3D::Lerp(keys[i].value, keys[i + 1].value, t);
    const Hermite h(t, spanAfter(keys, i));
    // The weights mix key i's out-tangent (2i + 1) with key i+1's in-tangent (2i + 2).
    return keys[i].value * h.p0 + tangents[2 * i + 1] * h.m0 + keys[i + 1].value * h.p1 + tangents[2 * i + 2] * h.m1;
}

Quaternion scaled(const Quaternion& q, float f)
{
    return {q.x * f, q.y * f, q.z * f, q.w * f};
}

Quaternion sample(const std::vector<MotionRotationKey>& keys, MotionInterpolation mode,
                  const std::vector<Quaternion>& tangents, float frame)
{
    const auto [i, t] = locate(keys, frame);
    if (!(t > 0.0f) || mode == MotionInterpolation::Step)
        return keys[i].value;
    if (!cubic(mode, keys, tangents))
        return Quaternion::Slerp(keys[i].value, keys[i + 1].value, t);
    const Hermite h(t, spanAfter(keys, i));
    const Quaternion q = Quaternion::Add(Quaternion::Add(scaled(keys[i].value, h.p0), scaled(tangents[2 * i + 1], h.m0)),
                                         Quaternion::Add(scaled(keys[i + 1].value, h.p1), scaled(tangents[2 * i + 2], h.m1)));
    // The Hermite sum of quaternions is not unit length, so it is normalised. A zero-length sum
    // falls back to the earlier key instead of dividing by zero.
    return q.LengthSq() > 0.0f ? q.GetNormalize() : keys[i].value;
}

} // namespace

void SampleTrack(const MotionTrack& track, float frame, FramePose& pose)
{
    // Parts are checked for keys first, because sample cannot handle an empty key list.
    if (!track.translations.empty())
        pose.translation = sample(track.translations, track.translationMode, track.translationTangents, frame);
    if (!track.scales.empty())
        pose.scale = sample(track.scales, track.scaleMode, track.scaleTangents, frame);
    if (!track.rotations.empty())
        pose.rotation = sample(track.rotations, track.rotationMode, track.rotationTangents, frame);
}

bool SampleWeights(const MotionWeights& curve, float frame, std::vector<float>& out)
{
    // Values form n rows of w floats, with key i's row at i * w. Tangents form 2n rows in the same
    // in/out order as track tangents.
    const size_t n = curve.frames.size(), w = curve.width;
    // A size mismatch is refused along with empty curves, so every row index used below stays
    // within the values.
    if (n == 0 || w == 0 || curve.values.size() != n * w)
        return false;
    out.resize(w);
    const auto after = std::upper_bound(curve.frames.begin(), curve.frames.end(), frame);
    const size_t i = after == curve.frames.begin() ? 0 : size_t(after - curve.frames.begin()) - 1;
    const float span = i + 1 < n ? curve.frames[i + 1] - curve.frames[i] : 0.0f;
    // Requiring frame > frames[i] gives t = 0 before the first key, where i is 0 but the frame
    // lies below it, so the first row is held.
    const float t = span > 0.0f && frame > curve.frames[i] ? (frame - curve.frames[i]) / span : 0.0f;
    const float* a = &curve.values[i * w];
    if (!(t > 0.0f) || curve.mode == MotionInterpolation::Step)
    {
        std::copy(a, a + w, out.begin());
        return true;
    }
    // Only reached with t > 0, which needs i + 1 < n, so row b exists.
    const float* b = a + w;
    if (curve.mode == MotionInterpolation::CubicSpline && curve.tangents.size() == 2 * n * w)
    {
        const Hermite h(t, span);
        const float* outTangent = &curve.tangents[(2 * i + 1) * w];
        const float* inTangent = &curve.tangents[(2 * i + 2) * w];
        for (size_t k = 0; k < w; ++k)
            out[k] = a[k] * h.p0 + outTangent[k] * h.m0 + b[k] * h.p1 + inTangent[k] * h.m1;
        return true;
    }
    // Linear blend per weight, used when tangents are absent or the wrong size.
    for (size_t k = 0; k < w; ++k)
        out[k] = a[k] + (b[k] - a[k]) * t;
    return true;
}

} // namespace Kavro
