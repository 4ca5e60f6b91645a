/*
 * Reads vertex attributes and index lists that point into shared byte storage, turning stored
 * components of any width, normalised or not, into floats and 32-bit indices. ModelBytes holds the
 * storage through a shared pointer, so its slices keep it alive. ModelVertices reads through
 * VertexAttribute offsets, strides and types, flipping z from file space into the library's space,
 * while fileVertex keeps file space. ModelIndices joins runs of differently sized indices, each
 * with a base added, into one index space.
 */
#include "scene/ModelData.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

namespace Kavro
{

namespace
{

// Float and UnsignedInt both fall to the 4-byte default.
size_t componentSize(VertexComponent type)
{
    switch (type)
    {
    case VertexComponent::UnsignedByte:
    case VertexComponent::Byte: return 1;
    case VertexComponent::UnsignedShort:
    case VertexComponent::Short: return 2;
    default: return 4;
    }
}

// Normalised values are divided by the type's maximum, e.g. uint8 200 gives 200 / 255 = 0.784, and
// int8 -128 gives -1.008, which is clamped to -1.
template <typename T> float integerAt(const uint8_t* p, bool normalised)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if (!normalised)
        return float(v);
    // Signed values reach -1 at one past the most negative step, as the GPU reads them.
    return std::max(float(v) / float(std::numeric_limits<T>::max()), -1.0f);
}

float componentAt(const uint8_t* p, VertexComponent type, bool normalised)
{
    switch (type)
    {
    case VertexComponent::Float:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case VertexComponent::UnsignedByte: return integerAt<uint8_t>(p, normalised);
    case VertexComponent::UnsignedShort: return integerAt<uint16_t>(p, normalised);
    case VertexComponent::UnsignedInt: return integerAt<uint32_t>(p, normalised);
    case VertexComponent::Byte: return integerAt<int8_t>(p, normalised);
    case VertexComponent::Short: return integerAt<int16_t>(p, normalised);
    }
    // An unknown component type reads as 0.
    return 0.0f;
}

// Element i of a as floats into out (n of them; components the attribute lacks, and an absent attribute,
// read 0).
template <size_t N> void readFloats(const VertexAttribute& a, size_t i, float (&out)[N])
{
    std::fill(std::begin(out), std::end(out), 0.0f);
    ReadVertexFloats(a, i, out, N);
}

// Reads a raw joint-index component without normalising, copying its 1, 2 or 4 bytes into the
// low-address end of a zeroed uint32.
uint32_t readInteger(const VertexAttribute& a, size_t i, size_t k)
{
    const uint8_t* p = a.bytes->data() + a.offset + a.stride * i + componentSize(a.type) * k;
    uint32_t v = 0;
    std::memcpy(&v, p, componentSize(a.type));
    return v;
}

} // namespace

// Leaves out untouched when the attribute has no bytes, and writes only min(n, components)
// entries, so callers clear out first, as readFloats does. Float data with enough components is
// copied in one memcpy.
void ReadVertexFloats(const VertexAttribute& a, size_t i, float* out, size_t n)
{
    if (!a.bytes)
        return;
    const uint8_t* p = a.bytes->data() + a.offset + a.stride * i;
    if (a.type == VertexComponent::Float && a.components >= n)
    {
        std::memcpy(out, p, n * sizeof(float));
        return;
    }
    const size_t size = componentSize(a.type);
    for (size_t k = 0; k < n && k < a.components; ++k)
        out[k] = componentAt(p + size * k, a.type, a.normalised);
}

ModelBytes::ModelBytes(size_t size)
{
    // The storage is uninitialised; the raw pointer is taken before the shared pointer moves into
    // storage_.
    auto storage = std::make_shared_for_overwrite<uint8_t[]>(size);
    data_ = storage.get(), size_ = size;
    storage_ = std::move(storage);
}

ModelBytes::ModelBytes(std::vector<uint8_t>&& bytes)
{
    // The vector moves into shared ownership and is never resized afterwards, so data_ stays valid
    // for as long as storage_ lives.
    auto storage = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    data_ = storage->data(), size_ = storage->size();
    storage_ = std::move(storage);
}

// A slice shares whole's storage, keeping it alive, and points offset bytes in; offset + size must
// lie within whole.
ModelBytes::ModelBytes(const ModelBytes& whole, size_t offset, size_t size)
    : storage_(whole.storage_), data_(whole.data_ + offset), size_(size)
{
}

size_t VertexAttribute::elementSize() const
{
    return componentSize(type) * components;
}

Vector3D ModelVertices::position(size_t i) const
{
    float p[3];
    readFloats(attribute(Position), i, p);
    // Negating z undoes the writer's gltfVector, taking file space into the library's space.
    return {p[0], p[1], -p[2]};
}

Vector3D ModelVertices::normal(size_t i) const
{
    float d[3];
    readFloats(attribute(Normal), i, d);
    return {d[0], d[1], -d[2]};
}

Vector2D ModelVertices::uv(size_t i) const
{
    float uv[2];
    readFloats(attribute(Uv), i, uv);
    return {uv[0], uv[1]};
}

// Stays in file space, with no z flip. Joints are read only when a joints attribute exists, and a
// slot whose weight is zero gets joint 0 whatever is stored.
FileVertex ModelVertices::fileVertex(size_t i) const
{
    FileVertex v;
    ReadVertexFloats(attribute(Position), i, v.position, 3);
    ReadVertexFloats(attribute(Normal), i, v.normal, 3);
    ReadVertexFloats(attribute(Uv), i, v.uv, 2);
    ReadVertexFloats(attribute(Colour), i, v.colour, 4);
    ReadVertexFloats(attribute(Tangent), i, v.tangent, 4);
    ReadVertexFloats(attribute(Uv2), i, v.uv2, 2);
    const VertexAttribute& joints = attribute(Joints);
    if (!joints.bytes)
        return v;
    ReadVertexFloats(attribute(Weights), i, v.weights, 4);
    for (size_t k = 0; k < 4 && k < joints.components; ++k)
        v.joints[k] = v.weights[k] != 0.0f ? uint16_t(readInteger(joints, i, k)) : 0;
    return v;
}

ModelVertex ModelVertices::operator[](size_t i) const
{
    const FileVertex f = fileVertex(i);
    ModelVertex v;
    v.position = {f.position[0], f.position[1], -f.position[2]};
    v.normal = {f.normal[0], f.normal[1], -f.normal[2]};
    v.u = f.uv[0], v.v = f.uv[1];
    std::copy(std::begin(f.joints), std::end(f.joints), v.joints);
    std::copy(std::begin(f.weights), std::end(f.weights), v.weights);
    return v;
}

// Gives the byte spans the vertex data needs. Sorting by storage pointer and then start places
// mergeable spans side by side, and spans in the same storage that overlap or touch are merged,
// e.g. 4..100 and 100..160 give 4..160.
std::vector<VertexByteRange> ModelVertices::byteRanges() const
{
    std::vector<VertexByteRange> pieces;
    for (const VertexAttribute& a : attributes_)
        if (a.bytes && count_)
            // Each piece starts on four bytes, so an attribute keeps its alignment inside the uploaded copy.
            pieces.push_back({a.bytes, a.offset & ~size_t(3), a.offset + a.extent(count_)});
    std::sort(pieces.begin(), pieces.end(), [](const VertexByteRange& a, const VertexByteRange& b) {
        return a.bytes != b.bytes ? std::less<>()(a.bytes.get(), b.bytes.get()) : a.begin < b.begin;
    });
    std::vector<VertexByteRange> out;
    for (VertexByteRange& piece : pieces)
        if (!out.empty() && out.back().bytes == piece.bytes && piece.begin <= out.back().end)
            out.back().end = std::max(out.back().end, piece.end);
        else
            out.push_back(std::move(piece));
    return out;
}

void ModelIndices::append(IndexRun run)
{
    // Empty runs are skipped, so firsts_ stays strictly increasing and the search in operator[]
    // always lands on a run that holds the index.
    if (!run.count)
        return;
    firsts_.push_back(size_);
    size_ += run.count;
    runs_.push_back(std::move(run));
}

namespace
{

template <typename T> uint32_t readIndex(const IndexRun& run, size_t k)
{
    T v;
    std::memcpy(&v, run.bytes->data() + run.offset + sizeof(T) * k, sizeof v);
    // The run's base is added, so runs with their own vertex ranges share one index space.
    return run.base + v;
}

uint32_t readIndex(const IndexRun& run, size_t k)
{
    switch (run.type)
    {
    case VertexComponent::UnsignedByte: return readIndex<uint8_t>(run, k);
    case VertexComponent::UnsignedShort: return readIndex<uint16_t>(run, k);
    default: return readIndex<uint32_t>(run, k);
    }
}

template <typename T> void widen(const IndexRun& run, uint32_t* to)
{
    for (size_t k = 0; k < run.count; ++k)
        to[k] = readIndex<T>(run, k);
}

} // namespace

uint32_t ModelIndices::operator[](size_t i) const
{
    // Binary search over run starts: runs of 6 and 3 give firsts_ {0, 6}, and i = 7 finds run 1,
    // element 1. i must be below size_.
    const size_t r =
        runs_.size() == 1 ? 0 : size_t(std::upper_bound(firsts_.begin(), firsts_.end(), i) - firsts_.begin()) - 1;
    return readIndex(runs_[r], i - firsts_[r]);
}

std::vector<uint32_t> ModelIndices::widened() const
{
    std::vector<uint32_t> out(size_);
    for (size_t r = 0; r < runs_.size(); ++r)
        switch (runs_[r].type)
        {
        case VertexComponent::UnsignedByte: widen<uint8_t>(runs_[r], out.data() + firsts_[r]); break;
        case VertexComponent::UnsignedShort: widen<uint16_t>(runs_[r], out.data() + firsts_[r]); break;
        default: widen<uint32_t>(runs_[r], out.data() + firsts_[r]); break;
        }
    return out;
}

// Gives the stored bytes only when they already match widened(): a single 32-bit run with no base,
// at an offset on four bytes. Otherwise, including when there are no runs, the result is nullptr.
const void* ModelIndices::packed32() const
{
    if (runs_.size() != 1 || runs_[0].type != VertexComponent::UnsignedInt || runs_[0].base != 0 ||
        runs_[0].offset % 4 != 0)
        return nullptr;
    return runs_[0].bytes->data() + runs_[0].offset;
}

} // namespace Kavro
