#include "kavro/RenderContextHeadStart.h"

#include "core/MessageBoxOwner.h"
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
    if (!started.valid())
        started = std::async(std::launch::async, makeContext);
}

RenderContextHeadStart::~RenderContextHeadStart()
{
    std::lock_guard<std::mutex> hold(startedMutex);
    if (started.valid())
        started.get();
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
