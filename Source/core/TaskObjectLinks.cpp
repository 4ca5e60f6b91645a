/*
 * Resolves names given by scripts to a task's objects, link frames, render targets and cameras,
 * and hangs frames under new parents. Every lookup passes through FindTaskObject, so a null task
 * or a null or empty name gives null throughout.
 */
#include "core/TaskObjectLinks.h"

#include "core/CTask.h"
#include "core/CTaskObject.h"
#include "core/IRenderTarget.h"

namespace Orvane
{

CTaskObject* FindTaskObject(CTask* task, const char* name)
{
    if (!task || !name || !*name)
        return nullptr;
    return task->findTaskObject(name);
}

CFrame* FindLinkFrame(CTask* task, const char* name)
{
    CTaskObject* found = FindTaskObject(task, name);
    return found ? found->getLinkFrame() : nullptr;
}

IRenderTarget* FindRenderTarget(CTask* task, const char* name)
{
    CTaskObject* found = FindTaskObject(task, name);
    // dynamic_cast answers null when the object's frame is not a render target.
    return found ? dynamic_cast<IRenderTarget*>(found->getFrame()) : nullptr;
}

Kavro::ICamera* FindCamera(CTask* task, const char* name)
{
    CTaskObject* found = FindTaskObject(task, name);
    return found && found->isCamera() ? found->getCamera() : nullptr;
}

int LinkFrame(CFrame& frame, CFrame* parent)
{
    // Checking this before setParent keeps the frame tree free of cycles.
    if (parent && frame.isAtOrAbove(parent))
        return -1;
    frame.setParent(parent);
    frame.updateWorldMatrix();
    return 0;
}

int LinkToNamedObject(CTask* task, CFrame& frame, const char* name)
{
    CFrame* found = FindLinkFrame(task, name);
    // When no object is found, the task itself becomes the parent, passed as a CFrame*.
    const int result = LinkFrame(frame, found ? found : task);
    // On refusal the frame keeps its old parent, but its world matrix is still refreshed against
    // it.
    if (result < 0)
        frame.updateWorldMatrix();
    return result;
}

} // namespace Orvane
