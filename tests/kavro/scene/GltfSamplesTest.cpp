// The format's public sample models, as its tools and exporters wrote them, drawn headless and read back:
// front faces, handedness, flat normals, skins, morphs and textures as the files mean them.

#include "SceneFixture.h"

#include "scene/CModelResource.h"

#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ImageCodec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <tiny_gltf.h>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

constexpr uint32_t Background = 0xFF203040u;

int Red(uint32_t argb)
{
    return int((argb >> 16) & 0xFF);
}
int Green(uint32_t argb)
{
    return int((argb >> 8) & 0xFF);
}
int Blue(uint32_t argb)
{
    return int(argb & 0xFF);
}

std::vector<uint8_t> ReadSample(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(ORVANE_GLTF_SAMPLES) / name / (name + ".gltf");
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> DecodeBase64ForTest(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text)
    {
        const size_t d = digits.find(c);
        if (d == std::string::npos) break;
        bits = bits << 6 | uint32_t(d), have += 6;
        if (have >= 8) out.push_back(uint8_t(bits >> (have - 8))), have -= 8;
    }
    return out;
}

// glTF's axes into the library's (z mirrored).
Vector3D Library(float x, float y, float z)
{
    return {x, y, -z};
}

// The text file's model as a binary file, written by tinygltf.
std::vector<uint8_t> Binary(const std::vector<uint8_t>& text)
{
    tinygltf::TinyGLTF parser;
    tinygltf::Model model;
    std::string error, warnings;
    EXPECT_TRUE(parser.LoadASCIIFromString(
        &model, &error, &warnings, reinterpret_cast<const char*>(text.data()), unsigned(text.size()), ""))
        << error;
    std::ostringstream out;
    EXPECT_TRUE(parser.WriteGltfSceneToStream(&model, out, false, true));
    const std::string bytes = out.str();
    return {bytes.begin(), bytes.end()};
}

class GltfSamplesTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        scene_->setLightColor({1.0f, 1.0f, 1.0f, 1.0f});
    }

    // The sample, copied into the fixture folder as it stands (or made a binary file of the same model),
    // loaded and placed at the origin.
    ISceneModel* sample(const std::string& name, bool binary = false)
    {
        std::vector<uint8_t> bytes = ReadSample(name);
        EXPECT_FALSE(bytes.empty()) << name;
        if (binary) bytes = Binary(bytes);
        const std::string file = name + (binary ? ".glb" : ".gltf");
        std::ofstream(directory_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        resource_ = Ref<IModelResource>::adopt(device_->loadModel(file.c_str()));
        EXPECT_TRUE(resource_) << name;
        if (!resource_) return nullptr;
        Ref<ISceneModel> model = Ref<ISceneModel>::adopt(scene_->createSceneModel(resource_.get()));
        model->setWorldMatrix(Matrix4x4());
        model->applyTransform(0);
        models_.push_back(model);
        return model.get();
    }

    // A camera at eye looking at target, the light beside it.
    void look(const Vector3D& eye, const Vector3D& target, float fovDegrees = 40.0f)
    {
        camera_->setPerspective(fovDegrees * 0.0174532924f, float(ScreenWidth) / float(ScreenHeight), 0.5f,
                                200.0f);
        camera_->setLookAt(eye, target, {0.0f, 1.0f, 0.0f});
        camera_->update();
        scene_->setLightPosition({eye.x * 20.0f, eye.y * 20.0f, eye.z * 20.0f, 1.0f});
        scene_->setLightLookAt({target.x, target.y, target.z, 1.0f});
    }

    void capture(ISceneModel* model)
    {
        device_->clear(1, &Background);
        ASSERT_EQ(scene_->addSceneNode(model->getSceneNode()), 0);
        ASSERT_EQ(scene_->renderScene(), 0);
        scene_->finishRender();
        readBack();
        if (const char* keep = std::getenv("ORVANE_SCENE_PNG_DIR"))
            device_->saveTexture((std::string(keep) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                  std::to_string(captures_++) + ".png")
                                     .c_str(),
                                 nullptr, 0);
    }

    uint32_t at(const Vector3D& world) const
    {
        const Vector3D s = scene_->transformFromWorldToScreen(world);
        return pixel(int(s.x), int(s.y));
    }

    // Plays the model's first motion from its start to ms.
    void playTo(ISceneModel* model, float ms)
    {
        ASSERT_GT(model->getMotionCount(), 0);
        if (!playing_)
        {
            ASSERT_EQ(model->attachMotion(0), 0);
            ASSERT_EQ(model->setMotionBlendRate(0.0f), 0);
            ASSERT_EQ(model->startMotion(0), 0);
            playing_ = true;
        }
        ASSERT_EQ(model->setMotionFrameTime(0, ms), 0);
        model->applyTransform(0);
    }

    Ref<IModelResource> resource_;
    bool playing_ = false;
    int captures_ = 0;
};

// The arrows on the cube's +z and -z faces, seen from each side: in front of the camera stands the face the
// file puts on that side, lit, its arrow in its own colour where its rotation turns it. Drawn inside out (the
// front faces culled) or mirrored, the other face or the inside shows there.
TEST_F(GltfSamplesTest, OrientationTestShowsEachFaceOnItsOwnSideFrontOut)
{
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "text");
        ISceneModel* model = sample("OrientationTest", binary);
        ASSERT_TRUE(model);
        struct Side
        {
            const char* what;
            float eyeZ;         // glTF z of the eye
            float arrowDegrees; // the arrow's turn about z (counter-clockwise seen from +z)
            float faceZ;        // glTF z of the arrow's near side
            bool blue;          // arrow Z1 (blue) or Z2 (yellow)
        };
        const Side sides[] = {{"front (+z)", 30.0f, 15.0f, 5.33f, true},
                              {"back (-z)", -30.0f, -17.0f, -5.33f, false}};
        for (const Side& side : sides)
        {
            SCOPED_TRACE(side.what);
            look(Library(0, 0, side.eyeZ), {0, 0, 0});
            capture(model);
            // Along the arrow's shaft from its foot at the face's middle, turned with it.
            const float turn = side.arrowDegrees * 0.0174532924f;
            for (float along : {0.5f, 1.2f, 2.0f})
            {
                const uint32_t p = at(Library(-std::sin(turn) * along, std::cos(turn) * along, side.faceZ));
                if (side.blue)
                    EXPECT_TRUE(Blue(p) > 90 && Red(p) < 40 && Green(p) < 40) << along << ": " << Hex(p);
                else
                    EXPECT_TRUE(Red(p) > 90 && Green(p) > 90 && Blue(p) < 40) << along << ": " << Hex(p);
            }
            // The cube's face beside the arrow, light blue and lit by the light beside the eye.
            const uint32_t face = at(Library(2.5f, -2.5f, side.faceZ > 0 ? 5.0f : -5.0f));
            EXPECT_GT(Blue(face), 200) << Hex(face);
            EXPECT_GT(Green(face), 120) << Hex(face);
        }
    }
}

// A triangle with neither indices nor normals: its corners in order, flat normals facing where it winds
// counter-clockwise, so the light from the eye's side lights it.
TEST_F(GltfSamplesTest, TriangleWithoutIndicesOrNormalsIsDrawnAndLit)
{
    ISceneModel* model = sample("TriangleWithoutIndices");
    ASSERT_TRUE(model);
    look(Library(0.4f, 0.4f, 4.0f), Library(0.4f, 0.4f, 0.0f));
    capture(model);
    const uint32_t p = at(Library(0.3f, 0.3f, 0.0f));
    EXPECT_GT(Red(p), 230) << Hex(p);
    EXPECT_GT(Green(p), 230) << Hex(p);
    EXPECT_GT(Blue(p), 230) << Hex(p);
    EXPECT_EQ(Hex(at(Library(0.8f, 0.8f, 0.0f))), Hex(Background));
}

// The skinned strip (no normals: flat) is lit from the eye's side, and its animation bends the upper half
// about the joint at y = 1: a quarter turn counter-clockwise at 1 s.
TEST_F(GltfSamplesTest, SimpleSkinIsLitAndMovesWithItsAnimation)
{
    ISceneModel* model = sample("SimpleSkin");
    ASSERT_TRUE(model);
    look(Library(0, 1, 6), Library(0, 1, 0));
    playTo(model, 0.0f);
    capture(model);
    const uint32_t top = at(Library(0.0f, 1.8f, 0.0f));
    EXPECT_GT(Red(top), 230) << Hex(top);
    EXPECT_GT(Blue(top), 230) << Hex(top);
    EXPECT_EQ(Hex(at(Library(-0.8f, 1.2f, 0.0f))), Hex(Background));

    playTo(model, 1000.0f);
    capture(model);
    const uint32_t bent = at(Library(-0.8f, 1.2f, 0.0f));
    EXPECT_GT(Red(bent), 230) << Hex(bent);
    EXPECT_EQ(Hex(at(Library(0.0f, 1.8f, 0.0f))), Hex(Background));
    EXPECT_NE(Hex(at(Library(0.0f, 0.5f, 0.0f))), Hex(Background)); // below the joint the strip stays
}

// The triangle's apex lies at the base plus its two targets weighted 0.5 each (the mesh's weights) at rest;
// the weights animation moves it to the second target's full weight at 1 s and to the first's at 3 s.
TEST_F(GltfSamplesTest, SimpleMorphRestsAtItsDefaultWeightsAndAnimatesThem)
{
    ISceneModel* model = sample("SimpleMorph");
    ASSERT_TRUE(model);
    look(Library(0.5f, 0.8f, 5.0f), Library(0.5f, 0.8f, 0.0f));
    capture(model);
    EXPECT_NE(Hex(at(Library(0.5f, 1.2f, 0.0f))), Hex(Background)); // only under the default weights
    EXPECT_EQ(Hex(at(Library(1.3f, 1.2f, 0.0f))), Hex(Background));

    struct Key
    {
        float ms;
        Vector3D inside, outside;
    };
    const Key keys[] = {{1000.0f, Library(1.3f, 1.2f, 0.0f), Library(0.5f, 1.2f, 0.0f)},
                        {3000.0f, Library(-0.3f, 1.2f, 0.0f), Library(1.3f, 1.2f, 0.0f)}};
    for (const Key& key : keys)
    {
        SCOPED_TRACE(key.ms);
        playTo(model, key.ms);
        capture(model);
        EXPECT_NE(Hex(at(key.inside)), Hex(Background));
        EXPECT_EQ(Hex(at(key.outside)), Hex(Background));
    }
}

// The textured box's face toward the eye shows each point's texel of the file's picture at the point's
// texture coordinates: the picture the right way round, not mirrored.
TEST_F(GltfSamplesTest, BoxTexturedShowsItsPictureTheRightWayRound)
{
    ISceneModel* model = sample("BoxTextured");
    ASSERT_TRUE(model);
    const std::vector<uint8_t> file = ReadSample("BoxTextured");
    const std::string text(file.begin(), file.end());
    const size_t from = text.find("data:image/png;base64,") + 22;
    const std::vector<uint8_t> png = DecodeBase64ForTest(text.substr(from, text.find('"', from) - from));
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image, error, 4096)) << error;

    const Vector3D eye = Library(0.3f, 0.4f, 3.0f);
    look(eye, {0, 0, 0});
    capture(model);
    auto* resource = dynamic_cast<CModelResource*>(resource_.get());
    ASSERT_TRUE(resource);
    const ModelMesh& mesh = *resource->meshes()[0];
    const Matrix4x4 place =
        model->findFrame(resource->frameData()[size_t(mesh.frame)].name.c_str())->getWorldMatrix();
    const std::vector<uint32_t> indices = mesh.indices.widened();
    int checked = 0, matching = 0;
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
    {
        Vector3D p[3];
        Vector2D uv[3];
        for (int c = 0; c < 3; ++c)
            p[c] = mesh.vertices.position(indices[k + size_t(c)]).TransformCoord(place),
            uv[c] = mesh.vertices.uv(indices[k + size_t(c)]);
        const Vector3D normal = (p[2] - p[0]).Cross(p[1] - p[0]).GetNormalize();
        const Vector3D centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
        if (normal.Dot((eye - centre).GetNormalize()) < 0.5f) continue; // not toward the eye
        for (float a = 0.1f; a < 0.8f; a += 0.07f)
            for (float b = 0.1f; a + b < 0.9f; b += 0.07f)
            {
                const Vector3D q = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
                const float u = uv[0].x + (uv[1].x - uv[0].x) * a + (uv[2].x - uv[0].x) * b;
                const float v = uv[0].y + (uv[1].y - uv[0].y) * a + (uv[2].y - uv[0].y) * b;
                const int tx = int(std::floor((u - std::floor(u)) * float(image.width)));
                const int ty = int(std::floor((v - std::floor(v)) * float(image.height)));
                const uint32_t texel = image.pixels[size_t(ty) * size_t(image.width) + size_t(tx)];
                ++checked;
                matching += ChannelDistance(at(q) | 0xFF000000u, texel | 0xFF000000u) < 60;
            }
    }
    ASSERT_GT(checked, 100);
    EXPECT_GT(matching, checked * 9 / 10) << matching << " of " << checked;
}

// Vertex colours multiply the material's colour: each corner of the box in its own colour (white at +x+y+z).
TEST_F(GltfSamplesTest, BoxVertexColorsColoursTheCorners)
{
    ISceneModel* model = sample("BoxVertexColors");
    ASSERT_TRUE(model);
    look(Library(0.5f, 0.5f, 4.0f), Library(0.5f, 0.5f, 0.0f));
    capture(model);
    // The +z face: red grows with x, green with y (the file's colours are its corners' positions).
    const uint32_t lowLeft = at(Library(0.1f, 0.1f, 1.0f)), highRight = at(Library(0.9f, 0.9f, 1.0f));
    EXPECT_LT(Red(lowLeft), 80) << Hex(lowLeft);
    EXPECT_LT(Green(lowLeft), 80) << Hex(lowLeft);
    EXPECT_GT(Red(highRight), 180) << Hex(highRight);
    EXPECT_GT(Green(highRight), 180) << Hex(highRight);
    EXPECT_GT(Blue(highRight), 180) << Hex(highRight);
}

// A sparse accessor replaces three positions of the plane: the raised corners are drawn where the file puts
// them.
TEST_F(GltfSamplesTest, SimpleSparseAccessorRaisesItsPoints)
{
    ISceneModel* model = sample("SimpleSparseAccessor");
    ASSERT_TRUE(model);
    look(Library(3.0f, 2.0f, 12.0f), Library(3.0f, 2.0f, 0.0f));
    capture(model);
    EXPECT_NE(Hex(at(Library(3.0f, 2.9f, 0.0f))), Hex(Background)); // under the raised point (3, 3)
    EXPECT_NE(Hex(at(Library(5.0f, 3.7f, 0.0f))), Hex(Background)); // under (5, 4)
    EXPECT_EQ(Hex(at(Library(2.0f, 2.2f, 0.0f))), Hex(Background)); // between the peaks
}

} // namespace
} // namespace OrvaneTest
