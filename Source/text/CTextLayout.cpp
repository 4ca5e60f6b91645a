/*
 * Lays out text glyph by glyph in rows, with ruby above base glyphs and centred runs. layoutText
 * tokenizes the markup; walkToken handles ruby, italic and centring tags; walkText places each
 * unit through placeCharacter, which wraps at the field width with the NG code sets deciding when
 * a character is pushed down or allowed to hang past the edge. Centring and ruby placement use
 * axis-generic code through RecordGlyphs, driven here along rows. A first layout creates glyphs
 * and finishNewText starts typing; a re-layout moves existing records by index.
 */
#include "text/CText.h"

#include "core/NGCodeSets.h"
#include "core/Services.h"
#include "core/TextEncoding.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/CTextTokenizer.h"
#include "text/TextAxis.h"

#include <kavro/PrintableName.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace Orvane
{

namespace
{

// The first count records of a glyph list (a re-layout may walk more glyphs than exist).
class RecordGlyphs final : public AxisGlyphs
{
public:
    // The count is capped at the list's size, so a re-layout that counts past the list never
    // indexes beyond it.
    RecordGlyphs(const std::vector<CText::Glyph*>& list, size_t count, CFont* font)
        : list(list), n(std::min(count, list.size())), font(font)
    {
    }
    size_t count() const override { return n; }
    Kavro::Vector2D& position(size_t i) override { return list[i]->position; }
    GlyphSize size(size_t i) const override { return {list[i]->width, list[i]->height}; }
    float typeAlpha(size_t i) const override { return list[i]->typeAlpha; }
    int italic(size_t i) const override { return list[i]->italic; }
    FontGlyph metrics(size_t i, int italic) const override { return font->getGlyph(list[i]->code, italic); }

private:
    const std::vector<CText::Glyph*>& list;
    size_t n;
    CFont* font;
};

} // namespace

// Null when there are no services or no font pool.
CFont* CText::poolFont(const std::string& name) const
{
    const Services* services = getServices();
    return services && services->fontPool ? services->fontPool->lookup(name) : nullptr;
}

namespace
{

// At most this many problems are printed for one text; the rest are summed up in an "and N more"
// line.
constexpr size_t ShownProblems = 5;
// Texts already reported; forgotten when a game has shown this many broken texts.
constexpr size_t RememberedTexts = 4096;

// The start of a text on one line, for naming it in a message.
std::string textHead(const std::string& text)
{
    // Up to 24 characters, counted as UTF-8 sequences, stopping at the first newline; "..." is
    // added when anything was cut. A sequence length of at least 1 keeps an invalid lead byte from
    // stalling the loop.
    std::string head;
    size_t i = 0;
    for (int characters = 0; i < text.size() && characters < 24 && text[i] != '\n'; ++characters)
    {
        const size_t length = std::max(size_t(utf8SequenceLength(uint8_t(text[i]))), size_t(1));
        head += text.substr(i, length);
        i += length;
    }
    return i < text.size() ? head + "..." : head;
}

void reportMarkupProblems(const std::string& text, const std::vector<MarkupProblem>& problems)
{
    // Texts are remembered by a hash: a game showing thousands of long broken texts keeps no copies of them.
    static std::set<size_t> reported;
    const size_t key = std::hash<std::string>()(text);
    // A text whose hash matches one already reported is skipped, and a text with no problems is
    // not remembered.
    if (problems.empty() || reported.count(key))
        return;
    // When the set is full it is emptied, so earlier texts may be reported again.
    if (reported.size() >= RememberedTexts)
        reported.clear();
    reported.insert(key);
    std::fprintf(stderr, "orvane: the markup of the text \"%s\":\n", Kavro::PrintableName(textHead(text)).c_str());
    for (size_t i = 0; i < problems.size() && i < ShownProblems; ++i)
    {
        const MarkupProblem& problem = problems[i];
        // What a problem quotes of the text shows its control bytes escaped, as every line does.
        const std::string what = Kavro::ShownLine(problem.what, problem.what.size());
        if (problem.character > 0)
            std::fprintf(stderr, "  line %d, character %d: %s\n", problem.line, problem.character, what.c_str());
        else
            std::fprintf(stderr, "  line %d: %s\n", problem.line, what.c_str());
    }
    if (problems.size() > ShownProblems)
        std::fprintf(stderr, "  and %zu more\n", problems.size() - ShownProblems);
}

} // namespace

// Problems are reported only for a new text, so re-layouts of the same source print nothing.
void CText::tokenizeForLayout(CTextTokenizer& tokenizer, const std::string& text, bool relayout)
{
    std::vector<MarkupProblem> problems;
    tokenizer.tokenize(text, problems);
    if (!relayout)
        reportMarkupProblems(text, problems);
}

// The value of the token's first TEXT attribute, or null when there is none.
const std::string* CText::rubyTextOf(const CTextTokenizer::CToken& token)
{
    for (const CTextTokenizer::CAttribute& attribute : token.attributes)
        if (attribute.key == "TEXT")
            return &attribute.value;
    return nullptr;
}

// lineCount starts at 1 because the first line exists before any break.
void CText::resetPen(int32_t startsAtLineStart)
{
    atLineStart = startsAtLineStart;
    penX = penY = columnWidth = lineHeight = 0;
    extentX = extentY = 0;
    lineCount = 1;
    previousWide = 0;
}

// A re-layout resets the pen with atLineStart set, so the first character gets no pitch before it;
// new text continues from the current pen. Without a ruby font its thickness is taken as 0.
int CText::layoutText(const std::string& text)
{
    LayoutRun run;
    run.relayout = text.empty();
    if (!run.relayout)
    {
        run.baseCount = glyphList.size();
        run.rubyCount = rubyGlyphList.size();
    }
    run.font = poolFont(fontName);
    run.rubyFont = poolFont(rubyFontName);
    // Without a ruby font the base text is still laid out; only the ruby glyphs are left out.
    if (!run.font)
    {
        clear();
        return -1;
    }
    run.emptyLineHeight = run.font->getMaxGlyphSize().second;
    run.rubyThickness = run.rubyFont ? run.rubyFont->getMaxGlyphSize().second : 0;
    if (run.relayout)
        resetPen(1);

    CTextTokenizer tokenizer;
    tokenizeForLayout(tokenizer, run.relayout ? sourceText : text, run.relayout);
    for (const CTextTokenizer::Line& line : tokenizer.lines)
        for (const CTextTokenizer::CToken& token : line)
        {
            const std::string* rubyText = rubyTextOf(token);
            walkToken(run, token.name, rubyText ? *rubyText : std::string(), rubyText != nullptr);
            if (!token.text.empty())
            {
                std::u16string units;
                utf8ToUtf16(token.text, units);
                walkText(run, units);
            }
        }

    if (run.relayout)
    {
        markDirty();
        return 0;
    }
    finishNewText();
    return 0;
}

void CText::walkToken(LayoutRun& run, const std::string& name, const std::string& rubyText, bool hasRubyText)
{
    // RUBY with a TEXT attribute records the ruby and the first base glyph it covers; one without
    // leaves the ruby empty, so its /RUBY places nothing.
    if (name == "RUBY")
    {
        run.ruby.clear();
        if (hasRubyText)
        {
            utf8ToUtf16(rubyText, run.ruby);
            run.rubyFirst = run.baseCount;
        }
    }
    else if (name == "/RUBY")
    {
        if (!run.ruby.empty() && run.rubyFont)
            placeRuby(run);
        run.ruby.clear();
    }
    else if (name == "I")
        run.italic = 1;
    else if (name == "/I")
        run.italic = 0;
    else if (name == "CENTER")
    {
        run.centerActive = true;
        run.centerStartX = penX;
        run.centerStartGlyph = long(run.baseCount);
        run.centerStartRuby = long(run.rubyCount);
    }
    else if (name == "/CENTER")
        endCenter(run);
}

void CText::endCenter(LayoutRun& run)
{
    // A false result means the run moved to its own line, and the second call centres it there.
    run.centerActive = false;
    if (!centerPendingRun(run))
        centerPendingRun(run);
    run.centerStartGlyph = run.centerStartRuby = -1;
    if (run.baseCount == 0)
        return;
    // The pen goes right behind the run's last glyph, wherever the centring put it.
    if (const Glyph* last = baseGlyph(run.baseCount - 1))
    {
        const FontGlyph g = run.font->getGlyph(last->code, last->italic);
        // The pen goes past the glyph's width and its trailing bearing.
        penX = int32_t(float(last->width) + last->position.x + float(g.bearingAfter));
    }
}

void CText::walkText(LayoutRun& run, const std::u16string& units)
{
    // A tab advances charIndex, so it still delays typing, but places no glyph.
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t c = units[i];
        if (c == u'\t')
        {
            ++run.charIndex;
            continue;
        }
        if (c == u'\r' || c == u'\n')
        {
            lineFeed(run);
            // CR LF, LF CR, LF LF and CR CR make one break.
            if (i + 1 < units.size() && (units[i + 1] == u'\r' || units[i + 1] == u'\n'))
                ++i;
            continue;
        }
        placeCharacter(run, c);
    }
}

// The pending centred run is centred on its line before the pen moves down; an empty line advances
// by the font's tallest glyph.
void CText::lineFeed(LayoutRun& run)
{
    if (!centerPendingRun(run))
        centerPendingRun(run);
    const int32_t height = lineHeight ? lineHeight : run.emptyLineHeight;
    ++lineCount;
    penY += rowSpace + height;
    extentY = penY;
    penX = 0;
    lineHeight = 0;
    previousWide = 0;
    run.hangCount = 0;
    atLineStart = 1;
    ++run.charIndex;
}

void CText::placeCharacter(LayoutRun& run, char16_t c)
{
    if (!run.italic && penX > 0 && run.baseCount > 0)
    {
        // Leaving italics: the slanted glyph's overhang is taken back.
        const Glyph* previous = baseGlyph(run.baseCount - 1);
        if (previous && previous->italic)
            penX -= run.font->getGlyph(previous->code, 1).bearingAfter;
    }
    const FontGlyph g = run.font->getGlyph(c, run.italic);
    lineHeight = std::max(lineHeight, g.height);
    if (!atLineStart)
        penX += (c >= 0x100 && previousWide) ? pitchWide : pitchNarrow;
    const int32_t span = g.bearingBefore + g.bearingAfter + g.width;
    atLineStart = 0;

    // An end-of-line character that would leave no room for one more glyph of its width after it
    // is pushed to the next line now, by acting as if the line were already full.
    if (penX + span + pitchWide + g.width > fieldWidth && isNGCode(NGCodeSet::EndOfLine, c))
        penX = fieldWidth;
    if (penX + span > fieldWidth)
    {
        // Up to two head-of-line characters per line may hang past the edge instead of wrapping;
        // the count resets at each wrap and line feed.
        if (run.hangCount < 2 && isNGCode(NGCodeSet::HeadOfLine, c))
            ++run.hangCount;
        else
        {
            // A false result means centring already moved the run, and this character with it,
            // onto a new line, so no second break is made.
            if (centerPendingRun(run))
            {
                penY += rowSpace + lineHeight;
                ++lineCount;
                extentY = penY;
                penX = 0;
                lineHeight = g.height;
            }
            atLineStart = 1;
            run.hangCount = 0;
        }
    }

    penX += g.bearingBefore;
    if (!run.relayout)
        glyphList.push_back(&makeGlyph(g, float(penX), float(penY), -48.0f * float(run.charIndex), c, run.italic, 0));
    else if (Glyph* record = baseGlyph(run.baseCount))
        record->position = {float(penX), float(penY)};

    penX += g.width + g.bearingAfter;
    ++run.baseCount;
    extentX = std::max(extentX, penX);
    extentY = std::max(extentY, penY + lineHeight);
    previousWide = c >= 0x100 ? 1 : 0;
    ++run.charIndex;
}

bool CText::centerPendingRun(LayoutRun& run)
{
    // The glyph lists seen through the axis code, capped at what the layout has reached so far.
    RecordGlyphs base(glyphList, run.baseCount, run.font);
    RecordGlyphs ruby(rubyGlyphList, run.rubyCount, run.rubyFont);
    return centerRunOnAxis(RowAxis, run, run.centerStartX, run.emptyLineHeight, base, ruby);
}

// Centres the glyphs placed since the run began within the field along the axis. With no such
// glyph it only resets centerStart and returns true. It returns false when the centred run would
// overlap the text before it; the run is then moved to the start of a new line and the caller
// centres it again.
bool CText::centerRunOnAxis(const TextAxis& axis, LayoutRun& run, int32_t& centerStart, int32_t emptyThickness,
                      AxisGlyphs& base, AxisGlyphs& ruby)
{
    const size_t n = base.count();
    const long s = run.centerStartGlyph;
    if (s < 0 || size_t(s) >= n)
    {
        if (!run.centerActive)
            run.centerStartGlyph = run.centerStartRuby = -1;
        // A run with no glyph yet is about to begin at the start of the next line.
        centerStart = 0;
        return true;
    }
    int32_t& penAlong = axis.alongY ? penY : penX;
    int32_t& penAcross = axis.alongY ? penX : penY;
    int32_t& lineThickness = axis.alongY ? columnWidth : lineHeight;
    int32_t& extentAcross = axis.alongY ? extentX : extentY;
    const int32_t fieldLength = axis.alongY ? fieldHeight : fieldWidth;

    const FontGlyph F = base.metrics(size_t(s), base.italic(size_t(s)));
    const FontGlyph L = base.metrics(n - 1, base.italic(n - 1));
    const float firstAlong = axis.along(base.position(size_t(s)));
    // The run's length from its first glyph to the pen, corrected by the bearings of its first and
    // last glyphs.
    const int32_t runLength = int32_t(float(penAlong + F.bearingBefore) - (firstAlong + float(L.bearingAfter)));
    // Field 400, run starting at 100 and 120 long: shift = 140 - 100 = 40, so the run moves 40
    // along to start at 140.
    const int32_t shift = (fieldLength - runLength) / 2 - centerStart;
    // Ruby placed before centring began is never moved.
    const size_t rubyFrom = run.centerStartRuby < 0 ? ruby.count() : size_t(run.centerStartRuby);

    // Field 400, run starting at 300 and 200 long: shift = 100 - 300 = -200, and 300 > -200 + 300,
    // so the run moves to its own line, where the next call gives shift 100.
    if (centerStart != 0 && float(centerStart) > float(shift) + firstAlong + float(L.bearingAfter))
    {
        // No room to centre it behind the text before it: the run moves to a line of its own.
        const int32_t oldAcross = penAcross;
        penAlong -= centerStart;
        penAcross += rowSpace + (lineThickness ? lineThickness : emptyThickness);
        extentAcross = penAcross;
        lineThickness = 0;
        ++lineCount;
        run.hangCount = 0;
        atLineStart = 1;
        const Kavro::Vector2D by = axis.point(-float(centerStart), float(penAcross - oldAcross));
        base.move(size_t(s), by);
        ruby.move(rubyFrom, by);
        centerStart = 0;
        return false;
    }

    base.move(size_t(s), axis.point(float(shift), 0.0f));
    const size_t rubyEnd = ruby.count();
    if (rubyFrom < rubyEnd)
    {
        // Ruby of the run on an earlier line stays where it is.
        const float lastAcross = axis.across(ruby.position(rubyEnd - 1));
        for (size_t i = rubyFrom; i < rubyEnd; ++i)
            if (axis.across(ruby.position(i)) == lastAcross)
                axis.along(ruby.position(i)) += float(shift);
    }
    // While centring stays open, a later call centres only the glyphs after this one, on their new
    // line.
    if (run.centerActive)
    {
        run.centerStartGlyph = long(n);
        run.centerStartRuby = long(rubyEnd);
    }
    else
        run.centerStartGlyph = run.centerStartRuby = -1;
    centerStart = 0;
    return true;
}

// Creates the ruby glyphs on a first layout, or moves the existing records by index on a
// re-layout.
void CText::placeRuby(LayoutRun& run)
{
    RecordGlyphs base(glyphList, run.baseCount, run.font);
    const std::vector<RubyPlace> places = rubyPlaces(RowAxis, run, base);
    for (size_t k = 0; k < places.size(); ++k)
    {
        const RubyPlace& place = places[k];
        if (!run.relayout)
        {
            const FontGlyph g = run.rubyFont->getGlyph(run.ruby[k], run.italic);
            rubyGlyphList.push_back(
                &makeGlyph(g, place.position.x, place.position.y, place.typeAlpha, run.ruby[k], run.italic, 1));
        }
        else if (run.rubyCount < rubyGlyphList.size())
            rubyGlyphList[run.rubyCount]->position = place.position;
        ++run.rubyCount;
    }
}

// Places the pending ruby over the base glyphs from rubyFirst to the end. When ruby and base
// counts match, each ruby glyph is centred over its own base glyph; otherwise each line of base
// glyphs gets a share of the ruby, spread over it, with typing alpha running from the first base
// glyph's value to the last one's.
std::vector<RubyPlace> CText::rubyPlaces(const TextAxis& axis, const LayoutRun& run, AxisGlyphs& base) const
{
    const size_t end = base.count();
    const size_t first = run.rubyFirst;
    // A ruby over no base glyph has nowhere to go.
    if (first >= end)
        return {};
    const size_t N = run.ruby.size();
    std::vector<RubyPlace> places;

    auto rubyGlyph = [&](size_t k) { return run.rubyFont->getGlyph(run.ruby[k], run.italic); };
    auto rubyLength = [&](size_t k) {
        const FontGlyph R = rubyGlyph(k);
        return float(R.bearingBefore + R.bearingAfter + axis.length(R));
    };
    auto alongOf = [&](size_t i) { return axis.along(base.position(i)); };
    // Above a row; beside a column on its left, which becomes its right once the columns are mirrored.
    auto besideLine = [&](size_t i) {
        // Across the line: the base position minus the ruby thickness, plus rubyOffset and a
        // quarter of the base glyph's thickness, truncated after rounding.
        return float(int32_t(axis.across(base.position(i)) - float(run.rubyThickness) + float(rubyOffset) +
                             float(axis.thickness(base.size(i))) * 0.25f + axis.rubyRounding));
    };
    auto besideOwnGlyph = [&](size_t k, size_t i) {
        const FontGlyph R = rubyGlyph(k);
        const FontGlyph G = base.metrics(i, run.italic);
        const float along = float(
            int32_t((float(axis.length(base.size(i))) - float(axis.length(R))) * 0.5f + alongOf(i)) -
            G.bearingAfter + R.bearingBefore);
        places.push_back({axis.point(along, besideLine(i)), base.typeAlpha(i)});
    };

    if (N == end - first)
        for (size_t k = 0; k < N; ++k)
            besideOwnGlyph(k, first + k);
    else
    {
        const float T0 = base.typeAlpha(first);
        const float T1 = base.typeAlpha(end - 1);
        size_t r0 = 0;
        for (size_t lineStart = first; lineStart < end;)
        {
            const float lineAcross = axis.across(base.position(lineStart));
            size_t lineEnd = lineStart + 1;
            while (lineEnd < end && axis.across(base.position(lineEnd)) == lineAcross)
                ++lineEnd;
            const size_t baseCount = lineEnd - lineStart;
            const float baseLength =
                alongOf(lineEnd - 1) + float(axis.length(base.size(lineEnd - 1))) - alongOf(lineStart);
            // A line's share is proportional to its part of the remaining base; the last line
            // takes the rest. Six base glyphs split 4 and 2 under three ruby characters give 4 * 3
            // / 6 = 2 on the first line and 1 on the last.
            const size_t r1 =
                lineEnd == end ? N : size_t(float(baseCount) * float(N) / float(end - lineStart));
            if (r1 > r0)
            {
                float rubyLengthSum = 0.0f;
                for (size_t k = r0; k < r1; ++k)
                    rubyLengthSum += rubyLength(k);
                if (baseCount == r1 - r0)
                    for (size_t k = r0; k < r1; ++k)
                        besideOwnGlyph(k, lineStart + (k - r0));
                else
                {
                    // Spread evenly over the line's base, centred on it.
                    const size_t m = r1 - r0;
                    float gap = 0.0f;
                    // The gap is at most half the base length per gap and at most the space left
                    // over: base 100 under three ruby characters totalling 60 gives min(25, 20) =
                    // 20. Ruby longer than its base gets no gap and overhangs both ends equally.
                    if (m > 1 && baseLength >= rubyLengthSum)
                        gap = std::min(baseLength * 0.5f / float(m - 1), (baseLength - rubyLengthSum) / float(m - 1));
                    float along = alongOf(lineStart) - (rubyLengthSum + float(m - 1) * gap - baseLength) * 0.5f;
                    const float across = besideLine(lineStart);
                    for (size_t k = r0; k < r1; ++k)
                    {
                        const float t = N == 1 ? 0.5f : float(k) / float(N - 1);
                        places.push_back(
                            {axis.point(float(int32_t(along + axis.rubyRounding)), across), T0 + (T1 - T0) * t});
                        along += rubyLength(k) + gap;
                    }
                }
            }
            r0 = r1;
            lineStart = lineEnd;
        }
    }
    // A line whose share of the ruby ends before the previous line's repeats characters: the first N count.
    places.resize(std::min(places.size(), N));
    return places;
}

// Builds the atlas for the new glyphs and starts typing from zero. Every glyph's current typing
// alpha is saved as its start, and the typing interpolator runs up to the furthest any glyph has
// to go.
void CText::finishNewText()
{
    buildGlyphAtlas();
    typingDone = 0;
    typingBegun = 1;
    float total = 0.0f;
    for (Glyph& g : glyphStore)
    {
        // Ten characters put the last at -432, so total is 255 + 432 = 687.
        total = std::max(total, 255.0f - g.typeAlpha);
        g.typeStart = g.typeAlpha;
    }
    float duration = 0.0f;
    // A typing rate of 0 leaves the duration at 0.
    if (const float rate = typingRate(); rate != 0.0f)
        duration = typingSpan(16.0f / rate * total);
    typingInterpolator.set(0.0f, total, toWholeMilliseconds(duration), 0);
    // Time scale and centre are set again, now that the text holds the new glyphs.
    setTimeScale(timeScale);
    setCenter(center[0], center[1]);
    markDirty();
    updateGlyphQuads();
}

} // namespace Orvane
