#pragma once

// Texels of the contact-sheet tools' test pictures.
#include <kavro/ITexture.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace OrvaneTools
{

using Texel = std::function<uint32_t(int x, int y)>;

// 0xAARRGGBB of channels in 0..1 (clamped).
inline uint32_t argb(float r, float g, float b, float a = 1.0f)
{
    const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Fills the w x h texture with texel(x, y); a texture that will not lock is left as it is.
inline void FillTexture(Kavro::ITexture* texture, int w, int h, const Texel& texel)
{
    if (texture->lock(0, nullptr) < 0)
        return;
    auto* bits = static_cast<uint8_t*>(texture->getData());
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(bits + size_t(texture->getPitch()) * size_t(y));
        for (int x = 0; x < w; ++x)
            row[x] = texel(x, y);
    }
    texture->unlock();
}

} // namespace OrvaneTools
