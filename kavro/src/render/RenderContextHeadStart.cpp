#include "kavro/RenderContextHeadStart.h"

#include "core/MessageBoxOwner.h"
#include "render/GL.h"
#include "render/RenderFailure.h"
#include "render/StartedContext.h"

#include <cstdint>
#include <future>
#include <mutex>
#include <string>

namespace Kavro
{

namespace
{

struct Started
{
    std::unique_ptr<CEglContext> context;
    std::string failure;
};

std::mutex startedMutex;
std::future<Started> started;
// The worker, until it and its warming of the driver are over.
std::future<void> worker;

// One textured, blended draw through a program, so that the driver's first-use costs fall on this worker.
// A software rasteriser builds its machine-code generator on the first draw of the process (about half of
// that draw; each context's own variants still compile where they are used).
void drawOnce(GLuint program)
{
    GLuint texture = 0, target = 0, framebuffer = 0, vertexArray = 0, buffer = 0;
    const uint32_t texel = 0x80402010u;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &target);
    glBindRenderbuffer(GL_RENDERBUFFER, target);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
    glViewport(0, 0, 4, 4);
    const float corners[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glUseProgram(program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &target);
    glDeleteTextures(1, &texture);
}

// The shader compiler's first use in a process costs far more than any later compile (the driver builds its
// built-in functions once for all contexts), and so does the first draw. A throwaway program on a context
// of its own pays for both while the context to draw with is made and the drawing thread sets up its
// screen; nothing made here is kept, and nothing is reported.
void warmDriver()
{
    const std::unique_ptr<CEglContext> own = CEglContext::create();
    if (!own)
        return;
    const char* vertexSource = "#version 330 core\nlayout(location = 0) in vec4 p;\nout vec2 uv;\n"
                               "void main() { uv = p.zw; gl_Position = vec4(p.xy, 0.0, 1.0); }\n";
    const char* fragmentSource = "#version 330 core\nin vec2 uv;\nuniform sampler2D t;\nout vec4 c;\n"
                                 "void main() { c = texture(t, uv); }\n";
    const GLuint program = glCreateProgram();
    for (auto [kind, source] :
         {std::pair{GL_VERTEX_SHADER, vertexSource}, std::pair{GL_FRAGMENT_SHADER, fragmentSource}})
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    // Asking for the result waits for the link, whatever the driver does in the background.
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        drawOnce(program);
    glDeleteProgram(program);
}

Started makeContext()
{
    Started result;
    result.context = CEglContext::create();
    if (!result.context)
        result.failure = LastRenderFailure();
    // The thread that draws makes it current again.
    else if (!result.context->releaseCurrent())
    {
        result.failure = "EGL cannot let go of the OpenGL context: " + EglErrorText();
        result.context.reset();
    }
    return result;
}

} // namespace

RenderContextHeadStart::RenderContextHeadStart()
{
    if (HaveDisplay())
        return;
    std::lock_guard<std::mutex> hold(startedMutex);
    if (started.valid())
        return;
    // An earlier head start whose context was taken may still be warming the driver.
    if (worker.valid())
        worker.wait();
    std::promise<Started> made;
    started = made.get_future();
    worker = std::async(std::launch::async,
                        [made = std::move(made)]() mutable
                        {
                            // Beside the context, not after it: the drawing thread's first compile then
                            // finds the compiler warm as soon as it has the context.
                            const auto warming = std::async(std::launch::async, warmDriver);
                            made.set_value(makeContext());
                        });
}

RenderContextHeadStart::~RenderContextHeadStart()
{
    std::future<void> finishing;
    {
        std::lock_guard<std::mutex> hold(startedMutex);
        if (started.valid())
            started.get();
        finishing = std::move(worker);
    }
    if (finishing.valid())
        finishing.wait();
}

std::unique_ptr<CEglContext> TakeStartedContext(bool& startedAny)
{
    std::lock_guard<std::mutex> hold(startedMutex);
    startedAny = started.valid();
    if (!startedAny)
        return nullptr;
    Started result = started.get();
    if (result.context && !result.context->makeCurrent())
    {
        result.failure = "EGL cannot make the OpenGL context current: " + EglErrorText();
        result.context.reset();
    }
    if (!result.context)
        SetRenderFailure(result.failure);
    return std::move(result.context);
}

} // namespace Kavro
