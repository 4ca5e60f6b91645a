// A page of Japanese with ruby (IPAex Gothic 28 px, ruby 12 px, a 960 px wide field) drawn by the engine
// (fonts from the font pool, a CText, the real render device, headless) against a page renderer written
// here on FreeType and HarfBuzz alone: shaping per paragraph, greedy breaking with hanging marks, ruby
// centred over its base, every glyph in one atlas texture, one draw. Each side runs in its own EGL
// context of this process, and every timed frame waits for the GPU (a one-pixel read-back). Three works:
//   new:      new fonts, layout and the first frame (the fonts and the text are released after each run),
//             and the two new fonts alone
//   relayout: the same page laid out again, glyphs cached
//   frame:    a frame of the unchanged page
//   memory:   live heap growth per dialogue text of 33 glyphs (200 texts made, laid out and drawn beside
//             200 kept; the peer's text is its glyph list and a vertex buffer over the shared atlas). Both
//             sides' GL objects live in the same heap (llvmpipe keeps them in host memory), so they count
//             too; resident size would credit one side with storage a driver freed and keeps for reuse.
// Prints each side's median and the ratio, and what each frame inked (the sum of its grey levels), so
// that a side drawing less than the page shows.
//
//   bench_text_page [runs]     (default 200)

#include "app/CApp.h"
#include "render/CEglContext.h"
#include "render/GL.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/CText.h"

#include "JapanesePage.h"
#include "MedianTime.h"
#include "ResidentMemory.h"

#include <kavro/ICore.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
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
constexpr int BaseSize = 28;
constexpr int RubySize = 12;
constexpr const char* Family = "IPAexGothic";

using OrvaneBench::MedianMicroseconds;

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

// Marks that may hang past the line's end instead of starting the next line.
bool isHangingMark(const std::string& text, size_t at)
{
    static const char* const marks[] = {"。", "、", "，", "．", "」", "』", "）"};
    for (const char* mark : marks)
        if (text.compare(at, std::strlen(mark), mark) == 0)
            return true;
    return false;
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
        ascender = int(face->size->metrics.ascender >> 6);
        height = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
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

struct Placed
{
    int font; // 0 base, 1 ruby
    unsigned glyph;
    float x, y; // pen position on the baseline
};

struct Cell
{
    int x, y, w, h, left, top;
};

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
    void place(const std::string& page, std::vector<Placed>& placed)
    {
        placed.clear();
        const PeerFont& base = *fonts_[0];
        const PeerFont& ruby = *fonts_[1];
        const int linePitch = base.height + ruby.height;
        int line = 0;
        for (const Paragraph& paragraph : parsePage(page))
        {
            std::vector<float> glyphX;
            std::vector<int> glyphLine;
            std::vector<unsigned> clusters;
            float x = 0.0f;
            const size_t first = placed.size();
            shape(base, paragraph.text, [&](unsigned glyph, unsigned cluster, float advance) {
                if (x > 0.0f && x + advance > float(FieldWidth) && !isHangingMark(paragraph.text, cluster))
                {
                    x = 0.0f;
                    ++line;
                }
                placed.push_back({0, glyph, x, float(line * linePitch + ruby.height + base.ascender)});
                clusters.push_back(cluster);
                glyphLine.push_back(line);
                x += advance;
            });
            for (const Paragraph::Ruby& r : paragraph.rubies)
            {
                float left = 1e9f, right = -1e9f;
                int rubyLine = -1;
                for (size_t i = 0; i < clusters.size(); ++i)
                    if (clusters[i] >= r.begin && clusters[i] < r.end)
                    {
                        const Placed& g = placed[first + i];
                        if (rubyLine < 0)
                            rubyLine = glyphLine[i];
                        left = std::min(left, g.x);
                        right = std::max(right, g.x + float(BaseSize));
                    }
                if (rubyLine < 0)
                    continue;
                std::vector<Placed> rubyGlyphs;
                float width = 0.0f;
                shape(ruby, r.text, [&](unsigned glyph, unsigned, float advance) {
                    rubyGlyphs.push_back({1, glyph, width, float(rubyLine * linePitch + ruby.ascender)});
                    width += advance;
                });
                const float start = left + (right - left - width) / 2.0f;
                for (Placed& g : rubyGlyphs)
                {
                    g.x += start;
                    placed.push_back(g);
                }
            }
            ++line;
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

    template <class F> void shape(const PeerFont& font, const std::string& text, F each)
    {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", 2));
        hb_shape(font.font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i)
            each(infos[i].codepoint, infos[i].cluster, float(positions[i].x_advance) / 64.0f);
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
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) == 0)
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
                std::memcpy(&atlas_[size_t(cell.y + row) * AtlasWidth + size_t(cell.x)],
                            bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, size_t(cell.w));
            atlasDirty_ = true;
        }
        return cells_.emplace(key, cell).first->second;
    }

    // The quads of placed into buffer; the vertex count.
    size_t buildQuads(const std::vector<Placed>& placed, GLuint buffer)
    {
        std::vector<float> vertices;
        vertices.reserve(placed.size() * 24);
        const float originX = 40.0f, originY = 40.0f;
        for (const Placed& g : placed)
        {
            const Cell& c = cellOf(g.font, g.glyph);
            if (c.w == 0)
                continue;
            const float x0 = originX + g.x + float(c.left), y0 = originY + g.y - float(c.top);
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
    // Saves pixels as a PNG through the device, for looking at.
    void save(const std::vector<uint32_t>& pixels, const std::string& path)
    {
        Kavro::ITexture* texture = device_->createTexture(Width, Height, 1, 0);
        if (texture && texture->lock(0, nullptr) >= 0)
        {
            std::memcpy(texture->getData(), pixels.data(), pixels.size() * 4);
            texture->unlock();
            device_->saveTexture(path.c_str(), texture, 0);
        }
        if (texture)
            texture->release();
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
        text->move(40.0f, 40.0f, 0, Orvane::EasingKind::easeLinear);
        return text;
    }

    Kavro::IRenderDevice* device_;
    Orvane::CApp* app_ = nullptr;
    Orvane::CText* text_ = nullptr;
    std::vector<Orvane::CText*> dialogues_;
    Kavro::ITexture* probe_ = nullptr;
};

uint64_t inkOf(const std::vector<uint32_t>& pixels)
{
    uint64_t sum = 0;
    for (uint32_t p : pixels)
        sum += (p >> 16) & 0xFF;
    return sum;
}

// Pixels whose red differs by more than a quarter of the range.
size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += std::abs(int((a[i] >> 16) & 0xFF) - int((b[i] >> 16) & 0xFF)) > 64;
    return count;
}

void printRow(const char* work, double engine, double peer)
{
    std::printf("  %-44s %9.1f us %9.1f us   ratio %.2f\n", work, engine, peer, engine / peer);
}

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

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 200;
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
    {
        EnginePage engine(core, device);
        PeerPage peer;
        peer.openFonts();
        if (!peer.ready() || !peer.fontsOpen())
        {
            std::fprintf(stderr, "the peer has no context or cannot open %s\n", Family);
            return 1;
        }

        const double engineNew = MedianMicroseconds(runs / 4 + 1, [&] {
            engine.dropText();
            engine.openFonts();
            engine.layout(page);
            engine.drawFrame();
        });
        const double peerNew = MedianMicroseconds(runs / 4 + 1, [&] {
            peer.openFonts();
            peer.layout(page);
            peer.drawFrame();
        });
        const double engineFonts = MedianMicroseconds(runs / 4 + 1, [&] { engine.openFonts(); });
        const double peerFonts = MedianMicroseconds(runs / 4 + 1, [&] { peer.openFonts(); });
        engine.layout(page);
        peer.layout(page);
        const double engineRelayout = MedianMicroseconds(runs, [&] { engine.layout(page); });
        const double peerRelayout = MedianMicroseconds(runs, [&] { peer.layout(page); });
        engine.drawFrame();
        peer.drawFrame();
        const double engineFrame = MedianMicroseconds(runs, [&] { engine.drawFrame(); });
        const double peerFrame = MedianMicroseconds(runs, [&] { peer.drawFrame(); });

        std::printf("a page of Japanese with ruby (%s %d px, ruby %d px), engine (CText) against FreeType + "
                    "HarfBuzz + one draw, medians\n",
                    Family, BaseSize, RubySize);
        const std::vector<uint32_t> enginePixels = engine.pixels(), peerPixels = peer.pixels();
        std::printf("  glyphs: engine %zu, peer %zu; ink of a frame (sum of red): engine %llu, peer %llu; pixels "
                    "differing by more than 64: %zu\n",
                    engine.glyphCount(), peer.glyphCount(), static_cast<unsigned long long>(inkOf(enginePixels)),
                    static_cast<unsigned long long>(inkOf(peerPixels)), differing(enginePixels, peerPixels));
        if (const char* folder = std::getenv("BENCH_TEXT_PNG_DIR"))
        {
            engine.save(enginePixels, std::string(folder) + "/text-page-engine.png");
            engine.save(peerPixels, std::string(folder) + "/text-page-peer.png");
        }
        const double engineKb = kbPerText(
            DialogueCount, [&](int n) { engine.makeDialogues(n, DialogueLine); }, [&] { engine.drawDialogues(); },
            [&] { engine.dropDialogues(); });
        const double peerKb = kbPerText(
            DialogueCount, [&](int n) { peer.makeTexts(n, DialogueLine); }, [&] { peer.drawTexts(); },
            [&] { peer.dropTexts(); });
        engine.makeDialogues(1, DialogueLine);
        peer.makeTexts(1, DialogueLine);
        std::printf("  dialogue texts: %d of %zu glyphs (engine), %zu (peer)\n", DialogueCount, engine.dialogueGlyphs(),
                    peer.textGlyphs());
        engine.dropDialogues();
        peer.dropTexts();
        std::printf("  %-44s %12s %12s\n", "", "engine", "peer");
        printRow("new fonts, layout and the first frame", engineNew, peerNew);
        printRow("  of which the two new fonts", engineFonts, peerFonts);
        printRow("laid out again, glyphs cached", engineRelayout, peerRelayout);
        printRow("a frame of the unchanged page", engineFrame, peerFrame);
        std::printf("  %-44s %9.1f KB %9.1f KB   ratio %.2f\n", "live heap per dialogue text", engineKb, peerKb,
                    engineKb / peerKb);
    }
    device->release();
    Kavro::ReleaseKavro();
    return 0;
}
