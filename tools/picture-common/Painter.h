#pragma once

// Pictures painted from shapes with soft edges, for the tools that write the demo's and the program's
// pictures at build time.
#include <kavro/ImageCodec.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace OrvaneTools
{

struct Colour
{
    float r, g, b, a;
};

inline Colour mix(const Colour& from, const Colour& to, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Coverage of a shape edge: 1 inside (distance < 0), 0 outside, one pixel of soft edge between.
inline float cover(float distance)
{
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

class Image
{
public:
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), Colour{0, 0, 0, 0}) {}

    // Paints colour over the picture with the coverage shape(x, y) gives (pixel centres).
    template <class Shape> void paint(const Colour& colour, Shape shape)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float c = shape(float(x) + 0.5f, float(y) + 0.5f) * colour.a;
                if (c <= 0.0f) continue;
                Colour& p = pixels[size_t(y) * size_t(width) + size_t(x)];
                const float a = c + p.a * (1.0f - c);
                if (a > 0.0f)
                {
                    p.r = (colour.r * c + p.r * p.a * (1.0f - c)) / a;
                    p.g = (colour.g * c + p.g * p.a * (1.0f - c)) / a;
                    p.b = (colour.b * c + p.b * p.a * (1.0f - c)) / a;
                }
                p.a = a;
            }
    }
    template <class Fill> void fill(Fill colourAt)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = colourAt(float(x) + 0.5f, float(y) + 0.5f);
    }
    bool save(const std::filesystem::path& path) const
    {
        std::vector<uint32_t> argb(pixels.size());
        const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (size_t i = 0; i < pixels.size(); ++i)
            argb[i] = byte(pixels[i].a) << 24 | byte(pixels[i].r) << 16 | byte(pixels[i].g) << 8 |
                      byte(pixels[i].b);
        return Kavro::WritePng(path.string(), width, height, argb.data());
    }

    int width, height;

private:
    std::vector<Colour> pixels;
};

inline auto circle(float cx, float cy, float radius)
{
    return [=](float x, float y) { return cover(std::hypot(x - cx, y - cy) - radius); };
}

inline auto ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y)
    {
        const float d = std::hypot((x - cx) / rx, (y - cy) / ry);
        return cover((d - 1.0f) * std::min(rx, ry));
    };
}

// Ground below a rolling line: height is the line's y at x.
template <class Line> auto below(Line line)
{
    return [=](float x, float y) { return cover(line(x) - y); };
}

// The area between two x positions that widen linearly from top to bottom.
inline auto trapezoid(float top, float bottom, float topHalf, float bottomHalf, float cx)
{
    return [=](float x, float y)
    {
        if (y < top - 1.0f || y > bottom + 1.0f) return 0.0f;
        const float t = std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
        const float half = topHalf + (bottomHalf - topHalf) * t;
        return cover(std::fabs(x - cx) - half) * cover(top - y) * cover(y - bottom);
    };
}

// A rectangle with rounded corners of the given radius.
inline auto roundedRect(float left, float top, float right, float bottom, float radius)
{
    return [=](float x, float y)
    {
        const float dx = std::max({left + radius - x, x - (right - radius), 0.0f});
        const float dy = std::max({top + radius - y, y - (bottom - radius), 0.0f});
        const float outside = std::max(std::max(left - x, x - right), std::max(top - y, y - bottom));
        return dx > 0.0f && dy > 0.0f ? cover(std::hypot(dx, dy) - radius) : cover(outside);
    };
}

} // namespace OrvaneTools
