/*
 * Builds the in-memory model fixtures that the scene tests load, plus helpers that reshape their
 * glTF output. The builders fill a ModelFixture with frames, materials, textures, meshes, morphs
 * and animations, using vertex, ribbon and AddFace to lay down triangles with matching normals and
 * texture coordinates. WriteModelFixtureText sends a fixture through WriteModelFixture, lets a
 * callback alter the tinygltf model, and returns it as glTF text. NarrowAccessors edits such a
 * model in place: it re-encodes the first primitive's accessors in other component types, strides
 * and offsets, or splits that primitive in two.
 */
#include "ModelFixtures.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace OrvaneTest
{

using namespace Kavro;

namespace
{

// Full weight goes on joint slot 0, and the normal faces -z. The texture coordinates follow
// position: x from -0.5 to 0.5 gives u from 0 to 1, and y from 0 to 5 gives v from 0 to 1.
FixtureVertex vertex(float x, float y, uint16_t joint)
{
    FixtureVertex v;
    v.position = {x, y, 0.0f};
    v.normal = {0.0f, 0.0f, -1.0f};
    v.u = x + 0.5f;
    v.v = y / 5.0f;
    v.joints[0] = joint;
    v.weights[0] = 1.0f;
    return v;
}

// A ribbon of quads along y, each row on the joint its height gives.
void ribbon(FixtureMesh& mesh, float from, float to, int rows, uint16_t lowJoint, uint16_t highJoint, float split)
{
    const uint32_t base = uint32_t(mesh.vertices.size());
    // Lays rows + 1 left/right vertex pairs at evenly spaced heights. A pair below split goes on
    // lowJoint and the rest on highJoint.
    for (int r = 0; r <= rows; ++r)
    {
        const float y = from + (to - from) * float(r) / float(rows);
        const uint16_t joint = y < split ? lowJoint : highJoint;
        mesh.vertices.push_back(vertex(-0.5f, y, joint));
        mesh.vertices.push_back(vertex(0.5f, y, joint));
    }
    for (int r = 0; r < rows; ++r)
    {
        const uint32_t a = base + uint32_t(r) * 2;
        // Each row makes two triangles from its pair at a and the pair above at a + 2; 8 rows give
        // 18 vertices and 48 indices.
        mesh.indices.insert(mesh.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
}

} // namespace

ModelFixture ArmFixture()
{
    ModelFixture f;
    f.name = "arm model";
    f.frames = {{"root", -1, {0, 0, 0}, {}, {1, 1, 1}},
                {"upper", 0, {0, 1, 0}, {}, {1, 1, 1}},
                {"lower", 1, {0, 2, 0}, {}, {1, 1, 1}},
                {"head", 0, {0, 6, 1}, Quaternion::GetRotationAxis({0, 1, 0}, 30.0f), {1, 1, 1}}};
    f.textures = {{"skin.png", 2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}}};
    f.materials = {{"skin", {1, 1, 1, 1}, 0}, {"cloth", {1, 0, 0, 1}, -1}};

    FixtureMesh arm;
    arm.name = "arm";
    arm.frame = 0;
    arm.joints = {1, 2};
    // Rows fall at y = 1, 1.5 and so on up to 5. The split just under 3 keeps the row at exactly 3
    // off slot 0 despite rounding, so slot 0 (frame upper) holds y 1 to 2.5 and slot 1 (frame
    // lower) holds y 3 to 5.
    ribbon(arm, 1.0f, 5.0f, 8, 0, 1, 3.0f - 1e-3f);
    FixtureMorph smile{"smile", {}, {}}, frown{"frown", {}, {}};
    // There is one delta per vertex, 18 in all. Smile shifts each vertex 0.1 along x; frown shifts
    // it 0.2 along y and also carries normal deltas.
    for (size_t i = 0; i < arm.vertices.size(); ++i)
    {
        smile.positions.push_back({0.1f, 0.0f, 0.0f});
        frown.positions.push_back({0.0f, 0.2f, 0.0f});
        frown.normals.push_back({0.0f, 0.0f, 0.5f});
    }
    arm.morphs = {smile, frown};
    arm.subsets = {{0, 0, uint32_t(arm.indices.size())}};

    FixtureMesh hat;
    hat.name = "hat";
    hat.frame = 3;
    hat.vertices = {vertex(-1, 0, 0), vertex(0, 1, 0), vertex(1, 0, 0)};
    for (FixtureVertex& v : hat.vertices)
        v.weights[0] = 0.0f;
    hat.indices = {0, 1, 2};
    hat.subsets = {{1, 0, 3}};
    f.meshes = {arm, hat};

    FixtureAnimation wave;
    wave.name = "wave";
    FixtureAnimationTrack track;
    track.frame = 2;
    track.rotations = {{0.0f, {}}, {15.0f, Quaternion::GetRotationAxis({0, 0, 1}, 90.0f)}};
    wave.tracks = {track};
    f.animations = {wave};
    return f;
}

// Slot 0 of the joints list is frame 1 (bone, offset 2 along x) and slot 1 is frame 0 (root), both
// with identity inverse bind matrices. The caller's two weights set how each corner splits between
// them.
ModelFixture SkinnedTriangle(float boneWeight, float rootWeight)
{
    ModelFixture f;
    f.frames = {{"root", -1, {0, 0, 0}, {}, {1, 1, 1}}, {"bone", 0, {2, 0, 0}, {}, {1, 1, 1}}};
    FixtureMesh mesh;
    mesh.name = "skin";
    mesh.frame = 0;
    mesh.joints = {1, 0};
    mesh.inverseBind = {Matrix4x4(), Matrix4x4()};
    // Facing -z.
    for (const auto& [x, y] : {std::pair{1.0f, 1.0f}, {1.0f, 3.0f}, {3.0f, 1.0f}})
    {
        FixtureVertex v;
        v.position = {x, y, 0.0f};
        v.normal = {0.0f, 0.0f, -1.0f};
        v.joints[0] = 0, v.joints[1] = 1;
        v.weights[0] = boneWeight, v.weights[1] = rootWeight;
        mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2};
    f.meshes = {mesh};
    return f;
}

const std::vector<SkinnedWeighting> SkinnedWeightings = {
    {"half on the bone", 0.5f, 0.0f, 2.0f},
    {"a quarter on each", 0.25f, 0.25f, 1.0f},
    {"no weight", 0.0f, 0.0f, 0.0f},
};

// The cape's single quad from y 1 to 2 lies wholly on slot 0 (upper), since the split at 10 is
// above it. The bag sits on frame 2, pocket, with zero weights.
ModelFixture CapeFixture()
{
    ModelFixture f;
    f.name = "cape model";
    f.frames = {{"root", -1, {0, 0, 0}, {}, {1, 1, 1}}, {"upper", 0, {0, 1, 0}, {}, {1, 1, 1}},
                {"pocket", 0, {2, 0, 0}, {}, {1, 1, 1}}};
    f.materials = {{"velvet", {0, 0, 1, 1}, -1}};
    FixtureMesh cape;
    cape.name = "cape";
    cape.joints = {1};
    ribbon(cape, 1.0f, 2.0f, 1, 0, 0, 10.0f);
    FixtureMesh bag;
    bag.name = "bag";
    bag.frame = 2;
    bag.vertices = {vertex(0, 0, 0), vertex(0, 1, 0), vertex(1, 0, 0)};
    for (FixtureVertex& v : bag.vertices)
        v.weights[0] = 0.0f;
    bag.indices = {0, 1, 2};
    f.meshes = {cape, bag};
    return f;
}

// kept receives the model after tamper has edited it. The arguments true and false ask tinygltf
// for pretty-printed text rather than a binary file. A failed write returns an empty vector.
std::vector<uint8_t> WriteModelFixtureText(const ModelFixture& fixture, const std::function<void(tinygltf::Model&)>& tamper)
{
    tinygltf::Model kept;
    WriteModelFixture(fixture, [&](tinygltf::Model& m) {
        if (tamper)
            tamper(m);
        kept = m;
    });
    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&kept, stream, true, false))
        return {};
    const std::string text = stream.str();
    return {text.begin(), text.end()};
}

// Reverses each triangle's winding by swapping its last two indices, so 0,1,2 becomes 0,2,1. A
// trailing incomplete triangle stays as it is.
std::vector<uint32_t> FileWinding(std::vector<uint32_t> indices)
{
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
        std::swap(indices[k + 1], indices[k + 2]);
    return indices;
}

void AddFace(FixtureMesh& mesh, const Vector3D& corner, const Vector3D& du, const Vector3D& dv, const Vector3D& normal)
{
    const uint32_t base = uint32_t(mesh.vertices.size());
    // Corners 0 to 3 sit at corner, +du, +dv and +du+dv. Bit 0 of the index sets u to 1, and bit 1
    // sets v to 0, so the dv edge runs toward v = 0.
    const Vector3D at[4] = {corner, corner + du, corner + dv, corner + du + dv};
    for (int i = 0; i < 4; ++i)
    {
        FixtureVertex v;
        v.position = at[i];
        v.normal = normal;
        v.u = (i & 1) ? 1.0f : 0.0f;
        v.v = (i & 2) ? 0.0f : 1.0f;
        mesh.vertices.push_back(v);
    }
    uint32_t triangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    // A triangle whose edge cross product opposes normal is flipped. In Square, du along +x and dv
    // along +y cross to +z against a -z normal, so both triangles are swapped.
    for (auto& t : triangles)
    {
        if ((at[t[1]] - at[t[0]]).Cross(at[t[2]] - at[t[0]]).Dot(normal) < 0.0f)
            std::swap(t[1], t[2]);
        mesh.indices.insert(mesh.indices.end(), {base + t[0], base + t[1], base + t[2]});
    }
}

ModelFixture BoxFixture(const ColorF& colour, float h)
{
    ModelFixture f;
    f.name = "box";
    FixtureMesh mesh;
    mesh.name = "box";
    const Vector3D axes[3] = {{h, 0, 0}, {0, h, 0}, {0, 0, h}};
    // Each face is centred at ±h on its axis and spans 2h on the other two. Dividing by h makes
    // its normal unit length; with h = 1 the +x face starts at (1, -1, -1).
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const Vector3D& u = axes[(axis + 1) % 3];
            const Vector3D& v = axes[(axis + 2) % 3];
            AddFace(mesh, axes[axis] * side - u - v, u * 2.0f, v * 2.0f, axes[axis] * (side / h));
        }
    f.meshes = {mesh};
    FixtureMaterial material;
    material.name = "paint";
    material.baseColor = colour;
    f.materials = {material};
    return f;
}

ModelFixture SphereFixture(const ColorF& colour, float r, int rings, int segments)
{
    const FixtureMesh mesh = FixtureSphere("sphere", r, rings, segments);
    ModelFixture f;
    f.name = "sphere";
    f.meshes = {mesh};
    FixtureMaterial material;
    material.name = "paint";
    material.baseColor = colour;
    f.materials = {material};
    return f;
}

FixtureMesh Square(const std::string& name, float x0, float y0, float x1, float y1, float z)
{
    FixtureMesh mesh;
    mesh.name = name;
    AddFace(mesh, {x0, y0, z}, {x1 - x0, 0, 0}, {0, y1 - y0, 0}, {0, 0, -1});
    return mesh;
}

NarrowAccessors::NarrowAccessors(tinygltf::Model& m) : m_(m) {}

// Reads the components back to back from buffer 0, starting at the view's offset plus the
// accessor's. They are read as little-endian floats, as unsigned shorts, or otherwise as 32-bit
// unsigned integers; a VEC3 accessor of count 4 gives 12 values.
std::vector<double> NarrowAccessors::values(int accessor) const
{
    const tinygltf::Accessor& a = m_.accessors[size_t(accessor)];
    const tinygltf::BufferView& v = m_.bufferViews[size_t(a.bufferView)];
    const uint8_t* p = m_.buffers[0].data.data() + v.byteOffset + a.byteOffset;
    const size_t n = a.count * size_t(tinygltf::GetNumComponentsInType(uint32_t(a.type)));
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i)
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
        {
            float f;
            std::memcpy(&f, p + 4 * i, 4);
            out[i] = f;
        }
        else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
            out[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
        else
            out[i] = double(uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                            uint32_t(p[4 * i + 3]) << 24);
    return out;
}

void NarrowAccessors::retype(const std::string& attribute, int componentType, bool normalised, size_t stride,
                             size_t shift)
{
    // An empty attribute picks the index accessor. slot refers to the primitive's own field, so
    // assigning it at the end repoints the primitive.
    tinygltf::Primitive& prim = m_.meshes[0].primitives[0];
    int& slot = attribute.empty() ? prim.indices : prim.attributes[attribute];
    const tinygltf::Accessor old = m_.accessors[size_t(slot)];
    const std::vector<double> v = values(slot);
    const int size = tinygltf::GetComponentSizeInBytes(uint32_t(componentType));
    const size_t components = size_t(tinygltf::GetNumComponentsInType(uint32_t(old.type)));
    const size_t element = components * size_t(size), step = stride ? stride : element;
    std::vector<uint8_t> bytes(step * old.count, 0xEE);
    for (size_t i = 0; i < v.size(); ++i)
    {
        uint8_t* to = bytes.data() + step * (i / components) + size_t(size) * (i % components);
        const bool isSigned =
            componentType == TINYGLTF_COMPONENT_TYPE_BYTE || componentType == TINYGLTF_COMPONENT_TYPE_SHORT;
        // Normalised values scale to the type's largest value: 255 for an unsigned byte, 127 for a
        // signed byte, 65535 for an unsigned short.
        const double largest = std::ldexp(1.0, 8 * size - (isSigned ? 1 : 0)) - 1.0;
        const double scaled = normalised ? v[i] * largest : v[i];
        if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
        {
            const float f = float(scaled);
            std::memcpy(to, &f, 4);
        }
        else
            for (int b = 0; b < size; ++b)
                to[b] = uint8_t(uint32_t(int32_t(std::lround(scaled))) >> (8 * b));
    }
    std::vector<unsigned char>& data = m_.buffers[0].data;
    // Pads the buffer to a multiple of four, then adds shift bytes; with 10 bytes and a shift of
    // 1, the new view starts at 13.
    data.resize((data.size() + 3) / 4 * 4 + shift, 0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = bytes.size();
    view.byteStride = stride;
    data.insert(data.end(), bytes.begin(), bytes.end());
    m_.bufferViews.push_back(view);
    tinygltf::Accessor a = old;
    a.bufferView = int(m_.bufferViews.size()) - 1;
    a.byteOffset = 0;
    a.componentType = componentType;
    a.normalized = normalised;
    m_.accessors.push_back(a);
    slot = int(m_.accessors.size()) - 1;
}

void NarrowAccessors::splitWithOwnAccessors()
{
    std::vector<tinygltf::Primitive>& prims = m_.meshes[0].primitives;
    tinygltf::Primitive second = prims[0];
    // The second primitive gets its own copy of each attribute accessor, so no accessor is shared
    // even though the data is.
    for (auto& [name, index] : second.attributes)
    {
        m_.accessors.push_back(m_.accessors[size_t(index)]);
        index = int(m_.accessors.size()) - 1;
    }
    tinygltf::Accessor& first = m_.accessors[size_t(prims[0].indices)];
    // This is a multiple of three, so both halves hold whole triangles: 36 indices split into 18
    // and 18, and 9 indices into 3 and 6.
    const size_t half = first.count / 6 * 3;
    tinygltf::Accessor rest = first;
    rest.byteOffset += half * size_t(tinygltf::GetComponentSizeInBytes(uint32_t(first.componentType)));
    rest.count = first.count - half;
    // first refers into accessors, so it is changed before rest is pushed, because the push may
    // move that storage.
    first.count = half;
    m_.accessors.push_back(rest);
    second.indices = int(m_.accessors.size()) - 1;
    prims.push_back(second);
}

} // namespace OrvaneTest
