// The glTF reader over files as exporters write them: the text container with its data in data URIs, sparse
// and quantised accessors, flat normals, texture transforms and emissive strength, morph weights, required
// extensions. The format's public samples are read as they stand.

#include "ModelFixtures.h"

#include "scene/GltfModelReader.h"
#include "support/HostileFiles.h"

#include <kavro/ImageCodec.h>
#include <kavro/Limits.h>

#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

std::vector<uint8_t> Sample(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(ORVANE_GLTF_SAMPLES) / name / (name + ".gltf");
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads bytes as a model file; false with the reason in error. Files it refers to come from files.
bool Read(std::vector<uint8_t> bytes, ModelContents& out, std::string* error = nullptr,
          const std::map<std::string, std::vector<uint8_t>>& files = {})
{
    const ModelFileReader reader = [&](const std::string& path, std::vector<uint8_t>& data)
    {
        const auto found = files.find(path);
        if (found == files.end()) return false;
        data = found->second;
        return true;
    };
    return ReadGltfModel(ModelBytes(std::move(bytes)), "", "model.gltf", reader, out, error);
}

std::vector<uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A glTF binary file with the first from in its JSON text replaced by to.
std::vector<uint8_t> WithJsonReplaced(const std::vector<uint8_t>& glb, const std::string& from, const std::string& to)
{
    const size_t jsonSize = size_t(glb[12]) | size_t(glb[13]) << 8 | size_t(glb[14]) << 16 | size_t(glb[15]) << 24;
    std::string json(glb.begin() + 20, glb.begin() + 20 + long(jsonSize));
    const size_t at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        json.replace(at, from.size(), to);
    const size_t binary = 20 + jsonSize + 8;
    return GlbOf(json, binary < glb.size() ? std::vector<uint8_t>(glb.begin() + long(binary), glb.end())
                                           : std::vector<uint8_t>());
}

void ExpectSameVertices(const ModelVertices& a, const ModelVertices& b, float tolerance = 1e-6f)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        const ModelVertex x = a[i], y = b[i];
        ASSERT_NEAR(x.position.x, y.position.x, tolerance) << i;
        ASSERT_NEAR(x.position.y, y.position.y, tolerance) << i;
        ASSERT_NEAR(x.position.z, y.position.z, tolerance) << i;
        ASSERT_NEAR(x.normal.x, y.normal.x, 1.0f / 127.0f) << i;
        ASSERT_NEAR(x.normal.y, y.normal.y, 1.0f / 127.0f) << i;
        ASSERT_NEAR(x.normal.z, y.normal.z, 1.0f / 127.0f) << i;
        ASSERT_NEAR(x.u, y.u, 1.0f / 65535.0f) << i;
        ASSERT_NEAR(x.v, y.v, 1.0f / 65535.0f) << i;
    }
}

TEST(GltfModelReaderTest, TextFileWithDataUrisReadsAsItsBinaryTwin)
{
    const ModelFixture fixture = ArmFixture();
    ModelContents binary, text;
    std::string error;
    ASSERT_TRUE(Read(WriteModelFixture(fixture), binary));
    // As some editors save it: after a byte-order mark.
    std::vector<uint8_t> marked = {0xEF, 0xBB, 0xBF};
    const std::vector<uint8_t> json = WriteModelFixtureText(fixture);
    marked.insert(marked.end(), json.begin(), json.end());
    ASSERT_TRUE(Read(marked, text, &error)) << error;
    ASSERT_EQ(text.frames.size(), binary.frames.size());
    for (size_t f = 0; f < text.frames.size(); ++f)
        EXPECT_EQ(text.frames[f].name, binary.frames[f].name);
    ASSERT_EQ(text.meshes.size(), binary.meshes.size());
    for (size_t m = 0; m < text.meshes.size(); ++m)
    {
        ExpectSameVertices(text.meshes[m]->vertices, binary.meshes[m]->vertices);
        EXPECT_EQ(text.meshes[m]->indices.widened(), binary.meshes[m]->indices.widened());
        EXPECT_EQ(text.meshes[m]->morphs.size(), binary.meshes[m]->morphs.size());
    }
    ASSERT_EQ(text.motions.size(), 1u);
    EXPECT_EQ(text.motions[0].clip.tracks.size(), binary.motions[0].clip.tracks.size());
    ASSERT_EQ(text.images.size(), 1u);
    const auto a = ModelImageBytes(text, text.images[0]), b = ModelImageBytes(binary, binary.images[0]);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Three positions of the plane replaced by the accessor's sparse values; a sparse part that reaches outside
// its data or names its elements out of order is refused.
TEST(GltfModelReaderTest, SparseAccessorsReplaceTheirElementsAndBrokenOnesAreRefused)
{
    ModelContents sample;
    std::string error;
    ASSERT_TRUE(Read(Sample("SimpleSparseAccessor"), sample, &error)) << error;
    // Without normals the triangles' corners are vertices of their own: the corners land on the 14 points,
    // three of them raised.
    const ModelVertices& v = sample.meshes[0]->vertices;
    ASSERT_EQ(v.size(), 36u);
    std::set<std::pair<float, float>> corners, want;
    for (size_t i = 0; i < v.size(); ++i)
        corners.insert({v.position(i).x, v.position(i).y});
    for (int i = 0; i < 14; ++i)
        want.insert({float(i % 7), float(i / 7)});
    for (auto [from, to] : {std::pair{1.0f, 2.0f}, {3.0f, 3.0f}, {5.0f, 4.0f}})
        want.erase({from, 1.0f}), want.insert({from, to});
    EXPECT_EQ(corners, want);

    const std::vector<uint8_t> file = Sample("SimpleSparseAccessor");
    const std::string text(file.begin(), file.end());
    const std::pair<std::string, std::string> breaks[] = {
        {"\"count\" : 3,", "\"count\" : 15,"},            // more values than elements
        {"\"byteLength\" : 6\n", "\"byteLength\" : 2\n"}, // the indices' view too short
        {"\"bufferView\" : 3,\n        \"byteOffset\" : 0",
         "\"bufferView\" : 3,\n        \"byteOffset\" : 4"}, // past the view's end
    };
    for (const auto& [from, to] : breaks)
    {
        SCOPED_TRACE(to);
        std::string broken = text;
        const size_t at = broken.find(from);
        ASSERT_NE(at, std::string::npos);
        broken.replace(at, from.size(), to);
        ModelContents out;
        EXPECT_FALSE(Read({broken.begin(), broken.end()}, out, &error));
        EXPECT_NE(error.find("sparse"), std::string::npos) << error;
    }
    std::string unordered = text;
    // The indices 8, 10, 12 become 8, 12, 10.
    const std::string indices = "ACAAKAAwAAAA";
    const size_t at = unordered.find(indices);
    ASSERT_NE(at, std::string::npos);
    unordered.replace(at, indices.size(), "ACAAMAAoAAAA");
    ModelContents out;
    EXPECT_FALSE(Read({unordered.begin(), unordered.end()}, out, &error));
    EXPECT_NE(error.find("out of order"), std::string::npos) << error;
}

// An accessor without a buffer view holds zeros (here the box's texture coordinates); one whose zeros would
// take more memory than a model may is refused before anything is allocated.
TEST(GltfModelReaderTest, AccessorsWithoutABufferViewHoldZerosWithinABound)
{
    const auto withoutView = [](size_t count, int type)
    {
        return WriteModelFixture(
            BoxFixture({1, 1, 1, 1}),
            [=](tinygltf::Model& m)
            {
                tinygltf::Accessor& uv =
                    m.accessors[size_t(m.meshes[0].primitives[0].attributes["TEXCOORD_0"])];
                uv.bufferView = -1;
                if (count)
                {
                    m.accessors.push_back(uv);
                    m.accessors.back().count = count, m.accessors.back().type = type;
                    m.meshes[0].primitives[0].targets.push_back({{"POSITION", int(m.accessors.size()) - 1}});
                }
            });
    };
    ModelContents box;
    std::string error;
    ASSERT_TRUE(Read(withoutView(0, 0), box, &error)) << error;
    for (size_t i = 0; i < box.meshes[0]->vertices.size(); ++i)
        EXPECT_EQ(box.meshes[0]->vertices.uv(i).x + box.meshes[0]->vertices.uv(i).y, 0.0f) << i;
    ModelContents huge;
    EXPECT_FALSE(Read(withoutView(size_t(1) << 24, TINYGLTF_TYPE_VEC3), huge, &error));
    EXPECT_NE(error.find("memory"), std::string::npos) << error;
}

// KHR_mesh_quantization: positions as shorts, normals as normalised bytes, texture coordinates as normalised
// unsigned shorts read as the float original.
TEST(GltfModelReaderTest, QuantisedAttributesReadAsTheirFloatOriginal)
{
    const ModelFixture box = BoxFixture({1, 1, 1, 1});
    ModelContents floats, quantised;
    std::string error;
    ASSERT_TRUE(Read(WriteModelFixture(box), floats));
    ASSERT_TRUE(
        Read(WriteModelFixture(box,
                               [](tinygltf::Model& m)
                               {
                                   NarrowAccessors narrow(m);
                                   narrow.retype("POSITION", TINYGLTF_COMPONENT_TYPE_SHORT, false);
                                   narrow.retype("NORMAL", TINYGLTF_COMPONENT_TYPE_BYTE, true);
                                   narrow.retype("TEXCOORD_0", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, true);
                                   m.extensionsUsed = m.extensionsRequired = {"KHR_mesh_quantization"};
                               }),
             quantised, &error))
        << error;
    ExpectSameVertices(quantised.meshes[0]->vertices, floats.meshes[0]->vertices);
}

// A primitive without normals gets flat ones: each triangle's corners their own vertices, the normal out of
// the side the triangle winds counter-clockwise on (the library's -z for the sample facing the file's +z).
TEST(GltfModelReaderTest, MeshWithoutNormalsGetsFlatNormals)
{
    ModelContents triangle;
    ASSERT_TRUE(Read(Sample("TriangleWithoutIndices"), triangle));
    const ModelMesh& mesh = *triangle.meshes[0];
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.indices.widened(), (std::vector<uint32_t>{0, 1, 2}));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mesh.vertices.normal(i).x, 0.0f);
        EXPECT_EQ(mesh.vertices.normal(i).y, 0.0f);
        EXPECT_EQ(mesh.vertices.normal(i).z, -1.0f);
    }
    // A box written without its normals: 36 corners, each face's normal out of the box.
    ModelContents box;
    ASSERT_TRUE(Read(WriteModelFixture(BoxFixture({1, 1, 1, 1}), [](tinygltf::Model& m)
                                       { m.meshes[0].primitives[0].attributes.erase("NORMAL"); }),
                     box));
    const ModelVertices& v = box.meshes[0]->vertices;
    ASSERT_EQ(v.size(), 36u);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const Vector3D n = v.normal(i), p = v.position(i);
        EXPECT_NEAR(n.Length(), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(n.Dot(p), 1.0f, 1e-6f) << i; // on the face the normal leaves through
    }
}

// The base colour texture's KHR_texture_transform and texture coordinate set reach the material, and so does
// the emissive colour times KHR_materials_emissive_strength.
TEST(GltfModelReaderTest, TextureTransformAndEmissiveStrengthReachTheMaterial)
{
    ModelContents out;
    std::string error;
    ASSERT_TRUE(Read(
        WriteModelFixture(
            ArmFixture(),
            [](tinygltf::Model& m)
            {
                tinygltf::Material& skin = m.materials[0];
                tinygltf::Value::Object transform{
                    {"offset",
                     tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(0.5), tinygltf::Value(0.25)})},
                    {"scale",
                     tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(2.0), tinygltf::Value(3.0)})},
                    {"rotation", tinygltf::Value(1.5707963267948966)},
                    {"texCoord", tinygltf::Value(1)}};
                skin.pbrMetallicRoughness.baseColorTexture.extensions["KHR_texture_transform"] =
                    tinygltf::Value(transform);
                skin.emissiveFactor = {0.5, 0.25, 1.0};
                skin.extensions["KHR_materials_emissive_strength"] =
                    tinygltf::Value(tinygltf::Value::Object{{"emissiveStrength", tinygltf::Value(2.0)}});
                auto& prim = m.meshes[0].primitives[0];
                prim.attributes["TEXCOORD_1"] = prim.attributes["TEXCOORD_0"];
                m.extensionsRequired = {"KHR_texture_transform", "KHR_materials_emissive_strength"};
            }),
        out, &error))
        << error;
    const ModelMesh& arm = *out.meshes[0];
    const MaterialState& skin = arm.materials[0].state;
    EXPECT_EQ(skin.diffuseTexCoord, 1);
    const float want[6] = {0, -3, 0.5f, 2, 0, 0.25f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(skin.diffuseUvTransform[k], want[k], 1e-6f) << k;
    EXPECT_TRUE(arm.vertices.attribute(ModelVertices::Uv2).bytes);
    EXPECT_FLOAT_EQ(skin.emissiveColor.color.r, 1.0f);
    EXPECT_FLOAT_EQ(skin.emissiveColor.color.g, 0.5f);
    EXPECT_FLOAT_EQ(skin.emissiveColor.color.b, 2.0f);
}

// A file that requires an extension the reader does not take into account is refused with its name; one that
// only uses it loads without it.
TEST(GltfModelReaderTest, RequiredExtensionsThatAreNotReadRefuseTheFile)
{
    struct Case
    {
        std::vector<std::string> used, required;
        bool loads;
    };
    const Case cases[] = {{{"KHR_draco_mesh_compression"}, {"KHR_draco_mesh_compression"}, false},
                          {{"KHR_materials_variants"}, {}, true},
                          {{"KHR_mesh_quantization"}, {"KHR_mesh_quantization"}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.used[0]);
        ModelContents out;
        std::string error;
        const bool loaded = Read(WriteModelFixture(BoxFixture({1, 1, 1, 1}),
                                                   [&](tinygltf::Model& m)
                                                   {
                                                       m.extensionsUsed = c.used;
                                                       m.extensionsRequired = c.required;
                                                   }),
                                 out, &error);
        EXPECT_EQ(loaded, c.loads) << error;
        if (!c.loads)
        {
            EXPECT_NE(error.find(c.required[0]), std::string::npos) << error;
        }
    }
}

// The first mesh's triangles as a Draco-compressed file holds them: the indices' accessor without a buffer view,
// the primitive pointing into the compressed data.
void DracoPrimitive(tinygltf::Model& m)
{
    tinygltf::Primitive& primitive = m.meshes[0].primitives[0];
    m.accessors[size_t(primitive.indices)].bufferView = -1;
    primitive.extensions["KHR_draco_mesh_compression"] = tinygltf::Value(tinygltf::Value::Object{
        {"bufferView", tinygltf::Value(0)},
        {"attributes", tinygltf::Value(tinygltf::Value::Object{{"POSITION", tinygltf::Value(0)}})}});
    m.extensionsUsed = m.extensionsRequired = {"KHR_draco_mesh_compression"};
}

// A binary file whose second buffer is meshopt's fallback: no URI and no bytes of its own, longer than the
// binary chunk. The writer gives every buffer but the first a data URI, which is blanked out of the JSON.
std::vector<uint8_t> MeshoptFallbackGlb()
{
    std::vector<uint8_t> glb = WriteModelFixture(BoxFixture({1, 1, 1, 1}), [](tinygltf::Model& m) {
        tinygltf::Buffer fallback;
        fallback.data.assign(m.buffers[0].data.size() + 1024, 0);
        m.buffers.push_back(fallback);
        m.extensionsUsed = m.extensionsRequired = {"EXT_meshopt_compression"};
    });
    const std::string uri = ",\"uri\":\"data:application/octet-stream;base64,";
    const auto from = std::search(glb.begin(), glb.end(), uri.begin(), uri.end());
    const auto to = std::find(from + std::ptrdiff_t(uri.size()), glb.end(), uint8_t('"'));
    if (from == glb.end() || to == glb.end())
        return {};
    std::fill(from, to + 1, uint8_t(' '));
    return glb;
}

// A required extension the reader does not read is named even where the parser trips first over the data the
// extension holds.
TEST(GltfModelReaderTest, RequiredExtensionsAreNamedBeforeTheDataTheyHoldIsMissed)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* extension;
    };
    const Case cases[] = {
        {"Draco, binary", WriteModelFixture(BoxFixture({1, 1, 1, 1}), DracoPrimitive), "KHR_draco_mesh_compression"},
        {"Draco, text", WriteModelFixtureText(BoxFixture({1, 1, 1, 1}), DracoPrimitive), "KHR_draco_mesh_compression"},
        {"meshopt, binary", MeshoptFallbackGlb(), "EXT_meshopt_compression"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        ModelContents out;
        std::string error;
        EXPECT_FALSE(Read(c.file, out, &error));
        EXPECT_EQ(error, std::string("it requires the extension ") + c.extension + ", which is not read");
    }
}

// The mesh's weights are its targets' weights at rest; a weights animation keys them per target.
TEST(GltfModelReaderTest, MorphTargetsKeepTheMeshWeightsAndTheirAnimation)
{
    ModelContents out;
    std::string error;
    ASSERT_TRUE(Read(Sample("SimpleMorph"), out, &error)) << error;
    const ModelMesh& mesh = *out.meshes[0];
    ASSERT_EQ(mesh.morphs.size(), 2u);
    EXPECT_EQ(mesh.morphs[0].defaultWeight, 0.5f);
    EXPECT_EQ(mesh.morphs[1].defaultWeight, 0.5f);
    EXPECT_NEAR(mesh.morphs[0].positions[2].x, -1.0f, 1e-6f);
    ASSERT_EQ(out.motions.size(), 1u);
    const MotionWeights& weights = out.motions[0].clip.tracks.at(0).weights;
    EXPECT_EQ(weights.width, 2u);
    EXPECT_EQ(weights.frames, (std::vector<float>{0, 30, 60, 90, 120}));
    EXPECT_EQ(weights.values, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(out.motions[0].clip.lastFrame(), 120.0f);
}

// Small files that ask for far more than they hold end in a refusal that says why, before the memory is taken;
// the same shapes within the limits read.
TEST(GltfModelReaderTest, FilesAskingForTooMuchAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        const char* refusal; // nullptr: the file reads
    };
    const Case cases[] = {
        {"extras nested 16,000 deep", [] { return NestedExtrasGlb(16000); }, "nests 16001 levels deep"},
        {"extras nested to the limit", [] { return NestedExtrasGlb(MaxModelJsonDepth - 1); }, nullptr},
        {"2,000,000 nodes", [] { return ManyNodesGlb(2000000); }, "MiB the parser may take"},
        {"1,000 nodes", [] { return ManyNodesGlb(1000); }, nullptr},
        {"nine textures of 4096 x 4096", [] { return TexturedGlb(9, 4096); }, "MiB a model's textures may take"},
        {"eight textures of 4096 x 4096", [] { return TexturedGlb(8, 4096); }, nullptr},
        {"2,000 channels moving one node", [] { return ChannelsGlb(2000, 100); }, "moves the translation of node 0 twice"},
        {"one channel moving one node", [] { return ChannelsGlb(1, 100); }, nullptr},
        {"a mesh of 65,535 corners on 20,000 nodes", [] { return SharedMeshGlb(65535, 20000); },
         "draws more than 16777216 triangle corners a frame"},
        {"200 morph targets sharing one accessor of 65,536 positions", [] { return SharedMorphTargetsGlb(65536, 200); },
         "morph targets of mesh"},
        {"8 morph targets sharing one accessor of 65,536 positions", [] { return SharedMorphTargetsGlb(65536, 8); },
         nullptr},
        {"a data URI one byte past the limit",
         [] { return Text(DataUriGltf(size_t(MaxModelDataUriBytes) + 1)); }, "a data URI in it decodes to 33554433"},
        {"a data URI of 1 MiB", [] { return Text(DataUriGltf(size_t(1) << 20)); }, nullptr},
        {"a string in extras as long as a JSON text may be",
         [] { return LongExtrasGlb(size_t(MaxModelJsonBytes)); }, "its JSON text is"},
        {"a string of 1 MiB in extras", [] { return LongExtrasGlb(size_t(1) << 20); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModelContents out;
        std::string error;
        const bool read = Read(c.file(), out, &error);
        if (!c.refusal)
            EXPECT_TRUE(read) << error;
        else
        {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

// A detailed character as exporters write it: every bone of a 250-bone rig sampled in each of 60 animations,
// with a time input per channel (about 1.4 million JSON values) or one per animation.
TEST(GltfModelReaderTest, ASampledRigOfAnExporterReads)
{
    for (const bool timePerChannel : {true, false})
    {
        SCOPED_TRACE(timePerChannel ? "a time input per channel" : "one time input per animation");
        ModelContents out;
        std::string error;
        ASSERT_TRUE(Read(SampledRigGlb(250, 60, 4, timePerChannel), out, &error)) << error;
        ASSERT_EQ(out.motions.size(), 60u);
        EXPECT_EQ(out.motions[59].name, "take59");
        EXPECT_EQ(out.motions[59].clip.tracks.size(), 250u);
    }
}

// A text may name one large file many times over: each read counts against what the files of one model may
// hold together, and the load stops at the read that goes past it.
TEST(GltfModelReaderTest, FilesNamedManyTimesCountEachTime)
{
    const auto twice = [](const char* file, size_t size) {
        const std::string buffer = "{\"uri\":\"" + std::string(file) + "\",\"byteLength\":" + std::to_string(size) + "}";
        return Text("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[" + buffer + "," + buffer + "]}");
    };
    const size_t half = size_t(MaxModelFileBytes) / 2 + 1;
    const std::map<std::string, std::vector<uint8_t>> files = {{"small.bin", std::vector<uint8_t>(64)},
                                                               {"half.bin", std::vector<uint8_t>(half)}};
    ModelContents out;
    std::string error;
    EXPECT_TRUE(Read(twice("small.bin", 64), out, &error, files)) << error;
    out = ModelContents();
    EXPECT_FALSE(Read(twice("half.bin", half), out, &error, files));
    EXPECT_NE(error.find("the files it names hold more than 268435456 bytes together"), std::string::npos) << error;
}

// An image held in the model and named by nothing else is named by the model's file, its number and its type,
// so that one that does not decode is reported by a name that finds it.
TEST(GltfModelReaderTest, ImagesAreNamedByWhereTheyAre)
{
    // TexturedGlb's images lie in buffer views, without names; each case puts the second one elsewhere.
    const std::string inView = "{\"bufferView\":4,\"mimeType\":\"image/png\"}";
    struct Case
    {
        const char* name;
        std::string image; // the second image's JSON
        const char* want;
    };
    const Case cases[] = {
        {"in a buffer view", inView, "model.gltf image 1 (image/png)"},
        {"in a data URI that does not decode", "{\"uri\":\"data:image/png;base64,AAAA\"}",
         "model.gltf image 1 (image/png)"},
        {"in a file of its own", "{\"uri\":\"skin.png\"}", "skin.png"},
        {"named", "{\"name\":\"skin\",\"bufferView\":4,\"mimeType\":\"image/png\"}", "skin"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModelContents out;
        std::string error;
        ASSERT_TRUE(Read(WithJsonReplaced(TexturedGlb(2, 4), inView, c.image), out, &error,
                         {{"skin.png", PngOfOneColour(4)}}))
            << error;
        ASSERT_EQ(out.images.size(), 2u);
        EXPECT_EQ(out.images[1].name, c.want);
    }
}

// A JSON text (".gltf") is measured as the binary container's is.
TEST(GltfModelReaderTest, DeeplyNestedTextFileIsRefused)
{
    const std::string text = "{\"asset\":{\"version\":\"2.0\"},\"extensions\":{\"x\":" + std::string(16000, '[') +
                             std::string(16000, ']') + "}}";
    ModelContents out;
    std::string error;
    EXPECT_FALSE(Read(std::vector<uint8_t>(text.begin(), text.end()), out, &error));
    EXPECT_NE(error.find("levels deep"), std::string::npos) << error;
}

// One mesh hung from many nodes is one geometry: every node's mesh shares it (the renderer uploads it once)
// and follows its own frame.
TEST(GltfModelReaderTest, AMeshOfManyNodesSharesOneGeometry)
{
    ModelContents out;
    std::string error;
    ASSERT_TRUE(Read(SharedMeshGlb(65535, 256), out, &error)) << error;
    ASSERT_EQ(out.meshes.size(), 256u);
    const ModelMesh& first = *out.meshes[0];
    ASSERT_TRUE(first.geometry);
    for (size_t m = 0; m < out.meshes.size(); ++m)
    {
        const ModelMesh& mesh = *out.meshes[m];
        ASSERT_EQ(mesh.geometry, first.geometry) << m;
        ASSERT_EQ(mesh.frame, int(m)) << m;
        ASSERT_EQ(mesh.name, out.frames[m].name) << m;
        ASSERT_EQ(mesh.vertices.size(), 65535u) << m;
        ASSERT_EQ(mesh.vertices.attribute(ModelVertices::Position).bytes,
                  first.vertices.attribute(ModelVertices::Position).bytes) << m;
    }
    EXPECT_EQ(out.materialImages.size(), out.meshes.size());
}

// Two meshes of a file keep their own geometry, and so does each load of a file.
TEST(GltfModelReaderTest, DifferentMeshesKeepTheirOwnGeometry)
{
    ModelFixture fixture;
    fixture.meshes = {Square("left", -1, 0, 0, 1), Square("right", 0, 0, 1, 1)};
    const std::vector<uint8_t> file = WriteModelFixture(fixture);
    ModelContents out, again;
    std::string error;
    ASSERT_TRUE(Read(file, out, &error)) << error;
    ASSERT_TRUE(Read(file, again, &error)) << error;
    ASSERT_EQ(out.meshes.size(), 2u);
    EXPECT_NE(out.meshes[0]->geometry, out.meshes[1]->geometry);
    EXPECT_NE(out.meshes[0]->geometry, again.meshes[0]->geometry);
}

// The declared size of a picture is read from its header alone, for both formats the engine reads.
TEST(GltfModelReaderTest, DeclaredImageSizeReadsTheHeader)
{
    std::vector<uint8_t> png = PngOfOneColour(8);
    std::vector<uint8_t> jpeg = JpegOfOneColour(8, 8);
    DeclarePngSize(png, 40000, 3);
    DeclareJpegSize(jpeg, 5000, 7);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
        int width, height;
    };
    const Case cases[] = {
        {"PNG", png, true, 40000, 3},
        {"JPEG", jpeg, true, 5000, 7},
        {"PNG cut inside its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), false, 0, 0},
        {"JPEG cut before its frame", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4), false, 0, 0},
        {"neither", std::vector<uint8_t>(64, 'x'), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int width = 0, height = 0;
        EXPECT_EQ(DeclaredImageSize(c.bytes.data(), c.bytes.size(), width, height), c.read);
        if (c.read)
        {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

} // namespace
} // namespace OrvaneTest
