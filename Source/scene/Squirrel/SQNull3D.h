#pragma once

#include "curve/AnimatedProperty.h"
#include "curve/CBezier.h"
#include "curve/CInterpolator.h"
#include "curve/CTimedNouniformSpline.h"
#include "script/Squirrel/SQObject.h"

#include <kavro/Vector3D.h>
#include <squirrel.h>

#include <cstdint>

namespace Orvane::Squirrel
{

// The node's animated properties that keep a timer, one each (a row each in SQNull3D::property), in the
// order scripts see their timers.
enum class Null3DTimer : uint8_t
{
    Move,
    Rotate,
    Spline,
    Bezier,
    Count
};

// The script class "SQNull3D": an invisible, named frame of the 3D tree that only carries a position and a
// rotation (eased, or following a timed spline or a Bezier path) for other objects to link under. Its
// position is measured in its parent's scaled units, and it passes that scale on to its children.
class SQNull3D : public SQObject
{
public:
    explicit SQNull3D(Services* services, const char* name);

    // Local matrix from rotation and position, in its parent's world scale, which it keeps.
    void updateOwnWorldMatrix() override;
    Kavro::Vector2D getViewSize() override { return {}; }
    // The parent's: the node has no scale of its own. It knows it while nothing changed since it was placed.
    Kavro::Vector3D getWorldScale() override;
    bool hasOwnWorldScale() const override;
    // Move, rotation, then the Bezier path and the spline, which win in that order.
    int update() override;

    // Hangs the node under its task's root. 0.
    int create();
    // Under the named object's frame; none, or a frame below this node, leaves it under the task's root.
    void link(const char* name);
    void move(float x, float y, float z, int32_t time, int32_t easing);
    void rotate(float x, float y, float z, int32_t time, int32_t easing);
    // x, y, z and 0 to SQMATH_RET_1..4.
    void getMove(HSQUIRRELVM vm);
    void getRotate(HSQUIRRELVM vm);
    // Whether the animated property runs (1 or 0): "isMoving" and "isRotating" bind these. The paths move the
    // node as well.
    template <Null3DTimer Which> int isRunning() { return propertyRunning(*this, Which) ? 1 : 0; }
    void setTimeScale(float scale);
    void resetSpline();
    void setSpline(float x, float y, float z, int32_t time, float weight);
    // Starts the spline and ends the Bezier path.
    void beginSpline(int32_t duration, int32_t easing);
    void resetBezier();
    void setBezier3D(float x, float y, float z);
    // A path of 4, 8, ... points starts and ends the spline; any other count changes nothing.
    void beginBezier(int32_t duration, int32_t easing);

    // The animated properties, one row each (propertyTimer, seekProperty and propertyRunning reach them). A
    // timer is in elapsed milliseconds; a seek clamps to the duration, and a path's puts the node on it.
    static const AnimatedProperty<SQNull3D>& property(Null3DTimer which);
    // Its row's "get<Name>Timer" and "set<Name>Timer" bind these.
    template <Null3DTimer Which> float getTimer() { return propertyTimer(*this, Which); }
    template <Null3DTimer Which> void setTimer(float t) { seekProperty(*this, Which, t); }

    static void registerClass(HSQUIRRELVM vm);

private:
    void takePosition(const Kavro::Vector3D& point);

    CInterpolator<Kavro::Vector3D> position;
    CInterpolator<Kavro::Vector3D> rotation;
    float timeScale = 1.0f;
    // The world scale found when the node was placed, under which parent and at which version of the world
    // scales: a node linked at the end of a chain reads its scale from the node above, not from the top.
    Kavro::Vector3D placedScale;
    const CFrame* placedUnder = nullptr;
    uint64_t placedVersion = 0;
    CBezier<Kavro::Vector3D> bezier;
    CTimedNouniformSpline<Kavro::Vector3D> spline;
};

} // namespace Orvane::Squirrel
