#include "kavro/RenderContextHeadStart.h"

#include "core/MessageBoxOwner.h"
#include "render/GL.h"
#include "render/RenderFailure.h"
#include "render/StartedContext.h"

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
// The worker after it has handed the context over.
std::future<void> worker;

// The shader compiler's first use in a process costs far more than any later compile (the driver builds its
// built-in functions once for all contexts). A throwaway program on a context of the worker's own pays for
// that while the drawing thread sets up its screen; nothing made here is kept, and nothing is reported.
void warmShaderCompiler()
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
    // An earlier head start whose context was taken may still be warming the compiler.
    if (worker.valid())
        worker.wait();
    std::promise<Started> made;
    started = made.get_future();
    worker = std::async(std::launch::async,
                        [made = std::move(made)]() mutable
                        {
                            Started result = makeContext();
                            const bool madeOne = result.context != nullptr;
                            made.set_value(std::move(result));
                            if (madeOne)
                                warmShaderCompiler();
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
