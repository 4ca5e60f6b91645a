/*
 * Base of every drawable task object. It joins its task's rendering list on construction and
 * leaves it on destruction. It holds an optional own surface by a reference on that surface's
 * target object. Its view sizes come from the surface texture, the parent frame, or the screen, in
 * that order of preference. Drawing, batching, camera and hit hooks are virtual defaults that
 * derived classes override.
 */
#include "core/CRenderingTaskObject.h"

#include "core/CTask.h"
#include "core/IRenderTarget.h"

#include <kavro/ITexture.h>

namespace Orvane
{

namespace
{
void holdSurface(IRenderTarget* target)
{
    // The reference is taken on the render target's target object, not on the render target
    // itself.
    if (target)
        target->getTargetObject()->addRef();
}

void dropSurface(IRenderTarget* target)
{
    if (target)
        target->getTargetObject()->release();
}
} // namespace

CRenderingTaskObject::CRenderingTaskObject(Services* services, const std::string& name) : CTaskObject(services, name)
{
    if (getTask())
        getTask()->addRenderingObject(this, 0);
}

CRenderingTaskObject::~CRenderingTaskObject()
{
    // Releases the reference held for the own surface.
    setSurface(nullptr);
    if (getTask())
        getTask()->removeRenderingObject(this);
}

Kavro::Vector2D CRenderingTaskObject::getSurfaceOrScreenSize() const
{
    Kavro::ITexture* texture = surface ? surface->getTexture() : nullptr;
    if (!texture)
        return getScreenSize();
    // getSize returns width then height as integers, which are converted to floats for the view
    // size.
    const int32_t* size = texture->getSize();
    return {float(size[0]), float(size[1])};
}

Kavro::Vector2D CRenderingTaskObject::getViewSize()
{
    return getSurfaceOrScreenSize();
}

Kavro::Vector2D CRenderingTaskObject::getParentViewSize()
{
    CFrame* parent = getParent();
    if (!parent)
        return getScreenSize();
    // A parent that stands on its own, outside every task, is as much an object to be placed on as one
    // hanging in the task's tree: only the task itself gives way to the surface drawn into.
    if (!parent->isPassRoot())
        return parent->getViewSize();
    // A parent that is the pass root is not asked for its size; the object's own surface or the
    // screen size is used instead.
    return getSurfaceOrScreenSize();
}

Kavro::Vector2D CRenderingTaskObject::getTargetViewSize()
{
    // Unlike getViewSize, this falls back to the task's back surface before using the screen size.
    if (IRenderTarget* target = getSurface())
        if (Kavro::ITexture* texture = target->getTexture())
            return {float(texture->getSize()[0]), float(texture->getSize()[1])};
    return getScreenSize();
}

void CRenderingTaskObject::leaveTaskLists()
{
    if (CTask* joined = getTask())
    {
        joined->removeTaskObject(this);
        joined->removeRenderingObject(this);
    }
}

ISceneObject* CRenderingTaskObject::getSceneObject()
{
    return &CSceneNullObject::shared();
}

void CRenderingTaskObject::setSurface(IRenderTarget* target)
{
    // Hold the new one first: it may be the surface already held.
    holdSurface(target);
    IRenderTarget* previous = surface;
    surface = target;
    dropSurface(previous);
}

IRenderTarget* CRenderingTaskObject::getSurface()
{
    if (surface)
        return surface;
    // The back surface is lent, not held, so it is not released by setSurface.
    return getTask() ? getTask()->getBackSurface() : nullptr;
}

// The base class answers 0, null, false or an empty key from each hook below, which means no hit,
// nothing drawn, not batched and no camera.
int CRenderingTaskObject::checkHit(int, int, int, int)
{
    return 0;
}

int CRenderingTaskObject::draw()
{
    return 0;
}

int CRenderingTaskObject::render()
{
    return 0;
}

int CRenderingTaskObject::beginBatch(CBatchContext&)
{
    return 0;
}

int CRenderingTaskObject::addToBatch(CBatchContext&)
{
    return 0;
}

int CRenderingTaskObject::endBatch(CBatchContext&)
{
    return 0;
}

Kavro::ICamera* CRenderingTaskObject::getDrawingCamera()
{
    return nullptr;
}

float CRenderingTaskObject::getCameraDepth(Kavro::ICamera*)
{
    return 0.0f;
}

bool CRenderingTaskObject::isBatched()
{
    return false;
}

std::string CRenderingTaskObject::getBatchKey()
{
    return {};
}

int CRenderingTaskObject::drawsOnBackSurface()
{
    return 0;
}

int CRenderingTaskObject::drawOnBackSurface()
{
    return 0;
}

} // namespace Orvane
