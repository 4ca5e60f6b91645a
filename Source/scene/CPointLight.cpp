/*
 * Holds a point light made by the render device and the scene light built from it, and animates
 * that light for a script-driven task object. create makes both library objects and places the
 * position. update advances each interpolator and the spline, ORing what they report into one
 * changed flag per property. render sends only the flagged values to the scene light and then
 * clears every flag. The eased setters and the property table reach each interpolator together
 * with its flag through MemberChannel. A running spline writes the position after the move
 * interpolator has run, so the spline wins.
 */
#include "scene/CPointLight.h"

#include "core/Services.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IPointLight.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/IScenePointLight.h>

#include <algorithm>
#include <iterator>

namespace Orvane
{

using Kavro::Vector3D;
using Kavro::Vector4D;

CPointLight::CPointLight(Services* services, const std::string& name) : CRenderingTaskObject(services, name)
{
    // The range starts at 360 with no duration, but rangeChanged starts at 0, so this value is
    // only reported and never sent until a setRange.
    range.set(360.0f, 360.0f, 0, 0);
}

CPointLight::~CPointLight()
{
    releaseLight();
}

void CPointLight::releaseLight()
{
    // The scene light is made from light, so it is released before the light it came from.
    releaseHeld(sceneLight);
    releaseHeld(light);
}

int CPointLight::create(const Vector3D& at, const float& lightPower, const Vector4D& lightColour,
                        const float& lightSize, const float& nearAttenuation, const float& farAttenuation,
                        const float& lightRange, const Vector3D& lookAt)
{
    // A repeated create first drops the pair it already holds, before anything new is made.
    releaseLight();
    Services* services = getServices();
    if (!services || !services->renderDevice || !services->sceneManager)
        return -1;
    light = services->renderDevice->createPointLight();
    if (!light)
        return -1;
    sceneLight = services->sceneManager->createScenePointLight(light);
    if (!sceneLight)
    {
        // A point light with no scene light cannot be rendered, so it is dropped too rather than
        // kept half built.
        releaseLight();
        return -1;
    }
    sceneLight->initialize(at, lightPower, lightColour, lightSize, nearAttenuation, farAttenuation);
    // A zero-length step from at to at, so the next update keeps the position where initialize put
    // the light.
    position.set(at, at, 0, 0);
    sceneLight->setRange(lightRange);
    // Exactly this vector is taken as "no look-at given": the light then looks 2 units straight
    // below itself.
    if (lookAt == Vector3D(0.0f, -2000.0f, 0.0f))
        sceneLight->setLookAt(Vector3D(at.x, at.y - 2.0f, at.z));
    else
        sceneLight->setLookAt(lookAt);
    // Only the position is taken from the light as made. Colour, power and rotation keep their own values
    // and, still marked changed from construction, reach the light at its first render: a new light stays
    // dark until the script gives it colour and power, and can fade them up from there.
    return 0;
}

// Writes the value and its scaled form directly, leaving the interpolator's own timing alone; only
// the spline's current point sets them here.
void CPointLight::followSpline()
{
    position.value = spline.current;
    position.scaledValue = spline.current * position.valueScale;
}

int CPointLight::update()
{
    if (!light)
        return -1;
    // |= keeps a flag set across several updates until the next render clears it.
    positionChanged |= position.update();
    // Runs after position.update, so each step the spline takes overrides what the move
    // interpolator gave.
    if (spline.update())
    {
        followSpline();
        positionChanged = 1;
    }
    colourChanged |= colour.update();
    powerChanged |= power.update();
    rotationChanged |= rotation.update();
    sizeChanged |= size.update();
    rangeChanged |= range.update();
    return 0;
}

int CPointLight::render()
{
    if (!sceneLight)
        return -1;
    if (positionChanged)
        sceneLight->setPosition(position.scaledValue);
    if (colourChanged)
    {
        // The colour is animated as three channels; alpha is always sent as 1.
        const Vector3D& c = colour.scaledValue;
        sceneLight->setColor(Vector4D(c.x, c.y, c.z, 1.0f));
    }
    if (powerChanged)
        sceneLight->setPower(power.scaledValue);
    if (rotationChanged)
        sceneLight->setRotate(rotation.scaledValue);
    if (sizeChanged)
        sceneLight->setSize(size.scaledValue);
    if (rangeChanged)
        sceneLight->setRange(range.scaledValue);
    // Every flag is cleared only after a render that had a scene light; without one this line is
    // never reached, so the changes wait.
    positionChanged = colourChanged = powerChanged = rotationChanged = sizeChanged = rangeChanged = 0;
    return 0;
}

int CPointLight::draw()
{
    if (!sceneLight)
        return -1;
    sceneLight->getSceneNode();
    return 0;
}

// ---- Animations

namespace
{

using Light = CPointLight;
using MoveChannel = MemberChannel<&Light::position, &Light::positionChanged>;
using RotateChannel = MemberChannel<&Light::rotation, &Light::rotationChanged>;
using ColourChannel = MemberChannel<&Light::colour, &Light::colourChanged>;
using PowerChannel = MemberChannel<&Light::power, &Light::powerChanged>;
using SizeChannel = MemberChannel<&Light::size, &Light::sizeChanged>;
using RangeChannel = MemberChannel<&Light::range, &Light::rangeChanged>;

} // namespace

void CPointLight::move(const Vector3D& to, uint32_t durationMs, EasingKind easing)
{
    // Each of the six setters passes the interpolator and its changed flag to its channel, so the
    // eased change reaches the light at a render.
    MoveChannel::ease(*this, to, durationMs, easing);
}

void CPointLight::rotate(const Vector3D& to, uint32_t durationMs, EasingKind easing)
{
    RotateChannel::ease(*this, to, durationMs, easing);
}

void CPointLight::setColor(const Vector3D& to, uint32_t durationMs, EasingKind easing)
{
    ColourChannel::ease(*this, to, durationMs, easing);
}

void CPointLight::setPower(float to, uint32_t durationMs, EasingKind easing)
{
    PowerChannel::ease(*this, to, durationMs, easing);
}

void CPointLight::setSize(float to, uint32_t durationMs, EasingKind easing)
{
    SizeChannel::ease(*this, to, durationMs, easing);
}

void CPointLight::setRange(float to, uint32_t durationMs, EasingKind easing)
{
    RangeChannel::ease(*this, to, durationMs, easing);
}

// Each animated property once, in the order of LightTimer.
const AnimatedProperty<CPointLight>& CPointLight::property(LightTimer which)
{
    // Built once on first use. The spline is no interpolator, so its row has its own lambdas: the
    // timer reads the path's elapsed time, and a seek goes through seekSpline, which clamps.
    static const AnimatedProperty<CPointLight> properties[] = {
        MoveChannel::row("getMoveTimer", "setMoveTimer"),
        RotateChannel::row("getRotateTimer", "setRotateTimer"),
        ColourChannel::row("getColorTimer", "setColorTimer"),
        PowerChannel::row("getPowerTimer", "setPowerTimer"),
        SizeChannel::row("getSizeTimer", "setSizeTimer"),
        RangeChannel::row("getRangeTimer", "setRangeTimer"),
        {"getSplineTimer", "setSplineTimer", [](Light& l) { return l.spline.progress.elapsed; },
         [](Light& l, float ms) { l.seekSpline(ms); }, [](Light& l) { return l.spline.progress.active; }},
    };
    // Adding a LightTimer value without a row here fails to compile rather than indexing past the
    // table.
    static_assert(std::size(properties) == size_t(LightTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

// ---- Spline

void CPointLight::resetSpline()
{
    spline.reset();
}

void CPointLight::addSplinePoint(const Vector3D& point, float timeMs, float weight)
{
    spline.addPoint(point, timeMs, weight);
}

void CPointLight::beginSpline(uint32_t durationMs, int32_t easing)
{
    spline.begin(float(durationMs), easing);
    // The flag and followSpline put the light on the path's first point at the next render,
    // without waiting for an update.
    positionChanged = 1;
    followSpline();
}

void CPointLight::seekSpline(float ms)
{
    // Before beginSpline the path has no keys and no point to stand on.
    if (spline.keys.empty())
        return;
    positionChanged = 1;
    // With a 1000 ms path, a seek to 1500 lands on 1000 and one to -5 lands on 0.
    spline.setTimer(std::clamp(ms, 0.0f, spline.progress.duration));
    followSpline();
}

void CPointLight::setTimeScale(float scale)
{
    position.timeScale = scale;
    colour.timeScale = scale;
    power.timeScale = scale;
    rotation.timeScale = scale;
    size.timeScale = scale;
    range.timeScale = scale;
    // The spline's own timer is scaled too, so a path and a move keep pace with each other.
    spline.progress.timeScale = scale;
}

} // namespace Orvane
