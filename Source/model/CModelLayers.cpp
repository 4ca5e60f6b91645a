// The model's motion layers: one manager per layer number, stepped in ascending order.
#include "model/CModel.h"
#include "model/CModelMotionManager.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ISceneModel.h>

namespace Orvane
{

namespace
{

// A layer counts as over when nothing plays on it (current is negative) or when the scene model
// reports its motion at the end. Without a scene model, a playing motion never counts as over.
bool isOver(Kavro::ISceneModel* scene, const CModelMotionManager& manager)
{
    const int32_t current = manager.getCurrent();
    return current < 0 || (scene && scene->isMotionEnd(current) != 0);
}

} // namespace

// A lookup only: unlike layerOrNew it never adds an entry, so a layer number never used, or
// already released, gives null.
CModelMotionManager* CModel::getLayer(int32_t layer) const
{
    const auto it = layers.find(layer);
    return it == layers.end() ? nullptr : it->second;
}

CModelMotionManager* CModel::layerOrNew(int32_t layer)
{
    // For a new number, operator[] adds a null slot, which the next lines fill. An existing
    // manager is returned as it is.
    CModelMotionManager*& manager = layers[layer];
    if (!manager)
        manager = new CModelMotionManager(this, layer);
    return manager;
}

void CModel::releaseLayers(bool keepBase)
{
    for (auto it = layers.begin(); it != layers.end();)
    {
        if (keepBase && it->first == 0)
        {
            ++it;
            continue;
        }
        releaseHeld(it->second);
        // erase hands back the following entry, which keeps the iteration valid while entries are
        // removed. Layer 0 survives only when keepBase is set.
        it = layers.erase(it);
    }
}

void CModel::setMotion(const std::string& name)
{
    // Unlike a plain setLayerMotion(0), which keeps the base manager, this drops every layer, base
    // included, so layer 0 is made anew.
    releaseLayers(false);
    setLayerMotion(0, name);
}

void CModel::addMotion(const std::string& name, int32_t durationMs)
{
    addLayerMotion(0, name, durationMs);
}

void CModel::setStopAllMotion(int32_t stop)
{
    stopAllMotion = stop;
    // The flag is always stored. Only a change to 0 with a scene model resumes anything, and it
    // resumes each layer's playing motion.
    if (stop != 0 || !sceneModel)
        return;
    for (auto& [layer, manager] : layers)
        if (manager && manager->getCurrent() >= 0)
            sceneModel->resumeMotion(manager->getCurrent());
}

int32_t CModel::getStopAllMotion()
{
    return stopAllMotion;
}

void CModel::setLayerMotion(int32_t layer, const std::string& name)
{
    // An unknown motion name or a missing scene model leaves every layer as it was.
    if (!hasMotion(name) || !sceneModel)
        return;
    if (layer == 0)
    {
        // A new base motion restarts the whole layer set.
        for (auto& [number, manager] : layers)
            if (manager)
                manager->clear();
        releaseLayers(true);
    }
    CModelMotionManager* manager = layerOrNew(layer);
    float blend = 1.0f;
    CModelMotionManager* base = getLayer(0);
    // For layer 0 the base was just cleared, so this branch only runs for a higher layer while the
    // base queue holds two or more entries and its index is still inside it. The new motion then
    // starts at blend 0 instead of 1.
    if (base && base->pendingCount() > 0)
    {
        sceneModel->setMotionBlendRate(0.0f);
        update();
        resetPhysics(0);
        blend = 0.0f;
    }
    // clear sets current to -1 first, so play always attaches the found motion, even when it is
    // the motion that was already playing.
    manager->clear();
    manager->play(sceneModel->findMotion(name.c_str()));
    manager->restart(blend);
}

void CModel::addLayerMotion(int32_t layer, const std::string& name, int32_t durationMs)
{
    // "LOOP" needs no motion of that name. It queues -1, the marker that step uses to wrap the
    // queue index back to 0.
    const bool loop = name == "LOOP";
    if ((!loop && !hasMotion(name)) || !sceneModel)
        return;
    CModelMotionManager* manager = layerOrNew(layer);
    manager->push(loop ? -1 : sceneModel->findMotion(name.c_str()), durationMs);
}

int CModel::changeLayerActiveMotionFrameTime(int32_t layer, const float& timeMs, const int32_t& keepBlend)
{
    CModelMotionManager* manager = getLayer(layer);
    // -1 when the layer is absent, nothing plays on it or there is no scene model. Otherwise the
    // frame time is set and then applied by advancing 0 ms.
    if (!manager || manager->getCurrent() < 0 || !sceneModel)
        return -1;
    const int32_t current = manager->getCurrent();
    sceneModel->setMotionFrameTime(current, timeMs);
    if (keepBlend == 0)
        sceneModel->setMotionBlendRate(0.0f);
    sceneModel->advanceMotion(current, 0.0f);
    updateTransform();
    return 0;
}

void CModel::setLayerActiveMotionIndex(int32_t layer, int32_t index)
{
    if (CModelMotionManager* manager = getLayer(layer))
        manager->setActiveIndex(index);
}

int32_t CModel::getLayerActiveMotionIndex(int32_t layer)
{
    CModelMotionManager* manager = getLayer(layer);
    // An absent layer reads 0, the same as index 0 of an existing layer.
    return manager ? int32_t(manager->getIndex()) : 0;
}

float CModel::getLayerActiveMotionTimer(int32_t layer)
{
    CModelMotionManager* manager = getLayer(layer);
    // step adds each dtMs to this time and compares it with the next entry's duration, so writing
    // it moves the time when a timed entry starts.
    return manager ? manager->elapsedMs : 0.0f;
}

void CModel::setLayerActiveMotionTimer(int32_t layer, const float& ms)
{
    if (CModelMotionManager* manager = getLayer(layer))
        manager->elapsedMs = ms;
}

void CModel::switchMotion(int32_t resetPhysicsToo)
{
    if (!sceneModel)
        return;
    // Each layer steps by 0 ms at blend rate 0, so an entry that is already due switches now and
    // no time passes. Example: at elapsed 0, an entry of duration 0 is not due, because 0 > 0 is
    // false.
    sceneModel->setMotionBlendRate(0.0f);
    for (auto& [layer, manager] : layers)
        if (manager)
            manager->step(0.0f);
    updateTransform();
    if (resetPhysicsToo)
        sceneModel->resetPhysics();
}

int32_t CModel::isMotionOver(int32_t layer)
{
    if (layer == 0)
    {
        // Layer 0 asks about all layers: 1 only if each manager is over, and 1 for an empty map.
        for (auto& [number, manager] : layers)
            if (manager && !isOver(sceneModel, *manager))
                return 0;
        return 1;
    }
    CModelMotionManager* manager = getLayer(layer);
    // A layer that does not exist counts as over.
    return !manager || isOver(sceneModel, *manager) ? 1 : 0;
}

int32_t CModel::isRemainMotion(int32_t layer)
{
    if (layer == 0)
    {
        // Layer 0 means any layer: 1 as soon as one manager still has entries not yet started.
        for (auto& [number, manager] : layers)
            if (manager && manager->hasPending())
                return 1;
        return 0;
    }
    CModelMotionManager* manager = getLayer(layer);
    return manager ? manager->hasPending() : 0;
}

int32_t CModel::getLayerActiveMotionFrame(int32_t layer)
{
    CModelMotionManager* manager = getLayer(layer);
    if (!manager || manager->getCurrent() < 0 || !sceneModel)
        return 0;
    return sceneModel->getMotionFrame(manager->getCurrent());
}

int32_t CModel::getLayerActiveMotionMaxFrame(int32_t layer)
{
    CModelMotionManager* manager = getLayer(layer);
    if (!manager || manager->getCurrent() < 0 || !sceneModel)
        return 0;
    // The maximum frame time is truncated to a whole number.
    return int32_t(sceneModel->getMotionMaxFrameTime(manager->getCurrent()));
}

float CModel::getLayerActiveMotionFrameTime(int32_t layer)
{
    CModelMotionManager* manager = getLayer(layer);
    if (!manager || !sceneModel)
        return 0.0f;
    return sceneModel->getMotionFrameTime(manager->getCurrent(), 0);
}

void CModel::resetPose()
{
    // Every manager is cleared before the map is emptied, so queued and playing motions are
    // detached before the scene pose is reset.
    for (auto& [layer, manager] : layers)
        if (manager)
            manager->clear();
    releaseLayers(false);
    if (sceneModel)
        sceneModel->resetPose();
}

} // namespace Orvane
