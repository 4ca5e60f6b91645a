/*
 * Holds a loaded model resource and the scene instance made from it. Each load replaces the
 * resource, builds a fresh instance through the scene manager and refreshes the motion-name set
 * that the by-name calls check. advanceTime steps the motion layers and texture animation by one
 * capped step. render advances each morph channel's weight and hands it to the scene model. Most
 * calls answer -1 or do nothing without a resource or instance.
 */
#include "model/CModel.h"

#include "core/Services.h"
#include "curve/CurveClock.h"
#include "core/SharedFunctions.h"
#include "model/CCSVLoader.h"
#include "model/CModelMotionManager.h"
#include "model/CModelTextureAnimationManager.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IModelAuxiliary.h>
#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/Ref.h>

#include <algorithm>

namespace Orvane
{

namespace
{

// The frame's elapsed milliseconds times the time scale, never negative, never beyond the frame-time cap.
float frameStep(const Services* services, float timeScale)
{
    // Without services there is no clock, so nothing advances. Example: frame speed 1 and time
    // scale 0.5 give 8.33 ms; a cap of 5 cuts that to 5, and a negative cap to 0.
    if (!services)
        return 0.0f;
    const float dt = services->frameSpeed * MillisecondsPerFrame * timeScale;
    if (dt < 0.0f)
        return 0.0f;
    return std::min(dt, std::max(services->frameTimeCap, 0.0f));
}

} // namespace

CModel::CModel(Services* services, const std::string& name) : CModelBase(services, name), textureAnimation(Kavro::Ref<CModelTextureAnimationManager>::adopt(new CModelTextureAnimationManager(this)))
{
    // Layer 0 exists from construction on, before any model is loaded.
    layers[0] = new CModelMotionManager(this, 0);
}

CModel::~CModel()
{
    // Its textures go before the layers and the auxiliary resource.
    textureAnimation.reset();
    releaseLayers(false);
    releaseAuxiliary();
}

void CModel::releaseAuxiliary()
{
    releaseHeld(auxiliaryHandle);
    releaseHeld(auxiliary);
}

// ---- Library handles

int CModel::setMotionLoopByIndex(int32_t motion, int32_t loop)
{
    return sceneModel ? sceneModel->setMotionLoop(motion, loop) : -1;
}

Kavro::IModelResource* CModel::getModelResource()
{
    return modelResource;
}

Kavro::ISceneModel* CModel::getSceneModel()
{
    return sceneModel;
}

Kavro::ISceneFrame* CModel::findFrame(const char* name)
{
    return sceneModel ? sceneModel->findFrame(name) : nullptr;
}

int CModel::setSceneModel(Kavro::ISceneModel* scene)
{
    if (!scene)
        return -1;
    releaseHeld(sceneModel);
    sceneModel = scene;
    // The new instance has not been placed yet; the dirty flag has the next transform pass rebuild
    // the local matrix for it.
    transformDirty = 1;
    return 0;
}

int CModel::touchSceneModel(int32_t mode)
{
    // Only mode 0 does anything, and then only touches the scene node; the answer is 0 either way.
    if (mode == 0 && sceneModel)
        sceneModel->getSceneNode();
    return 0;
}

int CModel::setModelResource(Kavro::IModelResource* res)
{
    if (!res)
        return -1;
    replaceHeld(modelResource, res);
    // Without a scene manager, or when createSceneModel gives null and setSceneModel refuses it,
    // the old instance stays, and the names below come from it.
    if (Kavro::ISceneManager* scene = sceneManagerOf(getServices()))
        setSceneModel(scene->createSceneModel(modelResource));
    rebuildMotionNames();
    return 0;
}

void CModel::installAuxiliary()
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    Kavro::ISceneManager* scene = sceneManagerOf(getServices());
    if (!device || !scene || !sceneModel)
        return;
    // Any earlier auxiliary goes first, so a failed create below leaves the model with none.
    releaseAuxiliary();
    auxiliary = device->createModelAuxiliary(1000);
    if (!auxiliary)
        return;
    auxiliary->prepare();
    sceneModel->attachAuxiliary(auxiliary);
    auxiliary->commit();
    auxiliaryHandle = scene->addModelAuxiliary(auxiliary);
}

int CModel::loadModel(const std::string& path)
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    // The path is recorded before the load, so it names the last file asked for even when that
    // file fails.
    modelPath = path;
    Kavro::IModelResource* loaded = device ? device->loadModel(path.c_str()) : nullptr;
    // The previous resource is released whether or not the new file loaded.
    releaseHeld(modelResource);
    // A file that does not load leaves no resource; the scene model (which holds its own) still draws.
    modelResource = loaded;
    if (!modelResource)
        return -1;
    if (Kavro::ISceneManager* scene = sceneManagerOf(getServices()))
        setSceneModel(scene->createSceneModel(modelResource));
    rebuildMotionNames();
    // Only a resource that asks for an auxiliary gets one, and only after an instance exists to
    // attach it to.
    if (modelResource->needsAuxiliary())
        installAuxiliary();
    return 0;
}

void CModel::rebuildMotionNames()
{
    motionNames.clear();
    if (!sceneModel)
        return;
    const int count = sceneModel->getMotionCount();
    for (int i = 0; i < count; ++i)
    {
        // A zeroed buffer with a forced last zero keeps each name terminated; a longer name is cut
        // to 1023 bytes.
        char buffer[1024] = {};
        sceneModel->getMotionName(i, buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        // Each name maps to itself; a repeated name keeps its first entry.
        motionNames.emplace(buffer, buffer);
    }
}

int CModel::loadMotion(const std::string& path)
{
    std::string name;
    getFileNameFromPath(path, name, true);
    // A motion whose file name is already known returns 0 without loading anything.
    if (hasMotion(name))
        return 0;
    if (!modelResource || modelResource->loadMotion(path.c_str()) < 0)
        return -1;
    rebuildMotionNames();
    return 0;
}

int CModel::eraseMotion(const std::string& path)
{
    if (!modelResource)
        return -1;
    std::string name;
    getFileNameFromPath(path, name, true);
    // The resource's answer is ignored; with a resource present this always reports 0.
    modelResource->eraseMotion(name.c_str());
    rebuildMotionNames();
    return 0;
}

int CModel::loadMesh(const std::string& path)
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    // A missing device or a failed load gives -1.
    const auto mesh = Kavro::Ref<Kavro::IModelResource>::adopt(device ? device->loadModel(path.c_str()) : nullptr);
    if (!mesh)
        return -1;
    addMesh(mesh.get());
    return 0;
}

int CModel::loadMorph(const std::string& name, const std::string& file)
{
    if (!modelResource)
        return -1;
    return modelResource->loadMorph(1, name.c_str(), file.c_str());
}

int CModel::loadMorphList(const std::string& path)
{
    CCSVLoader table;
    if (table.Load(path.c_str(), getServices()) < 0)
        return -1;
    for (const std::vector<std::string>& row : table.rows)
        if (row.size() != 2 || loadMorph(row[0], row[1]) < 0)
            return -1;
    return 0;
}

int CModel::eraseMorph(const std::string& first, const std::string& second)
{
    return modelResource ? modelResource->eraseMorph(first.c_str(), second.c_str()) : -1;
}

int CModel::clearAllMorphs()
{
    return modelResource ? modelResource->clearMorph(nullptr) : -1;
}

int CModel::clearMorph(const std::string& name)
{
    return modelResource ? modelResource->clearMorph(name.c_str()) : -1;
}

void CModel::remake()
{
    Kavro::ISceneManager* scene = sceneManagerOf(getServices());
    if (modelResource && scene)
        setSceneModel(scene->createSceneModel(modelResource));
}

void CModel::setMotionSpeed(const std::string& name, uint32_t speed)
{
    // Names outside the set built by rebuildMotionNames are ignored; the whole-number speed is
    // passed as a float.
    if (sceneModel && hasMotion(name))
        sceneModel->setMotionSpeed(sceneModel->findMotion(name.c_str()), float(speed));
}

void CModel::setMotionLoop(const std::string& name, int32_t loop)
{
    if (sceneModel && hasMotion(name))
        sceneModel->setMotionLoop(sceneModel->findMotion(name.c_str()), loop);
}

void CModel::getMotionName(const std::string& path, std::string& out)
{
    // Example: "chara/run.anm" is cut to "chara/run" and then to "run"; a path without ".anm"
    // keeps its extension, and a backslash is not a separator.
    std::string text = path.substr(0, path.find(".anm"));
    const size_t slash = text.rfind('/');
    out = slash == std::string::npos ? text : text.substr(slash + 1);
}

float CModel::getMotionMaxFrameTimeByName(const std::string& name)
{
    const int motion = sceneModel ? sceneModel->findMotion(name.c_str()) : -1;
    return motion < 0 ? 0.0f : sceneModel->getMotionMaxFrameTime(motion);
}

float CModel::getOriginalMotionSpeedByName(const std::string& name)
{
    const int motion = sceneModel ? sceneModel->findMotion(name.c_str()) : -1;
    return motion < 0 ? 0.0f : sceneModel->getMotionOriginalSpeed(motion);
}

// ---- Morph channels

int CModel::setMorph(const std::string& channel, const std::string& fromMorph, const std::string& toMorph)
{
    if (!sceneModel)
        return -1;
    // The record is made before the scene model is asked, so it stays even if the calls below
    // fail. A new record starts at weight 0 with nothing running and is marked for pushing.
    auto [it, added] = morphChannels.try_emplace(channel);
    MorphChannel& record = it->second;
    if (added)
    {
        record.weight.set(0.0f, 0.0f, 0, 0);
        record.pushPending = 1;
    }
    // An empty from-morph continues from the previous target, so a chain of calls blends step by step.
    if (!fromMorph.empty())
        record.fromMorph = fromMorph;
    else if (record.toMorph.empty())
        record.fromMorph = toMorph;
    else
        record.fromMorph = record.toMorph;
    record.toMorph = toMorph;
    // Slot 0 takes the from-morph and slot 1 the to-morph. Example: ("a","b") followed by ("","c")
    // blends b to c, while a first call with an empty from-morph blends the target into itself.
    if (sceneModel->setMorph(channel.c_str(), 0, record.fromMorph.c_str()) < 0)
        return -1;
    return sceneModel->setMorph(channel.c_str(), 1, record.toMorph.c_str()) < 0 ? -1 : 0;
}

void CModel::setMorphWeight(const std::string& channel, const float& weight, uint32_t durationMs, int32_t ease)
{
    MorphChannel* record = getMorph(channel);
    if (!record)
        return;
    // Easing from the current value lets a new target take over mid-ease without a jump; an
    // unknown channel is ignored, since only setMorph creates one.
    record->weight.set(record->weight.value, weight, durationMs, ease);
    record->pushPending = 1;
}

CModel::MorphChannel* CModel::getMorph(const std::string& channel)
{
    const auto it = morphChannels.find(channel);
    // The pointer stays valid until the channel is erased, because std::map does not move its
    // elements.
    return it == morphChannels.end() ? nullptr : &it->second;
}

float CModel::getMorphTimer(const char* channel)
{
    MorphChannel* record = channel ? getMorph(channel) : nullptr;
    return record ? record->weight.elapsed : 0.0f;
}

void CModel::setMorphTimer(const char* channel, float ms)
{
    MorphChannel* record = channel ? getMorph(channel) : nullptr;
    if (!record)
        return;
    CInterpolator<float>& weight = record->weight;
    // A zero duration pins elapsed to 0 and leaves the channel inactive; evaluate then recomputes
    // only a running ease.
    weight.elapsed = std::clamp(ms, 0.0f, weight.duration);
    if (weight.duration > 0.0f)
        weight.active = 1;
    weight.evaluate();
    record->pushPending = 1;
}

// ---- Appearance

void CModel::setAnimationColorUV(const std::string& firstName, const std::string& secondName,
                                 const Kavro::Vector2D& speed)
{
    textureAnimation->setAnimation(firstName, secondName, speed, CModelTextureAnimationManager::ColorUV);
}

void CModel::setAnimationBumpUV(const std::string& firstName, const std::string& secondName,
                                const Kavro::Vector2D& speed)
{
    textureAnimation->setAnimation(firstName, secondName, speed, CModelTextureAnimationManager::BumpUV);
}

void CModel::setAnimationExtraUV(const std::string& firstName, const std::string& secondName,
                                 const Kavro::Vector2D& speed)
{
    textureAnimation->setAnimation(firstName, secondName, speed, CModelTextureAnimationManager::ExtraUV);
}

void CModel::setDiffuseColor(float r, float g, float b, int32_t flag)
{
    Kavro::DiffuseColorParam param;
    param.color = Kavro::ColorF{r, g, b, 1.0f};
    param.value = flag;
    if (modelResource)
        modelResource->setMaterialDiffuseColor(nullptr, nullptr, &param);
    if (sceneModel)
        sceneModel->setMaterialDiffuseColor(nullptr, nullptr, &param);
}

void CModel::resetPhysics(int32_t)
{
    if (!sceneModel)
        return;
    sceneModel->applyTransform(0);
    sceneModel->resetPhysics();
}

// ---- Frame passes

void CModel::updateTransform()
{
    CModelBase::updateTransform();
    if (!sceneModel)
        return;
    // Between passes (a move with no time) the world matrix still holds the last pass's placement.
    CRenderingTaskObject::updateOwnWorldMatrix();
    sceneModel->setWorldMatrix(world);
    sceneModel->applyTransform(1);
}

void CModel::poseNow()
{
    // The model's own step of the way poses it (updateOwnWorldMatrix calls updateTransform).
    if (sceneModel)
        updateWorldMatrixFromRoot();
}

int CModel::render()
{
    CModelBase::render();
    if (!sceneModel)
        return 0;
    // Morph weights advance here rather than in advanceTime. update steps only active ones, and a
    // weight is sent while it runs or once it has been marked.
    for (auto& [name, channel] : morphChannels)
    {
        channel.weight.update();
        if (channel.weight.active || channel.pushPending)
            sceneModel->setMorphWeight(name.c_str(), 0, 1, channel.weight.scaledValue);
    }
    return 0;
}

int CModel::advanceTime(const Kavro::Matrix4x4* matrix)
{
    CModelBase::advanceTime(matrix);
    if (!sceneModel)
        return 0;
    // One step, computed once, is shared by every layer, so the layers stay in time with each
    // other.
    const float dt = frameStep(getServices(), timeScale);
    // Stopping all motion freezes only the layers; the texture animation keeps stepping.
    if (!stopAllMotion)
        for (auto& [layer, manager] : layers)
            if (manager)
                manager->step(dt);
    textureAnimation->step();
    return 0;
}

void CModel::setTimeScale(float scale)
{
    CModelBase::setTimeScale(scale);
    // Only channels that exist now take the scale; a channel made later by setMorph starts at 1.
    for (auto& [name, channel] : morphChannels)
        channel.weight.timeScale = scale;
    textureAnimation->timeScale = scale;
}

} // namespace Orvane
