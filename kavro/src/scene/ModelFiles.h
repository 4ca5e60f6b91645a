#pragma once

#include <kavro/Quaternion.h>
#include <kavro/Vector3D.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kavro
{

// The library's own model side files: motions (".anm") and morph targets. Layouts in kavro/README.md.

struct MotionVectorKey
{
    float frame = 0.0f;
    Vector3D value;
};

struct MotionRotationKey
{
    float frame = 0.0f;
    Quaternion value;
};

// How a part's keys join: straight (rotations along the shortest arc), held until the next key, or cubic
// Hermite curves through tangents the keys carry. Motion files join their keys straight.
enum class MotionInterpolation : uint8_t
{
    Linear,
    Step,
    CubicSpline
};

// Morph target weights of the mesh on a frame, width of them per key.
struct MotionWeights
{
    MotionInterpolation mode = MotionInterpolation::Linear;
    size_t width = 0;
    std::vector<float> frames;
    std::vector<float> values;
    // CubicSpline: per key its in-tangents, then its out-tangents (width each, weight per frame).
    std::vector<float> tangents;
};

// The keys of one frame (bone), named as in the model.
struct MotionTrack
{
    std::string frame;
    std::vector<MotionVectorKey> translations;
    std::vector<MotionRotationKey> rotations;
    std::vector<MotionVectorKey> scales;
    MotionInterpolation translationMode = MotionInterpolation::Linear;
    MotionInterpolation rotationMode = MotionInterpolation::Linear;
    MotionInterpolation scaleMode = MotionInterpolation::Linear;
    // CubicSpline: per key its in-tangent, then its out-tangent (value per frame).
    std::vector<Vector3D> translationTangents, scaleTangents;
    std::vector<Quaternion> rotationTangents;
    MotionWeights weights;
};

struct MotionClip
{
    float frameRate = 30.0f;
    uint32_t frameCount = 1;
    // The last frame when it falls between whole frames (a model file's animation ends at its last key);
    // negative: frameCount - 1.
    float end = -1.0f;
    std::vector<MotionTrack> tracks;

    float lastFrame() const { return end >= 0.0f ? end : float(frameCount - 1); }
};

// Position and normal deltas for every vertex of one named mesh.
struct MorphTargetFile
{
    std::string mesh;
    std::vector<Vector3D> positions;
    std::vector<Vector3D> normals;
};

// Readers of untrusted bytes: false (out unchanged) with the reason in error when the file is broken.
bool ReadMotionFile(const void* data, size_t size, MotionClip& out, std::string* error = nullptr);
bool ReadMorphFile(const void* data, size_t size, MorphTargetFile& out, std::string* error = nullptr);

// The bytes of a file the readers accept (the caller keeps to the limits the readers check).
std::vector<uint8_t> WriteMotionFile(const MotionClip& clip);
std::vector<uint8_t> WriteMorphFile(const MorphTargetFile& morph);

} // namespace Kavro
