// Vertical and English texts laid out in IPAex Gothic: their glyphs painted from the fonts' cache
// textures at their laid-out places, and the texts drawn by the headless render device.
#include "text/CTextEnglish.h"
#include "text/CTextVertical.h"

#include "app/CApp.h"
#include "core/NGCodeSets.h"
#include "text/CFontPool.h"

#include "render/ImageCodec.h"
#include "render/RenderDeviceFactory.h"
#include "support/DirectoryFileSystem.h"
#include "support/FakeTaskObjects.h"

#include <kavro/IRenderDevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvane;

namespace
{

// Gap in pixels on every side between the image edge and the text field; paint() adds it to field
// coordinates, so a glyph at field (0,0) lands on image pixel (16,16).
constexpr int Margin = 16;

// Inclusive pixel bounds of a glyph's ink in field coordinates. The far-out initial values let the
// first std::min/std::max in paint() take the pixel's own coordinates. A box nothing was added to
// stays with right < left.
struct Box
{
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // inclusive; empty when right < left
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    float centreX() const { return float(left + right) * 0.5f; }
    float centreY() const { return float(top + bottom) * 0.5f; }
};

// The field with a margin around it; white, the field's edge grey.
class Frame
{
public:
    // The image is the field plus Margin on each side. For a 200×340 field it is 232×372, filled
    // with opaque white.
    Frame(int fieldWidth, int fieldHeight)
        : width(fieldWidth + 2 * Margin), height(fieldHeight + 2 * Margin),
          pixels(size_t(width) * size_t(height), 0xFFFFFFFFu)
    {
        // The grey edge is drawn one pixel outside the field, at columns and rows Margin-1 and
        // Margin+field size (15 and 216 for a width of 200), so it never covers a field pixel.
        for (int x = Margin - 1; x <= Margin + fieldWidth; ++x)
            pixels[size_t(Margin - 1) * size_t(width) + size_t(x)] =
                pixels[size_t(Margin + fieldHeight) * size_t(width) + size_t(x)] = 0xFFC0C0C0u;
        for (int y = Margin - 1; y <= Margin + fieldHeight; ++y)
            pixels[size_t(y) * size_t(width) + size_t(Margin - 1)] =
                pixels[size_t(y) * size_t(width) + size_t(Margin + fieldWidth)] = 0xFFC0C0C0u;
    }

    // Paints the glyph's coverage in the colour; the ink's box in field coordinates.
    Box paint(const CText::Glyph& glyph, uint32_t colour)
    {
        // Stays empty when the glyph has no texture or no texel above the ink threshold, so
        // callers can test empty().
        Box ink;
        // The test app's font textures are FakeTextures whose pixels can be read on the CPU, and
        // the cast relies on that.
        const auto* texture = static_cast<const OrvaneTest::FakeTexture*>(glyph.texture.get());
        if (!texture)
            return ink;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x)
            {
                // Texels are read from the glyph's rectangle in the cache texture. Any that fall
                // outside the texture are skipped instead of read out of bounds.
                const int tx = glyph.texX + x, ty = glyph.texY + y;
                if (tx < 0 || ty < 0 || tx >= texture->size[0] || ty >= texture->size[1])
                    continue;
                // Only the top byte, the alpha, is used as coverage. The texel's colour bytes play
                // no part.
                const uint32_t alpha = texture->pixels[size_t(ty) * size_t(texture->size[0]) + size_t(tx)] >> 24;
                // int() truncates the laid-out position, so a fractional glyph position lands on
                // the pixel to its upper left.
                const int fx = int(glyph.position.x) + x, fy = int(glyph.position.y) + y;
                const int px = Margin + fx, py = Margin + fy;
                if (alpha == 0 || px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                uint32_t& out = pixels[size_t(py) * size_t(width) + size_t(px)];
                // The result is always opaque. Each of the three low bytes is mixed separately,
                // whatever channel order it holds.
                uint32_t blended = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    const uint32_t under = (out >> shift) & 0xFF, over = (colour >> shift) & 0xFF;
                    // Integer blend of colour over background by coverage. With alpha 128, black
                    // over white gives (255·127 + 0·128)/255 = 127 per channel.
                    blended |= ((under * (255 - alpha) + over * alpha) / 255) << shift;
                }
                out = blended;
                // Only texels with coverage above 96 count as ink. Faint anti-aliased edges are
                // painted but kept out of the box, so the layout checks compare solid strokes.
                if (alpha > 96)
                {
                    ink.left = std::min(ink.left, fx);
                    ink.top = std::min(ink.top, fy);
                    ink.right = std::max(ink.right, fx);
                    ink.bottom = std::max(ink.bottom, fy);
                }
            }
        return ink;
    }

    // Saved where ORVANE_TEXT_PNG_DIR names a folder, to look at.
    void save(const std::string& name) const
    {
        // Without the variable nothing is written, so runs leave no files behind.
        if (const char* folder = std::getenv("ORVANE_TEXT_PNG_DIR"))
            Kavro::WritePng(std::string(folder) + "/" + name + ".png", width, height, pixels.data());
    }

    int width, height;
    std::vector<uint32_t> pixels;
};

// Lays texts out against the fake task app and checks glyph placement in software, with no render
// device involved.
class TextLayoutRenderTest : public ::testing::Test
{
protected:
    // The code sets are reset before each test, and each test gets a fresh font pool. Fonts loaded
    // in one test therefore can't leak into the next.
    void SetUp() override
    {
        resetNGCodes();
        tasks.app->fontPool = new CFontPool(tasks.app);
    }
    void TearDown() override
    {
        // Every text built by makeText is released here, after the test's checks have run.
        for (CText* text : texts)
            text->release();
    }
    // Builds a text of the given field size with its base and ruby fonts, and records it for
    // release in TearDown.
    template <class Text> Text* makeText(int32_t width, int32_t height, const char* font, const char* rubyFont)
    {
        const int32_t size[2] = {width, height};
        Text* text = new Text(tasks.app, "", size);
        text->setFont(font);
        text->setRubyFont(rubyFont);
        texts.push_back(text);
        return text;
    }

    OrvaneTest::TaskTestApp tasks;
    std::vector<CText*> texts;
};

// The font names must be loaded into the pool before create() lays the text out against them.
TEST_F(TextLayoutRenderTest, VerticalJapaneseWithRuby)
{
    CFontPool& pool = *tasks.app->fontPool;
    ASSERT_EQ(pool.loadSystemFont(32, 400, 10, 1, 0, 0, "tate", "IPAexGothic"), 0);
    ASSERT_EQ(pool.loadSystemFont(14, 400, 10, 1, 0, 0, "tateRuby", "IPAexGothic"), 0);
    const int fieldWidth = 200, fieldHeight = 340;
    auto* text = makeText<CTextVertical>(fieldWidth, fieldHeight, "tate", "tateRuby");
    text->setRowSpace(12);
    // The line break and the ruby markup produce no glyphs of their own. The glyph list must match
    // the expected string checked below, with the bracketed reading going to rubyGlyphList.
    ASSERT_EQ(text->create("「はい、そうです。」\nラーメンの#{かんじ}漢字#!?"), 0);
    // Glyphs are rasterised into the cache textures only here. Painting before this call would
    // find no texels.
    pool.renderGlyphs();

    Frame frame(fieldWidth, fieldHeight);
    std::vector<Box> base, ruby;
    for (const CText::Glyph* g : text->glyphList)
        base.push_back(frame.paint(*g, 0xFF000000u));
    for (const CText::Glyph* g : text->rubyGlyphList)
        ruby.push_back(frame.paint(*g, 0xFFC02020u));
    frame.save("vertical_japanese");

    // Index map used below: 0 is 「, 3 is 、, 8 is 。, 9 is 」 ending the first column, 11 is ー, 15–16
    // are 漢字, and 17–18 are ? and !. The pair appears in the glyph list in the order ? then !.
    const std::u16string expected = u"「はい、そうです。」ラーメンの漢字?!";
    ASSERT_EQ(text->glyphList.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(text->glyphList[i]->code, uint32_t(expected[i])) << i;
        EXPECT_FALSE(base[i].empty()) << i;
        // Every glyph inside the field.
        EXPECT_TRUE(base[i].left >= 0 && base[i].top >= 0 && base[i].right < fieldWidth &&
                    base[i].bottom < fieldHeight)
            << i;
    }
    // The first column stands at the right, reading down; the second to its left.
    EXPECT_GT(base[0].left, fieldWidth / 2);
    // Index 11 is in the second column, so its whole ink lies left of the first column's first
    // glyph.
    EXPECT_LT(base[11].right, base[0].left);
    // Checks glyphs 0 through 9, the whole first column, moving strictly downwards.
    for (size_t i = 1; i < 10; ++i)
        EXPECT_GT(base[i].top, base[i - 1].top) << i;
    // Vertical forms: 「 lies on its side, ー stands up, 、 and 。 sit at the upper right of their cells.
    EXPECT_GT(base[0].width(), base[0].height());
    // The long vowel mark must be more than twice as tall as it is wide, which only its upright
    // vertical form satisfies.
    EXPECT_GT(base[11].height(), base[11].width() * 2);
    for (size_t i : {3u, 8u})
    {
        const CText::Glyph& cell = *text->glyphList[i];
        // Compares the ink's centre with the centre of the glyph's cell rectangle. The ink must
        // sit right of it and above it.
        EXPECT_GT(base[i].centreX(), cell.position.x + float(cell.width) * 0.5f) << i;
        EXPECT_LT(base[i].centreY(), cell.position.y + float(cell.height) * 0.5f) << i;
    }
    // The ! and ? of the pair cell side by side, ! on the left.
    EXPECT_LT(base[18].right, base[17].left);
    // The 4-pixel tolerance lets the two marks differ slightly in height while sharing one row of
    // the cell.
    EXPECT_NEAR(base[17].centreY(), base[18].centreY(), 4.0f);
    // The three ruby characters beside 漢字 on the right, down the column within its reach.
    ASSERT_EQ(ruby.size(), 3u);
    for (const Box& r : ruby)
    {
        // Each ruby box must start at most 4 pixels left of 漢's right edge. It must stay within 8
        // pixels of 漢's top and 字's bottom.
        EXPECT_GT(r.left, base[15].right - 4);
        EXPECT_GE(r.top, base[15].top - 8);
        EXPECT_LE(r.bottom, base[16].bottom + 8);
    }
    // The ruby glyphs must follow one another strictly downwards without overlapping.
    EXPECT_LT(ruby[0].bottom, ruby[1].top);
    EXPECT_LT(ruby[1].bottom, ruby[2].top);
}

// The sentence has no markup, so each byte, spaces included, must yield exactly one glyph. Glyph i
// therefore matches sentence[i].
TEST_F(TextLayoutRenderTest, WrappedEnglish)
{
    CFontPool& pool = *tasks.app->fontPool;
    ASSERT_EQ(pool.loadSystemFont(24, 400, 0, 0, 0, 0, "latin", "IPAexGothic"), 0);
    const int fieldWidth = 300, fieldHeight = 200;
    auto* text = makeText<CTextEnglish>(fieldWidth, fieldHeight, "latin", "latin");
    text->setPitchSpace(0, 1);
    const std::string sentence = "The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs!";
    ASSERT_EQ(text->create(sentence), 0);
    pool.renderGlyphs();

    Frame frame(fieldWidth, fieldHeight);
    std::vector<Box> ink;
    for (const CText::Glyph* g : text->glyphList)
        ink.push_back(frame.paint(*g, 0xFF000000u));
    frame.save("wrapped_english");

    ASSERT_EQ(text->glyphList.size(), sentence.size());
    EXPECT_GE(text->getLineCount(), 3);
    // Lines break between words only: every glyph of a word on one line, each line starting at the left.
    std::vector<float> lineTops;
    size_t wordStart = 0;
    // i runs one past the end so the last word, which has no trailing space, is also closed. For
    // "The quick…", the first word closes at i = 3 and covers glyphs 0–2.
    for (size_t i = 0; i <= sentence.size(); ++i)
    {
        if (i < sentence.size() && sentence[i] != ' ')
            continue;
        // Every letter of the word must share the y of its first letter. The separating space at
        // index i is not checked.
        const float y = text->glyphList[wordStart]->position.y;
        for (size_t k = wordStart; k < i; ++k)
            EXPECT_EQ(text->glyphList[k]->position.y, y) << sentence.substr(wordStart, i - wordStart);
        // A word whose y differs from the last recorded top begins a new line. That word must
        // start within 4 pixels of the left edge. This assumes lines only advance, never returning
        // to an earlier y.
        if (lineTops.empty() || lineTops.back() != y)
        {
            lineTops.push_back(y);
            EXPECT_LT(text->glyphList[wordStart]->position.x, 4.0f) << sentence.substr(wordStart, i - wordStart);
        }
        wordStart = i + 1;
    }
    // Every line found this way must match the text's own line count, so no line holds only
    // spaces.
    EXPECT_EQ(int(lineTops.size()), text->getLineCount());
    // Ink stays inside the field but for closing marks.
    for (size_t i = 0; i < sentence.size(); ++i)
    {
        // Spaces, full stops and exclamation marks may end past the right edge. All other glyphs
        // must keep their ink inside the field.
        const bool closing = sentence[i] == ' ' || sentence[i] == '.' || sentence[i] == '!';
        EXPECT_TRUE(closing || ink[i].right < fieldWidth) << i;
    }
}

// A core whose render device is the library's headless one, as the application's is.
class RealDeviceCore : public OrvaneTest::FakeCore
{
public:
    // Holds its own reference to the device for its lifetime, released in the destructor.
    explicit RealDeviceCore(Kavro::IRenderDevice* device) : device(device) { device->addRef(); }
    ~RealDeviceCore() override { device->release(); }
    Kavro::IRenderDevice* getRenderDevice() override
    {
        // Each call hands the caller a new reference, which the caller must release.
        device->addRef();
        return device;
    }
    Kavro::IRenderDevice* device;
};

// The same texts drawn by the text object through the library's headless render device.
class TextLayoutDrawTest : public ::testing::Test
{
protected:
    static constexpr int Width = 480;
    static constexpr int Height = 400;

    // Unlike the fixture above, this one needs a real headless device. The app's core, device and
    // screen size are all pointed at it before the font pool is created.
    void SetUp() override
    {
        resetNGCodes();
        // The process id and test name keep concurrent runs and different tests from sharing a
        // folder.
        directory = std::filesystem::temp_directory_path() /
                    ("orvane_text_layout_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        fileSystem = new OrvaneTest::DirectoryFileSystem(directory);
        device = Kavro::CreateRenderDevice(nullptr, Width, Height, fileSystem);
        // ASSERT in SetUp ends setup here. TearDown still runs with core still null, which is why
        // it checks core before restoring.
        ASSERT_NE(device, nullptr) << "no headless OpenGL 3.3 context (EGL surfaceless)";
        // The app's previous device is released before being replaced, so the app holds the new
        // device's creation reference.
        tasks.app->renderDevice->release();
        tasks.app->renderDevice = device;
        core = new RealDeviceCore(device);
        tasks.app->setCore(core);
        tasks.app->screenWidth = Width;
        tasks.app->screenHeight = Height;
        tasks.app->fontPool = new CFontPool(tasks.app);
    }
    void TearDown() override
    {
        // The text is released first, while the font pool and core it was created with still
        // exist.
        if (text)
            text->release();
        delete tasks.app->fontPool;
        tasks.app->fontPool = nullptr;
        // The app's original core is put back before this one is released, so the app never points
        // at a released core.
        if (core)
        {
            tasks.app->setCore(tasks.core);
            core->release();
        }
        fileSystem->release();
        std::filesystem::remove_all(directory);
    }
    // Typed out at once, the fonts' frame step done, drawn on black and read back (saved as a PNG
    // where ORVANE_TEXT_PNG_DIR names a folder).
    void drawFrame(const std::string& name)
    {
        // Pushes all the text at once so nothing is still waiting to be typed out. The font pool's
        // renderGlyphs then fills the glyph textures before drawing.
        text->pushAll();
        tasks.app->fontPool->renderGlyphs();
        ASSERT_EQ(device->beginFrame(), 0);
        const uint32_t black = 0xFF000000u;
        device->clear(1, &black);
        // The world matrix must be updated after move/scale/rotate, before render builds the quads
        // and draw submits them.
        text->updateWorldMatrix();
        text->render();
        text->draw();
        // Pixels are cleared before readback so a failed read cannot leave a previous frame's
        // values.
        pixels.assign(size_t(Width) * Height, 0);
        ASSERT_EQ(device->readPixels(nullptr, pixels.data()), 0);
        if (const char* keep = std::getenv("ORVANE_TEXT_PNG_DIR"))
            device->saveTexture((std::string(keep) + "/" + name + ".png").c_str(), nullptr, 0);
        device->endFrame();
    }
    // Lit pixels of the box, in frame coordinates.
    int inked(float left, float top, int w, int h) const
    {
        // Counts pixels whose byte at bits 8–15 exceeds 96, clipping the box to the frame. On the
        // black clear colour, unlit pixels count as zero.
        int count = 0;
        for (int y = int(top); y < int(top) + h; ++y)
            for (int x = int(left); x < int(left) + w; ++x)
                if (x >= 0 && y >= 0 && x < Width && y < Height && ((pixels[size_t(y) * Width + size_t(x)] >> 8) & 0xFF) > 96)
                    ++count;
        return count;
    }
    // Each glyph of the list lights pixels inside its own cell at the text's place.
    void expectGlyphsDrawnInTheirCells(const std::vector<CText::Glyph*>& list, float x, float y)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const CText::Glyph& g = *list[i];
            // Spaces have no ink to find, so they are skipped.
            if (g.code == u' ')
                continue;
            EXPECT_GT(inked(x + g.position.x, y + g.position.y, g.width, g.height), 0) << i;
        }
    }

    OrvaneTest::TaskTestApp tasks;
    std::filesystem::path directory;
    OrvaneTest::DirectoryFileSystem* fileSystem = nullptr;
    Kavro::IRenderDevice* device = nullptr;
    RealDeviceCore* core = nullptr;
    CText* text = nullptr;
    std::vector<uint32_t> pixels;
};

TEST_F(TextLayoutDrawTest, VerticalJapaneseWithRuby)
{
    CFontPool& pool = *tasks.app->fontPool;
    ASSERT_EQ(pool.loadSystemFont(32, 400, 10, 1, 0, 0, "tate", "IPAexGothic"), 0);
    ASSERT_EQ(pool.loadSystemFont(14, 400, 10, 1, 0, 0, "tateRuby", "IPAexGothic"), 0);
    const int32_t size[2] = {200, 340};
    text = new CTextVertical(tasks.app, "", size);
    text->setFont("tate");
    text->setRubyFont("tateRuby");
    text->setRowSpace(12);
    // Places the text at (40, 30) with zero duration, so the position applies at once. The inked()
    // checks below use the same offset.
    text->move(40.0f, 30.0f, 0, EasingKind::easeLinear);
    ASSERT_EQ(text->create("「はい、そうです。」\nラーメンの#{かんじ}漢字#!?"), 0);
    drawFrame("vertical_japanese_drawn");

    expectGlyphsDrawnInTheirCells(text->glyphList, 40.0f, 30.0f);
    expectGlyphsDrawnInTheirCells(text->rubyGlyphList, 40.0f, 30.0f);
    // Nothing outside the field.
    EXPECT_EQ(inked(0, 0, Width, 30), 0);
    EXPECT_EQ(inked(0, 0, 40, Height), 0);
    EXPECT_EQ(inked(240, 0, Width - 240, Height), 0);
}

TEST_F(TextLayoutDrawTest, WrappedEnglish)
{
    CFontPool& pool = *tasks.app->fontPool;
    ASSERT_EQ(pool.loadSystemFont(24, 400, 0, 0, 0, 0, "latin", "IPAexGothic"), 0);
    const int32_t size[2] = {300, 200};
    text = new CTextEnglish(tasks.app, "", size);
    text->setFont("latin");
    text->setPitchSpace(0, 1);
    text->move(40.0f, 30.0f, 0, EasingKind::easeLinear);
    ASSERT_EQ(text->create("The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs!"), 0);
    drawFrame("wrapped_english_drawn");

    EXPECT_GE(text->getLineCount(), 3);
    expectGlyphsDrawnInTheirCells(text->glyphList, 40.0f, 30.0f);
    // The English field ends at x 340. Checking from 345 leaves a 5-pixel allowance for the
    // closing marks the layout test lets overhang. The top strip stops 2 pixels above the field.
    EXPECT_EQ(inked(0, 0, Width, 28), 0);
    EXPECT_EQ(inked(345, 0, Width - 345, Height), 0);
}

// A glyph's quad covers only its ink where blank texels draw nothing: the frame is the same as with quads
// over the whole glyph rectangles, also scaled, turned and on half pixels (an odd field).
TEST_F(TextLayoutDrawTest, QuadsOverTheInkDrawWhatTheWholeRectanglesDraw)
{
    // Each case pairs a layout direction with a field width, a scale, a rotation in the units
    // rotate() takes and a blend mode, as its name describes.
    struct Case
    {
        const char* name;
        int vertical;
        int32_t fieldWidth;
        float scale;
        float turn;
        int blendMode;
    };
    const std::vector<Case> cases = {
        {"horizontal", 0, 300, 1.0f, 0.0f, 1},
        {"odd field, scaled and turned", 0, 301, 1.37f, 11.0f, 1},
        {"vertical, added", 1, 201, 1.0f, 0.0f, 2},
        {"multiplied, scaled down", 0, 300, 0.71f, -7.0f, 4},
    };
    CFontPool& pool = *tasks.app->fontPool;
    ASSERT_EQ(pool.loadSystemFont(28, 400, 10, 0, 0, 0, "yoko", "IPAexGothic"), 0);
    ASSERT_EQ(pool.loadSystemFont(12, 400, 10, 0, 0, 0, "yokoRuby", "IPAexGothic"), 0);
    ASSERT_EQ(pool.loadSystemFont(28, 400, 10, 1, 0, 0, "tate", "IPAexGothic"), 0);
    ASSERT_EQ(pool.loadSystemFont(12, 400, 10, 1, 0, 0, "tateRuby", "IPAexGothic"), 0);
    for (const Case& c : cases)
    {
        const int32_t size[2] = {c.fieldWidth, 301};
        if (text)
            text->release();
        // Only the vertical case uses CTextVertical. The other cases use the base CText.
        text = c.vertical ? new CTextVertical(tasks.app, "", size) : new CText(tasks.app, "", size);
        text->setFont(c.vertical ? "tate" : "yoko");
        text->setRubyFont(c.vertical ? "tateRuby" : "yokoRuby");
        text->setBlendMode(Kavro::BlendMode(c.blendMode));
        text->setFontColor(-1, 1.0f, 0.35f, 0.1f, 0.0f, EasingKind::easeLinear);
        text->move(60.0f, 40.0f, 0, EasingKind::easeLinear);
        text->scale(c.scale, c.scale, 0, EasingKind::easeLinear);
        text->rotate(0.0f, 0.0f, c.turn, 0, EasingKind::easeLinear);
        // The transforms are applied before create(), so the layout and first draw already see
        // them.
        text->update();
        ASSERT_EQ(text->create("吾輩は#{ねこ}猫#である。「名前はまだ無い」、g.j!"), 0);
        // A grey backdrop, so that a blank texel that drew anything would show.
        const auto drawOnGrey = [&](const char* kept) {
            text->pushAll();
            tasks.app->fontPool->renderGlyphs();
            ASSERT_EQ(device->beginFrame(), 0);
            const uint32_t grey = 0xFF808080u;
            device->clear(1, &grey);
            text->updateWorldMatrix();
            text->render();
            text->draw();
            pixels.assign(size_t(Width) * Height, 0);
            ASSERT_EQ(device->readPixels(nullptr, pixels.data()), 0);
            if (const char* keep = std::getenv("ORVANE_TEXT_PNG_DIR"); keep && kept)
                device->saveTexture((std::string(keep) + "/ink_quads_" + kept + ".png").c_str(), nullptr, 0);
            device->endFrame();
        };
        drawOnGrey(c.name);
        // The frame drawn with quads cut to each glyph's ink rectangle is kept for comparison with
        // the whole-rectangle frame.
        const std::vector<uint32_t> overInk = pixels;
        int64_t inkArea = 0, rectArea = 0;
        // Adds up the ink and full-rectangle areas, then widens every ink rectangle, ruby glyphs
        // included, to the whole glyph.
        for (std::vector<CText::Glyph*>* list : {&text->glyphList, &text->rubyGlyphList})
            for (CText::Glyph* g : *list)
            {
                inkArea += int64_t(g->ink[2]) * g->ink[3];
                rectArea += int64_t(g->width) * g->height;
                g->ink = {0, 0, g->width, g->height};
            }
        // Requires the ink area to be under 70% of the rectangle area. Otherwise the comparison
        // would prove little, since the two quad sets would nearly match.
        EXPECT_LT(inkArea * 10, rectArea * 7) << c.name << ": the ink is the smaller part";
        // Without marking the text dirty, the second draw could reuse the quads built from the old
        // ink rectangles.
        text->markDirty();
        drawOnGrey(nullptr);
        // The frames must match exactly, pixel for pixel, so the texels cut away by the ink quads
        // contributed nothing under any of the blend modes.
        EXPECT_TRUE(pixels == overInk) << c.name;
        // At least one pixel must differ from the grey backdrop. This rules out two blank frames
        // matching trivially.
        EXPECT_NE(std::count(overInk.begin(), overInk.end(), 0xFF808080u), ptrdiff_t(overInk.size())) << c.name;
    }
}

} // namespace
