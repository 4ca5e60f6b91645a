#pragma once

#include "text/FontGlyph.h"

#include <kavro/Vector2D.h>

#include <cstddef>
#include <cstdint>

namespace Orvane
{

// The direction lines of text run in. Rows run along x and follow one another down y; vertical columns
// run down y and follow one another along x. Centring a run and setting ruby beside its base are the
// same steps on either axis.
struct TextAxis
{
    bool alongY = false;
    // Added to a ruby coordinate before it is truncated: rows take the nearest pixel, columns cut.
    float rubyRounding = 0.5f;

    float& along(Kavro::Vector2D& p) const { return alongY ? p.y : p.x; }
    float& across(Kavro::Vector2D& p) const { return alongY ? p.x : p.y; }
    Kavro::Vector2D point(float along, float across) const
    {
        return alongY ? Kavro::Vector2D(across, along) : Kavro::Vector2D(along, across);
    }
    // A glyph's size along the line and across it.
    template <class Sized> int32_t length(const Sized& g) const { return alongY ? g.height : g.width; }
    template <class Sized> int32_t thickness(const Sized& g) const { return alongY ? g.width : g.height; }
};

inline constexpr TextAxis RowAxis{false, 0.5f};
inline constexpr TextAxis ColumnAxis{true, 0.0f};

struct GlyphSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// The base or the ruby glyphs of one layout call as centring and ruby placement reach them: the text's
// records for rows, the call's own cells for columns.
class AxisGlyphs
{
public:
    virtual size_t count() const = 0;
    virtual Kavro::Vector2D& position(size_t i) = 0;
    // The size the glyph was laid out with.
    virtual GlyphSize size(size_t i) const = 0;
    virtual float typeAlpha(size_t i) const = 0;
    virtual int italic(size_t i) const = 0;
    // The glyph's font metrics fetched again, upright or slanted.
    virtual FontGlyph metrics(size_t i, int italic) const = 0;

    void move(size_t from, const Kavro::Vector2D& by)
    {
        for (size_t i = from; i < count(); ++i)
            position(i) += by;
    }

protected:
    ~AxisGlyphs() = default;
};

// Where one ruby glyph goes and the typing offset it starts from.
struct RubyPlace
{
    Kavro::Vector2D position;
    float typeAlpha = 0.0f;
};

} // namespace Orvane
