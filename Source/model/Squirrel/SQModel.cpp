/*
 * Script binding that owns one CModel (built here or adopted from a subclass) and forwards script
 * calls to it, turning null strings into empty ones for the model and into null for the resource
 * queries. The constructor takes the model out of its task's lists, hangs it under the task's
 * frame and detaches the binding itself from the frame tree, so update and render here are the
 * model's only drivers. sceneHolder carries the model's scene model to the scene pass; load and
 * remake refresh it. Name queries answer a pointer into one member buffer, valid until the next
 * query. serialize and deserialize frame the model's saved data in a record whose leading end
 * offset lets a reader skip it.
 */
#include "model/Squirrel/SQModel.h"

#include "core/CFile.h"
#include "core/CTask.h"
#include "core/TaskObjectLinks.h"
#include "script/SquirrelVM.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/CEffectShake.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/CLine3D.h>
#include <kavro/IModelResource.h>

#include <algorithm>
#include <cstring>

namespace Orvane::Squirrel
{

using Kavro::Vector3D;

namespace
{

// Null and "" both come back as null, so one check covers both; any other text is returned as is.
const char* nullWhenEmpty(const char* text)
{
    return text && *text ? text : nullptr;
}

// Null becomes an empty string, so the model's string parameters always get a valid value.
std::string text(const char* value)
{
    return value ? value : "";
}

} // namespace

SQModel::SQModel(Services* services, const char* name) : SQModel(services, name, nullptr)
{
}

// A null name is stored as "", and a null model makes a new plain CModel with this binding's
// services and stored name.
SQModel::SQModel(Services* services, const char* name, CModel* model) : SQRenderer<CModel>(services, name ? name : "")
{
    engine = model ? model : new CModel(getServices(), getName());
    // engineObject holds the same pointer; the destructor clears it only after releasing the model
    // frame.
    engineObject = engine;
    // The binding drives the model from its own passes; the model stays in the frame tree under the task.
    engine->leaveTaskLists();
    // Without a task the model is left with no parent.
    if (CTask* task = getTask())
        engine->setParent(task);
    setParent(nullptr);
}

SQModel::~SQModel()
{
    // The holder is emptied before the model frame is released, since what it holds came from
    // engine->getSceneModel().
    sceneHolder.hold(nullptr);
    releaseEngineFrame(engine);
    engineObject = nullptr;
}

int SQModel::update()
{
    // Runs whatever erase is, so motions and eases keep advancing while hidden.
    return engine->update();
}

int SQModel::render()
{
    // Any nonzero erase hides the holder's node and skips the model's render; erase 0 sets visible
    // to 1 and renders.
    sceneHolder.visible = erase == 0 ? 1 : 0;
    if (erase == 0)
        engine->render();
    return 0;
}

int SQModel::draw()
{
    return 0;
}

void SQModel::setTimeScale(float scale)
{
    engine->setTimeScale(scale);
    SQRenderingObject::setTimeScale(scale);
}

// Record layout: an end-offset word, a word holding its own file position, then the model's data.
// Example at start 100: 0 goes to 100, 104 to 104, the model writes 108 to 500, then 500 is
// written back at 100 and the file is left at 500. Answers 1 only if every write and the save
// succeeded.
int32_t SQModel::serialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), text(fileObjectName));
    if (!file)
        return 0;
    const int64_t start = file->getFilePosition();
    if (start < 0)
        return 0;
    // Placeholder for the end offset, patched after the model has saved.
    bool written = file->writeDword(0) == 1;
    // The mark is this word's own position (start + 4), which deserialize compares with where it
    // reads it.
    written = written && file->writeDword(uint32_t(file->getFilePosition())) == 1;
    const bool saved = written && engine->save(file) != 0;
    const int64_t end = file->getFilePosition();
    file->seekStart(start);
    // The write comes before "&& written" so it runs even after a failed save, leaving a record
    // the reader can skip.
    written = file->writeDword(uint32_t(end)) == 1 && written;
    // Leaves the file after the record so the next writer continues there.
    file->seekStart(end);
    return saved && written ? 1 : 0;
}

// Reads a record written by serialize; answers 1 when the mark matches and the model loaded.
// Example: end 500 read at 100, mark 104 read at 104, end within the file: usable.
int32_t SQModel::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), text(fileObjectName));
    if (!file)
        return 0;
    uint32_t end = 0;
    if (file->readDword(end) != 1)
        return 0;
    const int64_t markAt = file->getFilePosition();
    uint32_t mark = 0;
    const bool markRead = file->readDword(mark) == 1;
    // An end inside the record's own words or beyond the file is damage: never seek there.
    const bool endUsable = int64_t(end) >= markAt + 4 && end <= file->getFileSize();
    const bool good = markRead && endUsable && int64_t(mark) == markAt && engine->load(file) != 0;
    // The model stopped exactly at the record's end: nothing to realign.
    if (good && file->getFilePosition() == int64_t(end))
        return 1;
    // A usable end realigns the file after the record whether or not loading succeeded; an
    // unusable one leaves the position where reading stopped.
    if (endUsable)
        file->seekStart(end);
    return good ? 1 : 0;
}

void SQModel::link(const char* name)
{
    LinkToNamedObject(getTask(), *engine, name);
}

// ---- Loading, meshes and the holder

void SQModel::refreshHolder()
{
    // Called after each load and remake so the holder follows whatever scene model the model has
    // at that moment.
    sceneHolder.hold(engine->getSceneModel());
}

Kavro::ISceneModel* SQModel::loadedScene() const
{
    // Without a model resource the scene model is not handed out, so callers treat "not loaded" as
    // no scene.
    return engine->getModelResource() ? engine->getSceneModel() : nullptr;
}

Kavro::ISceneModel* SQModel::posedScene()
{
    Kavro::ISceneModel* scene = loadedScene();
    // Posing happens only when a scene exists, so the answer matches where the model stands now.
    if (scene)
        engine->poseNow();
    return scene;
}

int SQModel::loadModel(const char* path)
{
    // A failed load answers -1 and leaves the holder and the parent as they were.
    if (engine->loadModel(text(path)) < 0)
        return -1;
    // Remake comes before refreshHolder so the holder takes the remade scene model; the model is
    // then hung under the task again.
    engine->remake();
    refreshHolder();
    engine->setParent(getTask());
    return 0;
}

int SQModel::loadEmotion(const char* path)
{
    // The same load as loadModel, but with no remake, holder refresh or reparenting.
    return engine->loadModel(text(path)) < 0 ? -1 : 0;
}

void SQModel::remake()
{
    engine->remake();
    refreshHolder();
}

int SQModel::loadMesh(const char* path)
{
    // Always answers 0; the loaded file's meshes are then shown with an empty mesh name.
    engine->loadMesh(text(path));
    engine->setMeshVisible(text(path), "", 1);
    return 0;
}

void SQModel::eraseMesh(const char* meshFile)
{
    engine->eraseMesh(text(meshFile));
}

void SQModel::setMeshVisible(const char* meshFile, const char* meshName, int visible)
{
    engine->setMeshVisible(text(meshFile), text(meshName), visible);
}

void SQModel::setMeshDrawToEnd(const char* meshFile, const char* meshName)
{
    engine->setMeshDrawToEnd(text(meshFile), text(meshName));
}

int SQModel::getMeshVisible(const char* meshFile, const char* meshName)
{
    Kavro::IModelResource* resource = engine->getModelResource();
    // A null or empty file or mesh name answers 0 without asking the resource.
    if (!resource || !nullWhenEmpty(meshFile) || !nullWhenEmpty(meshName))
        return 0;
    return resource->getMeshVisible(meshFile, meshName);
}

const char* SQModel::getModelName(const char* meshFile)
{
    Kavro::IModelResource* resource = engine->getModelResource();
    if (!resource || !nullWhenEmpty(meshFile))
        return nullptr;
    // The buffer is zeroed and its last byte forced to '\0', so the answer is terminated even when
    // the resource fills all 128 bytes.
    std::memset(textBuffer, 0, sizeof textBuffer);
    resource->getModelName(meshFile, textBuffer, sizeof textBuffer);
    textBuffer[sizeof textBuffer - 1] = '\0';
    return textBuffer;
}

int SQModel::getMeshNum(const char* meshFile)
{
    Kavro::IModelResource* resource = engine->getModelResource();
    if (!resource)
        return 0;
    // An empty or null meshFile counts the model's meshes; otherwise only that file's.
    return nullWhenEmpty(meshFile) ? resource->getFileMeshCount(meshFile) : resource->getMeshCount();
}

const char* SQModel::getMeshName(const char* meshFile, int index)
{
    Kavro::IModelResource* resource = engine->getModelResource();
    if (!resource)
        return nullptr;
    std::memset(textBuffer, 0, sizeof textBuffer);
    // Same split as getMeshNum: a file name asks that file's meshes, else the model's by index.
    if (nullWhenEmpty(meshFile))
        resource->getFileMeshName(meshFile, index, textBuffer, sizeof textBuffer);
    else
        resource->getMeshName(index, textBuffer, sizeof textBuffer);
    textBuffer[sizeof textBuffer - 1] = '\0';
    return textBuffer;
}

// ---- Morphs

int SQModel::loadMorph(const char* name, const char* file)
{
    return engine->loadMorph(text(name), text(file));
}

int SQModel::loadMorphList(const char* path)
{
    return engine->loadMorphList(text(path));
}

int SQModel::eraseMorph(const char* first, const char* second)
{
    return engine->eraseMorph(text(first), text(second));
}

int SQModel::clearMorph(const char* name)
{
    return engine->clearMorph(text(name));
}

int SQModel::setMorph(const char* channel, const char* fromMorph, const char* toMorph)
{
    return engine->setMorph(text(channel), text(fromMorph), text(toMorph));
}

void SQModel::setMorphWeight(const char* channel, float weight, int durationMs, int ease)
{
    // The duration goes through ScriptTime before the model sees it.
    engine->setMorphWeight(text(channel), weight, ScriptTime(durationMs), ease);
}

float SQModel::getMorphWeight(const char* channel)
{
    CModel::MorphChannel* record = engine->getMorph(text(channel));
    // An unknown channel answers 0.
    return record ? record->weight.scaledValue : 0.0f;
}

SquirrelObject SQModel::getActiveMorphName(HSQUIRRELVM vm, const char* channel)
{
    CModel::MorphChannel* record = engine->getMorph(text(channel));
    // The table always has "start" and "end"; both are empty strings for an unknown channel.
    SquirrelObject names = NewTable(vm);
    names.SetValue("start", record ? record->fromMorph.c_str() : "");
    names.SetValue("end", record ? record->toMorph.c_str() : "");
    return names;
}

float SQModel::getMorphTimer(const char* channel)
{
    return engine->getMorphTimer(channel);
}

void SQModel::setMorphTimer(const char* channel, float ms)
{
    engine->setMorphTimer(channel, ms);
}

int SQModel::getMorphNum(const char* name)
{
    Kavro::ISceneModel* scene = loadedScene();
    // 0 until a model is loaded.
    return scene ? scene->getMorphNum(name) : 0;
}

const char* SQModel::getMorphName(const char* name, int index)
{
    Kavro::ISceneModel* scene = loadedScene();
    if (!scene)
        return nullptr;
    std::memset(textBuffer, 0, sizeof textBuffer);
    // Shares textBuffer with getModelName and getMeshName, so an earlier answer's text is
    // overwritten here.
    scene->getMorphName(name, index, textBuffer, sizeof textBuffer);
    textBuffer[sizeof textBuffer - 1] = '\0';
    return textBuffer;
}

// ---- Motions

// A motion file the library refused answers -1 (it says why on stderr); before a model is loaded nothing was
// refused.
int SQModel::loadMotion(const char* path)
{
    return engine->loadMotion(text(path)) < 0 && engine->getModelResource() ? -1 : 0;
}

void SQModel::eraseMotion(const char* path)
{
    engine->eraseMotion(text(path));
}

void SQModel::setMotion(const char* name)
{
    // setMotion, addMotion and switchMotion all act on layer 0.
    engine->setLayerMotion(0, text(name));
}

void SQModel::addMotion(const char* name, int durationMs)
{
    engine->addLayerMotion(0, text(name), durationMs);
}

void SQModel::setLayerMotion(int layer, const char* name)
{
    engine->setLayerMotion(layer, text(name));
}

void SQModel::addLayerMotion(int layer, const char* name, int durationMs)
{
    engine->addLayerMotion(layer, text(name), durationMs);
}

int SQModel::changeLayerActiveMotionFrameTime(int layer, float timeMs, int keepBlend)
{
    return engine->changeLayerActiveMotionFrameTime(layer, timeMs, keepBlend);
}

void SQModel::setLayerActiveMotionIndex(int layer, int index)
{
    engine->setLayerActiveMotionIndex(layer, index);
}

int SQModel::getLayerActiveMotionIndex(int layer)
{
    return engine->getLayerActiveMotionIndex(layer);
}

void SQModel::setLayerActiveMotionTimer(int layer, float ms)
{
    engine->setLayerActiveMotionTimer(layer, ms);
}

float SQModel::getLayerActiveMotionTimer(int layer)
{
    return engine->getLayerActiveMotionTimer(layer);
}

float SQModel::getLayerActiveMotionFrameTime(int layer)
{
    return engine->getLayerActiveMotionFrameTime(layer);
}

void SQModel::setStopAllMotion(int stop)
{
    engine->setStopAllMotion(stop);
}

void SQModel::switchMotion()
{
    engine->switchMotion(0);
}

void SQModel::resetPose()
{
    engine->resetPose();
}

int SQModel::isMotionOver(int layer)
{
    return engine->isMotionOver(layer);
}

int SQModel::isRemainMotion(int layer)
{
    return engine->isRemainMotion(layer);
}

void SQModel::setMotionSpeed(const char* name, int speed)
{
    engine->setMotionSpeed(text(name), uint32_t(speed));
}

void SQModel::setMotionLoop(const char* name, int loop)
{
    engine->setMotionLoop(text(name), loop);
}

float SQModel::getMotionMaxFrameTimeByName(const char* name)
{
    return engine->getMotionMaxFrameTimeByName(text(name));
}

float SQModel::getOriginalMotionSpeedByName(const char* name)
{
    return engine->getOriginalMotionSpeedByName(text(name));
}

void SQModel::waitMotion()
{
}

// ---- Transform, spline and shake

void SQModel::move(float x, float y, float z, int durationMs, int ease)
{
    // With 0 ms the transform is applied within the call; unlike scale and rotate, motion is not
    // switched.
    engine->move(x, y, z, ScriptTime(durationMs), ease);
    if (ScriptTime(durationMs) == 0)
        engine->updateTransform();
}

void SQModel::easeTransform(CInterpolator<Vector3D>& value, const Vector3D& to, int durationMs, int ease)
{
    // The ease starts from the interpolator's present value, so a running ease continues from
    // where it stands.
    engine->transformDirty = 1;
    value.set(value.value, to, ScriptTime(durationMs), ease);
    if (ScriptTime(durationMs) != 0)
        return;
    engine->updateTransform();
    // With 0 ms the new transform is applied and layer 0's motion switched at once.
    engine->switchMotion(0);
}

void SQModel::scale(float x, float y, float z, int durationMs, int ease)
{
    easeTransform(engine->scale, Vector3D(x, y, z), durationMs, ease);
}

void SQModel::rotate(float x, float y, float z, int durationMs, int ease)
{
    easeTransform(engine->rotation, Vector3D(x, y, z), durationMs, ease);
}

void SQModel::getMove(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->position.scaledValue;
    // Hands x, y and z to the script result slots.
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQModel::getScale(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->scale.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQModel::getRotate(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->rotation.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

int SQModel::isMoving()
{
    // 1 while the position interpolator is still running.
    return int(engine->position.active);
}

int SQModel::isScaling()
{
    return int(engine->scale.active);
}

int SQModel::isRotating()
{
    return int(engine->rotation.active);
}

void SQModel::shake(HSQUIRRELVM vm, int period, int mode, int duration, int amplitudeEasing, int swingEasing)
{
    // Start and end amplitudes come from the script's vector slots 1 and 2.
    engine->shake(ScriptInputVector(vm, 1), ScriptInputVector(vm, 2), uint32_t(period), uint32_t(mode), uint32_t(duration),
                  amplitudeEasing, swingEasing);
}

void SQModel::randomShake(HSQUIRRELVM vm, int period, int mode, int duration, int amplitudeEasing, int swingEasing)
{
    engine->randomShake(ScriptInputVector(vm, 1), ScriptInputVector(vm, 2), uint32_t(period), uint32_t(mode),
                        uint32_t(duration), amplitudeEasing, swingEasing);
}

void SQModel::resetSpline()
{
    engine->resetSpline();
}

void SQModel::setSpline(float x, float y, float z, int timeMs, float weight)
{
    // The time goes through uint32_t before becoming a float; the point is added and the transform
    // marked dirty, and beginSpline starts the path.
    engine->spline.addPoint(Vector3D(x, y, z), float(uint32_t(timeMs)), weight);
    engine->transformDirty = 1;
}

void SQModel::beginSpline(int durationMs, int ease)
{
    engine->beginSpline(ScriptTime(durationMs), ease);
}

float SQModel::transformTimer(const CInterpolator<Vector3D>& value) const
{
    // 0 until a model is loaded.
    return engine->getModelResource() ? value.elapsed : 0.0f;
}

float SQModel::getMoveTimer()
{
    return transformTimer(engine->position);
}

float SQModel::getScaleTimer()
{
    return transformTimer(engine->scale);
}

float SQModel::getRotateTimer()
{
    return transformTimer(engine->rotation);
}

float SQModel::getSplineTimer()
{
    return engine->getModelResource() ? engine->spline.progress.elapsed : 0.0f;
}

float SQModel::getShakeTimer()
{
    CEffectShake* effect = engine->getShake();
    // 0 without a loaded model or without a shake effect.
    return engine->getModelResource() && effect ? effect->getTimer() : 0.0f;
}

void SQModel::setTransformTimer(CInterpolator<Vector3D>& value, float ms)
{
    if (!engine->getModelResource())
        return;
    // Clamped into 0..duration. Example with duration 300: -50 gives 0, 500 gives 300, 120 stays
    // 120; evaluate then recomputes the value at that time.
    value.setTime(ms < 0.0f ? 0.0f : std::min(value.duration, ms));
    value.evaluate();
    engine->transformDirty = 1;
}

void SQModel::setMoveTimer(float ms)
{
    setTransformTimer(engine->position, ms);
}

void SQModel::setScaleTimer(float ms)
{
    setTransformTimer(engine->scale, ms);
}

void SQModel::setRotateTimer(float ms)
{
    setTransformTimer(engine->rotation, ms);
}

void SQModel::setSplineTimer(float ms)
{
    engine->setSplineTimer(ms);
}

void SQModel::setShakeTimer(float ms)
{
    engine->setShakeTimer(ms);
}

// ---- Appearance and hit tests

void SQModel::setAnimationColorUV(const char* firstName, const char* secondName, float u, float v)
{
    engine->setAnimationColorUV(text(firstName), text(secondName), Kavro::Vector2D(u, v));
}

void SQModel::setAnimationBumpUV(const char* firstName, const char* secondName, float u, float v)
{
    engine->setAnimationBumpUV(text(firstName), text(secondName), Kavro::Vector2D(u, v));
}

void SQModel::setDiffuseColor(float r, float g, float b, int flag)
{
    engine->setDiffuseColor(r, g, b, flag);
}

int SQModel::checkHitCollisionLine(const char* name, float x1, float y1, float z1, float x2, float y2, float z2)
{
    // Posed first, so the line is tested against the current pose.
    Kavro::ISceneModel* scene = posedScene();
    if (!scene)
        return 0;
    return scene->checkHitCollisionLine(name, Kavro::CLine3D(Vector3D(x1, y1, z1), Vector3D(x2, y2, z2)));
}

const char* SQModel::checkSortHitCollisionLine(Vector3D& hit, Vector3D& from, Vector3D& to)
{
    // hitName is cleared up front; null answers no scene or no hit, and on a hit the point is
    // written to hit.
    std::memset(hitName, 0, sizeof hitName);
    Kavro::ISceneModel* scene = posedScene();
    if (!scene || !scene->checkSortHitCollisionLine(&hit, Kavro::CLine3D(from, to), hitName, sizeof hitName))
        return nullptr;
    hitName[sizeof hitName - 1] = '\0';
    return hitName;
}

int SQModel::checkHitCollisionPoint(const char*, float, float, float)
{
    // Always 0, whatever the arguments.
    return 0;
}

// ---- Physics

int SQModel::exportPhysicsSetting(const char* rootFrameName, const char* path)
{
    return engine->exportPhysicsSetting(rootFrameName, path);
}

int SQModel::importPhysicsSetting(const char* path, const char* group, int worldId)
{
    // An empty group is passed as null.
    return engine->importPhysicsSetting(path, nullWhenEmpty(group), worldId);
}

void SQModel::erasePhysicsObject(const char* group)
{
    engine->erasePhysicsObject(nullWhenEmpty(group));
}

void SQModel::enablePhysics(int on)
{
    // Does nothing until a model is loaded; physicsKinematic behaves the same.
    if (Kavro::ISceneModel* scene = loadedScene())
        scene->enablePhysics(on);
}

void SQModel::physicsKinematic(int on)
{
    if (Kavro::ISceneModel* scene = loadedScene())
        scene->setPhysicsKinematic(on);
}

void SQModel::resetPhysics()
{
    engine->resetPhysics(0);
}

} // namespace Orvane::Squirrel
