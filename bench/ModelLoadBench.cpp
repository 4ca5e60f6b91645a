// Loading a skinned model of 50,000 triangles with a 256 x 256 texture, up to its first drawn frame: the
// render device's loadModel (the file read whole into bytes the model keeps, parsed, checked, converted,
// its texture decoded and uploaded) and the scene renderer's first draw of it (which uploads the vertex and
// index buffers it made), against tinygltf's own parse of the same bytes where the stream loaded them (its
// copy of the binary chunk, its own image decoding), the upload of the same accessors' bytes, the decoded
// texture and the bind pose's joint matrices, and one draw of them with the renderer's program. Both read
// the file once through the same file system (a read of the whole stream, and the stream's load), draw into
// a 256 x 256 target cleared to the same colour and wait for the GPU, side by side in one process and one
// headless OpenGL context; each run then lets its model go. The two first frames are read back and compared
// first: where they differ beyond the tolerance the bench says so and ends with status 1. Runs alternate;
// the ratio is engine / peer of the median runs.
//
//   bench_model_load [loads] [runs]     (defaults 6 and 5)
//   ORVANE_BENCH_ONLY=engine or peer times that side alone (for a profiler): no ratio.
//   ORVANE_BENCH_SAVE=dir writes both first frames there as PNG files.

#include "BareGL.h"
#include "BareScene.h"
#include "PeerRuns.h"
#include "PixelCompare.h"
#include "fs/ArchiveFileSystem.h"
#include "render/CRenderDevice.h"
#include "render/CSceneRenderer.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"

#include <kavro/ICamera.h>
#include <kavro/IFileSystem.h>
#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/ModelFixtureWriter.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace
{

using namespace Kavro;

constexpr int Size = 256;
constexpr uint32_t Background = 0xFF1A1A26u;
constexpr float FovDegrees = 45.0f;
const Vector3D Eye{62.0f, 100.0f, -300.0f}, LookAt{62.0f, 100.0f, 0.0f};
// The scene's directional light where a scene manager starts it: from above, towards z = 1.
const Vector3D LightFrom{0.0f, 20.0f, 1.0f}, LightTo{0.0f, 0.0f, 1.0f};
// Both draw with the same program and inputs: a channel may move by 1 where a driver orders sums otherwise.
constexpr int Tolerance = 1;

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

// The file's bytes where the stream loaded them, as loadModel reads them; null when it cannot be read.
IFileStream* openLoaded(IFileSystem* files, const std::string& path)
{
    IFileStream* stream = files->open(path.c_str(), 0, 0, 0);
    if (stream && (stream->load() < 0 || !stream->getLoadData()))
        stream->close(), stream->release(), stream = nullptr;
    return stream;
}

// The engine: loadModel, a scene model of it and the scene drawn once into the device's screen.
class EngineSide
{
public:
    EngineSide(IRenderDevice* device, std::string path) : device_(device), path_(std::move(path)) {}

    // One load and first frame; the frame's pixels into picture when given. False when the model did not load.
    bool loadAndDraw(std::vector<uint32_t>* picture)
    {
        ISceneManager* scene = device_->getSceneManager();
        IModelResource* resource = device_->loadModel(path_.c_str());
        ISceneModel* model = resource ? scene->createSceneModel(resource) : nullptr;
        if (model)
        {
            device_->clear(1, &Background);
            scene->addSceneNode(model->getSceneNode());
            scene->renderScene();
            scene->finishRender();
            static_cast<CRenderDevice*>(device_)->makeCurrent();
            glFinish();
            if (picture)
                device_->readPixels(nullptr, picture->data());
            model->release();
        }
        if (resource)
            resource->release();
        return model != nullptr;
    }

private:
    IRenderDevice* device_;
    std::string path_;
};

// The peer: tinygltf, the accessors' bytes in buffers of their own, one draw with the renderer's program.
class PeerSide
{
public:
    PeerSide(IFileSystem* files, GLuint program, std::string path)
        : files_(files), program_(program), path_(std::move(path)), target_(Size, Size, GL_RGBA8, GL_NEAREST, true)
    {
        Matrix4x4 view, projection;
        view.LookAt(Eye, LookAt, {0.0f, 1.0f, 0.0f});
        projection.Perspective(FovDegrees, 1.0f, 1.0f, 1000.0f);
        viewProjection_ = view * projection;
        glGetUniformiv(program_, OrvaneBench::UniformOf(program_, "uBones"), &bonesUnit_);
        glGetUniformiv(program_, OrvaneBench::UniformOf(program_, "uTexture"), &textureUnit_);
    }

    bool loadAndDraw(std::vector<uint32_t>* picture)
    {
        IFileStream* stream = openLoaded(files_, path_);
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
            return false;
        }
        Uploaded up = upload(model);
        draw(up);
        glFinish();
        if (picture)
            *picture = target_.pixels();
        up.release();
        return true;
    }

private:
    struct Uploaded
    {
        GLuint array = 0, texture = 0, bones = 0, bonesTexture = 0;
        std::vector<GLuint> buffers;
        GLsizei count = 0;
        GLenum indexType = GL_UNSIGNED_INT;
        void release()
        {
            glDeleteVertexArrays(1, &array);
            glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
            glDeleteTextures(1, &texture);
            glDeleteBuffers(1, &bones);
            glDeleteTextures(1, &bonesTexture);
        }
    };

    // Where the renderer's vertex stage reads each attribute.
    static int locationOf(const std::string& attribute)
    {
        static const char* const names[] = {"POSITION", "NORMAL", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"};
        for (int i = 0; i < 5; ++i)
            if (attribute == names[i])
                return i;
        return -1;
    }

    static GLuint bufferOf(GLenum target, const tinygltf::Model& model, const tinygltf::Accessor& a)
    {
        const tinygltf::BufferView& v = model.bufferViews[size_t(a.bufferView)];
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(target, buffer);
        glBufferData(target, GLsizeiptr(v.byteLength - a.byteOffset),
                     model.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset, GL_STATIC_DRAW);
        return buffer;
    }

    Uploaded upload(const tinygltf::Model& model)
    {
        Uploaded up;
        const tinygltf::Primitive& prim = model.meshes[0].primitives[0];
        glGenVertexArrays(1, &up.array);
        glBindVertexArray(up.array);
        for (const auto& [name, index] : prim.attributes)
        {
            const int location = locationOf(name);
            if (location < 0)
                continue;
            const tinygltf::Accessor& a = model.accessors[size_t(index)];
            up.buffers.push_back(bufferOf(GL_ARRAY_BUFFER, model, a));
            const GLsizei stride = GLsizei(a.ByteStride(model.bufferViews[size_t(a.bufferView)]));
            if (location == 3)
                glVertexAttribIPointer(GLuint(location), tinygltf::GetNumComponentsInType(uint32_t(a.type)),
                                       GLenum(a.componentType), stride, nullptr);
            else
                glVertexAttribPointer(GLuint(location), tinygltf::GetNumComponentsInType(uint32_t(a.type)),
                                      GLenum(a.componentType), a.normalized ? GL_TRUE : GL_FALSE, stride, nullptr);
            glEnableVertexAttribArray(GLuint(location));
        }
        const tinygltf::Accessor& indices = model.accessors[size_t(prim.indices)];
        up.buffers.push_back(bufferOf(GL_ELEMENT_ARRAY_BUFFER, model, indices));
        up.count = GLsizei(indices.count);
        up.indexType = GLenum(indices.componentType);
        glBindVertexArray(0);

        const tinygltf::Image& image = model.images[0];
        glGenTextures(1, &up.texture);
        glBindTexture(GL_TEXTURE_2D, up.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.image.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // The bind pose: each joint's matrix is its bind pose's inverse times its bind pose.
        const std::vector<Matrix4x4> palette(model.skins[0].joints.size());
        glGenBuffers(1, &up.bones);
        glBindBuffer(GL_TEXTURE_BUFFER, up.bones);
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(palette.size() * sizeof(Matrix4x4)), palette.data(),
                     GL_STATIC_DRAW);
        glGenTextures(1, &up.bonesTexture);
        glBindTexture(GL_TEXTURE_BUFFER, up.bonesTexture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, up.bones);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        return up;
    }

    void draw(const Uploaded& up)
    {
        target_.bind();
        const float r = float(Background >> 16 & 0xFF) / 255.0f, g = float(Background >> 8 & 0xFF) / 255.0f,
                    b = float(Background & 0xFF) / 255.0f;
        glClearColor(r, g, b, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glUseProgram(program_);
        OrvaneBench::SetBareSceneFrame(program_, viewProjection_, Eye, (LightFrom - LightTo).GetNormalize(), Size,
                                       Size);
        OrvaneBench::SetBarePlainMaterial(program_, true, true);
        glActiveTexture(GLenum(GL_TEXTURE0 + textureUnit_));
        glBindTexture(GL_TEXTURE_2D, up.texture);
        glBindSampler(GLuint(textureUnit_), 0);
        glActiveTexture(GLenum(GL_TEXTURE0 + bonesUnit_));
        glBindTexture(GL_TEXTURE_BUFFER, up.bonesTexture);
        glBindVertexArray(up.array);
        glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
        glDrawElements(GL_TRIANGLES, up.count, up.indexType, nullptr);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GLenum(GL_TEXTURE0 + textureUnit_));
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    IFileSystem* files_;
    GLuint program_;
    std::string path_;
    OrvaneBench::BareTarget target_;
    Matrix4x4 viewProjection_;
    GLint bonesUnit_ = 0, textureUnit_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int loads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<uint8_t> glb = WriteModelFixture(bigFixture());
    const std::string path = (std::filesystem::temp_directory_path() / "bench_model_load.glb").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));

    IFileSystem* files = CreateArchiveFileSystem();
    IRenderDevice* device = CreateRenderDevice(nullptr, Size, Size, files);
    auto* ours = dynamic_cast<CRenderDevice*>(device);
    if (!ours || !ours->sceneRenderer() || !ours->makeCurrent())
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    ICamera* camera = device->createCamera();
    camera->setPerspective(FovDegrees * 0.0174532924f, 1.0f, 1.0f, 1000.0f);
    camera->setLookAt(Eye, LookAt, {0.0f, 1.0f, 0.0f});
    camera->update();
    device->getSceneManager()->setCamera(camera);
    EngineSide engine(device, path);
    PeerSide peer(files, ours->sceneRenderer()->program(), path);

    // The first of each warms caches and the driver; its frames are the ones compared.
    std::vector<uint32_t> ourFrame(size_t(Size) * Size), theirFrame;
    bool ok = engine.loadAndDraw(&ourFrame) && peer.loadAndDraw(&theirFrame);
    std::printf("model of 50000 triangles, %zu bytes, loaded and drawn once into %dx%d\n", glb.size(), Size, Size);
    ok = ok && OrvaneBench::CheckPictures("first frame", "model-load", Size, Size, ourFrame, theirFrame, Tolerance);
    const std::function<void(int)> engineRun = [&](int) { ok = engine.loadAndDraw(nullptr) && ok; };
    const std::function<void(int)> peerRun = [&](int) { ok = peer.loadAndDraw(nullptr) && ok; };
    if (const char* only = ok ? std::getenv("ORVANE_BENCH_ONLY") : nullptr)
    {
        const bool ourSide = std::strcmp(only, "engine") == 0;
        const OrvaneBench::PeerFigures f = OrvaneBench::AlternatedRuns(runs, loads, ourSide ? engineRun : peerRun,
                                                                       [](int) {});
        std::printf("%s alone: %.2f ms [%.2f-%.2f] (medians [ranges] of %d runs of %d loads)\n",
                    ourSide ? "engine" : "peer", f.engine.median, f.engine.low, f.engine.high, runs, loads);
    }
    else if (ok)
        OrvaneBench::PrintPeerFigures("load and the first drawn frame, engine / peer",
                                      OrvaneBench::AlternatedRuns(runs, loads, engineRun, peerRun), 0.0);
    camera->release();
    device->release();
    files->release();
    if (!std::getenv("KEEP_MODEL"))
        std::filesystem::remove(path);
    return ok ? 0 : 1;
}
