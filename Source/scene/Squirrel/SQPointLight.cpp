/*
 * Owns one CPointLight engine object and forwards timed moves, rotations, colour, power, size and
 * range to it, reading the scaled values back for scripts. The constructor takes the light out of
 * its task's lists and parents it under the task, so this wrapper's update and render drive it.
 * create builds the light and places its scene light in sceneHolder. render marks the holder
 * visible only while not erased. The calls that go straight to the scene light check for it first,
 * because it exists only after a successful create.
 */
#include "scene/Squirrel/SQPointLight.h"

#include "core/CTask.h"
#include "core/SharedFunctions.h"
#include "script/SqPlus.h"
#include "script/TimerMethods.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <string>

namespace Orvane::Squirrel
{

using Kavro::Vector3D;

namespace
{

// Why a range cannot be used; empty when it can (0 is a range: it reaches nothing).
std::string rangeRefusal(float range)
{
    // Non-finite values are refused by the shared check before the sign test.
    if (std::string why = nonFiniteRefusal("range", range); !why.empty())
        return why;
    // Written as !(range >= 0) so that any value failing the comparison is refused. For example,
    // -1 is refused while 0 passes.
    if (!(range >= 0.0f))
        return "the range of " + decimalText(range) + " is not 0 or more";
    return {};
}

} // namespace

SQPointLight::SQPointLight(Services* services, const char* name) : SQRenderer<CPointLight>(services, name ? name : "")
{
    // The wrapper owns the engine light. engineObject is the base class's pointer to the same
    // object and is cleared again in the destructor.
    engine = new CPointLight(getServices(), getName());
    engineObject = engine;
    // Leaving the task lists keeps the task from driving the light as well, since update() and
    // render() here do it.
    engine->leaveTaskLists();
    if (CTask* task = getTask())
        engine->setParent(task);
    // The wrapper itself stays out of the frame tree; getFrame answers the light's frame instead.
    setParent(nullptr);
}

SQPointLight::~SQPointLight()
{
    // The holder is emptied before the light is released, so it never points at a freed scene
    // light.
    sceneHolder.hold(nullptr);
    releaseEngineFrame(engine);
    engineObject = nullptr;
}

int SQPointLight::update()
{
    return engine->update();
}

int SQPointLight::render()
{
    // An erase of 0 means shown: the holder is visible and the light renders. Any other value
    // hides the holder and skips the light's render, answering 0.
    sceneHolder.visible = erase == 0 ? 1 : 0;
    return erase == 0 ? engine->render() : 0;
}

int SQPointLight::draw()
{
    return 0;
}

void SQPointLight::setTimeScale(float scale)
{
    engine->setTimeScale(scale);
    // Both the engine light's animated values and the base class's own time scale take the new
    // scale.
    SQRenderingObject::setTimeScale(scale);
}

int SQPointLight::create(float x, float y, float z, float lx, float ly, float lz)
{
    // Only the position comes from the script; the other settings are fixed values.
    const int result = engine->create(Vector3D(x, y, z), 1.0f, Kavro::Vector4D(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0.5f,
                                      0.75f, 180.0f, Vector3D(0.0f, -2000.0f, 0.0f));
    // The look-at target can be set only on a scene light that create actually made.
    if (sceneLight())
        sceneLight()->setLookAt(Vector3D(lx, ly, lz));
    // The holder is set even when no scene light exists, so a failed create leaves it empty.
    sceneHolder.hold(sceneLight());
    return result;
}

void SQPointLight::move(float x, float y, float z, int time, int easing)
{
    engine->move(Vector3D(x, y, z), ScriptTime(time), easingKindOf(easing));
}

void SQPointLight::rotate(float x, float y, float z, int time, int easing)
{
    engine->rotate(Vector3D(x, y, z), ScriptTime(time), easingKindOf(easing));
}

void SQPointLight::setColor(float r, float g, float b, int time, int easing)
{
    engine->setColor(Vector3D(r, g, b), ScriptTime(time), easingKindOf(easing));
}

void SQPointLight::setPower(float value, int time, int easing)
{
    engine->setPower(value, ScriptTime(time), easingKindOf(easing));
}

void SQPointLight::setSize(float value, int time, int easing)
{
    engine->setSize(value, ScriptTime(time), easingKindOf(easing));
}

void SQPointLight::setRange(float value, int time, int easing)
{
    // A range below 0 reaches nothing and one of no finite number lights nothing: the light keeps its own.
    if (std::string why = rangeRefusal(value); !why.empty())
    {
        // The call returns before touching the light. A range of -5 or NaN therefore leaves both
        // the current range and any running range animation as they are.
        Kavro::ReportFailure("SQPointLight " + Kavro::QuotedName(getName()) + ".setRange",
                             why + "; the light keeps its range");
        return;
    }
    engine->setRange(value, ScriptTime(time), easingKindOf(easing));
}

// ---- The scene light itself

void SQPointLight::setEnable(int enable)
{
    if (sceneLight())
        sceneLight()->setEnable(enable);
}

int SQPointLight::getEnable()
{
    // Before create this answers 0, the same as a disabled light.
    return sceneLight() ? sceneLight()->getEnable() : 0;
}

void SQPointLight::setNearAttenuation(float value)
{
    if (sceneLight())
        sceneLight()->setNearAttenuation(value);
}

void SQPointLight::setFarAttenuation(float value)
{
    if (sceneLight())
        sceneLight()->setFarAttenuation(value);
}

float SQPointLight::getNearAttenuation()
{
    return sceneLight() ? sceneLight()->getNearAttenuation() : 0.0f;
}

float SQPointLight::getFarAttenuation()
{
    return sceneLight() ? sceneLight()->getFarAttenuation() : 0.0f;
}

void SQPointLight::setLookAt(float x, float y, float z)
{
    if (sceneLight())
        sceneLight()->setLookAt(Vector3D(x, y, z));
}

void SQPointLight::getLookAt(HSQUIRRELVM vm)
{
    // Before create this answers zeros.
    const Vector3D at = sceneLight() ? sceneLight()->getLookAt() : Vector3D();
    SetScriptResults(vm, {at.x, at.y, at.z});
}

// ---- Values

void SQPointLight::getMove(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->position.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQPointLight::getRotate(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->rotation.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQPointLight::getColor(HSQUIRRELVM vm)
{
    const Vector3D& v = engine->colour.scaledValue;
    // The colour is kept as three channels, so the alpha result is always 1.0.
    SetScriptResults(vm, {v.x, v.y, v.z, 1.0f});
}

float SQPointLight::getPower()
{
    return engine->power.scaledValue;
}

float SQPointLight::getSize()
{
    return engine->size.scaledValue;
}

float SQPointLight::getRange()
{
    return engine->range.scaledValue;
}

int SQPointLight::isMoving()
{
    // This goes through the engine light's LightTimer rows, the same rows that
    // registerTimerMethods binds.
    return propertyRunning(*engine, LightTimer::Move) ? 1 : 0;
}

int SQPointLight::isRotating()
{
    return propertyRunning(*engine, LightTimer::Rotate) ? 1 : 0;
}

// ---- Spline

void SQPointLight::resetSpline()
{
    engine->resetSpline();
}

void SQPointLight::setSpline(float x, float y, float z, int time, float weight)
{
    engine->addSplinePoint(Vector3D(x, y, z), float(uint32_t(time)), weight);
}

void SQPointLight::beginSpline(int duration, int easing)
{
    // The duration goes through ScriptTime, like the timed setters above.
    engine->beginSpline(ScriptTime(duration), easing);
}

// ---- The script class

void SQPointLight::registerClass(HSQUIRRELVM vm)
{
    using M = SQPointLight;
    SquirrelObject c = SqPlus::RegisterClassType<M>(vm, "SQPointLight");
    SqPlus::RegisterTaskObjectConstructor<M, const char*>(c);

    RegisterRenderingMethods<M>(c);
    // The cast selects the single-float form of setTimeScale for binding.
    SqPlus::RegisterInstance(c, static_cast<void (M::*)(float)>(&M::setTimeScale), "setTimeScale");

    SqPlus::RegisterInstance(c, &M::create, "create");
    SqPlus::RegisterInstance(c, &M::move, "move");
    SqPlus::RegisterInstance(c, &M::rotate, "rotate");
    SqPlus::RegisterInstance(c, &M::setColor, "setColor");
    SqPlus::RegisterInstance(c, &M::setPower, "setPower");
    SqPlus::RegisterInstance(c, &M::setSize, "setSize");
    SqPlus::RegisterInstance(c, &M::setRange, "setRange");
    SqPlus::RegisterInstance(c, &M::setEnable, "setEnable");
    SqPlus::RegisterInstance(c, &M::getEnable, "getEnable");
    SqPlus::RegisterInstance(c, &M::setNearAttenuation, "setNearAttenuation");
    SqPlus::RegisterInstance(c, &M::setFarAttenuation, "setFarAttenuation");
    SqPlus::RegisterInstance(c, &M::getNearAttenuation, "getNearAttenuation");
    SqPlus::RegisterInstance(c, &M::getFarAttenuation, "getFarAttenuation");
    SqPlus::RegisterInstance(c, &M::setLookAt, "setLookAt");
    SqPlus::RegisterInstance(c, &M::getLookAt, "getLookAt");
    SqPlus::RegisterInstance(c, &M::getMove, "getMove");
    SqPlus::RegisterInstance(c, &M::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &M::getColor, "getColor");
    SqPlus::RegisterInstance(c, &M::getPower, "getPower");
    SqPlus::RegisterInstance(c, &M::getSize, "getSize");
    SqPlus::RegisterInstance(c, &M::getRange, "getRange");
    SqPlus::RegisterInstance(c, &M::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &M::isRotating, "isRotating");
    // The timer rows belong to the engine light, while the methods are bound on this wrapper,
    // whose getTimer and setTimer forward to the engine.
    registerTimerMethods<CPointLight, LightTimer, M>(c);
    SqPlus::RegisterInstance(c, &M::resetSpline, "resetSpline");
    SqPlus::RegisterInstance(c, &M::setSpline, "setSpline");
    SqPlus::RegisterInstance(c, &M::beginSpline, "beginSpline");
}

} // namespace Orvane::Squirrel
