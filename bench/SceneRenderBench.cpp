// The scene renderer against a bare OpenGL loop in the same process and EGL context, 1280x720 headless:
// 50 skinned models of 5,120 triangles each (a tube over a chain of 40 frames, from the fixture writer,
// playing a looping motion of 40 frames), the directional light with a 1024 shadow map that every model
// casts into and receives from, and two point lights. The renderer's frames pose the models (the motion set
// to the frame's time, palettes) and capture the scene; the bare loop draws the same vertices with the
// renderer's own shader programs (the scene's, and the depth-only one of the shadow pass) and the same
// uniforms, the same shadow pass (fitted as the renderer fits it), the same faces culled, and the palettes
// recorded up front from one loop of the motion. Before the timed frames, and again after them, the same
// pose drawn by both is read back and compared: where a pixel differs by more than the tolerance the bench
// says so and ends with status 1 (the ratio would compare unlike work). Frames alternate between the two
// and wait for the GPU; the ratio is renderer / bare of the median frames, printed with the effects off and
// again with bloom on, where the bare loop draws the scene into a half-float buffer and runs its own bloom
// of the same levels (bright pass at half the effect size, three levels each blurred across and down,
// gathered, composited), with the page faults each side's frames cost. A last row runs the bloom alone, the
// renderer's post effects against the bare bloom on the same picture, compared the same way. The process's
// heap is set up as the orvane program sets it (game/HeapPages.h).
// ORVANE_BENCH_SAVE=dir writes the compared pictures there as PNG files; ORVANE_BENCH_ONLY=engine or peer
// times that side alone (for a profiler), after the pictures are compared.
//
//   bench_scene_render [frames] [runs]     (defaults 60 and 5)

#include "BareGL.h"
#include "BareScene.h"
#include "HeapPages.h"
#include "MedianTime.h"
#include "PeerRuns.h"
#include "PixelCompare.h"
#include "ResidentMemory.h"
#include "fs/ArchiveFileSystem.h"
#include "render/CPostEffects.h"
#include "render/CRenderDevice.h"
#include "render/CSceneRenderer.h"
#include "render/GL.h"
#include "render/RenderDeviceFactory.h"
#include "scene/CSceneModel.h"

#include <kavro/ICamera.h>
#include <kavro/IFileSystem.h>
#include <kavro/IModelResource.h>
#include <kavro/IPointLight.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/IScenePointLight.h>
#include <kavro/ModelFixtureWriter.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Kavro;

constexpr int Width = 1280, Height = 720;
constexpr int Models = 50;
constexpr int Bones = 40;
constexpr int MotionFrames = 40;
constexpr int Rings = 80, Segments = 32; // 80 x 32 quads: 5,120 triangles
constexpr int ShadowSize = 1024;
constexpr float FrameMs = 1000.0f / 60.0f;
// Display frames in one loop of the motion (its 40 frames at 30 a second).
constexpr int LoopFrames = MotionFrames * 2;
// Both draw with the same programs and inputs: a channel may move by 1 where a driver orders sums otherwise.
constexpr int Tolerance = 1;
const Vector3D LightPosition{-10.0f, 20.0f, -10.0f}, LightTarget{0.0f, 0.0f, 4.0f};
const Vector3D Eye{0.0f, 7.0f, -14.0f}, LookAt{0.0f, 2.0f, 4.0f};

std::string boneName(int i)
{
    std::string name = "b";
    name += std::to_string(i);
    return name;
}

// A tube of radius 0.3 and height 4 up a chain of bones 0.1 apart, each ring weighted to its two bones.
ModelFixture character()
{
    ModelFixture f;
    for (int i = 0; i < Bones; ++i)
        f.frames.push_back({boneName(i), i - 1, {0.0f, i == 0 ? 0.0f : 0.1f, 0.0f}, {}, {1, 1, 1}});
    FixtureMesh mesh;
    mesh.name = "body";
    mesh.frame = 0;
    for (int j = 0; j < Bones; ++j)
        mesh.joints.push_back(j);
    for (int r = 0; r <= Rings; ++r)
        for (int s = 0; s <= Segments; ++s)
        {
            const float phi = 6.2831853f * float(s) / float(Segments);
            const float along = float(r) / float(Rings) * float(Bones - 1);
            const int bone = std::min(int(along), Bones - 2);
            FixtureVertex v;
            v.normal = {std::cos(phi), 0.0f, std::sin(phi)};
            v.position = {0.3f * v.normal.x, along * 0.1f, 0.3f * v.normal.z};
            v.u = float(s) / float(Segments), v.v = float(r) / float(Rings);
            v.joints[0] = uint16_t(bone), v.joints[1] = uint16_t(bone + 1);
            v.weights[1] = along - float(bone), v.weights[0] = 1.0f - v.weights[1];
            mesh.vertices.push_back(v);
        }
    const uint32_t row = Segments + 1;
    for (uint32_t r = 0; r < uint32_t(Rings); ++r)
        for (uint32_t s = 0; s < uint32_t(Segments); ++s)
        {
            const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    f.meshes = {mesh};
    return f;
}

// Every bone sways about an axis near z, a little out of step with the one below.
std::vector<uint8_t> motion()
{
    std::vector<FixtureMotionTrack> tracks;
    for (int i = 1; i < Bones; ++i)
    {
        FixtureMotionTrack track{boneName(i), {}, {}, {}};
        for (int k = 0; k <= MotionFrames; k += 5)
        {
            const float phase = 6.2831853f * (float(k) / float(MotionFrames) + float(i) * 0.02f);
            const Vector3D axis = Vector3D(std::sin(phase), 0.0f, 1.0f).GetNormalize();
            track.rotations.push_back({float(k), Quaternion::GetRotationAxis(axis, 3.0f * std::cos(phase))});
            track.translations.push_back({float(k), {0.0f, 0.1f, 0.0f}});
        }
        tracks.push_back(std::move(track));
    }
    return WriteMotionFixture(30.0f, MotionFrames + 1, tracks);
}

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Matrix4x4 placement(int m)
{
    return Matrix4x4::GetTranslation(float(m % 10) * 1.4f - 6.3f, 0.0f, float(m / 10) * 2.0f);
}

// The renderer's vertex layout (see CSceneRenderer), filled from the model's own mesh.
struct BareVertex
{
    float position[3];
    float normal[3];
    float uv[2];
    uint16_t joints[4];
    float weights[4];
    uint8_t colour[4];
    float tangent[4];
};

// The bloom as a bare program would write it, one small program per pass: the scene in a half-float buffer,
// the bright part at half the effect size, two levels more each half the one before, each blurred across and
// down with nine taps, the three gathered into one, and the scene plus that glow written into the target.
class BareBloom
{
public:
    static constexpr int Levels = 3;

    // settings: the effect size and the bloom's values, as the renderer's post effects take them.
    explicit BareBloom(const PostEffectSettings& settings) : scene_(Width, Height, GL_RGBA16F, GL_LINEAR, true)
    {
        int w = int(std::lround(Width * settings.scale)), h = int(std::lround(Height * settings.scale));
        for (int i = 0; i < Levels; ++i)
        {
            w = std::max(1, w / 2), h = std::max(1, h / 2);
            levels_[i] = std::make_unique<OrvaneBench::BareTarget>(w, h, GL_RGBA16F, GL_LINEAR);
            spares_[i] = std::make_unique<OrvaneBench::BareTarget>(w, h, GL_RGBA16F, GL_LINEAR);
        }
        const auto build = [](const char* body) {
            const std::string source = std::string("#version 330 core\nin vec2 vUv;\nout vec4 fragColour;\n") + body;
            return OrvaneBench::BuildBareProgram(OrvaneBench::FullScreenVertexSource(), source.c_str());
        };
        bright_ = build(R"(uniform sampler2D uSource;
uniform vec2 uBright;
void main() { fragColour = vec4(max(texture(uSource, vUv).rgb - uBright.x, vec3(0.0)) * uBright.y, 1.0); })");
        copy_ = build(R"(uniform sampler2D uSource;
void main() { fragColour = texture(uSource, vUv); })");
        blur_ = build(R"(uniform sampler2D uSource;
uniform vec2 uStep;
void main()
{
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -4; i <= 4; ++i)
    {
        float w = exp(-float(i * i) / 8.0);
        sum += w * texture(uSource, vUv + uStep * float(i));
        total += w;
    }
    fragColour = sum / total;
})");
        gather_ = build(R"(uniform sampler2D uLevel0;
uniform sampler2D uLevel1;
uniform sampler2D uLevel2;
uniform float uPower;
void main()
{
    fragColour = vec4(uPower * (texture(uLevel0, vUv).rgb + texture(uLevel1, vUv).rgb + texture(uLevel2, vUv).rgb) / 3.0,
                      1.0);
})");
        compose_ = build(R"(uniform sampler2D uScene;
uniform sampler2D uGlow;
void main()
{
    vec4 base = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0);
    vec3 glow = texture(uGlow, vUv).rgb;
    fragColour = vec4(base.rgb + glow, max(base.a, clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0)));
})");
        glUseProgram(bright_);
        glUniform2f(glGetUniformLocation(bright_, "uBright"), settings.lowLimit, settings.brightPower);
        glUseProgram(gather_);
        glUniform1i(glGetUniformLocation(gather_, "uLevel1"), 1);
        glUniform1i(glGetUniformLocation(gather_, "uLevel2"), 2);
        glUniform1f(glGetUniformLocation(gather_, "uPower"), settings.bloomPower);
        glUseProgram(compose_);
        glUniform1i(glGetUniformLocation(compose_, "uGlow"), 1);
        glUseProgram(0);
        glGenVertexArrays(1, &emptyArray_);
    }
    ~BareBloom()
    {
        glDeleteVertexArrays(1, &emptyArray_);
        for (GLuint program : {bright_, copy_, blur_, gather_, compose_})
            glDeleteProgram(program);
    }

    // The scene buffer holding the picture of framebuffer (of the scene's size), as a scene drawn over it.
    void beginFrom(GLuint framebuffer)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_.framebuffer());
        glBlitFramebuffer(0, 0, Width, Height, 0, 0, Width, Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Where the scene is drawn: the half-float buffer, bound and cleared to the background.
    void beginScene(float red, float green, float blue)
    {
        scene_.bind();
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The scene with its glow into framebuffer (of the scene's size).
    void finish(GLuint framebuffer)
    {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBindVertexArray(emptyArray_);
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < Levels; ++i)
        {
            if (i == 0)
                pass(*levels_[0], bright_, scene_.texture());
            else
                pass(*levels_[i], copy_, levels_[i - 1]->texture());
            blur(*levels_[i], *spares_[i]);
        }
        for (int i = Levels - 1; i >= 0; --i)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, levels_[i]->texture());
        }
        pass(*spares_[0], gather_, levels_[0]->texture());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, spares_[0]->texture());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_.texture());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, Width, Height);
        glUseProgram(compose_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        for (int i = 2; i >= 0; --i)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glBindVertexArray(0);
    }

private:
    void pass(const OrvaneBench::BareTarget& target, GLuint program, GLuint source)
    {
        target.bind();
        glUseProgram(program);
        glBindTexture(GL_TEXTURE_2D, source);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // Nine taps half a texel apart, across into the spare and down back into the level.
    void blur(const OrvaneBench::BareTarget& level, const OrvaneBench::BareTarget& spare)
    {
        const GLint step = glGetUniformLocation(blur_, "uStep");
        glUseProgram(blur_);
        glUniform2f(step, 0.5f / float(level.width()), 0.0f);
        pass(spare, blur_, level.texture());
        glUniform2f(step, 0.0f, 0.5f / float(level.height()));
        pass(level, blur_, spare.texture());
    }

    OrvaneBench::BareTarget scene_;
    std::unique_ptr<OrvaneBench::BareTarget> levels_[Levels], spares_[Levels];
    GLuint bright_ = 0, copy_ = 0, blur_ = 0, gather_ = 0, compose_ = 0, emptyArray_ = 0;
};

// The same meshes drawn by hand with the renderer's shaders: one buffer set and one palette buffer per model.
class BareLoop
{
public:
    BareLoop(GLuint program, GLuint shadowProgram, const std::vector<CSceneModel*>& models,
             std::vector<std::vector<std::vector<Matrix4x4>>> palettes)
        : program_(program), shadowProgram_(shadowProgram), palettes_(std::move(palettes))
    {
        for (CSceneModel* model : models)
            addMesh(*model->posedMeshes()[0].mesh);
        const ModelMesh& first = *models[0]->posedMeshes()[0].mesh;
        low_ = high_ = first.vertices[0].position;
        for (const ModelVertex& vertex : first.vertices)
        {
            const Vector3D& v = vertex.position;
            low_ = {std::min(low_.x, v.x), std::min(low_.y, v.y), std::min(low_.z, v.z)};
            high_ = {std::max(high_.x, v.x), std::max(high_.y, v.y), std::max(high_.z, v.z)};
        }
        glGenTextures(1, &shadowTexture_);
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, ShadowSize, ShadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &shadowFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
        glDrawBuffer(GL_NONE);
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);

        Matrix4x4 view, projection;
        view.LookAt(Eye, LookAt, {0.0f, 1.0f, 0.0f});
        projection.Perspective(45.0f, float(Width) / float(Height), 1.0f, 1000.0f);
        viewProjection_ = view * projection;
    }
    ~BareLoop()
    {
        for (Mesh& m : meshes_)
        {
            glDeleteVertexArrays(1, &m.array);
            glDeleteBuffers(1, &m.vertices);
            glDeleteBuffers(1, &m.indices);
            glDeleteBuffers(1, &m.bones);
            glDeleteTextures(1, &m.bonesTexture);
        }
        glDeleteTextures(1, &shadowTexture_);
        glDeleteFramebuffers(1, &shadowFramebuffer_);
        glDeleteTextures(1, &colour_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteFramebuffers(1, &framebuffer_);
    }

    void frame(int f)
    {
        const auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
        const auto depthAt = [this](const char* name) { return glGetUniformLocation(shadowProgram_, name); };
        GLint bonesUnit = 0, shadowUnit = 0;
        glGetUniformiv(program_, at("uBones"), &bonesUnit);
        glGetUniformiv(program_, at("uShadowMap"), &shadowUnit);
        const std::vector<std::vector<Matrix4x4>>& palettes = palettes_[size_t(f) % palettes_.size()];
        fitShadow(palettes);
        const Matrix4x4 identity;
        glUseProgram(shadowProgram_);
        glUniformMatrix4fv(depthAt("uWorld"), 1, GL_FALSE, &identity.m[0][0]);
        glUniform1i(depthAt("uSkinned"), 1);
        // The vertices as the model file holds them: the vertex stage mirrors z into the library's axes.
        glUniform3f(depthAt("uAxes"), 1.0f, 1.0f, -1.0f);
        glUniform1i(depthAt("uMorphCount"), 0);
        glUniformMatrix4fv(depthAt("uViewProjection"), 1, GL_FALSE, &shadowViewProjection_.m[0][0]);
        glUseProgram(program_);
        setFrameUniforms(at);
        for (size_t m = 0; m < meshes_.size(); ++m)
        {
            glBindBuffer(GL_TEXTURE_BUFFER, meshes_[m].bones);
            glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(palettes[m].size() * sizeof(Matrix4x4)), palettes[m].data(),
                         GL_STREAM_DRAW);
        }
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);

        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
        glViewport(0, 0, ShadowSize, ShadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);
        glUseProgram(shadowProgram_);
        drawAll(GLenum(GL_TEXTURE0 + bonesUnit));
        glUseProgram(program_);

        // The background's own bytes, which the renderer's target holds.
        const float red = 26.0f / 255.0f, green = 26.0f / 255.0f, blue = 38.0f / 255.0f;
        if (bloom_)
            bloom_->beginScene(red, green, blue);
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            glViewport(0, 0, Width, Height);
            glClearColor(red, green, blue, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glUniform1i(at("uShadowed"), 1);
        glActiveTexture(GLenum(GL_TEXTURE0 + shadowUnit));
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        drawAll(GLenum(GL_TEXTURE0 + bonesUnit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        if (bloom_)
            bloom_->finish(framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    GLuint framebuffer() const { return framebuffer_; }
    // With bloom (of settings) the scene goes through the bare bloom's buffers; null: without.
    void setBloom(const PostEffectSettings* settings)
    {
        bloom_ = settings ? std::make_unique<BareBloom>(*settings) : nullptr;
    }

    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> pixels(size_t(Width * Height));
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

private:
    struct Mesh
    {
        GLuint array = 0, vertices = 0, indices = 0, bones = 0, bonesTexture = 0;
        GLsizei count = 0;
    };

    void addMesh(const ModelMesh& mesh)
    {
        std::vector<BareVertex> vertices;
        for (size_t i = 0; i < mesh.vertices.size(); ++i)
        {
            const FileVertex v = mesh.vertices.fileVertex(i);
            vertices.push_back({{v.position[0], v.position[1], v.position[2]},
                                {v.normal[0], v.normal[1], v.normal[2]},
                                {v.uv[0], v.uv[1]},
                                {v.joints[0], v.joints[1], v.joints[2], v.joints[3]},
                                {v.weights[0], v.weights[1], v.weights[2], v.weights[3]},
                                {255, 255, 255, 255},
                                {0.0f, 0.0f, 0.0f, 0.0f}});
        }
        Mesh m;
        m.count = GLsizei(mesh.indices.size());
        glGenVertexArrays(1, &m.array);
        glBindVertexArray(m.array);
        glGenBuffers(1, &m.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(BareVertex)), vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        const std::vector<uint32_t> indices = mesh.indices.widened();
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        const auto offset = [](size_t o) { return reinterpret_cast<const void*>(o); };
        for (GLuint i = 0; i < 7; ++i)
            glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BareVertex), offset(offsetof(BareVertex, position)));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(BareVertex), offset(offsetof(BareVertex, normal)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(BareVertex), offset(offsetof(BareVertex, uv)));
        glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, sizeof(BareVertex), offset(offsetof(BareVertex, joints)));
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(BareVertex), offset(offsetof(BareVertex, weights)));
        glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BareVertex), offset(offsetof(BareVertex, colour)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(BareVertex), offset(offsetof(BareVertex, tangent)));
        glBindVertexArray(0);
        glGenBuffers(1, &m.bones);
        glBindBuffer(GL_TEXTURE_BUFFER, m.bones);
        glBufferData(GL_TEXTURE_BUFFER, sizeof(Matrix4x4) * Bones, nullptr, GL_STREAM_DRAW);
        glGenTextures(1, &m.bonesTexture);
        glBindTexture(GL_TEXTURE_BUFFER, m.bonesTexture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, m.bones);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        meshes_.push_back(m);
    }

    // The renderer's fit: an orthographic view along the light over the sphere around every mesh's box.
    void fitShadow(const std::vector<std::vector<Matrix4x4>>& palettes)
    {
        Vector3D low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
        for (const std::vector<Matrix4x4>& palette : palettes)
            for (int i = 0; i < 8; ++i)
            {
                const Vector3D p = Vector3D((i & 1) ? high_.x : low_.x, (i & 2) ? high_.y : low_.y,
                                            (i & 4) ? high_.z : low_.z)
                                       .TransformCoord(palette[0]);
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
        const Vector3D centre = (low + high) * 0.5f;
        const float radius = std::max((high - low).Length() * 0.5f, 1e-3f);
        const Vector3D along = (LightTarget - LightPosition).GetNormalize();
        shadowViewProjection_ = Matrix4x4().LookAt(centre - along * (radius * 2.0f), centre, {0.0f, 1.0f, 0.0f}) *
                                Matrix4x4().Ortho(radius * 2.0f, radius * 2.0f, radius * 0.5f, radius * 3.5f);
    }

    void setFrameUniforms(const std::function<GLint(const char*)>& at)
    {
        OrvaneBench::SetBareSceneFrame(program_, viewProjection_, Eye, (LightPosition - LightTarget).GetNormalize(),
                                       Width, Height);
        OrvaneBench::SetBarePlainMaterial(program_, true, false);
        const float positions[6] = {-4.0f, 3.0f, 2.0f, 4.0f, 3.0f, 6.0f};
        const float colours[6] = {1.0f, 0.5f, 0.2f, 0.2f, 0.5f, 1.0f};
        const float falloff[6] = {8.0f, 0.0f, 8.0f, 8.0f, 0.0f, 8.0f};
        glUniform1i(at("uPointCount"), 2);
        glUniform3fv(at("uPointPosition"), 2, positions);
        glUniform3fv(at("uPointColour"), 2, colours);
        glUniform3fv(at("uPointFalloff"), 2, falloff);
        glUniformMatrix4fv(at("uShadowViewProjection"), 1, GL_FALSE, &shadowViewProjection_.m[0][0]);
        glUniform4f(at("uShadowColour"), 0.0f, 0.0f, 0.0f, 0.6f);
        glUniform1f(at("uShadowOffset"), 0.01f);
    }

    void drawAll(GLenum bonesUnit)
    {
        glActiveTexture(bonesUnit);
        for (const Mesh& m : meshes_)
        {
            glBindTexture(GL_TEXTURE_BUFFER, m.bonesTexture);
            glBindVertexArray(m.array);
            glDisableVertexAttribArray(5);
            glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
            glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
        }
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
    }

    GLuint program_, shadowProgram_;
    std::vector<std::vector<std::vector<Matrix4x4>>> palettes_; // per recorded frame, per model
    std::vector<Mesh> meshes_;
    GLuint shadowTexture_ = 0, shadowFramebuffer_ = 0, colour_ = 0, depth_ = 0, framebuffer_ = 0;
    Matrix4x4 shadowViewProjection_, viewProjection_;
    Vector3D low_, high_; // the mesh's box before skinning
    std::unique_ptr<BareBloom> bloom_;
};

// The bloom alone on one picture (the bare loop's frame): the renderer's post effects against the bare bloom,
// each from the picture into a target of its own. The picture's bytes lie below the scene's low limit, so
// this bloom takes a lower one that lets the lit parts glow.
bool compareBloomStage(GLuint picture, const std::vector<uint32_t>& original, PostEffectSettings settings, int frames,
                       int runs)
{
    std::unique_ptr<CPostEffects> effects = CPostEffects::create();
    if (!effects)
    {
        std::fprintf(stderr, "FAILED: the post effects did not build\n");
        return false;
    }
    settings.lowLimit = 0.4f;
    BareBloom bloom(settings);
    OrvaneBench::BareTarget ours(Width, Height), theirs(Width, Height);
    const auto engineSide = [&](int) {
        effects->beginScene(picture, Width, Height);
        effects->finish(ours.framebuffer(), Matrix4x4(), settings);
        glFinish();
    };
    const auto peerSide = [&](int) {
        bloom.beginFrom(picture);
        bloom.finish(theirs.framebuffer());
        glFinish();
    };
    engineSide(0), peerSide(0);
    // Both run the same passes over half-float buffers; a channel may move by 1 where a driver sums the taps
    // in another order.
    const std::vector<uint32_t> bloomed = ours.pixels();
    if (!OrvaneBench::CheckPictures("bloom alone", "scene-bloom-alone", Width, Height, bloomed, theirs.pixels(), 1))
        return false;
    // That the two agree says something only where the glow changed the picture.
    std::printf("the glow changed %zu pixels of the picture\n",
                OrvaneBench::ComparePixels(bloomed, original, 0).differing);
    OrvaneBench::PrintPeerFigures("bloom alone, post effects / bare GL",
                                  OrvaneBench::AlternatedRuns(runs, frames, engineSide, peerSide), 1.2);
    return true;
}


} // namespace


int main(int argc, char** argv)
{
    // The heap as the program sets it before its first frame (one arena, grown once, keeping what is freed).
    Orvane::UseHugeHeapPages();
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto folder = std::filesystem::temp_directory_path() / "bench_scene_render";
    std::filesystem::create_directories(folder);
    write(folder / "chara.glb", WriteModelFixture(character()));
    write(folder / "sway.anm", motion());

    IFileSystem* files = CreateArchiveFileSystem();
    IRenderDevice* device = CreateRenderDevice(nullptr, Width, Height, files);
    auto* ours = dynamic_cast<CRenderDevice*>(device);
    if (!ours || !ours->sceneRenderer())
    {
        std::fprintf(stderr, "no headless OpenGL 3.3 context\n");
        return 1;
    }
    ISceneManager* scene = device->getSceneManager();
    CSceneStateDesc state;
    scene->getSceneStateDesc(state);
    state.shadowMode = 2;
    state.shadowMapSize = ShadowSize;
    state.selfShadow = 1;
    state.pointLightNum = 4;
    state.degreeSizeRatio = 2;
    state.sceneScale = 0.75f;
    state.useHDR = 1;
    scene->setSceneStateDesc(state);
    scene->commitSceneStateDesc();
    ICamera* camera = device->createCamera();
    camera->setPerspective(45.0f * 0.0174532924f, float(Width) / float(Height), 1.0f, 1000.0f);
    camera->setLookAt(Eye, LookAt, {0.0f, 1.0f, 0.0f});
    camera->update();
    scene->setCamera(camera);
    scene->setLightPosition({LightPosition.x, LightPosition.y, LightPosition.z, 1.0f});
    scene->setLightLookAt({LightTarget.x, LightTarget.y, LightTarget.z, 1.0f});

    std::vector<IModelResource*> resources;
    std::vector<CSceneModel*> models;
    ShadowParam shadow;
    shadow.caster = shadow.receiver = 1;
    shadow.color = {0.0f, 0.0f, 0.0f, 1.0f};
    shadow.strength = 0.6f;
    shadow.offset = 0.01f;
    for (int m = 0; m < Models; ++m)
    {
        IModelResource* resource = device->loadModel((folder / "chara.glb").c_str());
        if (!resource || resource->loadMotion((folder / "sway.anm").c_str()) < 0)
        {
            std::fprintf(stderr, "the fixture did not load\n");
            return 1;
        }
        auto* model = dynamic_cast<CSceneModel*>(scene->createSceneModel(resource));
        model->setMaterialShadow(nullptr, nullptr, &shadow);
        model->setWorldMatrix(placement(m));
        model->attachMotion(0);
        model->setMotionLoop(0, 1);
        model->startMotion(0);
        resources.push_back(resource);
        models.push_back(model);
    }
    std::vector<IPointLight*> lightResources;
    std::vector<IScenePointLight*> lights;
    const Vector3D lightAt[2] = {{-4.0f, 3.0f, 2.0f}, {4.0f, 3.0f, 6.0f}};
    const Vector4D lightColour[2] = {{1.0f, 0.5f, 0.2f, 1.0f}, {0.2f, 0.5f, 1.0f, 1.0f}};
    for (int i = 0; i < 2; ++i)
    {
        lightResources.push_back(device->createPointLight());
        lights.push_back(scene->createScenePointLight(lightResources.back()));
        lights.back()->initialize(lightAt[i], 1.0f, lightColour[i], 1.0f, 0.0f, 1.0f);
        lights.back()->setRange(8.0f);
    }

    // The poses of one loop of the motion, frame by frame: the renderer's frames pose the models at the
    // motion time of their frame's place in the loop (set, not advanced, so that the loop repeats bit for
    // bit), and the bare loop replays the palettes recorded here.
    const auto pose = [&](int frame) {
        for (CSceneModel* model : models)
        {
            model->setMotionFrameTime(0, float(frame % LoopFrames) * FrameMs);
            model->applyTransform(0);
        }
    };
    std::vector<std::vector<std::vector<Matrix4x4>>> palettes;
    for (int f = 0; f < LoopFrames; ++f)
    {
        pose(f);
        palettes.emplace_back();
        for (CSceneModel* model : models)
            palettes.back().push_back(model->posedMeshes()[0].palette);
    }
    if (!ours->makeCurrent())
        return 1;
    auto bare =
        std::make_unique<BareLoop>(ours->sceneRenderer()->program(), ours->sceneRenderer()->shadowProgram(),
                                   models, std::move(palettes));

    const uint32_t background = 0xFF1A1A26u;
    int posed = 0; // the renderer's frames so far: its picture is of palettes[(posed - 1) % LoopFrames]
    const auto rendererFrame = [&](int) {
        device->clear(1, &background);
        pose(posed++);
        for (CSceneModel* model : models)
            scene->addSceneNode(model->getSceneNode());
        for (IScenePointLight* light : lights)
            scene->addSceneNode(light->getSceneNode());
        scene->renderScene();
        scene->finishRender();
        ours->makeCurrent();
        glFinish();
    };
    const auto bareFrame = [&](int f) {
        ours->makeCurrent();
        bare->frame(f);
    };
    // The same pose of both, read back and compared; stem: the pictures' names when saved.
    const auto samePicture = [&](const char* what, const char* stem) {
        rendererFrame(0);
        std::vector<uint32_t> picture(size_t(Width) * Height);
        device->readPixels(nullptr, picture.data());
        bareFrame(posed - 1);
        return OrvaneBench::CheckPictures(what, stem, Width, Height, picture, bare->pixels(), Tolerance);
    };
    // The first frame of each, after which the program gives the start's reserve back and keeps the heap
    // top it settles on (see game/HeapPages.h).
    rendererFrame(0);
    bareFrame(0);
    Orvane::UseOwnMappingsForLargeBlocks();
    const char* only = std::getenv("ORVANE_BENCH_ONLY");

    // Compared before the timed frames and again after them, whose poses the bare loop replays.
    const auto measure = [&](const char* what, const char* stem, double goal) {
        rendererFrame(0); // buffers and meshes made before timing
        bareFrame(0);
        if (!samePicture(what, stem))
            return false;
        if (only)
        {
            const bool engine = std::strcmp(only, "engine") == 0;
            const long faultsBefore = OrvaneBench::MinorPageFaults();
            const double ms = OrvaneBench::MedianMicroseconds(runs * frames, [&, f = 0]() mutable {
                                  engine ? rendererFrame(f) : bareFrame(f);
                                  ++f;
                              }) / 1000.0;
            std::printf("%s, %s alone: %.3f ms (median of %d frames), %.0f page faults a frame\n", what,
                        engine ? "renderer" : "bare GL", ms, runs * frames,
                        double(OrvaneBench::MinorPageFaults() - faultsBefore) / double(runs * frames));
            return true;
        }
        // The pages each side's frames fault in (the driver's threads' included): memory the allocator gave
        // back and the next frame takes again shows here.
        long engineFaults = 0, bareFaults = 0;
        const auto counted = [](auto& side, long& faults) {
            return [&side, &faults](int f) {
                const long before = OrvaneBench::MinorPageFaults();
                side(f);
                faults += OrvaneBench::MinorPageFaults() - before;
            };
        };
        const OrvaneBench::PeerFigures figures = OrvaneBench::AlternatedRuns(
            runs, frames, counted(rendererFrame, engineFaults), counted(bareFrame, bareFaults));
        OrvaneBench::PrintPeerFigures(what, figures, goal);
        std::printf("%s: page faults a frame: %.0f against %.0f\n", what, double(engineFaults) / (runs * frames),
                    double(bareFaults) / (runs * frames));
        return samePicture(what, nullptr);
    };
    std::printf("%d skinned models of %d triangles and %d frames, shadow map %d, 2 point lights, %dx%d\n", Models,
                Rings * Segments * 2, Bones, ShadowSize, Width, Height);
    bool same = measure("effects off, renderer / bare GL", "scene-effects-off", 0.0);
    scene->setHDRBloomEnable(1);
    // The renderer's values for this scene: its defaults at the scene's effect size.
    PostEffectSettings bloomSettings;
    bloomSettings.bloom = true;
    bloomSettings.scale = state.sceneScale;
    ours->makeCurrent();
    bare->setBloom(&bloomSettings);
    same = measure("bloom on, renderer / bare GL", "scene-bloom", 1.2) && same;
    ours->makeCurrent();
    bare->setBloom(nullptr);
    bare->frame(0);
    same = compareBloomStage(bare->framebuffer(), bare->pixels(), bloomSettings, frames, runs) && same;

    ours->makeCurrent();
    bare.reset();
    for (IScenePointLight* light : lights)
        light->release();
    for (IPointLight* light : lightResources)
        light->release();
    for (CSceneModel* model : models)
        model->release();
    for (IModelResource* resource : resources)
        resource->release();
    scene->setCamera(nullptr);
    camera->release();
    device->release();
    files->release();
    std::filesystem::remove_all(folder);
    return same ? 0 : 1;
}
