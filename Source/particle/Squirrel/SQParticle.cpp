/*
 * Binds one particle system to the script class SQParticle. create or createFromTable first
 * releases any old system, then builds a new one through the task from a named or table
 * definition. adopt takes the new system out of the task's lists, so this binding drives its
 * update, render and draw. Each frame, update advances the fade, move, scale and rotate
 * interpolators, with a running spline overriding move. render folds these values into the
 * system's alpha and transform. A world-space system is drawn by the scene holder when the scene
 * is captured, not by draw.
 */
#include "particle/Squirrel/SQParticle.h"

#include "core/CFile.h"
#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CTask.h"
#include "core/TaskObjectLinks.h"
#include "particle/CParticleEmitter.h"
#include "particle/ParticleCaches.h"
#include "particle/Squirrel/ParticleTable.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ISceneParticle.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/Matrix4x4.h>

#include <cstdio>
#include <functional>
#include <set>

namespace Orvane::Squirrel
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

namespace
{

// Effect and key pairs already named, remembered by a hash; forgotten all at once when this many are held.
constexpr size_t RememberedUnknownKeys = 4096;

// True the first time for the effect's key: a game making an effect every frame names its misspelt key once.
bool firstTimeNamed(const std::string& effect, const std::string& key)
{
    // The set is static, so it is shared by every SQParticle and kept for the whole run. It holds
    // hashes only, not the strings.
    static std::set<size_t> reported;
    // The '\0' separator keeps effect "ab" with key "c" apart from effect "a" with key "bc", whose
    // plain joins would both be "abc".
    const size_t hash = std::hash<std::string>()(effect + '\0' + key);
    if (reported.count(hash))
        return false;
    // When 4096 hashes are held, the whole set is dropped before the new one goes in, so the set
    // never holds more than 4096 and an old key may be named again later.
    if (reported.size() >= RememberedUnknownKeys)
        reported.clear();
    reported.insert(hash);
    return true;
}

// A misspelt key, or a value of the wrong type, would otherwise leave its field at 0 without a word.
void reportTableSlips(const std::string& effect, const SquirrelObject& table)
{
    // Slips only print to stderr; the create still goes ahead. Mistyped keys print their path, the
    // value given, the expected kind and how the value was read.
    for (const std::string& key : Particle::unknownParticleTableKeys(table))
        if (firstTimeNamed(effect, key))
            std::fprintf(stderr, "orvane: the particle table of %s has an unknown key %s, which is ignored\n",
                         Kavro::QuotedName(effect).c_str(), Kavro::QuotedName(key).c_str());
    for (const Particle::MistypedParticleTableKey& key : Particle::mistypedParticleTableKeys(table))
        if (firstTimeNamed(effect, key.path))
            std::fprintf(stderr, "orvane: the particle table of %s has %s for the %s key %s, %s\n",
                         Kavro::QuotedName(effect).c_str(), key.given.c_str(), key.kind,
                         Kavro::QuotedName(key.path).c_str(), key.readAs);
}

// A definition that is no table makes nothing: said once for the effect and the method.
bool isDefinitionTable(const std::string& effect, const SquirrelObject& table, const char* method)
{
    // Only OT_TABLE passes. Null or any other Squirrel type is reported with the effect name and
    // the calling method, and the caller then returns -1.
    if (table.GetType() == OT_TABLE)
        return true;
    Kavro::ReportFailure("cannot make the particle effect " + Kavro::QuotedName(effect),
                         std::string(method) + " takes a table of the particle definition, and was given none");
    return false;
}

} // namespace

// ---- Scene holder

SQParticle::CSceneParticleObject::~CSceneParticleObject()
{
    // Holding nothing drops the scene object's reference and clears the owner before the holder
    // goes away.
    hold(nullptr, nullptr);
}

void SQParticle::CSceneParticleObject::hold(Kavro::IParticleSceneObject* object, CParticle* owner)
{
    // particle is a plain pointer and is not counted; hold(nullptr, nullptr) clears it together
    // with the scene object.
    replaceHeld(sceneObject, object);
    particle = owner;
}

int SQParticle::CSceneParticleObject::addToScene(Kavro::ISceneManager*)
{
    // hidden follows erase (set in render), and particle stays null until adopt; either one makes
    // the scene capture skip the system. Otherwise the projection is refreshed before the scene
    // drawing. The result is always 0.
    if (hidden || !particle)
        return 0;
    particle->updateProjection();
    particle->drawScene();
    return 0;
}

// ---- Binding

SQParticle::SQParticle(Services* services, const char* name) : SQRenderer<CParticle>(services, name ? name : "")
{
    // Fade and scale start at 1, so applyTransform gives a fresh system full alpha and unit scale.
    // Move and rotate keep their interpolators' own starting values.
    fadeValue.value = fadeValue.scaledValue = fadeValue.from = fadeValue.to = 1.0f;
    const Vector3D one(1.0f, 1.0f, 1.0f);
    scaleValue.value = scaleValue.scaledValue = scaleValue.from = scaleValue.to = one;
}

SQParticle::~SQParticle()
{
    releaseParticle();
}

void SQParticle::releaseParticle()
{
    // The holder lets go first, so it does not point at the system while that system is being
    // released. engineObject is cleared along with it.
    sceneHolder.hold(nullptr, nullptr);
    // Nothing else holds the system: its end lets go of what was linked to it.
    releaseHeld(engine);
    engineObject = nullptr;
}

ISceneObject* SQParticle::getSceneObject()
{
    // Only a world-space binding hands the scene its holder; otherwise the base class's scene
    // object is used.
    return worldSpace ? static_cast<ISceneObject*>(&sceneHolder) : CRenderingTaskObject::getSceneObject();
}

int SQParticle::adopt(const Particle::CParticleParameter& definition, int mode)
{
    // Without a task, or when the task makes no system, the result is -1 and the binding stays
    // empty, because both callers have already released the old system.
    CTask* task = getTask();
    CParticle* system = task ? task->createParticle(getName(), definition) : nullptr;
    if (!system)
        return -1;
    engine = system;
    engineObject = system;
    // The mode is kept as given, so any non-zero mode counts as world space in getSceneObject,
    // draw, setSurface, setCamera and setParameterTable.
    worldSpace = uint32_t(mode);
    engine->setWorldSpace(mode);
    // The stored time scale is passed on, so a system made after setTimeScale runs at that scale
    // from its first frame.
    engine->setTimeScale(timeScale);
    // Once out of the task's lists, the system is driven through this binding's update, render and
    // draw.
    engine->leaveTaskLists();
    // The holder takes the system's first scene object, or nothing when the system made none, in
    // which case isValid returns 0.
    sceneHolder.hold(engine->sceneObjects.empty() ? nullptr : engine->sceneObjects[0], engine);
    engine->setParent(task);
    // The binding is drawn through its task's lists but is no frame of the tree: the system is.
    if (getParent())
        setParent(nullptr);
    return 0;
}

int SQParticle::create(const char* name, int mode)
{
    releaseParticle();
    const std::string definitionName = name ? name : "";
    // A null name becomes "" and is refused here with a report. The old system has already been
    // released by this point.
    if (definitionName.empty())
    {
        Kavro::ReportFailure("cannot make the particle effect " + Kavro::QuotedName(getName()),
                             "create was given no definition name");
        return -1;
    }
    // A file that cannot be read makes nothing, and the terminal has said why.
    const Particle::CParticleParameter* definition = Particle::findParticleParameter(getServices(), definitionName);
    return definition ? adopt(*definition, mode) : -1;
}

int SQParticle::createFromTable(SquirrelObject table, int mode)
{
    // Releasing first means a failed table read still leaves the binding with no system.
    releaseParticle();
    Particle::CParticleParameter definition;
    if (!isDefinitionTable(getName(), table, "createFromTable") ||
        Particle::readParticleParameter(definition, table) < 0)
        return -1;
    // Slips are reported only after the table has been read successfully.
    reportTableSlips(getName(), table);
    return adopt(definition, mode);
}

void SQParticle::applyTransform()
{
    if (!engine)
        return;
    engine->setAlpha(fadeValue.value);
    const Vector3D& r = rotateValue.value;
    const Vector3D& s = scaleValue.value;
    const Vector3D& m = moveValue.value;
    // The transform is built from the current interpolated values, not their targets: a Z-X-Y
    // rotation, times scaling, times translation.
    Matrix4x4 transform = Matrix4x4::GetRotationZXY(r.x, r.y, r.z);
    transform *= Matrix4x4::GetScaling(s.x, s.y, s.z);
    transform *= Matrix4x4::GetTranslation(m.x, m.y, m.z);
    engine->transform = transform;
}

int SQParticle::update()
{
    fadeValue.update();
    moveValue.update();
    // While the spline runs, its point replaces the move interpolator's value and scaled value, so
    // the spline wins over a move set for the same frame.
    if (spline.update())
    {
        moveValue.value = spline.current;
        moveValue.scaledValue = spline.current * moveValue.valueScale;
    }
    scaleValue.update();
    rotateValue.update();
    // Without a system, the animations still advance and 0 is returned.
    return engine ? engine->update() : 0;
}

int SQParticle::render()
{
    applyTransform();
    // hidden and visible are always opposite and both come from erase, so the world-space holder
    // follows erase too. The transform is applied even while erased.
    sceneHolder.hidden = uint32_t(erase != 0);
    sceneHolder.visible = uint32_t(erase == 0);
    if (engine && !erase)
        engine->render();
    return 0;
}

int SQParticle::draw()
{
    // markFlag runs on every draw, before any early return, including for an erased or empty
    // binding.
    markFlag();
    // A world-space system is drawn when the scene is captured, through the holder.
    if (!engine || erase || worldSpace)
        return 0;
    return engine->draw();
}

void SQParticle::setTimeScale(float scale)
{
    // The scale is kept so adopt can give it to a later system. It also goes to each interpolator
    // and to the spline's progress, so animations and the system change speed together.
    timeScale = scale;
    if (engine)
        engine->setTimeScale(scale);
    fadeValue.timeScale = scale;
    moveValue.timeScale = scale;
    scaleValue.timeScale = scale;
    rotateValue.timeScale = scale;
    spline.progress.timeScale = scale;
    SQRenderingObject::setTimeScale(scale);
}

void SQParticle::link(const char* name)
{
    if (!engine)
        return;
    LinkToNamedObject(getTask(), *engine, name);
}

void SQParticle::linkEmitter(const char* name)
{
    if (!engine || !engine->emitter)
        return;
    // If the name finds no frame, or linking to the found frame fails, the emitter is linked to
    // the system itself.
    CFrame* found = FindLinkFrame(getTask(), name);
    if (!found || LinkFrame(*engine->emitter, found) != 0)
        LinkFrame(*engine->emitter, engine);
}

void SQParticle::begin()
{
    if (!engine)
        return;
    // The transform is applied before reset and emission, so the first particles start from the
    // current animated place.
    applyTransform();
    engine->reset();
    engine->startEmission();
}

void SQParticle::end()
{
    if (engine)
        engine->stop();
}

void SQParticle::reset()
{
    if (!engine)
        return;
    applyTransform();
    engine->reset();
}

void SQParticle::fade(float opacity, int time, int easing)
{
    // Each animation starts from the current value, not the previous target, so a new fade given
    // mid-way goes on from where the old one stands.
    fadeValue.set(fadeValue.value, opacity, ScriptTime(time), easing);
}

void SQParticle::move(float x, float y, float z, int time, int easing)
{
    moveValue.set(moveValue.value, Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQParticle::scale(float x, float y, float z, int time, int easing)
{
    scaleValue.set(scaleValue.value, Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQParticle::rotate(float x, float y, float z, int time, int easing)
{
    rotateValue.set(rotateValue.value, Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQParticle::resetSpline()
{
    spline.reset();
}

void SQParticle::setSpline(float x, float y, float z, int time, float weight)
{
    // The time is read as unsigned before becoming a float, so -1 becomes 4294967295, which is
    // about 4.29e9 as a float.
    spline.addPoint(Vector3D(x, y, z), float(uint32_t(time)), weight);
}

void SQParticle::beginSpline(int time, int easing)
{
    // The spline's starting point is copied into move at once, so the position is at the path's
    // start this frame, before the next update.
    spline.begin(float(uint32_t(time)), easing);
    moveValue.value = spline.current;
    moveValue.scaledValue = spline.current * moveValue.valueScale;
}

void SQParticle::setSurface(const char* name)
{
    // Surface and camera requests do nothing in world space. Otherwise the surface is cleared
    // first, so a name that finds no render target leaves the system on the task's surface.
    if (!engine || worldSpace)
        return;
    engine->setSurface(nullptr);
    if (IRenderTarget* target = FindRenderTarget(getTask(), name))
        engine->setSurface(target);
}

void SQParticle::setCamera(const char* name, float distance, float fieldOfView)
{
    if (!engine || worldSpace)
        return;
    // The camera is cleared first, so an unknown name leaves the system without one; distance and
    // fieldOfView are used only with a camera that is found.
    engine->setCamera(nullptr, -1.0f, 40.0f);
    if (Kavro::ICamera* camera = FindCamera(getTask(), name))
        engine->setCamera(camera, distance, fieldOfView);
}

void SQParticle::setDither(int enable, int width, int height, const char* textureName)
{
    // A null texture name is passed on as "".
    if (engine)
        engine->setSceneTexture(enable, width, height, textureName ? textureName : "");
}

int SQParticle::isFading()
{
    return int(fadeValue.active);
}

int SQParticle::isMoving()
{
    return int(moveValue.active);
}

int SQParticle::isScaling()
{
    return int(scaleValue.active);
}

int SQParticle::isRotating()
{
    return int(rotateValue.active);
}

float SQParticle::getFade()
{
    return fadeValue.value;
}

void SQParticle::getMove(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {moveValue.value.x, moveValue.value.y, moveValue.value.z});
}

void SQParticle::getScale(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {scaleValue.value.x, scaleValue.value.y, scaleValue.value.z});
}

void SQParticle::getRotate(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {rotateValue.value.x, rotateValue.value.y, rotateValue.value.z});
}

int SQParticle::isActivle()
{
    // Returns 1 only when a system exists and it reports itself alive.
    return engine && engine->isAlive() ? 1 : 0;
}

float SQParticle::getFadeTimer()
{
    return fadeValue.elapsed;
}

float SQParticle::getMoveTimer()
{
    return moveValue.elapsed;
}

float SQParticle::getScaleTimer()
{
    return scaleValue.elapsed;
}

float SQParticle::getRotateTimer()
{
    return rotateValue.elapsed;
}

float SQParticle::getSplineTimer()
{
    return spline.progress.elapsed;
}

void SQParticle::setFadeTimer(float elapsed)
{
    fadeValue.setTime(elapsed);
}

void SQParticle::setMoveTimer(float elapsed)
{
    moveValue.setTime(elapsed);
}

void SQParticle::setScaleTimer(float elapsed)
{
    scaleValue.setTime(elapsed);
}

void SQParticle::setRotateTimer(float elapsed)
{
    rotateValue.setTime(elapsed);
}

void SQParticle::setSplineTimer(float elapsed)
{
    // Like beginSpline, setting the spline timer copies the resulting point into move straight
    // away.
    spline.setTimer(elapsed);
    moveValue.value = spline.current;
    moveValue.scaledValue = spline.current * moveValue.valueScale;
}

SquirrelObject SQParticle::getParameterTable(HSQUIRRELVM vm)
{
    // Without a system, a default SquirrelObject is returned instead of a table.
    return engine ? Particle::makeParticleParameterTable(vm, engine->parameter) : SquirrelObject();
}

int SQParticle::setParameterTable(SquirrelObject table)
{
    // A non-table is refused before the current system is touched. A table rebuilds the system in
    // the current world-space mode.
    if (!isDefinitionTable(getName(), table, "setParameterTable"))
        return -1;
    createFromTable(table, int(worldSpace));
    return 0;
}

int32_t SQParticle::serialize(const char* fileObjectName)
{
    // A name that finds no open file object gives 0 and nothing is written.
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file)
        return 0;
    CChunkWriter writer(*file);
    // The chunk is closed even with no system or a failed save. The result is 1 only when the
    // marker, a save returning 1, and the close all succeed.
    const bool saved = engine && writer.marker() && engine->saveState(*file) == 1;
    return writer.close() && saved ? 1 : 0;
}

int32_t SQParticle::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file)
        return 0;
    CChunkReader reader(*file);
    // The marker is read before the system is checked, so the chunk is read even without a system.
    // check receives whether all three steps succeeded, and the result is what finish returns.
    reader.check(reader.marker() && engine && engine->loadState(*file) == 1);
    // A restored effect is drawn in this very frame, before a render step has placed it: placed here, as begin
    // places one.
    applyTransform();
    return reader.finish();
}

// ---- Registration

void SQParticle::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject c = SqPlus::RegisterClassType<SQParticle>(vm, "SQParticle");
    SqPlus::RegisterTaskObjectConstructor<SQParticle, const char*>(c);
    // The shared rendering methods are registered before this class's own methods.
    RegisterRenderingMethods<SQParticle>(c);
    SqPlus::RegisterInstance(c, &SQParticle::create, "create");
    SqPlus::RegisterInstance(c, &SQParticle::createFromTable, "createFromTable");
    SqPlus::RegisterInstance(c, &SQParticle::link, "link");
    SqPlus::RegisterInstance(c, &SQParticle::linkEmitter, "linkEmitter");
    SqPlus::RegisterInstance(c, &SQParticle::begin, "begin");
    SqPlus::RegisterInstance(c, &SQParticle::end, "end");
    SqPlus::RegisterInstance(c, &SQParticle::reset, "reset");
    SqPlus::RegisterInstance(c, &SQParticle::fade, "fade");
    SqPlus::RegisterInstance(c, &SQParticle::move, "move");
    SqPlus::RegisterInstance(c, &SQParticle::scale, "scale");
    SqPlus::RegisterInstance(c, &SQParticle::rotate, "rotate");
    SqPlus::RegisterInstance(c, &SQParticle::resetSpline, "resetSpline");
    SqPlus::RegisterInstance(c, &SQParticle::setSpline, "setSpline");
    SqPlus::RegisterInstance(c, &SQParticle::beginSpline, "beginSpline");
    SqPlus::RegisterInstance(c, &SQParticle::setTimeScale, "setTimeScale");
    // The casts pick the one-argument const char* overloads where the name stands for more than
    // one method.
    SqPlus::RegisterInstance(c, static_cast<void (SQParticle::*)(const char*)>(&SQParticle::setSurface),
                             "setSurface");
    SqPlus::RegisterInstance(c, &SQParticle::setCamera, "setCamera");
    SqPlus::RegisterInstance(c, &SQParticle::setDither, "setDither");
    SqPlus::RegisterInstance(c, &SQParticle::isFading, "isFading");
    SqPlus::RegisterInstance(c, &SQParticle::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &SQParticle::isScaling, "isScaling");
    SqPlus::RegisterInstance(c, &SQParticle::isRotating, "isRotating");
    SqPlus::RegisterInstance(c, &SQParticle::getFade, "getFade");
    SqPlus::RegisterInstance(c, &SQParticle::getMove, "getMove");
    SqPlus::RegisterInstance(c, &SQParticle::getScale, "getScale");
    SqPlus::RegisterInstance(c, &SQParticle::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &SQParticle::isActivle, "isActivle");
    SqPlus::RegisterInstance(c, &SQParticle::getFadeTimer, "getFadeTimer");
    SqPlus::RegisterInstance(c, &SQParticle::getMoveTimer, "getMoveTimer");
    SqPlus::RegisterInstance(c, &SQParticle::getScaleTimer, "getScaleTimer");
    SqPlus::RegisterInstance(c, &SQParticle::getRotateTimer, "getRotateTimer");
    SqPlus::RegisterInstance(c, &SQParticle::getSplineTimer, "getSplineTimer");
    SqPlus::RegisterInstance(c, &SQParticle::setFadeTimer, "setFadeTimer");
    SqPlus::RegisterInstance(c, &SQParticle::setMoveTimer, "setMoveTimer");
    SqPlus::RegisterInstance(c, &SQParticle::setScaleTimer, "setScaleTimer");
    SqPlus::RegisterInstance(c, &SQParticle::setRotateTimer, "setRotateTimer");
    SqPlus::RegisterInstance(c, &SQParticle::setSplineTimer, "setSplineTimer");
    SqPlus::RegisterInstance(c, &SQParticle::getParameterTable, "getParameterTable");
    SqPlus::RegisterInstance(c, &SQParticle::setParameterTable, "setParameterTable");
    SqPlus::RegisterInstance(c, static_cast<int32_t (SQParticle::*)(const char*)>(&SQParticle::serialize),
                             "serialize");
    SqPlus::RegisterInstance(c, static_cast<int32_t (SQParticle::*)(const char*)>(&SQParticle::deserialize),
                             "deserialize");
}

} // namespace Orvane::Squirrel
