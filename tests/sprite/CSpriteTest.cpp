/*
 * Tests for textured and colour sprites, run against a recording device whose every operation
 * lands as text in the core's call log. The fixture builds sprites directly or through the task's
 * factories and runs a frame as a world-matrix update followed by render. Each test then checks
 * the logged quad calls, the corner vertices read back from the last render, or the matrix handed
 * to the recording quad. Sprites and textures the fixture makes are released when the fixture
 * ends. Linked chains are the exception: the task frees those itself.
 */
#include "core/CTextureWacher.h"
#include "sprite/CNullSprite.h"
#include "sprite/CSprite.h"

#include "support/DeepChain.h"
#include "support/FakeTaskObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Vector2D;
using Kavro::Vector3D;
using Kavro::Vector4D;

namespace
{

// Sprites over the recording device of a 1280 x 720 application, in a task on top of the stack.
class SpriteTest : public ::testing::Test
{
protected:
    // The task is pushed first so sprites built by the task's factories and getTask() have an
    // owner to report.
    SpriteTest() : task(t.push(new TestTask(taskLog, "sprites"))) {}
    ~SpriteTest() override
    {
        // Owned objects go first, then the fixture's own texture references, so each sprite drops
        // its hold before the fixture drops the last one it keeps.
        for (CObject* object : owned)
            object->release();
        for (FakeTexture* texture : textures)
            texture->release();
    }

    // The fixture keeps one reference to every texture it makes; the factory test counts it as
    // "ours" among the holders.
    FakeTexture* texture(const std::string& name, int w, int h)
    {
        textures.push_back(new FakeTexture(name, w, h));
        return textures.back();
    }
    // A created textured sprite of the rectangle over a 256 x 128 texture.
    CSprite* sprite(Vector2D position = {200.0f, 100.0f}, std::vector<int32_t> rect = {0, 0, 100, 50})
    {
        // With the default rectangle over 256 x 128, the source spans 100/256 = 0.390625 across
        // and 50/128 = 0.390625 down, the uv values the creation test expects.
        auto* s = keep(new CSprite(t.app, texture("cg/a.png", 256, 128), position, rect.data()));
        EXPECT_EQ(s->create(), 0);
        return s;
    }
    CSprite* colourSprite(Vector2D position, std::vector<int32_t> rect, std::vector<uint8_t> rgba)
    {
        // No texture here: createColorTexture supplies the bytes, and the tests expect a colour
        // quad instead of a textured one.
        auto* s = keep(new CSprite(t.app, position, rect.data()));
        EXPECT_EQ(s->createColorTexture(rgba.data()), 0);
        return s;
    }
    template <typename T> T* keep(T* object)
    {
        owned.push_back(object);
        return object;
    }
    // A plain cast: only valid for sprites created over the recording device, whose scene sprite
    // is a recording quad.
    static RecordingSpriteQuad* quadOf(CSprite* s) { return static_cast<RecordingSpriteQuad*>(s->sceneSprite); }
    // One frame as the task runs it: matrices, prepare.
    std::vector<std::string> renderFrame(CSprite* s)
    {
        // Clearing first means the returned calls are exactly what this one frame pushed, so an
        // empty result proves nothing changed.
        log().clear();
        s->updateWorldMatrix();
        s->render();
        return log().calls();
    }
    // Operation names only.
    static std::vector<std::string> names(const std::vector<std::string>& calls)
    {
        std::vector<std::string> out;
        // A call with no parenthesis has find return npos, so substr keeps the whole text.
        for (const std::string& call : calls)
            out.push_back(call.substr(0, call.find('(')));
        return out;
    }
    // The device's log, separate from taskLog, which only the task and the render target write to.
    CallLog& log() { return t.core->log; }

    TaskTestApp t;
    CallLog taskLog;
    TestTask* task;
    std::vector<CObject*> owned;
    std::vector<FakeTexture*> textures;
};

// Only x and y are compared; tests that care about w or z check them directly.
void expectNear(const Vector4D& v, float x, float y, float tolerance = 1e-3f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
}

TEST_F(SpriteTest, CreateMakesTheQuadAndPushesGeometryCentreAndBlendMode)
{
    CSprite* s = sprite();
    // Creation alone fills the log, since sprite() does not clear it; the names give the order the
    // quad is set up in.
    const auto calls = log().calls();
    EXPECT_EQ(names(calls), (std::vector<std::string>{"createSprite", "quad.setUVOffset", "quad.setFilter",
                                                      "quad.begin", "quad.addQuad", "quad.end",
                                                      "quad.setBlendMode"}));
    EXPECT_EQ(calls[0], "createSprite(cg/a.png, 1, 1, 1)");
    EXPECT_EQ(calls[6], "quad.setBlendMode(1)");
    // The source rectangle's texture coordinates and opaque white corners.
    EXPECT_NE(calls[4].find("rgba=ffffffff ffffffff ffffffff ffffffff uv=0,0 0.390625,0 0,0.390625 0.390625,0.390625"),
              std::string::npos)
        << calls[4];
    // A freshly created sprite has nothing left to push.
    EXPECT_EQ(s->dirty, 0u);
}

TEST_F(SpriteTest, RenderPushesEachChangedGroupOnceAndGeometryOneFrameLonger)
{
    CSprite* s = sprite();
    renderFrame(s);
    // A change is pushed in two successive frames, so two renders are needed before the log goes
    // quiet.
    renderFrame(s); // the frame after creation still recomputes (prevDirty)
    EXPECT_TRUE(renderFrame(s).empty());

    // Index -1 sets all four corners; 0.5 and 0.25 of 255 truncate to 127 (0x7f) and 63 (0x3f),
    // and blue 1.0 gives 0xff.
    s->setColor(-1, 0.5f, 0.25f, 1.0f, 0.0f, EasingKind::easeLinear);
    const auto calls = renderFrame(s);
    EXPECT_EQ(names(calls), (std::vector<std::string>{"quad.setUVOffset", "quad.setFilter", "quad.begin",
                                                      "quad.addQuad", "quad.end"}));
    // Red 127, green 63, blue 255, alpha from the opacity: 0xAABBGGRR as a number.
    EXPECT_NE(calls[3].find("rgba=ffff3f7f ffff3f7f ffff3f7f ffff3f7f"), std::string::npos) << calls[3];
    // The second frame after the change repeats the geometry group, as after creation.
    EXPECT_EQ(names(renderFrame(s)).size(), 5u); // once more after the change
    EXPECT_TRUE(renderFrame(s).empty());

    // A sprite over a watched texture name applies every frame, before the geometry.
    t.app->textureWatcher->watch("suf://rt");
    // Built and created by hand because the texture name must already be watched when create()
    // runs.
    auto* rt = keep(new CSprite(t.app, texture("suf://rt", 256, 128), {}, std::vector<int32_t>{0, 0, 100, 50}.data()));
    ASSERT_EQ(rt->create(), 0);
    renderFrame(rt);
    renderFrame(rt);
    // Once the geometry has settled, only the apply step remains each frame for a watched texture.
    EXPECT_EQ(names(renderFrame(rt)), (std::vector<std::string>{"quad.apply"}));
    // Invalidating brings the geometry back, logged after the apply step.
    rt->invalidate();
    EXPECT_EQ(names(renderFrame(rt)), (std::vector<std::string>{"quad.apply", "quad.setUVOffset", "quad.setFilter",
                                                                "quad.begin", "quad.addQuad", "quad.end"}));
}

TEST_F(SpriteTest, OpacityFillsTheAlphaByteOfEveryCorner)
{
    struct Case
    {
        float opacity, fadeScale;
        // Expected alpha byte: opacity times fade scale times 255, truncated and held to 0..255,
        // so 1.5 gives 255, -0.2 and NaN give 0, and 1.0 x 0.5 gives 63.
        uint32_t alpha;
    } cases[] = {{1.0f, 1.0f, 255}, {0.5f, 1.0f, 127}, {1.5f, 1.0f, 255}, {-0.2f, 1.0f, 0},
                 {1.0f, 0.5f, 63}, // the fade scale counts in the opacity and again in the alpha
                 {0.0f, 1.0f, 0},  {NAN, 1.0f, 0}};
    CSprite* s = sprite();
    for (const Case& c : cases)
    {
        s->fade(c.opacity, 0, EasingKind::easeLinear);
        s->setFadeScale(c.fadeScale);
        char corner[16];
        // Builds the lower-case hex of alpha in the top byte over white, e.g. 127 gives
        // "7fffffff".
        std::snprintf(corner, sizeof corner, "%x", c.alpha << 24 | 0xFFFFFFu);
        const std::string corners = std::string("rgba=") + corner + " " + corner + " " + corner + " " + corner;
        // One render per case; the sprite keeps the previous case's state, so each fade and scale
        // call must itself mark the colour as changed for addQuad to appear.
        renderFrame(s);
        const std::vector<std::string> added = log().named("quad.addQuad");
        ASSERT_EQ(added.size(), 1u) << c.opacity << " x " << c.fadeScale;
        EXPECT_NE(added[0].find(corners), std::string::npos) << c.opacity << " x " << c.fadeScale << ": " << added[0];
    }
}

TEST_F(SpriteTest, FilterSwitchIsOffOnlyForAPlainSpriteOnWholePixels)
{
    // Squaring 2^-12 gives 2^-24 per corner; the two moved corners then total 2^-23, which the
    // test expects to still count as no offset.
    const float tiny = std::ldexp(1.0f, -12); // two corners of 2^-24 each: 2^-23 in all
    struct Case
    {
        const char* what;
        std::function<void(CSprite*)> change;
        // Expected argument of setFilter: 0 only when nothing moves the sprite off whole pixels or
        // filtering was turned off without a camera.
        int filter;
    } cases[] = {
        {"plain", [](CSprite*) {}, 0},
        {"x = 10.5", [](CSprite* s) { s->move3D(10.5f, 20.0f, 0.0f, 0, EasingKind::easeLinear); }, 1},
        {"z = 0.25", [](CSprite* s) { s->move3D(10.0f, 20.0f, 0.25f, 0, EasingKind::easeLinear); }, 1},
        {"scaled", [](CSprite* s) { s->scale(2.0f, 1.0f, 0, EasingKind::easeLinear); }, 1},
        {"turned", [](CSprite* s) { s->rotate(0.0f, 0.0f, 30.0f, 0, EasingKind::easeLinear); }, 1},
        {"offsets of 2^-23",
         [tiny](CSprite* s) {
             // Corner offsets as small as this must not switch filtering on, while 0.01 on one
             // corner does.
             s->moveVertex(0, tiny, 0.0f, 0, EasingKind::easeLinear);
             s->moveVertex(3, 0.0f, tiny, 0, EasingKind::easeLinear);
         },
         0},
        {"offset of 0.01", [](CSprite* s) { s->moveVertex(2, 0.01f, 0.0f, 0, EasingKind::easeLinear); }, 1},
        {"filtering off", [](CSprite* s) { s->setTextureFiltering(0); s->scale(2.0f, 2.0f, 0, EasingKind::easeLinear); }, 0},
        {"filtering off, camera",
         [](CSprite* s) {
             // Turning filtering off wins over scaling but not over a camera; the expected value
             // for this case stays 1.
             s->setTextureFiltering(0);
             auto* camera = new FakeCamera;
             s->setCamera(camera, 1.0f, 0.0f);
             // The sprite keeps its own hold on the camera, so the test's reference can go at
             // once.
             camera->release();
         },
         1},
        {"camera",
         [](CSprite* s) {
             auto* camera = new FakeCamera;
             s->setCamera(camera, 1.0f, 0.0f);
             camera->release();
         },
         1},
    };
    for (const Case& c : cases)
    {
        // A fresh sprite per case at whole-pixel position (10, 20), so only the case's change
        // decides the filter.
        CSprite* s = sprite({10.0f, 20.0f});
        c.change(s);
        renderFrame(s);
        EXPECT_EQ(log().named("quad.setFilter"), (std::vector<std::string>{"quad.setFilter(" +
                                                                           std::to_string(c.filter) + ")"}))
            << c.what;
    }
}

TEST_F(SpriteTest, VerticesOfAnUnturnedSpriteAreItsCornerPixels)
{
    CSprite* s = sprite({200.0f, 100.0f});
    renderFrame(s);
    // Corners run top-left, top-right, bottom-left, bottom-right: a 100 x 50 source at (200, 100)
    // spans x 200..300 and y 100..150.
    expectNear(s->getVertex(0), 200.0f, 100.0f);
    expectNear(s->getVertex(1), 300.0f, 100.0f);
    expectNear(s->getVertex(2), 200.0f, 150.0f);
    expectNear(s->getVertex(3), 300.0f, 150.0f);
    EXPECT_FLOAT_EQ(s->getVertex(3).w, 1.0f);
    // Any index outside 0..3 reads as an all-zero vector, w included.
    for (int32_t index : {-1, 4, 1000})
        EXPECT_EQ(s->getVertex(index), Vector4D()) << index;
}

// The corners answer the geometry of the last render, corner offsets included, until the next one.
TEST_F(SpriteTest, VerticesFollowCornerOffsetsAsOfTheLastRender)
{
    CSprite* s = sprite({200.0f, 100.0f});
    // Corner 3 at (300, 150) offset by (20, 10) lands at (320, 160).
    s->moveVertex(3, 20.0f, 10.0f, 0, EasingKind::easeLinear);
    renderFrame(s);
    expectNear(s->getVertex(0), 200.0f, 100.0f);
    expectNear(s->getVertex(3), 320.0f, 160.0f);
    // Clearing the offset leaves the read-back corner unchanged until a render lays the geometry
    // out again.
    s->moveVertex(3, 0.0f, 0.0f, 0, EasingKind::easeLinear);
    expectNear(s->getVertex(3), 320.0f, 160.0f);
    renderFrame(s);
    expectNear(s->getVertex(3), 300.0f, 150.0f);
}

// Turning the action-compatible depth on or off between renders leaves the corners as the last render
// projected them.
TEST_F(SpriteTest, VerticesKeepTheLastRendersProjectionUntilTheNext)
{
    for (const int32_t from : {0, 1})
    {
        CSprite* s = sprite({200.0f, 100.0f});
        // Run once from each mode so both directions of the switch are checked.
        s->setActionCompatibleMode(from);
        s->rotate(30.0f, 40.0f, 0.0f, 0, EasingKind::easeLinear);
        renderFrame(s);
        Vector4D rendered[4];
        for (int i = 0; i < 4; ++i)
            rendered[i] = s->getVertex(i);
        // Switching modes alone must not change what getVertex returns.
        s->setActionCompatibleMode(1 - from);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s->getVertex(i), rendered[i]) << "mode " << from << ", corner " << i;
        renderFrame(s);
        // The next render re-projects the turned corners under the new mode, so corner 0 moves.
        EXPECT_NE(s->getVertex(0), rendered[0]) << "mode " << from;
    }
}

TEST_F(SpriteTest, CentreAndPivotChooseTheTurningPoint)
{
    CSprite* middle = sprite({200.0f, 100.0f});
    // By default the turning point is the rectangle's middle, (250, 125); turning 180 degrees
    // takes corner (200, 100) to (300, 150).
    middle->rotate(0.0f, 0.0f, 180.0f, 0, EasingKind::easeLinear);
    renderFrame(middle);
    expectNear(middle->getVertex(0), 300.0f, 150.0f); // turned about (250, 125)

    CSprite* corner = sprite({200.0f, 100.0f});
    // A centre of (0, 0) turns about the top-left corner: corner 3 at (300, 150) goes to (100,
    // 50).
    corner->setCenter({0.0f, 0.0f});
    corner->rotate(0.0f, 0.0f, 180.0f, 0, EasingKind::easeLinear);
    renderFrame(corner);
    expectNear(corner->getVertex(0), 200.0f, 100.0f); // the top-left corner stays
    expectNear(corner->getVertex(3), 100.0f, 50.0f);

    CSprite* pivoted = sprite({200.0f, 100.0f});
    pivoted->setCenter({0.0f, 0.0f});
    // The pivot shifts the turning point from the centre, here to (210, 100), so corner 0 at (200,
    // 100) goes to (220, 100).
    pivoted->setPivot({10.0f, 0.0f});
    pivoted->rotate(0.0f, 0.0f, 180.0f, 0, EasingKind::easeLinear);
    renderFrame(pivoted);
    expectNear(pivoted->getVertex(0), 220.0f, 100.0f); // turned about (210, 100)
}

TEST_F(SpriteTest, OffsetsOfAtMostTwoToTheMinus23LeaveTheQuadUndistorted)
{
    CSprite* plain = sprite();
    renderFrame(plain);
    // The matrix of an undistorted sprite at the same place, the reference the offset cases must
    // reproduce bit for bit.
    const Kavro::Matrix4x4 expected = quadOf(plain)->quads.at(0).matrix;

    const float tiny = std::ldexp(1.0f, -12);
    CSprite* s = sprite();
    // Two offsets of 2^-12 square to 2^-24 each, 2^-23 in all, which the test expects to still be
    // treated as no offset.
    s->moveVertex(1, tiny, 0.0f, 0, EasingKind::easeLinear);
    s->moveVertex(2, 0.0f, -tiny, 0, EasingKind::easeLinear);
    renderFrame(s);
    EXPECT_EQ(quadOf(s)->quads.at(0).matrix, expected);

    // A third offset of 2^-12 brings the total to 3 x 2^-24, above 2^-23, so the corners are now
    // distorted.
    s->moveVertex(3, 0.0f, tiny, 0, EasingKind::easeLinear); // now just above
    renderFrame(s);
    EXPECT_FALSE(quadOf(s)->quads.at(0).matrix == expected);
}

TEST_F(SpriteTest, CornerOffsetsMoveEachCornerByItsOffset)
{
    const Vector2D offsets[4] = {{10.0f, 0.0f}, {0.0f, 5.0f}, {-3.0f, 4.0f}, {7.0f, -2.0f}};
    const Vector2D corners[4] = {{200.0f, 100.0f}, {300.0f, 100.0f}, {200.0f, 150.0f}, {300.0f, 150.0f}};
    CSprite* s = sprite({200.0f, 100.0f});
    for (int i = 0; i < 4; ++i)
        s->moveVertex(i, offsets[i].x, offsets[i].y, 0, EasingKind::easeLinear);
    renderFrame(s);
    // The looser tolerance allows for the distorted projection.
    for (int i = 0; i < 4; ++i)
        expectNear(s->getVertex(i), corners[i].x + offsets[i].x, corners[i].y + offsets[i].y, 2e-3f);
    // The quad handed over carries the same distortion.
    const auto& quad = quadOf(s)->quads.at(0);
    for (int i = 0; i < 4; ++i)
    {
        const Vector4D clip = quad.corners[i].Transform(quad.matrix);
        // Clip x from -1 to 1 maps to 0..1280 pixels, so (x/w + 1) x 640 recovers the screen
        // column.
        EXPECT_NEAR((clip.x / clip.w + 1.0f) * 640.0f, corners[i].x + offsets[i].x, 2e-3f) << i;
        // Clip y points up while screen y points down, so the row is (1 - y/w) x 360 over 720
        // pixels.
        EXPECT_NEAR((1.0f - clip.y / clip.w) * 360.0f, corners[i].y + offsets[i].y, 2e-3f) << i;
    }
}

TEST_F(SpriteTest, ASpriteInARenderTargetUsesTheTargetsSize)
{
    auto* target = keep(new FakeRenderTarget(t.app, taskLog, "rt", texture("suf://rt", 256, 128)));
    CSprite* s = sprite({0.0f, 0.0f});
    // invalidate() follows setSurface so the next render lays the geometry out against the
    // target's size.
    s->setSurface(target);
    s->invalidate();
    renderFrame(s);
    EXPECT_NEAR(s->getVertex(1).x - s->getVertex(0).x, 100.0f, 1e-3f);
    EXPECT_NEAR(s->getVertex(2).y - s->getVertex(0).y, 50.0f, 1e-3f);
    // 100 pixels of a 256-wide target span 200/256 of clip space.
    const auto& quad = quadOf(s)->quads.at(0);
    const Vector4D left = quad.corners[0].Transform(quad.matrix), right = quad.corners[1].Transform(quad.matrix);
    // Clip space spans 2 across, so 100 of 256 target pixels cover 2 x 100/256 = 200/256; down, 50
    // of 128 cover 100/128.
    EXPECT_NEAR(right.x - left.x, 200.0f / 256.0f, 1e-6f);
    const Vector4D bottom = quad.corners[2].Transform(quad.matrix);
    EXPECT_NEAR(left.y - bottom.y, 100.0f / 128.0f, 1e-6f);
    // The sprite lets go of the target before the fixture releases both.
    s->setSurface(nullptr);
}

TEST_F(SpriteTest, ColourSpriteKeepsItsBytesAndGoesToTheColourQuad)
{
    // Bytes are red 255, green 51, blue 0, alpha 128; the alpha byte is not used for the corners.
    CSprite* s = colourSprite({0.0f, 0.0f}, {0, 0, 8, 4}, {255, 51, 0, 128});
    EXPECT_EQ(log().calls().front(), "createColorQuad(1)");
    EXPECT_EQ(s->sceneSprite, nullptr);
    // Red sits in the low byte: 0xFF0033FF is red 0xff, green 0x33, blue 0, and alpha 0xff from
    // the full opacity, not the 128 given.
    EXPECT_EQ(s->cornerColour(0), 0xFF0033FFu); // the alpha byte comes from the opacity
    // The stored colour is the byte scaled to 0..1: 51 x (1/255).
    EXPECT_FLOAT_EQ(s->getColor(2).g, 51.0f * 0.003921569f);
    renderFrame(s);
    const auto calls = log().calls();
    EXPECT_EQ(names(calls), (std::vector<std::string>{"colorQuad.begin", "colorQuad.addQuad", "colorQuad.end"}));
    // Packed from the colour (0x33 green), alpha from the opacity.
    EXPECT_NE(calls[1].find("rgba=ff0033ff ff0033ff ff0033ff ff0033ff"), std::string::npos) << calls[1];
    // A colour quad carries corner colours only, no texture coordinates.
    EXPECT_EQ(calls[1].find("uv="), std::string::npos);
    s->draw();
    EXPECT_EQ(log().calls().back(), "colorQuad.draw(0, 0, null, 1)");
}

TEST_F(SpriteTest, DrawNeedsVisibilityOpacityAndAQuad)
{
    CSprite* s = sprite();
    log().clear();
    // A visible, opaque, created sprite issues exactly one draw call.
    EXPECT_EQ(s->draw(), 0);
    EXPECT_EQ(log().calls(), (std::vector<std::string>{"quad.draw(0, 0, null, 1)"}));

    log().clear();
    // Hidden: draw still reports 0, and the log stays empty until after the fade step.
    s->setVisible(0);
    EXPECT_EQ(s->draw(), 0);
    s->setVisible(1);
    s->fade(0.0f, 0, EasingKind::easeLinear);
    // The fade to zero only counts once the geometry is updated; afterwards draw still returns 0
    // but records nothing.
    s->updateGeometry();
    log().clear();
    EXPECT_EQ(s->draw(), 0);
    EXPECT_TRUE(log().calls().empty());

    int32_t rect[4] = {0, 0, 10, 10};
    // No application and no quad at all: the only case here where draw reports -1.
    auto* bare = keep(new CSprite(nullptr, {}, rect));
    EXPECT_EQ(bare->draw(), -1);
}

TEST_F(SpriteTest, QuadStepsWithoutAQuadDoNothing)
{
    int32_t rect[4] = {0, 0, 10, 10};
    auto* s = keep(new CSprite(t.app, texture("a.png", 16, 16), {}, rect));
    // Forces the watched-texture path so its apply step is exercised too, with no quad behind it.
    s->watchingTexture = 1;
    s->setColor(0, 0.5f, 0.5f, 0.5f, 0.0f, EasingKind::easeLinear);
    s->setBlendMode(Kavro::BlendMode::Subtract);
    s->setUVOffset({0.5f, 0.0f});
    log().clear();
    // None of update, the matrix pass, render or drawInstance may touch the device while the
    // sprite has no quad.
    s->update();
    s->updateWorldMatrix();
    EXPECT_EQ(s->render(), 0);
    const Vector3D origin;
    const Vector2D unit(1.0f, 1.0f);
    EXPECT_EQ(s->drawInstance(&origin, 1.0f, &unit, &origin), 0);
    EXPECT_TRUE(log().calls().empty());
    EXPECT_EQ(s->getBlendMode(), Kavro::BlendMode::Subtract);
    // The stored state reaches the quad made later.
    EXPECT_EQ(s->create(), 0);
    EXPECT_EQ(log().calls().back(), "quad.setBlendMode(3)");
}

TEST_F(SpriteTest, CornerIndicesOutsideZeroToThreeChangeNothingAndReadZero)
{
    CSprite* s = sprite();
    renderFrame(s);
    renderFrame(s);
    // Indices 7 and 4 are out of range: no corner changes.
    s->setColor(7, 0.0f, 0.0f, 0.0f, 0.0f, EasingKind::easeLinear);
    s->setColor(4, 0.0f, 0.0f, 0.0f, 0.0f, EasingKind::easeLinear);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->getColor(i), Kavro::ColorF(1.0f, 1.0f, 1.0f, 1.0f)) << i;
    // The corners are pushed again all the same.
    renderFrame(s);
    EXPECT_NE(log().named("quad.addQuad").at(0).find("rgba=ffffffff ffffffff ffffffff ffffffff"), std::string::npos);
    for (int32_t index : {-1, 4, 99})
        EXPECT_EQ(s->getColor(index), Kavro::ColorF(0.0f, 0.0f, 0.0f, 0.0f)) << index;

    // Index -1 sets every corner; alpha stays 1 because setColor's fourth value is not the alpha.
    s->setColor(-1, 0.2f, 0.4f, 0.6f, 0.0f, EasingKind::easeLinear);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->getColor(i), Kavro::ColorF(0.2f, 0.4f, 0.6f, 1.0f)) << i;
    s->setColor(2, 1.0f, 0.0f, 0.0f, 0.0f, easingKindOf(99)); // easing 61 or more is linear
    EXPECT_EQ(s->getColor(2), Kavro::ColorF(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(s->getColor(1), Kavro::ColorF(0.2f, 0.4f, 0.6f, 1.0f));
}

TEST_F(SpriteTest, AParentThatIsTheSpriteOrItsDescendantIsRefused)
{
    CSprite* a = sprite();
    CSprite* b = sprite();
    CSprite* c = sprite();
    // Builds a chain a, b, c, with a at the top.
    ASSERT_EQ(b->setParentFrame(a), 0);
    ASSERT_EQ(c->setParentFrame(b), 0);

    // c is a's grandchild, so making it a's parent would close a loop; refused, and a stays
    // without a parent.
    EXPECT_EQ(a->setParentFrame(c), -1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->setParentFrame(a), -1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->setParentFrame(b), -1);
    // b's own refusal still detaches it from a, which leaves a with no children.
    EXPECT_EQ(b->getParent(), nullptr); // it leaves its parent, as a name that finds nothing does
    EXPECT_TRUE(a->getChildren().empty());
    // Both matrix passes finish normally after the refused links.
    EXPECT_EQ(a->updateWorldMatrix(), 0);
    EXPECT_EQ(b->updateWorldMatrix(), 0);
}

TEST_F(SpriteTest, AChildMovesWithItsParent)
{
    CSprite* parent = sprite({100.0f, 50.0f});
    CSprite* child = sprite({10.0f, 20.0f}, {0, 0, 20, 10});
    ASSERT_EQ(child->setParentFrame(parent), 0);
    parent->updateWorldMatrix();
    child->render();
    // The second render finds nothing dirty, so the following move must reach the child through
    // the parent's matrix alone.
    child->render(); // nothing left to lay out: only the parent's move can lay the child out again
    const Vector4D before = child->getVertex(0);
    // The parent goes from (100, 50) to (130, 90), so the child's corner must shift by (30, 40).
    parent->move(130.0f, 90.0f, 0, EasingKind::easeLinear);
    parent->updateWorldMatrix();
    child->render();
    expectNear(child->getVertex(0), before.x + 30.0f, before.y + 40.0f);
}

// Linked sprites are placed by the task's walk as each one's own step says, at any depth: the walk takes no
// stack for a level, and a soft reset frees the chain.
TEST_F(SpriteTest, LinkedSpritesArePlacedAtAnyDepthAndFreedAtASoftReset)
{
    // These sprites are not kept by the fixture: once linked into the task, the soft reset frees
    // them.
    const auto linkable = [&](Vector2D position, std::vector<int32_t> rect) {
        auto* s = new CSprite(t.app, position, rect.data());
        const uint8_t white[4] = {255, 255, 255, 255};
        EXPECT_EQ(s->createColorTexture(white), 0);
        return s;
    };
    CSprite* a = linkable({200.0f, 100.0f}, {0, 0, 100, 50});
    a->rotate(0.0f, 0.0f, 30.0f, 0, EasingKind::easeLinear);
    a->scale(1.5f, 0.5f, 0, EasingKind::easeLinear);
    CSprite* b = linkable({10.0f, 20.0f}, {0, 0, 20, 10});
    b->setCenter({0.0f, 0.0f});
    b->setPivot({3.0f, 4.0f});
    b->rotate(10.0f, 0.0f, 0.0f, 0, EasingKind::easeLinear);
    CSprite* c = linkable({-5.0f, 7.0f}, {0, 0, 8, 8});
    c->scale(2.0f, 2.0f, 0, EasingKind::easeLinear);
    // Links a under the task, b under a, c under b, so each world matrix includes those above.
    LinkChain(task, {a, b, c});
    task->updateWorldMatrix();
    // Compared as raw float bits so any change in the order of the matrix arithmetic shows.
    EXPECT_EQ(MatrixBits(a->world),
              "3fa646e1 bf400000 00000000 00000000 | 3e800000 3eddb3d7 00000000 00000000 | "
              "00000000 00000000 3f800000 00000000 | c3c30000 436b0000 00000000 3f800000");
    EXPECT_EQ(MatrixBits(b->world),
              "3fa646e1 bf400000 00000000 00000000 | 3e7c1c5c 3eda5597 be31d0d4 00000000 | "
              "3d31d0d4 3d99fe31 3f7c1c5c 00000000 | c3d67bd2 4380c0d8 3e31d0d4 3f800000");
    EXPECT_EQ(MatrixBits(c->world),
              "402646e1 bfc00000 00000000 00000000 | 3efc1c5c 3f5a5597 beb1d0d4 00000000 | "
              "3d31d0d4 3d99fe31 3f7c1c5c 00000000 | c3de5df3 43839958 3f9b96ba 3f800000");

    // Each one pixel right of the one above; the first, under the task, placed on the screen.
    std::vector<CFrame*> chain;
    // Each level sits one pixel right of its parent, so the last level's x grows by one per level.
    for (size_t i = 0; i < DeepChainLevels; ++i)
        chain.push_back(linkable({1.0f, 0.0f}, {0, 0, 2, 2}));
    LinkChain(task, chain);
    // The walk and the reset run on a small stack, so a walk that used stack per level would
    // overflow.
    RunOnSmallStack(DeepChainLevels, [&] {
        task->updateWorldMatrix();
        EXPECT_EQ(chain.back()->world.GetPosition(), Vector3D(-639.0f + float(DeepChainLevels), 359.0f, 0.0f));
        // Clearing the render lists is the soft reset: it must free the whole chain, leaving the
        // task with no objects.
        task->clearRenderLists();
    });
    EXPECT_TRUE(task->getTaskObjects().empty());
}

TEST_F(SpriteTest, AWatchedTextureNameMarksTheTextureDeletedWhenItGoes)
{
    CTextureWacher& watcher = *t.app->textureWatcher;
    watcher.watch("suf://rt");
    int32_t rect[4] = {0, 0, 16, 16};
    auto* s = keep(new CSprite(t.app, texture("suf://rt", 16, 16), {}, rect));
    ASSERT_EQ(s->create(), 0);
    ASSERT_NE(s->readRare().colorTextureCallback, nullptr);
    EXPECT_EQ(s->watchingTexture, 1u);
    // The callback is held twice, once by the sprite and once by the watcher's registration.
    EXPECT_EQ(s->readRare().colorTextureCallback->getRefCount(), 2); // the sprite's and the watcher's

    // Made again: the old registration goes, a new one takes its place.
    ASSERT_EQ(s->create(), 0);
    EXPECT_EQ(s->readRare().colorTextureCallback->getRefCount(), 2);
    EXPECT_EQ(s->readRare().textureDeleted, 0u);
    // Notifying the watched name sets the sprite's deleted flag through the callback.
    watcher.notify("suf://rt");
    EXPECT_EQ(s->readRare().textureDeleted, 1u);

    // A name the watcher does not track keeps no callback and is no failure.
    CSprite* plain = sprite();
    EXPECT_EQ(plain->readRare().colorTextureCallback, nullptr);
    EXPECT_EQ(plain->watchingTexture, 0u);

    // A destroyed sprite leaves the watcher: a later notice reaches nobody.
    watcher.watch("suf://gone");
    auto* gone = new CSprite(t.app, texture("suf://gone", 8, 8), {}, rect);
    ASSERT_EQ(gone->create(), 0);
    EXPECT_EQ(gone->watchingTexture, 1u);
    // Releasing the sprite must take its registration out of the watcher, so the notice below
    // finds nothing to call.
    gone->release();
    watcher.notify("suf://gone");
}

TEST_F(SpriteTest, DrawInstanceDrawsWithTemporaryValuesAndRestoresThem)
{
    CSprite* s = sprite({200.0f, 100.0f});
    renderFrame(s);
    renderFrame(s);
    // Settle the sprite first so the calls logged next come only from drawInstance.
    EXPECT_TRUE(renderFrame(s).empty());
    const Vector3D position(20.0f, 30.0f, 0.0f);
    const Vector2D unitScale(1.0f, 1.0f);
    const Vector3D rotation;
    log().clear();
    // Position (20, 30) and opacity 0.5 are used for this draw only; 0.5 x 255 truncates to 127,
    // giving alpha 0x7f.
    s->drawInstance(&position, 0.5f, &unitScale, &rotation);
    EXPECT_EQ(names(log().calls()).back(), "quad.draw");
    EXPECT_NE(log().named("quad.addQuad").at(0).find("rgba=7fffffff"), std::string::npos);
    expectNear(s->getVertex(0), 20.0f, 30.0f);
    // Afterwards the sprite's own move and fade read back unchanged.
    EXPECT_EQ(s->getMove(), Vector3D(200.0f, 100.0f, 0.0f));
    EXPECT_EQ(s->getFade(), 1.0f);
    // The sprite's own geometry is laid out again at the next render.
    EXPECT_EQ(names(renderFrame(s)), (std::vector<std::string>{"quad.setUVOffset", "quad.setFilter", "quad.begin",
                                                               "quad.addQuad", "quad.end"}));
    expectNear(s->getVertex(0), 200.0f, 100.0f);
}

TEST_F(SpriteTest, FadeScaleReevaluatesTheOpacity)
{
    CSprite* s = sprite();
    s->setFadeScale(0.5f);
    // getFade reports the scaled opacity, 1.0 x 0.5.
    EXPECT_FLOAT_EQ(s->getFade(), 0.5f);
    renderFrame(s);
    // 0.5 x 0.5 of 255
    EXPECT_NE(log().named("quad.addQuad").at(0).find("rgba=3fffffff"), std::string::npos);
}

TEST_F(SpriteTest, CameraDepthIsTheDeepestCornerInThatCamera)
{
    CSprite* s = sprite();
    // A second camera to check that membership and depth are per camera.
    auto* camera = new FakeCamera;
    auto* other = new FakeCamera;
    // The 2.0 passed here is what getCameraParam reads back.
    s->setCamera(camera, 2.0f, 0.0f);
    // Turning about the y axis gives the corners different depths, so "deepest" picks one of them.
    s->rotate(0.0f, 40.0f, 0.0f, 0, EasingKind::easeLinear);
    renderFrame(s);
    EXPECT_TRUE(s->isInCamera(camera));
    EXPECT_FALSE(s->isInCamera(other));
    EXPECT_FALSE(s->isInCamera(nullptr));
    float deepest = -1e30f;
    for (int i = 0; i < 4; ++i)
        deepest = std::max(deepest, s->getVertex(i).z);
    EXPECT_EQ(s->getCameraDepth(camera), deepest);
    // A camera the sprite is not in reads a depth of 0.
    EXPECT_EQ(s->getCameraDepth(other), 0.0f);
    EXPECT_EQ(s->getCameraParam(), 2.0f);
    other->release();
    camera->release();
}

TEST_F(SpriteTest, FactoriesBuildCreatedSpritesOverTheTexture)
{
    // A rectangle starting at -1 asks for the whole texture, here 64 x 64.
    CSprite* whole = keep(task->createSprite("cg/bg.png", {5.0f, 6.0f}, -1, 0, 0, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getSize(), (std::vector<int32_t>{0, 0, 64, 64}));
    EXPECT_NE(whole->sceneSprite, nullptr);
    // Two holders: the sprite and its quad.
    EXPECT_EQ(whole->getTexture()->getRefCount(), 2); // the sprite's and its quad's
    EXPECT_EQ(whole->getMove(), Vector3D(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(whole->getTask(), task);

    CSprite* part = keep(task->createSprite("cg/bg.png", {}, 8, 4, 16, 12));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getSize(), (std::vector<int32_t>{8, 4, 16, 12}));

    // The fake renderer fails to load names on this list, so the factory returns null.
    t.core->render->missingTextures.push_back("cg/none.png");
    EXPECT_EQ(task->createSprite("cg/none.png", {}, -1, 0, 0, 0), nullptr);

    log().clear();
    CSprite* sub = keep(task->createSpriteSubresource("cg/set.png", {}, 3));
    ASSERT_NE(sub, nullptr);
    // The subresource index 3 is passed through to the texture load.
    EXPECT_EQ(log().calls().front(), "loadTexture(cg/set.png, 1, 3)");
    EXPECT_EQ(sub->getSize(), (std::vector<int32_t>{0, 0, 64, 64}));

    FakeTexture* own = texture("own", 32, 16);
    CSprite* fromTexture = keep(task->createSpriteFromTexture(own, {}, -1, 0, 0, 0));
    ASSERT_NE(fromTexture, nullptr);
    EXPECT_EQ(fromTexture->getSize(), (std::vector<int32_t>{0, 0, 32, 16}));
    // Three holders: the fixture, the sprite and the sprite's quad.
    EXPECT_EQ(own->getRefCount(), 3); // ours, the sprite's, its quad's
    // A null texture yields no sprite.
    EXPECT_EQ(task->createSpriteFromTexture(nullptr, {}, -1, 0, 0, 0), nullptr);
}

TEST_F(SpriteTest, NullSpriteDrawsNothingAndAnswersFixedValues)
{
    // A sprite with nothing to draw: every call answers a fixed value and none reaches the device.
    auto* null = keep(new CNullSprite(t.app));
    log().clear();
    EXPECT_EQ(null->create(), 0);
    EXPECT_EQ(null->isNull(), 1);
    EXPECT_EQ(null->hasSceneObject(), 0);
    EXPECT_EQ(null->getColor(2), Kavro::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
    // The vertex reads as a point at the origin, w 1, unlike an out-of-range corner of a real
    // sprite, which reads all zero.
    EXPECT_EQ(null->getVertex(0), Vector4D(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(null->draw(), 0);
    EXPECT_EQ(null->update(), 0);
    EXPECT_EQ(null->render(), 0);
    EXPECT_EQ(null->getCameraDepth(nullptr), -1.0f);
    EXPECT_EQ(null->getSurface(), nullptr);
    null->setVisible(0);
    // Visibility cannot be switched off; it stays 1.
    EXPECT_EQ(*null->getVisible(), 1u);
    EXPECT_TRUE(log().calls().empty());
    EXPECT_EQ(null->getTask(), task);
    // A real sprite reports 0 from isNull.
    EXPECT_EQ(sprite()->isNull(), 0);
}

} // namespace
