// System fonts over the library's rasteriser and the installed IPAex Gothic.
#include "text/CSystemFont.h"

#include "app/CApp.h"

#include "fs/ArchiveFileSystem.h"
#include "render/ImageCodec.h"
#include "support/FakeCore.h"
#include "support/TempDirectory.h"

#include <kavro/ArchiveKey.h>
#include <kavro/IGlyphRasterizer.h>
#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace Orvane;

namespace
{

const char* const GothicFile = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";

// Coverage of a rectangle of a cache texture, one byte per pixel.
struct Mask
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;

    uint8_t at(int x, int y) const { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
};

struct Box
{
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; empty when right < left
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Mask readMask(const FontGlyph& glyph, int left, int top, int width, int height)
{
    auto* texture = static_cast<OrvaneTest::FakeTexture*>(glyph.texture.get());
    Mask mask{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int tx = left + x, ty = top + y;
            if (tx >= 0 && ty >= 0 && tx < texture->size[0] && ty < texture->size[1])
                mask.alpha[size_t(y) * size_t(width) + size_t(x)] =
                    uint8_t(texture->pixels[size_t(ty) * size_t(texture->size[0]) + size_t(tx)] >> 24);
        }
    return mask;
}

// The glyph's own rectangle.
Mask cellOf(const FontGlyph& glyph)
{
    return readMask(glyph, glyph.x, glyph.y, glyph.width, glyph.height);
}

Box inkBox(const Mask& mask)
{
    Box box{mask.width, mask.height, -1, -1};
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y) > 64)
            {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The ink of the mask cut out and turned a quarter clockwise.
Mask turnedClockwise(const Mask& mask, const Box& box)
{
    Mask out{box.height(), box.width(), std::vector<uint8_t>(size_t(box.width()) * size_t(box.height()), 0)};
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            out.alpha[size_t(x) * size_t(out.width) + size_t(box.height() - 1 - y)] = mask.at(box.left + x, box.top + y);
    return out;
}

Mask cut(const Mask& mask, const Box& box)
{
    Mask out{box.width(), box.height(), std::vector<uint8_t>(size_t(box.width()) * size_t(box.height()), 0)};
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            out.alpha[size_t(y) * size_t(out.width) + size_t(x)] = mask.at(box.left + x, box.top + y);
    return out;
}

// Share of the inked pixels of either mask that both ink, over their common top-left area.
double overlap(const Mask& a, const Mask& b)
{
    int both = 0, either = 0;
    for (int y = 0; y < std::max(a.height, b.height); ++y)
        for (int x = 0; x < std::max(a.width, b.width); ++x)
        {
            const bool inA = x < a.width && y < a.height && a.at(x, y) > 64;
            const bool inB = x < b.width && y < b.height && b.at(x, y) > 64;
            both += inA && inB;
            either += inA || inB;
        }
    return either ? double(both) / either : 0.0;
}

// Name-table strings: bytes as they are, or UTF-16 big-endian.
std::string bigEndian(const std::string& bytes)
{
    return bytes;
}

std::string bigEndian(const std::u16string& text)
{
    std::string out;
    for (const char16_t u : text)
        out += std::string{char(u >> 8), char(u & 0xFF)};
    return out;
}

class SystemFontFaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core = new OrvaneTest::FakeCore;
        app = new CApp("font");
        app->setCore(core);
        app->renderDevice = core->getRenderDevice();
        CApp::set(app);
    }
    void TearDown() override
    {
        CApp::set(nullptr);
        app->release();
        core->release();
    }

    OrvaneTest::FakeCore* core = nullptr;
    CApp* app = nullptr;
};

// Writes, where ORVANE_FONT_SHEET names a file, a sheet of each character's horizontal cell beside its
// vertical cell, to look at.
void writeContactSheet(CSystemFont& horizontal, CSystemFont& vertical, const std::vector<uint32_t>& codes)
{
    const char* path = std::getenv("ORVANE_FONT_SHEET");
    if (!path)
        return;
    const int cell = std::max({horizontal.cellWidth, horizontal.cellHeight, vertical.cellWidth, vertical.cellHeight}) + 8;
    const int width = cell * 2, height = cell * int(codes.size());
    std::vector<uint32_t> sheet(size_t(width) * size_t(height), 0xFFFFFFFF);
    auto paste = [&](const FontGlyph& glyph, int left, int top) {
        const Mask mask = cellOf(glyph);
        for (int y = 0; y < mask.height && y < cell; ++y)
            for (int x = 0; x < mask.width && x < cell; ++x)
            {
                const uint32_t ink = 255 - mask.at(x, y);
                const bool edge = x == 0 || y == 0 || x == mask.width - 1 || y == mask.height - 1;
                sheet[size_t(top + y) * size_t(width) + size_t(left + x)] =
                    edge ? 0xFFFF8080 : 0xFF000000 | ink << 16 | ink << 8 | ink;
            }
    };
    for (size_t i = 0; i < codes.size(); ++i)
    {
        paste(horizontal.getGlyph(codes[i], 0), 4, int(i) * cell + 4);
        paste(vertical.getGlyph(codes[i], 0), cell + 4, int(i) * cell + 4);
    }
    Kavro::WritePng(path, width, height, sheet.data());
}

} // namespace

TEST_F(SystemFontFaceTest, GlyphInkStaysInsideItsCell)
{
    CSystemFont font(app, 0);
    font.create(24, 400, 10, 0, 0, "IPAexGothic");
    EXPECT_GT(font.cellHeight, 24);
    font.getGlyph('A', 0);
    const FontGlyph a = font.getGlyph(0x3042, 0);
    font.renderGlyph();
    const Mask whole = readMask(a, 0, 0, a.texture->getSize()[0], a.texture->getSize()[1]);
    int inside = 0;
    for (int y = 0; y < whole.height; ++y)
        for (int x = a.x - 8; x < a.x + a.width + 8; ++x)
            if (whole.at(x, y))
            {
                ASSERT_TRUE(x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) << x << ", " << y;
                ++inside;
            }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(a.bearingBefore + a.width + a.bearingAfter, 24); // a full-width advance
}

TEST_F(SystemFontFaceTest, BoldAndItalicChangeTheInk)
{
    CSystemFont regular(app, 0), bold(app, 0);
    regular.create(32, 400, 10, 0, 0, "IPAexGothic");
    bold.create(32, 700, 10, 0, 0, "IPAexGothic"); // no heavier face installed: emboldened
    const FontGlyph r = regular.getGlyph(0x6F22, 0), b = bold.getGlyph(0x6F22, 0), i = regular.getGlyph(0x6F22, 1);
    regular.renderGlyph();
    bold.renderGlyph();
    auto inked = [](const Mask& mask) { return std::count_if(mask.alpha.begin(), mask.alpha.end(), [](uint8_t a) { return a > 64; }); };
    EXPECT_GT(inked(cellOf(b)), inked(cellOf(r)) * 11 / 10);
    EXPECT_LT(overlap(cellOf(r), cellOf(i)), 0.9); // sheared
}

TEST_F(SystemFontFaceTest, VerticalFontUsesUprightVerticalForms)
{
    CSystemFont horizontal(app, 0), vertical(app, 0);
    horizontal.create(48, 400, 10, 0, 0, "IPAexGothic");
    vertical.create(48, 400, 10, 1, 0, "IPAexGothic");
    EXPECT_EQ(vertical.cellWidth, horizontal.cellHeight);
    const std::vector<uint32_t> codes = {0x300C, 0x300D, 0x3001, 0x3002, 0x30FC, 0xFF08, 0x3042, 0x6F22, 'A'};
    for (const uint32_t code : codes)
    {
        horizontal.getGlyph(code, 0);
        vertical.getGlyph(code, 0);
    }
    horizontal.renderGlyph();
    vertical.renderGlyph();

    // Turned glyphs keep their ink inside their cells too.
    for (const uint32_t code : codes)
    {
        const FontGlyph g = vertical.getGlyph(code, 0);
        const Mask around = readMask(g, g.x - 8, g.y - 8, g.width + 16, g.height + 16);
        const Box box = inkBox(around);
        EXPECT_TRUE(box.left >= 8 && box.top >= 8 && box.right < g.width + 8 && box.bottom < g.height + 8) << code;
    }
    // Brackets and the long vowel mark: the vertical form is the horizontal glyph turned clockwise.
    for (const uint32_t code : {0x300Cu, 0x30FCu})
    {
        const Mask h = cellOf(horizontal.getGlyph(code, 0));
        const Mask v = cellOf(vertical.getGlyph(code, 0));
        const Box hb = inkBox(h), vb = inkBox(v);
        ASSERT_GT(hb.width(), 0);
        EXPECT_NEAR(vb.width(), hb.height(), 2) << code;
        EXPECT_NEAR(vb.height(), hb.width(), 2) << code;
        EXPECT_GT(overlap(turnedClockwise(h, hb), cut(v, vb)), 0.7) << code;
    }
    // The ideographic comma moves from the lower left to the upper right of its square.
    {
        const FontGlyph hg = horizontal.getGlyph(0x3001, 0), vg = vertical.getGlyph(0x3001, 0);
        const Box hb = inkBox(cellOf(hg)), vb = inkBox(cellOf(vg));
        EXPECT_LT(hb.left + hb.right, hg.width);
        EXPECT_GT(hb.top + hb.bottom, horizontal.metrics.ascent);
        EXPECT_GT(vb.left + vb.right, vg.width);
        EXPECT_LT(vb.top + vb.bottom, vg.height);
    }
    // A kana has no vertical form: it reads the same way up in both.
    {
        const Mask h = cellOf(horizontal.getGlyph(0x3042, 0)), v = cellOf(vertical.getGlyph(0x3042, 0));
        EXPECT_GT(overlap(cut(h, inkBox(h)), cut(v, inkBox(v))), 0.8);
    }
    writeContactSheet(horizontal, vertical, codes);
}

TEST_F(SystemFontFaceTest, FontFileFromAnArchiveWinsOverTheInstalledFace)
{
    OrvaneTest::TempDirectory dir;
    std::ifstream in(GothicFile, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    // The same face renamed in its name table to a family that is also installed.
    auto rename = [&](const auto& fromText, const auto& toText) {
        const std::string fromBytes = bigEndian(fromText), toBytes = bigEndian(toText);
        const std::vector<uint8_t> from(fromBytes.begin(), fromBytes.end()), to(toBytes.begin(), toBytes.end());
        auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        for (; at != bytes.end(); at = std::search(at, bytes.end(), from.begin(), from.end()))
            at = std::copy(to.begin(), to.end(), at);
    };
    rename(std::string("IPAexGothic"), std::string("DejaVu Sans"));
    rename(std::u16string(u"IPAexGothic"), std::u16string(u"DejaVu Sans"));
    // Its Japanese family name too, to one that nothing installed carries.
    rename(std::u16string(u"IPAexゴシック"), std::u16string(u"テスト用ゴシック体"));
    Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
    writer.add("media/font/gothic.ttf", bytes);
    writer.add("media/font/empty.ttf", {});
    writer.add("media/font/notes.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    ASSERT_TRUE(writer.writeFile(dir.file("fonts.wpk"), nullptr));
    core->fileSystem = Kavro::CreateArchiveFileSystem();
    const auto key = Kavro::BuildArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(core->fileSystem->mount(dir.file("fonts.wpk").c_str(), key.data(), &keyLength), 0);

    CSystemFont gothic(app, 0), before(app, 0), after(app, 0), unknown(app, 0);
    gothic.create(24, 400, 0, 0, 0, "IPAexGothic");
    before.create(24, 400, 0, 0, 0, "DejaVu Sans");
    EXPECT_NE(before.getMaxGlyphSize(), gothic.getMaxGlyphSize()); // the installed face
    unknown.create(24, 400, 0, 0, 0, "テスト用ゴシック体");
    EXPECT_NE(unknown.getMaxGlyphSize(), gothic.getMaxGlyphSize()); // a default face
    // A file that cannot be loaded is -3, one the rasteriser refuses -1.
    EXPECT_EQ(CSystemFont::loadFontFile(app, "media/font/missing.ttf"), -3);
    EXPECT_EQ(CSystemFont::loadFontFile(app, "media/font/empty.ttf"), -3);
    EXPECT_EQ(CSystemFont::loadFontFile(app, "media/font/notes.ttf"), -1);
    ASSERT_EQ(CSystemFont::loadFontFile(app, "media/font/gothic.ttf"), 0);
    after.create(24, 400, 0, 0, 0, "dejavu sans");
    EXPECT_EQ(after.getMaxGlyphSize(), gothic.getMaxGlyphSize());
    EXPECT_EQ(after.metrics.ascent, gothic.metrics.ascent);
    CSystemFont japanese(app, 0);
    japanese.create(24, 400, 0, 0, 0, "テスト用ゴシック体");
    EXPECT_EQ(japanese.getMaxGlyphSize(), gothic.getMaxGlyphSize());
}

TEST_F(SystemFontFaceTest, MissingFaceStillDraws)
{
    CSystemFont font(app, 0);
    font.create(20, 400, 10, 0, 0, "No Such Family Anywhere");
    EXPECT_GT(font.cellHeight, 0);
    const FontGlyph a = font.getGlyph(0x3042, 0); // found through the language hint if not in the default face
    font.renderGlyph();
    const Mask mask = cellOf(a);
    EXPECT_GT(std::count_if(mask.alpha.begin(), mask.alpha.end(), [](uint8_t v) { return v > 64; }), 20);
}

TEST_F(SystemFontFaceTest, MonochromeGlyphsAreFullyOnOrOff)
{
    CSystemFont font(app, 0);
    font.create(24, 400, 10, 0, 1, "IPAexGothic");
    const FontGlyph a = font.getGlyph(0x3042, 0);
    font.renderGlyph();
    const Mask mask = cellOf(a);
    EXPECT_TRUE(std::all_of(mask.alpha.begin(), mask.alpha.end(), [](uint8_t v) { return v == 0 || v == 255; }));
    EXPECT_GT(std::count(mask.alpha.begin(), mask.alpha.end(), uint8_t(255)), 40);
}

// A script's font size reaches the face unchecked: the smallest int has no negative, and a 4096-pixel face
// took about 180 MB of texture per glyph. Sizes are taken by magnitude and bounded; the glyph still draws.
namespace
{

// A big-endian number of the font file.
uint32_t fileNumber(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size && at + size_t(i) < bytes.size(); ++i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// The offset of one of the font file's tables; 0 when it has none.
size_t tableOffset(const std::vector<uint8_t>& bytes, const char* tag)
{
    const uint32_t count = fileNumber(bytes, 4, 2);
    for (uint32_t i = 0; i < count; ++i)
        if (std::equal(tag, tag + 4, bytes.begin() + std::ptrdiff_t(12 + 16 * i)))
            return fileNumber(bytes, 12 + 16 * i + 8, 4);
    return 0;
}

} // namespace

// The cell a line of text is laid out in (its height, and the baseline's row in it) is the one the face's own
// Windows line metrics give at that size, rounded as a desktop's text metrics are: ruby and line spacing sit
// where the same font puts them elsewhere.
TEST_F(SystemFontFaceTest, TheCellIsTheFacesOwnLineMetricsAtItsSize)
{
    std::ifstream in(GothicFile, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const size_t head = tableOffset(bytes, "head"), os2 = tableOffset(bytes, "OS/2");
    ASSERT_TRUE(head && os2);
    const double unitsPerEm = fileNumber(bytes, head + 18, 2);
    const double winAscent = fileNumber(bytes, os2 + 74, 2), winDescent = fileNumber(bytes, os2 + 76, 2);
    for (const int size : {14, 30, 32, 48})
    {
        CSystemFont font(app, 0);
        font.create(size, 400, 0, 0, 0, "IPAexGothic");
        const int ascent = int(std::lround(winAscent * size / unitsPerEm));
        const int descent = int(std::lround(winDescent * size / unitsPerEm));
        EXPECT_EQ(font.metrics.ascent, ascent) << size << " px";
        EXPECT_EQ(font.metrics.height, ascent + descent) << size << " px";
        EXPECT_EQ(font.getMaxGlyphSize().second, ascent + descent) << size << " px";
    }
}

TEST_F(SystemFontFaceTest, HostileSizesAreBounded)
{
    const struct
    {
        int32_t size;
        int32_t sameAs;
    } cases[] = {{-24, 24}, {INT32_MIN, 1024}, {4096, 1024}, {INT32_MAX, 1024}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        CSystemFont font(app, 0), expected(app, 0);
        font.create(c.size, 400, 10, 0, 0, "IPAexGothic");
        expected.create(c.sameAs, 400, 10, 0, 0, "IPAexGothic");
        EXPECT_EQ(font.getMaxGlyphSize(), expected.getMaxGlyphSize());
        const int64_t textureBytes = int64_t(font.textureWidth) * (font.cellHeight + 16) * 4;
        EXPECT_LE(textureBytes, int64_t(32) << 20);
        const FontGlyph a = font.getGlyph(0x3042, 0);
        font.renderGlyph();
        const Mask mask = cellOf(a);
        EXPECT_GT(std::count_if(mask.alpha.begin(), mask.alpha.end(), [](uint8_t v) { return v > 64; }),
                  c.sameAs * c.sameAs / 20);
    }
}

// A game's font file sets its own line metrics: negative, or a thousand ems, they sized the glyph cell (and
// the cache texture) below nothing or past memory. Each is bounded to two ems, and the glyph still draws.
TEST_F(SystemFontFaceTest, HostileLineMetricsAreBounded)
{
    std::ifstream in(GothicFile, std::ios::binary);
    const std::vector<uint8_t> gothic{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(gothic.size(), 12u);
    auto tableAt = [&](const char* tag) {
        const size_t count = size_t(gothic[4]) << 8 | gothic[5];
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* record = gothic.data() + 12 + 16 * i;
            if (std::equal(tag, tag + 4, record))
                return size_t(record[8]) << 24 | size_t(record[9]) << 16 | size_t(record[10]) << 8 | record[11];
        }
        return size_t(0);
    };
    const struct
    {
        const char* name;
        std::vector<std::pair<std::pair<const char*, size_t>, uint16_t>> patches; // (table, offset), value
    } cases[] = {
        {"Windows ascent of 65535 units", {{{"OS/2", 74}, 0xFFFF}}},
        {"Windows descent of 65535 units", {{{"OS/2", 76}, 0xFFFF}}},
        {"widest advance of 65535 units", {{{"hhea", 10}, 0xFFFF}}},
        {"negative ascent, no Windows metrics", {{{"OS/2", 0}, 0xFFFF}, {{"hhea", 4}, 0x8000}}},
        {"negative descent, no Windows metrics", {{{"OS/2", 0}, 0xFFFF}, {{"hhea", 6}, 0x7FFF}}},
    };
    int family = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = gothic;
        for (const auto& [where, value] : c.patches)
        {
            const size_t at = tableAt(where.first) + where.second;
            ASSERT_GT(at, where.second);
            bytes[at] = uint8_t(value >> 8);
            bytes[at + 1] = uint8_t(value);
        }
        // Each copy under a family of its own (as long as the one it replaces).
        const std::string name = "LineMetric" + std::to_string(family++);
        for (const std::string& from : {bigEndian(std::string("IPAexGothic")), bigEndian(std::u16string(u"IPAexGothic"))})
        {
            const std::string to = from.size() == 11 ? name : bigEndian(std::u16string(name.begin(), name.end()));
            for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
                 at = std::search(at, bytes.end(), from.begin(), from.end()))
                at = std::copy(to.begin(), to.end(), at);
        }
        static std::vector<std::vector<uint8_t>> registered;
        registered.push_back(bytes);
        Kavro::IGlyphRasterizer* rasterizer = Kavro::GetGlyphRasterizer();
        ASSERT_GT(rasterizer->addFontMemory(registered.back().data(), registered.back().size()), 0);
        rasterizer->release();

        for (int vertical : {0, 1})
        {
            CSystemFont font(app, 0);
            font.create(24, 400, 10, vertical, 0, name);
            for (int32_t metric : {font.metrics.ascent, font.metrics.descent, font.metrics.maxCharWidth})
            {
                EXPECT_GE(metric, 0);
                EXPECT_LE(metric, 48);
            }
            EXPECT_EQ(font.metrics.height, font.metrics.ascent + font.metrics.descent);
            EXPECT_GE(font.cellWidth, 0);
            EXPECT_GE(font.cellHeight, 0);
            const FontGlyph a = font.getGlyph(0x3042, 0);
            font.renderGlyph();
            EXPECT_NE(a.texture.get(), nullptr);
        }
    }
}

// A face answers every request with the glyph and format asked for, whatever it drew just before: the
// same answers as a face that draws each request afresh.
TEST_F(SystemFontFaceTest, EachRequestGetsItsOwnGlyphAndFormat)
{
    struct Answer
    {
        int size;
        Kavro::GlyphMetrics metrics;
        std::vector<uint8_t> bytes;
        bool operator==(const Answer& o) const
        {
            return size == o.size && bytes == o.bytes && metrics.blackBoxX == o.metrics.blackBoxX &&
                   metrics.blackBoxY == o.metrics.blackBoxY && metrics.originX == o.metrics.originX &&
                   metrics.originY == o.metrics.originY && metrics.cellIncX == o.metrics.cellIncX;
        }
    };
    Kavro::IGlyphRasterizer* rasterizer = Kavro::GetGlyphRasterizer();
    auto ask = [](Kavro::IFontFace* face, uint32_t code, int format) {
        Answer a{};
        a.size = face->getGlyphBitmap(code, format, a.metrics, 0, nullptr);
        a.bytes.assign(size_t(std::max(a.size, 0)), 0);
        face->getGlyphBitmap(code, format, a.metrics, uint32_t(a.bytes.size()), a.bytes.data());
        return a;
    };
    Kavro::IFontFace* face = rasterizer->createFace(24, 400, 0, 128, "IPAexGothic");
    const std::vector<std::pair<uint32_t, int>> requests = {
        {0x3042, Kavro::GlyphGray65}, {0x3042, Kavro::GlyphGray65}, {0x6F22, Kavro::GlyphGray65},
        {0x3042, Kavro::GlyphMono},   {0x3042, Kavro::GlyphGray65}, {'A', Kavro::GlyphMono}};
    for (const auto& [code, format] : requests)
    {
        Kavro::IFontFace* fresh = rasterizer->createFace(24, 400, 0, 128, "IPAexGothic");
        const Answer expected = ask(fresh, code, format);
        fresh->release();
        EXPECT_GT(expected.size, 0) << code;
        EXPECT_TRUE(ask(face, code, format) == expected) << code << " format " << format;
    }
    face->release();
    rasterizer->release();
}
