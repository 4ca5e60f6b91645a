// The demo's 3D assets as the engine will read them: written by orvane-demo-model, loaded through a
// headless render device.
#include "render/RenderDeviceFactory.h"
#include "support/DirectoryFileSystem.h"
#include "support/TempDirectory.h"

#include <kavro/ICamera.h>
#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/Ref.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

// Each test first runs the demo model tool on a fresh temporary folder. It then reads what the
// tool wrote through a directory file system and a 64 x 64 headless device.
class DemoModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is the tool's only argument. A nonzero exit status is a fatal failure in
        // SetUp, so the test body is skipped instead of reading a half-written folder.
        const std::string command = std::string(ORVANE_DEMO_MODEL_PATH) + " " + folder_.path().string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The device gets the file system as a raw pointer. Members are destroyed in reverse
        // order, so device_ goes before files_, and both go before folder_.
        files_ = Ref<IFileSystem>::adopt(new DirectoryFileSystem(folder_.path()));
        device_ = Ref<IRenderDevice>::adopt(CreateRenderDevice(nullptr, 64, 64, files_.get()));
        ASSERT_TRUE(device_) << "no headless OpenGL 3.3 context";
    }

    Ref<IModelResource> load(const char* path)
    {
        // The returned model is adopted, so the Ref owns the single reference loadModel hands
        // back; callers check the Ref with ASSERT_TRUE before using it.
        return Ref<IModelResource>::adopt(device_->loadModel(path));
    }

    std::vector<std::string> meshNames(IModelResource* model)
    {
        std::vector<std::string> names;
        for (int i = 0; i < model->getMeshCount(); ++i)
        {
            // The zeroed buffer gives an empty, terminated name if getMeshName writes nothing. Its
            // size is passed so the name is cut to fit 128 bytes.
            char name[128] = {};
            model->getMeshName(i, name, sizeof name);
            names.emplace_back(name);
        }
        return names;
    }

    // The character at rest on a portrait screen, seen from the front (a model faces -z), lit from the
    // camera's side.
    struct FrontView
    {
        // The portrait size belongs to this view's own device, not to the fixture's 64 x 64 one,
        // and also sizes the pixel buffer that at() indexes.
        static constexpr int Width = 180, Height = 320;
        static constexpr uint32_t Background = 0xFF304050u;
        Ref<IRenderDevice> device;
        Ref<IModelResource> chara;
        Ref<ISceneModel> model;
        Ref<ICamera> camera;
        ISceneManager* scene = nullptr;
        float headY = 0.0f; // the head frame's height at rest
        std::vector<uint32_t> pixels;

        // The body runs before the members are destroyed, so the scene drops its pointer to the
        // camera before the camera Ref releases it.
        ~FrontView()
        {
            if (scene)
                scene->setCamera(nullptr);
        }

        // The pixel that shows the world point.
        uint32_t at(const Vector3D& world) const
        {
            const Vector3D s = scene->transformFromWorldToScreen(world);
            // The screen position is truncated and clamped into the image, so a point off screen
            // reads an edge pixel. For example, x = -3.7 becomes -3 and then 0.
            const int x = std::clamp(int(s.x), 0, Width - 1), y = std::clamp(int(s.y), 0, Height - 1);
            return pixels[size_t(y) * Width + size_t(x)];
        }
    };

    void renderFront(FrontView& view)
    {
        // A device of its own, sized to the view, so that readPixels below fills exactly Width *
        // Height pixels.
        view.device = Ref<IRenderDevice>::adopt(
            CreateRenderDevice(nullptr, FrontView::Width, FrontView::Height, files_.get()));
        ASSERT_TRUE(view.device);
        ASSERT_EQ(view.device->beginFrame(), 0);
        view.chara = Ref<IModelResource>::adopt(view.device->loadModel("model/chara.glb"));
        ASSERT_TRUE(view.chara);
        ISceneManager* scene = view.device->getSceneManager();
        view.model = Ref<ISceneModel>::adopt(scene->createSceneModel(view.chara.get()));
        ASSERT_TRUE(view.model);
        view.model->applyTransform(0);
        view.camera = Ref<ICamera>::adopt(view.device->createCamera());
        // The aspect is 180 / 320 = 0.5625 to match the portrait target. The eye at z = -3.2 looks
        // along +z at height 0.85, at the front of a model that faces -z.
        view.camera->setPerspective(0.6f, float(FrontView::Width) / float(FrontView::Height), 0.1f, 50.0f);
        view.camera->setLookAt({0.0f, 0.85f, -3.2f}, {0.0f, 0.85f, 0.0f}, {0.0f, 1.0f, 0.0f});
        view.camera->update();
        // The camera must be set before at() calls transformFromWorldToScreen. The scene is kept
        // so that the destructor can unset it.
        scene->setCamera(view.camera.get());
        view.scene = scene;
        // The light stands on the camera's side (z = -10), so the faces turned to the camera are
        // the lit ones.
        scene->setLightPosition({1.0f, 3.0f, -10.0f, 1.0f});
        scene->setLightLookAt({0.0f, 0.85f, 0.0f, 1.0f});
        view.device->clear(1, &FrontView::Background);
        ASSERT_EQ(scene->addSceneNode(view.model->getSceneNode()), 0);
        ASSERT_EQ(scene->renderScene(), 0);
        view.pixels.resize(size_t(FrontView::Width) * FrontView::Height);
        ASSERT_EQ(view.device->readPixels(nullptr, view.pixels.data()), 0);
        if (const char* keep = std::getenv("ORVANE_SCENE_PNG_DIR"))
            view.device->saveTexture((std::string(keep) + "/DemoCharacter.png").c_str(), nullptr, 0);
        // The head frame's rest matrix entry _42 is taken as its height, so that at() can place
        // head parts relative to it.
        view.headY = view.chara->findFrame("head")->getRestMatrix()._42;
    }

    TempDirectory folder_;
    Ref<IFileSystem> files_;
    Ref<IRenderDevice> device_;
};

TEST_F(DemoModelTest, CharacterLoadsWithItsFramesFaceMotionsAndMorphFile)
{
    Ref<IModelResource> chara = load("model/chara.glb");
    ASSERT_TRUE(chara);
    // The vectors are compared in order, so the meshes must come back as body, then face.
    EXPECT_EQ(meshNames(chara.get()), (std::vector<std::string>{"body", "face"}));
    for (const char* frame : {"root", "hips", "head", "eye_L", "eye_R", "upperarm_R", "forearm_R", "foot_L"})
        EXPECT_NE(chara->findFrame(frame), nullptr) << frame;
    // The head stands above the hips in the rest pose.
    EXPECT_GT(chara->findFrame("head")->getRestMatrix()._42, chara->findFrame("hips")->getRestMatrix()._42 + 0.3f);
    // Only a non-negative return from loadMotion and loadMorph counts as loaded.
    EXPECT_GE(chara->loadMotion("motion/idle.anm"), 0);
    EXPECT_GE(chara->loadMotion("motion/wave.anm"), 0);
    EXPECT_GE(chara->loadMorph(1, "smile", "morph/smile.mph"), 0);
}

TEST_F(DemoModelTest, CharacterShowsItsOutsideFacesToACameraInFrontOfIt)
{
    FrontView view;
    ASSERT_NO_FATAL_FAILURE(renderFront(view));

    // The head, the chest and a foot are drawn and lit; beside the character is background.
    for (const Vector3D& at : {Vector3D(0.0f, view.headY + 0.05f, 0.0f), Vector3D(0.0f, 1.3f, 0.0f),
                               Vector3D(0.09f, 0.12f, 0.0f)})
    {
        const uint32_t p = view.at(at);
        // The alpha byte is left out, so brightness is the largest of the red, green and blue
        // bytes.
        const int brightest = int(std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu}));
        EXPECT_NE(p, FrontView::Background) << at.y;
        EXPECT_GT(brightest, 60) << "unlit at height " << at.y << ": " << std::hex << p;
    }
    // Row 160, column 5: the middle of the left edge, which must stay background.
    EXPECT_EQ(view.pixels[size_t(FrontView::Height / 2) * FrontView::Width + 5], FrontView::Background);
}

// Seen from the front she is the girl of the opening's picture: brown hair over the top of her head with a
// pink bow on her left, dark-blue eyes in a face the hair leaves free, a blue dress and white socks.
TEST_F(DemoModelTest, CharacterFromTheFrontHasHairBowEyesDressAndSocks)
{
    FrontView view;
    ASSERT_NO_FATAL_FAILURE(renderFront(view));
    struct Part
    {
        const char* name;
        Vector3D at; // the head's parts relative to the head frame
        bool onHead;
        bool (*looks)(int r, int g, int b);
    };
    const Part parts[] = {
        {"hair above the forehead", {0.0f, 0.21f, -0.12f}, true,
         [](int r, int g, int b) { return r > b + 10 && g > b && r < 170; }},
        {"hair at the side of the face", {0.105f, 0.03f, 0.0f}, true,
         [](int r, int g, int b) { return r > b + 10 && g > b && r < 170; }},
        {"bow on her left", {0.15f, 0.24f, -0.04f}, true, [](int r, int g, int) { return r > 120 && r > g + 60; }},
        {"left eye", {0.045f, 0.08f, -0.12f}, true, [](int r, int, int b) { return b > r + 15; }},
        {"right eye", {-0.045f, 0.08f, -0.12f}, true, [](int r, int, int b) { return b > r + 15; }},
        {"skin between the eyes", {0.0f, 0.07f, -0.12f}, true,
         [](int r, int g, int b) { return r > 100 && r > b && g > b; }},
        {"dress at the chest", {0.0f, 1.3f, -0.1f}, false, [](int r, int, int b) { return b > r + 40; }},
        {"skirt", {0.12f, 0.75f, -0.15f}, false, [](int r, int, int b) { return b > r + 40; }},
        {"left sock", {0.09f, 0.2f, -0.04f}, false, [](int r, int g, int b) { return std::min({r, g, b}) > 110; }},
    };
    for (const Part& part : parts)
    {
        // Head parts are shifted only in y by headY; their x and z stay as world values. For
        // example, the hair above the forehead is sampled at y = headY + 0.21.
        const Vector3D at = part.onHead ? part.at + Vector3D(0.0f, view.headY, 0.0f) : part.at;
        const uint32_t p = view.at(at);
        // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the same packing
        // as Background.
        const int r = int((p >> 16) & 0xFFu), g = int((p >> 8) & 0xFFu), b = int(p & 0xFFu);
        EXPECT_TRUE(part.looks(r, g, b)) << part.name << ": " << r << " " << g << " " << b;
    }
}

TEST_F(DemoModelTest, PropsLoad)
{
    for (const char* path : {"model/box.glb", "model/ball.glb", "model/floor.glb"})
    {
        Ref<IModelResource> prop = load(path);
        ASSERT_TRUE(prop) << path;
        EXPECT_EQ(prop->getMeshCount(), 1) << path;
    }
}

TEST_F(DemoModelTest, LipTimelineKeysRunForwardWithinTheVoice)
{
    std::ifstream in(folder_.path() / "voice/hello.lip", std::ios::binary);
    // The whole file is read; a missing file gives no bytes and fails the size check.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    ASSERT_GT(count, 0);
    // The layout is a 4-byte count, then count records of 8 bytes each (a float time, then a float
    // weight). The size must match exactly: a count of 3 means 28 bytes.
    ASSERT_EQ(bytes.size(), 4u + size_t(count) * 8u);
    // Starting at -1 lets the first key sit at time 0, while every later key must be strictly
    // later than the one before.
    float previous = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        float time = 0.0f, weight = 0.0f;
        // Values are copied out with memcpy rather than cast in place, and read in the machine's
        // byte order. Record i starts at 4 + 8i, with its weight 4 bytes later.
        std::memcpy(&time, bytes.data() + 4 + i * 8, 4);
        std::memcpy(&weight, bytes.data() + 8 + i * 8, 4);
        EXPECT_GT(time, previous);
        EXPECT_GE(weight, 0.0f);
        EXPECT_LE(weight, 1.0f);
        previous = time;
    }
    // The voice's audio must sit beside its timeline in the same folder.
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "voice/hello.ogg"));
}

} // namespace
} // namespace OrvaneTest
