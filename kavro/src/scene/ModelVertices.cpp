#include "scene/ModelData.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

namespace Kavro
{

namespace
{

size_t componentSize(VertexComponent type)
{
    switch (type)
    {
    case VertexComponent::UnsignedByte: return 1;
    case VertexComponent::UnsignedShort: return 2;
    default: return 4;
    }
}

// Element i of a as floats into out (n of them; components the attribute lacks, and an absent attribute,
// read 0).
template <size_t N> void readFloats(const VertexAttribute& a, size_t i, float (&out)[N])
{
    const uint8_t* p = a.bytes ? a.bytes->data() + a.offset + a.stride * i : nullptr;
    if (p && a.type == VertexComponent::Float && a.components >= N)
    {
        std::memcpy(out, p, sizeof out);
        return;
    }
    std::fill(std::begin(out), std::end(out), 0.0f);
    if (!p)
        return;
    const size_t n = std::min<size_t>(N, a.components);
    for (size_t k = 0; k < n; ++k)
        switch (a.type)
        {
        case VertexComponent::Float: std::memcpy(&out[k], p + 4 * k, 4); break;
        case VertexComponent::UnsignedByte: out[k] = float(p[k]) / 255.0f; break;
        case VertexComponent::UnsignedShort:
        {
            uint16_t v;
            std::memcpy(&v, p + 2 * k, 2);
            out[k] = float(v) / 65535.0f;
            break;
        }
        case VertexComponent::UnsignedInt:
        {
            uint32_t v;
            std::memcpy(&v, p + 4 * k, 4);
            out[k] = float(v) / 4294967295.0f;
            break;
        }
        }
}

uint32_t readInteger(const VertexAttribute& a, size_t i, size_t k)
{
    const uint8_t* p = a.bytes->data() + a.offset + a.stride * i + componentSize(a.type) * k;
    uint32_t v = 0;
    std::memcpy(&v, p, componentSize(a.type));
    return v;
}

} // namespace

ModelBytes::ModelBytes(size_t size)
{
    auto storage = std::make_shared_for_overwrite<uint8_t[]>(size);
    data_ = storage.get(), size_ = size;
    storage_ = std::move(storage);
}

ModelBytes::ModelBytes(std::vector<uint8_t>&& bytes)
{
    auto storage = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    data_ = storage->data(), size_ = storage->size();
    storage_ = std::move(storage);
}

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

ModelVertex ModelVertices::operator[](size_t i) const
{
    ModelVertex v;
    v.position = position(i);
    v.normal = normal(i);
    const Vector2D uvs = uv(i);
    v.u = uvs.x, v.v = uvs.y;
    const VertexAttribute& joints = attribute(Joints);
    if (!joints.bytes)
        return v;
    readFloats(attribute(Weights), i, v.weights);
    for (size_t k = 0; k < 4 && k < joints.components; ++k)
        v.joints[k] = v.weights[k] != 0.0f ? uint16_t(readInteger(joints, i, k)) : 0;
    return v;
}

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

const void* ModelIndices::packed32() const
{
    if (runs_.size() != 1 || runs_[0].type != VertexComponent::UnsignedInt || runs_[0].base != 0 ||
        runs_[0].offset % 4 != 0)
        return nullptr;
    return runs_[0].bytes->data() + runs_[0].offset;
}

} // namespace Kavro
