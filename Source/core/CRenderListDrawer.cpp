/*
 * Draws one render list entry by entry for a task and merges consecutive batched objects that
 * share a batch key into one batch. A batch is drawn, through closeBatch, before anything that
 * must draw alone or in a different batch. The destructor draws whatever batch is still open.
 * Visible scene objects are not drawn one by one; the first of them makes the whole scene list
 * enter the scene and be captured into the target.
 */
#include "core/CRenderListDrawer.h"

#include "core/CRenderingTaskObject.h"
#include "core/IRenderTarget.h"
#include "core/Services.h"

namespace Orvane
{

namespace
{
bool isInScene(CRenderingTaskObject* object)
{
    ISceneObject* scene = object->getSceneObject();
    return scene && scene->isValid() && scene->isVisible();
}
} // namespace

CRenderListDrawer::CRenderListDrawer(CTask& task, IRenderTarget* target, const CTask::RenderList* sceneList)
    : task(task), target(target), sceneList(sceneList)
{
}

CRenderListDrawer::~CRenderListDrawer()
{
    // Draws the last open batch, so a batch does not end up undrawn when the list ends.
    closeBatch();
}

void CRenderListDrawer::drawEntry(const CTask::RenderListEntry& entry)
{
    CRenderingTaskObject* object = entry.object;
    if (object->drawsOnBackSurface())
    {
        closeBatch();
        object->drawOnBackSurface();
    }
    // Only the first visible scene entry with a priority of 0 or more triggers the capture; later
    // ones find the target already captured and are skipped.
    if (entry.priority >= 0 && isInScene(object))
    {
        closeBatch();
        if (!target->isCaptured())
            captureScene();
        return;
    }
    if (IRenderTarget* delayed = findDelayedTarget(object))
    {
        closeBatch();
        // The delayed target that renders this object is drawn first, then the object itself is
        // drawn.
        task.drawRenderTarget(delayed, nullptr, CTask::noPriority);
    }
    drawObject(object);
}

void CRenderListDrawer::captureScene()
{
    if (sceneList)
        for (const CTask::RenderListEntry& entry : *sceneList)
            if (isInScene(entry.object))
                entry.object->getSceneObject()->addToScene(sceneManagerOf(entry.object->getServices()));
    target->capture();
}

IRenderTarget* CRenderListDrawer::findDelayedTarget(CRenderingTaskObject* object) const
{
    if (delayedTargets)
        for (IRenderTarget* delayed : *delayedTargets)
            if (delayed->getTargetObject() == object)
                return delayed;
    return nullptr;
}

void CRenderListDrawer::drawObject(CRenderingTaskObject* object)
{
    if (!object->isBatched())
    {
        closeBatch();
        object->draw();
        return;
    }
    std::string key = object->getBatchKey();
    // A batched object with a different key ends the current batch. For example, keys A, A, B give
    // one batch of two, then a new batch for B.
    if (!members.empty() && key != batchKey)
        closeBatch();
    if (members.empty())
    {
        batchKey = std::move(key);
        // beginBatch is called on the first member of each batch, and endBatch on its last.
        object->beginBatch(batch);
    }
    object->addToBatch(batch);
    members.push_back(object);
}

void CRenderListDrawer::closeBatch()
{
    if (members.empty())
        return;
    std::vector<CRenderingTaskObject*> draws;
    // members is emptied before the draws, so any closeBatch reached during a member's draw finds
    // nothing to draw.
    draws.swap(members);
    draws.back()->endBatch(batch);
    for (CRenderingTaskObject* member : draws)
        member->draw();
    // The batch state is reset so the next batch starts without the previous state.
    batch.setState(nullptr);
}

} // namespace Orvane
