#include "text/CTextVertical.h"

#include "core/NGCodeSets.h"
#include "core/TextEncoding.h"
#include "text/CFont.h"
#include "text/CTextTokenizer.h"
#include "text/TextAxis.h"

#include <algorithm>

namespace Orvane
{

namespace
{

bool isLineFeed(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

bool isMark(char16_t c)
{
    return c == u'!' || c == u'?';
}

} // namespace

// The cells of one call, as centring and ruby placement reach them.
class CTextVertical::CellGlyphs final : public AxisGlyphs
{
public:
    // Holds references to the cells and the font, so it must not outlive the run it was made from.
    CellGlyphs(std::vector<Cell>& cells, CFont* font) : cells(cells), font(font) {}
    size_t count() const override { return cells.size(); }
    Kavro::Vector2D& position(size_t i) override { return cells[i].position; }
    GlyphSize size(size_t i) const override { return {cells[i].metrics.width, cells[i].metrics.height}; }
    float typeAlpha(size_t i) const override { return cells[i].typeAlpha; }
    int italic(size_t i) const override { return cells[i].italic; }
    FontGlyph metrics(size_t i, int italic) const override { return cellMetrics(font, cells[i], italic); }

private:
    std::vector<Cell>& cells;
    CFont* font;
};

CTextVertical::~CTextVertical() = default;

// A mark pair is measured as one: widths add, the taller height counts, and the bearings come from
// the outer sides; widths 10 and 12 give 22.
FontGlyph CTextVertical::cellMetrics(CFont* font, const Cell& cell, int italic)
{
    if (!cell.second)
        return font->getGlyph(cell.first, italic);
    const FontGlyph g1 = font->getGlyph(cell.first, italic);
    const FontGlyph g2 = font->getGlyph(cell.second, italic);
    FontGlyph pair;
    pair.width = g1.width + g2.width;
    pair.height = std::max(g1.height, g2.height);
    pair.bearingBefore = g1.bearingBefore;
    pair.bearingAfter = g2.bearingAfter;
    return pair;
}

void CTextVertical::clear()
{
    CText::clear();
    // The first glyph after a clear starts at the top of its column.
    atLineStart = 1;
}

// Empty text, or text that would take sourceText past the allowed length, gives -1. The first text
// goes through create; later text continues after printSeamGap and joins sourceText only once laid
// out.
int CTextVertical::print(const std::string& text)
{
    if (text.empty() || !lengthAllowed(sourceText.size() + text.size()))
        return -1;
    if (sourceText.empty())
        return create(text);
    penY += printSeamGap(text);
    if (layoutText(text) < 0)
        return -1;
    sourceText += text;
    return 0;
}

// Empty text means relayout: the pen is reset and all of sourceText is laid out again, moving
// glyphs already made instead of adding new ones.
int CTextVertical::layoutText(const std::string& text)
{
    ColumnRun run;
    run.relayout = text.empty();
    run.font = poolFont(fontName);
    run.rubyFont = poolFont(rubyFontName);
    // Without a ruby font the base text is still laid out; only the ruby glyphs are left out.
    if (!run.font)
    {
        clear();
        return -1;
    }
    // The width of the font's largest glyph stands in for a column that has no glyphs.
    run.emptyColumnWidth = run.font->getMaxGlyphSize().first;
    run.rubyThickness = run.rubyFont ? run.rubyFont->getMaxGlyphSize().first : 0;
    if (run.relayout)
        resetPen(1);

    CTextTokenizer tokenizer;
    tokenizeForLayout(tokenizer, run.relayout ? sourceText : text, run.relayout);
    for (const CTextTokenizer::Line& line : tokenizer.lines)
        for (const CTextTokenizer::CToken& token : line)
        {
            // Called for text tokens too; their empty name matches no tag.
            walkTag(run, token.name, rubyTextOf(token));
            if (!token.text.empty())
            {
                std::u16string units;
                utf8ToUtf16(token.text, units);
                walkColumns(run, units);
            }
        }

    commit(run);
    if (run.relayout)
    {
        markDirty();
        return 0;
    }
    finishNewText();
    return 0;
}

void CTextVertical::walkTag(ColumnRun& run, const std::string& name, const std::string* rubyText)
{
    if (name == "RUBY")
    {
        run.ruby.clear();
        if (rubyText)
        {
            utf8ToUtf16(*rubyText, run.ruby);
            // The ruby belongs to the base cells from this index up to the closing tag.
            run.rubyFirst = run.base.size();
        }
    }
    else if (name == "/RUBY")
    {
        // Ruby is placed only at the closing tag, once its base cells are known; without a ruby
        // font it is dropped.
        if (!run.ruby.empty() && run.rubyFont)
            placeColumnRuby(run);
        run.ruby.clear();
    }
    else if (name == "I")
        run.italic = 1;
    else if (name == "/I")
        run.italic = 0;
    else if (name == "CENTER")
    {
        run.centerActive = true;
        run.centerStartY = penY;
        run.centerStartGlyph = long(run.base.size());
        run.centerStartRuby = long(run.rubyCells.size());
    }
    else if (name == "/CENTER")
    {
        run.centerActive = false;
        if (!centerColumnRun(run))
            centerColumnRun(run);
        run.centerStartGlyph = run.centerStartRuby = -1;
        if (run.base.empty())
            return;
        // The pen goes right behind the run's last glyph, wherever the centring put it.
        const Cell& last = run.base.back();
        const FontGlyph g = cellMetrics(run.font, last, last.italic);
        // The pen is set from the last cell, e.g. position.y 100, height 20 and bearingAfter 2
        // give 122.
        penY = int32_t(float(last.metrics.height) + last.position.y + float(g.bearingAfter));
    }
}

// Each UTF-16 unit becomes one cell, except that TAB uses a typing step but places nothing, a mark
// followed by a mark makes one pair cell, and a line feed starts a new column.
void CTextVertical::walkColumns(ColumnRun& run, const std::u16string& units)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t c = units[i];
        if (c == u'\t')
        {
            ++run.charIndex;
            continue;
        }
        Cell cell;
        cell.first = c;
        cell.code = c;
        if (c >= 0x100)
            previousWide = 1;
        else if (isMark(c) && i + 1 < units.size() && isMark(units[i + 1]))
        {
            cell.second = units[++i];
            // Pair code: '!' (0x21) then '?' (0x3F) gives 0x21 * 256 + 0x3F = 0x213F.
            cell.code = uint32_t(c) * 256 + cell.second;
        }
        else if (isLineFeed(c))
        {
            columnBreak(run);
            // CR LF, LF CR, LF LF and CR CR make one break.
            if (i + 1 < units.size() && isLineFeed(units[i + 1]))
                ++i;
            continue;
        }
        placeCell(run, cell);
    }
}

void CTextVertical::placeCell(ColumnRun& run, Cell cell)
{
    // Going from italic back to upright, the last italic cell's italic bearingAfter is taken back
    // from the pen.
    if (!run.italic && penY > 0 && !run.base.empty() && run.base.back().italic)
        penY -= cellMetrics(run.font, run.base.back(), 1).bearingAfter;
    const FontGlyph g = cellMetrics(run.font, cell, run.italic);
    columnWidth = std::max(columnWidth, g.width);
    // The wide pitch is used only between two wide characters, pitchNarrow otherwise, and neither
    // is used before a column's first cell.
    if (!atLineStart)
        penY += (cell.code >= 0x100 && previousWide) ? pitchWide : pitchNarrow;
    const int32_t span = g.bearingBefore + g.bearingAfter + g.height;
    atLineStart = 0;

    // A character that may not end a column is sent to the next one when not even one more glyph
    // would fit after it, by putting the pen at the field's end.
    if (penY + span + pitchWide + g.height > fieldHeight && isNGCode(NGCodeSet::EndOfLine, cell.code))
        penY = fieldHeight;
    if (penY + span > fieldHeight)
    {
        // Up to two characters that may not start a column hang past its end instead of wrapping.
        if (run.hangCount < 2 && isNGCode(NGCodeSet::HeadOfLine, cell.code))
            ++run.hangCount;
        else
        {
            // The column advances only when centring answers true; atLineStart and hangCount reset
            // either way.
            if (centerColumnRun(run))
            {
                penX += rowSpace + columnWidth;
                ++lineCount;
                extentX = penX;
                penY = 0;
                columnWidth = g.width;
            }
            atLineStart = 1;
            run.hangCount = 0;
        }
    }

    penY += g.bearingBefore;
    cell.metrics = g;
    cell.position = {float(penX), float(penY)};
    // Each cell starts typing 48 alpha units after the one before: charIndex 3 starts at -144.
    cell.typeAlpha = -48.0f * float(run.charIndex);
    cell.italic = run.italic;
    run.base.push_back(cell);

    penY += g.height + g.bearingAfter;
    extentY = std::max(extentY, penY);
    extentX = std::max(extentX, penX + columnWidth);
    ++run.charIndex;
}

void CTextVertical::columnBreak(ColumnRun& run)
{
    if (!centerColumnRun(run))
        centerColumnRun(run);
    run.hangCount = 0;
    ++lineCount;
    // An empty column still takes emptyColumnWidth, so blank lines keep their space.
    penX += rowSpace + (columnWidth ? columnWidth : run.emptyColumnWidth);
    extentX = penX;
    penY = 0;
    columnWidth = 0;
    atLineStart = 1;
    ++run.charIndex;
}

bool CTextVertical::centerColumnRun(ColumnRun& run)
{
    CellGlyphs base(run.base, run.font);
    CellGlyphs ruby(run.rubyCells, run.rubyFont);
    return centerRunOnAxis(ColumnAxis, run, run.centerStartY, run.emptyColumnWidth, base, ruby);
}

void CTextVertical::placeColumnRuby(ColumnRun& run)
{
    CellGlyphs base(run.base, run.font);
    const std::vector<RubyPlace> places = rubyPlaces(ColumnAxis, run, base);
    for (size_t k = 0; k < places.size(); ++k)
    {
        Cell& cell = run.rubyCells.emplace_back();
        cell.metrics = run.rubyFont->getGlyph(run.ruby[k], run.italic);
        cell.position = places[k].position;
        cell.typeAlpha = places[k].typeAlpha;
        cell.code = cell.first = run.ruby[k];
        cell.italic = run.italic;
    }
}

// Flips x across the field and shifts each cell by half its difference from the average width:
// fieldWidth 300, x 0, width 20 and average 24 give 300 - 0 - 20 - 2 = 278.
void CTextVertical::mirror(std::vector<Cell>& cells, int32_t fieldWidth)
{
    if (cells.empty())
        return;
    float sum = 0.0f;
    for (const auto& cell : cells)
        sum += float(cell.metrics.width);
    const float average = sum / float(cells.size());
    for (auto& cell : cells)
    {
        const float w = float(cell.metrics.width);
        cell.position.x = float(fieldWidth) - cell.position.x - w - (average - w) * 0.5f;
    }
}

void CTextVertical::commit(ColumnRun& run)
{
    mirror(run.base, fieldWidth);
    // A pair cell becomes its two characters side by side, the second one first in the list.
    std::vector<Cell> cells;
    cells.reserve(run.base.size());
    for (const Cell& cell : run.base)
    {
        if (!cell.second)
        {
            cells.push_back(cell);
            continue;
        }
        Cell second = cell;
        second.code = second.first = cell.second;
        second.second = 0;
        // The second character sits to the right of the first, shifted by the first one's width.
        second.position.x += float(run.font->getGlyph(cell.first, cell.italic).width);
        cells.push_back(second);
        Cell first = cell;
        first.code = cell.first;
        first.second = 0;
        cells.push_back(first);
    }

    for (size_t i = 0; i < cells.size(); ++i)
    {
        const Cell& cell = cells[i];
        // On relayout, the glyph made earlier at index i takes cell i's position and no glyphs are
        // made.
        if (!run.relayout)
        {
            const FontGlyph g = run.font->getGlyph(cell.code, cell.italic);
            const Kavro::Vector2D& at = cell.position;
            glyphList.push_back(&makeGlyph(g, at.x, at.y, cell.typeAlpha, char16_t(cell.code), cell.italic, 0));
        }
        else if (Glyph* record = baseGlyph(i))
            record->position = cell.position;
    }

    mirror(run.rubyCells, fieldWidth);
    for (size_t i = 0; i < run.rubyCells.size(); ++i)
    {
        const Cell& cell = run.rubyCells[i];
        if (!run.relayout)
        {
            const FontGlyph g = run.rubyFont->getGlyph(cell.code, cell.italic);
            const Kavro::Vector2D& at = cell.position;
            rubyGlyphList.push_back(&makeGlyph(g, at.x, at.y, cell.typeAlpha, char16_t(cell.code), cell.italic, 1));
        }
        else if (i < rubyGlyphList.size())
            rubyGlyphList[i]->position = cell.position;
    }
}

} // namespace Orvane
