/*
 * Script-facing camera that owns a library camera made by the render device. It drives the
 * camera's eye and view from an eased move and rotation, a Bezier path, keyed timelines for
 * position, rotation and field of view, and an optional shake effect. update advances all of these
 * in a fixed order, so a later source overwrites an earlier one, then drops a finished shake and
 * calls apply. apply sets the projection and look-at on the library camera, and most setters also
 * call it, so the camera follows script calls within a frame. Projection values are checked and
 * refused with a report rather than passed on. serialize and deserialize store only the shake
 * effect in a chunk record.
 */
#include "scene/Squirrel/SQCamera.h"

#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CFile.h"
#include "core/Services.h"
#include "core/SharedFunctions.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/ScriptResults.h"
#include "script/TableReaders.h"
#include "sprite/CEffectRandomShake.h"
#include "sprite/CEffectShake.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ICamera.h>
#include <kavro/IRenderDevice.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/ISceneManager.h>
#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Orvane::Squirrel
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

constexpr float RadiansPerDegree = 0.0174532924f;
constexpr float RadiansPerHalfDegree = 0.00872664619f;

// "x", "y" and "z" of a script table; a missing key or a value that is no number is 0.
Vector3D tableVector(const SquirrelObject& table)
{
    Vector3D v;
    getTableFloat(table, "x", v.x);
    getTableFloat(table, "y", v.y);
    getTableFloat(table, "z", v.z);
    return v;
}

// Rotation about Z, then X, then Y, as the camera and the library build it.
Matrix4x4 rotationOf(const Vector3D& angles)
{
    return Matrix4x4::GetRotationZXY(angles.x, angles.y, angles.z);
}

// A negative time becomes 0 and one past the end becomes the duration: 1500 with a duration of
// 1000 gives 1000.
float clampedTime(float t, float duration)
{
    return t < 0.0f ? 0.0f : std::min(t, duration);
}

// Why the library camera cannot take the near and far distances (a perspective one needs near above 0 too);
// empty when it can.
std::string depthRefusal(float zNear, float zFar, bool perspective)
{
    // Written as a negated comparison so that NaN also fails the check.
    if (perspective && !(zNear > 0.0f))
        return "the near distance of " + decimalText(zNear) + " is not above 0";
    if (!(zNear < zFar))
        return "the near distance of " + decimalText(zNear) + " is not below the far distance of " +
               decimalText(zFar);
    return {};
}

struct NamedValue
{
    const char* name;
    float value;
};

// Why the first of values that is no finite number cannot be used; empty when all are finite.
std::string firstNonFinite(std::initializer_list<NamedValue> values)
{
    // Only the first failing value is reported, in the order the caller lists them.
    for (const NamedValue& v : values)
        if (std::string why = nonFiniteRefusal(v.name, v.value); !why.empty())
            return why;
    return {};
}

// Why the library camera cannot take a field of view; empty when it can.
// A key of no finite number would make every span the spline draws through it none as well: each takes the
// value of the key before it (the first ones, of the first finite key), so the field of view holds there
// while the keys' times stay. False when no key has a finite value.
template <class Points> bool holdThroughNonFinite(Points& points)
{
    // Keys NaN, 30, inf, 45 become 30, 30, 30, 45: the leading NaN takes the first finite value,
    // and inf takes the value of the key before it.
    const auto finite = std::find_if(points.begin(), points.end(), [](const auto& p) { return std::isfinite(p.position); });
    if (finite == points.end())
        return false;
    float held = finite->position;
    for (auto& point : points)
    {
        if (std::isfinite(point.position))
            held = point.position;
        else
            point.position = held;
    }
    return true;
}

std::string fovRefusal(float fovDegrees)
{
    // NaN fails both comparisons, so it falls through to the non-finite message.
    if (fovDegrees > 0.0f && fovDegrees < 180.0f)
        return {};
    if (std::string why = nonFiniteRefusal("field of view", fovDegrees); !why.empty())
        return why;
    return "the field of view of " + decimalText(fovDegrees) + " degrees is not between 0 and 180";
}

// Why it cannot take a perspective projection; empty when it can.
std::string perspectiveRefusal(float fovDegrees, float aspect, float zNear, float zFar)
{
    if (std::string why = fovRefusal(fovDegrees); !why.empty())
        return why;
    if (!(aspect > 0.0f))
        return "the aspect of " + decimalText(aspect) + " is not above 0";
    return depthRefusal(zNear, zFar, true);
}

// Why it cannot take an orthographic projection; empty when it can.
std::string orthoRefusal(float width, float height, float zNear, float zFar)
{
    if (std::string why = firstNonFinite({{"width", width}, {"height", height}, {"near distance", zNear},
                                          {"far distance", zFar}});
        !why.empty())
        return why;
    // A size of 0 on either side is refused as well as a negative one.
    if (!(width > 0.0f && height > 0.0f))
        return "the size of " + decimalText(width) + " x " + decimalText(height) + " is not above 0 a side";
    return depthRefusal(zNear, zFar, false);
}

} // namespace

SQCamera::SQCamera(Services* services, const char* name) : SQRenderer<void>(services, name ? name : "")
{
    // Without a render device the camera stays null; every call on the library camera below checks
    // for that.
    if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()))
        camera = device->createCamera();
}

SQCamera::~SQCamera()
{
    // The shake is released before the camera, as the reverse of the order they are used in.
    replaceShake(nullptr);
    releaseHeld(camera);
}

void SQCamera::replaceShake(CEffectShake* effect)
{
    // Takes over effect as the held shake and releases the previous one first.
    releaseHeld(shakeEffect);
    shakeEffect = effect;
}

void SQCamera::takePosition(const Vector3D& position)
{
    // Sets the move's value directly without restarting its timing; takeRotation does the same for
    // the rotation.
    move.value = position;
    move.scaledValue = position * move.valueScale;
}

void SQCamera::takeRotation(const Vector3D& angles)
{
    rotation.value = angles;
    rotation.scaledValue = angles * rotation.valueScale;
}

void SQCamera::clearBezier()
{
    bezier.reset();
    // Marked complete as well as reset, so isMoving stops counting the path.
    bezier.progress.complete();
}

// ---- The passes

void SQCamera::apply()
{
    // The projection is set again on every apply from the stored values, which create and
    // createOrtho have checked.
    if (camera && orthographic)
        camera->setOrtho(orthoWidth, orthoHeight, nearClip, farClip);
    else if (camera)
        camera->setPerspective(fov * RadiansPerDegree, aspect, nearClip, farClip);

    const Matrix4x4 turn = rotationOf(rotation.scaledValue);
    // The rotated unit X, Y and Z axes give the camera's right, up and forward directions.
    const Vector3D right = Vector3D(1.0f, 0.0f, 0.0f).TransformCoord(turn);
    const Vector3D up = Vector3D(0.0f, 1.0f, 0.0f).TransformCoord(turn);
    const Vector3D forward = Vector3D(0.0f, 0.0f, 1.0f).TransformCoord(turn);
    const bool shaking = shakeEffect && shakeEffect->isShaking();
    // The shake offset is turned into the camera's own axes and added to both eye and look, so the
    // view shifts without turning.
    const Vector3D offset = shaking ? shakeEffect->getOffset().TransformCoord(turn) : Vector3D();
    Vector3D eye, look;
    if (fixedLookAt)
    {
        eye = move.scaledValue + offset;
        // In fixed mode the target set by lookAt stays; only the shake moves it.
        look = target + offset;
    }
    else
    {
        // Every apply carries the camera half a delta on along its own axes, for good: the two applies of a
        // frame make one delta, and each setter that applies adds half of one.
        takePosition(move.scaledValue + right * (delta.x * 0.5f) + up * (delta.y * 0.5f) +
                     forward * (delta.z * 0.5f));
        eye = move.scaledValue + offset;
        // The target is kept one unit ahead of the eye, so getLookAt follows a free camera.
        look = target = eye + forward;
    }
    // Position and target are still tracked without a library camera.
    if (!camera)
        return;
    camera->setLookAt(eye, look, up);
    camera->update();
}

int SQCamera::render()
{
    SQRenderer<void>::render();
    apply();
    return 0;
}

int SQCamera::update()
{
    // Order matters: the Bezier path and then the position timeline overwrite what the move gave,
    // and the rotation timeline overwrites the rotation.
    move.update();
    rotation.update();
    if (bezier.update())
        takePosition(bezier.current);
    if (positionTimeline.update())
        takePosition(positionTimeline.current);
    if (rotationTimeline.update())
        takeRotation(rotationTimeline.current);
    if (fovTimeline.update())
        takeFov(fovTimeline.current);
    if (shakeEffect)
    {
        if (shakeEffect->isShaking())
            shakeEffect->update();
        else
            replaceShake(nullptr);
    }
    apply();
    return 0;
}

void SQCamera::setTimeScale(float scale)
{
    SQRenderer<void>::setTimeScale(scale);
    move.timeScale = scale;
    rotation.timeScale = scale;
    bezier.progress.timeScale = scale;
    positionTimeline.progress.timeScale = scale;
    rotationTimeline.progress.timeScale = scale;
    fovTimeline.progress.timeScale = scale;
    if (shakeEffect)
        shakeEffect->setTimeScale(scale);
}

// ---- Projection and placement

bool SQCamera::refused(const char* method, const std::string& why)
{
    // An empty reason means the values are usable and nothing is reported.
    if (why.empty())
        return false;
    Kavro::ReportFailure("SQCamera " + Kavro::QuotedName(getName()) + "." + method,
                         why + "; the camera keeps its projection");
    return true;
}

int SQCamera::create(float fovDegrees, float aspectRatio, float zNear, float zFar)
{
    // The library keeps its projection for one it cannot draw: so does the camera, which says why. A value of
    // no finite number answers -1, the others 0.
    if (refused("create", firstNonFinite({{"field of view", fovDegrees}, {"aspect", aspectRatio},
                                          {"near distance", zNear}, {"far distance", zFar}})))
        return -1;
    // A finite but unusable projection is reported yet answers 0; the camera keeps its previous
    // one.
    if (refused("create", perspectiveRefusal(fovDegrees, aspectRatio, zNear, zFar)))
        return 0;
    fov = fovDegrees;
    aspect = aspectRatio;
    nearClip = zNear;
    farClip = zFar;
    // Cleared so that apply uses the perspective projection from now on.
    orthographic = 0;
    if (camera)
        camera->setPerspective(fov * RadiansPerDegree, aspect, nearClip, farClip);
    return 0;
}

int SQCamera::createOrtho(float width, float height, float zNear, float zFar)
{
    // Every refusal here answers 0, a non-finite value included, unlike create.
    if (refused("createOrtho", orthoRefusal(width, height, zNear, zFar)))
        return 0;
    orthoWidth = width;
    orthoHeight = height;
    nearClip = zNear;
    farClip = zFar;
    orthographic = 1;
    if (camera)
        camera->setOrtho(orthoWidth, orthoHeight, nearClip, farClip);
    return 0;
}

void SQCamera::lookAt(float x, float y, float z)
{
    target = Vector3D(x, y, z);
    apply();
}

void SQCamera::moveDelta(float x, float y, float z)
{
    delta = Vector3D(x, y, z);
    apply();
}

void SQCamera::move3D(float x, float y, float z, int32_t time, int32_t easing)
{
    // The move starts from the move's own value; the position timeline and the path are stopped,
    // because otherwise update would write over the move.
    move.set(move.value, Vector3D(x, y, z), ScriptTime(time), easing);
    positionTimeline.reset();
    clearBezier();
    apply();
}

void SQCamera::rotate(float x, float y, float z, int32_t time, int32_t easing)
{
    // The rotation timeline is stopped for the same reason, so it cannot overwrite the new
    // rotation.
    rotation.set(rotation.value, Vector3D(x, y, z), ScriptTime(time), easing);
    rotationTimeline.reset();
    apply();
}

void SQCamera::getMove(HSQUIRRELVM vm)
{
    // Gives the script three results, x, y and z.
    SetScriptResults(vm, {move.scaledValue.x, move.scaledValue.y, move.scaledValue.z});
}

void SQCamera::getRotate(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {rotation.scaledValue.x, rotation.scaledValue.y, rotation.scaledValue.z});
}

void SQCamera::getLookAt(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {target.x, target.y, target.z});
}

int SQCamera::isMoving()
{
    // Any of the three position sources counts as moving.
    return move.active || bezier.progress.active || positionTimeline.progress.active ? 1 : 0;
}

int SQCamera::isRotating()
{
    return rotation.active || rotationTimeline.progress.active ? 1 : 0;
}

void SQCamera::setFixedLookAt(int32_t flag)
{
    // On leaving fixed look-at, the angles are read back from the camera's matrix, so free mode
    // continues from the current view rather than from an older rotation.
    if (fixedLookAt && flag == 0 && camera)
    {
        Vector3D angles;
        matrixToEulerDegrees(camera->getMatrix(), angles);
        rotation.set(angles, angles, 0, 0);
    }
    fixedLookAt = uint32_t(flag);
    apply();
}

void SQCamera::setSceneCamera()
{
    // A camera the device never made must not take the scene's camera away.
    Services* services = getServices();
    if (camera && services && services->sceneManager)
        services->sceneManager->setCamera(camera);
}

// ---- Bezier path and timeline

void SQCamera::resetBezier()
{
    clearBezier();
    apply();
}

void SQCamera::setBezier3D(float x, float y, float z)
{
    // Points are only collected here; the path starts with beginBezier.
    bezier.addPoint(Vector3D(x, y, z));
}

void SQCamera::beginBezier(int32_t time, int32_t easing)
{
    // When begin refuses, the path and the camera are left as they were.
    if (bezier.begin(float(ScriptTime(time)), easing) < 0)
        return;
    // The path runs at the camera's current time scale, as setTimeScale gives the other
    // animations.
    bezier.progress.timeScale = timeScale;
    apply();
}

void SQCamera::resetTimeline()
{
    positionTimeline.reset();
    rotationTimeline.reset();
    fovTimeline.reset();
}

void SQCamera::setTimeline(SquirrelObject position, SquirrelObject angles, float fovDegrees, int32_t time,
                           float weight)
{
    // The key time is converted with ScriptTime before it is stored.
    const float t = float(ScriptTime(time));
    positionTimeline.addPoint(tableVector(position), t, weight);
    rotationTimeline.addPoint(tableVector(angles), t, weight);
    // Said once here; through the key the timeline keeps the last field of view the camera could take
    // (takeFov), and a key of no finite number is given a neighbour's at beginTimeline.
    refused("setTimeline", fovRefusal(fovDegrees));
    // The key is added even when the field of view was refused.
    fovTimeline.addPoint(fovDegrees, t, weight);
}

void SQCamera::takeFov(float degrees)
{
    // A refused value is ignored without a report, so fov keeps the last value it could take.
    if (fovRefusal(degrees).empty())
        fov = degrees;
}

void SQCamera::beginTimeline(int32_t duration, int32_t easing)
{
    // The Bezier path is stopped first so that it cannot overwrite the timeline's position.
    clearBezier();
    apply();
    const float d = float(ScriptTime(duration));
    // A timeline without keys has no value to give: it does not start and the camera keeps its own.
    if (!positionTimeline.points.empty())
    {
        positionTimeline.begin(d, easing);
        takePosition(positionTimeline.current);
    }
    if (!rotationTimeline.points.empty())
    {
        rotationTimeline.begin(d, easing);
        takeRotation(rotationTimeline.current);
    }
    // When no key has a finite field of view, that timeline does not start and its keys stay as
    // they were.
    if (!fovTimeline.points.empty() && holdThroughNonFinite(fovTimeline.points))
    {
        fovTimeline.begin(d, easing);
        takeFov(fovTimeline.current);
    }
    apply();
}

// ---- Shakes

void SQCamera::shake(HSQUIRRELVM vm, int32_t period, int32_t mode, int32_t duration, int32_t easing, int32_t swingEasing)
{
    // The from and to vectors are the script's arguments 1 and 2.
    const Vector3D from = ScriptInputVector(vm, 1), to = ScriptInputVector(vm, 2);
    replaceShake(nullptr);
    auto* effect = new CEffectShake;
    effect->begin(from, to, uint32_t(period), uint32_t(mode), ScriptTime(duration), easing, swingEasing);
    // The new effect takes the camera's current time scale.
    effect->setTimeScale(timeScale);
    replaceShake(effect);
}

void SQCamera::randomShake(HSQUIRRELVM vm, int32_t period, int32_t mode, int32_t duration, int32_t easing, int32_t swingEasing)
{
    const Vector3D from = ScriptInputVector(vm, 1), to = ScriptInputVector(vm, 2);
    replaceShake(nullptr);
    auto* effect = new CEffectRandomShake;
    effect->begin(from, to, uint32_t(period), uint32_t(mode), ScriptTime(duration), easing, swingEasing);
    effect->setTimeScale(timeScale);
    replaceShake(effect);
}

// ---- Timers

float SQCamera::getShakeTimer() const
{
    // 0 when no shake is held.
    return shakeEffect ? shakeEffect->getTimer() : 0.0f;
}

void SQCamera::setMoveTimer(float t)
{
    move.setTime(t);
    apply();
}

void SQCamera::setRotateTimer(float t)
{
    rotation.setTime(t);
    apply();
}

void SQCamera::setTimelineTimer(float t)
{
    // Each timeline that has keys is sought with clamping, but only an active one gives its value
    // to the camera.
    if (!positionTimeline.points.empty())
    {
        positionTimeline.setTimer(clampedTime(t, positionTimeline.progress.duration));
        if (positionTimeline.progress.active)
            takePosition(positionTimeline.current);
    }
    if (!rotationTimeline.points.empty())
    {
        rotationTimeline.setTimer(clampedTime(t, rotationTimeline.progress.duration));
        if (rotationTimeline.progress.active)
            takeRotation(rotationTimeline.current);
    }
    if (!fovTimeline.points.empty())
    {
        fovTimeline.setTimer(clampedTime(t, fovTimeline.progress.duration));
        if (fovTimeline.progress.active)
            takeFov(fovTimeline.current);
    }
    apply();
}

void SQCamera::setBezierTimer(float t)
{
    // A path that is not running cannot be sought; only apply runs.
    if (bezier.progress.active)
    {
        bezier.progress.setTime(t);
        bezier.evaluate();
        takePosition(bezier.current);
    }
    apply();
}

void SQCamera::setShakeTimer(float t)
{
    if (!shakeEffect)
        return;
    // The shake's time is clamped to its duration before it is set.
    shakeEffect->setTimer(clampedTime(t, shakeEffect->getDuration()));
    apply();
}

void SQCamera::calcScreenSize(HSQUIRRELVM vm, float distance)
{
    if (!camera)
    {
        SetScriptResults(vm, {0.0f, 0.0f});
        return;
    }
    // An orthographic view is as large at every distance.
    if (orthographic)
    {
        SetScriptResults(vm, {orthoWidth, orthoHeight});
        return;
    }
    // Height is 2 × distance × tan(fov / 2): at 90 degrees and a distance of 10 the height is 20,
    // and with an aspect of 1.5 the width is 30.
    const float height = 2.0f * distance * std::tan(camera->getFov() * RadiansPerHalfDegree);
    const float* widthOverHeight = camera->getAspect();
    // Without an aspect from the camera the width is 0.
    SetScriptResults(vm, {height * (widthOverHeight ? *widthOverHeight : 0.0f), height});
}

// ---- The record

int32_t SQCamera::serialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    // No open file of that name gives 0 and writes nothing.
    if (!file)
        return 0;
    CChunkWriter writer(*file);
    // Kind 0 means no shake; otherwise the effect's type is followed by a marker and the effect's
    // own data.
    const uint32_t kind = shakeEffect ? shakeEffect->type : 0;
    bool written = writer.fieldDword(kind);
    if (written && kind != 0)
        written = writer.marker() && shakeEffect->save(*file) != 0;
    // 1 only when every write and the closing of the chunk succeeded.
    return writer.close() && written ? 1 : 0;
}

int32_t SQCamera::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file)
        return 0;
    // An end beyond the file is damage: the record is bad and the reader is not sent there.
    const int64_t start = file->getFilePosition();
    uint32_t end = 0;
    // The first dword is read as the record's end offset, then the file is sent back to start so
    // the reader reads that dword again itself.
    if (file->readDword(end) == 1 && int64_t(end) > int64_t(file->getFileSize()))
    {
        replaceShake(nullptr);
        return 0;
    }
    file->seekStart(start);
    CChunkReader reader(*file);
    // The shake is dropped before reading, so a failed read leaves none.
    replaceShake(nullptr);
    uint32_t kind = 0;
    // Kind 1 makes a plain shake and kind 2 a random one; any other kind leaves no shake.
    if (reader.fieldDword(kind) && (kind == 1 || kind == 2))
    {
        replaceShake(kind == 1 ? new CEffectShake : new CEffectRandomShake);
        // A shake that fails to load is dropped rather than kept half loaded.
        if (!reader.check(reader.marker() && shakeEffect->load(*file) != 0))
            replaceShake(nullptr);
    }
    return reader.finish();
}

// ---- Registration

void SQCamera::registerClass(HSQUIRRELVM vm)
{
    using C = SQCamera;
    SquirrelObject c = SqPlus::RegisterClassType<C>(vm, "SQCamera");
    SqPlus::RegisterTaskObjectConstructor<C, const char*>(c);
    RegisterLockMethods<C>(c);
    // The casts pick one overload each of setTimeScale, serialize and deserialize to register.
    SqPlus::RegisterInstance(c, static_cast<void (C::*)(float)>(&C::setTimeScale), "setTimeScale");
    SqPlus::RegisterInstance(c, static_cast<int32_t (C::*)(const char*)>(&C::serialize), "serialize");
    SqPlus::RegisterInstance(c, static_cast<int32_t (C::*)(const char*)>(&C::deserialize), "deserialize");
    SqPlus::RegisterInstance(c, &C::create, "create");
    SqPlus::RegisterInstance(c, &C::createOrtho, "createOrtho");
    SqPlus::RegisterInstance(c, &C::getFov, "getFov");
    SqPlus::RegisterInstance(c, &C::lookAt, "lookAt");
    SqPlus::RegisterInstance(c, &C::moveDelta, "moveDelta");
    SqPlus::RegisterInstance(c, &C::move3D, "move3D");
    SqPlus::RegisterInstance(c, &C::rotate, "rotate");
    SqPlus::RegisterInstance(c, &C::getMove, "getMove");
    SqPlus::RegisterInstance(c, &C::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &C::getLookAt, "getLookAt");
    SqPlus::RegisterInstance(c, &C::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &C::isRotating, "isRotating");
    SqPlus::RegisterInstance(c, &C::setFixedLookAt, "setFixedLookAt");
    SqPlus::RegisterInstance(c, &C::isFixedLookAt, "isFixedLookAt");
    SqPlus::RegisterInstance(c, &C::setSceneCamera, "setSceneCamera");
    SqPlus::RegisterInstance(c, &C::resetBezier, "resetBezier");
    SqPlus::RegisterInstance(c, &C::setBezier3D, "setBezier3D");
    SqPlus::RegisterInstance(c, &C::beginBezier, "beginBezier");
    SqPlus::RegisterInstance(c, &C::resetTimeline, "resetTimeline");
    SqPlus::RegisterInstance(c, &C::setTimeline, "setTimeline");
    SqPlus::RegisterInstance(c, &C::beginTimeline, "beginTimeline");
    SqPlus::RegisterInstance(c, &C::shake, "shake");
    SqPlus::RegisterInstance(c, &C::randomShake, "randomShake");
    SqPlus::RegisterInstance(c, &C::getMoveTimer, "getMoveTimer");
    SqPlus::RegisterInstance(c, &C::setMoveTimer, "setMoveTimer");
    SqPlus::RegisterInstance(c, &C::getRotateTimer, "getRotateTimer");
    SqPlus::RegisterInstance(c, &C::setRotateTimer, "setRotateTimer");
    SqPlus::RegisterInstance(c, &C::getTimelineTimer, "getTimelineTimer");
    SqPlus::RegisterInstance(c, &C::setTimelineTimer, "setTimelineTimer");
    SqPlus::RegisterInstance(c, &C::getBezierTimer, "getBezierTimer");
    SqPlus::RegisterInstance(c, &C::setBezierTimer, "setBezierTimer");
    SqPlus::RegisterInstance(c, &C::getShakeTimer, "getShakeTimer");
    SqPlus::RegisterInstance(c, &C::setShakeTimer, "setShakeTimer");
    SqPlus::RegisterInstance(c, &C::calcScreenSize, "calcScreenSize");
}

} // namespace Orvane::Squirrel
