/*
 * Writes and reads an interpolator's state as one chunk of fields. Each float, Vector2D or
 * Vector3D value is split into its float components, and each component is stored as four bytes,
 * least significant first. Reading runs the fields in the same order as writing and stops at the
 * first field that fails, so later fields keep their current values.
 */
#include "curve/CInterpolator.h"

#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"

#include <array>
#include <bit>

// An interpolator's record is written with the core's chunk files, which the curves below the core do not see.

namespace Orvane
{

namespace
{

using Kavro::Vector2D;
using Kavro::Vector3D;

// The components of a value as they stand in a record.
std::array<float, 1> components(float v)
{
    return {v};
}
std::array<float, 2> components(const Vector2D& v)
{
    return {v.x, v.y};
}
std::array<float, 3> components(const Vector3D& v)
{
    return {v.x, v.y, v.z};
}
void assign(float& v, const std::array<float, 1>& c)
{
    v = c[0];
}
void assign(Vector2D& v, const std::array<float, 2>& c)
{
    v = Vector2D(c[0], c[1]);
}
void assign(Vector3D& v, const std::array<float, 3>& c)
{
    v = Vector3D(c[0], c[1], c[2]);
}

template <size_t N> std::array<uint8_t, N * 4> encode(const std::array<float, N>& c)
{
    std::array<uint8_t, N * 4> bytes{};
    for (size_t i = 0; i < N; ++i)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(c[i]);
        for (size_t k = 0; k < 4; ++k)
            bytes[i * 4 + k] = uint8_t(bits >> (8 * k));
    }
    return bytes;
}

template <size_t N> std::array<float, N> decode(const std::array<uint8_t, N * 4>& bytes)
{
    std::array<float, N> c{};
    for (size_t i = 0; i < N; ++i)
    {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k)
            bits |= uint32_t(bytes[i * 4 + k]) << (8 * k);
        c[i] = std::bit_cast<float>(bits);
    }
    return c;
}

template <class T> bool writeValue(CChunkWriter& chunk, const T& v)
{
    const auto bytes = encode(components(v));
    return chunk.field(bytes.data(), uint32_t(bytes.size()));
}

// A value read short keeps its old content.
template <class T> bool readValue(CChunkReader& chunk, T& v)
{
    // The component count comes from the return type of the matching components overload: 1 for
    // float, 2 for Vector2D and 3 for Vector3D, so a Vector3D reads 12 bytes.
    constexpr size_t N = decltype(components(v))().size();
    std::array<uint8_t, N * 4> bytes{};
    if (!chunk.field(bytes.data(), uint32_t(bytes.size())))
        return false;
    assign(v, decode<N>(bytes));
    return true;
}

} // namespace

template <class T> int CInterpolator<T>::write(CFile& file) const
{
    CChunkWriter chunk(file);
    // The && chain stops writing at the first field the chunk refuses; close then decides the
    // result.
    chunk.fieldFloat(duration) && chunk.fieldFloat(elapsed) && writeValue(chunk, from) && writeValue(chunk, to) &&
        writeValue(chunk, scaledValue) && writeValue(chunk, value) && chunk.fieldDword(uint32_t(easing)) &&
        chunk.fieldDword(active) && chunk.fieldFloat(valueScale) && chunk.fieldFloat(timeScale);
    return chunk.close() ? 1 : 0;
}

template <class T> int CInterpolator<T>::read(CFile& file)
{
    CChunkReader chunk(file);
    // Preloaded with the current easing, so a read that stops before this field leaves easing
    // unchanged.
    uint32_t easingBits = uint32_t(easing);
    chunk.fieldFloat(duration) && chunk.fieldFloat(elapsed) && readValue(chunk, from) && readValue(chunk, to) &&
        readValue(chunk, scaledValue) && readValue(chunk, value) && chunk.fieldDword(easingBits) &&
        chunk.fieldDword(active) && chunk.fieldFloat(valueScale) && chunk.fieldFloat(timeScale);
    easing = int32_t(easingBits);
    // noteStarted is called only when the record, or the kept value, leaves the interpolator
    // active.
    if (active)
        noteStarted();
    return chunk.finish();
}

// The templates are defined only in this file, so only these three value types can be written and
// read.
template int CInterpolator<float>::write(CFile&) const;
template int CInterpolator<float>::read(CFile&);
template int CInterpolator<Kavro::Vector2D>::write(CFile&) const;
template int CInterpolator<Kavro::Vector2D>::read(CFile&);
template int CInterpolator<Kavro::Vector3D>::write(CFile&) const;
template int CInterpolator<Kavro::Vector3D>::read(CFile&);

} // namespace Orvane
