#pragma once

// The pieces of the bare OpenGL 3.3 peers the benches run beside the engine in the same context: programs,
// colour targets, and sprites as one vertex buffer drawn with one call and straight alpha blending.

#include "render/GL.h"
#include "render/GLProgram.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>
#include <kavro/Matrix4x4.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector4D.h>

#include <cstdint>
#include <vector>

namespace OrvaneBench
{

// Compiles and links (the sources name their own version); 0, with the log on stderr, when either fails.
inline GLuint BuildBareProgram(const char* vertexSource, const char* fragmentSource)
{
    return Kavro::BuildGLProgram("bare peer", "", vertexSource, fragmentSource);
}

// One triangle over the whole target from gl_VertexID, with uv 0..1 across it (row 0 stays row 0).
inline const char* FullScreenVertexSource()
{
    return R"(#version 330 core
out vec2 vUv;
const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
void main()
{
    vUv = corners[gl_VertexID] * 0.5 + 0.5;
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}
)";
}

// A texture with the framebuffer that draws into it.
class BareTarget
{
public:
    BareTarget(int width, int height, GLint format = GL_RGBA8, GLint filter = GL_NEAREST, bool withDepth = false)
        : width_(width), height_(height)
    {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        if (withDepth)
        {
            glGenRenderbuffers(1, &depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~BareTarget()
    {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &texture_);
    }
    BareTarget(const BareTarget&) = delete;
    BareTarget& operator=(const BareTarget&) = delete;

    // Binds it for drawing over all of it.
    void bind() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, width_, height_);
    }
    // Its pixels as BGRA words, row 0 first.
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> out(size_t(width_) * size_t(height_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return out;
    }
    GLuint texture() const { return texture_; }
    GLuint framebuffer() const { return framebuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    GLuint texture_ = 0, framebuffer_ = 0, depth_ = 0;
};

struct BareVertex
{
    float position[4]; // clip space with y up, as the render device's quads
    uint32_t colour;
    float uv[2];
};

// The two triangles of a quad: corners (top-left, top-right, bottom-left, bottom-right) through matrix.
inline void AppendQuadVertices(std::vector<BareVertex>& out, const Kavro::Matrix4x4& matrix,
                               const Kavro::Vector4D corners[4], uint32_t colour, const Kavro::Vector2D uv[4])
{
    for (int corner : {0, 1, 2, 2, 1, 3})
    {
        BareVertex v{};
        const Kavro::Vector4D& c = corners[corner];
        for (int j = 0; j < 4; ++j)
            v.position[j] = c.x * matrix.m[0][j] + c.y * matrix.m[1][j] + c.z * matrix.m[2][j] + c.w * matrix.m[3][j];
        v.colour = colour;
        v.uv[0] = uv[corner].x;
        v.uv[1] = uv[corner].y;
        out.push_back(v);
    }
}

// Textured, coloured triangles from one vertex buffer, drawn with one call and straight alpha blending.
class BareSpriteBatch
{
public:
    BareSpriteBatch()
    {
        program_ = BuildBareProgram(R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUv;
out vec4 vColour;
out vec2 vUv;
void main()
{
    vColour = aColour;
    vUv = aUv;
    gl_Position = vec4(aPosition.x, -aPosition.y, 2.0 * aPosition.z - aPosition.w, aPosition.w);
}
)",
                                    R"(#version 330 core
in vec4 vColour;
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColour;
void main()
{
    fragColour = texture(uTexture, vUv) * vColour;
}
)");
        glGenVertexArrays(1, &vertexArray_);
        glBindVertexArray(vertexArray_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(BareVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BareVertex), reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(BareVertex), reinterpret_cast<void*>(20));
        glBindVertexArray(0);
        glGenSamplers(1, &sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ~BareSpriteBatch()
    {
        glDeleteSamplers(1, &sampler_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
    }
    BareSpriteBatch(const BareSpriteBatch&) = delete;
    BareSpriteBatch& operator=(const BareSpriteBatch&) = delete;

    // usage: GL_STATIC_DRAW for vertices given once, GL_STREAM_DRAW for vertices given every frame.
    void upload(const std::vector<BareVertex>& vertices, GLenum usage)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(BareVertex)), vertices.data(), usage);
        count_ = GLsizei(vertices.size());
    }

    // Into the bound framebuffer: colour s*a + d*(1-a), alpha a + da*(1-a).
    void draw(GLuint texture)
    {
        glUseProgram(program_);
        glBindVertexArray(vertexArray_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(0, sampler_);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, count_);
        glBindSampler(0, 0);
        glBindVertexArray(0);
    }

private:
    GLuint program_ = 0, vertexArray_ = 0, buffer_ = 0, sampler_ = 0;
    GLsizei count_ = 0;
};

// A size x size texture of the device whose colour and alpha vary across it, so that blending shows.
inline Kavro::ITexture* MakePatternTexture(Kavro::IRenderDevice* device, uint32_t size)
{
    Kavro::ITexture* texture = device->createTexture(int(size), int(size), 0, 0);
    if (!texture || texture->lock(0, nullptr) < 0)
        return texture;
    auto* pixels = static_cast<uint32_t*>(texture->getData());
    const uint32_t step = 256 / size;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixels[y * size + x] = (x * step) << 24 | (x * step) << 16 | (y * step) << 8 | ((x ^ y) * step & 0xFF);
    texture->unlock();
    return texture;
}

} // namespace OrvaneBench
