// A page of Japanese with ruby (IPAex Gothic 28 px, ruby 12 px, a 960 px wide field) drawn by the engine
// (fonts from the font pool, a CText with a dialogue text's settings, the line-breaking tables the
// application's start fills, the real render device, headless) against a page renderer written here on
// FreeType and HarfBuzz alone: shaping per paragraph, the same page laid out by the same rules (glyph cells
// of the system fonts' metrics, breaking at the field's width with the game's tables, ruby over its base or
// spread over it), every glyph in one atlas texture, one draw. Both pages are read back and compared first:
// where they differ beyond the tolerance the bench says so and stops with status 1. Each side runs in its
// own EGL context of this process, every timed frame waits for the GPU (a one-pixel read-back), and the two
// sides take turns sample by sample. Works:
//   new:      new fonts, layout and the first frame (the fonts and the text are released after each run),
//             and the two new fonts alone
//   relayout: the same page laid out again, glyphs cached
//   frame:    a frame of the unchanged page
//   memory:   live heap growth per dialogue text of 33 glyphs (200 texts made, laid out and drawn beside
//             200 kept; the peer's text is its glyph list and a vertex buffer over the shared atlas). Both
//             sides' GL objects live in the same heap (llvmpipe keeps them in host memory), so they count
//             too; resident size would credit one side with storage a driver freed and keeps for reuse.
// Prints each work's medians and ranges over the runs, the ratio engine / peer and the machine's load.
// ORVANE_BENCH_SAVE=dir writes both pages there as PNG files.
//
//   bench_text_page [frames] [runs]     (defaults 40 and 5; the works that make new fonts take a quarter
//                                        of the frames)

#include "app/CApp.h"
#include "core/NGCodeSets.h"
#include "render/CEglContext.h"
#include "render/GL.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/CText.h"

#include "JapanesePage.h"
#include "PeerRuns.h"
#include "PixelCompare.h"
#include "ResidentMemory.h"

#include <kavro/ICore.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int FieldWidth = 960;
constexpr int FieldHeight = 540;
constexpr float TextLeft = 40.0f, TextTop = 20.0f;
constexpr int BaseSize = 28;
constexpr int RubySize = 12;
constexpr const char* Family = "IPAexGothic";
// The text's settings, as a game's dialogue text takes them: a gap between lines that holds the ruby (10
// pixels, so that the page's 17 lines fit the screen), and as the demo's: the ruby 5 pixels nearer its base,
// a pixel between full-width characters.
constexpr int RowSpace = 10;
constexpr int RubyOffset = -5;
constexpr int PitchWide = 1;
constexpr int PitchNarrow = 0;
// Both draw the same glyph coverage at the same whole pixels; blending may round a channel either way.
constexpr int PixelTolerance = 2;

// ---------------------------------------------------------------------------------------------
// The peer: FreeType + HarfBuzz + one GL draw.

// The page split into paragraphs of plain text, with the byte ranges that carry ruby.
struct Paragraph
{
    struct Ruby
    {
        size_t begin, end;
        std::string text;
    };
    std::string text;
    std::vector<Ruby> rubies;
};

std::vector<Paragraph> parsePage(const std::string& page)
{
    std::vector<Paragraph> paragraphs(1);
    for (size_t i = 0; i < page.size();)
    {
        Paragraph& p = paragraphs.back();
        if (page[i] == '\n')
        {
            paragraphs.emplace_back();
            ++i;
        }
        else if (page.compare(i, 2, "#{") == 0)
        {
            const size_t close = page.find('}', i);
            const size_t end = page.find('#', close);
            p.rubies.push_back({p.text.size(), p.text.size() + (end - close - 1), page.substr(i + 2, close - i - 2)});
            p.text += page.substr(close + 1, end - close - 1);
            i = end + 1;
        }
        else
            p.text += page[i++];
    }
    return paragraphs;
}

// Whether the game's line-breaking table holds the character.
bool inTable(Orvane::NGCodeSet set, uint32_t code)
{
    const std::vector<uint32_t>& table = Orvane::getNGCodes(set);
    return std::find(table.begin(), table.end(), code) != table.end();
}

std::string findFontFile()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(Family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string path;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    return path;
}

// Glyphs as the system fonts draw them: hinted outlines, never a face's own bitmaps.
constexpr FT_Int32 GlyphLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;

struct PeerFont
{
    PeerFont(FT_Library library, int pixels)
    {
        const std::string path = findFontFile();
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        {
            face = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
        font = hb_ft_font_create_referenced(face);
        // A line is the face's Windows ascent and descent high, as a system font's glyph cell is.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const auto scaled = [&](long units) {
            return int(std::lround(double(units) * pixels / std::max<int>(face->units_per_EM, 1)));
        };
        ascender = os2 ? scaled(os2->usWinAscent) : int(face->size->metrics.ascender >> 6);
        height = ascender + (os2 ? scaled(os2->usWinDescent) : int(-face->size->metrics.descender >> 6));
    }
    ~PeerFont()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            FT_Done_Face(face);
    }
    PeerFont(const PeerFont&) = delete;
    PeerFont& operator=(const PeerFont&) = delete;

    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    int ascender = 0;
    int height = 0;
};

// A glyph's place in the atlas and its bitmap's offset from the pen (x right, y up from the baseline).
struct Cell
{
    int x, y, w, h, left, top;
};

// FreeType's coverage as a system font gives it: in 65 grey levels, 63 and up opaque.
uint8_t systemFontAlpha(uint8_t coverage)
{
    const int level = (coverage * 64 + 127) / 255;
    return uint8_t(std::clamp(float(level) * 0.015873017f, 0.0f, 1.0f) * 255.0f);
}

// A glyph's cell along the line, as the engine's system fonts measure it: as wide as its advance and its
// bitmap's rows (padded to 4 bytes), reaching back before the pen where the bitmap starts there; advance
// in whole pixels.
struct CellSpan
{
    int width, before, after;
    int span() const { return before + width + after; }
};

struct Placed
{
    int font; // 0 base, 1 ruby
    const Cell* cell;
    CellSpan span;
    int x, y; // the glyph's cell: its left edge, and the top of its line
};

CellSpan spanOf(const Cell& c, int advance)
{
    CellSpan s{advance, 0, 0};
    int origin = c.left;
    if (origin < 0)
        s.width -= origin, s.before = origin, origin = 0;
    s.width = std::max(s.width, origin + ((c.w + 3) & ~3));
    if (s.width + s.before > advance)
        s.after = advance - s.width - s.before;
    return s;
}

const char* const vertexShader = R"(#version 330 core
layout(location = 0) in vec4 corner;
out vec2 uv;
uniform vec2 screen;
uniform vec2 atlas;
void main()
{
    uv = corner.zw / atlas;
    gl_Position = vec4(corner.x / screen.x * 2.0 - 1.0, 1.0 - corner.y / screen.y * 2.0, 0.0, 1.0);
}
)";
const char* const fragmentShader = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D glyphs;
void main()
{
    colour = vec4(1.0, 1.0, 1.0, texture(glyphs, uv).r);
}
)";

GLuint compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The page renderer: its own context, target, program and glyph atlas.
class PeerPage
{
public:
    PeerPage()
    {
        context_ = Kavro::CEglContext::create();
        FT_Init_FreeType(&library_);
        glGenFramebuffers(1, &framebuffer_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        program_ = glCreateProgram();
        const GLuint vs = compile(GL_VERTEX_SHADER, vertexShader), fs = compile(GL_FRAGMENT_SHADER, fragmentShader);
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(1, &buffer_);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glGenTextures(1, &atlasTexture_);
        glBindTexture(GL_TEXTURE_2D, atlasTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    ~PeerPage()
    {
        context_->makeCurrent();
        fonts_.clear();
        FT_Done_FreeType(library_);
    }
    bool ready() const { return context_ != nullptr; }

    void openFonts()
    {
        fonts_.clear();
        fonts_.push_back(std::make_unique<PeerFont>(library_, BaseSize));
        fonts_.push_back(std::make_unique<PeerFont>(library_, RubySize));
        cells_.clear();
        atlas_.assign(size_t(AtlasWidth) * AtlasRows, 0);
        shelfX_ = shelfY_ = shelfHeight_ = 0;
    }
    bool fontsOpen() const { return fonts_.size() == 2 && fonts_[0]->face && fonts_[1]->face; }

    // Shapes and breaks the page, rasterising glyphs not yet in the atlas; builds the quads.
    void layout(const std::string& page)
    {
        place(page, placed_);
        vertexCount_ = buildQuads(placed_, buffer_);
    }

    // A dialogue text of its own: its glyphs and its quads in a buffer of its own, drawn by drawTexts.
    struct Text
    {
        std::vector<Placed> placed;
        GLuint buffer = 0;
        size_t vertexCount = 0;
    };
    void makeTexts(int count, const std::string& line)
    {
        for (int i = 0; i < count; ++i)
        {
            Text& text = texts_.emplace_back();
            context_->makeCurrent();
            glGenBuffers(1, &text.buffer);
            place(line, text.placed);
            text.vertexCount = buildQuads(text.placed, text.buffer);
        }
    }
    void dropTexts()
    {
        context_->makeCurrent();
        for (Text& text : texts_)
            glDeleteBuffers(1, &text.buffer);
        texts_.clear();
    }
    size_t textGlyphs() const { return texts_.empty() ? 0 : texts_.front().placed.size(); }
    // One frame drawing every dialogue text, then waits for the GPU.
    uint64_t drawTexts()
    {
        beginDraw();
        for (const Text& text : texts_)
            drawBuffer(text.buffer, text.vertexCount);
        return finish();
    }

private:
    // The pen of the page's layout: lines of cells broken at the field's width, where a mark the table says
    // must not begin a line hangs past the end instead (two at most) and one that must not end a line
    // goes over to the next; a pixel of pitch between full-width characters.
    struct Pen
    {
        int x = 0, y = 0, hanging = 0;
        bool lineStart = true, previousWide = false;
    };

    void newLine(Pen& pen) const
    {
        pen.y += RowSpace + fonts_[0]->height;
        pen.x = pen.hanging = 0;
        pen.lineStart = true;
    }

    void placeCharacter(Pen& pen, uint32_t code, unsigned glyph, int advance, std::vector<Placed>& placed)
    {
        const Cell& cell = cellOf(0, glyph);
        const CellSpan cellSpan = spanOf(cell, advance);
        const bool wide = code >= 0x100;
        if (!pen.lineStart)
            pen.x += wide && pen.previousWide ? PitchWide : PitchNarrow;
        pen.lineStart = false;
        const bool mustNotEnd = inTable(Orvane::NGCodeSet::EndOfLine, code);
        if (mustNotEnd && pen.x + cellSpan.span() + PitchWide + cellSpan.width > FieldWidth)
            pen.x = FieldWidth;
        if (pen.x + cellSpan.span() > FieldWidth)
        {
            if (pen.hanging < 2 && inTable(Orvane::NGCodeSet::HeadOfLine, code))
                ++pen.hanging;
            else
                newLine(pen);
        }
        pen.x += cellSpan.before;
        placed.push_back({0, &cell, cellSpan, pen.x, pen.y});
        pen.x += cellSpan.width + cellSpan.after;
        pen.previousWide = wide;
    }

    // The ruby's glyphs over base[first, end) of placed, line by line: over each glyph when they are as
    // many, else spread evenly over the line's base and centred on it.
    void placeRuby(const std::string& text, size_t first, size_t end, std::vector<Placed>& placed)
    {
        std::vector<std::pair<const Cell*, CellSpan>> ruby;
        shape(*fonts_[1], text, [&](uint32_t, unsigned glyph, unsigned, int advance) {
            const Cell& cell = cellOf(1, glyph);
            ruby.emplace_back(&cell, spanOf(cell, advance));
        });
        const size_t n = ruby.size();
        const auto rubyAt = [&](size_t k, float x, size_t over) {
            const float y = float(placed[over].y - fonts_[1]->height + RubyOffset) + float(fonts_[0]->height) * 0.25f;
            placed.push_back({1, ruby[k].first, ruby[k].second, int(x), int(y + 0.5f)});
        };
        size_t from = 0;
        for (size_t lineStart = first; lineStart < end && from < n;)
        {
            size_t lineEnd = lineStart + 1;
            while (lineEnd < end && placed[lineEnd].y == placed[lineStart].y)
                ++lineEnd;
            const size_t count = lineEnd - lineStart;
            const size_t to = lineEnd == end ? n : count * n / (end - lineStart);
            if (to - from == count)
                for (size_t k = from; k < to; ++k)
                {
                    const Placed& base = placed[lineStart + k - from];
                    const CellSpan& r = ruby[k].second;
                    const int centred = int((float(base.span.width) - float(r.width)) * 0.5f + float(base.x));
                    rubyAt(k, float(centred - base.span.after + r.before), lineStart);
                }
            else if (to > from)
            {
                const float baseLength =
                    float(placed[lineEnd - 1].x + placed[lineEnd - 1].span.width - placed[lineStart].x);
                float total = 0.0f;
                for (size_t k = from; k < to; ++k)
                    total += float(ruby[k].second.span());
                const size_t m = to - from;
                const float gap = m > 1 && baseLength >= total
                                      ? std::min(baseLength * 0.5f / float(m - 1), (baseLength - total) / float(m - 1))
                                      : 0.0f;
                float x = float(placed[lineStart].x) - (total + float(m - 1) * gap - baseLength) * 0.5f;
                for (size_t k = from; k < to; ++k)
                {
                    rubyAt(k, float(int(x + 0.5f)), lineStart);
                    x += float(ruby[k].second.span()) + gap;
                }
            }
            from = to;
            lineStart = lineEnd;
        }
    }

    void place(const std::string& page, std::vector<Placed>& placed)
    {
        placed.clear();
        Pen pen;
        bool firstParagraph = true;
        for (const Paragraph& paragraph : parsePage(page))
        {
            if (!firstParagraph)
                newLine(pen), pen.previousWide = false;
            firstParagraph = false;
            const size_t first = placed.size();
            std::vector<unsigned> clusters;
            shape(*fonts_[0], paragraph.text, [&](uint32_t code, unsigned glyph, unsigned cluster, int advance) {
                placeCharacter(pen, code, glyph, advance, placed);
                clusters.push_back(cluster);
            });
            for (const Paragraph::Ruby& r : paragraph.rubies)
            {
                size_t begin = clusters.size(), end = 0;
                for (size_t i = 0; i < clusters.size(); ++i)
                    if (clusters[i] >= r.begin && clusters[i] < r.end)
                        begin = std::min(begin, i), end = i + 1;
                if (begin < end)
                    placeRuby(r.text, first + begin, first + end, placed);
            }
        }
    }

    void beginDraw()
    {
        context_->makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, Width, Height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glUniform2f(glGetUniformLocation(program_, "screen"), float(Width), float(Height));
        glUniform2f(glGetUniformLocation(program_, "atlas"), float(AtlasWidth), float(AtlasRows));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlasTexture_);
        glBindVertexArray(vertexArray_);
    }

    void drawBuffer(GLuint buffer, size_t vertexCount)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    }

public:
    // Clears the target and draws the page in one draw call, then waits for the GPU.
    uint64_t drawFrame()
    {
        beginDraw();
        drawBuffer(buffer_, vertexCount_);
        return finish();
    }

    // The frame as 0xAARRGGBB, top row first.
    std::vector<uint32_t> pixels()
    {
        drawFrame();
        std::vector<uint8_t> bytes(size_t(Width) * Height * 4);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<uint32_t> out(size_t(Width) * Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const uint8_t* p = &bytes[(size_t(Height - 1 - y) * Width + size_t(x)) * 4];
                out[size_t(y) * Width + size_t(x)] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        return out;
    }
    size_t glyphCount() const { return placed_.size(); }

private:
    static constexpr int AtlasWidth = 1024;
    static constexpr int AtlasRows = 512;

    // Each glyph of the text with the character it stands for, its cluster and its advance in whole pixels.
    template <class F> void shape(const PeerFont& font, const std::string& text, F each)
    {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", 2));
        // Before shaping the buffer holds the characters, by the byte each starts at.
        unsigned count = 0;
        const hb_glyph_info_t* characters = hb_buffer_get_glyph_infos(buffer, &count);
        codes_.assign(text.size() + 1, 0);
        for (unsigned i = 0; i < count; ++i)
            codes_[std::min<size_t>(characters[i].cluster, text.size())] = characters[i].codepoint;
        hb_shape(font.font, buffer, nullptr, 0);
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i)
            each(codes_[std::min<size_t>(infos[i].cluster, text.size())], infos[i].codepoint, infos[i].cluster,
                 int(std::lround(positions[i].x_advance / 64.0)));
        hb_buffer_destroy(buffer);
    }

    const Cell& cellOf(int font, unsigned glyph)
    {
        const uint64_t key = (uint64_t(font) << 32) | glyph;
        auto found = cells_.find(key);
        if (found != cells_.end())
            return found->second;
        FT_Face face = fonts_[size_t(font)]->face;
        Cell cell{};
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | GlyphLoadFlags) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            cell.w = int(bitmap.width);
            cell.h = int(bitmap.rows);
            cell.left = face->glyph->bitmap_left;
            cell.top = face->glyph->bitmap_top;
            if (shelfX_ + cell.w + 1 > AtlasWidth)
            {
                shelfX_ = 0;
                shelfY_ += shelfHeight_ + 1;
                shelfHeight_ = 0;
            }
            cell.x = shelfX_;
            cell.y = shelfY_;
            shelfX_ += cell.w + 1;
            shelfHeight_ = std::max(shelfHeight_, cell.h);
            for (int row = 0; row < cell.h && cell.y + row < AtlasRows; ++row)
                for (int column = 0; column < cell.w; ++column)
                    atlas_[size_t(cell.y + row) * AtlasWidth + size_t(cell.x + column)] =
                        systemFontAlpha(bitmap.buffer[ptrdiff_t(row) * bitmap.pitch + column]);
            atlasDirty_ = true;
        }
        return cells_.emplace(key, cell).first->second;
    }

    // The quads of placed into buffer; the vertex count.
    size_t buildQuads(const std::vector<Placed>& placed, GLuint buffer)
    {
        std::vector<float> vertices;
        vertices.reserve(placed.size() * 24);
        const float originX = TextLeft, originY = TextTop;
        for (const Placed& g : placed)
        {
            const Cell& c = *g.cell;
            if (c.w == 0)
                continue;
            const float x0 = originX + float(g.x + std::max(c.left, 0));
            const float y0 = originY + float(g.y + fonts_[size_t(g.font)]->ascender - c.top);
            const float x1 = x0 + float(c.w), y1 = y0 + float(c.h);
            const float u0 = float(c.x), v0 = float(c.y), u1 = u0 + float(c.w), v1 = v0 + float(c.h);
            const float quad[] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1,
                                  x0, y1, u0, v1, x1, y0, u1, v0, x1, y1, u1, v1};
            vertices.insert(vertices.end(), std::begin(quad), std::end(quad));
        }
        context_->makeCurrent();
        if (atlasDirty_)
        {
            glBindTexture(GL_TEXTURE_2D, atlasTexture_);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, AtlasWidth, AtlasRows, 0, GL_RED, GL_UNSIGNED_BYTE, atlas_.data());
            atlasDirty_ = false;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        return vertices.size() / 4;
    }

    uint64_t finish()
    {
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }

    std::unique_ptr<Kavro::CEglContext> context_;
    FT_Library library_ = nullptr;
    std::vector<std::unique_ptr<PeerFont>> fonts_;
    std::unordered_map<uint64_t, Cell> cells_;
    std::vector<uint32_t> codes_; // shape's characters by byte
    std::vector<uint8_t> atlas_;
    bool atlasDirty_ = false;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::vector<Placed> placed_;
    std::vector<Text> texts_;
    GLuint framebuffer_ = 0, target_ = 0, program_ = 0, vertexArray_ = 0, buffer_ = 0, atlasTexture_ = 0;
    size_t vertexCount_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The engine: fonts from the pool, a CText on the render device.

class EnginePage
{
public:
    EnginePage(Kavro::ICore* core, Kavro::IRenderDevice* device) : device_(device)
    {
        app_ = new Orvane::CApp("bench");
        // Fonts reach the device through the core, as in the game.
        app_->setCore(core);
        app_->screenWidth = Width;
        app_->screenHeight = Height;
        app_->renderDevice = device;
        app_->fontPool = new Orvane::CFontPool(app_);
        Orvane::CApp::set(app_);
        // The line-breaking tables the application's start fills.
        Orvane::resetNGCodes();
        probe_ = device->createRenderTexture(1, 1, 4, 0, 0, 0);
    }
    ~EnginePage()
    {
        dropDialogues();
        dropText();
        dropFonts();
        probe_->release();
        Orvane::CApp::set(nullptr);
        app_->renderDevice = nullptr;
        app_->setCore(nullptr);
        app_->release();
    }

    void openFonts()
    {
        dropFonts();
        // Charset index 10 is the Japanese one, as the demo loads its fonts.
        app_->fontPool->loadSystemFont(BaseSize, 400, 10, 0, 0, 0, "main", Family);
        app_->fontPool->loadSystemFont(RubySize, 400, 10, 0, 0, 0, "ruby", Family);
    }

    void layout(const std::string& page)
    {
        if (!text_)
            text_ = newText();
        text_->create(page);
        text_->pushAll();
    }

    uint64_t drawFrame()
    {
        drawPage();
        return probe();
    }

    // Waits for the GPU (a one-pixel read-back) and ends the frame; the pixel's red.
    uint64_t probe()
    {
        uint32_t pixel = 0;
        device_->copyRect(probe_, {0, 0, 1, 1}, nullptr, {0, 0, 1, 1});
        device_->readPixels(probe_, &pixel);
        device_->endFrame();
        return pixel & 0xFF;
    }

    // The frame as 0xAARRGGBB, top row first.
    std::vector<uint32_t> pixels()
    {
        drawPage();
        std::vector<uint32_t> out(size_t(Width) * Height);
        device_->readPixels(nullptr, out.data());
        device_->endFrame();
        return out;
    }
    // The frame's steps as the application takes them: glyphs the layout asked for are rasterised into
    // the fonts' caches, then the text is drawn.
    void drawPage()
    {
        app_->fontPool->renderGlyphs();
        device_->beginFrame();
        const uint32_t black = 0xFF000000u;
        device_->clear(1, &black);
        text_->updateWorldMatrix();
        text_->render();
        text_->draw();
    }
    size_t glyphCount() const { return text_ ? text_->glyphList.size() + text_->rubyGlyphList.size() : 0; }

    // Dialogue texts as a message window makes them: laid out, typed out and drawn once, then kept.
    void makeDialogues(int count, const std::string& line)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* text = dialogues_.emplace_back(newText());
            text->create(line);
            text->pushAll();
        }
    }
    void dropDialogues()
    {
        for (Orvane::CText* text : dialogues_)
            text->release();
        dialogues_.clear();
    }
    size_t dialogueGlyphs() const
    {
        return dialogues_.empty() ? 0 : dialogues_.front()->glyphList.size() + dialogues_.front()->rubyGlyphList.size();
    }
    // One frame drawing every dialogue text, then waits for the GPU.
    uint64_t drawDialogues()
    {
        app_->fontPool->renderGlyphs();
        device_->beginFrame();
        for (Orvane::CText* text : dialogues_)
        {
            text->updateWorldMatrix();
            text->render();
            text->draw();
        }
        return probe();
    }

    void dropText()
    {
        if (text_)
            text_->release();
        text_ = nullptr;
    }
    void dropFonts()
    {
        for (const char* name : {"main", "ruby"})
        {
            auto found = app_->fontPool->fonts.find(name);
            if (found == app_->fontPool->fonts.end())
                continue;
            if (found->second)
                found->second->release();
            app_->fontPool->fonts.erase(found);
        }
    }

private:
    static Orvane::CText* newText()
    {
        const int32_t field[2] = {FieldWidth, FieldHeight};
        auto* text = new Orvane::CText(Orvane::CApp::get(), "", field);
        text->setFont("main");
        text->setRubyFont("ruby");
        text->setRowSpace(RowSpace);
        text->setRubyOffset(RubyOffset);
        text->setPitchSpace(PitchWide, PitchNarrow);
        text->move(TextLeft, TextTop, 0, Orvane::EasingKind::easeLinear);
        return text;
    }

    Kavro::IRenderDevice* device_;
    Orvane::CApp* app_ = nullptr;
    Orvane::CText* text_ = nullptr;
    std::vector<Orvane::CText*> dialogues_;
    Kavro::ITexture* probe_ = nullptr;
};

// A line of dialogue of 33 glyphs, no ruby.
constexpr const char* DialogueLine = "吾輩は猫である。名前はまだ無い。何でも薄暗いじめじめした所でニャー";
constexpr int DialogueCount = 200;

// Live heap growth in KB per text while count more dialogue texts are made and drawn beside count kept
// from a first round (which warms fonts, shaders and the driver's pools), each side settled by a few frames
// before each reading. Nothing is freed between the readings, so memory that a driver keeps after a text
// lets its resources go (and hands to the next text) is neither credited nor charged.
template <class Make, class Draw, class Drop> double kbPerText(int count, Make make, Draw draw, Drop drop)
{
    const auto settle = [&] {
        for (int frame = 0; frame < 3; ++frame)
            draw();
    };
    make(count);
    settle();
    const size_t before = OrvaneBench::LiveHeapBytes();
    make(count);
    settle();
    const double grown = double(OrvaneBench::LiveHeapBytes()) - double(before);
    drop();
    return grown / 1024.0 / double(count);
}

// Each work with the engine and the peer in turn, then the heap per dialogue text.
void measure(EnginePage& engine, PeerPage& peer, const std::string& page, int frames, int runs)
{
    using OrvaneBench::AlternatedRuns;
    using OrvaneBench::PrintPeerFigures;
    // Fonts and texts made anew take far longer than a frame: fewer of them.
    const int fewer = std::max(1, frames / 4);
    PrintPeerFigures("new fonts, layout and the first frame, engine / peer",
                     AlternatedRuns(
                         runs, fewer,
                         [&](int) {
                             engine.dropText();
                             engine.openFonts();
                             engine.layout(page);
                             engine.drawFrame();
                         },
                         [&](int) {
                             peer.openFonts();
                             peer.layout(page);
                             peer.drawFrame();
                         }),
                     0.0);
    PrintPeerFigures("  of which the two new fonts",
                     AlternatedRuns(
                         runs, fewer, [&](int) { engine.openFonts(); }, [&](int) { peer.openFonts(); }),
                     0.0);
    engine.layout(page);
    peer.layout(page);
    PrintPeerFigures("laid out again, glyphs cached",
                     AlternatedRuns(
                         runs, frames, [&](int) { engine.layout(page); }, [&](int) { peer.layout(page); }),
                     0.0);
    engine.drawFrame();
    peer.drawFrame();
    PrintPeerFigures("a frame of the unchanged page",
                     AlternatedRuns(
                         runs, frames, [&](int) { engine.drawFrame(); }, [&](int) { peer.drawFrame(); }),
                     0.0);

    const double engineKb = kbPerText(
        DialogueCount, [&](int n) { engine.makeDialogues(n, DialogueLine); }, [&] { engine.drawDialogues(); },
        [&] { engine.dropDialogues(); });
    const double peerKb = kbPerText(
        DialogueCount, [&](int n) { peer.makeTexts(n, DialogueLine); }, [&] { peer.drawTexts(); },
        [&] { peer.dropTexts(); });
    engine.makeDialogues(1, DialogueLine);
    peer.makeTexts(1, DialogueLine);
    std::printf("dialogue texts: %d of %zu glyphs (engine), %zu (peer)\n", DialogueCount, engine.dialogueGlyphs(),
                peer.textGlyphs());
    engine.dropDialogues();
    peer.dropTexts();
    std::printf("live heap per dialogue text: %.1f KB against %.1f KB, ratio %.2f\n", engineKb, peerKb,
                engineKb / peerKb);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Headless: the core's window is offscreen and its device draws surfaceless.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    Kavro::ICore* core = Kavro::CreateKavro();
    core->setScreenSize(Width, Height);
    core->setDisplayMode(Width, Height, 0, 1);
    Kavro::IRenderDevice* device = core->initialize() == 0 ? core->getRenderDevice() : nullptr;
    if (!device)
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    const std::string page = OrvaneBench::JapanesePage();
    bool same = false;
    {
        EnginePage engine(core, device);
        PeerPage peer;
        peer.openFonts();
        if (!peer.ready() || !peer.fontsOpen())
        {
            std::fprintf(stderr, "the peer has no context or cannot open %s\n", Family);
            return 1;
        }
        std::printf("a page of Japanese with ruby (%s %d px, ruby %d px), engine (CText) against FreeType + "
                    "HarfBuzz + one draw\n",
                    Family, BaseSize, RubySize);
        engine.openFonts();
        engine.layout(page);
        peer.layout(page);
        std::printf("glyphs: engine %zu, peer %zu\n", engine.glyphCount(), peer.glyphCount());
        // The engine reads its screen back opaque, as the window shows it; the peer's target keeps the
        // blended alpha.
        same = OrvaneBench::CheckPictures("the page", "text-page", Width, Height, engine.pixels(), peer.pixels(),
                                          PixelTolerance, 0xFF000000u);
        if (same)
            measure(engine, peer, page, frames, runs);
    }
    device->release();
    Kavro::ReleaseKavro();
    return same ? 0 : 1;
}
