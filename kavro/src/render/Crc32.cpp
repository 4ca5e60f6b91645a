#include "render/Crc32.h"

#include <zlib.h>

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVRO_CRC_FOLDING 1
#endif

namespace Kavro
{

namespace
{

// zlib's table-driven CRC over bytes: short runs, the tail after the folded blocks, and processors without
// carry-less multiplication.
uint32_t bytewise(uint32_t crc, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const uInt step = uInt(size < (1u << 30) ? size : (1u << 30));
        crc = uint32_t(crc32(crc, data, step));
        data += step, size -= step;
    }
    return crc;
}

#ifdef KAVRO_CRC_FOLDING

// x^n mod P for the CRC's generator P (normal bit order, degree below 32).
constexpr uint32_t powerModP(unsigned n)
{
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i)
    {
        r <<= 1;
        if (r >> 32)
            r ^= 0x104C11DB7u;
    }
    return uint32_t(r);
}

constexpr uint32_t reflected(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

// The data is in reflected order: bit j of a 128-bit block (bytes in memory order, each from its lowest bit)
// is the coefficient of x^(127 - j). A block D bits ahead of where it must be added is moved there by
// multiplying by x^D: its first 64 bits (x^64 h) by x^(D + 64), its last 64 (l) by x^D. A carry-less product
// of two reflected 64-bit values lands one degree low, so the factors are x^(D + 63) and x^(D - 1), each
// placed so that degree d is bit 63 - d of its half.
struct Fold
{
    uint64_t first, last;
};

constexpr Fold foldBy(unsigned bits)
{
    return {uint64_t(reflected(powerModP(bits + 63))) << 32, uint64_t(reflected(powerModP(bits - 1))) << 32};
}

constexpr Fold kFold512 = foldBy(512), kFold384 = foldBy(384), kFold256 = foldBy(256), kFold128 = foldBy(128);
constexpr Fold kFold2048 = foldBy(2048), kFold1536 = foldBy(1536), kFold1024 = foldBy(1024);

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i block, const Fold& by)
{
    const __m128i factors = _mm_set_epi64x(int64_t(by.last), int64_t(by.first));
    return _mm_xor_si128(_mm_clmulepi64_si128(block, factors, 0x00), _mm_clmulepi64_si128(block, factors, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four consecutive blocks (a, b, c, d) folded into d's place.
__attribute__((target("pclmul,sse2"))) __m128i joined(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_xor_si128(_mm_xor_si128(fold(a, kFold384), fold(b, kFold256)), _mm_xor_si128(fold(c, kFold128), d));
}

// The 16-byte block before data, folded on 16 bytes at a time; the remaining block and tail go through the
// table.
__attribute__((target("pclmul,sse2"))) uint32_t finished(__m128i block, const uint8_t* data, size_t size)
{
    for (; size >= 16; data += 16, size -= 16)
        block = _mm_xor_si128(fold(block, kFold128), load(data));
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), block);
    // The block's CRC from a zero register (zlib inverts before and after), then the tail's.
    const uint32_t afterBlock = ~bytewise(~0u, last, sizeof last);
    return bytewise(~afterBlock, data, size);
}

// At least 64 bytes: four lanes of 16 bytes folded 64 bytes at a time, then into one.
__attribute__((target("pclmul,sse2"))) uint32_t folded(uint32_t crc, const uint8_t* data, size_t size)
{
    // The running value enters as the first 32 bits of the data (zlib keeps it inverted).
    __m128i lanes[4] = {_mm_xor_si128(load(data), _mm_cvtsi32_si128(int(~crc))), load(data + 16), load(data + 32),
                        load(data + 48)};
    data += 64, size -= 64;
    for (; size >= 64; data += 64, size -= 64)
        for (int k = 0; k < 4; ++k)
            lanes[k] = _mm_xor_si128(fold(lanes[k], kFold512), load(data + 16 * k));
    return finished(joined(lanes[0], lanes[1], lanes[2], lanes[3]), data, size);
}

// The same with lanes of 64 bytes (four blocks each, side by side), where the processor has carry-less
// multiplication on 512-bit registers: at least 256 bytes, folded 256 at a time.
__attribute__((target("avx512f,vpclmulqdq"))) __m512i fold(__m512i blocks, const Fold& by)
{
    const int64_t first = int64_t(by.first), last = int64_t(by.last);
    const __m512i factors = _mm512_set_epi64(last, first, last, first, last, first, last, first);
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(blocks, factors, 0x00),
                            _mm512_clmulepi64_epi128(blocks, factors, 0x11));
}

__attribute__((target("avx512f"))) __m512i load64(const uint8_t* p)
{
    return _mm512_loadu_si512(p);
}

__attribute__((target("avx512f,vpclmulqdq"))) uint32_t wideFolded(uint32_t crc, const uint8_t* data, size_t size)
{
    __m512i lanes[4] = {_mm512_xor_si512(load64(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(~crc)))),
                        load64(data + 64), load64(data + 128), load64(data + 192)};
    data += 256, size -= 256;
    for (; size >= 256; data += 256, size -= 256)
        for (int k = 0; k < 4; ++k)
            lanes[k] = _mm512_xor_si512(fold(lanes[k], kFold2048), load64(data + 64 * k));
    const __m512i lane = _mm512_xor_si512(_mm512_xor_si512(fold(lanes[0], kFold1536), fold(lanes[1], kFold1024)),
                                          _mm512_xor_si512(fold(lanes[2], kFold512), lanes[3]));
    uint8_t blocks[64];
    _mm512_storeu_si512(blocks, lane);
    // The code that follows uses the 128-bit encoding, which is slow after wide registers until they are cleared.
    _mm256_zeroupper();
    return finished(joined(load(blocks), load(blocks + 16), load(blocks + 32), load(blocks + 48)), data, size);
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return supported;
}

bool canFoldWide()
{
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return supported;
}

#endif

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size)
{
#ifdef KAVRO_CRC_FOLDING
    if (size >= 256 && canFoldWide())
        return wideFolded(crc, data, size);
    if (size >= 64 && canFold())
        return folded(crc, data, size);
#endif
    return bytewise(crc, data, size);
}

} // namespace Kavro
