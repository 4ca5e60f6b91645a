/*
 * Tests loading models through CModelResource, mostly through a headless render device: fixture
 * files from ModelFixtures are written into a temporary folder, loaded with loadModel, and checked
 * for frames, meshes, materials, skins, motions, morphs, visibility, budgets and the refusal of
 * broken files. ModelResourceTest keeps the folder, the file system and the device, and records
 * every file written through write() so that useArchive can pack them into one archive. From then
 * on every load goes through that archive instead. Reframed, Replace and ViewOf edit written glb
 * bytes or their glTF model before loading, and sameVertex compares the vertices read back.
 */
#include "ModelFixtures.h"

#include "fs/ArchiveFileSystem.h"
#include "render/RenderDeviceFactory.h"
#include "scene/CModelResource.h"
#include "support/DirectoryFileSystem.h"
#include "support/FakeRender.h"
#include "support/HostileFiles.h"
#include "support/TempDirectory.h"

#include <kavro/ArchiveKey.h>
#include <kavro/ImageCodec.h>
#include <kavro/IModelAuxiliary.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ITexture.h>
#include <kavro/Limits.h>
#include <kavro/Wpk2Writer.h>

#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

// Calls answer with a 128-byte buffer and returns what it wrote up to the first zero byte, or
// "<failed>" when answer returns a negative value. The buffer is first filled with 'x', so any
// terminator in the result was written by the answer itself.
std::string Text(const std::function<int(char*, int)>& answer)
{
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    return answer(buffer, sizeof buffer) >= 0 ? std::string(buffer) : std::string("<failed>");
}

// Compares all 16 elements within tolerance; ASSERT_NEAR in a void helper returns from the helper
// at the first mismatch, so only that element is reported and the calling test goes on.
void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
}

// A headless device over a fresh folder, or over a WPK2 archive of the same files.
class ModelResourceTest : public ::testing::Test
{
protected:
    // Each test starts over a fresh DirectoryFileSystem and a 64 x 64 device with no window; the
    // device reads its files through files_, so a machine without the context fails every test
    // here at the ASSERT.
    void SetUp() override
    {
        files_ = Ref<IFileSystem>::adopt(new DirectoryFileSystem(folder_.path()));
        device_ = Ref<IRenderDevice>::adopt(CreateRenderDevice(nullptr, 64, 64, files_.get()));
        ASSERT_TRUE(device_) << "no headless OpenGL 3.3 context";
    }

    // An empty byte vector is refused so that a fixture writer that produced nothing fails here,
    // not later as an unexplained load failure. Each file is also recorded in written_ for
    // useArchive. Files written with folder_.write directly are not recorded and so never reach
    // the archive.
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_FALSE(bytes.empty()) << name;
        folder_.write(name, bytes);
        written_.emplace_back(name, bytes);
    }

    // Moves every file written so far into one archive and loads through it from then on.
    void useArchive()
    {
        // The same key is given to the writer and, below, to mount; mount is told its length of 32
        // bytes.
        const auto key = BuildArchiveKey();
        Wpk2Writer writer(key);
        for (const auto& [name, bytes] : written_)
            writer.add(name, bytes);
        const std::string archive = folder_.file("models.wpk");
        ASSERT_TRUE(writer.writeFile(archive, nullptr));
        // The loose files are deleted so that loads after this can only succeed by reading from
        // the archive.
        for (const auto& [name, bytes] : written_)
            std::filesystem::remove(folder_.path() / name);
        // The archive file system replaces the folder's. The device is then made again over it,
        // because the old device was created over the old file system.
        files_ = Ref<IFileSystem>::adopt(CreateArchiveFileSystem());
        const uint32_t keyLength = 32;
        ASSERT_EQ(files_->mount(archive.c_str(), key.data(), &keyLength), 0);
        device_ = Ref<IRenderDevice>::adopt(CreateRenderDevice(nullptr, 64, 64, files_.get()));
        ASSERT_TRUE(device_);
    }

    // The cast must succeed for every non-null resource, which the EXPECT checks. A failed load
    // gives an empty Ref, which the tests use as false.
    Ref<CModelResource> load(const char* path)
    {
        IModelResource* resource = device_->loadModel(path);
        auto* ours = dynamic_cast<CModelResource*>(resource);
        EXPECT_EQ(ours != nullptr, resource != nullptr);
        return Ref<CModelResource>::adopt(ours);
    }

    // The names of a mesh's morph targets in their order, for comparing the whole list at once.
    static std::vector<std::string> morphNames(const ModelMesh& mesh)
    {
        std::vector<std::string> names;
        for (const ModelMorphTarget& t : mesh.morphs)
            names.push_back(t.name);
        return names;
    }

    TempDirectory folder_;
    Ref<IFileSystem> files_;
    Ref<IRenderDevice> device_;
    // Name and bytes of each file in the order written; a name written twice appears twice.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written_;
};

// The arm fixture with a motion file, one track on "lower" with a single translation key, and a
// morph file of 18 deltas, one for each of the arm's vertices, loaded first from the folder and
// then from the archive.
TEST_F(ModelResourceTest, FixtureLoadsFromAFolderAndFromAnArchive)
{
    const ModelFixture fixture = ArmFixture();
    write("chara/arm.glb", WriteModelFixture(fixture));
    write("chara/motion/bend.anm", WriteMotionFixture(24.0f, 10, {{"lower", {{0.0f, {0, 2, 0}}}, {}, {}}}));
    write("chara/morph/pout.bin", WriteMorphFixture("arm", std::vector<Vector3D>(18, Vector3D(0, 0, 0.25f)), {}));
    // The rest matrices in frame order root, upper, lower, head, which the names array below
    // follows.
    const std::vector<Matrix4x4> rest = FixtureRestMatrices(fixture);
    // The first pass reads the loose files; the second calls useArchive once and repeats the same
    // checks through the archive.
    for (bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "archive" : "folder");
        if (archive)
            useArchive();
        Ref<CModelResource> model = load("chara/arm.glb");
        ASSERT_TRUE(model);

        const char* names[] = {"root", "upper", "lower", "head"};
        const char* parents[] = {nullptr, "root", "upper", "root"};
        ASSERT_EQ(model->frameData().size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(names[i]);
            ISceneFrame* frame = model->findFrame(names[i]);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(Text([&](char* b, int n) { return frame->getName(b, n); }), names[i]);
            ISceneFrame* parent = frame->getParent();
            EXPECT_EQ(parent ? Text([&](char* b, int n) { return parent->getName(b, n); }) : "", parents[i] ? parents[i] : "");
            ExpectNear(frame->getRestMatrix(), rest[size_t(i)]);
        }
        // Root's children are upper and head in that order, so child 1 is head.
        EXPECT_EQ(model->findFrame("root")->getChildCount(), 2);
        EXPECT_STREQ(model->findFrame("root")->getChildName(1), "head");
        EXPECT_EQ(model->findFrame("nobody"), nullptr);

        ASSERT_EQ(model->getMeshCount(), 2);
        EXPECT_EQ(Text([&](char* b, int n) { return model->getMeshName(0, b, n); }), "arm");
        EXPECT_EQ(Text([&](char* b, int n) { return model->getMeshName(1, b, n); }), "hat");
        // File names here are given without the folder the model was loaded from.
        EXPECT_EQ(model->getFileMeshCount("arm.glb"), 2);
        EXPECT_EQ(model->getMaterialCount(nullptr), 2);
        EXPECT_EQ(model->getMaterialCount("hat"), 1);
        EXPECT_EQ(Text([&](char* b, int n) { return model->getMaterialName("arm", 0, b, n); }), "skin");
        EXPECT_EQ(Text([&](char* b, int n) { return model->getFileMaterialName("arm.glb", "hat", 0, b, n); }),
                  "cloth");
        // The model name is asked for with a file name, "arm.glb", and comes back as "arm model".
        EXPECT_EQ(Text([&](char* b, int n) { return model->getModelName("arm.glb", b, n); }), "arm model");

        const ModelMesh& arm = *model->meshes()[0];
        EXPECT_EQ(arm.skin, 0);
        EXPECT_EQ(arm.vertices.size(), fixture.meshes[0].vertices.size());
        // FileWinding puts each triangle's corners in the order the written file holds them; the
        // loader keeps that order.
        EXPECT_EQ(arm.indices.widened(), FileWinding(fixture.meshes[0].indices));
        EXPECT_EQ(morphNames(arm), (std::vector<std::string>{"smile", "frown"}));
        // Target 1 is "frown", whose fixture delta is +y 0.2; the normal delta of vertex 3 is
        // checked against the value the fixture writes.
        EXPECT_NEAR(arm.morphs[1].positions[3].y, 0.2f, 1e-6f);
        EXPECT_NEAR(arm.morphs[1].normals[3].z, 0.5f, 1e-6f);
        // The skin's joints are frame indices: 1 is upper and 2 is lower, so inverse bind 1
        // belongs to lower and equals the inverse of lower's rest matrix, rest[2].
        ASSERT_EQ(model->skins()[0].joints, (std::vector<int>{1, 2}));
        ExpectNear(model->skins()[0].inverseBind[1], rest[2].Inverse());
        // The skin's texture came through the device; the cloth keeps its colour.
        const MaterialState& skin = arm.materials[0].state;
        // The texture is created from the file's image and also set as the diffuse map's texture;
        // the image is 2 texels wide.
        ASSERT_TRUE(skin.diffuseTexture);
        EXPECT_EQ(skin.diffuseMap.texture, skin.diffuseTexture.get());
        EXPECT_EQ(skin.diffuseTexture->getSize()[0], 2);
        EXPECT_EQ(model->meshes()[1]->materials[0].state.diffuseColor.color.g, 0.0f);
        // The hat hangs from frame 3, which is "head".
        EXPECT_EQ(model->meshes()[1]->frame, 3);

        ASSERT_EQ(model->motions().size(), 1u);
        EXPECT_EQ(model->motions()[0]->name, "wave");
        EXPECT_EQ(model->motions()[0]->clip.tracks[0].frame, "lower");
        // The glTF animation's key times come back as frame numbers; the second rotation key lands
        // on frame 15.
        EXPECT_NEAR(model->motions()[0]->clip.tracks[0].rotations[1].frame, 15.0f, 1e-4f);
        // Zero from needsAuxiliary for this model, which the test takes as its expected answer.
        EXPECT_EQ(model->needsAuxiliary(), 0);

        // Motion and morph files come through the same file system.
        ASSERT_EQ(model->loadMotion("chara/motion/bend.anm"), 0);
        // The loaded motion is named after its file, "bend", and comes after the model's own
        // "wave".
        ASSERT_EQ(model->motions().size(), 2u);
        EXPECT_EQ(model->motions()[1]->name, "bend");
        EXPECT_EQ(model->motions()[1]->clip.tracks[0].translations[0].value, Vector3D(0, 2, 0));
        // The pout morph is appended after the model's own two targets, "smile" and "frown".
        ASSERT_EQ(model->loadMorph(1, "pout", "chara/morph/pout.bin"), 0);
        EXPECT_EQ(morphNames(*model->meshes()[0]), (std::vector<std::string>{"smile", "frown", "pout"}));
    }
}


// A text model whose buffer is a file of its own, named relative to the model's folder (here in a folder beside
// it, its name URI-escaped), loads from a folder and from an archive alike.
TEST_F(ModelResourceTest, TextModelReadsItsBufferFileBesideItThroughTheArchives)
{
    // The tamper only copies the buffer's bytes out, so the text file is otherwise the writer's
    // own, with its buffer as a data URI.
    const ModelFixture fixture = ArmFixture();
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> text = WriteModelFixtureText(fixture, [&](tinygltf::Model& m) { buffer = m.buffers[0].data; });
    std::string json(text.begin(), text.end());
    // The data URI is replaced, up to its closing quote, by a path relative to the model's folder:
    // from "chara" one level up into "shared", where "%20" stands for the space in the name
    // written below.
    const size_t from = json.find("data:application/octet-stream;base64,");
    ASSERT_NE(from, std::string::npos);
    json.replace(from, json.find('"', from) - from, "../shared/arm%20data.bin");
    write("chara/arm.gltf", {json.begin(), json.end()});
    write("shared/arm data.bin", buffer);
    for (bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "archive" : "folder");
        if (archive)
            useArchive();
        Ref<CModelResource> model = load("chara/arm.gltf");
        ASSERT_TRUE(model);
        ASSERT_EQ(model->meshes().size(), 2u);
        const ModelMesh& arm = *model->meshes()[0];
        ASSERT_EQ(arm.vertices.size(), fixture.meshes[0].vertices.size());
        // Each position's y is compared, since y runs from 1 to 5 along the ribbon and so shows
        // that the buffer's bytes were read.
        for (size_t i = 0; i < arm.vertices.size(); ++i)
            EXPECT_NEAR(arm.vertices.position(i).y, fixture.meshes[0].vertices[i].position.y, 1e-6f) << i;
        EXPECT_TRUE(arm.materials[0].state.diffuseTexture);
    }
}

// A model, motion or morph file that cannot be loaded fails its call and says once on stderr which file and
// why: where it was looked for, what the reader found wrong, or that no name was given.
TEST_F(ModelResourceTest, RefusedFilesSayWhichAndWhy)
{
    // Listing the Draco extension as required makes the file one the loader refuses; the message
    // must name the extension.
    write("bad/needs.glb", WriteModelFixture(BoxFixture({1, 1, 1, 1}), [](tinygltf::Model& m) {
        m.extensionsUsed = m.extensionsRequired = {"KHR_draco_mesh_compression"};
    }));
    // A text model of three bytes, cut inside its first key.
    write("bad/truncated.gltf", {'{', '"', 'a'});
    write("good/box.glb", WriteModelFixture(BoxFixture({1, 1, 1, 1})));
    // A motion file of only eight bytes and a morph file of only four, too short to hold either
    // kind.
    write("good/bad.anm", {'K', 'A', 'N', 'M', 9, 0, 0, 0});
    write("good/bad.mph", {'K', 'M', 'P', 'H'});
    struct Case
    {
        const char* file;
        const char* reason;
    };
    // Each case pairs a file with a text its message must contain; a missing file's message must
    // contain its own path.
    const Case models[] = {{"bad/needs.glb", "KHR_draco_mesh_compression"},
                           {"bad/truncated.gltf", "glTF"},
                           {"bad/missing.gltf", "bad/missing.gltf"}};
    // Stderr is captured around each load so the message can be searched; the file's name must
    // appear in double quotes.
    for (const Case& c : models)
    {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(load(c.file));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("\"") + c.file + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
    // A loaded box model is the target of the motion and morph failures below.
    Ref<CModelResource> box = load("good/box.glb");
    ASSERT_TRUE(box);
    // The last case passes an empty name, whose message names it as "" and says that no file name
    // was given.
    const Case others[] = {{"good/bad.anm", "motion"},
                           {"good/none.anm", "good/none.anm"},
                           {"good/bad.mph", "morph"},
                           {"", "\"\": no file name was given"}};
    for (const Case& c : others)
    {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        // The extension picks the call: ".mph" files go to loadMorph, every other name to
        // loadMotion.
        const bool morph = std::string(c.file).ends_with(".mph");
        // The same failing call is made twice; the check below requires "cannot load" to appear no
        // more than once in what was written.
        EXPECT_EQ(morph ? box->loadMorph(1, "m", c.file) : box->loadMotion(c.file), -1);
        EXPECT_EQ(morph ? box->loadMorph(1, "m", c.file) : box->loadMotion(c.file), -1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("\"") + c.file + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("cannot load"), said.rfind("cannot load")) << "said twice: " << said;
    }
}

// Two loads of one path give two distinct resources: hiding a's meshes leaves b's visible, and a
// missing file gives no resource at all.
TEST_F(ModelResourceTest, EveryLoadMakesItsOwnResource)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    Ref<CModelResource> a = load("arm.glb"), b = load("arm.glb");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    a->setMeshVisible(nullptr, 0);
    EXPECT_EQ(b->getMeshVisible("arm.glb", "arm"), 1);
    EXPECT_FALSE(load("missing.glb"));
}

// A second model's meshes are copied into the first, keep the name of their file, and are shown,
// ordered, counted and erased by that file name.
TEST_F(ModelResourceTest, MergedMeshesKeepTheirFileForVisibilityAndErasing)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    write("parts/cape.glb", WriteModelFixture(CapeFixture()));
    Ref<CModelResource> model = load("arm.glb");
    Ref<CModelResource> cape = load("parts/cape.glb");
    ASSERT_TRUE(model && cape);
    // The cape's meshes are hidden in the cape resource before merging, so they arrive hidden.
    ASSERT_EQ(cape->setMeshVisible(nullptr, 0), 0);
    // The model's arm and hat plus the cape file's two meshes make four.
    ASSERT_EQ(model->addMesh(cape.get()), 0);
    EXPECT_EQ(model->getMeshCount(), 4);
    EXPECT_EQ(model->getFileMeshCount("cape.glb"), 2);
    // Meshes come in the order of the node tree: the bag's frame before the cape's own root.
    EXPECT_EQ(Text([&](char* b, int n) { return model->getFileMeshName("cape.glb", 1, b, n); }), "cape");
    EXPECT_EQ(Text([&](char* b, int n) { return model->getModelName("cape.glb", b, n); }), "cape model");
    EXPECT_EQ(model->getFileMaterialCount("cape.glb", nullptr), 2);

    // The skinned cape is bound to this model's "upper"; the bag's frame is not here, so it hangs from the root.
    const ModelMesh& merged = *model->meshes()[3];
    // The merged mesh gets a skin after the model's own skin 0, whose only joint is frame 1, this
    // model's "upper".
    ASSERT_GE(merged.skin, 1);
    EXPECT_EQ(model->skins()[size_t(merged.skin)].joints, (std::vector<int>{1}));
    // Mesh 2 is the bag; frame -1 is taken as hanging from the root, since its frame is not in
    // this model.
    EXPECT_EQ(model->meshes()[2]->frame, -1);

    // Visibility per file: the merged meshes came hidden; showing the file's meshes leaves the model's own.
    EXPECT_EQ(model->getMeshVisible("cape.glb", "cape"), 0);
    // A null mesh name shows every mesh of cape.glb; the arm file's meshes keep their own flags.
    ASSERT_EQ(model->setFileMeshVisible("cape.glb", nullptr, 1), 0);
    EXPECT_EQ(model->getMeshVisible("cape.glb", "bag"), 1);
    ASSERT_EQ(model->setFileMeshVisible("arm.glb", "hat", 0), 0);
    EXPECT_EQ(model->getMeshVisible("arm.glb", "hat"), 0);
    EXPECT_EQ(model->getMeshVisible("arm.glb", "arm"), 1);
    // A file with no meshes in the model is an error, answered with a negative value.
    EXPECT_LT(model->setFileMeshVisible("other.glb", nullptr, 1), 0);
    // The source resource keeps its own flags.
    EXPECT_EQ(cape->getMeshVisible("cape.glb", "cape"), 0);

    // The arm moves to the end of the drawing order, index 3, after the merged meshes.
    ASSERT_EQ(model->setMeshDrawToEnd("arm.glb", "arm"), 0);
    EXPECT_EQ(Text([&](char* b, int n) { return model->getMeshName(3, b, n); }), "arm");

    // Erasing "bag" leaves one cape.glb mesh; a null name erases the rest, and a second erase of
    // the file fails because none are left.
    ASSERT_EQ(model->eraseMesh("cape.glb", "bag"), 0);
    EXPECT_EQ(model->getFileMeshCount("cape.glb"), 1);
    ASSERT_EQ(model->eraseMesh("cape.glb", nullptr), 0);
    EXPECT_EQ(model->getMeshCount(), 2);
    EXPECT_LT(model->eraseMesh("cape.glb", nullptr), 0);
    // The source resource still has both of its meshes after they were erased from the model.
    EXPECT_EQ(cape->getMeshCount(), 2);
}

// Name answers are cut to the buffer and keep room for the terminator, and out-of-range requests
// answer negatively.
TEST_F(ModelResourceTest, NameAnswersAreCutToTheBuffer)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    Ref<CModelResource> model = load("arm.glb");
    ASSERT_TRUE(model);
    char small[4] = {'x', 'x', 'x', 'x'};
    // The model name "arm model" is cut to fit 4 bytes: 3 characters and a terminator, so the
    // answer is 3 and the buffer holds "arm".
    EXPECT_EQ(model->getModelName(nullptr, small, 4), 3);
    EXPECT_STREQ(small, "arm");
    // A buffer size of 0, mesh index 7 of a two-mesh model and material 1 of the arm, which has
    // one material, each give a negative answer.
    EXPECT_LT(model->getMeshName(0, small, 0), 0);
    EXPECT_LT(model->getMeshName(7, small, 4), 0);
    EXPECT_LT(model->getMaterialName("arm", 1, small, 4), 0);
}

TEST_F(ModelResourceTest, MotionAndMorphFilesReadBackAsWritten)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    // Translation keys at frames 0 and 4.5, rotation keys at 0 (identity) and 9 (45 degrees about
    // z), and one scale key at frame 2.
    FixtureMotionTrack track{"lower",
                             {{0.0f, {0, 2, 0}}, {4.5f, {1, 2, 0}}},
                             {{0.0f, {}}, {9.0f, Quaternion::GetRotationAxis({0, 0, 1}, 45.0f)}},
                             {{2.0f, {1, 2, 1}}}};
    const std::vector<uint8_t> motion = WriteMotionFixture(24.0f, 10, {track});
    write("motion/bend.anm", motion);
    std::vector<Vector3D> deltas(18, Vector3D(0, 0, 0.25f));
    write("morph/pout.bin", WriteMorphFixture("arm", deltas, deltas));
    Ref<CModelResource> model = load("arm.glb");
    ASSERT_TRUE(model);

    ASSERT_EQ(model->loadMotion("motion/bend.anm"), 0);
    ASSERT_EQ(model->motions().size(), 2u);
    const NamedMotion& bend = *model->motions()[1];
    EXPECT_EQ(bend.name, "bend");
    EXPECT_EQ(bend.clip.frameRate, 24.0f);
    EXPECT_EQ(bend.clip.frameCount, 10u);
    ASSERT_EQ(bend.clip.tracks.size(), 1u);
    EXPECT_EQ(bend.clip.tracks[0].translations[1].frame, 4.5f);
    EXPECT_EQ(bend.clip.tracks[0].translations[1].value, Vector3D(1, 2, 0));
    // A 45 degree turn about z is stored as a quaternion whose z is the sine of half the angle:
    // sin(22.5 degrees), about 0.3827.
    EXPECT_NEAR(bend.clip.tracks[0].rotations[1].value.z, std::sin(22.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_EQ(bend.clip.tracks[0].scales[0].value, Vector3D(1, 2, 1));

    ASSERT_EQ(model->loadMorph(1, "pout", "morph/pout.bin"), 0);
    EXPECT_EQ(morphNames(*model->meshes()[0]), (std::vector<std::string>{"smile", "frown", "pout"}));
    // The morph file's normal deltas are read too: vertex 5's z is the written 0.25.
    EXPECT_EQ(model->meshes()[0]->morphs[2].normals[5].z, 0.25f);
    // The same file loaded with 2 as the first argument in place of 1 is refused.
    EXPECT_LT(model->loadMorph(2, "pout", "morph/pout.bin"), 0);
    // eraseMorph also removes a target that came with the model, here "smile" on "arm".
    ASSERT_EQ(model->eraseMorph("smile", "arm"), 0);
    EXPECT_EQ(morphNames(*model->meshes()[0]), (std::vector<std::string>{"frown", "pout"}));
    // clearMorph takes back what morph files added; the model's own targets stay.
    ASSERT_EQ(model->clearMorph(nullptr), 0);
    EXPECT_EQ(morphNames(*model->meshes()[0]), (std::vector<std::string>{"frown"}));

    // Erasing the loaded motion leaves only "wave"; erasing it a second time fails because the
    // name is gone.
    ASSERT_EQ(model->eraseMotion("bend"), 0);
    EXPECT_EQ(model->motions().size(), 1u);
    EXPECT_LT(model->eraseMotion("bend"), 0);
}

// Cut or bit-flipped motion and morph files must fail without adding a motion or changing the
// first mesh.
TEST_F(ModelResourceTest, BrokenMotionAndMorphFilesChangeNothing)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    const std::vector<uint8_t> motion =
        WriteMotionFixture(30.0f, 5, {{"lower", {{0.0f, {0, 1, 0}}, {4.0f, {0, 2, 0}}}, {}, {}}});
    std::vector<Vector3D> deltas(18, Vector3D(0.5f, 0, 0));
    const std::vector<uint8_t> morph = WriteMorphFixture("arm", deltas, deltas);
    Ref<CModelResource> model = load("arm.glb");
    ASSERT_TRUE(model);
    // The first mesh's value taken before any failed load, compared at the end to show that no
    // failed morph replaced it.
    const auto meshBefore = model->meshes()[0];
    // Cuts at 0, 3 and 17 bytes and one byte short of the whole file; folder_.write keeps these
    // out of the written_ record.
    for (size_t cut : {size_t(0), size_t(3), size_t(17), motion.size() - 1})
    {
        folder_.write("cut.anm", std::vector<uint8_t>(motion.begin(), motion.begin() + long(cut)));
        EXPECT_LT(model->loadMotion("cut.anm"), 0) << cut;
    }
    // Flips that break a rule: magic, version, the rate's sign, a track count past the file, the name length.
    for (size_t at : {size_t(0), size_t(4), size_t(11), size_t(16), size_t(20)})
    {
        // Flipping the top bit of each listed byte breaks the rule named above it.
        std::vector<uint8_t> flipped = motion;
        flipped[at] ^= 0x80;
        write("flip.anm", flipped);
        EXPECT_LT(model->loadMotion("flip.anm"), 0) << at;
    }
    // Morph cuts at 8 bytes, half the file and one byte short of the whole.
    for (size_t cut : {size_t(8), morph.size() / 2, morph.size() - 1})
    {
        folder_.write("cut.bin", std::vector<uint8_t>(morph.begin(), morph.begin() + long(cut)));
        EXPECT_LT(model->loadMorph(1, "cut", "cut.bin"), 0) << cut;
    }
    // Flips of the magic, the version, the name's length, the name (no mesh of it) and the vertex count.
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(13), size_t(15)})
    {
        std::vector<uint8_t> flipped = morph;
        flipped[at] ^= 0x40;
        write("flip.bin", flipped);
        EXPECT_LT(model->loadMorph(1, "flip", "flip.bin"), 0) << at;
    }
    // A morph for a mesh of another vertex count, or of a mesh the model lacks.
    write("short.bin", WriteMorphFixture("arm", {{1, 0, 0}}, {{0, 0, 0}}));
    write("other.bin", WriteMorphFixture("leg", deltas, deltas));
    EXPECT_LT(model->loadMorph(1, "short", "short.bin"), 0);
    EXPECT_LT(model->loadMorph(1, "other", "other.bin"), 0);
    // Still only the model's own motion, "wave".
    EXPECT_EQ(model->motions().size(), 1u);
    EXPECT_EQ(model->meshes()[0], meshBefore);
}

// Morph files are taken up to a bound, past which the next is refused, named with the bound: the model's
// budget by what its morphs hold (four fit on a large mesh), or the most targets a mesh holds. A morph loaded
// again in place of one takes no more, and an erased one gives its room back. A target's deltas are made
// once, whatever is loaded after it, and a second model of the file is not touched.
TEST_F(ModelResourceTest, MorphFilesAreTakenUpToTheModelsBounds)
{
    // One case for each bound: how many vertices the mesh has, how many morphs fit, the text the
    // refusal must contain, and the file used.
    struct Case
    {
        // A morph takes 56 bytes a vertex (its deltas and their upload), the mesh 28.
        size_t vertices;
        size_t fit;
        const char* bound;
        // A file of its own: a file's refusal is said once.
        const char* file;
    };
    // With 999999 vertices, the mesh takes 28 x 999999 = 27999972 bytes and each morph 55999944;
    // four morphs make 251999748 bytes, under 256 MiB (268435456), and a fifth would make
    // 307999692. With 3 vertices the bytes never bind, so the count of targets is the bound.
    const Case cases[] = {{999999, 4, "256 MiB", "face.mph"},
                          {3, size_t(MaxMeshMorphTargets), "1024 morph targets", "eyes.mph"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bound);
        // Two resources of one mesh file; only model takes morphs, and other is checked at the
        // end.
        write("mesh.glb", SharedMeshGlb(int(c.vertices), 1));
        write(c.file, WriteMorphFixture("node0", std::vector<Vector3D>(c.vertices, Vector3D(0, 0.5f, 0)), {}));
        Ref<CModelResource> model = load("mesh.glb"), other = load("mesh.glb");
        ASSERT_TRUE(model && other);
        std::vector<std::string> names;
        // Every morph comes from the same file under a new name, so only the name separates them.
        const auto loadMorph = [&](const std::string& name) { return model->loadMorph(1, name.c_str(), c.file); };
        // Appended, not "m" + ...: the Release compiler warns falsely about the temporary's copy.
        const auto morphName = [](size_t k) { return std::string("m").append(std::to_string(k)); };
        for (size_t k = 0; k < c.fit; ++k)
        {
            names.push_back(morphName(k));
            ASSERT_EQ(loadMorph(names.back()), 0) << names.back();
        }
        // The deltas of the second target, m1, are taken here; after m0 is reloaded below, m1
        // becomes the first target.
        const Vector3D* deltas = model->meshes()[0]->morphs[1].positions.data();

        const std::string past = morphName(c.fit);
        ::testing::internal::CaptureStderr();
        // One past the bound is refused with -1; its message names the file in quotes and the
        // bound, and the list of targets is unchanged.
        EXPECT_EQ(loadMorph(past), -1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("\"") + c.file + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(c.bound), std::string::npos) << said;
        EXPECT_EQ(morphNames(*model->meshes()[0]), names);

        // Loading m0 again, at the bound, succeeds: it takes no more room, and the reloaded target
        // moves to the end of the list, which the rotate mirrors.
        ASSERT_EQ(loadMorph("m0"), 0);
        std::rotate(names.begin(), names.begin() + 1, names.end());
        // Erasing m2 gives its room back, so the target refused above now fits.
        ASSERT_EQ(model->eraseMorph("m2", nullptr), 0);
        std::erase(names, "m2");
        ASSERT_EQ(loadMorph(past), 0);
        names.push_back(past);
        EXPECT_EQ(morphNames(*model->meshes()[0]), names);
        const ModelMesh& mesh = *model->meshes()[0];
        // m1's deltas are still at the address taken before, so the later loads did not make them
        // again.
        EXPECT_EQ(mesh.morphs[0].positions.data(), deltas);
        // The last vertex of the newest target holds the file's delta.
        EXPECT_EQ(mesh.morphs.back().positions[c.vertices - 1], Vector3D(0, 0.5f, 0));
        // The second resource of the same file has no morph targets.
        EXPECT_TRUE(other->meshes()[0]->morphs.empty());
    }
}

// A file's meshes added to a model take the model's budgets, not budgets of their own (the budget of bytes,
// which morphs fill more cheaply, is tested with them above). In each case the model and a first file fit
// together; a second file would pass the budget and is refused, named with it, before its pictures are
// decoded; once the first file's meshes are erased, the second fits.
TEST(ModelBudgetTest, AddedMeshesShareTheModelsBudgets)
{
    // A picture whose header declares side x side: the textures here only take that size.
    const auto picture = [](int side) {
        std::vector<uint8_t> png = PngOfOneColour(16);
        DeclarePngSize(png, uint32_t(side), uint32_t(side));
        return png;
    };
    struct Case
    {
        const char* budget;
        // The model's own file (0), the first (1) and the second (2).
        std::function<std::vector<uint8_t>(int)> file;
    };
    // Each case's closure makes the three files. For bytes, the model's and the first file's
    // 8192-side pictures fit together, and the second file's 1024-side picture still passes the
    // budget. For corners, each file is made with 6000000: two come to 12000000, three to
    // 18000000, past 16777216.
    const Case cases[] = {
        {"512 MiB", [&](int k) { return TexturedGlbOf(picture(k == 2 ? 1024 : 8192), 1); }},
        {"16777216 triangle corners", [](int) { return CornersGlb(6000000); }},
    };
    // The names the three resources are loaded under, which become their file names in the model.
    const char* names[] = {"model.glb", "first.glb", "second.glb"};
    // Every call of the decoder below appends the name it was given, so the log shows which files'
    // pictures were decoded.
    std::string decoded;
    // Stands in for image decoding: it reads only the size the header declares and makes a 1 x 1
    // fake texture reporting that size. A header it cannot read gives an empty texture.
    const auto sized = [&](std::span<const uint8_t> bytes, const std::string& name) {
        decoded += name + "\n";
        int width = 0, height = 0;
        if (!DeclaredImageSize(bytes.data(), bytes.size(), width, height))
            return Ref<ITexture>();
        auto texture = Ref<FakeTexture>::adopt(new FakeTexture(name, 1, 1));
        texture->size[0] = width, texture->size[1] = height;
        return Ref<ITexture>(texture.get());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.budget);
        decoded.clear();
        Ref<CModelResource> files[3];
        for (int k = 0; k < 3; ++k)
        {
            // The file reader ignores the path asked for and hands back file k's bytes; the comma
            // expression makes it return true.
            const auto made = [&c, k](const std::string&, std::vector<uint8_t>& out) { return out = c.file(k), true; };
            // Loading through CModelResource::load with the two callbacks, without a device or a
            // file system.
            files[k] = Ref<CModelResource>::adopt(CModelResource::load(names[k], made, sized));
            ASSERT_TRUE(files[k]) << names[k];
        }
        std::string said;
        // Refusals are reported through this callback as "file: why", so the file's name and the
        // budget can be searched for.
        files[0]->setFailureReport([&](const std::string& file, const std::string& why) { said += file + ": " + why; });
        ASSERT_EQ(files[0]->addMesh(files[1].get()), 0);
        // The second file is refused whole: it adds no meshes, and the log shows its picture was
        // never decoded.
        EXPECT_EQ(files[0]->addMesh(files[2].get()), -1);
        EXPECT_EQ(files[0]->getFileMeshCount("second.glb"), 0);
        EXPECT_NE(said.find("second.glb: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.budget), std::string::npos) << said;
        EXPECT_EQ(decoded.find("second.glb"), std::string::npos) << decoded;
        // Erasing the first file's meshes frees their share of the budget, so the second file now
        // fits.
        ASSERT_EQ(files[0]->eraseMesh("first.glb", nullptr), 0);
        EXPECT_EQ(files[0]->addMesh(files[2].get()), 0) << said;
    }
}

// Every cut glb, byte by byte up to 64 bytes and then in steps of 97, must fail to load.
TEST_F(ModelResourceTest, TruncatedOrFlippedGlbGivesNull)
{
    const std::vector<uint8_t> glb = WriteModelFixture(ArmFixture());
    ASSERT_FALSE(glb.empty());
    for (size_t cut = 0; cut < glb.size(); cut += cut < 64 ? 1 : 97)
    {
        folder_.write("cut.glb", std::vector<uint8_t>(glb.begin(), glb.begin() + long(cut)));
        ASSERT_FALSE(load("cut.glb")) << cut;
    }
    // The container's framing and the JSON's structure: every flip there is refused.
    const uint32_t jsonLength = uint32_t(glb[12]) | uint32_t(glb[13]) << 8 | uint32_t(glb[14]) << 16;
    // By the glb layout these are the magic, the version, the total length, the JSON chunk's
    // length and type, its first and last text bytes, and the binary chunk's length and type.
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(16), size_t(20), size_t(20 + jsonLength - 1),
                      size_t(20 + jsonLength), size_t(20 + jsonLength + 4)})
    {
        std::vector<uint8_t> flipped = glb;
        flipped[at] ^= 0x40;
        write("flip.glb", flipped);
        EXPECT_FALSE(load("flip.glb")) << at;
    }
    // Elsewhere a flip may still leave a sound file; whatever it leaves must load or fail cleanly.
    for (size_t at = 20; at < glb.size(); at += 7)
    {
        std::vector<uint8_t> flipped = glb;
        flipped[at] ^= 0x10;
        write("flip.glb", flipped);
        load("flip.glb");
    }
}

// Files whose container and JSON are sound but whose content breaks the model's own rules.
TEST_F(ModelResourceTest, OutOfRangeContentGivesNull)
{
    // The arm's first primitive, which every case below tampers with.
    const auto primitive = [](tinygltf::Model& m) -> tinygltf::Primitive& { return m.meshes[0].primitives[0]; };
    // Points at an accessor's first byte in buffer 0, adding the view's offset and the accessor's
    // own.
    const auto bufferOf = [](tinygltf::Model& m, int accessor) {
        const tinygltf::Accessor& a = m.accessors[size_t(accessor)];
        const tinygltf::BufferView& v = m.bufferViews[size_t(a.bufferView)];
        return m.buffers[0].data.data() + v.byteOffset + a.byteOffset;
    };
    const std::vector<std::pair<const char*, std::function<void(tinygltf::Model&)>>> cases = {
        {"index past the vertices",
         [&](tinygltf::Model& m) {
             // Index 1, bytes 4 to 7 of the 32-bit indices, is set to 400, far past the arm's 18
             // vertices.
             const uint32_t big = 400;
             std::memcpy(bufferOf(m, primitive(m).indices) + 4, &big, 4);
         }},
        {"accessor longer than its view", [&](tinygltf::Model& m) { m.accessors[0].count += 1; }},
        {"image view outside its buffer", [&](tinygltf::Model& m) { m.bufferViews[0].byteLength = 1u << 30; }},
        {"vertex view outside its buffer",
         [&](tinygltf::Model& m) {
             // Moving the normals' view to 1 GiB puts it far outside the buffer.
             m.bufferViews[size_t(m.accessors[size_t(primitive(m).attributes["NORMAL"])].bufferView)].byteOffset = 1u << 30;
         }},
        {"stride smaller than an element",
         [&](tinygltf::Model& m) {
             // A stride of 4 bytes is shorter than one 12-byte position.
             m.bufferViews[size_t(m.accessors[size_t(primitive(m).attributes["POSITION"])].bufferView)].byteStride = 4;
         }},
        {"position not finite",
         [&](tinygltf::Model& m) {
             const float nan = std::nanf("");
             // Positions take 12 bytes each, so byte 16 is vertex 1's y.
             std::memcpy(bufferOf(m, primitive(m).attributes["POSITION"]) + 16, &nan, 4);
         }},
        {"weight not finite",
         [&](tinygltf::Model& m) {
             const float infinity = HUGE_VALF;
             // Weights take 16 bytes each, so byte 20 is vertex 1's second weight.
             std::memcpy(bufferOf(m, primitive(m).attributes["WEIGHTS_0"]) + 20, &infinity, 4);
         }},
        // The last elements: the checks' loops take a run in blocks and the rest one by one.
        {"last index past the vertices",
         [&](tinygltf::Model& m) {
             const uint32_t big = 400;
             const int indices = primitive(m).indices;
             // The last 32-bit index starts 4 x (count - 1) bytes in.
             std::memcpy(bufferOf(m, indices) + 4 * (m.accessors[size_t(indices)].count - 1), &big, 4);
         }},
        {"last position not finite",
         [&](tinygltf::Model& m) {
             const float nan = std::nanf("");
             const int positions = primitive(m).attributes["POSITION"];
             // 12 x count - 4 is the z of the last position.
             std::memcpy(bufferOf(m, positions) + 12 * m.accessors[size_t(positions)].count - 4, &nan, 4);
         }},
        {"last weight not finite",
         [&](tinygltf::Model& m) {
             const float nan = std::nanf("");
             const int weights = primitive(m).attributes["WEIGHTS_0"];
             // 16 x count - 4 is the fourth weight of the last vertex.
             std::memcpy(bufferOf(m, weights) + 16 * m.accessors[size_t(weights)].count - 4, &nan, 4);
         }},
        {"joint past the skin",
         [&](tinygltf::Model& m) {
             // Joint 9 in the first vertex's first 16-bit joint slot, past the skin's two joints.
             const uint16_t joint = 9;
             std::memcpy(bufferOf(m, primitive(m).attributes["JOINTS_0"]), &joint, 2);
         }},
        {"skin joint not a node", [&](tinygltf::Model& m) { m.skins[0].joints[1] = 40; }},
        {"inverse bind matrices short", [&](tinygltf::Model& m) { m.accessors[size_t(m.skins[0].inverseBindMatrices)].count = 1; }},
        {"node cycle", [&](tinygltf::Model& m) { m.nodes[2].children.push_back(0); }},
        {"child taken twice", [&](tinygltf::Model& m) { m.nodes[3].children.push_back(2); }},
        {"mesh out of range", [&](tinygltf::Model& m) { m.nodes[3].mesh = 12; }},
        {"material out of range", [&](tinygltf::Model& m) { primitive(m).material = 12; }},
        {"positions of the wrong type", [&](tinygltf::Model& m) { m.accessors[size_t(primitive(m).attributes["POSITION"])].type = TINYGLTF_TYPE_VEC2; }},
        {"morph target of another length",
         [&](tinygltf::Model& m) { m.accessors[size_t(primitive(m).targets[0]["POSITION"])].count -= 1; }},
        {"animation keys without values", [&](tinygltf::Model& m) { m.accessors[size_t(m.animations[0].samplers[0].output)].count = 1; }},
        {"animation on a node that is not there", [&](tinygltf::Model& m) { m.animations[0].channels[0].target_node = 50; }},
        {"texture sampler out of range", [&](tinygltf::Model& m) { m.textures[0].sampler = 7; }},
        {"unknown wrap mode",
         [&](tinygltf::Model& m) {
             // A sampler with an unknown wrap value is appended and given to the texture, so the
             // texture's sampler index itself is in range.
             tinygltf::Sampler sampler;
             sampler.wrapT = 1234;
             m.samplers.push_back(sampler);
             m.textures[0].sampler = int(m.samplers.size()) - 1;
         }},
    };
    for (const auto& [name, tamper] : cases)
    {
        SCOPED_TRACE(name);
        write("bad.glb", WriteModelFixture(ArmFixture(), tamper));
        EXPECT_FALSE(load("bad.glb"));
    }
    // The same tamper path with an edit that does nothing must load, so the failures above come
    // from the edits.
    write("good.glb", WriteModelFixture(ArmFixture(), [](tinygltf::Model&) {}));
    EXPECT_TRUE(load("good.glb"));
}

// The same vertex up to the rounding of normalised texture coordinates and weights.
::testing::AssertionResult sameVertex(const ModelVertex& a, const ModelVertex& b)
{
    // Positions, normals and joints must match exactly; coordinates may differ by 1e-4 and weights
    // by 1e-6, for the rounding of normalised formats.
    bool same = a.position == b.position && a.normal == b.normal && std::fabs(a.u - b.u) <= 1e-4f &&
                std::fabs(a.v - b.v) <= 1e-4f;
    for (int k = 0; k < 4; ++k)
        same = same && a.joints[k] == b.joints[k] && std::fabs(a.weights[k] - b.weights[k]) <= 1e-6f;
    if (same)
        return ::testing::AssertionSuccess();
    // A failure message prints each vertex's position, normal and coordinates.
    const auto text = [](const ModelVertex& v) {
        std::ostringstream out;
        out << "position " << v.position.x << " " << v.position.y << " " << v.position.z << ", normal " << v.normal.x
            << " " << v.normal.y << " " << v.normal.z << ", uv " << v.u << " " << v.v;
        return out.str();
    };
    return ::testing::AssertionFailure() << text(a) << " against " << text(b);
}

// Four bytes from at, read as a little-endian 32-bit value.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A glb's JSON text and binary chunk changed by edit, then framed again (the text padded with spaces).
std::vector<uint8_t> Reframed(const std::vector<uint8_t>& glb,
                              const std::function<void(std::string& json, std::vector<uint8_t>& binary)>& edit)
{
    // The JSON text starts at byte 20, after the 12-byte header and the chunk's 8-byte header; the
    // binary chunk's data starts 8 bytes after the text.
    const size_t jsonLength = Le32(glb, 12);
    std::string json(glb.begin() + 20, glb.begin() + 20 + long(jsonLength));
    std::vector<uint8_t> binary;
    if (glb.size() > 20 + jsonLength)
        binary.assign(glb.begin() + 28 + long(jsonLength), glb.end());
    edit(json, binary);
    // Both chunks are padded to a multiple of four, the text with spaces and the binary with
    // zeros, as the glb layout requires.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    binary.resize((binary.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> out;
    const auto put32 = [&](size_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(v >> (8 * k)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    put32(2);
    // The total length counts the 12-byte header, the text chunk's 8-byte header and text, and,
    // when there is binary data, its 8-byte header and data. A 1000-byte text and 256 bytes of
    // binary make 1284.
    put32(12 + 8 + json.size() + (binary.empty() ? 0 : 8 + binary.size()));
    put32(json.size());
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), json.begin(), json.end());
    if (!binary.empty())
    {
        put32(binary.size());
        out.insert(out.end(), {'B', 'I', 'N', '\0'});
        out.insert(out.end(), binary.begin(), binary.end());
    }
    return out;
}

// Replaces the first from in text by to; false when text has no from.
bool Replace(std::string& text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced.
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// The buffer view that holds the first primitive's named attribute in the first mesh.
int ViewOf(tinygltf::Model& m, const char* attribute)
{
    return m.accessors[size_t(m.meshes[0].primitives[0].attributes[attribute])].bufferView;
}

// The binary chunk may run on past its buffer: what lies past the buffer's byteLength is none of it. A chunk
// shorter than its buffer is refused, as the parser refuses it.
TEST_F(ModelResourceTest, ABufferInTheBinaryChunkEndsAtItsLength)
{
    // Sixty-four zero bytes past the buffer's byteLength are ignored, so the file loads.
    const auto longer = [](std::string&, std::vector<uint8_t>& binary) { binary.resize(binary.size() + 64, 0); };
    write("long.glb", Reframed(WriteModelFixture(ArmFixture()), longer));
    EXPECT_TRUE(load("long.glb"));
    // A chunk 16 bytes shorter than its buffer is refused.
    const auto shorter = [](std::string&, std::vector<uint8_t>& binary) { binary.erase(binary.end() - 16, binary.end()); };
    write("short.glb", Reframed(WriteModelFixture(ArmFixture()), shorter));
    EXPECT_FALSE(load("short.glb"));
    // Places a view so that it ends 16 bytes past the buffer's length. For a 1000-byte buffer and
    // a 100-byte view, the offset is 916 and the end 1016, inside a chunk made 64 bytes longer but
    // past the buffer.
    const auto pastTheEnd = [](tinygltf::BufferView& v, const tinygltf::Model& m) {
        v.byteOffset = m.buffers[0].data.size() - v.byteLength + 16;
    };
    const std::vector<std::pair<const char*, std::function<void(tinygltf::Model&)>>> cases = {
        {"normals", [&](tinygltf::Model& m) { pastTheEnd(m.bufferViews[size_t(ViewOf(m, "NORMAL"))], m); }},
        {"image", [&](tinygltf::Model& m) { pastTheEnd(m.bufferViews[size_t(m.images[0].bufferView)], m); }},
    };
    for (const auto& [what, tamper] : cases)
    {
        // The chunk is lengthened so the bytes exist; the view must still be refused because they
        // lie past the buffer.
        write("past.glb", Reframed(WriteModelFixture(ArmFixture(), tamper), longer));
        EXPECT_FALSE(load("past.glb")) << what;
    }
}

// A second buffer (by a file's name or as a data URI) and an image by a file's name, beside the binary chunk.
TEST_F(ModelResourceTest, BuffersAndImagesByUriLoadBesideTheBinaryChunk)
{
    write("chara/plain.glb", WriteModelFixture(ArmFixture()));
    std::vector<uint8_t> normals, png;
    // The normals move into a second buffer at offset 0, and the image's bytes are copied out. The
    // second buffer's data URI is the one the edits below look for.
    const std::vector<uint8_t> glb = WriteModelFixture(ArmFixture(), [&](tinygltf::Model& m) {
        tinygltf::BufferView& view = m.bufferViews[size_t(ViewOf(m, "NORMAL"))];
        const auto from = m.buffers[0].data.begin() + long(view.byteOffset);
        normals.assign(from, from + long(view.byteLength));
        tinygltf::Buffer second;
        second.data = normals;
        m.buffers.push_back(second);
        view.buffer = 1, view.byteOffset = 0;
        const tinygltf::BufferView& image = m.bufferViews[size_t(m.images[0].bufferView)];
        png.assign(m.buffers[0].data.begin() + long(image.byteOffset),
                   m.buffers[0].data.begin() + long(image.byteOffset + image.byteLength));
    });
    // Replaces the image's bufferView and mimeType with a uri naming "skin.png"; the match depends
    // on the writer putting these keys first, in this order.
    const auto byName = [](std::string& json, std::vector<uint8_t>&) {
        ASSERT_TRUE(Replace(json, "{\"bufferView\":0,\"mimeType\":\"image/png\"", "{\"uri\":\"skin.png\""));
    };
    // data.glb keeps the second buffer as a data URI; files.glb names it as a file relative to
    // "chara", and both name the image as a file.
    write("chara/data.glb", Reframed(glb, byName));
    write("chara/files.glb", Reframed(glb, [&](std::string& json, std::vector<uint8_t>& binary) {
              const size_t uri = json.find("data:application/octet-stream;base64,");
              ASSERT_NE(uri, std::string::npos);
              json.replace(uri, json.find('"', uri) - uri, "parts/normals.bin");
              byName(json, binary);
          }));
    write("chara/parts/normals.bin", normals);
    write("chara/skin.png", png);
    // Written with folder_.write, so it is not recorded and is loaded only before the archive is
    // made; its buffer's file was never written.
    folder_.write("chara/missing.glb", Reframed(glb, [&](std::string& json, std::vector<uint8_t>&) {
                      const size_t uri = json.find("data:application/octet-stream;base64,");
                      ASSERT_NE(uri, std::string::npos);
                      json.replace(uri, json.find('"', uri) - uri, "parts/missing.bin");
                  }));
    EXPECT_FALSE(load("chara/missing.glb")) << "a buffer whose file is not there";
    for (bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "archive" : "folder");
        if (archive)
            useArchive();
        Ref<CModelResource> plain = load("chara/plain.glb");
        ASSERT_TRUE(plain);
        // Each variant must read vertex for vertex as the plain file and keep its texture, 2
        // texels wide.
        for (const char* path : {"chara/data.glb", "chara/files.glb"})
        {
            SCOPED_TRACE(path);
            Ref<CModelResource> model = load(path);
            ASSERT_TRUE(model);
            const ModelMesh& arm = *model->meshes()[0];
            const ModelMesh& expected = *plain->meshes()[0];
            ASSERT_EQ(arm.vertices.size(), expected.vertices.size());
            for (size_t i = 0; i < arm.vertices.size(); ++i)
                ASSERT_TRUE(sameVertex(arm.vertices[i], expected.vertices[i])) << i;
            const MaterialState& skin = arm.materials[0].state;
            ASSERT_TRUE(skin.diffuseTexture);
            EXPECT_EQ(skin.diffuseTexture->getSize()[0], 2);
        }
    }
}

// Texts a plain scan does not read go to the parser as they stand and load the same.
TEST_F(ModelResourceTest, JsonTextsOfEveryShapeLoadTheSame)
{
    const std::vector<uint8_t> glb = WriteModelFixture(ArmFixture());
    write("plain.glb", glb);
    Ref<CModelResource> plain = load("plain.glb");
    ASSERT_TRUE(plain);
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
        {"escaped key",
         [](std::string& json) {
             ASSERT_TRUE(Replace(json, "\"buffers\":[{\"byteLength\"", "\"buffers\":[{\"byte\\u004Cength\""));
         }},
        {"spaced", [](std::string& json) { ASSERT_TRUE(Replace(json, "\"buffers\":[{", "\"buffers\" :\n [ {  ")); }},
        {"the key inside a string",
         [](std::string& json) {
             ASSERT_TRUE(Replace(json, "\"buffers\":[{", "\"buffers\":[{\"name\":\"\\\"byteLength\\\":1,\\\\\","));
         }},
    };
    for (const auto& [what, edit] : cases)
    {
        SCOPED_TRACE(what);
        // Each edit changes only the text; the binary chunk is passed through unchanged.
        write("edited.glb",
              Reframed(glb, [&edit = edit](std::string& json, std::vector<uint8_t>&) { edit(json); }));
        Ref<CModelResource> model = load("edited.glb");
        ASSERT_TRUE(model);
        ASSERT_EQ(model->meshes().size(), plain->meshes().size());
        // Every mesh must match the plain load: vertex count, each vertex and every index.
        for (size_t m = 0; m < plain->meshes().size(); ++m)
        {
            const ModelMesh& mesh = *model->meshes()[m];
            const ModelMesh& expected = *plain->meshes()[m];
            ASSERT_EQ(mesh.vertices.size(), expected.vertices.size());
            for (size_t i = 0; i < mesh.vertices.size(); ++i)
                ASSERT_TRUE(sameVertex(mesh.vertices[i], expected.vertices[i])) << i;
            EXPECT_EQ(mesh.indices.widened(), expected.indices.widened());
        }
        EXPECT_TRUE(model->meshes()[0]->materials[0].state.diffuseTexture);
    }
}

TEST_F(ModelResourceTest, NarrowAndInterleavedAccessorsReadAsTheirFloatOriginals)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    Ref<CModelResource> original = load("arm.glb");
    ASSERT_TRUE(original);
    const ModelMesh& expected = *original->meshes()[0];
    const std::vector<std::pair<const char*, std::function<void(NarrowAccessors&)>>> cases = {
        {"16-bit indices", [](NarrowAccessors& n) { n.retype("", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, false); }},
        {"8-bit indices", [](NarrowAccessors& n) { n.retype("", TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, false); }},
        {"16-bit indices four bytes apart",
         [](NarrowAccessors& n) { n.retype("", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, false, 4); }},
        {"8-bit joints",
         [](NarrowAccessors& n) { n.retype("JOINTS_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, false); }},
        {"32-bit joints",
         [](NarrowAccessors& n) { n.retype("JOINTS_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, false); }},
        {"normalised 8-bit weights",
         [](NarrowAccessors& n) { n.retype("WEIGHTS_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, true); }},
        {"normalised 16-bit texture coordinates",
         [](NarrowAccessors& n) { n.retype("TEXCOORD_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, true); }},
        {"interleaved positions and normals",
         [](NarrowAccessors& n) {
             // Positions padded to 20 bytes each (12 of data and 8 spare) and normals to 16 (12
             // and 4).
             n.retype("POSITION", TINYGLTF_COMPONENT_TYPE_FLOAT, false, 20);
             n.retype("NORMAL", TINYGLTF_COMPONENT_TYPE_FLOAT, false, 16);
         }},
        {"positions off their alignment",
         [](NarrowAccessors& n) { n.retype("POSITION", TINYGLTF_COMPONENT_TYPE_FLOAT, false, 0, 2); }},
        {"everything at once",
         [](NarrowAccessors& n) {
             n.retype("", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, false);
             n.retype("JOINTS_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, false, 8);
             n.retype("WEIGHTS_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, true, 12);
             n.retype("POSITION", TINYGLTF_COMPONENT_TYPE_FLOAT, false, 24);
         }},
    };
    // Each case rewrites the first primitive before writing, and the result must read as the float
    // original: indices, every vertex, and the mesh's low and high.
    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE(name);
        write("narrow.glb", WriteModelFixture(ArmFixture(), [&change = change](tinygltf::Model& m) {
                  NarrowAccessors n(m);
                  change(n);
              }));
        Ref<CModelResource> model = load("narrow.glb");
        ASSERT_TRUE(model);
        const ModelMesh& mesh = *model->meshes()[0];
        EXPECT_EQ(mesh.indices.widened(), expected.indices.widened());
        ASSERT_EQ(mesh.vertices.size(), expected.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i)
            ASSERT_TRUE(sameVertex(mesh.vertices[i], expected.vertices[i])) << i;
        EXPECT_EQ(mesh.low, expected.low);
        EXPECT_EQ(mesh.high, expected.high);
    }
    // A number that is not finite in an interleaved accessor is found as in a packed one.
    write("narrow.glb", WriteModelFixture(ArmFixture(), [](tinygltf::Model& m) {
              // Positions padded to 16 bytes each, in the view taken here as the last one. Byte 16
              // x 15 + 8 is vertex 15's z.
              NarrowAccessors(m).retype("POSITION", TINYGLTF_COMPONENT_TYPE_FLOAT, false, 16);
              const tinygltf::BufferView& view = m.bufferViews.back();
              const float nan = std::nanf("");
              std::memcpy(m.buffers[0].data.data() + view.byteOffset + 16 * 15 + 8, &nan, 4);
          }));
    EXPECT_FALSE(load("narrow.glb"));
}

TEST_F(ModelResourceTest, PrimitivesWithAccessorsOfTheirOwnReadAsOneMesh)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    Ref<CModelResource> original = load("arm.glb");
    ASSERT_TRUE(original);
    const ModelMesh& expected = *original->meshes()[0];
    write("split.glb",
          WriteModelFixture(ArmFixture(), [](tinygltf::Model& m) { NarrowAccessors(m).splitWithOwnAccessors(); }));
    Ref<CModelResource> model = load("split.glb");
    ASSERT_TRUE(model);
    const ModelMesh& mesh = *model->meshes()[0];
    // Each primitive has vertices of its own, the second's after the first's; every corner is the same.
    const size_t n = expected.vertices.size();
    ASSERT_EQ(mesh.vertices.size(), 2 * n);
    ASSERT_EQ(mesh.indices.size(), expected.indices.size());
    EXPECT_LT(mesh.indices[0], n);
    EXPECT_GE(mesh.indices[mesh.indices.size() - 1], n);
    ASSERT_EQ(mesh.morphs.size(), expected.morphs.size());
    // Each corner reaches a vertex equal to the original's, and the same delta in every morph
    // target.
    for (size_t i = 0; i < mesh.indices.size(); ++i)
    {
        const uint32_t at = mesh.indices[i], was = expected.indices[i];
        ASSERT_TRUE(sameVertex(mesh.vertices[at], expected.vertices[was])) << i;
        for (size_t t = 0; t < mesh.morphs.size(); ++t)
            ASSERT_EQ(mesh.morphs[t].positions[at], expected.morphs[t].positions[was]) << i;
    }
    EXPECT_EQ(mesh.low, expected.low);
    EXPECT_EQ(mesh.high, expected.high);
}

TEST_F(ModelResourceTest, AnImageThatDoesNotDecodeLeavesTheSlotEmpty)
{
    // The tamper changes byte 1 of the image's bytes.
    write("arm.glb", WriteModelFixture(ArmFixture(), [](tinygltf::Model& m) {
              const tinygltf::BufferView& v = m.bufferViews[size_t(m.images[0].bufferView)];
              m.buffers[0].data[v.byteOffset + 1] = 'X'; // no longer a PNG signature
          }));
    // The model still loads, with no texture in the slot and the diffuse map off.
    Ref<CModelResource> model = load("arm.glb");
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->meshes()[0]->materials[0].state.diffuseTexture);
    EXPECT_EQ(model->meshes()[0]->materials[0].state.diffuseMap.enable, 0);
}

TEST_F(ModelResourceTest, ResourceMaterialSettingsMatchByMeshMaterialAndFile)
{
    write("arm.glb", WriteModelFixture(ArmFixture()));
    Ref<CModelResource> model = load("arm.glb");
    ASSERT_TRUE(model);
    DiffuseColorParam blue;
    blue.color = {0, 0, 1, 1};
    // A null material name sets every material of "hat". The arm's skin already had blue 1, being
    // white, and keeps it.
    ASSERT_EQ(model->setMaterialDiffuseColor("hat", nullptr, &blue), 0);
    EXPECT_EQ(model->meshes()[1]->materials[0].state.diffuseColor.color.b, 1.0f);
    EXPECT_EQ(model->meshes()[0]->materials[0].state.diffuseColor.color.b, 1.0f); // white before, unchanged
    // Hides "cloth" in all of arm.glb's meshes, which getMaterialVisible then reports for the hat.
    ASSERT_EQ(model->setMaterialVisibleIn("arm.glb", nullptr, "cloth", 0), 0);
    int visible = -1;
    ASSERT_EQ(model->getMaterialVisible(nullptr, "hat", "cloth", &visible), 0);
    EXPECT_EQ(visible, 0);
    // Negative answers for a file that is not in the model, a mesh that is not there, and a null
    // parameter.
    EXPECT_LT(model->setMaterialVisibleIn("cape.glb", nullptr, nullptr, 0), 0);
    EXPECT_LT(model->setMaterialCullMode("leg", nullptr, 0), 0);
    EXPECT_LT(model->setMaterialDiffuseColor(nullptr, nullptr, nullptr), 0);

    // A texture set on a material is held by it.
    ITexture* texture = device_->createTexture(4, 4, 0, 0);
    // The caller's texture is set on the arm's "skin" material.
    DiffuseMapParam map;
    map.enable = 1;
    map.texture = texture;
    ASSERT_EQ(model->setMaterialDiffuseMap("arm", "skin", &map), 0);
    // After the caller's reference is released, the material still reports the texture's width of
    // 4.
    texture->release();
    EXPECT_EQ(model->meshes()[0]->materials[0].state.diffuseTexture->getSize()[0], 4);
}

TEST_F(ModelResourceTest, AuxiliaryDoesNothing)
{
    // The auxiliary, created with 1000, answers 0 to prepare and to commit, and is released by the
    // test.
    IModelAuxiliary* auxiliary = device_->createModelAuxiliary(1000);
    ASSERT_NE(auxiliary, nullptr);
    EXPECT_EQ(auxiliary->prepare(), 0);
    EXPECT_EQ(auxiliary->commit(), 0);
    auxiliary->release();
}

} // namespace
} // namespace OrvaneTest
