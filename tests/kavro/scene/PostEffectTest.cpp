// The scene's post effects drawn headless and read back: bloom, tone mapping, depth of field, soft focus and
// radial blur, each under the scene state's switches; and soft particles over the scene's depth.
#include "ModelFixtures.h"
#include "SceneFixture.h"
#include "render/CRenderDevice.h"
#include "render/CSceneRenderer.h"
#include "render/GL.h"

#include <kavro/ICamera.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/ISceneParticle.h>
#include <kavro/ModelFixtureWriter.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

constexpr uint32_t Black = 0xFF000000u;

int Red(uint32_t argb)
{
    return int((argb >> 16) & 0xFF);
}

// Texels of cell x cell squares, white and black, starting white at the top-left.
FixtureTexture Checker(int width, int height, int cell)
{
    FixtureTexture t;
    t.name = "checker";
    t.width = width, t.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t.argb.push_back(((x / cell + y / cell) % 2) ? Black : 0xFFFFFFFFu);
    return t;
}

// A checkerboard from (x0, y0) to (x1, y1) at depth z, one texel per pixel under the flat camera.
ModelFixture CheckerFixture(float x0, float y0, float x1, float y1, float z, int cell)
{
    ModelFixture f;
    f.meshes = {Square("board", x0, y0, x1, y1, z)};
    f.textures = {Checker(int(x1 - x0), int(y1 - y0), cell)};
    FixtureMaterial material;
    material.name = "board";
    material.texture = 0;
    f.materials = {material};
    return f;
}

// A black square over the whole screen at depth 0.
ModelFixture BlackScreenFixture(const std::string& name)
{
    ModelFixture f;
    f.meshes = {Square(name, -160, -120, 160, 120)};
    FixtureMaterial black;
    black.name = "black";
    black.baseColor = {0.0f, 0.0f, 0.0f, 1.0f};
    f.materials = {black};
    return f;
}

class PostEffectTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Flat: world units are pixels, (0, 0) the middle of the screen, view depth z + 50.
        camera_->setOrtho(float(ScreenWidth), float(ScreenHeight), 0.5f, 200.0f);
        camera_->setLookAt({0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        camera_->update();
        setState([](CSceneStateDesc& s) {
            s.degreeSizeRatio = 2;
            s.sceneScale = 0.75f;
            s.useHDR = s.useToneMapping = s.useDOF = s.useSoftFocus = 1;
        });
    }

    void setState(const std::function<void(CSceneStateDesc&)>& change)
    {
        CSceneStateDesc state;
        scene_->getSceneStateDesc(state);
        change(state);
        scene_->setSceneStateDesc(state);
        ASSERT_EQ(scene_->commitSceneStateDesc(), 0);
    }
    // A sphere of radius 30 around the middle of the screen that shines (unlit) at value in every channel.
    ISceneModel* glowingSphere(float value)
    {
        ISceneModel* sphere = load(SphereFixture({0.0f, 0.0f, 0.0f, 1.0f}, 30.0f));
        EmissiveColorParam glow;
        glow.color = {value, value, value, 1.0f};
        if (sphere)
            sphere->setMaterialEmissiveColor(nullptr, nullptr, &glow);
        return sphere;
    }
    // A square over the whole screen that shines at value.
    ISceneModel* glowingScreen(float value)
    {
        ISceneModel* screen = load(BlackScreenFixture("screen"));
        EmissiveColorParam glow;
        glow.color = {value, value, value, 1.0f};
        if (screen)
            screen->setMaterialEmissiveColor(nullptr, nullptr, &glow);
        return screen;
    }
    std::vector<uint32_t> capture(const std::vector<ISceneModel*>& models, uint32_t background = Black)
    {
        device_->clear(1, &background);
        for (ISceneModel* model : models)
            EXPECT_EQ(scene_->addSceneNode(model->getSceneNode()), 0);
        EXPECT_EQ(scene_->renderScene(), 0);
        scene_->finishRender();
        readBack();
        return pixels_;
    }
    // Largest minus smallest red level along row y from x0 to x1.
    int contrast(int x0, int x1, int y) const
    {
        int low = 255, high = 0;
        for (int x = x0; x < x1; ++x)
            low = std::min(low, Red(pixel(x, y))), high = std::max(high, Red(pixel(x, y)));
        return high - low;
    }
};

TEST_F(PostEffectTest, BloomSpreadsLightAroundWhatPassesTheBrightPass)
{
    struct Case
    {
        const char* what;
        float value, lowLimit;
        bool glows;
    };
    const Case cases[] = {
        {"bright sphere", 3.0f, 1.2f, true},
        {"dark sphere", 0.6f, 1.2f, false},
        {"bright sphere, low limit above it", 3.0f, 3.5f, false},
    };
    ASSERT_EQ(scene_->setHDRBloomEnable(1), 0);
    ASSERT_EQ(scene_->setBloomParameter(1.5f), 0);
    for (const Case& c : cases)
    {
        ISceneModel* sphere = glowingSphere(c.value);
        ASSERT_NE(sphere, nullptr);
        ASSERT_EQ(scene_->setHDRParameter(c.lowLimit, 5.0f), 0);
        capture({sphere});
        // Six pixels outside the silhouette, all round.
        int around = 0;
        for (const auto& [x, y] : {std::pair{196, 120}, {124, 120}, {160, 156}, {160, 84}})
            around = std::max(around, Red(pixel(x, y)));
        if (c.glows)
            EXPECT_GE(around, 24) << c.what;
        else
            EXPECT_EQ(around, 0) << c.what;
        models_.clear();
    }
}

TEST_F(PostEffectTest, ToneMappingMapsAKnownValueAsDocumented)
{
    // c' = c s / (1 + c s), s = bias / mean luminance clamped to dark..light (0.8, 0.3, 0.4 here).
    struct Case
    {
        float value;
        int expected;
    };
    const Case cases[] = {
        {4.0f, 227},  // mean 4 clamped to 0.4: s = 2, 8 / 9
        {0.35f, 113}, // within the clamps: s = 0.8 / 0.35, 0.8 / 1.8
        {0.1f, 54},   // mean 0.1 clamped to 0.3: s = 8 / 3, 0.2667 / 1.2667
    };
    ASSERT_EQ(scene_->setToneMappingEnable(1), 0);
    ASSERT_EQ(scene_->setToneMappingParameter(0.8f, 0.3f, 0.4f), 0);
    for (const Case& c : cases)
    {
        ISceneModel* screen = glowingScreen(c.value);
        ASSERT_NE(screen, nullptr);
        capture({screen});
        for (const auto& [x, y] : {std::pair{160, 120}, {5, 5}, {310, 230}})
            EXPECT_NEAR(Red(pixel(x, y)), c.expected, 2) << c.value << " at " << x << ", " << y;
        models_.clear();
    }
}

TEST_F(PostEffectTest, DepthOfFieldBlursTheFarBoardAndKeepsTheMiddleOneSharp)
{
    // Left half at view depth 50, right half at 150; checker cells of 4 pixels.
    ISceneModel* nearBoard = load(CheckerFixture(-160, -120, 0, 120, 0.0f, 4));
    ISceneModel* farBoard = load(CheckerFixture(0, -120, 160, 120, 100.0f, 4));
    ASSERT_NE(nearBoard, nullptr);
    ASSERT_NE(farBoard, nullptr);
    const std::vector<uint32_t> plain = capture({nearBoard, farBoard});
    ASSERT_GE(contrast(200, 280, 120), 250);
    ASSERT_EQ(scene_->setDOFEnable(1), 0);
    struct Case
    {
        float middle, far;
        bool farBlurred;
    };
    for (const Case& c : {Case{60.0f, 120.0f, true}, Case{160.0f, 300.0f, false}})
    {
        ASSERT_EQ(scene_->setDOFParameter(c.middle, c.far), 0);
        capture({nearBoard, farBoard});
        EXPECT_GE(contrast(40, 120, 120), 250) << c.middle;
        for (int x = 40; x < 120; ++x)
            ASSERT_LE(ChannelDistance(pixel(x, 120), plain[size_t(120 * ScreenWidth + x)]), 1) << x;
        if (c.farBlurred)
            EXPECT_LE(contrast(200, 280, 120), 60) << c.middle;
        else
            EXPECT_GE(contrast(200, 280, 120), 250) << c.middle;
    }
}

TEST_F(PostEffectTest, SoftFocusBlendsABlurredCopyByItsBlendPower)
{
    // Cells of 2 pixels blur to an even grey 0.5: white turns to 1 - b / 2, black to b / 2.
    ISceneModel* board = load(CheckerFixture(-160, -120, 160, 120, 0.0f, 2));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(scene_->setSoftFocusEnable(1), 0);
    for (float blend : {0.25f, 0.5f, 1.0f})
    {
        ASSERT_EQ(scene_->setSoftFocusParameter(8.0f, blend), 0);
        capture({board});
        const int white = int(std::lround(255.0f * (1.0f - blend * 0.5f)));
        const int black = int(std::lround(255.0f * blend * 0.5f));
        for (const auto& [x, y] : {std::pair{160, 120}, {80, 60}, {241, 181}})
        {
            const bool isWhite = ((x / 2 + y / 2) % 2) == 0;
            EXPECT_NEAR(Red(pixel(x, y)), isWhite ? white : black, 6) << blend << " at " << x << ", " << y;
        }
    }
}

TEST_F(PostEffectTest, RadialBlurStreaksAwayFromItsCentre)
{
    // A white 6 x 6 square 60 pixels right of the centre (pixels 217..222).
    ModelFixture f;
    f.meshes = {Square("dot", 57, -3, 63, 3)};
    ISceneModel* dot = load(f);
    ASSERT_NE(dot, nullptr);
    ASSERT_EQ(scene_->setRadialBlurParameter({160.0f, 120.0f}, 0.5f), 0);
    capture({dot});
    EXPECT_GE(Red(pixel(250, 120)), 16) << "outward, behind the square";
    EXPECT_GE(Red(pixel(240, 120)), 16) << "outward, behind the square";
    EXPECT_EQ(Red(pixel(190, 120)), 0) << "between the centre and the square";
    EXPECT_EQ(Red(pixel(220, 150)), 0) << "beside the square";
    // The centre moved to the right of the square streaks to the left.
    ASSERT_EQ(scene_->setRadialBlurParameter({300.0f, 120.0f}, 0.5f), 0);
    capture({dot});
    EXPECT_GE(Red(pixel(200, 120)), 16);
    EXPECT_EQ(Red(pixel(250, 120)), 0);
    // Power 0 is no blur.
    ASSERT_EQ(scene_->setRadialBlurParameter({160.0f, 120.0f}, 0.0f), 0);
    capture({dot});
    EXPECT_EQ(Red(pixel(250, 120)), 0);
    EXPECT_EQ(Red(pixel(220, 120)), 255);
}

TEST_F(PostEffectTest, RadialBlurCentreIsScaledOntoATargetOfAnotherSize)
{
    // A white 10 x 10 square up and right of the screen's middle (logical pixels 215..225, 55..65), the
    // centre in the middle: on a target of any size the streak runs on from the square away from the scaled
    // centre.
    ModelFixture f;
    f.meshes = {Square("dot", 55, 55, 65, 65)};
    ISceneModel* dot = load(f);
    ASSERT_NE(dot, nullptr);
    const Vector2D centre{160.0f, 120.0f}, square{220.0f, 60.0f};
    ASSERT_EQ(scene_->setRadialBlurParameter(centre, 0.5f), 0);
    for (const auto& [width, height] : {std::pair{640, 480}, {160, 120}})
    {
        Ref<ITexture> target = Ref<ITexture>::adopt(device_->createRenderTexture(width, height, 1, 0, 0, 0));
        ASSERT_TRUE(target);
        device_->clearTexture(target.get(), Black);
        ASSERT_EQ(scene_->setRenderTarget(target.get()), 0);
        ASSERT_EQ(scene_->addSceneNode(dot->getSceneNode()), 0);
        ASSERT_EQ(scene_->renderScene(), 0);
        scene_->finishRender();
        readBack(target.get());
        if (const char* folder = std::getenv("ORVANE_SCENE_PNG_DIR"))
        {
            EXPECT_TRUE(WritePng(std::string(folder) + "/RadialBlurOnTarget" + std::to_string(width) + ".png",
                                 width, height, pixels_.data()));
        }
        const float k = float(width) / float(ScreenWidth);
        // Red at a logical point on the line from the centre through the square, `along` times as far.
        const auto onRay = [&](const Vector2D& from, float along) {
            const Vector2D p = from + (square - from) * along;
            return Red(pixel(int(p.x * k), int(p.y * k)));
        };
        EXPECT_GE(onRay(centre, 1.4f), 16) << width << ": outward, behind the square";
        EXPECT_GE(onRay(centre, 1.5f), 16) << width << ": outward, behind the square";
        EXPECT_EQ(onRay(centre, 0.6f), 0) << width << ": between the centre and the square";
        // Where the streak would run were the centre taken in the target's own pixels.
        EXPECT_EQ(onRay(centre * (1.0f / k), 1.25f), 0) << width << ": the centre unscaled";
    }
}

TEST_F(PostEffectTest, KeepSubstanceHoldsTheEffectBuffersWhileEveryEffectIsOff)
{
    // With every effect off the scene draws straight into the target either way; the effects' buffers go at
    // once by default and stay, ready for the next effect, while the scene keeps them.
    auto* device = dynamic_cast<CRenderDevice*>(device_);
    ASSERT_NE(device, nullptr);
    const CSceneRenderer* renderer = device->sceneRenderer();
    ASSERT_NE(renderer, nullptr);
    ISceneModel* board = load(CheckerFixture(-160, -120, 160, 120, 100.0f, 8));
    ISceneModel* sphere = glowingSphere(3.0f);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(sphere, nullptr);
    const std::vector<uint32_t> plain = capture({board, sphere});
    EXPECT_EQ(renderer->liveEffectBuffers(), 0) << "before any effect";
    const auto effects = [&](int on) {
        ASSERT_EQ(scene_->setHDRBloomEnable(on), 0);
        ASSERT_EQ(scene_->setSoftFocusEnable(on), 0);
    };
    struct Case
    {
        const char* what;
        int keep;
        bool kept;
    };
    for (const Case& c : {Case{"released", 0, false}, Case{"kept", 1, true}})
    {
        ASSERT_EQ(scene_->setKeepSubstanceRenderingResult(c.keep), 0);
        effects(1);
        const std::vector<uint32_t> withEffects = capture({board, sphere});
        ASSERT_NE(withEffects, plain);
        const int live = renderer->liveEffectBuffers();
        EXPECT_GE(live, 8) << c.what << ": the float buffer, bloom's six and soft focus's";
        const GLuint floatDepth = renderer->keptDepth().texture;

        effects(0);
        EXPECT_EQ(capture({board, sphere}), plain) << c.what;
        EXPECT_EQ(renderer->liveEffectBuffers(), c.kept ? live : 0) << c.what;
        ASSERT_TRUE(device->makeCurrent());
        EXPECT_EQ(glIsTexture(floatDepth) == GL_TRUE, c.kept)
            << c.what << ": the float buffer's depth texture";

        effects(1);
        EXPECT_EQ(capture({board, sphere}), withEffects) << c.what << ": the next effect";
        if (c.kept)
        {
            EXPECT_EQ(renderer->keptDepth().texture, floatDepth) << "the kept buffer drawn into again";
        }
        effects(0);
    }
}

TEST_F(PostEffectTest, EachEffectChangesTheSceneOnlyWhileTheUserAllowsIt)
{
    // A bright sphere before a far checkerboard; each effect changes the picture, and changes nothing while
    // the user's setting keeps it off. Saves the contact sheet of the effects when ORVANE_SCENE_PNG_DIR is set.
    ISceneModel* board = load(CheckerFixture(-160, -120, 160, 120, 100.0f, 8));
    ISceneModel* sphere = glowingSphere(3.0f);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(scene_->setDOFParameter(60.0f, 120.0f), 0);
    const std::vector<uint32_t> plain = capture({board, sphere}, 0xFF203040u);
    struct Case
    {
        const char* what;
        std::function<void(int)> enable;
        std::function<void(CSceneStateDesc&, int)> allow;
    };
    const Case cases[] = {
        {"bloom", [&](int on) { scene_->setHDRBloomEnable(on); }, [](CSceneStateDesc& s, int on) { s.useHDR = on; }},
        {"tone mapping", [&](int on) { scene_->setToneMappingEnable(on); },
         [](CSceneStateDesc& s, int on) { s.useToneMapping = on; }},
        {"depth of field", [&](int on) { scene_->setDOFEnable(on); }, [](CSceneStateDesc& s, int on) { s.useDOF = on; }},
        {"soft focus", [&](int on) { scene_->setSoftFocusEnable(on); },
         [](CSceneStateDesc& s, int on) { s.useSoftFocus = on; }},
        {"radial blur", [&](int on) { scene_->setRadialBlurParameter({160.0f, 120.0f}, on ? 0.3f : 0.0f); },
         [](CSceneStateDesc& s, int on) { s.degreeSizeRatio = on ? 2 : 0; }},
    };
    std::vector<std::vector<uint32_t>> sheet = {plain};
    for (const Case& c : cases)
    {
        c.enable(1);
        const std::vector<uint32_t> on = capture({board, sphere}, 0xFF203040u);
        EXPECT_NE(on, plain) << c.what;
        sheet.push_back(on);
        setState([&](CSceneStateDesc& s) { c.allow(s, 0); });
        EXPECT_EQ(capture({board, sphere}, 0xFF203040u), plain) << c.what << " while the user's setting is off";
        setState([&](CSceneStateDesc& s) { c.allow(s, 1); });
        c.enable(0);
    }
    // Degree 0 turns every effect off at once.
    for (const Case& c : cases)
        c.enable(1);
    setState([](CSceneStateDesc& s) { s.degreeSizeRatio = 0; });
    EXPECT_EQ(capture({board, sphere}, 0xFF203040u), plain) << "degree 0";

    if (const char* folder = std::getenv("ORVANE_SCENE_PNG_DIR"))
    {
        // Three across: none, bloom, tone mapping; depth of field, soft focus, radial blur.
        const int columns = 3, rows = 2;
        std::vector<uint32_t> image(size_t(columns * ScreenWidth * rows * ScreenHeight));
        for (size_t cell = 0; cell < sheet.size(); ++cell)
            for (int y = 0; y < ScreenHeight; ++y)
                std::copy_n(sheet[cell].begin() + y * ScreenWidth, ScreenWidth,
                            image.begin() + (int(cell) / columns * ScreenHeight + y) * columns * ScreenWidth +
                                int(cell) % columns * ScreenWidth);
        EXPECT_TRUE(WritePng(std::string(folder) + "/PostEffectsContactSheet.png", columns * ScreenWidth,
                             rows * ScreenHeight, image.data()));
    }
}

TEST_F(PostEffectTest, SoftParticlesFadeWhereTheSceneLiesJustBehindThem)
{
    // A black wall at view depth 50; red billboards 1 and 30 units before it.
    ISceneModel* wall = load(BlackScreenFixture("wall"));
    ASSERT_NE(wall, nullptr);
    writePng("white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    Ref<ITexture> white = Ref<ITexture>::adopt(device_->loadTexture("white.png", 1, 0));
    ASSERT_TRUE(white);
    Ref<ISceneParticle> particle = Ref<ISceneParticle>::adopt(device_->createSceneParticle(white.get(), 2));
    ASSERT_TRUE(particle);
    Ref<IParticleSceneObject> object = Ref<IParticleSceneObject>::adopt(scene_->createParticleObject(particle.get()));
    ASSERT_TRUE(object);
    particle->setCulling(2);
    particle->setViewProjection(Matrix4x4().LookAt({0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}) *
                                Matrix4x4().Ortho(float(ScreenWidth), float(ScreenHeight), 0.5f, 200.0f));
    particle->begin(1, 1);
    particle->addBillboard(Matrix4x4::GetTranslation(-60.0f, 0.0f, -1.0f), {40.0f, 40.0f}, Rgba(255, 0, 0),
                           {0.0f, 0.0f, 4.0f, 4.0f});
    particle->addBillboard(Matrix4x4::GetTranslation(60.0f, 0.0f, -30.0f), {40.0f, 40.0f}, Rgba(255, 0, 0),
                           {0.0f, 0.0f, 4.0f, 4.0f});
    particle->end();

    struct Case
    {
        const char* what;
        float length;
        bool bloom;
        int nearRed;
    };
    const Case cases[] = {
        {"no soft-particle length", 0.0f, false, 255},
        {"length 10", 10.0f, false, 26}, // 1 / 10 of the way
        {"length 10, depth kept by the effects' buffer", 10.0f, true, 26},
        {"length 0.5", 0.5f, false, 255},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(scene_->setSoftParticleLength(c.length), 0);
        ASSERT_EQ(scene_->setHDRBloomEnable(c.bloom ? 1 : 0), 0);
        device_->clear(1, &Black);
        ASSERT_EQ(scene_->addSceneNode(wall->getSceneNode()), 0);
        ASSERT_EQ(scene_->renderScene(), 0);
        scene_->finishRender();
        ASSERT_EQ(object->draw(), 0);
        readBack();
        EXPECT_NEAR(Red(pixel(100, 120)), c.nearRed, 3) << c.what;
        EXPECT_EQ(Red(pixel(220, 120)), 255) << c.what;
    }
}

} // namespace
} // namespace OrvaneTest
