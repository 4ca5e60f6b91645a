/*
 * Implements the task's back-surface render target, which stands for the application's frame
 * rather than a texture. The constructor takes it out of whatever lists the base constructor
 * joined and puts it into its owner's render targets only. beginRender and endRender keep a
 * rendering flag and a pass count, capture draws the scene manager's scene, and render resets the
 * captured mark and the pass count.
 */
#include "sprite/CBackSurfaceTarget.h"

#include "core/CTask.h"
#include "core/Services.h"

#include <kavro/ISceneManager.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

namespace Orvane
{

CBackSurfaceTarget::CBackSurfaceTarget(CTask& owner)
    : CSpriteRenderTarget(owner.getServices(), nullptr, Kavro::Vector2D())
{
    // The task the base joined is remembered before leaving its lists, so it can also be removed
    // from that task's render targets.
    CTask* joined = getTask();
    leaveTaskLists();
    if (joined)
        joined->removeRenderTarget(this);
    setTask(&owner);
    owner.addRenderTarget(this);
}

IRenderTarget* CBackSurfaceTarget::create(CTask& owner)
{
    return new CBackSurfaceTarget(owner);
}

int CBackSurfaceTarget::saveImage(const std::string& fileName, int32_t, int32_t, int32_t)
{
    Kavro::ReportFailure("cannot save the image " + Kavro::QuotedName(fileName),
                         "the render target holds no picture (it was not made, or its making failed)");
    return -1;
}

int CBackSurfaceTarget::beginRender()
{
    // A nested begin fails with -1, and the flag stays set until endRender.
    if (rendering)
        return -1;
    rendering = 1;
    return 0;
}

int CBackSurfaceTarget::endRender()
{
    // An end with no begin is accepted but counts no pass.
    if (!rendering)
        return 0;
    rendering = 0;
    ++passCount;
    return 0;
}

int CBackSurfaceTarget::capture()
{
    Services* services = getServices();
    if (services && services->sceneManager)
    {
        services->sceneManager->renderScene();
        services->sceneManager->finishRender();
    }
    // Marked captured even when there is no scene manager to draw.
    captured = 1;
    return 0;
}

int CBackSurfaceTarget::render()
{
    captured = 0;
    passCount = 0;
    return 0;
}

std::vector<int32_t> CBackSurfaceTarget::getSize()
{
    Services* services = getServices();
    // With no services the size is all zeros.
    return {0, 0, services ? services->screenWidth : 0, services ? services->screenHeight : 0};
}

} // namespace Orvane
