#include "scene/GltfModelReader.h"

#include "scene/GltfBufferLengths.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

namespace Kavro
{

namespace
{

// Far beyond any model the engine shows; keeps a forged count from asking for gigabytes.
constexpr size_t kMaxElements = size_t(1) << 24;
constexpr size_t kMaxJoints = 65535;
// glTF's binary data is little-endian and is copied as it stands.
static_assert(std::endian::native == std::endian::little);

struct Failure
{
    std::string reason;
};

[[noreturn]] void fail(const std::string& reason)
{
    throw Failure{reason};
}

constexpr uint32_t kJsonChunk = 0x4E4F534Au, kBinaryChunk = 0x004E4942u;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

// Where a glTF binary file's chunks lie: the JSON text from byte 20, the binary chunk's bytes (if any) after.
struct GlbChunks
{
    size_t jsonSize = 0;
    size_t binaryAt = 0;
    size_t binarySize = 0;
    bool binary = false;
};

// The container's own framing, checked before the parser sees it: magic, version 2, a total length equal
// to the bytes, a JSON chunk and at most one binary chunk inside them.
GlbChunks checkContainer(const uint8_t* data, size_t size)
{
    if (!data || size < 20 || std::memcmp(data, "glTF", 4) != 0)
        fail("not a glTF binary file");
    if (le32(data + 4) != 2)
        fail("glTF binary version is not 2");
    if (le32(data + 8) != size)
        fail("glTF binary length does not match the file");
    GlbChunks chunks;
    size_t at = 12;
    for (int chunk = 0; at < size; ++chunk)
    {
        if (chunk > 1 || size - at < 8)
            fail("glTF binary chunks are broken");
        const size_t length = le32(data + at);
        const uint32_t type = le32(data + at + 4);
        if (type != (chunk == 0 ? kJsonChunk : kBinaryChunk) || length > size - at - 8 || length % 4 != 0)
            fail("glTF binary chunks are broken");
        if (chunk == 0)
            chunks.jsonSize = length;
        else
            chunks.binary = true, chunks.binaryAt = at + 8, chunks.binarySize = length;
        at += 8 + length;
    }
    return chunks;
}

// The library's axes mirror glTF's z: positions, directions and matrices flip z, rotations flip x and y.
Vector3D mirrored(const Vector3D& v)
{
    return {v.x, v.y, -v.z};
}

Quaternion mirrored(const Quaternion& q)
{
    return {-q.x, -q.y, q.z, q.w};
}

// glTF stores column-vector matrices column by column, which read row by row is the row-vector matrix.
Matrix4x4 mirroredMatrix(const double* m)
{
    Matrix4x4 out;
    static const float sign[4] = {1.0f, 1.0f, -1.0f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = float(m[r * 4 + c]) * sign[r] * sign[c];
    return out;
}

bool finite(const Matrix4x4& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

Matrix4x4 composeTRS(const Vector3D& t, const Quaternion& r, const Vector3D& s)
{
    Matrix4x4 m = Matrix4x4::GetScaling(s.x, s.y, s.z) * r.ToMatrix();
    m._41 = t.x, m._42 = t.y, m._43 = t.z;
    return m;
}

// A checked accessor: count elements of components values each, stride bytes apart, read in place at offset
// in the file's buffer number buffer.
struct Elements
{
    const uint8_t* base = nullptr;
    int buffer = -1;
    size_t offset = 0;
    size_t stride = 0;
    size_t count = 0;
    int components = 0;
    int size = 0; // bytes per component
    int componentType = 0;
    bool normalised = false;
};

// The checks of a run of values read 16 bytes at a time into vectors, and keep what they find in a vector
// of lanes all ones or zero (a comparison's result), looked at once at the end: no branch per value, and
// no reduction per block.
template <typename T, size_t Bytes = 16> struct VectorOf
{
    // (An alias declaration would drop the attribute from a dependent type.)
    typedef T type __attribute__((vector_size(Bytes)));
};
template <typename T> using Vector = typename VectorOf<T>::type;
template <typename T> using Found = Vector<std::make_signed_t<T>>;
using Words = Vector<uint32_t>;

template <typename T> T valueAt(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> bool none(const Found<T>& found)
{
    std::make_signed_t<T> any = 0;
    for (size_t l = 0; l < 16 / sizeof(T); ++l)
        any |= found[l];
    return any == 0;
}

// True when check finds nothing in count packed values of T from p: check takes a vector of them (giving a
// lane mask) or one (giving a bool).
template <typename T, typename Check> bool noneIn(const uint8_t* p, size_t count, Check&& check)
{
    constexpr size_t lanes = 16 / sizeof(T);
    Found<T> found = {};
    size_t k = 0;
    for (; k + lanes <= count; k += lanes)
        found |= check(valueAt<Vector<T>>(p + sizeof(T) * k));
    bool rest = false;
    for (; k < count; ++k)
        rest |= check(valueAt<T>(p + sizeof(T) * k));
    return !rest && none<T>(found);
}

// Where a float's bits, or each lane of them, are infinity or NaN (every exponent bit set).
const auto notFinite = [](auto bits) { return (bits & 0x7F800000u) == 0x7F800000u; };

// True when no float of the elements is infinity or NaN.
bool allFinite(const Elements& a)
{
    const size_t components = size_t(a.components);
    if (a.stride == components * 4)
        return noneIn<uint32_t>(a.base, a.count * components, notFinite);
    for (size_t i = 0; i < a.count; ++i)
        if (!noneIn<uint32_t>(a.base + a.stride * i, components, notFinite))
            return false;
    return true;
}

// The box around positions in glTF's axes, and whether all of them are finite.
struct Box
{
    float low[3] = {INFINITY, INFINITY, INFINITY};
    float high[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;

    void add(const float p[3])
    {
        for (int k = 0; k < 3; ++k)
            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    void add(const Box& other)
    {
        add(other.low), add(other.high);
        finite = finite && other.finite;
    }
};

// The positions' box and finiteness from one read of them.
Box boxOf(const Elements& positions)
{
    Box box;
    const size_t n = positions.count;
    const uint8_t* base = positions.base;
    size_t i = 0;
    if (positions.stride == 12)
    {
        // Packed, four vertices are three vectors of four floats, lane l of vector r holding component
        // (4r + l) % 3.
        using Lanes = Vector<float>;
        Lanes low[3], high[3];
        Found<uint32_t> bad = {};
        for (int r = 0; r < 3; ++r)
            low[r] = Lanes{} + INFINITY, high[r] = Lanes{} - INFINITY;
        for (; i + 4 <= n; i += 4)
            for (int r = 0; r < 3; ++r)
            {
                const Lanes p = valueAt<Lanes>(base + 12 * i + 16 * r);
                bad |= notFinite(valueAt<Words>(base + 12 * i + 16 * r));
                low[r] = p < low[r] ? p : low[r];
                high[r] = p > high[r] ? p : high[r];
            }
        for (int r = 0; r < 3; ++r)
            for (int l = 0; l < 4; ++l)
            {
                const int k = (4 * r + l) % 3;
                box.low[k] = std::min(box.low[k], low[r][l]), box.high[k] = std::max(box.high[k], high[r][l]);
                box.finite = box.finite && !bad[l];
            }
    }
    for (; i < n; ++i)
    {
        const uint8_t* at = base + positions.stride * i;
        float p[3];
        std::memcpy(p, at, sizeof p);
        box.add(p);
        box.finite = box.finite && noneIn<uint32_t>(at, 3, notFinite);
    }
    return box;
}

// A vertex's four joints or weights, each widened to 32 bits.
template <typename T> Words fourWordsAt(const uint8_t* p)
{
    return __builtin_convertvector(valueAt<typename VectorOf<T, 4 * sizeof(T)>::type>(p), Words);
}

// True when every weight is a number (float weights finite) and every weighted slot names one of the skin's
// joints, 0 to lastJoint (a zero-weight slot may name any joint), from one read of both, a vertex's four
// slots at a time. A slot is bad when its weight's bits (a float's without the sign, so that -0 weighs
// nothing) survive the mask of joints past the last; whatever survives is looked at once at the end.
template <typename Joint, typename Weight, bool FloatBits>
bool jointsAndWeightsSound(const Elements& joints, const Elements& weights, uint32_t lastJoint)
{
    Words bad = {};
    for (size_t i = 0; i < joints.count; ++i)
    {
        const Words joint = fourWordsAt<Joint>(joints.base + joints.stride * i);
        const Words weight = fourWordsAt<Weight>(weights.base + weights.stride * i);
        bad |= Words(joint > lastJoint) & (FloatBits ? weight << 1 : weight);
        if constexpr (FloatBits)
            bad |= Words(notFinite(weight));
    }
    return none<uint32_t>(Found<uint32_t>(bad));
}

template <typename Joint> bool jointsAndWeightsSound(const Elements& joints, const Elements& weights, uint32_t lastJoint)
{
    return weights.size == 1   ? jointsAndWeightsSound<Joint, uint8_t, false>(joints, weights, lastJoint)
           : weights.size == 2 ? jointsAndWeightsSound<Joint, uint16_t, false>(joints, weights, lastJoint)
                               : jointsAndWeightsSound<Joint, uint32_t, true>(joints, weights, lastJoint);
}

// jointCount is that of a skin, which has at least one joint and at most kMaxJoints.
bool jointsAndWeightsSound(const Elements& joints, const Elements& weights, size_t jointCount)
{
    if (jointCount == 0 || jointCount > kMaxJoints)
        return false;
    const uint32_t last = uint32_t(jointCount - 1);
    return joints.size == 1   ? jointsAndWeightsSound<uint8_t>(joints, weights, last)
           : joints.size == 2 ? jointsAndWeightsSound<uint16_t>(joints, weights, last)
                              : jointsAndWeightsSound<uint32_t>(joints, weights, last);
}

// Float vectors, mirrored, into to.
void copyMirrored(const Elements& from, Vector3D* to)
{
    for (size_t i = 0; i < from.count; ++i)
    {
        float v[3];
        std::memcpy(v, from.base + from.stride * i, sizeof v);
        to[i] = Vector3D(v[0], v[1], -v[2]);
    }
}

// True when every attribute starts on a multiple of its component size, as the GPU reads it.
bool aligned(const ModelVertices& run)
{
    for (int k = 0; k < ModelVertices::AttributeCount; ++k)
    {
        const VertexAttribute& a = run.attribute(ModelVertices::Attribute(k));
        if (a.bytes && a.offset % (a.elementSize() / a.components) != 0)
            return false;
    }
    return true;
}

// Vertices of several runs (primitives naming different accessors), or of attributes off their alignment,
// copied into one run of ModelVertex records, in glTF's axes as the file's own.
ModelVertices packed(const std::vector<ModelVertices>& runs, bool skinned)
{
    size_t total = 0;
    for (const ModelVertices& run : runs)
        total += run.size();
    auto bytes = std::make_shared<ModelBytes>(total * sizeof(ModelVertex));
    uint8_t* to = bytes->writable();
    for (const ModelVertices& run : runs)
        for (ModelVertex v : run)
        {
            v.position.z = -v.position.z;
            v.normal.z = -v.normal.z;
            std::memcpy(to, &v, sizeof v);
            to += sizeof v;
        }
    const auto field = [&](size_t offset, uint8_t components, VertexComponent type) {
        return VertexAttribute{bytes, offset, sizeof(ModelVertex), components, type, false};
    };
    ModelVertices::Attributes a;
    a[ModelVertices::Position] = field(offsetof(ModelVertex, position), 3, VertexComponent::Float);
    a[ModelVertices::Normal] = field(offsetof(ModelVertex, normal), 3, VertexComponent::Float);
    a[ModelVertices::Uv] = field(offsetof(ModelVertex, u), 2, VertexComponent::Float);
    if (skinned)
    {
        a[ModelVertices::Joints] = field(offsetof(ModelVertex, joints), 4, VertexComponent::UnsignedShort);
        a[ModelVertices::Weights] = field(offsetof(ModelVertex, weights), 4, VertexComponent::Float);
    }
    return ModelVertices(total, std::move(a));
}

// True when every index (unsigned integers of T) is below limit. (Past the last is one comparison on vectors;
// at least the limit would be two.)
template <typename T> bool allBelow(const Elements& e, size_t limit)
{
    if (limit == 0)
        return e.count == 0;
    if (limit > std::numeric_limits<T>::max())
        return true;
    const auto pastLast = [last = T(limit - 1)](auto v) { return v > last; };
    if (e.stride == sizeof(T))
        return noneIn<T>(e.base, e.count, pastLast);
    for (size_t k = 0; k < e.count; ++k)
        if (pastLast(valueAt<T>(e.base + e.stride * k)))
            return false;
    return true;
}

// Indices in bytes of their own: count 32-bit values made by value(k).
template <typename Value> IndexRun ownIndices(size_t count, uint32_t base, Value&& value)
{
    auto bytes = std::make_shared<ModelBytes>(count * 4);
    for (size_t k = 0; k < count; ++k)
    {
        const uint32_t v = value(k);
        std::memcpy(bytes->writable() + 4 * k, &v, 4);
    }
    return {std::move(bytes), 0, count, VertexComponent::UnsignedInt, base};
}

using SharedBuffers = std::vector<SharedModelBytes>;

class Reader
{
public:
    Reader(const tinygltf::Model& model, const SharedBuffers& buffers) : model_(model), buffers_(buffers) {}

    // A float accessor, all finite, or where allowed one of normalised unsigned bytes or shorts.
    Elements floatElements(int index, int type, bool allowNormalisedIntegers)
    {
        const Elements e = floatAccessor(index, type, allowNormalisedIntegers);
        if (e.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && !allFinite(e))
            fail("accessor " + std::to_string(index) + " holds a number that is not finite");
        return e;
    }

    // The same whose floats the caller checks, in a loop of its own that reads them anyway.
    Elements floatAccessor(int index, int type, bool allowNormalisedIntegers)
    {
        const tinygltf::Accessor& a = accessor(index, type);
        const int ct = a.componentType;
        const bool isInt = a.normalized && allowNormalisedIntegers &&
                           (ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        if (ct != TINYGLTF_COMPONENT_TYPE_FLOAT && !isInt)
            fail("accessor " + std::to_string(index) + " has an unusable component type");
        return elements(a);
    }

    Elements integerElements(int index, int type)
    {
        const tinygltf::Accessor& a = accessor(index, type);
        const int ct = a.componentType;
        if (ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            fail("accessor " + std::to_string(index) + " is not of unsigned integers");
        return elements(a);
    }

    // Elements of a float accessor, count x components, all finite.
    std::vector<float> floats(int index, int type)
    {
        const Elements e = floatElements(index, type, false);
        std::vector<float> out(e.count * size_t(e.components));
        for (size_t i = 0; i < e.count; ++i)
            std::memcpy(out.data() + i * size_t(e.components), e.base + e.stride * i, size_t(e.components) * 4);
        return out;
    }

    // The attribute as its elements lie in the file's buffer; absent for no elements.
    VertexAttribute attribute(const Elements& e) const
    {
        if (!e.base)
            return {};
        const VertexComponent type = e.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ? VertexComponent::Float
                                     : e.size == 1                                   ? VertexComponent::UnsignedByte
                                     : e.size == 2                                   ? VertexComponent::UnsignedShort
                                                                                     : VertexComponent::UnsignedInt;
        return {buffers_[size_t(e.buffer)], e.offset, e.stride, uint8_t(e.components), type, e.normalised};
    }

    size_t count(int index, int type) { return accessor(index, type).count; }


private:
    const tinygltf::Accessor& accessor(int index, int type)
    {
        if (index < 0 || size_t(index) >= model_.accessors.size())
            fail("accessor index " + std::to_string(index) + " is out of range");
        const tinygltf::Accessor& a = model_.accessors[size_t(index)];
        if (a.type != type)
            fail("accessor " + std::to_string(index) + " has the wrong element type");
        if (a.sparse.isSparse)
            fail("sparse accessors are not read");
        if (a.count > kMaxElements)
            fail("accessor " + std::to_string(index) + " is too large");
        return a;
    }

    // The accessor's elements, checked to lie inside its view and the view inside its buffer.
    Elements elements(const tinygltf::Accessor& a)
    {
        Elements e;
        e.components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        e.size = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        e.componentType = a.componentType;
        e.normalised = a.normalized;
        if (e.components <= 0 || (e.size != 1 && e.size != 2 && e.size != 4))
            fail("accessor has an unknown layout");
        if (a.count == 0)
            return e;
        if (a.bufferView < 0 || size_t(a.bufferView) >= model_.bufferViews.size())
            fail("accessor without a usable buffer view");
        const tinygltf::BufferView& view = model_.bufferViews[size_t(a.bufferView)];
        if (view.buffer < 0 || size_t(view.buffer) >= buffers_.size())
            fail("buffer view without a usable buffer");
        const ModelBytes& buffer = *buffers_[size_t(view.buffer)];
        const uint64_t element = uint64_t(e.components) * uint64_t(e.size);
        const uint64_t stride = view.byteStride ? uint64_t(view.byteStride) : element;
        if (stride < element || stride % uint64_t(e.size) != 0)
            fail("buffer view stride is smaller than its elements");
        if (uint64_t(view.byteOffset) > buffer.size() || uint64_t(view.byteLength) > buffer.size() - view.byteOffset)
            fail("buffer view lies outside its buffer");
        const uint64_t last = uint64_t(a.byteOffset) + stride * (uint64_t(a.count) - 1) + element;
        if (last > uint64_t(view.byteLength))
            fail("accessor reaches outside its buffer view");
        e.buffer = view.buffer;
        e.offset = view.byteOffset + a.byteOffset;
        e.base = buffer.data() + e.offset;
        e.stride = size_t(stride);
        e.count = a.count;
        return e;
    }

    const tinygltf::Model& model_;
    const SharedBuffers& buffers_;
};

class Converter
{
public:
    // The model is read once: image bytes are moved out of it. Its buffers are out's already.
    Converter(tinygltf::Model& model, const std::string& file, ModelContents& out)
        : model_(model), file_(file), out_(out), reader_(model, out.buffers)
    {
    }

    void run()
    {
        if (model_.defaultScene >= 0 && size_t(model_.defaultScene) < model_.scenes.size())
            out_.name = model_.scenes[size_t(model_.defaultScene)].name;
        frames();
        skins();
        meshes();
        animations();
    }

private:
    void frames()
    {
        const size_t n = model_.nodes.size();
        if (n > kMaxElements)
            fail("too many nodes");
        std::vector<int> parent(n, -1);
        for (size_t i = 0; i < n; ++i)
            for (int child : model_.nodes[i].children)
            {
                if (child < 0 || size_t(child) >= n || size_t(child) == i || parent[size_t(child)] != -1)
                    fail("node " + std::to_string(i) + " has a child that is out of range or taken twice");
                parent[size_t(child)] = int(i);
            }
        // Parents before children: walk down from every root; a node never reached sits on a cycle.
        frameOf_.assign(n, -1);
        for (size_t root = 0; root < n; ++root)
        {
            if (parent[root] != -1)
                continue;
            std::vector<int> stack{int(root)};
            while (!stack.empty())
            {
                const int node = stack.back();
                stack.pop_back();
                addFrame(node, parent[size_t(node)] < 0 ? -1 : frameOf_[size_t(parent[size_t(node)])]);
                const auto& children = model_.nodes[size_t(node)].children;
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    stack.push_back(*it);
            }
        }
        if (out_.frames.size() != n)
            fail("the node hierarchy has a cycle");
    }

    void addFrame(int node, int parentFrame)
    {
        const tinygltf::Node& source = model_.nodes[size_t(node)];
        ModelFrameData frame;
        frame.name = source.name.empty() ? "node" + std::to_string(node) : source.name;
        frame.parent = parentFrame;
        frame.local = localOf(source);
        frame.rest = parentFrame < 0 ? frame.local : frame.local * out_.frames[size_t(parentFrame)].rest;
        frameOf_[size_t(node)] = int(out_.frames.size());
        out_.frames.push_back(std::move(frame));
    }

    Matrix4x4 localOf(const tinygltf::Node& node)
    {
        Matrix4x4 m;
        if (node.matrix.size() == 16)
            m = mirroredMatrix(node.matrix.data());
        else
        {
            Vector3D t, s{1, 1, 1};
            Quaternion r;
            if (node.translation.size() == 3)
                t = mirrored(Vector3D(float(node.translation[0]), float(node.translation[1]), float(node.translation[2])));
            if (node.scale.size() == 3)
                s = Vector3D(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
            if (node.rotation.size() == 4)
            {
                r = mirrored(Quaternion(float(node.rotation[0]), float(node.rotation[1]), float(node.rotation[2]),
                                        float(node.rotation[3])));
                if (!(r.Length() > 0.0f))
                    fail("node rotation is not a rotation");
                r.Normalize();
            }
            m = composeTRS(t, r, s);
        }
        if (!finite(m))
            fail("node transform is not finite");
        return m;
    }

    int frameOf(int node)
    {
        if (node < 0 || size_t(node) >= frameOf_.size())
            fail("node index " + std::to_string(node) + " is out of range");
        return frameOf_[size_t(node)];
    }

    void skins()
    {
        for (const tinygltf::Skin& source : model_.skins)
        {
            if (source.joints.empty() || source.joints.size() > kMaxJoints)
                fail("a skin has no joints or too many");
            ModelSkin skin;
            for (int joint : source.joints)
                skin.joints.push_back(frameOf(joint));
            if (source.inverseBindMatrices >= 0)
            {
                const std::vector<float> m = reader_.floats(source.inverseBindMatrices, TINYGLTF_TYPE_MAT4);
                if (m.size() != skin.joints.size() * 16)
                    fail("a skin's inverse bind matrices do not match its joints");
                for (size_t j = 0; j < skin.joints.size(); ++j)
                {
                    double d[16];
                    for (int k = 0; k < 16; ++k)
                        d[k] = m[j * 16 + size_t(k)];
                    skin.inverseBind.push_back(mirroredMatrix(d));
                }
            }
            else
                skin.inverseBind.assign(skin.joints.size(), Matrix4x4());
            out_.skins.push_back(std::move(skin));
        }
    }

    void meshes()
    {
        // In frame order, so the meshes come in the order of the node tree.
        std::vector<int> nodeOfFrame(out_.frames.size());
        for (size_t node = 0; node < frameOf_.size(); ++node)
            nodeOfFrame[size_t(frameOf_[node])] = int(node);
        for (size_t frame = 0; frame < nodeOfFrame.size(); ++frame)
        {
            const tinygltf::Node& node = model_.nodes[size_t(nodeOfFrame[frame])];
            if (node.mesh < 0)
                continue;
            if (size_t(node.mesh) >= model_.meshes.size())
                fail("node refers to a mesh that is out of range");
            if (node.skin >= 0 && size_t(node.skin) >= out_.skins.size())
                fail("node refers to a skin that is out of range");
            mesh(model_.meshes[size_t(node.mesh)], node, int(frame));
        }
    }

    void mesh(const tinygltf::Mesh& source, const tinygltf::Node& node, int frame)
    {
        auto mesh = std::make_shared<ModelMesh>();
        // Named by the glTF mesh; an unnamed mesh takes its node's (frame's) name.
        mesh->name = !source.name.empty() ? source.name : out_.frames[size_t(frame)].name;
        mesh->file = file_;
        mesh->frame = frame;
        mesh->skin = node.skin;
        std::vector<int> images;
        std::map<int, uint32_t> materialSlot;
        // Primitives naming the same attribute accessors share their vertices.
        std::map<std::vector<int>, uint32_t> vertexBase;
        std::vector<ModelVertices> runs;
        Box bounds;
        size_t vertexTotal = 0;
        size_t targetCount = 0;
        bool first = true;
        for (const tinygltf::Primitive& prim : source.primitives)
        {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES)
                continue; // points and lines are not drawn
            if (std::exchange(first, false))
                targetCount = prim.targets.size();
            else if (prim.targets.size() != targetCount)
                fail("primitives of mesh " + mesh->name + " have different morph target counts");
            const auto key = attributeKey(prim);
            auto found = vertexBase.find(key);
            uint32_t base;
            size_t vertexCount;
            if (found != vertexBase.end())
            {
                base = found->second;
                vertexCount = reader_.count(attribute(prim, "POSITION"), TINYGLTF_TYPE_VEC3);
            }
            else
            {
                base = uint32_t(vertexTotal);
                runs.push_back(vertices(prim, *mesh, vertexTotal, targetCount, bounds));
                vertexCount = runs.back().size();
                vertexTotal += vertexCount;
                vertexBase.emplace(key, base);
            }
            ModelSubset subset;
            subset.material = material(prim.material, *mesh, materialSlot, images);
            subset.firstIndex = uint32_t(mesh->indices.size());
            if (prim.indices >= 0)
            {
                const Elements indices = reader_.integerElements(prim.indices, TINYGLTF_TYPE_SCALAR);
                if (indices.count % 3 != 0)
                    fail("mesh " + mesh->name + " has an index count that is not whole triangles");
                if (mesh->indices.size() + indices.count > kMaxElements)
                    fail("mesh " + mesh->name + " is too large");
                const bool inside = indices.size == 4   ? allBelow<uint32_t>(indices, vertexCount)
                                    : indices.size == 2 ? allBelow<uint16_t>(indices, vertexCount)
                                                        : allBelow<uint8_t>(indices, vertexCount);
                if (!inside)
                    fail("mesh " + mesh->name + " has an index past its vertices");
                mesh->indices.append(indexRun(indices, base));
            }
            else
            {
                if (vertexCount % 3 != 0)
                    fail("mesh " + mesh->name + " has a vertex count that is not whole triangles");
                mesh->indices.append(ownIndices(vertexCount, base, [](size_t k) { return uint32_t(k); }));
            }
            subset.indexCount = uint32_t(mesh->indices.size()) - subset.firstIndex;
            if (mesh->indices.size() > kMaxElements)
                fail("mesh " + mesh->name + " is too large");
            mesh->subsets.push_back(subset);
        }
        // One run whose attributes keep their alignment is drawn where it lies.
        mesh->vertices = runs.size() == 1 && aligned(runs[0]) ? std::move(runs[0])
                         : runs.empty()                          ? ModelVertices()
                                                                 : packed(runs, mesh->skin >= 0);
        if (!runs.empty())
            mesh->low = Vector3D(bounds.low[0], bounds.low[1], -bounds.high[2]),
            mesh->high = Vector3D(bounds.high[0], bounds.high[1], -bounds.low[2]);
        morphNames(source, *mesh, targetCount);
        out_.meshes.push_back(std::move(mesh));
        out_.materialImages.push_back(std::move(images));
    }

    // Packed indices are read where they lie; strided ones are copied.
    IndexRun indexRun(const Elements& e, uint32_t base) const
    {
        const VertexComponent type = e.size == 1   ? VertexComponent::UnsignedByte
                                     : e.size == 2 ? VertexComponent::UnsignedShort
                                                   : VertexComponent::UnsignedInt;
        if (!e.base || e.stride == size_t(e.size))
            return {e.base ? out_.buffers[size_t(e.buffer)] : nullptr, e.offset, e.count, type, base};
        return ownIndices(e.count, base, [&](size_t k) {
            uint32_t v = 0;
            std::memcpy(&v, e.base + e.stride * k, size_t(e.size));
            return v;
        });
    }

    static std::vector<int> attributeKey(const tinygltf::Primitive& prim)
    {
        std::vector<int> key;
        for (const auto& [name, index] : prim.attributes)
            key.push_back(index);
        for (const auto& target : prim.targets)
            for (const auto& [name, index] : target)
                key.push_back(index);
        return key;
    }

    static int attribute(const tinygltf::Primitive& prim, const char* name)
    {
        const auto found = prim.attributes.find(name);
        return found == prim.attributes.end() ? -1 : found->second;
    }

    // A run of vertices (the attributes one primitive names) as they lie, checked, their box added to bounds;
    // its morph deltas go to the mesh's targets from vertex first.
    ModelVertices vertices(const tinygltf::Primitive& prim, ModelMesh& mesh, size_t first, size_t targetCount,
                           Box& bounds)
    {
        const int positionIndex = attribute(prim, "POSITION");
        if (positionIndex < 0)
            fail("mesh " + mesh.name + " has a primitive without positions");
        const Elements positions = reader_.floatAccessor(positionIndex, TINYGLTF_TYPE_VEC3, false);
        const size_t n = positions.count;
        const Box box = boxOf(positions);
        if (!box.finite)
            fail("accessor " + std::to_string(positionIndex) + " holds a number that is not finite");
        bounds.add(box);
        if (first + n > kMaxElements)
            fail("mesh " + mesh.name + " is too large");
        // Weights are checked with their joints.
        const auto optional = [&](const char* name, int type, bool normalised, bool checkedHere = true) {
            const int index = attribute(prim, name);
            if (index < 0)
                return Elements();
            const Elements values = checkedHere ? reader_.floatElements(index, type, normalised)
                                                : reader_.floatAccessor(index, type, normalised);
            if (values.count != n)
                fail("mesh " + mesh.name + " has attributes of different counts");
            return values;
        };
        ModelVertices::Attributes in;
        in[ModelVertices::Position] = reader_.attribute(positions);
        in[ModelVertices::Normal] = reader_.attribute(optional("NORMAL", TINYGLTF_TYPE_VEC3, false));
        in[ModelVertices::Uv] = reader_.attribute(optional("TEXCOORD_0", TINYGLTF_TYPE_VEC2, true));
        if (mesh.skin >= 0)
        {
            const Elements weights = optional("WEIGHTS_0", TINYGLTF_TYPE_VEC4, true, false);
            const int jointIndex = attribute(prim, "JOINTS_0");
            const Elements joints =
                jointIndex >= 0 ? reader_.integerElements(jointIndex, TINYGLTF_TYPE_VEC4) : Elements();
            if (weights.count != n || joints.count != n)
                fail("skinned mesh " + mesh.name + " lacks matching joints and weights");
            if (!jointsAndWeightsSound(joints, weights, out_.skins[size_t(mesh.skin)].joints.size()))
                fail("skinned mesh " + mesh.name + " has a weight that is not finite or names a joint its skin "
                                                   "does not have");
            in[ModelVertices::Joints] = reader_.attribute(joints);
            in[ModelVertices::Weights] = reader_.attribute(weights);
        }

        if (mesh.morphs.size() < targetCount)
            mesh.morphs.resize(targetCount);
        for (size_t t = 0; t < targetCount; ++t)
        {
            ModelMorphTarget& target = mesh.morphs[t];
            target.positions.resize(first + n, Vector3D());
            target.normals.resize(first + n, Vector3D());
            for (const auto& [name, deltas] : {std::pair{"POSITION", &target.positions}, {"NORMAL", &target.normals}})
            {
                const auto found = prim.targets[t].find(name);
                if (found == prim.targets[t].end())
                    continue;
                const Elements values = reader_.floatElements(found->second, TINYGLTF_TYPE_VEC3, false);
                if (values.count != n)
                    fail("a morph target of mesh " + mesh.name + " does not match its vertices");
                copyMirrored(values, deltas->data() + first);
            }
        }
        return ModelVertices(n, std::move(in));
    }

    // Names from the mesh's extras.targetNames; a target without one is named by its number.
    void morphNames(const tinygltf::Mesh& source, ModelMesh& mesh, size_t targetCount)
    {
        const tinygltf::Value* names = nullptr;
        if (source.extras.IsObject() && source.extras.Has("targetNames") && source.extras.Get("targetNames").IsArray())
            names = &source.extras.Get("targetNames");
        for (size_t t = 0; t < targetCount && t < mesh.morphs.size(); ++t)
        {
            std::string name = std::to_string(t);
            if (names && t < names->ArrayLen() && names->Get(int(t)).IsString())
                name = names->Get(int(t)).Get<std::string>();
            mesh.morphs[t].name = name;
            mesh.morphs[t].positions.resize(mesh.vertices.size());
            mesh.morphs[t].normals.resize(mesh.vertices.size());
        }
    }

    uint32_t material(int index, ModelMesh& mesh, std::map<int, uint32_t>& slots, std::vector<int>& images)
    {
        if (index >= 0 && size_t(index) >= model_.materials.size())
            fail("primitive refers to a material that is out of range");
        const auto found = slots.find(index);
        if (found != slots.end())
            return found->second;
        ModelMaterial material;
        int image = -1;
        if (index >= 0)
        {
            const tinygltf::Material& source = model_.materials[size_t(index)];
            material.name = source.name.empty() ? "material" + std::to_string(index) : source.name;
            const auto& factor = source.pbrMetallicRoughness.baseColorFactor;
            if (factor.size() == 4)
                material.state.diffuseColor.color = {float(factor[0]), float(factor[1]), float(factor[2]),
                                                     float(factor[3])};
            image = textureImage(source.pbrMetallicRoughness.baseColorTexture.index);
            addressing(source.pbrMetallicRoughness.baseColorTexture.index, material.state.diffuseAddress);
            if (source.alphaMode == "BLEND")
                material.state.blendMode = 1;
            else if (source.alphaMode == "MASK")
                material.state.alphaTest = std::clamp(int(std::lround(source.alphaCutoff * 255.0)), 1, 255);
            if (source.doubleSided)
                material.state.cullMode = 0;
        }
        else
        {
            material.name = "default";
            material.state.diffuseColor.color = {1.0f, 1.0f, 1.0f, 1.0f};
        }
        const uint32_t slot = uint32_t(mesh.materials.size());
        mesh.materials.push_back(std::move(material));
        images.push_back(image);
        slots.emplace(index, slot);
        return slot;
    }

    // The texture's sampler wrap modes; a texture without a sampler repeats.
    void addressing(int texture, TextureAddress out[2])
    {
        if (texture < 0)
            return;
        const int sampler = model_.textures[size_t(texture)].sampler;
        if (sampler < 0)
            return;
        if (size_t(sampler) >= model_.samplers.size())
            fail("texture refers to a sampler that is out of range");
        const tinygltf::Sampler& source = model_.samplers[size_t(sampler)];
        out[0] = address(source.wrapS);
        out[1] = address(source.wrapT);
    }
    TextureAddress address(int wrap)
    {
        switch (wrap)
        {
        case TINYGLTF_TEXTURE_WRAP_REPEAT: return TextureAddress::Wrap;
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return TextureAddress::Mirror;
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return TextureAddress::Clamp;
        default: fail("sampler has an unknown wrap mode " + std::to_string(wrap));
        }
        return TextureAddress::Wrap;
    }

    int textureImage(int texture)
    {
        if (texture < 0)
            return -1;
        if (size_t(texture) >= model_.textures.size())
            fail("material refers to a texture that is out of range");
        const int source = model_.textures[size_t(texture)].source;
        if (source < 0)
            return -1;
        if (size_t(source) >= model_.images.size())
            fail("texture refers to an image that is out of range");
        const auto found = imageSlot_.find(source);
        if (found != imageSlot_.end())
            return found->second;
        tinygltf::Image& image = model_.images[size_t(source)];
        ModelImage kept;
        kept.name = image.name.empty() ? (image.uri.rfind("data:", 0) == 0 ? "" : image.uri) : image.name;
        if (image.bufferView >= 0)
        {
            if (size_t(image.bufferView) >= model_.bufferViews.size())
                fail("image refers to a buffer view that is out of range");
            // Its range was checked against its buffer after the parse (checkImageViews).
            const tinygltf::BufferView& view = model_.bufferViews[size_t(image.bufferView)];
            kept.buffer = view.buffer, kept.offset = view.byteOffset, kept.size = view.byteLength;
        }
        else
            kept.encoded = std::move(image.image);
        const int slot = int(out_.images.size());
        out_.images.push_back(std::move(kept));
        imageSlot_.emplace(source, slot);
        return slot;
    }

    void animations()
    {
        for (size_t a = 0; a < model_.animations.size(); ++a)
        {
            const tinygltf::Animation& source = model_.animations[a];
            NamedMotion motion;
            motion.name = source.name.empty() ? "animation" + std::to_string(a) : source.name;
            motion.clip.frameRate = GltfMotionFrameRate;
            std::map<int, size_t> trackOfFrame;
            float last = 0.0f;
            for (const tinygltf::AnimationChannel& channel : source.channels)
            {
                const bool t = channel.target_path == "translation", r = channel.target_path == "rotation",
                           s = channel.target_path == "scale";
                if (!t && !r && !s)
                    continue; // morph weights are driven by channels, not motions
                if (channel.sampler < 0 || size_t(channel.sampler) >= source.samplers.size())
                    fail("animation channel refers to a sampler that is out of range");
                const int frame = frameOf(channel.target_node);
                auto [it, added] = trackOfFrame.emplace(frame, motion.clip.tracks.size());
                if (added)
                {
                    motion.clip.tracks.emplace_back();
                    motion.clip.tracks.back().frame = out_.frames[size_t(frame)].name;
                }
                MotionTrack& track = motion.clip.tracks[it->second];
                const tinygltf::AnimationSampler& sampler = source.samplers[size_t(channel.sampler)];
                const std::vector<float> times = reader_.floats(sampler.input, TINYGLTF_TYPE_SCALAR);
                const size_t width = r ? 4 : 3;
                std::vector<float> values = reader_.floats(sampler.output, r ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3);
                // Cubic splines carry in-tangent, value, out-tangent per key: the value is kept.
                const size_t perKey = sampler.interpolation == "CUBICSPLINE" ? 3 : 1;
                if (values.size() != times.size() * width * perKey)
                    fail("animation sampler's keys and values do not match");
                float previous = -1.0f;
                for (size_t k = 0; k < times.size(); ++k)
                {
                    const float at = times[k] * GltfMotionFrameRate;
                    if (!(at >= 0.0f) || at > 1.0e6f)
                        fail("animation key time is out of range");
                    if (at <= previous)
                        continue; // the motion format keys strictly forward
                    previous = at;
                    last = std::max(last, at);
                    const float* v = &values[(k * perKey + (perKey == 3 ? 1 : 0)) * width];
                    if (r)
                    {
                        Quaternion q = mirrored(Quaternion(v[0], v[1], v[2], v[3]));
                        if (!(q.Length() > 0.0f))
                            fail("animation rotation is not a rotation");
                        track.rotations.push_back({at, q.GetNormalize()});
                    }
                    else
                    {
                        const Vector3D value = t ? mirrored(Vector3D(v[0], v[1], v[2])) : Vector3D(v[0], v[1], v[2]);
                        (t ? track.translations : track.scales).push_back({at, value});
                    }
                }
            }
            motion.clip.frameCount = uint32_t(std::ceil(last)) + 1;
            out_.motions.push_back(std::move(motion));
        }
    }

    tinygltf::Model& model_;
    const std::string& file_;
    ModelContents& out_;
    Reader reader_;
    std::vector<int> frameOf_;
    std::map<int, int> imageSlot_;
};

// Images are kept encoded: the device's own PNG and JPEG decoder reads them later, an image in a buffer view
// where it lies (checkImageViews), one given by URI from a copy. The bytes the parser hands over for an
// image in a buffer view are not read: the parser's copy of a buffer the binary chunk holds is cut short.
bool keepEncoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                 int size, void*)
{
    if (size < 0 || (size > 0 && !bytes))
        return false;
    if (image->bufferView < 0)
        image->image.assign(bytes, bytes + size);
    image->width = image->height = 0;
    return true;
}

// Every image in a buffer view lies inside its buffer; the parser hands such a view over unchecked.
void checkImageViews(const tinygltf::Model& model, const SharedBuffers& buffers)
{
    for (const tinygltf::Image& image : model.images)
    {
        if (image.bufferView < 0)
            continue;
        if (size_t(image.bufferView) >= model.bufferViews.size())
            fail("image refers to a buffer view that is out of range");
        const tinygltf::BufferView& view = model.bufferViews[size_t(image.bufferView)];
        if (view.buffer < 0 || size_t(view.buffer) >= buffers.size())
            fail("buffer view without a usable buffer");
        const size_t length = buffers[size_t(view.buffer)]->size();
        if (view.byteOffset > length || view.byteLength > length - view.byteOffset)
            fail("an image's buffer view lies outside its buffer");
    }
}

struct FileContext
{
    const ModelFileReader* read;
};

bool fileExists(const std::string& path, void* user)
{
    std::vector<uint8_t> bytes;
    const auto* context = static_cast<FileContext*>(user);
    return *context->read && (*context->read)(path, bytes);
}

std::string expandPath(const std::string& path, void*)
{
    return path;
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    const auto* context = static_cast<FileContext*>(user);
    if (!*context->read || !(*context->read)(path, *out))
    {
        if (err)
            *err += "cannot read " + path + "\n";
        return false;
    }
    return true;
}

bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// The parser over the file's callbacks, keeping images encoded.
class Parser
{
public:
    Parser(const std::string& folder, const ModelFileReader& readFile) : folder_(folder), context_{&readFile}
    {
        parser_.SetFsCallbacks({fileExists, expandPath, readWholeFile, refuseWrite, &context_});
        parser_.SetImageLoader(keepEncoded, nullptr);
    }

    // False with the parser's reason in error.
    bool read(const uint8_t* glb, size_t size, tinygltf::Model& model, std::string& error)
    {
        std::string warnings;
        error.clear();
        return parser_.LoadBinaryFromMemory(&model, &error, &warnings, glb, unsigned(size), folder_);
    }

private:
    tinygltf::TinyGLTF parser_;
    const std::string& folder_;
    FileContext context_;
};

// The parser copies every buffer the binary chunk holds out of the file. Those buffers are read in place
// instead: the parser is given the file with each one's byteLength written as 1 (the same length of JSON
// text, the number padded with spaces) and a binary chunk of four bytes. That needs each such length to be
// from 1 to the chunk's size, which the parser demands of the file as it stands.
bool inPlaceReadable(const GltfBufferLengths& lengths, const GlbChunks& chunks)
{
    if (lengths.inChunk.empty() || !chunks.binary)
        return false;
    for (const ChunkBufferLength& b : lengths.inChunk)
        if (b.length == 0 || b.length > chunks.binarySize)
            return false;
    return true;
}

std::vector<uint8_t> withShortChunkBuffers(const uint8_t* glb, const GlbChunks& chunks, const GltfBufferLengths& lengths)
{
    const size_t jsonEnd = 20 + chunks.jsonSize;
    std::vector<uint8_t> out(glb, glb + jsonEnd);
    out.resize(jsonEnd + 12);
    putLe32(out.data() + 8, uint32_t(out.size()));
    for (const ChunkBufferLength& b : lengths.inChunk)
    {
        uint8_t* digits = out.data() + 20 + b.at;
        digits[0] = '1';
        std::memset(digits + 1, ' ', b.digits - 1);
    }
    uint8_t* binary = out.data() + jsonEnd;
    putLe32(binary, 4);
    putLe32(binary + 4, kBinaryChunk);
    return out;
}

// True when the parser took the same buffers for the chunk's as the scan did.
bool readAsScanned(const tinygltf::Model& model, const GltfBufferLengths& lengths)
{
    if (model.buffers.size() != lengths.count)
        return false;
    std::vector<bool> inChunk(lengths.count, false);
    for (const ChunkBufferLength& b : lengths.inChunk)
        inChunk[b.buffer] = true;
    for (size_t i = 0; i < lengths.count; ++i)
        if (model.buffers[i].uri.empty() != inChunk[i] || (inChunk[i] && model.buffers[i].data.size() != 1))
            return false;
    return true;
}

// The parser's buffers taken over, those in inChunk as their pieces of glb instead.
SharedBuffers buffersOf(tinygltf::Model& model, const ModelBytes& glb, const GlbChunks& chunks,
                        const std::vector<ChunkBufferLength>& inChunk)
{
    SharedBuffers buffers;
    for (tinygltf::Buffer& buffer : model.buffers)
        buffers.push_back(std::make_shared<const ModelBytes>(std::move(buffer.data)));
    for (const ChunkBufferLength& b : inChunk)
        buffers[b.buffer] = std::make_shared<const ModelBytes>(glb, chunks.binaryAt, size_t(b.length));
    return buffers;
}

// The parsed model and its buffers: those the binary chunk holds are pieces of glb, the others the parser's
// own. A text the scan does not read plainly, or reads otherwise than the parser, and a file the parser
// refuses so given, go to the parser as they stand.
SharedBuffers parse(const ModelBytes& glb, const GlbChunks& chunks, Parser& parser, tinygltf::Model& model)
{
    std::string error;
    const auto lengths = ScanGltfBufferLengths(
        std::string_view(reinterpret_cast<const char*>(glb.data()) + 20, chunks.jsonSize));
    if (lengths && inPlaceReadable(*lengths, chunks))
    {
        const std::vector<uint8_t> shortened = withShortChunkBuffers(glb.data(), chunks, *lengths);
        if (parser.read(shortened.data(), shortened.size(), model, error) && readAsScanned(model, *lengths))
            return buffersOf(model, glb, chunks, lengths->inChunk);
        model = tinygltf::Model();
    }
    if (!parser.read(glb.data(), glb.size(), model, error))
        fail(error.empty() ? "the glTF parser refused the file" : error);
    return buffersOf(model, glb, chunks, {});
}

} // namespace

std::span<const uint8_t> ModelImageBytes(const ModelContents& contents, const ModelImage& image)
{
    if (image.buffer < 0)
        return image.encoded;
    if (size_t(image.buffer) >= contents.buffers.size())
        return {};
    const ModelBytes& buffer = *contents.buffers[size_t(image.buffer)];
    if (image.offset > buffer.size() || image.size > buffer.size() - image.offset)
        return {};
    return std::span<const uint8_t>(buffer.data() + image.offset, image.size);
}

bool ReadGltfModel(const ModelBytes& glb, const std::string& folder, const std::string& file,
                   const ModelFileReader& readFile, ModelContents& out, std::string* error)
{
    try
    {
        const GlbChunks chunks = checkContainer(glb.data(), glb.size());
        Parser parser(folder, readFile);
        tinygltf::Model model;
        ModelContents contents;
        contents.buffers = parse(glb, chunks, parser, model);
        checkImageViews(model, contents.buffers);
        Converter(model, file, contents).run();
        out = std::move(contents);
        return true;
    }
    catch (const Failure& failure)
    {
        if (error)
            *error = failure.reason;
    }
    catch (const std::exception& exception)
    {
        if (error)
            *error = exception.what();
    }
    return false;
}

} // namespace Kavro
