/*
 * Makes a sprite that shows an offscreen surface and lets its objects be drawn into that surface.
 * The constructor registers the sprite with its task, marks the surface premultiplied, watches a
 * named surface and clears it. beginRender swaps the device's target for the surface and holds the
 * previous target, and endRender puts that target back. capture renders a whole scene into the
 * surface, using its own capture scene or else the shared one. The destructor undoes the budget
 * charge, the watch, the surface name and the registration.
 */
#include "sprite/CSpriteRenderTarget.h"

#include "core/CTask.h"
#include "core/CTextureWacher.h"
#include "core/Services.h"
#include "sprite/ReleaseHeld.h"
#include "sprite/SurfaceNames.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/ITexture.h>


namespace Orvane
{

namespace
{

struct SurfaceRect
{
    int32_t values[4] = {0, 0, 0, 0};
};

// The sprite's rectangle covers the whole surface as 0, 0, width, height; without a texture it is
// all zeros.
SurfaceRect wholeSurface(Kavro::ITexture* texture)
{
    SurfaceRect rect;
    if (texture)
    {
        rect.values[2] = texture->getSize()[0];
        rect.values[3] = texture->getSize()[1];
    }
    return rect;
}

} // namespace

CSpriteRenderTarget::CSpriteRenderTarget(Services* services, Kavro::ITexture* surface, const Kavro::Vector2D& position)
    : CSprite(services, surface, position, wholeSurface(surface).values)
{
    // Registration comes before the texture check, so a target without a surface is still
    // registered, and the destructor removes it the same way.
    if (CTask* owner = getTask())
        owner->addRenderTarget(this);
    if (!texture)
        return;
    // What is drawn into the surface over its transparent clear colour is premultiplied: sampled as
    // such, the target shows exactly what its objects would show drawn on their own.
    texture->setPremultiplied(1);
    const std::string name = SurfaceNameOf(texture);
    if (!name.empty())
        if (CTextureWacher* watcher = textureWatcher())
            watcher->watchSurface(name, texture);
    if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()))
        device->clearTexture(texture, 0);
}

CSpriteRenderTarget::~CSpriteRenderTarget()
{
    // Takes back exactly what chargeBudget added, which is zero when it never charged.
    if (Services* services = getServices())
        services->renderTargetBytes -= budgetBytes;
    stopWatchingTexture();
    LetSurfaceNameGo(getServices(), texture);
    if (CTask* owner = getTask())
        owner->removeRenderTarget(this);
    releaseHeld(captureScene);
    releaseHeld(customEffect);
    releaseHeld(savedTarget);
}

void CSpriteRenderTarget::chargeBudget()
{
    Services* services = getServices();
    // A non-zero budgetBytes means the surface is already charged, so repeated calls charge it
    // only once.
    if (!texture || !services || budgetBytes != 0)
        return;
    budgetBytes = SurfaceBytes(texture->getSize()[0], texture->getSize()[1]);
    services->renderTargetBytes += budgetBytes;
}

int CSpriteRenderTarget::update()
{
    // Without a scene object there is nothing to update, and 0 is returned.
    return hasSceneObject() ? CSprite::update() : 0;
}

int CSpriteRenderTarget::render()
{
    if (sceneSprite && !suspended)
        sceneSprite->apply();
    // Each render starts a frame with no capture and no passes counted.
    captured = 0;
    passCount = 0;
    return CSprite::render();
}

int CSpriteRenderTarget::beginRender()
{
    // A target whose surface could not be made has nothing to draw into: drawing its objects
    // onto whatever target is current would show them where they do not belong.
    Kavro::ITexture* surface = getTexture();
    // The rendering flag stops a nested begin from overwriting the held previous target.
    if (suspended || rendering || !surface)
        return -1;
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device)
        return -1;
    rendering = 1;
    releaseHeld(savedTarget);
    // The current target is held with its own reference until endRender restores it.
    savedTarget = device->getRenderTarget(0);
    if (savedTarget)
        savedTarget->addRef();
    const int result = device->setRenderTarget(0, surface, 0);
    // With a custom effect, or with clearing disabled, the surface keeps what it already holds.
    if (result >= 0 && !clearDisabled && !customEffect)
        device->clearTexture(surface, clearColour);
    return result;
}

int CSpriteRenderTarget::endRender()
{
    if (!rendering)
        return 0;
    // Counts the passes completed in this frame; render resets the count.
    ++passCount;
    rendering = 0;
    resized = 0;
    // The effect works on the surface after its objects are drawn and before the previous target
    // comes back.
    if (customEffect)
        customEffect->apply(getTexture());
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    const int result = device ? device->setRenderTarget(0, savedTarget, 0) : -1;
    releaseHeld(savedTarget);
    return result;
}

int CSpriteRenderTarget::capture()
{
    if (suspended)
        return -1;
    Services* services = getServices();
    Kavro::ISceneManager* scene = captureScene ? captureScene : (services ? services->sceneManager : nullptr);
    if (scene)
    {
        scene->setRenderTarget(getTexture());
        scene->renderScene();
        scene->finishRender();
    }
    captured = 1;
    return 0;
}

void CSpriteRenderTarget::createCaptureScene()
{
    releaseHeld(captureScene);
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    Services* services = getServices();
    Kavro::ITexture* surface = getTexture();
    if (!device || !surface)
        return;
    // The scene has the surface's size and copies the shared scene's state, so a capture is
    // rendered with the same scene settings as the main scene.
    captureScene = device->createSceneManager(surface->getSize()[0], surface->getSize()[1]);
    if (!captureScene || !services || !services->sceneManager)
        return;
    Kavro::CSceneStateDesc state;
    services->sceneManager->getSceneStateDesc(state);
    captureScene->setSceneStateDesc(state);
    captureScene->commitSceneStateDesc();
}

int CSpriteRenderTarget::deleteCustomEffect()
{
    return 0;
}

int CSpriteRenderTarget::createCustomEffect(const std::string&)
{
    return -1;
}

void CSpriteRenderTarget::clear()
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    Kavro::ITexture* surface = getTexture();
    if (!surface || !device)
        return;
    device->clearTexture(surface, clearColour);
    refreshSceneSprite();
}

} // namespace Orvane
