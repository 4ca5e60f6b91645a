// Loading a skinned model of 50,000 triangles with a 256 x 256 texture: the render device's loadModel (the
// file read whole into bytes the model keeps, parsed, checked, converted, its texture decoded and uploaded),
// and separately the same followed by the upload of the vertex and index buffers it made (which the scene
// renderer does on first draw), against tinygltf's own parse of the same bytes where the stream loaded them
// (its copy of the binary chunk, its own image decoding) plus the upload of the same accessors' bytes and
// the decoded texture, side by side in one process and one headless OpenGL context. Both read the file once
// through the same file system (a read of the whole stream, and the stream's load). Runs alternate; the
// ratios are of the medians. Then, apart from the comparison: what the renderer's first draw of the model
// adds to a later draw.
//
//   bench_model_load [runs]     (default 15)
//   ORVANE_BENCH_ONLY=engine or peer times that side alone (for a profiler): no ratio, no first draw.

#include "fs/ArchiveFileSystem.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"
#include "scene/CModelResource.h"

#include <kavro/ICamera.h>
#include <kavro/IFileSystem.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/ITexture.h>
#include <kavro/ModelFixtureWriter.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

using namespace Kavro;

// A grid of 125 x 200 quads bent along a chain of eight joints, two weights per vertex.
ModelFixture bigFixture()
{
    constexpr int Columns = 125, Rows = 200, Joints = 8;
    ModelFixture f;
    f.name = "big";
    f.frames.push_back({"root", -1, {}, {}, {1, 1, 1}});
    for (int j = 0; j < Joints; ++j)
    {
        std::string name = "bone";
        name += std::to_string(j);
        f.frames.push_back({name, j, {0, j == 0 ? 0.0f : float(Rows) / Joints, 0}, {}, {1, 1, 1}});
    }
    FixtureTexture texture{"skin.png", 256, 256, {}};
    for (int i = 0; i < 256 * 256; ++i)
        texture.argb.push_back(0xFF000000u | uint32_t(i * 2654435761u) >> 8);
    f.textures = {texture};
    f.materials = {{"skin", {1, 1, 1, 1}, 0}};
    FixtureMesh mesh;
    mesh.name = "body";
    for (int j = 0; j < Joints; ++j)
        mesh.joints.push_back(j + 1);
    for (int r = 0; r <= Rows; ++r)
        for (int c = 0; c <= Columns; ++c)
        {
            FixtureVertex v;
            v.position = {float(c), float(r), float((r * 7 + c * 3) % 5)};
            v.u = float(c) / Columns, v.v = float(r) / Rows;
            const float along = float(r) / Rows * (Joints - 1);
            const int low = std::min(int(along), Joints - 2);
            v.joints[0] = uint16_t(low), v.joints[1] = uint16_t(low + 1);
            v.weights[1] = along - float(low), v.weights[0] = 1.0f - v.weights[1];
            mesh.vertices.push_back(v);
        }
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
        {
            const uint32_t a = uint32_t(r * (Columns + 1) + c), b = a + Columns + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    f.meshes = {mesh};
    return f;
}

GLuint upload(GLenum target, const void* data, size_t size)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, GLsizeiptr(size), data, GL_STATIC_DRAW);
    return buffer;
}

GLuint uploadTexture(int width, int height, const void* pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// The file's bytes where the stream loaded them, as loadModel reads them; null when it cannot be read.
IFileStream* openLoaded(IFileSystem* files, const std::string& path)
{
    IFileStream* stream = files->open(path.c_str(), 0, 0, 0);
    if (stream && (stream->load() < 0 || !stream->getLoadData()))
        stream->close(), stream->release(), stream = nullptr;
    return stream;
}

double ours(IRenderDevice* device, const std::string& path, bool uploadBuffers)
{
    const auto start = std::chrono::steady_clock::now();
    IModelResource* model = device->loadModel(path.c_str());
    auto* resource = dynamic_cast<CModelResource*>(model);
    if (!resource)
    {
        std::fprintf(stderr, "the model did not load\n");
        std::exit(1);
    }
    std::vector<GLuint> buffers;
    for (const auto& mesh : resource->meshes())
    {
        if (!uploadBuffers)
            break;
        for (const VertexByteRange& range : mesh->vertices.byteRanges())
            buffers.push_back(upload(GL_ARRAY_BUFFER, range.bytes->data() + range.begin, range.end - range.begin));
        const void* indices = mesh->indices.packed32();
        std::vector<uint32_t> widened;
        if (!indices)
            indices = (widened = mesh->indices.widened()).data();
        buffers.push_back(upload(GL_ELEMENT_ARRAY_BUFFER, indices, mesh->indices.size() * 4));
    }
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    model->release();
    return ms;
}

double peer(IFileSystem* files, const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    IFileStream* stream = openLoaded(files, path);
    tinygltf::TinyGLTF parser;
    tinygltf::Model model;
    std::string err, warn;
    const bool parsed = stream && parser.LoadBinaryFromMemory(&model, &err, &warn, stream->getLoadData(),
                                                              unsigned(stream->getFileSize()));
    if (stream)
        stream->close(), stream->release();
    if (!parsed)
    {
        std::fprintf(stderr, "tinygltf refused the model: %s\n", err.c_str());
        std::exit(1);
    }
    std::vector<GLuint> buffers, textures;
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& prim : mesh.primitives)
        {
            std::vector<int> accessors{prim.indices};
            for (const auto& [name, index] : prim.attributes)
                accessors.push_back(index);
            for (int index : accessors)
            {
                const tinygltf::Accessor& a = model.accessors[size_t(index)];
                const tinygltf::BufferView& v = model.bufferViews[size_t(a.bufferView)];
                buffers.push_back(upload(index == prim.indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER,
                                         model.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset,
                                         v.byteLength - a.byteOffset));
            }
        }
    for (const tinygltf::Image& image : model.images)
        textures.push_back(uploadTexture(image.width, image.height, image.image.data()));
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    return ms;
}

// What the renderer's first draw of a freshly loaded model adds to a later draw of it (its vertex arrays
// made and uploaded; tangents when a normal map is on).
double firstDrawExtra(IRenderDevice* device, const std::string& path, ITexture* normalMap)
{
    ISceneManager* scene = device->getSceneManager();
    IModelResource* resource = device->loadModel(path.c_str());
    ISceneModel* model = resource ? scene->createSceneModel(resource) : nullptr;
    if (!model)
    {
        std::fprintf(stderr, "the model did not load\n");
        std::exit(1);
    }
    if (normalMap)
    {
        NormalMapParam map;
        map.enable = 1;
        map.texture = normalMap;
        model->setMaterialNormalMap(nullptr, nullptr, &map);
    }
    const auto draw = [&] {
        const auto start = std::chrono::steady_clock::now();
        scene->addSceneNode(model->getSceneNode());
        scene->renderScene();
        scene->finishRender();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double first = draw();
    const double later = draw();
    model->release();
    resource->release();
    return first - later;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<uint8_t> glb = WriteModelFixture(bigFixture());
    const std::string path = (std::filesystem::temp_directory_path() / "bench_model_load.glb").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));

    IFileSystem* files = CreateArchiveFileSystem();
    IRenderDevice* device = CreateRenderDevice(nullptr, 64, 64, files);
    if (!device)
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    ICamera* camera = device->createCamera();
    camera->setPerspective(0.8f, 1.0f, 1.0f, 1000.0f);
    camera->setLookAt({62.0f, 100.0f, -300.0f}, {62.0f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    camera->update();
    device->getSceneManager()->setCamera(camera);
    ITexture* normalMap = device->createTexture(4, 4, 0, 0);
    std::vector<double> load, loadUpload, other, firstDraw, firstDrawMapped;
    const char* only = std::getenv("ORVANE_BENCH_ONLY");
    const bool timeEngine = !only || std::strcmp(only, "peer") != 0;
    const bool timePeer = !only || std::strcmp(only, "engine") != 0;
    // Warm caches and the driver.
    if (timeEngine)
        ours(device, path, true), firstDrawExtra(device, path, normalMap);
    if (timePeer)
        peer(files, path);
    for (int i = 0; i < runs; ++i)
    {
        if (timeEngine)
        {
            load.push_back(ours(device, path, false));
            loadUpload.push_back(ours(device, path, true));
        }
        if (timePeer)
            other.push_back(peer(files, path));
    }
    std::printf("model of 50000 triangles, %zu bytes, %d runs\n", glb.size(), runs);
    if (timeEngine)
    {
        std::printf("loadModel:                         %8.2f ms (median)\n", median(load));
        std::printf("loadModel + buffer upload:         %8.2f ms (median)\n", median(loadUpload));
    }
    if (timePeer)
        std::printf("tinygltf parse + upload (peer):    %8.2f ms (median)\n", median(other));
    if (timeEngine && timePeer)
    {
        for (int i = 0; i < std::max(1, runs / 4); ++i)
        {
            firstDraw.push_back(firstDrawExtra(device, path, nullptr));
            firstDrawMapped.push_back(firstDrawExtra(device, path, normalMap));
        }
        std::printf("ratio loadModel / peer:            %8.2f\n", median(load) / median(other));
        std::printf("ratio loadModel + upload / peer:   %8.2f\n", median(loadUpload) / median(other));
        std::printf("first draw beyond a later draw:    %8.2f ms (median)\n", median(firstDraw));
        std::printf("the same with a normal map:        %8.2f ms (median)\n", median(firstDrawMapped));
    }
    normalMap->release();
    camera->release();
    device->release();
    files->release();
    if (!std::getenv("KEEP_MODEL")) std::filesystem::remove(path);
    return 0;
}
