#include "TextTestFixture.h"

#include "core/CBatchContext.h"
#include "sprite/CSpriteDisplacementMap.h"
#include "sprite/CSpriteList.h"
#include "sprite/CSpriteMask.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::FakeTexture;
using OrvaneTest::RecordingSpriteQuad;
using OrvaneTest::TextTest;

namespace
{

using Cell = std::array<int32_t, 4>;

// Glyphs whose sizes the test chooses per character (24 x 24 otherwise), each at its own place of the
// font's texture: the character's code times 3 across, its italic form 100 further down. No image for "_".
class SizedFont : public OrvaneTest::FixtureFont
{
public:
    SizedFont() : FixtureFont(24, 24, 24) {}
    Orvane::FontGlyph getGlyph(uint32_t code, int italic) override
    {
        Orvane::FontGlyph g = FixtureFont::getGlyph(code, italic);
        if (const auto found = sizes.find(code); found != sizes.end())
        {
            g.width = found->second.first;
            g.height = found->second.second;
        }
        g.x = int32_t(code % 64) * 3;
        g.y = italic ? 100 : 0;
        if (code == '_')
            g.texture.reset();
        return g;
    }
    std::map<uint32_t, std::pair<int32_t, int32_t>> sizes = {
        {'A', {40, 40}}, {'B', {24, 24}}, {'C', {24, 23}}, {'D', {5, 5}}, {'E', {4, 5}}, {'F', {3, 3}},
        {'G', {20, 20}}, {'H', {12, 8}},  {'J', {8, 8}},   {'K', {6, 4}},  {'_', {10, 10}}};
};

class TextAtlasTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        sized = new SizedFont;
        tasks.app->fontPool->fonts["sized"] = sized;
    }
    CText* sizedText()
    {
        CText* text = makeText();
        text->setFont("sized");
        return text;
    }
    OrvaneTest::CallLog& log() { return tasks.core->log; }
    static std::vector<Cell> cellsOf(const std::vector<CText::Glyph*>& list)
    {
        std::vector<Cell> cells;
        for (const CText::Glyph* g : list)
            cells.push_back(g->atlasCell);
        return cells;
    }
    static RecordingSpriteQuad* quadOf(CSpriteList* list)
    {
        return dynamic_cast<RecordingSpriteQuad*>(list->sceneSprite);
    }

    SizedFont* sized = nullptr;
};

struct PackingCase
{
    const char* name;
    const char* font;
    const char* markup;
    std::vector<Cell> base;
    std::vector<Cell> ruby;
    std::array<int32_t, 2> atlas;
    size_t images;
};

// Largest first; a block 4 pixels larger than its image, the image 2 pixels in; free rectangles first fit,
// then a strip at the bottom while the atlas is wider than tall, else at the right.
TEST_F(TextAtlasTest, GlyphSetsTakeTheCellsThePackingGives)
{
    const std::vector<PackingCase> cases = {
        {"one square", "base", "あ", {{2, 2, 24, 24}}, {}, {28, 28}, 1},
        {"four squares: right strip, bottom strip, then the rectangle beside the bottom one", "base", "あいうえ",
         {{2, 2, 24, 24}, {30, 2, 24, 24}, {2, 30, 24, 24}, {30, 30, 24, 24}}, {}, {56, 56}, 4},
        // G right; H right, leaving 16 x 12 under it; J into that, leaving 4 x 12 beside it; K too wide for
        // that: a bottom strip, leaving 30 x 8 beside it.
        {"both strips and the free list", "sized", "KJHG",
         {{2, 26, 6, 4}, {26, 14, 8, 8}, {26, 2, 12, 8}, {2, 2, 20, 20}}, {}, {40, 32}, 4},
        // After D the free list holds the rest beside C's strip, then D's right and lower remainders: E takes
        // the first, F the right remainder of D (appended before the lower one, which F would fit too).
        {"remainders join the free list right part first", "sized", "FEDCBA",
         {{55, 30, 3, 3}, {30, 46, 4, 5}, {46, 30, 5, 5}, {2, 46, 24, 23}, {46, 2, 24, 24}, {2, 2, 40, 40}},
         {}, {72, 71}, 6},
        {"a character once upright and once italic, as base and as ruby: four cells", "base",
         "あ<I>あ</I>#{あ}あ#<I>#{あ}あ#</I>",
         {{2, 2, 24, 24}, {30, 2, 24, 24}, {2, 2, 24, 24}, {30, 2, 24, 24}},
         {{2, 30, 12, 12}, {18, 30, 12, 12}},
         {56, 44},
         4},
        {"a repeated character: one cell", "base", "ああああ",
         {{2, 2, 24, 24}, {2, 2, 24, 24}, {2, 2, 24, 24}, {2, 2, 24, 24}}, {}, {28, 28}, 1},
        {"a glyph without an image still takes its block", "sized", "_あ", {{30, 2, 10, 10}, {2, 2, 24, 24}},
         {}, {42, 28}, 2},
    };
    for (const PackingCase& c : cases)
    {
        CText* text = makeText();
        text->setFont(c.font);
        log().clear();
        ASSERT_EQ(text->create(c.markup), 0) << c.name;
        EXPECT_EQ(cellsOf(text->glyphList), c.base) << c.name;
        EXPECT_EQ(cellsOf(text->rubyGlyphList), c.ruby) << c.name;
        EXPECT_EQ(text->atlasMap.size(), c.images) << c.name;
        const std::string created = "createRenderTexture(" + std::to_string(c.atlas[0]) + ", " +
                                    std::to_string(c.atlas[1]) + ", 4, 0, 0, 0)";
        EXPECT_EQ(log().named("createRenderTexture"), std::vector<std::string>{created}) << c.name;
        ASSERT_NE(text->atlasTexture, nullptr) << c.name;
        EXPECT_EQ(text->atlasDirty, 1) << c.name;
        // One list per kind of glyph, on the atlas, with a quad per record.
        std::vector<uint32_t> quadCounts;
        for (CSpriteList* list : text->glyphSprites)
        {
            EXPECT_EQ(list->texture, text->atlasTexture) << c.name;
            quadCounts.push_back(list->quadCount);
        }
        std::vector<uint32_t> expected{uint32_t(c.base.size())};
        if (!c.ruby.empty())
            expected.push_back(uint32_t(c.ruby.size()));
        EXPECT_EQ(quadCounts, expected) << c.name;
    }
}

// The glyph pass draws each record's quad out of its cell, so a repeated character is one image and many
// quads.
TEST_F(TextAtlasTest, QuadsSampleTheirCells)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("あいあ#{あ}い#"), 0);
    text->pushAll();
    text->render();
    ASSERT_EQ(text->glyphSprites.size(), 2u);
    // Atlas 56 x 44: あ (2, 2) and い (30, 2) 24 x 24, ruby あ (2, 30) 12 x 12.
    const auto uvOf = [](const RecordingSpriteQuad::Quad& q) {
        return std::array<float, 4>{q.uv[0].x, q.uv[0].y, q.uv[3].x, q.uv[3].y};
    };
    const std::vector<RecordingSpriteQuad::Quad>& base = quadOf(text->glyphSprites[0])->quads;
    ASSERT_EQ(base.size(), 4u);
    const std::array<float, 4> a{2.0f / 56, 2.0f / 44, 26.0f / 56, 26.0f / 44};
    const std::array<float, 4> i{30.0f / 56, 2.0f / 44, 54.0f / 56, 26.0f / 44};
    EXPECT_EQ(uvOf(base[0]), a);
    EXPECT_EQ(uvOf(base[1]), i);
    EXPECT_EQ(uvOf(base[2]), a);
    EXPECT_EQ(uvOf(base[3]), i);
    const std::vector<RecordingSpriteQuad::Quad>& ruby = quadOf(text->glyphSprites[1])->quads;
    ASSERT_EQ(ruby.size(), 1u);
    EXPECT_EQ(uvOf(ruby[0]), (std::array<float, 4>{2.0f / 56, 30.0f / 44, 14.0f / 56, 42.0f / 44}));
}

// A character laid out again from a larger font by print shares one key with the first: the larger image
// goes first and takes the cell for both, and the smaller record's quad shows it whole.
TEST_F(TextAtlasTest, TheLargerImageOfAKeyTakesItsCell)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("A"), 0);
    text->setFont("sized");
    log().clear();
    ASSERT_EQ(text->print("A"), 0);
    ASSERT_EQ(text->glyphList.size(), 2u);
    EXPECT_EQ(cellsOf(text->glyphList), (std::vector<Cell>{{2, 2, 40, 40}, {2, 2, 40, 40}}));
    EXPECT_EQ(log().named("createRenderTexture"),
              std::vector<std::string>{"createRenderTexture(44, 44, 4, 0, 0, 0)"});
    text->pushAll();
    text->render();
    const std::vector<RecordingSpriteQuad::Quad>& quads = quadOf(text->glyphSprites[0])->quads;
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].corners[1].x - quads[0].corners[0].x, 12.0f) << "the first record's own size";
    EXPECT_FLOAT_EQ(quads[0].uv[3].x, 42.0f / 44.0f) << "over the whole cell";
    log().clear();
    text->draw();
    EXPECT_EQ(log().named("copyRect"),
              std::vector<std::string>{"copyRect((unnamed), 2, 2, 42, 42, glyphs, 3, 0, 43, 40)"});
}

// Sorted for comparison: the copies may come in any order.
std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(TextAtlasTest, AtlasIsFilledOncePerBuildAndAgainWhenItsContentsAreLost)
{
    CText* text = sizedText();
    ASSERT_EQ(text->create("GH<I>G</I>_G"), 0);
    text->pushAll();
    log().clear();
    text->render();
    EXPECT_TRUE(log().named("copyRect").empty()) << "filled when drawn, not before";
    text->draw();
    // G 20 x 20 from x 0x47 % 64 * 3 = 21, its italic form 100 further down, H 12 x 8 from x 24; "_"
    // (10 x 10) has no image. G, italic G, "_" and H take (2, 2), (26, 2), (2, 26) and (16, 26) of an
    // atlas 48 x 38.
    const std::vector<std::string> fill = {
        "clearTexture((unnamed), 00ffffff)",
        "copyRect((unnamed), 2, 2, 22, 22, glyphs, 21, 0, 41, 20)",
        "copyRect((unnamed), 26, 2, 46, 22, glyphs, 21, 100, 41, 120)",
        "copyRect((unnamed), 16, 26, 28, 34, glyphs, 24, 0, 36, 8)",
    };
    const std::vector<std::string>& calls = log().calls();
    const auto clear = std::find(calls.begin(), calls.end(), fill[0]);
    EXPECT_EQ(log().named("clearTexture").size(), 1u);
    ASSERT_GE(std::distance(clear, calls.end()), 4);
    EXPECT_EQ(sorted(std::vector<std::string>(clear + 1, clear + 4)),
              sorted(std::vector<std::string>(fill.begin() + 1, fill.end())))
        << "the clear first, then one copy per image that has one";
    EXPECT_EQ(log().named("copyRect").size(), 3u);
    EXPECT_EQ(text->atlasDirty, 0);

    log().clear();
    text->draw();
    CBatchContext batch;
    text->setShadow(2, 2, 1.0f, 1.0f);
    text->beginBatch(batch);
    text->addToBatch(batch);
    EXPECT_TRUE(log().named("copyRect").empty()) << "an atlas drawn and kept is not drawn again";

    auto* atlas = static_cast<FakeTexture*>(text->atlasTexture);
    atlas->lost = 1;
    log().clear();
    text->addToBatch(batch);
    EXPECT_EQ(log().named("copyRect").size(), 3u) << "lost contents are drawn again before the shadow stamps";
    EXPECT_EQ(atlas->lost, 0);
    log().clear();
    text->draw();
    EXPECT_TRUE(log().named("copyRect").empty());

    // A new layout lays the atlas out again and draws it at the next draw.
    ASSERT_EQ(text->print("D"), 0);
    EXPECT_EQ(text->atlasDirty, 1);
    log().clear();
    text->draw();
    EXPECT_EQ(log().named("copyRect").size(), 4u);
}

TEST_F(TextAtlasTest, ClearReleasesTheAtlasAndAnEmptyTextHasNone)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("あ#{い}う#"), 0);
    Kavro::ITexture* atlas = text->atlasTexture;
    ASSERT_NE(atlas, nullptr);
    atlas->addRef();
    text->clear();
    EXPECT_EQ(atlas->release(), 0) << "the text held the atlas once";
    EXPECT_EQ(text->atlasTexture, nullptr);
    EXPECT_TRUE(text->glyphSprites.empty());
    EXPECT_TRUE(text->atlasMap.empty());
    EXPECT_EQ(text->atlasDirty, 0);
    log().clear();
    text->draw();
    EXPECT_TRUE(log().named("clearTexture").empty());

    // Nothing laid out: a 0 x 0 atlas and no list.
    ASSERT_EQ(text->create("\n"), 0);
    EXPECT_EQ(log().named("createRenderTexture"),
              std::vector<std::string>{"createRenderTexture(0, 0, 4, 0, 0, 0)"});
    EXPECT_TRUE(text->glyphSprites.empty());
    text->render();
    EXPECT_EQ(text->drawnQuadCount, 0);

    // Base glyphs alone: one list.
    ASSERT_EQ(text->create("あい"), 0);
    EXPECT_EQ(text->glyphSprites.size(), 1u);

    // A device that makes no atlas: nothing to draw the glyphs from, so no list.
    tasks.core->render->noRenderTexture = true;
    ASSERT_EQ(text->create("あ#{い}う#"), 0);
    EXPECT_EQ(text->atlasTexture, nullptr);
    EXPECT_TRUE(text->glyphSprites.empty());
    text->render();
    text->draw();
}

// Both lists take the text's mask, displacement map, filtering, blend mode and dither, whether set before
// the layout or after it.
TEST_F(TextAtlasTest, BothListsTakeTheTextsDrawingSettings)
{
    const int32_t rect[4] = {0, 0, 64, 64};
    auto* mask = new CSpriteMask(tasks.app, Kavro::Vector2D(), rect);
    auto* map = new CSpriteDisplacementMap(tasks.app);
    ASSERT_EQ(map->createDisplacementMap({8.0f, 8.0f}), 0);
    CText* text = makeText();
    text->setMask(mask);
    text->setDisplacementMap(map);
    text->setTextureFiltering(1);
    text->setBlendMode(Kavro::BlendMode::Subtract);
    text->setDither(1, 4, 4, "pattern.png");
    log().clear();
    ASSERT_EQ(text->create("あ#{い}う#"), 0);
    ASSERT_EQ(text->glyphSprites.size(), 2u);
    for (CSpriteList* list : text->glyphSprites)
    {
        EXPECT_EQ(list->getMask(), mask);
        EXPECT_EQ(list->getDisplacementMap(), map);
        EXPECT_TRUE(list->textureFiltering);
        EXPECT_EQ(list->getBlendMode(), Kavro::BlendMode::Subtract);
        EXPECT_EQ(quadOf(list)->blendMode, 3);
    }
    EXPECT_EQ(log().named("quad.setDisplacementMap"),
              std::vector<std::string>(2, "quad.setDisplacementMap(displacement)"));
    EXPECT_EQ(log().named("quad.setDither"),
              std::vector<std::string>(2, "quad.setDither(pattern.png, 4, 4)"));

    // Changed later, both lists hear it.
    text->setBlendMode(Kavro::BlendMode::Add);
    text->setTextureFiltering(0);
    text->setMask(nullptr);
    text->setDisplacementMap(nullptr);
    for (CSpriteList* list : text->glyphSprites)
    {
        EXPECT_EQ(quadOf(list)->blendMode, 2);
        EXPECT_FALSE(list->textureFiltering);
        EXPECT_EQ(list->getMask(), nullptr);
        EXPECT_EQ(list->getDisplacementMap(), nullptr);
    }
    mask->release();
    map->release();
}

} // namespace
