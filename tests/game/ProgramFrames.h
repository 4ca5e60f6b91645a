#pragma once

#include "render/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace OrvaneTest
{

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A frame the program saved as a PNG (ORVANE_CAPTURE_FRAMES), decoded to 0xAARRGGBB pixels.
inline Kavro::DecodedImage ReadFrame(const std::string& path)
{
    const std::string bytes = FileText(path);
    Kavro::DecodedImage image;
    std::string error;
    EXPECT_TRUE(Kavro::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        << path << ": " << error;
    return image;
}

inline uint32_t PixelAt(const Kavro::DecodedImage& image, int x, int y)
{
    return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
}

// How many pixels of the rectangle differ between the two frames by more than a few levels in a channel.
inline int DifferingPixels(const Kavro::DecodedImage& a, const Kavro::DecodedImage& b, int left, int top, int right,
                           int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
            count += most > 8;
        }
    return count;
}

// The same over the whole of the smaller frame.
inline int DifferingPixels(const Kavro::DecodedImage& a, const Kavro::DecodedImage& b)
{
    return DifferingPixels(a, b, 0, 0, std::min(a.width, b.width), std::min(a.height, b.height));
}

} // namespace OrvaneTest
