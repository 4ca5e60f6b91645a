#include "scene/GltfModelReader.h"

#include "scene/GltfBufferLengths.h"
#include "scene/JsonShape.h"
#include "scene/ModelBudget.h"

#include <kavro/ImageCodec.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Kavro
{

namespace
{

// Far beyond any model the engine shows; keeps a forged count from asking for gigabytes.
constexpr size_t kMaxElements = size_t(1) << 24;
constexpr size_t kMaxJoints = 65535;
// What the reader makes of its own beyond what the file's bytes bound (sparse and bufferless accessors filled
// in, vertices unshared for flat normals): a file asking for more is refused.
constexpr size_t kMaxOwnBytes = size_t(128) << 20;
// Extensions the reader takes into account; a file that requires any other is refused.
constexpr std::string_view kReadExtensions[] = {"KHR_mesh_quantization", "KHR_texture_transform",
                                               "KHR_materials_emissive_strength"};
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

// A file that needs an extension the reader does not take into account cannot be drawn as meant.
void checkExtensions(const tinygltf::Model& model)
{
    for (const std::string& name : model.extensionsRequired)
        if (std::find(std::begin(kReadExtensions), std::end(kReadExtensions), name) == std::end(kReadExtensions))
            fail("it requires the extension " + name + ", which is not read");
}

// The parser reads the required extensions before the buffers and accessors, and then trips over the data
// such an extension holds in its own way (Draco's accessors have no buffer view, meshopt's fallback buffer no
// bytes): the extension, not what the parser missed, is the reason.
[[noreturn]] void parserRefused(const tinygltf::Model& model, const std::string& error)
{
    checkExtensions(model);
    fail(error.empty() ? "the glTF parser refused the file" : error);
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
    // The bytes base points into: a buffer of the file, or bytes the reader filled in itself.
    SharedModelBytes bytes;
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

VertexComponent componentOf(int componentType)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return VertexComponent::Float;
    case TINYGLTF_COMPONENT_TYPE_BYTE: return VertexComponent::Byte;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return VertexComponent::UnsignedByte;
    case TINYGLTF_COMPONENT_TYPE_SHORT: return VertexComponent::Short;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return VertexComponent::UnsignedShort;
    default: return VertexComponent::UnsignedInt;
    }
}

// The elements as an attribute reads them where they lie; absent for no elements.
VertexAttribute attributeOf(const Elements& e)
{
    if (!e.base)
        return {};
    return {e.bytes, size_t(e.base - e.bytes->data()), e.stride, uint8_t(e.components), componentOf(e.componentType),
            e.normalised};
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

// The box around positions that are integers, as they read.
Box integerBoxOf(const Elements& positions)
{
    Box box;
    const VertexAttribute a = attributeOf(positions);
    for (size_t i = 0; i < positions.count; ++i)
    {
        float p[3] = {};
        ReadVertexFloats(a, i, p, 3);
        box.add(p);
    }
    return box;
}

// The positions' box and finiteness from one read of them.
Box boxOf(const Elements& positions)
{
    if (positions.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return integerBoxOf(positions);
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

// Vectors of three (floats or integers, as the accessor says), mirrored, into to.
void copyMirrored(const Elements& from, Vector3D* to)
{
    const VertexAttribute a = attributeOf(from);
    for (size_t i = 0; i < from.count; ++i)
    {
        float v[3] = {};
        ReadVertexFloats(a, i, v, 3);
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

// The attributes a packed run of FileVertex records in bytes has: those of which some vertex has a value (a
// tangent only when every vertex has one).
ModelVertices::Attributes fileVertexFields(const SharedModelBytes& bytes, bool skinned, bool colour, bool tangent,
                                           bool uv2)
{
    const auto field = [&](size_t offset, uint8_t components, VertexComponent type) {
        return VertexAttribute{bytes, offset, sizeof(FileVertex), components, type, false};
    };
    ModelVertices::Attributes a;
    a[ModelVertices::Position] = field(offsetof(FileVertex, position), 3, VertexComponent::Float);
    a[ModelVertices::Normal] = field(offsetof(FileVertex, normal), 3, VertexComponent::Float);
    a[ModelVertices::Uv] = field(offsetof(FileVertex, uv), 2, VertexComponent::Float);
    if (skinned)
    {
        a[ModelVertices::Joints] = field(offsetof(FileVertex, joints), 4, VertexComponent::UnsignedShort);
        a[ModelVertices::Weights] = field(offsetof(FileVertex, weights), 4, VertexComponent::Float);
    }
    if (colour)
        a[ModelVertices::Colour] = field(offsetof(FileVertex, colour), 4, VertexComponent::Float);
    if (tangent)
        a[ModelVertices::Tangent] = field(offsetof(FileVertex, tangent), 4, VertexComponent::Float);
    if (uv2)
        a[ModelVertices::Uv2] = field(offsetof(FileVertex, uv2), 2, VertexComponent::Float);
    return a;
}

bool has(const ModelVertices& run, ModelVertices::Attribute a)
{
    return run.attribute(a).bytes != nullptr;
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

// Which numbers an accessor may hold: floats only (times, matrices); floats or normalised unsigned bytes or
// shorts (weights, colours); or floats or any byte or short, normalised or not (what KHR_mesh_quantization
// allows for positions, normals, tangents, texture coordinates, morph deltas and animated values).
enum class Numbers
{
    Floats,
    UnsignedNormalised,
    Quantised
};

bool allowed(Numbers numbers, int componentType, bool normalised)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return true;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return numbers == Numbers::Quantised || (numbers == Numbers::UnsignedNormalised && normalised);
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_SHORT: return numbers == Numbers::Quantised;
    default: return false;
    }
}

class Reader
{
public:
    Reader(const tinygltf::Model& model, const SharedBuffers& buffers) : model_(model), buffers_(buffers) {}

    // Bytes of the reader's own, counted against what one file may make the reader allocate.
    std::shared_ptr<ModelBytes> claim(size_t size)
    {
        if (size > kMaxOwnBytes - ownBytes_)
            fail("the model needs more memory than a model may take");
        ownBytes_ += size;
        return std::make_shared<ModelBytes>(size);
    }

    // An accessor of one of types (its element type) holding numbers, the floats among them finite.
    Elements floatElements(int index, std::initializer_list<int> types, Numbers numbers)
    {
        const Elements e = floatAccessor(index, types, numbers);
        if (e.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && !allFinite(e))
            fail("accessor " + std::to_string(index) + " holds a number that is not finite");
        return e;
    }

    // The same whose floats the caller checks, in a loop of its own that reads them anyway.
    Elements floatAccessor(int index, std::initializer_list<int> types, Numbers numbers)
    {
        const tinygltf::Accessor& a = accessor(index, types);
        if (!allowed(numbers, a.componentType, a.normalized))
            fail("accessor " + std::to_string(index) + " has an unusable component type");
        return elements(a);
    }

    Elements integerElements(int index, int type)
    {
        const tinygltf::Accessor& a = accessor(index, {type});
        const int ct = a.componentType;
        if (ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            ct != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            fail("accessor " + std::to_string(index) + " is not of unsigned integers");
        return elements(a);
    }

    // Elements of an accessor as floats, count x components, all finite.
    std::vector<float> floats(int index, int type, Numbers numbers = Numbers::Floats)
    {
        const Elements e = floatElements(index, {type}, numbers);
        const size_t n = size_t(e.components);
        std::vector<float> out(e.count * n);
        if (e.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
        {
            for (size_t i = 0; i < e.count; ++i)
                std::memcpy(out.data() + i * n, e.base + e.stride * i, n * 4);
            return out;
        }
        const VertexAttribute a = attributeOf(e);
        for (size_t i = 0; i < e.count; ++i)
            ReadVertexFloats(a, i, out.data() + i * n, n);
        return out;
    }

    size_t count(int index) { return accessor(index, {}).count; }

private:
    // The accessor, of one of types (any when empty).
    const tinygltf::Accessor& accessor(int index, std::initializer_list<int> types)
    {
        if (index < 0 || size_t(index) >= model_.accessors.size())
            fail("accessor index " + std::to_string(index) + " is out of range");
        const tinygltf::Accessor& a = model_.accessors[size_t(index)];
        if (types.size() && std::find(types.begin(), types.end(), a.type) == types.end())
            fail("accessor " + std::to_string(index) + " has the wrong element type");
        if (a.count > kMaxElements)
            fail("accessor " + std::to_string(index) + " is too large");
        return a;
    }

    // The accessor's elements: where they lie when a buffer view holds them all, checked to lie inside its
    // view and the view inside its buffer; else filled in (zeros without a view, then the sparse values).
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
        const size_t element = size_t(e.components) * size_t(e.size);
        if (a.sparse.isSparse || a.bufferView < 0)
            return filledIn(a, e, element);
        const View view = this->view(a.bufferView, element, e.size);
        const uint64_t last = uint64_t(a.byteOffset) + view.stride * (uint64_t(a.count) - 1) + element;
        if (last > view.length)
            fail("accessor reaches outside its buffer view");
        e.bytes = buffers_[size_t(view.buffer)];
        e.base = e.bytes->data() + view.offset + a.byteOffset;
        e.stride = size_t(view.stride);
        e.count = a.count;
        return e;
    }

    struct View
    {
        int buffer = 0;
        size_t offset = 0, length = 0;
        uint64_t stride = 0;
    };

    // A buffer view holding elements of element bytes (components of size bytes), checked to lie in its buffer.
    View view(int index, size_t element, int size)
    {
        if (index < 0 || size_t(index) >= model_.bufferViews.size())
            fail("accessor without a usable buffer view");
        const tinygltf::BufferView& view = model_.bufferViews[size_t(index)];
        if (view.buffer < 0 || size_t(view.buffer) >= buffers_.size())
            fail("buffer view without a usable buffer");
        const ModelBytes& buffer = *buffers_[size_t(view.buffer)];
        const uint64_t stride = view.byteStride ? uint64_t(view.byteStride) : element;
        if (stride < element || stride % uint64_t(size) != 0)
            fail("buffer view stride is smaller than its elements");
        if (uint64_t(view.byteOffset) > buffer.size() || uint64_t(view.byteLength) > buffer.size() - view.byteOffset)
            fail("buffer view lies outside its buffer");
        return {view.buffer, size_t(view.byteOffset), size_t(view.byteLength), stride};
    }

    // The accessor's elements packed in bytes of the reader's own: its view's (or zeros), then its sparse
    // values put in at their indices.
    Elements filledIn(const tinygltf::Accessor& a, Elements e, size_t element)
    {
        const std::shared_ptr<ModelBytes> bytes = claim(element * a.count);
        uint8_t* to = bytes->writable();
        if (a.bufferView >= 0)
        {
            tinygltf::Accessor dense = a;
            dense.sparse.isSparse = false;
            const Elements from = elements(dense);
            for (size_t i = 0; i < a.count; ++i)
                std::memcpy(to + element * i, from.base + from.stride * i, element);
        }
        else
            std::memset(to, 0, element * a.count);
        if (a.sparse.isSparse)
            putSparse(a, to, element);
        e.bytes = bytes;
        e.base = bytes->data();
        e.stride = element;
        e.count = a.count;
        return e;
    }

    // The sparse values over the elements at to: indices strictly increasing, each inside the accessor.
    void putSparse(const tinygltf::Accessor& a, uint8_t* to, size_t element)
    {
        const auto& sparse = a.sparse;
        if (sparse.count < 1 || size_t(sparse.count) > a.count)
            fail("sparse accessor has a bad count");
        const size_t n = size_t(sparse.count);
        const int indexType = sparse.indices.componentType;
        const int indexSize = indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                              : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                              : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                    : 0;
        if (!indexSize)
            fail("sparse accessor's indices are not unsigned integers");
        const uint8_t* indices = packedRun(sparse.indices.bufferView, sparse.indices.byteOffset, size_t(indexSize), n);
        const uint8_t* values = packedRun(sparse.values.bufferView, sparse.values.byteOffset, element, n);
        uint64_t previous = 0;
        for (size_t k = 0; k < n; ++k)
        {
            uint32_t index = 0;
            std::memcpy(&index, indices + size_t(indexSize) * k, size_t(indexSize));
            if (index >= a.count || (k > 0 && index <= previous))
                fail("sparse accessor's indices are out of range or out of order");
            previous = index;
            std::memcpy(to + element * index, values + element * k, element);
        }
    }

    // count packed elements of element bytes from offset in a buffer view, checked to lie inside it.
    const uint8_t* packedRun(int viewIndex, size_t offset, size_t element, size_t count)
    {
        const View v = view(viewIndex, element, 1);
        if (offset > v.length || element * count > v.length - offset)
            fail("sparse accessor reaches outside its buffer view");
        return buffers_[size_t(v.buffer)]->data() + v.offset + offset;
    }

    const tinygltf::Model& model_;
    const SharedBuffers& buffers_;
    size_t ownBytes_ = 0;
};

// What is made from a file for drawing and animating it (decoded textures, GPU buffers, morphs, motions,
// frames), charged as the reader makes or plans it: a file asking for more than a model may take is refused
// before the rest is made.
class Budget
{
public:
    // bytes more for what ("the model needs", "the morph targets of mesh m need").
    void charge(size_t bytes, const std::string& what = "the model needs")
    {
        if (bytes > size_t(MaxModelBytes) - used_)
            fail(what + " " + PastModelBytes());
        used_ += bytes;
    }

    // A decoded texture: the textures have a budget of their own, as a detailed model's are most of it.
    void chargeTexture(size_t bytes)
    {
        if (bytes > size_t(MaxModelTextureBytes) - textures_)
            fail("its textures decode to " + PastModelTextureBytes());
        textures_ += bytes;
    }

    // A mesh drawn once more: its triangles' corners.
    void draw(const ModelMesh& mesh)
    {
        if (mesh.indices.size() > size_t(MaxModelDrawnCorners) - drawn_)
            fail("the model draws " + PastModelDrawnCorners());
        drawn_ += mesh.indices.size();
    }

private:
    size_t used_ = 0;
    size_t textures_ = 0;
    size_t drawn_ = 0;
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
        budget_.charge(n * sizeof(ModelFrameData));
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
            const auto built = builtMeshes_.find({node.mesh, node.skin >= 0});
            if (built != builtMeshes_.end())
                shareMesh(built->second, node, int(frame));
            else
                builtMeshes_.emplace(std::make_pair(node.mesh, node.skin >= 0),
                                     mesh(model_.meshes[size_t(node.mesh)], node, int(frame)));
        }
    }

    // A mesh that hangs from one more node: the geometry and materials of its first, drawn from one upload.
    void shareMesh(size_t first, const tinygltf::Node& node, int frame)
    {
        const ModelMesh& source = *out_.meshes[first];
        budget_.draw(source);
        budget_.charge(MeshOwnBytes(source) + MeshMorphBytes(source));
        auto mesh = std::make_shared<ModelMesh>(source);
        if (model_.meshes[size_t(node.mesh)].name.empty())
            mesh->name = out_.frames[size_t(frame)].name;
        mesh->frame = frame;
        mesh->skin = node.skin;
        out_.meshes.push_back(std::move(mesh));
        out_.materialImages.push_back(out_.materialImages[first]);
    }

    // A primitive's vertices as read, with its morph deltas (per target, per vertex; library axes).
    struct Run
    {
        ModelVertices vertices;
        std::vector<std::vector<Vector3D>> positionDeltas, normalDeltas;
    };

    // The mesh made for node, with its number among out's meshes.
    size_t mesh(const tinygltf::Mesh& source, const tinygltf::Node& node, int frame)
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
        std::vector<Run> runs;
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
            ModelSubset subset;
            subset.material = material(prim.material, *mesh, materialSlot, images);
            const bool secondUvs = mesh->materials[subset.material].state.diffuseTexCoord == 1;
            subset.firstIndex = uint32_t(mesh->indices.size());
            const bool flat = attribute(prim, "NORMAL") < 0;
            const auto key = attributeKey(prim, secondUvs);
            auto found = flat ? vertexBase.end() : vertexBase.find(key);
            if (found != vertexBase.end())
            {
                const size_t vertexCount = reader_.count(attribute(prim, "POSITION"));
                appendIndices(prim, *mesh, found->second, vertexCount);
            }
            else
            {
                const uint32_t base = uint32_t(vertexTotal);
                Run run = vertices(prim, *mesh, targetCount, secondUvs, bounds);
                if (flat)
                    run = flatShaded(run, *mesh, indicesOf(prim, *mesh, run.vertices.size()));
                const size_t vertexCount = run.vertices.size();
                if (flat)
                    mesh->indices.append(ownIndices(vertexCount, base, [](size_t k) { return uint32_t(k); }));
                else
                    appendIndices(prim, *mesh, base, vertexCount);
                vertexTotal += vertexCount;
                if (vertexTotal > kMaxElements)
                    fail("mesh " + mesh->name + " is too large");
                if (!flat)
                    vertexBase.emplace(key, base);
                runs.push_back(std::move(run));
            }
            subset.indexCount = uint32_t(mesh->indices.size()) - subset.firstIndex;
            if (mesh->indices.size() > kMaxElements)
                fail("mesh " + mesh->name + " is too large");
            mesh->subsets.push_back(subset);
        }
        // The runs' deltas were charged as they were read: the mesh takes them over (copies them after the
        // first run).
        std::vector<std::vector<Vector3D>> positions(targetCount), normals(targetCount);
        for (size_t t = 0; t < targetCount; ++t)
            for (Run& run : runs)
            {
                if (positions[t].empty())
                {
                    positions[t] = std::move(run.positionDeltas[t]);
                    normals[t] = std::move(run.normalDeltas[t]);
                    continue;
                }
                positions[t].insert(positions[t].end(), run.positionDeltas[t].begin(), run.positionDeltas[t].end());
                normals[t].insert(normals[t].end(), run.normalDeltas[t].begin(), run.normalDeltas[t].end());
            }
        // One run whose attributes keep their alignment is drawn where it lies.
        mesh->vertices = runs.size() == 1 && aligned(runs[0].vertices) ? std::move(runs[0].vertices)
                         : runs.empty()                                   ? ModelVertices()
                                                                          : packed(runs, mesh->skin >= 0);
        mesh->morphs.resize(targetCount);
        for (size_t t = 0; t < targetCount; ++t)
        {
            positions[t].resize(mesh->vertices.size());
            normals[t].resize(mesh->vertices.size());
            mesh->morphs[t].positions = MorphDeltas(std::move(positions[t]));
            mesh->morphs[t].normals = MorphDeltas(std::move(normals[t]));
        }
        if (!runs.empty())
            mesh->low = Vector3D(bounds.low[0], bounds.low[1], -bounds.high[2]),
            mesh->high = Vector3D(bounds.high[0], bounds.high[1], -bounds.low[2]);
        morphNames(source, *mesh, targetCount);
        budget_.draw(*mesh);
        budget_.charge(MeshUploadBytes(*mesh) + MeshOwnBytes(*mesh));
        mesh->geometry = std::make_shared<MeshGeometry>();
        out_.meshes.push_back(std::move(mesh));
        out_.materialImages.push_back(std::move(images));
        return out_.meshes.size() - 1;
    }

    // The primitive's indices, checked against its vertexCount vertices, appended from base; a primitive
    // without indices draws its vertices in order.
    void appendIndices(const tinygltf::Primitive& prim, ModelMesh& mesh, uint32_t base, size_t vertexCount)
    {
        if (prim.indices < 0)
        {
            if (vertexCount % 3 != 0)
                fail("mesh " + mesh.name + " has a vertex count that is not whole triangles");
            mesh.indices.append(ownIndices(vertexCount, base, [](size_t k) { return uint32_t(k); }));
            return;
        }
        const Elements indices = checkedIndices(prim, mesh, vertexCount);
        if (mesh.indices.size() + indices.count > kMaxElements)
            fail("mesh " + mesh.name + " is too large");
        mesh.indices.append(indexRun(indices, base));
    }

    Elements checkedIndices(const tinygltf::Primitive& prim, const ModelMesh& mesh, size_t vertexCount)
    {
        const Elements indices = reader_.integerElements(prim.indices, TINYGLTF_TYPE_SCALAR);
        if (indices.count % 3 != 0)
            fail("mesh " + mesh.name + " has an index count that is not whole triangles");
        const bool inside = indices.size == 4   ? allBelow<uint32_t>(indices, vertexCount)
                            : indices.size == 2 ? allBelow<uint16_t>(indices, vertexCount)
                                                : allBelow<uint8_t>(indices, vertexCount);
        if (!inside)
            fail("mesh " + mesh.name + " has an index past its vertices");
        return indices;
    }

    // The primitive's triangles as indices into its vertexCount vertices (its own indices, checked, or its
    // vertices in order).
    std::vector<uint32_t> indicesOf(const tinygltf::Primitive& prim, const ModelMesh& mesh, size_t vertexCount)
    {
        if (prim.indices < 0)
        {
            if (vertexCount % 3 != 0)
                fail("mesh " + mesh.name + " has a vertex count that is not whole triangles");
            std::vector<uint32_t> order(vertexCount);
            for (size_t k = 0; k < vertexCount; ++k)
                order[k] = uint32_t(k);
            return order;
        }
        const Elements indices = checkedIndices(prim, mesh, vertexCount);
        std::vector<uint32_t> out(indices.count);
        for (size_t k = 0; k < indices.count; ++k)
            std::memcpy(&out[k], indices.base + indices.stride * k, size_t(indices.size));
        return out;
    }

    // The format's rule for a primitive without normals: each triangle flat, its corners vertices of their own
    // with the triangle's normal (counter-clockwise in the file's axes is its front) and the deltas of the
    // vertex they copy.
    Run flatShaded(const Run& run, const ModelMesh& mesh, const std::vector<uint32_t>& corners)
    {
        const auto bytes = reader_.claim(corners.size() * sizeof(FileVertex));
        auto* to = reinterpret_cast<FileVertex*>(bytes->writable());
        for (size_t k = 0; k + 2 < corners.size(); k += 3)
        {
            FileVertex v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = run.vertices.fileVertex(corners[k + size_t(c)]);
            const Vector3D a(v[0].position[0], v[0].position[1], v[0].position[2]);
            const Vector3D b(v[1].position[0], v[1].position[1], v[1].position[2]);
            const Vector3D c(v[2].position[0], v[2].position[1], v[2].position[2]);
            // Right-handed: (b - a) x (c - a) points out of a counter-clockwise face.
            const Vector3D e1 = b - a, e2 = c - a;
            Vector3D n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            if (n.LengthSq() > 0.0f)
                n = n.GetNormalize();
            for (int c = 0; c < 3; ++c)
            {
                v[c].normal[0] = n.x, v[c].normal[1] = n.y, v[c].normal[2] = n.z;
                std::memcpy(&to[k + size_t(c)], &v[c], sizeof(FileVertex));
            }
        }
        const ModelVertices& in = run.vertices;
        Run out;
        budget_.charge(MorphDeltaBytes(run.positionDeltas.size(), corners.size()),
                       "the morph targets of mesh " + mesh.name + " need");
        out.vertices = ModelVertices(corners.size(), fileVertexFields(bytes, mesh.skin >= 0, has(in, ModelVertices::Colour),
                                                                      has(in, ModelVertices::Tangent),
                                                                      has(in, ModelVertices::Uv2)));
        for (size_t t = 0; t < run.positionDeltas.size(); ++t)
        {
            out.positionDeltas.emplace_back(corners.size());
            out.normalDeltas.emplace_back(corners.size());
            for (size_t k = 0; k < corners.size(); ++k)
                out.positionDeltas[t][k] = run.positionDeltas[t][corners[k]];
        }
        return out;
    }

    // Vertices of several runs (primitives naming different accessors), or of attributes off their alignment,
    // copied into one run of FileVertex records, in the file's axes as its own.
    ModelVertices packed(const std::vector<Run>& runs, bool skinned)
    {
        size_t total = 0;
        bool colour = false, tangent = true, uv2 = false;
        for (const Run& run : runs)
        {
            total += run.vertices.size();
            colour = colour || has(run.vertices, ModelVertices::Colour);
            tangent = tangent && has(run.vertices, ModelVertices::Tangent);
            uv2 = uv2 || has(run.vertices, ModelVertices::Uv2);
        }
        // As many records as the file holds vertices: no more than the file's own size allows.
        const auto bytes = std::make_shared<ModelBytes>(total * sizeof(FileVertex));
        uint8_t* to = bytes->writable();
        for (const Run& run : runs)
            for (size_t i = 0; i < run.vertices.size(); ++i)
            {
                const FileVertex v = run.vertices.fileVertex(i);
                std::memcpy(to, &v, sizeof v);
                to += sizeof v;
            }
        return ModelVertices(total, fileVertexFields(bytes, skinned, colour, tangent, uv2));
    }

    // Packed indices are read where they lie; strided ones are copied.
    IndexRun indexRun(const Elements& e, uint32_t base) const
    {
        const VertexComponent type = e.size == 1   ? VertexComponent::UnsignedByte
                                     : e.size == 2 ? VertexComponent::UnsignedShort
                                                   : VertexComponent::UnsignedInt;
        if (!e.base || e.stride == size_t(e.size))
            return {e.base ? e.bytes : nullptr, e.base ? size_t(e.base - e.bytes->data()) : 0, e.count, type, base};
        return ownIndices(e.count, base, [&](size_t k) {
            uint32_t v = 0;
            std::memcpy(&v, e.base + e.stride * k, size_t(e.size));
            return v;
        });
    }

    static std::vector<int> attributeKey(const tinygltf::Primitive& prim, bool secondUvs)
    {
        std::vector<int> key{secondUvs ? 1 : 0};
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

    // A run of vertices (the attributes one primitive names) as they lie, checked, their box added to bounds,
    // with its morph deltas.
    Run vertices(const tinygltf::Primitive& prim, const ModelMesh& mesh, size_t targetCount, bool secondUvs, Box& bounds)
    {
        const int positionIndex = attribute(prim, "POSITION");
        if (positionIndex < 0)
            fail("mesh " + mesh.name + " has a primitive without positions");
        const Elements positions = reader_.floatAccessor(positionIndex, {TINYGLTF_TYPE_VEC3}, Numbers::Quantised);
        const size_t n = positions.count;
        const Box box = boxOf(positions);
        if (!box.finite)
            fail("accessor " + std::to_string(positionIndex) + " holds a number that is not finite");
        bounds.add(box);
        // Weights are checked with their joints.
        const auto optional = [&](const char* name, std::initializer_list<int> types, Numbers numbers,
                                  bool checkedHere = true) {
            const int index = attribute(prim, name);
            if (index < 0)
                return Elements();
            const Elements values = checkedHere ? reader_.floatElements(index, types, numbers)
                                                : reader_.floatAccessor(index, types, numbers);
            if (values.count != n)
                fail("mesh " + mesh.name + " has attributes of different counts");
            return values;
        };
        ModelVertices::Attributes in;
        in[ModelVertices::Position] = attributeOf(positions);
        in[ModelVertices::Normal] = attributeOf(optional("NORMAL", {TINYGLTF_TYPE_VEC3}, Numbers::Quantised));
        in[ModelVertices::Uv] = attributeOf(optional("TEXCOORD_0", {TINYGLTF_TYPE_VEC2}, Numbers::Quantised));
        in[ModelVertices::Colour] =
            attributeOf(optional("COLOR_0", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, Numbers::UnsignedNormalised));
        in[ModelVertices::Tangent] = attributeOf(optional("TANGENT", {TINYGLTF_TYPE_VEC4}, Numbers::Quantised));
        if (secondUvs)
            in[ModelVertices::Uv2] = attributeOf(optional("TEXCOORD_1", {TINYGLTF_TYPE_VEC2}, Numbers::Quantised));
        if (mesh.skin >= 0)
        {
            const Elements weights =
                optional("WEIGHTS_0", {TINYGLTF_TYPE_VEC4}, Numbers::UnsignedNormalised, false);
            const int jointIndex = attribute(prim, "JOINTS_0");
            const Elements joints =
                jointIndex >= 0 ? reader_.integerElements(jointIndex, TINYGLTF_TYPE_VEC4) : Elements();
            if (weights.count != n || joints.count != n)
                fail("skinned mesh " + mesh.name + " lacks matching joints and weights");
            if (!jointsAndWeightsSound(joints, weights, out_.skins[size_t(mesh.skin)].joints.size()))
                fail("skinned mesh " + mesh.name + " has a weight that is not finite or names a joint its skin "
                                                   "does not have");
            in[ModelVertices::Joints] = attributeOf(joints);
            in[ModelVertices::Weights] = attributeOf(weights);
        }

        // Charged before they are made: every target may name the same accessor, so a small file can ask for
        // far more deltas than it holds.
        budget_.charge(MorphDeltaBytes(targetCount, n), "the morph targets of mesh " + mesh.name + " need");
        Run run;
        run.positionDeltas.assign(targetCount, std::vector<Vector3D>(n));
        run.normalDeltas.assign(targetCount, std::vector<Vector3D>(n));
        for (size_t t = 0; t < targetCount; ++t)
            for (const auto& [name, deltas] :
                 {std::pair{"POSITION", &run.positionDeltas[t]}, {"NORMAL", &run.normalDeltas[t]}})
            {
                const auto found = prim.targets[t].find(name);
                if (found == prim.targets[t].end())
                    continue;
                const Elements values = reader_.floatElements(found->second, {TINYGLTF_TYPE_VEC3}, Numbers::Quantised);
                if (values.count != n)
                    fail("a morph target of mesh " + mesh.name + " does not match its vertices");
                copyMirrored(values, deltas->data());
            }
        run.vertices = ModelVertices(n, std::move(in));
        return run;
    }

    // Names from the mesh's extras.targetNames (a target without one is named by its number); default weights
    // from the mesh's weights.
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
            if (t < source.weights.size() && std::isfinite(source.weights[t]))
                mesh.morphs[t].defaultWeight = float(source.weights[t]);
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
            const tinygltf::TextureInfo& base = source.pbrMetallicRoughness.baseColorTexture;
            image = textureImage(base.index);
            addressing(base.index, material.state.diffuseAddress);
            if (image >= 0)
                textureTransform(base, material.state);
            emissive(source, material.state);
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

    static double number(const tinygltf::Value& object, const char* key, double otherwise)
    {
        if (!object.IsObject() || !object.Has(key) || !object.Get(key).IsNumber())
            return otherwise;
        const double v = object.Get(key).GetNumberAsDouble();
        return std::isfinite(v) ? v : otherwise;
    }

    // The two numbers of an array under key, else otherwise.
    static std::array<double, 2> pair(const tinygltf::Value& object, const char* key, std::array<double, 2> otherwise)
    {
        if (!object.IsObject() || !object.Has(key))
            return otherwise;
        const tinygltf::Value& v = object.Get(key);
        if (!v.IsArray() || v.ArrayLen() != 2 || !v.Get(0).IsNumber() || !v.Get(1).IsNumber())
            return otherwise;
        const std::array<double, 2> out{v.Get(0).GetNumberAsDouble(), v.Get(1).GetNumberAsDouble()};
        return std::isfinite(out[0]) && std::isfinite(out[1]) ? out : otherwise;
    }

    // Which texture coordinates the texture reads, and their transform (KHR_texture_transform): scaled,
    // turned by the rotation (radians, counter-clockwise in u and v), then offset.
    void textureTransform(const tinygltf::TextureInfo& info, MaterialState& state)
    {
        state.diffuseTexCoord = info.texCoord;
        const auto found = info.extensions.find("KHR_texture_transform");
        if (found != info.extensions.end())
        {
            const tinygltf::Value& t = found->second;
            const auto offset = pair(t, "offset", {0.0, 0.0});
            const auto scale = pair(t, "scale", {1.0, 1.0});
            const double r = number(t, "rotation", 0.0), c = std::cos(r), s = std::sin(r);
            const double m[6] = {c * scale[0], -s * scale[1], offset[0], s * scale[0], c * scale[1], offset[1]};
            for (int k = 0; k < 6; ++k)
                state.diffuseUvTransform[k] = float(m[k]);
            state.diffuseTexCoord = int(number(t, "texCoord", double(info.texCoord)));
        }
        if (state.diffuseTexCoord != 0 && state.diffuseTexCoord != 1)
            fail("a material reads texture coordinates " + std::to_string(state.diffuseTexCoord) +
                 ", which are not read");
    }

    // The emissive colour, times KHR_materials_emissive_strength's factor.
    static void emissive(const tinygltf::Material& source, MaterialState& state)
    {
        if (source.emissiveFactor.size() != 3)
            return;
        double strength = 1.0;
        const auto found = source.extensions.find("KHR_materials_emissive_strength");
        if (found != source.extensions.end())
            strength = std::max(number(found->second, "emissiveStrength", 1.0), 0.0);
        const auto& e = source.emissiveFactor;
        state.emissiveColor.color = {float(e[0] * strength), float(e[1] * strength), float(e[2] * strength), 0.0f};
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
        kept.name = imageName(image, source);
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
        chargeDecoded(kept);
        const int slot = int(out_.images.size());
        out_.images.push_back(std::move(kept));
        imageSlot_.emplace(source, slot);
        return slot;
    }

    // What an image is called where it is reported: its own name, else the file it comes from, else (held in
    // the model) the model's file, its number and its type.
    std::string imageName(const tinygltf::Image& image, int index) const
    {
        if (!image.name.empty())
            return image.name;
        if (!image.uri.empty() && image.uri.rfind("data:", 0) != 0)
            return image.uri;
        return file_ + " image " + std::to_string(index) + " (" +
               (image.mimeType.empty() ? std::string("no MIME type") : image.mimeType) + ")";
    }

    // An image is decoded into four bytes a pixel of the size its header declares; one that cannot be read
    // so is refused by the decoder and costs nothing.
    void chargeDecoded(const ModelImage& image)
    {
        const std::span<const uint8_t> bytes = ModelImageBytes(out_, image);
        int width = 0, height = 0;
        if (DeclaredImageSize(bytes.data(), bytes.size(), width, height) && width > 0 && height > 0)
            budget_.chargeTexture(TextureBytes(width, height));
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
            std::set<std::pair<int, Part>> animated;
            float last = 0.0f;
            for (const tinygltf::AnimationChannel& channel : source.channels)
            {
                const Part part = partOf(channel.target_path);
                if (part == Part::None)
                    continue; // pointers and other targets are not animated
                if (channel.sampler < 0 || size_t(channel.sampler) >= source.samplers.size())
                    fail("animation channel refers to a sampler that is out of range");
                const int frame = frameOf(channel.target_node);
                if (!animated.emplace(frame, part).second)
                    fail("animation " + motion.name + " moves the " + channel.target_path + " of node " +
                         std::to_string(channel.target_node) + " twice");
                auto [it, added] = trackOfFrame.emplace(frame, motion.clip.tracks.size());
                if (added)
                {
                    motion.clip.tracks.emplace_back();
                    motion.clip.tracks.back().frame = out_.frames[size_t(frame)].name;
                }
                const Curve curve = this->curve(source.samplers[size_t(channel.sampler)], part, channel.target_node);
                if (!curve.frames.empty())
                    last = std::max(last, curve.frames.back());
                put(curve, part, motion.clip.tracks[it->second]);
            }
            motion.clip.frameCount = uint32_t(std::ceil(last)) + 1;
            motion.clip.end = last;
            out_.motions.push_back(std::move(motion));
        }
    }

    enum class Part
    {
        None,
        Translation,
        Rotation,
        Scale,
        Weights
    };

    static Part partOf(const std::string& path)
    {
        return path == "translation" ? Part::Translation
               : path == "rotation"  ? Part::Rotation
               : path == "scale"     ? Part::Scale
               : path == "weights"   ? Part::Weights
                                     : Part::None;
    }

    // A sampler's keys at frames of the motion rate, in the library's axes: width values per key (and for
    // cubic splines width in-tangents and width out-tangents, per frame), keys that do not go forward dropped.
    struct Curve
    {
        MotionInterpolation mode = MotionInterpolation::Linear;
        size_t width = 0;
        std::vector<float> frames, values, tangents;
    };

    Curve curve(const tinygltf::AnimationSampler& sampler, Part part, int node)
    {
        Curve c;
        c.mode = sampler.interpolation == "STEP"          ? MotionInterpolation::Step
                 : sampler.interpolation == "CUBICSPLINE" ? MotionInterpolation::CubicSpline
                 : sampler.interpolation.empty() || sampler.interpolation == "LINEAR"
                     ? MotionInterpolation::Linear
                     : (fail("animation sampler has an unknown interpolation " + sampler.interpolation),
                        MotionInterpolation::Linear);
        c.width = part == Part::Rotation ? 4 : part == Part::Weights ? morphTargetsOf(node) : 3;
        const std::vector<float> times = reader_.floats(sampler.input, TINYGLTF_TYPE_SCALAR);
        const bool cubic = c.mode == MotionInterpolation::CubicSpline;
        const size_t perKey = c.width * (cubic ? 3 : 1);
        // The curve, then the track's keys made of it.
        budget_.charge(times.size() * (1 + perKey) * sizeof(float) * 2);
        const int type = part == Part::Rotation ? TINYGLTF_TYPE_VEC4
                         : part == Part::Weights ? TINYGLTF_TYPE_SCALAR
                                                 : TINYGLTF_TYPE_VEC3;
        const std::vector<float> values = reader_.floats(sampler.output, type, Numbers::Quantised);
        if (c.width == 0 || values.size() != times.size() * perKey)
            fail("animation sampler's keys and values do not match");
        float previous = -1.0f;
        for (size_t k = 0; k < times.size(); ++k)
        {
            const float at = times[k] * GltfMotionFrameRate;
            if (!(at >= 0.0f) || at > 1.0e6f)
                fail("animation key time is out of range");
            if (at <= previous)
                continue; // keys go strictly forward
            previous = at;
            c.frames.push_back(at);
            const float* key = &values[k * perKey];
            if (cubic)
            {
                // In-tangent, value, out-tangent; tangents are per second.
                c.values.insert(c.values.end(), key + c.width, key + 2 * c.width);
                for (const float* t : {key, key + 2 * c.width})
                    for (size_t i = 0; i < c.width; ++i)
                        c.tangents.push_back(t[i] / GltfMotionFrameRate);
            }
            else
                c.values.insert(c.values.end(), key, key + c.width);
        }
        return c;
    }

    // How many morph targets the mesh on node has.
    size_t morphTargetsOf(int node)
    {
        if (node < 0 || size_t(node) >= model_.nodes.size())
            fail("node index " + std::to_string(node) + " is out of range");
        const int mesh = model_.nodes[size_t(node)].mesh;
        if (mesh < 0 || size_t(mesh) >= model_.meshes.size() || model_.meshes[size_t(mesh)].primitives.empty())
            fail("a weights animation targets a node without a morphed mesh");
        return model_.meshes[size_t(mesh)].primitives[0].targets.size();
    }

    // The curve into the track's part, converted to the library's axes.
    void put(const Curve& c, Part part, MotionTrack& track)
    {
        if (part == Part::Weights)
        {
            track.weights = {c.mode, c.width, c.frames, c.values, c.tangents};
            return;
        }
        const auto vector = [&](const float* v) {
            const Vector3D value(v[0], v[1], v[2]);
            return part == Part::Translation ? mirrored(value) : value;
        };
        const auto rotation = [](const float* v) { return mirrored(Quaternion(v[0], v[1], v[2], v[3])); };
        for (size_t k = 0; k < c.frames.size(); ++k)
        {
            const float* v = &c.values[k * c.width];
            if (part == Part::Rotation)
            {
                const Quaternion q = rotation(v);
                if (!(q.Length() > 0.0f))
                    fail("animation rotation is not a rotation");
                track.rotations.push_back({c.frames[k], q.GetNormalize()});
            }
            else
                (part == Part::Translation ? track.translations : track.scales).push_back({c.frames[k], vector(v)});
        }
        for (size_t t = 0; t * c.width < c.tangents.size(); ++t)
        {
            const float* v = &c.tangents[t * c.width];
            if (part == Part::Rotation)
                track.rotationTangents.push_back(rotation(v));
            else
                (part == Part::Translation ? track.translationTangents : track.scaleTangents).push_back(vector(v));
        }
        (part == Part::Rotation ? track.rotationMode : part == Part::Translation ? track.translationMode : track.scaleMode) =
            c.mode;
    }

    tinygltf::Model& model_;
    const std::string& file_;
    ModelContents& out_;
    Reader reader_;
    Budget budget_;
    std::vector<int> frameOf_;
    // Per glTF mesh and whether its node skins it: the mesh made for its first node.
    std::map<std::pair<int, bool>, size_t> builtMeshes_;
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

// The files a model refers to, read through its reader; the parser asks whether a file exists before it reads
// it, so the bytes of the last file found wait for that read.
struct FileContext
{
    const ModelFileReader* read;
    std::string lastPath;
    std::vector<uint8_t> lastBytes;
    // Of every file read so far: a text may name the same large file many times over.
    size_t bytesRead = 0;
};

// A file's bytes read for the model, counted with the others.
void countRead(FileContext& context, size_t bytes)
{
    context.bytesRead += bytes;
    if (context.bytesRead > size_t(MaxModelFileBytes))
        fail("the files it names hold more than " + std::to_string(MaxModelFileBytes) + " bytes together");
}

// A path the parser joined (the model's folder and a URI) with "." and ".." resolved; nothing when it climbs
// out of the game's files.
std::optional<std::string> resolvedPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size())
    {
        const size_t to = std::min(path.find_first_of("/\\", from), path.size());
        const std::string part = path.substr(from, to - from);
        if (part == "..")
        {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        from = to + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

// A path that climbs out "exists", so that its read fails with the reason.
bool fileExists(const std::string& path, void* user)
{
    auto* context = static_cast<FileContext*>(user);
    const std::optional<std::string> resolved = resolvedPath(path);
    context->lastPath.clear();
    if (!resolved)
        return true;
    if (resolved->empty() || !*context->read || !(*context->read)(*resolved, context->lastBytes))
        return false;
    countRead(*context, context->lastBytes.size());
    context->lastPath = path;
    return true;
}

std::string expandPath(const std::string& path, void*)
{
    return path;
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    auto* context = static_cast<FileContext*>(user);
    if (!context->lastPath.empty() && path == context->lastPath)
    {
        *out = std::move(context->lastBytes);
        context->lastPath.clear();
        return true;
    }
    const std::optional<std::string> resolved = resolvedPath(path);
    if (!resolved)
    {
        const std::string reason = "it leads out of the game's folders (\"..\" above their top)";
        ReportLoadFailure(path, reason);
        if (err)
            *err += reason;
        return false;
    }
    if (resolved->empty() || !*context->read || !(*context->read)(*resolved, *out))
    {
        if (err)
            *err += "cannot read " + path + "\n";
        return false;
    }
    countRead(*context, out->size());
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
    Parser(const std::string& folder, const ModelFileReader& readFile) : folder_(folder), context_{&readFile, {}, {}, 0}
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

    // The same for a JSON text (".gltf").
    bool readText(const uint8_t* text, size_t size, tinygltf::Model& model, std::string& error)
    {
        std::string warnings;
        error.clear();
        return parser_.LoadASCIIFromString(&model, &error, &warnings, reinterpret_cast<const char*>(text),
                                           unsigned(size), folder_);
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

// The arrays the parser turns into records of its own, with each record's size.
struct RecordArray
{
    JsonArrayName name;
    size_t recordBytes;
};

const RecordArray kRecordArrays[] = {
    {{"accessors", {}}, sizeof(tinygltf::Accessor)},
    {{"animations", {}}, sizeof(tinygltf::Animation)},
    {{"animations", "channels"}, sizeof(tinygltf::AnimationChannel)},
    {{"animations", "samplers"}, sizeof(tinygltf::AnimationSampler)},
    {{"buffers", {}}, sizeof(tinygltf::Buffer)},
    {{"bufferViews", {}}, sizeof(tinygltf::BufferView)},
    {{"cameras", {}}, sizeof(tinygltf::Camera)},
    {{"images", {}}, sizeof(tinygltf::Image)},
    {{"materials", {}}, sizeof(tinygltf::Material)},
    {{"meshes", {}}, sizeof(tinygltf::Mesh)},
    {{"meshes", "primitives"}, sizeof(tinygltf::Primitive)},
    {{"nodes", {}}, sizeof(tinygltf::Node)},
    {{"samplers", {}}, sizeof(tinygltf::Sampler)},
    {{"scenes", {}}, sizeof(tinygltf::Scene)},
    {{"skins", {}}, sizeof(tinygltf::Skin)},
    {{"textures", {}}, sizeof(tinygltf::Texture)},
};

// What the parser holds of one JSON value at most (a member with its key, measured on objects of empty
// objects), besides the records it makes.
constexpr size_t kParsedValueBytes = 128;

// What the parser takes for a text of this shape: its values, and the records it makes of them.
size_t parsedBytes(const JsonShape& shape)
{
    size_t bytes = shape.values * kParsedValueBytes;
    for (size_t i = 0; i < std::size(kRecordArrays); ++i)
        bytes += shape.elements[i] * kRecordArrays[i].recordBytes;
    return bytes;
}

// The parser builds the JSON text whole and reads it recursively: a text nested too deep would overflow the
// stack, and one of many values (above all, many records) takes far more memory than its bytes. It copies
// the text's strings several times over, and a data URI's text again as it decodes it.
void checkJsonShape(std::string_view json)
{
    if (json.size() > size_t(MaxModelJsonBytes))
        fail("its JSON text is " + std::to_string(json.size()) + " bytes, more than " +
             std::to_string(MaxModelJsonBytes));
    std::vector<JsonArrayName> counted;
    for (const RecordArray& array : kRecordArrays)
        counted.push_back(array.name);
    const JsonShape shape = MeasureJson(json, counted);
    if (shape.largestDataUri > size_t(MaxModelDataUriBytes))
        fail("a data URI in it decodes to " + std::to_string(shape.largestDataUri) + " bytes, more than " +
             std::to_string(MaxModelDataUriBytes));
    if (shape.depth > size_t(MaxModelJsonDepth))
        fail("its JSON nests " + std::to_string(shape.depth) + " levels deep, more than " +
             std::to_string(MaxModelJsonDepth));
    if (const size_t bytes = parsedBytes(shape); bytes > size_t(MaxModelJsonParseBytes))
        fail("its JSON of " + std::to_string(shape.values) + " values would take the parser " +
             std::to_string(bytes / MiB) + " MiB, more than the " + std::to_string(MaxModelJsonParseBytes / MiB) +
             " MiB the parser may take");
}

// The parsed model and its buffers: those the binary chunk holds are pieces of glb, the others the parser's
// own. A text the scan does not read plainly, or reads otherwise than the parser, and a file the parser
// refuses so given, go to the parser as they stand.
SharedBuffers parse(const ModelBytes& glb, const GlbChunks& chunks, Parser& parser, tinygltf::Model& model)
{
    std::string error;
    const std::string_view json(reinterpret_cast<const char*>(glb.data()) + 20, chunks.jsonSize);
    checkJsonShape(json);
    const auto lengths = ScanGltfBufferLengths(json);
    if (lengths && inPlaceReadable(*lengths, chunks))
    {
        const std::vector<uint8_t> shortened = withShortChunkBuffers(glb.data(), chunks, *lengths);
        if (parser.read(shortened.data(), shortened.size(), model, error) && readAsScanned(model, *lengths))
            return buffersOf(model, glb, chunks, lengths->inChunk);
        model = tinygltf::Model();
    }
    if (!parser.read(glb.data(), glb.size(), model, error))
        parserRefused(model, error);
    return buffersOf(model, glb, chunks, {});
}

// The parser's lines of reasons as one line.
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text;
}

// Where a text's JSON begins: past a UTF-8 byte-order mark, if there is one.
size_t textStart(const ModelBytes& bytes)
{
    return bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// A glTF JSON text starts, after white space, with an object (a binary file with its magic).
bool isJson(const ModelBytes& bytes)
{
    for (size_t i = textStart(bytes); i < bytes.size(); ++i)
    {
        const uint8_t c = bytes.data()[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c == '{';
    }
    return false;
}

SharedBuffers parseText(const ModelBytes& text, Parser& parser, tinygltf::Model& model)
{
    std::string error;
    const size_t from = textStart(text);
    checkJsonShape(std::string_view(reinterpret_cast<const char*>(text.data()) + from, text.size() - from));
    if (text.size() > std::numeric_limits<unsigned>::max() ||
        !parser.readText(text.data() + from, text.size() - from, model, error))
        parserRefused(model, error);
    SharedBuffers buffers;
    for (tinygltf::Buffer& buffer : model.buffers)
        buffers.push_back(std::make_shared<const ModelBytes>(std::move(buffer.data)));
    return buffers;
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

bool ReadGltfModel(const ModelBytes& bytes, const std::string& folder, const std::string& file,
                   const ModelFileReader& readFile, ModelContents& out, std::string* error)
{
    try
    {
        Parser parser(folder, readFile);
        tinygltf::Model model;
        ModelContents contents;
        contents.buffers = isJson(bytes) ? parseText(bytes, parser, model)
                                         : parse(bytes, checkContainer(bytes.data(), bytes.size()), parser, model);
        checkExtensions(model);
        checkImageViews(model, contents.buffers);
        Converter(model, file, contents).run();
        out = std::move(contents);
        return true;
    }
    catch (const Failure& failure)
    {
        if (error)
            *error = oneLine(failure.reason);
    }
    catch (const std::exception& exception)
    {
        if (error)
            *error = oneLine(exception.what());
    }
    return false;
}

} // namespace Kavro
