/*
 * Implements the test doubles declared alongside: a TaskTestApp that hands a fake core's clock,
 * input devices, render device and scene manager to an application and installs it as the current
 * one, drawables and render targets that add each pass call they receive to a shared CallLog under
 * their name, a script host that plays back queued run states, and a helper that links frames into
 * a chain. Tests check what the task code did by reading the order of the log's entries.
 */
#include "support/FakeTaskObjects.h"

#include "core/TaskObjectLinks.h"

#include <kavro/ITexture.h>

#include <gtest/gtest.h>

namespace OrvaneTest
{

TaskTestApp::TaskTestApp() : core(new FakeCore), app(new Orvane::CApp("tasks"))
{
    // Fixed starting clock readings, so times the app takes from the core are known to the test.
    core->milliTime = 1000;
    core->systemTime = 5000;
    app->setCore(core);
    app->screenWidth = 1280;
    app->screenHeight = 720;
    app->renderDevice = core->getRenderDevice();
    // The app keeps the scene manager as a field, so it takes a reference of its own on the next
    // line.
    app->sceneManager = app->renderDevice->getSceneManager();
    app->sceneManager->addRef();
    app->mouse = core->input.getMouse();
    app->keyboard = core->input.getKeyboard();
    app->gamepad = core->input.getGamepad();
    app->touch = core->input.getTouch();
    // Installed last, so CApp::get() only ever returns a fully wired app; FakeScriptHost::reset
    // reaches the app this way.
    Orvane::CApp::set(app);
}

TaskTestApp::~TaskTestApp()
{
    // Tasks are popped and released, last pushed first, while the app is still installed and
    // before it and the core are released.
    while (!app->taskStack.empty())
        popAndRelease();
    Orvane::CApp::set(nullptr);
    app->release();
    core->release();
}

void TaskTestApp::popAndRelease()
{
    // The stack must not be empty: back() on an empty vector is undefined.
    Orvane::CTask* task = app->taskStack.back();
    app->taskStack.pop_back();
    task->release();
}

int FakeSceneObject::addToScene(Kavro::ISceneManager*)
{
    log_.add("addToScene", owner_);
    return 0;
}

RecordingDrawable::RecordingDrawable(Orvane::Services* services, CallLog& log, const std::string& name)
    : CRenderingTaskObject(services, name), scene(log, name), log(log)
{
}

Orvane::ISceneObject* RecordingDrawable::getSceneObject()
{
    // Until a test sets inScene, the base class's handle is returned, so the fake handle is seen
    // only when a test opts in.
    return inScene ? &scene : CRenderingTaskObject::getSceneObject();
}

int RecordingDrawable::draw()
{
    log.add("draw", getName());
    return 0;
}

int RecordingDrawable::render()
{
    log.add("render", getName());
    return 0;
}

int RecordingDrawable::beginBatch(Orvane::CBatchContext& batch)
{
    // Each batch call records the context's address, so a test can check that begin, add and end
    // were handed the same context.
    contexts.push_back(&batch);
    log.add("beginBatch", getName());
    return 0;
}

int RecordingDrawable::addToBatch(Orvane::CBatchContext& batch)
{
    contexts.push_back(&batch);
    log.add("addToBatch", getName());
    return 0;
}

int RecordingDrawable::endBatch(Orvane::CBatchContext& batch)
{
    contexts.push_back(&batch);
    log.add("endBatch", getName());
    return 0;
}

float RecordingDrawable::getCameraDepth(Kavro::ICamera* camera)
{
    // A camera with no entry answers depth 0.
    auto it = depths.find(camera);
    return it == depths.end() ? 0.0f : it->second;
}

int RecordingDrawable::drawOnBackSurface()
{
    log.add("drawOnBackSurface", getName());
    return 0;
}

int RecordingDrawable::update()
{
    log.add("update", getName());
    // Runs after the log entry, so anything onUpdate logs comes after this object's "update".
    if (onUpdate)
        onUpdate();
    return 0;
}

FakeRenderTarget::FakeRenderTarget(Orvane::Services* services, CallLog& log, const std::string& name, Kavro::ITexture* texture)
    : RecordingDrawable(services, log, name), texture_(texture)
{
    // The target holds a reference to the texture while it lives; the destructor drops it.
    if (texture_)
        texture_->addRef();
    // Registers only when the object already has a task; the destructor repeats the same check
    // before leaving.
    if (getTask())
        getTask()->addRenderTarget(this);
}

FakeRenderTarget::~FakeRenderTarget()
{
    if (getTask())
        getTask()->removeRenderTarget(this);
    if (texture_)
        texture_->release();
}

int FakeRenderTarget::beginRender()
{
    log.add("beginRender", getName());
    // A suspended target still logs the call but answers -1.
    return suspended ? -1 : 0;
}

int FakeRenderTarget::endRender()
{
    log.add("endRender", getName());
    return 0;
}

int FakeRenderTarget::capture()
{
    log.add("capture", getName());
    // While suspended, capture fails and leaves the captured flag as it was.
    if (suspended)
        return -1;
    captured = true;
    return 0;
}

int FakeRenderTarget::render()
{
    captured = false;
    return RecordingDrawable::render();
}

int FakeScriptHost::update()
{
    // states must not be empty. The last state is never popped, so it repeats: with states {0, 2},
    // updates answer 0, 2, 2, 2 and so on.
    const int state = states.front();
    if (states.size() > 1)
        states.pop_front();
    log.add("update", state);
    runState = state;
    return state;
}

void FakeScriptHost::reset()
{
    log.add("reset");
    // The script objects are released only when an app is installed.
    if (Orvane::CApp* app = Orvane::CApp::get())
        app->releaseScriptObjects();
    runState = -1;
}

void FakeScriptHost::setMainScriptPath(const std::string& path)
{
    mainScriptPath = path;
    log.add("setMainScriptPath", path);
}

void LinkChain(Orvane::CFrame* top, const std::vector<Orvane::CFrame*>& chain)
{
    Orvane::CFrame* above = top;
    for (Orvane::CFrame* frame : chain)
    {
        // ASSERT_EQ in a void function returns on the first failed link and leaves the rest of the
        // chain unlinked; the test is marked failed.
        ASSERT_EQ(Orvane::LinkFrame(*frame, above), 0);
        above = frame;
    }
}

} // namespace OrvaneTest
