// libFuzzer target for the glTF binary model reader: any bytes are read without touching memory outside
// them, and what is accepted keeps the reader's promises (indices inside the vertices, joints inside the
// skin, parents before children, morph targets as long as the vertices, the byte ranges the renderer
// uploads inside their buffers, and buffers that hold what the parser's own copy of the file holds, though
// the reader reads the binary chunk in place).
// Seeds: ORVANE_GLTF_SEED_DIR=corpus/ makes the target write a small skinned model with a texture, morph
// targets and an animation there at start-up, with files that nest their JSON deep, hang one mesh from many
// nodes, give materials several textures, move one node by many channels, share one accessor among morph
// targets, hold a long string and give a buffer as a data URI, and JSON texts the reader takes as ".gltf".
#include "scene/GltfModelReader.h"
#include "support/HostileFiles.h"

#include <kavro/Limits.h>

#include <kavro/ModelFixtureWriter.h>

#include <tiny_gltf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

Kavro::ModelFixture seedModel()
{
    using namespace Kavro;
    ModelFixture f;
    f.frames = {{"root", -1, {}, {}, {1, 1, 1}}, {"bone", 0, {0, 1, 0}, {}, {1, 1, 1}}};
    f.textures = {{"t.png", 1, 1, {0xFF336699u}}};
    f.materials = {{"m", {1, 1, 1, 1}, 0}};
    FixtureMesh mesh;
    mesh.name = "mesh";
    mesh.frame = 0;
    mesh.joints = {0, 1};
    for (int i = 0; i < 4; ++i)
    {
        FixtureVertex v;
        v.position = {float(i & 1), float(i >> 1), 0};
        v.joints[0] = uint16_t(i >> 1);
        v.weights[0] = 1.0f;
        mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 2, 1, 1, 2, 3};
    mesh.morphs = {{"m0", std::vector<Vector3D>(4, Vector3D(0, 0, 1)), {}}};
    f.meshes = {mesh};
    FixtureAnimationTrack track;
    track.frame = 1;
    track.translations = {{0.0f, {0, 1, 0}}, {3.0f, {0, 2, 0}}};
    f.animations = {{"a", 30.0f, {track}}};
    return f;
}

// Where a JSON text (".gltf", which the reader takes whatever the file's name) starts: past a UTF-8
// byte-order mark and white space, at its opening brace; npos for a binary file.
size_t jsonStart(const uint8_t* data, size_t size)
{
    size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\n' || data[at] == '\r'))
        ++at;
    return at < size && data[at] == '{' ? at : std::string::npos;
}

// The buffers as the parser copies them out of the file given as it stands, a binary file or a JSON text;
// false when it refuses the file.
bool parsedBuffers(const uint8_t* data, size_t size, std::vector<std::vector<unsigned char>>& out)
{
    tinygltf::TinyGLTF parser;
    parser.SetFsCallbacks({[](const std::string&, void*) { return false; },
                           [](const std::string& path, void*) { return path; },
                           [](std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; },
                           [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
                               return false;
                           },
                           nullptr});
    parser.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
                             int, void*) { return true; },
                          nullptr);
    tinygltf::Model model;
    std::string error, warning;
    const size_t text = jsonStart(data, size);
    const bool parsed =
        text == std::string::npos
            ? parser.LoadBinaryFromMemory(&model, &error, &warning, data, unsigned(size), "")
            : parser.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(data) + text,
                                         unsigned(size - text), "");
    if (!parsed)
        return false;
    for (tinygltf::Buffer& buffer : model.buffers)
        out.push_back(std::move(buffer.data));
    return true;
}

std::vector<uint8_t> textBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_GLTF_SEED_DIR"))
    {
        const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
            {"seed.glb", Kavro::WriteModelFixture(seedModel())},
            {"nested.glb", OrvaneTest::NestedExtrasGlb(Kavro::MaxModelJsonDepth - 1)},
            {"too-deep.glb", OrvaneTest::NestedExtrasGlb(Kavro::MaxModelJsonDepth + 8)},
            {"shared.glb", OrvaneTest::SharedMeshGlb(6, 12)},
            {"textured.glb", OrvaneTest::TexturedGlb(3, 4)},
            {"channels.glb", OrvaneTest::ChannelsGlb(3, 5)},
            {"morphs.glb", OrvaneTest::SharedMorphTargetsGlb(6, 4)},
            {"extras.glb", OrvaneTest::LongExtrasGlb(40)},
            {"data-uri.glb", OrvaneTest::GlbOf(OrvaneTest::DataUriGltf(16))},
            // A JSON text, read as ".gltf" though the target names every input ".glb".
            {"data-uri.gltf", textBytes(OrvaneTest::DataUriGltf(16))},
            {"unknown-key.gltf",
             textBytes("\xEF\xBB\xBF {\"asset\":{\"version\":\"2.0\"},\"extbas\":\"" + std::string(40, 'x') + "\"}")},
        };
        for (const auto& [name, bytes] : seeds)
            std::ofstream(std::string(directory) + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kavro::ModelBytes glb(size);
    if (size)
        std::memcpy(glb.writable(), data, size);
    Kavro::ModelContents model;
    if (!Kavro::ReadGltfModel(glb, "", "fuzz.glb", {}, model))
        return 0;
    std::vector<std::vector<unsigned char>> copied;
    if (!parsedBuffers(data, size, copied) || copied.size() != model.buffers.size())
        std::abort();
    for (size_t b = 0; b < copied.size(); ++b)
        if (copied[b].size() != model.buffers[b]->size() ||
            (!copied[b].empty() && std::memcmp(copied[b].data(), model.buffers[b]->data(), copied[b].size()) != 0))
            std::abort();
    for (size_t f = 0; f < model.frames.size(); ++f)
        if (model.frames[f].parent >= int(f))
            std::abort();
    for (const auto& mesh : model.meshes)
    {
        for (uint32_t i : mesh->indices.widened())
            if (i >= mesh->vertices.size())
                std::abort();
        for (const Kavro::VertexByteRange& r : mesh->vertices.byteRanges())
            if (r.begin > r.end || r.end > r.bytes->size())
                std::abort();
        const size_t joints = mesh->skin >= 0 ? model.skins.at(size_t(mesh->skin)).joints.size() : 0;
        for (const Kavro::ModelVertex& v : mesh->vertices)
            for (int k = 0; k < 4; ++k)
                if (mesh->skin >= 0 && v.joints[k] >= joints)
                    std::abort();
        for (const Kavro::ModelMorphTarget& t : mesh->morphs)
            if (t.positions.size() != mesh->vertices.size() || t.normals.size() != mesh->vertices.size())
                std::abort();
        for (const Kavro::ModelSubset& s : mesh->subsets)
            if (s.material >= mesh->materials.size() || uint64_t(s.firstIndex) + s.indexCount > mesh->indices.size())
                std::abort();
        // Meshes drawn from one upload hold the same vertices, indices and targets.
        const auto& first = *model.meshes[0];
        if (mesh->geometry && mesh->geometry == first.geometry &&
            (mesh->vertices.byteRanges().size() != first.vertices.byteRanges().size() ||
             mesh->indices.size() != first.indices.size() || mesh->morphs.size() != first.morphs.size()))
            std::abort();
    }
    return 0;
}
