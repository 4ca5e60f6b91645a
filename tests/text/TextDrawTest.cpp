/*
 * Tests how CText turns its glyphs into drawn quads, shadows and batches, using square fake fonts
 * whose glyphs all come from one shared fake texture page. The fixture registers three fonts in
 * the app's font pool, makes texts with equal base and ruby fonts, and releases every text it made
 * in TearDown. Most tests lay text out with create, show it all with pushAll, run render for the
 * glyph pass and then read the calls the fake device logs or the quads the recording sprite keeps.
 * step moves the core clock on by 17 ms before update, so interpolators advance as they would
 * between frames.
 */
#include "text/CText.h"

#include "app/CApp.h"
#include "core/CBatchContext.h"
#include "core/CTaskMain.h"
#include "core/CTextureWacher.h"
#include "sprite/CSpriteList.h"
#include "sprite/CSpriteMask.h"
#include "text/CFont.h"
#include "text/CFontPool.h"

#include "support/DeepChain.h"
#include "support/FakeRender.h"
#include "support/FakeTaskObjects.h"

#include <kavro/IRenderDevice.h>
#include <kavro/Ref.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;

namespace
{

// Every glyph is a square of the font's height.
class SquareFont : public CFont
{
public:
    // Every glyph is size x size, so a run of n characters is n * size wide and size tall; the 80
    // x 20 bounds of "abcd" below rest on this.
    explicit SquareFont(int32_t size) : CFont(nullptr, 1), size(size) {}
    // The font holds nothing to unload, so it reports success with 0.
    int unload() override { return 0; }
    // Code and italic are ignored: every character gets the same square on the same page, with the
    // remaining glyph fields left at FontGlyph's defaults.
    FontGlyph getGlyph(uint32_t, int) override
    {
        FontGlyph g;
        g.width = g.height = size;
        g.texture = texture;
        return g;
    }
    // Reports the same square as the largest glyph.
    std::pair<int32_t, int32_t> getMaxGlyphSize() override { return {size, size}; }
    // Glyph images are never drawn or cached here; the page texture is all the texts sample.
    void renderGlyph() override {}
    void clearGlyphCache() override {}

    // Side of every glyph square, in pixels.
    int32_t size;
    // Texts draw a glyph only from a texture: one page holds every glyph.
    TextureRef texture = TextureRef::adopt(new FakeTexture("glyphs", 256, 256));
};

// Squares of 20 whose ink is a 10 x 12 box 2 in and 3 down.
class InkedFont : public SquareFont
{
public:
    InkedFont() : SquareFont(20) {}
    // Only the ink box differs from the plain square: 10 x 12 at (2, 3). The ink-covering test
    // checks a 10 x 12 quad whose U starts at 2 + 2 = 4 texels into the atlas.
    FontGlyph getGlyph(uint32_t code, int italic) override
    {
        FontGlyph g = SquareFont::getGlyph(code, italic);
        g.inkX = 2;
        g.inkY = 3;
        g.inkWidth = 10;
        g.inkHeight = 12;
        return g;
    }
};

class TextDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reuses a pool the test app may already hold; the three fonts are registered again under
        // fixed names for each test.
        if (!tasks.app->fontPool)
            tasks.app->fontPool = new CFontPool(tasks.app);
        tasks.app->fontPool->fonts["f20"] = new SquareFont(20);
        tasks.app->fontPool->fonts["f6"] = new SquareFont(6);
        tasks.app->fontPool->fonts["inked"] = new InkedFont;
        tasks.app->frameSpeed = 1.0f;
        tasks.app->frameTimeCap = 100.0f;
    }
    // Tests that release a text themselves also empty texts, so nothing is released twice here.
    void TearDown() override
    {
        for (CText* text : texts)
            text->release();
    }
    // Base and ruby use the same font, so ruby glyphs measure like base glyphs.
    CText* makeText(const std::string& font = "f20")
    {
        const int32_t size[2] = {1280, 720};
        auto* text = new CText(tasks.app, "", size);
        text->setFont(font);
        text->setRubyFont(font);
        texts.push_back(text);
        return text;
    }
    CallLog& log() { return tasks.core->log; }
    // The first list holds the base glyphs; at() throws when the text has no list, and the cast
    // yields null if the sprite is not a RecordingSpriteQuad.
    static RecordingSpriteQuad* baseQuad(CText* text)
    {
        return dynamic_cast<RecordingSpriteQuad*>(text->glyphSprites.at(0)->sceneSprite);
    }
    // One update with a new clock reading, so every interpolator steps 16.67 ms.
    void step(CText* text)
    {
        // The clock moves before update so every interpolator sees a new reading.
        tasks.core->milliTime += 17;
        text->update();
    }

    TaskTestApp tasks;
    std::vector<CText*> texts;
};

// One row per shadow setting: the direction bits, the size, the font, the expected number of
// offsets, the expected shadow alpha and the expected first offset.
struct ShadowCase
{
    const char* name;
    int32_t type;
    int32_t size;
    const char* font;
    size_t count;
    float alpha;
    Kavro::Vector2D first;
};

TEST_F(TextDrawTest, ShadowOffsets)
{
    // Read from the rows: bit 1 is left, 2 right, 4 up, 8 down; left beats right and up beats
    // down, and the size's magnitude is used. All four bits (15) make a ring whose radius is 0.15
    // of the font's size: 3 pixels on f20, giving 24 offsets and alpha 1/3, but 0.9 on f6, giving
    // 8 offsets and alpha 1. Bit 16 alone, or a font missing from the pool, gives no offsets.
    const std::vector<ShadowCase> cases = {
        {"left and up", 1 | 4, 2, "f20", 1, 1.0f, {-2.0f, -2.0f}},
        {"up wins over down", 12, 3, "f20", 1, 1.0f, {0.0f, -3.0f}},
        {"left wins over right, negative size", 3 | 8, -4, "f20", 1, 1.0f, {-4.0f, 4.0f}},
        {"no direction bit", 16, 3, "f20", 0, 1.0f, {}},
        {"ring limited to 0.15 of 20 pixels", 15, 5, "f20", 24, 1.0f / 3.0f, {-3.0f, 0.0f}},
        {"ring on a 6-pixel font keeps one step", 15, 5, "f6", 8, 1.0f, {-0.9f, 0.0f}},
        {"ring without a pooled font", 15, 5, "none", 0, 1.0f, {}},
    };
    for (const ShadowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CText* text = makeText(c.font);
        text->setShadow(c.type, c.size, 0.5f, 2.0f);
        // ASSERT stops this case before the offsets are indexed.
        ASSERT_EQ(text->shadowOffsets.size(), c.count);
        // Ruby glyphs get as many shadow offsets as base glyphs.
        EXPECT_EQ(text->rubyShadowOffsets.size(), c.count);
        EXPECT_FLOAT_EQ(text->shadowAlpha, c.alpha);
        EXPECT_FLOAT_EQ(text->shadowDensity, 0.5f);
        EXPECT_FLOAT_EQ(text->shadowStampFactor, 2.0f);
        // Nothing further to check when no offset was made.
        if (c.count == 0)
            continue;
        EXPECT_NEAR(text->shadowOffsets[0].x, c.first.x, 1e-5f);
        EXPECT_NEAR(text->shadowOffsets[0].y, c.first.y, 1e-5f);
        // The ring's first offset lies on the negative x axis, so its |x| is the radius every
        // other offset must also have.
        if (c.type == 15)
        {
            for (size_t i = 0; i < c.count; ++i)
                EXPECT_NEAR(std::hypot(text->shadowOffsets[i].x, text->shadowOffsets[i].y), std::fabs(c.first.x),
                            1e-4f);
        }
    }
    // The ring's steps turn by 45 / R degrees: 15 degrees for R = 3.
    CText* ring = makeText();
    // On f20 the radius is 3: 24 offsets, and 360 / 24 = 15 degrees between neighbours. remainder
    // folds the angle difference into -pi..pi before it is compared.
    ring->setShadow(15, 5, 1.0f, 1.0f);
    const float turn = std::atan2(ring->shadowOffsets[1].y, ring->shadowOffsets[1].x) -
                       std::atan2(ring->shadowOffsets[0].y, ring->shadowOffsets[0].x);
    EXPECT_NEAR(std::fabs(std::remainder(turn, 2.0f * float(M_PI))) * 180.0f / float(M_PI), 15.0f, 1e-3f);
}

// With the text's opacity at 0.003 neither the batch nor a draw does any work, not even setting a
// render target for the shadow.
TEST_F(TextDrawTest, AlmostInvisibleTextDrawsAndStampsNothing)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abc"), 0);
    text->setShadow(2, 2, 1.0f, 1.0f);
    text->fade(0.003f, 0, EasingKind::easeLinear);
    text->render();
    log().clear();
    CBatchContext batch;
    text->beginBatch(batch);
    text->addToBatch(batch);
    text->endBatch(batch);
    text->draw();
    EXPECT_TRUE(log().named("quad.draw").empty());
    EXPECT_TRUE(log().named("setRenderTarget").empty());
    EXPECT_TRUE(log().named("shadow.draw").empty());

    // With a zero duration the fade takes effect at once, so the next draw issues the list's
    // single quad.draw.
    text->fade(1.0f, 0, EasingKind::easeLinear);
    log().clear();
    text->draw();
    EXPECT_EQ(log().named("quad.draw").size(), 1u);
}

// The glyph pass rebuilds quads on the frame of a change and once more on the frame after, then
// keeps them until something changes again.
TEST_F(TextDrawTest, UnchangedGlyphsKeepTheirQuadsAfterOneExtraRebuild)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abc"), 0);
    text->pushAll();
    // A glyph's own transform shows whether the pass rebuilt its quad.
    const Kavro::Matrix4x4 sentinel = Kavro::Matrix4x4::GetScaling(7.0f, 7.0f, 7.0f);
    // effectsOf gives the glyph effects if it has none; a pass that rebuilds this glyph overwrites
    // the sentinel matrix, so a surviving sentinel proves the quad was kept.
    auto passKeeps = [&] {
        text->effectsOf(*text->glyphList[1]).matrix = sentinel;
        text->render();
        return text->glyphList[1]->effects->matrix == sentinel;
    };
    EXPECT_FALSE(passKeeps()) << "the change itself rebuilds";
    EXPECT_FALSE(passKeeps()) << "the frame after a change rebuilds once more";
    EXPECT_TRUE(passKeeps());
    EXPECT_EQ(text->drawnQuadCount, 3);
    EXPECT_EQ(baseQuad(text)->quads.size(), 3u) << "kept quads stay in the list";

    // A glyph of its own that moves rebuilds; its neighbours keep theirs.
    text->moveCharacter(1, 3, 4, 0, EasingKind::easeLinear);
    text->effectsOf(*text->glyphList[0]).matrix = sentinel;
    text->glyphList[1]->dirty = 1;
    text->glyphsDirty = 0;
    text->render();
    EXPECT_TRUE(text->glyphList[0]->effects->matrix == sentinel);
    // The effects matrix holds y with its sign flipped: a move of 4 reads as -4.
    EXPECT_FLOAT_EQ(text->glyphList[1]->effects->matrix.GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(text->glyphList[1]->effects->matrix.GetPosition().y, -4.0f);
}

// A glyph's quad covers its ink alone only where a blank texel draws nothing; changing that rebuilds the
// quads. The text's bounds stay the whole glyph.
TEST_F(TextDrawTest, QuadsCoverTheInkOnlyWhereBlankTexelsDrawNothing)
{
    // Each case changes one drawing setting and gives the quad size it should then produce.
    struct Case
    {
        const char* name;
        std::function<void(CText*)> set;
        float width, height; // of the drawn quad
    };
    // Normal and additive blending draw nothing for blank texels, so their quads shrink to the 10
    // x 12 ink. Replace, blend mode 6, dithering and filtering draw the full 20 x 20 square.
    const std::vector<Case> cases = {
        {"normal blending", [](CText*) {}, 10.0f, 12.0f},
        {"added", [](CText* t) { t->setBlendMode(Kavro::BlendMode::Add); }, 10.0f, 12.0f},
        {"replaced", [](CText* t) { t->setBlendMode(Kavro::BlendMode::Replace); }, 20.0f, 20.0f},
        {"premultiplied normal", [](CText* t) { t->setBlendMode(Kavro::BlendMode(6)); }, 20.0f, 20.0f},
        {"dithered", [](CText* t) { t->setDither(1, 4, 4, ""); }, 20.0f, 20.0f},
        {"filtered", [](CText* t) { t->setTextureFiltering(1); }, 20.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        CText* text = makeText("inked");
        ASSERT_EQ(text->create("a"), 0);
        text->pushAll();
        text->render();
        // The second pass is the extra rebuild after a change, so by 589 only the setting under
        // test can cause a rebuild.
        text->render();
        // Set after the quads were built: the next pass rebuilds them.
        c.set(text);
        text->render();
        const RecordingSpriteQuad::Quad& quad = baseQuad(text)->quads.at(0);
        EXPECT_FLOAT_EQ(quad.corners[1].x - quad.corners[0].x, c.width) << c.name;
        // Corner 0 lies above corner 2, so their y difference is the quad's height.
        EXPECT_FLOAT_EQ(quad.corners[0].y - quad.corners[2].y, c.height) << c.name;
        // The 20 x 20 image at (2, 2) of an atlas 24 x 24; the ink 2 further in.
        const float blankU = c.width == 10.0f ? 4.0f / 24.0f : 2.0f / 24.0f;
        EXPECT_FLOAT_EQ(quad.uv[0].x, blankU) << c.name;
        // Bounds hold the whole 20 x 20 glyph even where the quad covers only the ink.
        EXPECT_FLOAT_EQ(text->bounds[2], 20.0f) << c.name;
        EXPECT_FLOAT_EQ(text->bounds[3], 20.0f) << c.name;
    }
}

// Base and ruby glyphs, typed out while one base glyph fades out: every pass's lists hold what a pass that
// rebuilds every quad gives, though glyphs appear in one list while another list loses one.
TEST_F(TextDrawTest, KeptQuadsMatchRebuiltQuadsAcrossLists)
{
    // rebuilt is marked dirty before every pass, so every one of its quads is rebuilt each frame;
    // kept must match it with whatever quads it chose to keep.
    CText* kept = makeText();
    CText* rebuilt = makeText();
    for (CText* text : {kept, rebuilt})
    {
        ASSERT_EQ(text->create("a#{xy}bc#defgh"), 0);
        ASSERT_EQ(text->glyphSprites.size(), 2u);
    }
    const auto quadsOf = [](CText* text) {
        std::vector<std::vector<RecordingSpriteQuad::Quad>> lists;
        for (CSpriteList* list : text->glyphSprites)
            lists.push_back(dynamic_cast<RecordingSpriteQuad*>(list->sceneSprite)->quads);
        return lists;
    };
    // Lists are equal when they have the same sizes and every quad has the same matrix, corners
    // and colours; UVs are not compared.
    const auto same = [](const std::vector<std::vector<RecordingSpriteQuad::Quad>>& a,
                         const std::vector<std::vector<RecordingSpriteQuad::Quad>>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t l = 0; l < a.size(); ++l)
        {
            if (a[l].size() != b[l].size())
                return false;
            for (size_t i = 0; i < a[l].size(); ++i)
                if (!(a[l][i].matrix == b[l][i].matrix) ||
                    !std::equal(a[l][i].corners, a[l][i].corners + 4, b[l][i].corners) ||
                    !std::equal(a[l][i].colours, a[l][i].colours + 4, b[l][i].colours))
                    return false;
        }
        return true;
    };
    for (int frame = 0; frame < 40; ++frame)
    {
        // At frame 6 the first base glyph starts a 50 ms fade to 0 while typing is still revealing
        // the rest.
        if (frame == 6)
            for (CText* text : {kept, rebuilt})
                text->fadeCharacter(0, 0.0f, 50, EasingKind::easeLinear);
        for (CText* text : {kept, rebuilt})
            step(text);
        rebuilt->markDirty();
        for (CText* text : {kept, rebuilt})
            text->render();
        ASSERT_TRUE(same(quadsOf(kept), quadsOf(rebuilt))) << "frame " << frame;
    }
    // "a#{xy}bc#defgh" has 8 base and 2 ruby glyphs; with the first faded out, 9 quads remain
    // drawn.
    EXPECT_EQ(kept->drawnQuadCount, 9) << "all typed, the first faded out";
}

// A glyph that never had effects of its own draws, measures and saves as one whose effects exist but rest,
// however the text itself is placed.
TEST_F(TextDrawTest, GlyphsWithoutEffectsMatchGlyphsWithEffectsAtRest)
{
    // Each placement is applied to the whole text by move, scale and rotate with zero durations.
    struct Placement
    {
        const char* name;
        Kavro::Vector2D move, scale;
        Kavro::Vector3D rotation;
    };
    const std::vector<Placement> placements = {
        {"in place", {0.0f, 0.0f}, {1.0f, 1.0f}, {}},
        {"moved and scaled", {37.5f, -12.25f}, {1.5f, 0.75f}, {}},
        {"turned about every axis", {3.0f, 4.0f}, {1.0f, 1.0f}, {10.0f, 20.0f, 30.0f}},
    };
    for (const Placement& p : placements)
    {
        std::vector<RecordingSpriteQuad::Quad> quads[2];
        std::array<float, 4> rects[2];
        for (int withEffects = 0; withEffects < 2; ++withEffects)
        {
            CText* text = makeText();
            ASSERT_EQ(text->create("abc"), 0);
            // Effects made through effectsOf and never changed must draw exactly like none at all.
            if (withEffects)
                for (CText::Glyph* g : text->glyphList)
                    text->effectsOf(*g);
            text->pushAll();
            text->move(p.move.x, p.move.y, 0, EasingKind::easeLinear);
            text->scale(p.scale.x, p.scale.y, 0, EasingKind::easeLinear);
            text->rotate(p.rotation.x, p.rotation.y, p.rotation.z, 0, EasingKind::easeLinear);
            step(text);
            // The world matrix is brought up to date before the pass, so the quads include the
            // text's placement.
            text->updateWorldMatrix();
            text->render();
            quads[withEffects] = baseQuad(text)->quads;
            // The second character's rect must also match between the two texts.
            rects[withEffects] = text->getCharacterRect(1);
        }
        ASSERT_EQ(quads[0].size(), 3u) << p.name;
        ASSERT_EQ(quads[1].size(), 3u) << p.name;
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(quads[0][i].matrix == quads[1][i].matrix) << p.name << " glyph " << i;
            EXPECT_TRUE(std::equal(quads[0][i].colours, quads[0][i].colours + 4, quads[1][i].colours)) << p.name;
        }
        EXPECT_EQ(rects[0], rects[1]) << p.name;
    }
}

// Linked texts are placed by the walk as each one's own step says, at any depth: the walk takes no stack for
// a level, and the chain is freed whichever end goes first.
TEST_F(TextDrawTest, LinkedTextsArePlacedAtAnyDepthAndFreed)
{
    // c has no create, so an empty text still takes part in the placement.
    CFrame root("root");
    CText* a = makeText();
    ASSERT_EQ(a->create("ab"), 0);
    a->move(100.0f, 50.0f, 0, EasingKind::easeLinear);
    a->rotate(0.0f, 0.0f, 20.0f, 0, EasingKind::easeLinear);
    a->scale(1.5f, 1.0f, 0, EasingKind::easeLinear);
    CText* b = makeText();
    ASSERT_EQ(b->create("a"), 0);
    // b's centre and pivot are set so its own step differs from a's and c's.
    b->setCenter(0.0f, 0.0f);
    b->setPivot(2.0f, 3.0f);
    b->move(10.0f, -4.0f, 0, EasingKind::easeLinear);
    b->rotate(5.0f, 0.0f, 0.0f, 0, EasingKind::easeLinear);
    CText* c = makeText();
    c->move(3.0f, 3.0f, 0, EasingKind::easeLinear);
    c->scale(2.0f, 0.5f, 0, EasingKind::easeLinear);
    for (CText* text : {a, b, c})
        step(text);
    LinkChain(&root, {a, b, c});
    root.updateWorldMatrix();
    // MatrixBits compares the raw float bits, so any change in how or in what order the world
    // matrices are built shows up here.
    EXPECT_EQ(MatrixBits(a->world),
              "3fb46bc6 bf0355f2 00000000 00000000 | 3eaf1d43 3f708fb2 00000000 00000000 | "
              "00000000 00000000 3f800000 00000000 | 436efa48 c3b25078 00000000 3f800000");
    EXPECT_EQ(MatrixBits(b->world),
              "3fb46bc6 bf0355f2 00000000 00000000 | 3eae72ad 3f6fa55a bdb27eb5 00000000 | "
              "3cf4320a 3da7bafb 3f7f069e 00000000 | 437ee7e0 c3b25ca0 41f8eab2 3f800000");
    EXPECT_EQ(MatrixBits(c->world),
              "40346bc6 bf8355f2 00000000 00000000 | 3e2e72ad 3eefa55a bd327eb5 00000000 | "
              "3cf4320a 3da7bafb 3f7f069e 00000000 | 4498b17d c4023a33 417b022e 3f800000");

    // Each one pixel right of the one above; the fields fill the screen, so nothing else moves them.
    std::vector<CFrame*> chain;
    // Each text adds one pixel to the right, so the last world x equals DeepChainLevels.
    for (size_t i = 0; i < DeepChainLevels; ++i)
    {
        CText* text = makeText();
        text->move(1.0f, 0.0f, 0, EasingKind::easeLinear);
        step(text);
        chain.push_back(text);
    }
    LinkChain(&root, chain);
    RunOnSmallStack(DeepChainLevels, [&] {
        root.updateWorldMatrix();
        EXPECT_EQ(chain.back()->world.GetPosition(), Kavro::Vector3D(float(DeepChainLevels), 0.0f, 0.0f));
        // The middle first, then the rest from the top.
        texts.erase(std::find(texts.begin(), texts.end(), chain[DeepChainLevels / 2]));
        chain[DeepChainLevels / 2]->release();
        for (CText* text : texts)
            text->release();
        texts.clear();
    });
}

// A motion trail's ghost is the text as it would be drawn at that place, scale, turn and opacity;
// the text's own quads come back afterwards.
TEST_F(TextDrawTest, GhostIsTheTextAtTheSampleTransformAndTheTextComesBack)
{
    // own is the text's quads at rest, before any ghost is drawn.
    CText* text = makeText();
    ASSERT_EQ(text->create("ab"), 0);
    text->pushAll();
    text->render();
    const std::vector<RecordingSpriteQuad::Quad> own = baseQuad(text)->quads;

    // moved reaches through the normal API the transform and opacity the ghost is asked for.
    CText* moved = makeText();
    ASSERT_EQ(moved->create("ab"), 0);
    moved->pushAll();
    moved->move(100.0f, 30.0f, 0, EasingKind::easeLinear);
    moved->scale(2.0f, 1.5f, 0, EasingKind::easeLinear);
    moved->rotate(0.0f, 0.0f, 30.0f, 0, EasingKind::easeLinear);
    moved->fade(0.5f, 0, EasingKind::easeLinear);
    step(moved);
    moved->updateWorldMatrix();
    moved->render();
    const std::vector<RecordingSpriteQuad::Quad> expected = baseQuad(moved)->quads;

    const Kavro::Vector3D at(100.0f, 30.0f, 0.0f), turn(0.0f, 0.0f, 30.0f);
    const Kavro::Vector2D scale(2.0f, 1.5f);
    // The ghost is drawn at the same place, opacity, scale and turn as moved.
    text->drawInstance(&at, 0.5f, &scale, &turn);
    const auto sameQuads = [](const std::vector<RecordingSpriteQuad::Quad>& a,
                              const std::vector<RecordingSpriteQuad::Quad>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i].matrix == b[i].matrix) || !std::equal(a[i].colours, a[i].colours + 4, b[i].colours))
                return false;
        return true;
    };
    // drawnLists records the quad lists handed to the device; the ghost is one draw.
    ASSERT_EQ(baseQuad(text)->drawnLists.size(), 1u);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_TRUE(sameQuads(baseQuad(text)->drawnLists[0], expected));
    EXPECT_FALSE(sameQuads(own, expected));
    // After the ghost the text's quads, fade and place are its own again.
    EXPECT_TRUE(sameQuads(baseQuad(text)->quads, own));
    EXPECT_FLOAT_EQ(text->getFade(), 1.0f);
    EXPECT_FLOAT_EQ(text->getMove().x, 0.0f);
}

TEST_F(TextDrawTest, HiddenGlyphGetsNoQuadAndComesBackRebuilt)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abcd"), 0);
    // Glyph 3 starts at -144: hidden until the typing value passes 144.
    text->render();
    // Before pushAll nothing is typed, so every glyph, glyph 3 included, has quad index -1.
    EXPECT_EQ(text->glyphList[3]->quadIndex, -1);
    EXPECT_EQ(text->glyphList[0]->quadIndex, -1) << "nothing typed at time 0";
    text->pushAll();
    text->render();
    // Once every glyph shows, quad indices follow the glyph order 0..3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text->glyphList[size_t(i)]->quadIndex, i);
    EXPECT_EQ(text->quadRects.size(), 4u);
    // Four 20-pixel squares: 80 x 20.
    EXPECT_FLOAT_EQ(text->bounds[2], 80.0f);
    EXPECT_FLOAT_EQ(text->bounds[3], 20.0f);
}

TEST_F(TextDrawTest, TypingSpeedChangeKeepsTheFractionTyped)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abcdefghij"), 0);
    // Five 17 ms steps put typing part-way through, as the two bounds check.
    for (int i = 0; i < 5; ++i)
        step(text);
    const CInterpolator<float>& typing = text->typingInterpolator;
    const float fraction = typing.elapsed / typing.duration;
    const float typed = typing.value / typing.to;
    ASSERT_GT(fraction, 0.1f);
    ASSERT_LT(fraction, 0.9f);
    // A new speed keeps how much time has passed and how much is typed as fractions of the whole.
    text->setTypingSpeed(0.8f);
    EXPECT_NEAR(typing.elapsed / (typing.duration - 0.5f), fraction, 1e-4f);
    EXPECT_NEAR(typing.value / typing.to, typed, 1e-3f);
    EXPECT_TRUE(typing.active);

    // On finished typing it runs again for at most half a millisecond.
    text->pushAll();
    text->render();
    // Typing already finished: the change restarts it for at most 0.5 ms, so one step ends it at
    // its target and isTyping reports 0.
    text->setTypingSpeed(0.5f);
    EXPECT_TRUE(typing.active);
    EXPECT_LE(typing.duration - typing.elapsed, 0.5f);
    step(text);
    EXPECT_FALSE(typing.active);
    EXPECT_FLOAT_EQ(typing.value, typing.to);
    EXPECT_EQ(text->isTyping(), 0);
}

TEST_F(TextDrawTest, ThresholdPopsGlyphsInAtFullOpacity)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abc"), 0);
    // With a threshold a glyph either shows at full opacity or stays hidden.
    text->setTypingThreshold(100);
    text->fade(0.25f, 0, EasingKind::easeLinear);
    text->fadeCharacter(0, 0.5f, 0, EasingKind::easeLinear);
    // Value 120: glyph 0 at 120 pops in, glyph 1 at 72 stays hidden.
    text->typingInterpolator.value = text->typingInterpolator.scaledValue = 120.0f;
    text->render();
    ASSERT_EQ(text->drawnQuadCount, 1);
    EXPECT_EQ(text->glyphList[1]->quadIndex, -1);
    const auto& quads = baseQuad(text)->quads;
    ASSERT_EQ(quads.size(), 1u);
    // Under the threshold glyph 0 shows at alpha 255, ignoring both the text fade 0.25 and its own
    // fade 0.5.
    EXPECT_EQ(quads[0].colours[0] >> 24, 255u);

    // Without a threshold the same glyph fades in under the text and glyph fades.
    text->setTypingThreshold(-1);
    text->markDirty();
    text->render();
    // Without a threshold: 120 / 255 * 0.5 * 0.25 * 255 = 15 as alpha.
    EXPECT_EQ(quads[0].colours[0] >> 24, uint32_t(120.0f / 255.0f * 0.5f * 0.25f * 255.0f));
}

// A frame whose glyph pass would change nothing skips it; whatever that pass reads besides the dirty flags
// still brings hidden glyphs back.
TEST_F(TextDrawTest, HiddenGlyphsComeBackAfterFramesThatChangedNothing)
{
    // hide makes every glyph invisible; show changes something the glyph pass reads without
    // touching the text's dirty flags.
    struct Case
    {
        const char* name;
        std::function<void(CText*)> hide, show;
    };
    const std::vector<Case> cases = {
        {"typing threshold", [](CText* t) { t->setTypingThreshold(255); }, [](CText* t) { t->setTypingThreshold(100); }},
        {"text fade", [](CText* t) { t->fade(0.0f, 0, EasingKind::easeLinear); }, [](CText* t) { t->fadeInterpolator.scaledValue = 1.0f; }},
    };
    for (const Case& c : cases)
    {
        CText* text = makeText();
        ASSERT_EQ(text->create("abc"), 0);
        text->pushAll();
        c.hide(text);
        // The later passes change nothing and are skipped.
        for (int frame = 0; frame < 3; ++frame)
            text->render();
        ASSERT_EQ(text->drawnQuadCount, 0) << c.name;
        // The fade case writes scaledValue directly rather than calling fade(), so only the value
        // the pass reads changes.
        c.show(text);
        text->render();
        EXPECT_EQ(text->drawnQuadCount, 3) << c.name;
        EXPECT_EQ(baseQuad(text)->quads.size(), 3u) << c.name;
    }
}

// The update step marks a glyph whose effects move without raising the text's flags: frames that changed
// nothing before still look at such glyphs.
TEST_F(TextDrawTest, GlyphEffectsMovingAfterFramesThatChangedNothingAreDrawn)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abc"), 0);
    text->pushAll();
    // A zero-duration move gives glyph 1 effects; three stepped frames later the move is over and
    // its dirty flag is cleared.
    text->moveCharacter(1, 0, 0, 0, EasingKind::easeLinear);
    for (int frame = 0; frame < 3; ++frame)
    {
        step(text);
        text->render();
    }
    CText::Glyph& g = *text->glyphList[1];
    ASSERT_EQ(g.dirty, 0) << "the move is over";
    // The value is written and the glyph marked the way the update step does, without setting any
    // of the text's flags.
    g.effects->moveInterpolator.scaledValue = {3.0f, 4.0f};
    g.dirty = 1;
    text->render();
    EXPECT_FLOAT_EQ(g.effects->matrix.GetPosition().x, 3.0f);
    // The y sign is flipped in the matrix: 4 reads as -4.
    EXPECT_FLOAT_EQ(g.effects->matrix.GetPosition().y, -4.0f);
}

TEST_F(TextDrawTest, FontColourCorners)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("ab"), 0);
    text->pushAll();
    // Two passes let the quads settle, so the sentinel below survives only while nothing is
    // rebuilt.
    text->render();
    text->render();
    // The corners of the first glyph's quad as the next glyph pass draws them.
    auto drawnCorners = [&] {
        text->render();
        const auto& quad = baseQuad(text)->quads.at(0);
        return std::vector<uint32_t>(quad.colours, quad.colours + 4);
    };
    // Corner 4 changes nothing, not even a rebuild of the glyph quads.
    const Kavro::Matrix4x4 sentinel = Kavro::Matrix4x4::GetScaling(7.0f, 7.0f, 7.0f);
    text->effectsOf(*text->glyphList[0]).matrix = sentinel;
    // Corner 4 changes nothing; corner 2 reaches the third corner alone, and -1 reaches all four.
    text->setFontColor(4, 1.0f, 0.0f, 0.0f, 0.0f, EasingKind::easeLinear);
    EXPECT_EQ(drawnCorners(), std::vector<uint32_t>(4, 0xFFFFFFFFu));
    EXPECT_TRUE(text->glyphList[0]->effects->matrix == sentinel);
    text->setFontColor(2, 1.0f, 0.0f, 0.0f, 0.0f, EasingKind::easeLinear);
    EXPECT_EQ(drawnCorners(), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFFFFFFu}));
    text->setFontColor(-1, 0.0f, 1.0f, 0.0f, 0.0f, EasingKind::easeLinear);
    EXPECT_EQ(drawnCorners(), std::vector<uint32_t>(4, 0xFF00FF00u));
    // A glyph's own colour wins over the text's, written at once for a zero duration.
    text->setCharacterColor(1, 0, 0.0f, 0.0f, 1.0f, 0.0f, EasingKind::easeLinear);
    EXPECT_EQ(text->glyphList[1]->current().colors[0], 0xFFFF0000u);
    text->setCharacterColor(2, -1, 0.0f, 0.0f, 1.0f, 0.0f, EasingKind::easeLinear);
    // -1 addresses every glyph; a zero-duration fade leaves no fade running.
    text->fadeCharacter(-1, 0.0f, 0, EasingKind::easeLinear);
    EXPECT_EQ(text->glyphList[0]->current().fading, 0);
}

TEST_F(TextDrawTest, TwoShadowedTextsWithEqualKeysFlushOnce)
{
    CText* first = makeText();
    CText* second = makeText();
    ASSERT_EQ(first->create("ab"), 0);
    ASSERT_EQ(second->create("cd"), 0);
    second->move(100.0f, 50.0f, 0, EasingKind::easeLinear);
    for (CText* text : {first, second})
    {
        // Direction 2 | 8 with size 2 gives each text one offset, two pixels right and down.
        text->setShadow(2 | 8, 2, 0.5f, 1.0f);
        text->pushAll();
        text->updateWorldMatrix();
        text->render();
    }
    // Equal batch keys let the two texts share one shadow draw.
    ASSERT_EQ(first->getBatchKey(), second->getBatchKey());
    EXPECT_EQ(first->shadowTexture, second->shadowTexture) << "one shared texture per surface size";
    // The atlases drawn before, as the first frame's draws do.
    first->refreshAtlas();
    second->refreshAtlas();
    log().clear();
    CBatchContext batch;
    first->beginBatch(batch);
    first->addToBatch(batch);
    second->addToBatch(batch);
    second->endBatch(batch);
    EXPECT_EQ(log().named("shadow.draw").size(), 1u);
    EXPECT_EQ(log().named("quad.draw").size(), 2u) << "one stamp per text and offset";
    EXPECT_EQ(log().named("clearTexture").size(), 1u);
    const auto rect = log().named("shadow.setRect");
    ASSERT_EQ(rect.size(), 1u);
    // The boxes span 0..140 across and 0..70 down; 8 pixels on each side gives the origin -8, -8
    // and the size 156 x 86.
    EXPECT_EQ(rect[0], "shadow.setRect(-8, -8, 156, 86)") << "both texts' boxes, 8 pixels around";
    const auto quad = log().named("shadow.setQuad");
    ASSERT_EQ(quad.size(), 1u);
    // The shadow quad's alpha comes from density 0.5: 0.5 * 255 = 127.5, truncated to 0x7F.
    EXPECT_EQ(quad[0], "shadow.setQuad(7F000000, 7F000000, 7F000000, 7F000000)");

    // Nothing stamped: nothing drawn.
    log().clear();
    // A batch that is begun and ended with nothing added draws no shadow.
    CBatchContext empty;
    first->beginBatch(empty);
    first->endBatch(empty);
    EXPECT_TRUE(log().named("shadow.draw").empty());
}

TEST_F(TextDrawTest, ShadowWithoutTheLibraryObjectIsSkipped)
{
    // The fake device makes no shadow sprite, so the text has no shadow object from the start.
    tasks.core->render->noShadowSprite = true;
    CText* text = makeText();
    EXPECT_EQ(text->shadowObject, nullptr);
    ASSERT_EQ(text->create("ab"), 0);
    text->setShadow(2, 2, 1.0f, 1.0f);
    text->pushAll();
    text->render();
    // Blend mode and dither must still be applied to the text without a shadow object, and the
    // batch calls must still succeed.
    text->setBlendMode(Kavro::BlendMode::Add);
    text->setDither(1, 4, 4, "");
    CBatchContext batch;
    text->beginBatch(batch);
    text->addToBatch(batch);
    EXPECT_EQ(text->endBatch(batch), 0);
    EXPECT_TRUE(log().named("shadow.draw").empty());
    EXPECT_EQ(text->blendMode, Kavro::BlendMode::Add);
}

TEST_F(TextDrawTest, MaskReachesTheGlyphListsNowAndAfterTheNextLayout)
{
    const int32_t rect[4] = {0, 0, 64, 64};
    auto* mask = new CSpriteMask(tasks.app, Kavro::Vector2D(), rect);
    CText* text = makeText();
    text->setMask(mask);
    ASSERT_EQ(text->create("ab"), 0);
    ASSERT_EQ(text->glyphSprites.size(), 1u);
    EXPECT_EQ(text->glyphSprites[0]->getMask(), mask);
    text->setMask(nullptr);
    EXPECT_EQ(text->glyphSprites[0]->getMask(), nullptr);
    text->setMask(mask);
    ASSERT_EQ(text->print("c"), 0);
    EXPECT_EQ(text->glyphSprites[0]->getMask(), mask);
    // The count before release includes one reference from the text and one from its glyph list.
    const int held = mask->getRefCount();
    text->release();
    // texts is emptied so TearDown does not release the text again.
    texts.clear();
    EXPECT_EQ(mask->getRefCount(), held - 2) << "the text's and its list's references";
    mask->release();
}

TEST_F(TextDrawTest, TransitionMaskIsWatchedOnlyUnderAWatchedNameAndDroppedWhenItGoesAway)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("ab"), 0);
    // A plain file name is passed to the text and its list but registers no callback.
    text->loadTransitionMask("rule.png", 1);
    EXPECT_EQ(text->getTransitionFilename(), "rule.png");
    EXPECT_EQ(text->glyphSprites[0]->getTransitionFilename(), "rule.png");
    EXPECT_EQ(text->transitionCallback, nullptr) << "a file name is not watched";

    CTextureWacher& watcher = *tasks.app->textureWatcher;
    // Surfaces under the names, as render targets make them: what the names load.
    Kavro::IRenderDevice* device = tasks.app->renderDevice;
    // Named render textures stand under the two names, so loading them finds a surface.
    const auto rule = Kavro::Ref<Kavro::ITexture>::adopt(device->createNamedRenderTexture("suf://rule", 16, 16, 4, 0));
    const auto other = Kavro::Ref<Kavro::ITexture>::adopt(device->createNamedRenderTexture("suf://other", 16, 16, 4, 0));
    watcher.watch("suf://rule");
    text->loadTransitionMask("suf://rule", 1);
    ASSERT_NE(text->transitionCallback, nullptr);
    // Notifying a watched name drops the mask: the callback and both file names are cleared.
    watcher.notify("suf://rule");
    EXPECT_EQ(text->transitionCallback, nullptr);
    EXPECT_EQ(text->getTransitionFilename(), "");
    EXPECT_EQ(text->glyphSprites[0]->getTransitionFilename(), "");

    // transition reaches the glyph list's own transition value as well as the text's interpolator;
    // easingKindOf(70) comes back as curve 0.
    text->transition(0.0f, 1.0f, 0.25f, 100, easingKindOf(70));
    EXPECT_FLOAT_EQ(text->glyphSprites[0]->readEffects().transitionValue.to, 1.0f);
    EXPECT_FLOAT_EQ(text->glyphSprites[0]->readEffects().transitionValue.duration, 100.0f);
    EXPECT_FLOAT_EQ(text->transitionInterpolator.to, 1.0f);
    EXPECT_EQ(text->transitionInterpolator.easing, 0) << "curve 70 is curve 0";
    EXPECT_FLOAT_EQ(text->transitionVague, 0.25f);

    // A watched mask still held when the text goes: the watcher forgets the text's callback.
    watcher.watch("suf://other");
    text->loadTransitionMask("suf://other", 1);
    ASSERT_NE(text->transitionCallback, nullptr);
    text->release();
    texts.clear();
    watcher.notify("suf://other");
}

TEST_F(TextDrawTest, DitherReachesTheListsAndTheShadow)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("ab"), 0);
    text->setShadow(2, 2, 1.0f, 1.0f);
    log().clear();
    // An empty pattern name reaches the shadow as "dither".
    text->setDither(1, 8, 8, "");
    EXPECT_EQ(log().named("shadow.setDither"), (std::vector<std::string>{"shadow.setDither(dither, 8, 8)"}));
    text->setDither(1, 4, 4, "pattern.png");
    EXPECT_EQ(log().named("shadow.setDither").back(), "shadow.setDither(pattern.png, 4, 4)");
    // The next layout's lists get the stored values again.
    log().clear();
    // The new layout's lists take the stored dither again, and the shadow hears it once.
    ASSERT_EQ(text->print("c"), 0);
    EXPECT_EQ(log().named("shadow.setDither").size(), 1u);
    EXPECT_EQ(text->ditherTextureName, "pattern.png");

    // A text that gets its shadow after the dither: the shadow takes the stored values.
    CText* later = makeText();
    later->setDither(1, 4, 4, "pattern.png");
    log().clear();
    // The shadow made after setDither takes the stored pattern and size.
    later->setShadow(2, 2, 1.0f, 1.0f);
    EXPECT_EQ(log().named("shadow.setDither"), (std::vector<std::string>{"shadow.setDither(pattern.png, 4, 4)"}));
}

// Only a text with a shadow holds the surface's shadow texture and a shadow object.
TEST_F(TextDrawTest, ShadowResourcesAreMadeWithTheFirstShadow)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("ab"), 0);
    // No shadow yet, so neither the shared texture nor the shadow object exists.
    EXPECT_EQ(text->shadowTexture, nullptr);
    EXPECT_EQ(text->shadowObject, nullptr);
    text->setBlendMode(Kavro::BlendMode::Add);
    text->setShadow(2 | 8, 2, 0.5f, 1.0f);
    ASSERT_NE(text->shadowTexture, nullptr);
    ASSERT_NE(text->shadowObject, nullptr);
    // The shadow object takes the blend mode the text already had.
    EXPECT_EQ(text->shadowObject->getBlendMode(), Kavro::BlendMode::Add) << "the blend mode set before";
    // A shadow with no direction keeps the object.
    text->setShadow(0, 0, 0.0f, 1.0f);
    EXPECT_NE(text->shadowObject, nullptr) << "kept while the text lives";
}

} // namespace

namespace
{

// The main task's draw pass batches consecutive shadowed texts with equal keys: one shadow draw for the run,
// then every text's glyphs over it; a text with another key starts a batch of its own.
TEST(TextBatchInTask, EqualKeysShareOneShadowDraw)
{
    TaskTestApp t;
    CallLog taskLog;
    FakeScriptHost host;
    // The task is pushed and initialised before the fonts are registered and the texts made.
    TestTaskMain* task = t.push(new TestTaskMain(taskLog));
    t.app->scriptHost = &host;
    task->initialize();
    if (!t.app->fontPool)
        t.app->fontPool = new CFontPool(t.app);
    t.app->fontPool->fonts["f20"] = new SquareFont(20);
    std::vector<CText*> texts;
    for (int i = 0; i < 3; ++i)
    {
        const int32_t size[2] = {1280, 720};
        auto* text = new CText(t.app, "", size);
        text->setFont("f20");
        text->setRubyFont("f20");
        ASSERT_EQ(text->create("ab"), 0);
        text->pushAll();
        // Same shadow for all three, so they share a key until one changes below.
        text->setShadow(2, 2, 1.0f, 1.0f);
        texts.push_back(text);
    }
    // The third text's shading differs, so it starts a batch of its own and a second shadow draw.
    texts[2]->setShadowShadingParameter(3, 0.0f, 0.0f);
    CallLog& device = t.core->log;
    device.clear();
    task->prepareFrame();
    task->render();
    EXPECT_EQ(device.named("shadow.draw").size(), 2u) << "the first two texts share one";
    // Three texts, each stamping once and drawing its glyphs once: 6 quad draws.
    EXPECT_EQ(device.named("quad.draw").size(), 6u) << "a stamp and a draw per text";
    for (CText* text : texts)
        text->release();
}

} // namespace
