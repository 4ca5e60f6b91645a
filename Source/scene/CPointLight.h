#pragma once

#include "core/CRenderingTaskObject.h"
#include "curve/AnimatedProperty.h"
#include "curve/CInterpolator.h"
#include "curve/CTimedNouniformSpline.h"

#include <kavro/Vector3D.h>
#include <kavro/Vector4D.h>

#include <cstdint>

namespace Kavro
{
class IPointLight;
class IScenePointLight;
} // namespace Kavro

namespace Orvane
{

// The light's animated properties that keep a timer, one each (a row each in CPointLight::property).
enum class LightTimer : uint8_t
{
    Move,
    Rotate,
    Color,
    Power,
    Size,
    Range,
    Spline,
    Count
};

// A point light in the 3D scene: a light resource of the render device and the scene light made from it.
// Position, colour, power, rotation, size and range are animated here and handed to the scene light once
// per frame when they changed; the position can also follow a timed spline, which wins over a move.
class CPointLight : public CRenderingTaskObject
{
public:
    explicit CPointLight(Services* services, const std::string& name);
    ~CPointLight() override;

    // Replaces the library objects with new ones set up from the arguments; a look-at of exactly
    // (0, -2000, 0) means straight down. Of the animated values only the position jumps to the argument;
    // the others keep what they hold (at first colour (0, 0, 0) and power 0, handed over at the first
    // render). 0; -1 when the render device or the scene makes no light.
    int create(const Kavro::Vector3D& position, const float& power, const Kavro::Vector4D& colour, const float& size,
               const float& nearAttenuation, const float& farAttenuation, const float& range,
               const Kavro::Vector3D& lookAt);

    // Advances the animations; -1 before create.
    int update() override;
    // Hands the changed values over, in a fixed order; -1 before create (the changes wait).
    int render() override;
    // -1 without a scene light, else 0.
    int draw() override;

    Kavro::IScenePointLight* getSceneLight() const { return sceneLight; }

    void move(const Kavro::Vector3D& to, uint32_t durationMs, EasingKind easing);
    void rotate(const Kavro::Vector3D& to, uint32_t durationMs, EasingKind easing);
    void setColor(const Kavro::Vector3D& to, uint32_t durationMs, EasingKind easing);
    void setPower(float to, uint32_t durationMs, EasingKind easing);
    void setSize(float to, uint32_t durationMs, EasingKind easing);
    void setRange(float to, uint32_t durationMs, EasingKind easing);

    // The animated properties, one row each (propertyTimer, seekProperty and propertyRunning reach them). A
    // timer is in elapsed milliseconds; a seek clamps to the duration and marks the value changed (the path's
    // only once begun: the position then jumps to the path's point at that time).
    static const AnimatedProperty<CPointLight>& property(LightTimer which);

    void resetSpline();
    void addSplinePoint(const Kavro::Vector3D& point, float timeMs, float weight);
    // Starts the path; the position stands on its first point at once.
    void beginSpline(uint32_t durationMs, int32_t easing);

    // The six animations and the path.
    void setTimeScale(float scale);

    CInterpolator<Kavro::Vector3D> position;
    CInterpolator<Kavro::Vector3D> colour;
    CInterpolator<float> power;
    CInterpolator<Kavro::Vector3D> rotation;
    CInterpolator<float> range;
    CInterpolator<float> size;
    CTimedNouniformSpline<Kavro::Vector3D> spline;

    int32_t positionChanged = 1;
    int32_t colourChanged = 1;
    int32_t powerChanged = 1;
    int32_t rotationChanged = 1;
    // Unmarked: the size and range given to create stay with the light until setSize or setRange, though
    // getSize and getRange answer 0 and 360 until then.
    int32_t sizeChanged = 0;
    int32_t rangeChanged = 0;

private:
    void releaseLight();
    void followSpline();
    void seekSpline(float ms);

    Kavro::IPointLight* light = nullptr;
    Kavro::IScenePointLight* sceneLight = nullptr;
};

} // namespace Orvane
