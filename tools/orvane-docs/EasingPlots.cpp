/*
 * Names and draws the engine's easing curves. easingNames stringises the ORVANE_EASING_CURVES list
 * once and splits each name into family, strength and kind; the family, kind and strength lists
 * are derived from it in first-seen order. plotEasingFamily lays a family out as a grid with a row
 * per strength and a column per kind. It scales every cell to one value range shared by the family
 * and draws each curve through a clipping Canvas into the Plot's pixels.
 */
#include "EasingPlots.h"

#include "curve/Easing.h"

#include <algorithm>
#include <cmath>

namespace Orvane::Docs
{

namespace
{

constexpr int CellWidth = 136;
constexpr int CellHeight = 96;
constexpr int Gap = 8;
constexpr int Inset = 6;
constexpr int SamplesPerPixel = 4;
constexpr uint32_t Paper = 0xFFFFFFFF;
constexpr uint32_t Frame = 0xFFD0D0D0;
constexpr uint32_t Guide = 0xFF9DB7D5;
constexpr uint32_t Ink = 0xFF1F3F6F;

// Everything before the first digit is the family, the digits are the strength and the rest is the
// kind: "easeBack2InOut" gives "Back", "2", "InOut". A name with no digit is all family, with
// empty strength and kind.
EasingName parse(int index, const std::string& name)
{
    EasingName parsed{index, name, {}, {}, {}};
    const std::string rest = name.substr(4); // after "ease"
    size_t at = 0;
    while (at < rest.size() && !(rest[at] >= '0' && rest[at] <= '9'))
        ++at;
    parsed.family = rest.substr(0, at);
    size_t digits = at;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    parsed.strength = rest.substr(at, digits - at);
    parsed.kind = rest.substr(digits);
    return parsed;
}

std::vector<const EasingName*> curvesOf(const std::string& family)
{
    std::vector<const EasingName*> curves;
    for (const EasingName& name : easingNames())
        if (name.family == family)
            curves.push_back(&name);
    return curves;
}

float valueAt(int index, float time)
{
    return easingTable[index](0.0f, 1.0f, 1.0f, time);
}

// The family's values over time, widened a little so that no curve touches a cell's edge.
std::pair<float, float> valueRange(const std::vector<const EasingName*>& curves)
{
    // low and high start at 0 and 1, so the range always covers the start and end values and is at
    // least 1.06 wide after padding, and rowOf never divides by zero. A curve dipping to -0.1
    // gives pad 1.1 × 0.06 = 0.066 and a range of -0.166 to 1.066.
    float low = 0.0f, high = 1.0f;
    for (const EasingName* curve : curves)
        for (int step = 0; step <= 1000; ++step)
        {
            const float value = valueAt(curve->index, float(step) / 1000.0f);
            low = std::min(low, value);
            high = std::max(high, value);
        }
    const float pad = (high - low) * 0.06f;
    return {low - pad, high + pad};
}

class Canvas
{
public:
    explicit Canvas(Plot& plot) : plot(plot) {}

    // Points outside the picture are dropped, so the 2 × 2 pen and values beyond the range need no
    // checks; pixels are stored row by row.
    void set(int x, int y, uint32_t colour)
    {
        if (x >= 0 && y >= 0 && x < plot.width && y < plot.height)
            plot.pixels[size_t(y) * size_t(plot.width) + size_t(x)] = colour;
    }
    void horizontal(int x0, int x1, int y, uint32_t colour)
    {
        for (int x = x0; x <= x1; ++x)
            set(x, y, colour);
    }
    void vertical(int x, int y0, int y1, uint32_t colour)
    {
        for (int y = y0; y <= y1; ++y)
            set(x, y, colour);
    }

private:
    Plot& plot;
};

void drawCell(Canvas& canvas, int left, int top, int index, std::pair<float, float> range)
{
    canvas.horizontal(left, left + CellWidth - 1, top, Frame);
    canvas.horizontal(left, left + CellWidth - 1, top + CellHeight - 1, Frame);
    canvas.vertical(left, top, top + CellHeight - 1, Frame);
    canvas.vertical(left + CellWidth - 1, top, top + CellHeight - 1, Frame);
    // Inside the inset the curve area is 124 × 84. rowOf puts range.first on its bottom row and
    // range.second on its top row, so with a range of -0.06 to 1.06 the value 0 lands 79 rows
    // below the area's top.
    const int plotWidth = CellWidth - 2 * Inset;
    const int plotHeight = CellHeight - 2 * Inset;
    auto rowOf = [&](float value) {
        const float t = (value - range.first) / (range.second - range.first);
        return top + Inset + int(std::lround(float(plotHeight - 1) * (1.0f - t)));
    };
    for (float mark : {0.0f, 1.0f})
        for (int x = 0; x < plotWidth; x += 4)
            canvas.horizontal(left + Inset + x, left + Inset + std::min(x + 1, plotWidth - 1), rowOf(mark), Guide);
    // Each sample joined to the one before, so that steep parts stay one line.
    const int samples = plotWidth * SamplesPerPixel;
    // Starting from the first sample makes step 0 draw a single dot. Each later step fills the
    // column between the last row and this one with a 2 × 2 pen: 496 samples over 124 columns, a
    // line two pixels thick.
    int previous = rowOf(valueAt(index, 0.0f));
    for (int step = 0; step <= samples; ++step)
    {
        const float time = float(step) / float(samples);
        const int x = left + Inset + int(std::lround(float(plotWidth - 1) * time));
        const int y = rowOf(valueAt(index, time));
        for (int row = std::min(previous, y); row <= std::max(previous, y); ++row)
        {
            canvas.set(x, row, Ink);
            canvas.set(x + 1, row, Ink);
            canvas.set(x, row + 1, Ink);
            canvas.set(x + 1, row + 1, Ink);
        }
        previous = y;
    }
}

} // namespace

const std::vector<EasingName>& easingNames()
{
    // Built on first use and kept. The macro turns each curve's identifier into its string, and
    // each name's index is its place in that list.
    static const std::vector<EasingName> names = [] {
        static const char* const written[] = {
#define ORVANE_EASING_NAME(name) #name,
            ORVANE_EASING_CURVES(ORVANE_EASING_NAME)
#undef ORVANE_EASING_NAME
        };
        std::vector<EasingName> all;
        for (int index = 0; index < EasingCount; ++index)
            all.push_back(parse(index, written[index]));
        return all;
    }();
    return names;
}

std::vector<std::string> easingFamilies()
{
    std::vector<std::string> families;
    for (const EasingName& name : easingNames())
        if (std::find(families.begin(), families.end(), name.family) == families.end())
            families.push_back(name.family);
    return families;
}

std::vector<std::string> easingKinds(const std::string& family)
{
    std::vector<std::string> kinds;
    // Kinds are collected in first-seen order and then sorted by length only: In (2), Out (3),
    // InOut and OutIn (5). The stable sort leaves the last two in the order they first appear.
    for (const EasingName* curve : curvesOf(family))
        if (std::find(kinds.begin(), kinds.end(), curve->kind) == kinds.end())
            kinds.push_back(curve->kind);
    // In, Out, InOut, OutIn: the order the curves take within a strength.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return kinds;
}

std::vector<std::string> easingStrengths(const std::string& family)
{
    std::vector<std::string> strengths;
    for (const EasingName* curve : curvesOf(family))
        if (std::find(strengths.begin(), strengths.end(), curve->strength) == strengths.end())
            strengths.push_back(curve->strength);
    return strengths;
}

Plot plotEasingFamily(const std::string& family)
{
    const std::vector<const EasingName*> curves = curvesOf(family);
    const std::vector<std::string> kinds = easingKinds(family);
    const std::vector<std::string> strengths = easingStrengths(family);
    Plot plot;
    // One cell plus a gap per column and per row, and one more gap at the far edge: 4 kinds and 3
    // strengths give 584 × 320 pixels. A name with no curves gives a blank 8 × 8 picture.
    plot.width = int(kinds.size()) * (CellWidth + Gap) + Gap;
    plot.height = int(strengths.size()) * (CellHeight + Gap) + Gap;
    plot.pixels.assign(size_t(plot.width) * size_t(plot.height), Paper);
    Canvas canvas(plot);
    // One range for the whole family, so every cell shares its vertical scale and strengths can be
    // compared.
    const auto range = valueRange(curves);
    for (const EasingName* curve : curves)
    {
        const int column = int(std::find(kinds.begin(), kinds.end(), curve->kind) - kinds.begin());
        const int row = int(std::find(strengths.begin(), strengths.end(), curve->strength) - strengths.begin());
        drawCell(canvas, Gap + column * (CellWidth + Gap), Gap + row * (CellHeight + Gap), curve->index, range);
    }
    return plot;
}

} // namespace Orvane::Docs
