/*
 * Implements an invisible 3D frame that scripts drive through eased moves and rotations or along a
 * timed spline or a Bezier path. Each update advances the two interpolators and then the paths,
 * and a running path's current point overwrites the position. updateOwnWorldMatrix builds the
 * local matrix from the scaled rotation and position. It scales the position by the parent's world
 * scale and caches that scale with the parent and scale version it came from, which getWorldScale
 * reuses while they still hold. property() gives the generic timer methods one row per
 * Null3DTimer, and registerClass binds everything into Squirrel.
 */
#include "scene/Squirrel/SQNull3D.h"

#include "core/CTask.h"
#include "core/TaskObjectLinks.h"
#include "script/Squirrel/ScriptResults.h"
#include "script/TimerMethods.h"

#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace Orvane::Squirrel
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

SQNull3D::SQNull3D(Services* services, const char* name) : SQObject(services, name ? name : "") {}

Vector3D SQNull3D::getWorldScale()
{
    // The scale cached at the last placement is reused only while it is current. After a relink,
    // or a scale change above, the parent chain is asked again until the next matrix update caches
    // it anew.
    return hasOwnWorldScale() ? placedScale : parentWorldScale();
}

bool SQNull3D::hasOwnWorldScale() const
{
    // Both checks are needed. The version alone misses a relink to a parent with an unchanged
    // scale, and the parent alone misses a scale change further up.
    return placedVersion == worldScaleVersion() && placedUnder == getParent();
}

void SQNull3D::updateOwnWorldMatrix()
{
    const Vector3D& angles = rotation.scaledValue;
    // The scale, parent and version are recorded before they are used, so hasOwnWorldScale is true
    // right after this call.
    placedScale = parentWorldScale();
    placedUnder = getParent();
    placedVersion = worldScaleVersion();
    const Vector3D& scale = placedScale;
    // The position is in the parent's scaled units. For example, (10, 0, 0) under a world scale of
    // (2, 2, 2) becomes a translation of (20, 0, 0). The rotation angles are not scaled.
    const Vector3D p = position.scaledValue.TransformCoord(Matrix4x4::GetScaling(scale.x, scale.y, scale.z));
    setLocal(Matrix4x4::GetRotationZXY(angles.x, angles.y, angles.z) *
             Matrix4x4::GetTranslation(p.x, p.y, p.z));
    // This runs after setLocal, so the base step works from the local matrix just built.
    SQObject::updateOwnWorldMatrix();
}

void SQNull3D::takePosition(const Vector3D& point)
{
    // The raw value and its scaled form are kept in step: move() eases from value, while getMove
    // and the matrix read scaledValue.
    position.value = point;
    position.scaledValue = point * position.valueScale;
}

int SQNull3D::update()
{
    position.update();
    rotation.update();
    // The spline is applied after the Bezier path, so if both report progress in the same update,
    // the spline's point is the one kept.
    if (bezier.update())
        takePosition(bezier.current);
    if (spline.update())
        takePosition(spline.current);
    return 0;
}

int SQNull3D::create()
{
    // Until link is called, the node hangs under its own task.
    setParent(getTask());
    return 0;
}

void SQNull3D::link(const char* name)
{
    LinkToNamedObject(getTask(), *this, name);
}

void SQNull3D::move(float x, float y, float z, int32_t time, int32_t easing)
{
    position.set(position.value, Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQNull3D::rotate(float x, float y, float z, int32_t time, int32_t easing)
{
    rotation.set(rotation.value, Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQNull3D::getMove(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {position.scaledValue.x, position.scaledValue.y, position.scaledValue.z});
}

void SQNull3D::getRotate(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {rotation.scaledValue.x, rotation.scaledValue.y, rotation.scaledValue.z});
}

void SQNull3D::setTimeScale(float scale)
{
    // The scale is also kept on the node so beginBezier can reapply it to a freshly begun path.
    timeScale = scale;
    position.timeScale = scale;
    rotation.timeScale = scale;
    spline.progress.timeScale = scale;
    bezier.progress.timeScale = scale;
}

void SQNull3D::resetSpline()
{
    spline.reset();
}

void SQNull3D::setSpline(float x, float y, float z, int32_t time, float weight)
{
    // Each call adds one point. Its time is passed through ScriptTime and gives the point's place
    // along the spline.
    spline.addPoint(Vector3D(x, y, z), float(ScriptTime(time)), weight);
}

void SQNull3D::beginSpline(int32_t duration, int32_t easing)
{
    spline.begin(float(ScriptTime(duration)), easing);
    // Starting a spline ends any Bezier path, so only one path writes the position.
    resetBezier();
}

void SQNull3D::resetBezier()
{
    bezier.reset();
    // Completing the progress means the emptied path no longer counts as running or moves the
    // node.
    bezier.progress.complete();
}

void SQNull3D::setBezier3D(float x, float y, float z)
{
    bezier.addPoint(Vector3D(x, y, z));
}

void SQNull3D::beginBezier(int32_t duration, int32_t easing)
{
    // A negative answer from begin, such as for a point count the path refuses, leaves both paths
    // as they were.
    if (bezier.begin(float(ScriptTime(duration)), easing) < 0)
        return;
    bezier.progress.timeScale = timeScale;
    resetSpline();
}

const AnimatedProperty<SQNull3D>& SQNull3D::property(Null3DTimer which)
{
    using MoveChannel = MemberChannel<&SQNull3D::position>;
    using RotateChannel = MemberChannel<&SQNull3D::rotation>;
    // The table is built once, on first use. Its row order must follow Null3DTimer, which the
    // static_assert checks only by count.
    static const AnimatedProperty<SQNull3D> properties[] = {
        {"getMoveTimer", "setMoveTimer", &MoveChannel::timer, &MoveChannel::seek,
         // The paths move the node as well.
         [](SQNull3D& n) {
             // Either path running also counts as moving, since the paths write the position.
             return MoveChannel::running(n) || n.bezier.progress.active || n.spline.progress.active ? 1u : 0u;
         }},
        RotateChannel::row("getRotateTimer", "setRotateTimer"),
        PathChannel<&SQNull3D::spline>::row("getSplineTimer", "setSplineTimer",
                                            [](SQNull3D& n, float t)
                                            {
                                                const float end = n.spline.progress.duration;
                                                // The seek is clamped to 0..duration; for example,
                                                // 5000 on a 3000 spline lands at its end. The node
                                                // then jumps onto the evaluated point.
                                                n.spline.setTimer(std::clamp(t, 0.0f, end));
                                                n.takePosition(n.spline.current);
                                            }),
        PathChannel<&SQNull3D::bezier>::row("getBezierTimer", "setBezierTimer",
                                            [](SQNull3D& n, float t)
                                            {
                                                // An empty path has nothing to evaluate, so a seek
                                                // on it does nothing.
                                                if (n.bezier.points.empty())
                                                    return;
                                                n.bezier.progress.setTime(t);
                                                n.bezier.evaluate();
                                                n.takePosition(n.bezier.current);
                                            }),
    };
    static_assert(std::size(properties) == size_t(Null3DTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

void SQNull3D::registerClass(HSQUIRRELVM vm)
{
    using N = SQNull3D;
    SquirrelObject c = SqPlus::RegisterClassType<N>(vm, "SQNull3D");
    SqPlus::RegisterTaskObjectConstructor<N, const char*>(c);
    RegisterLockMethods<N>(c);
    SqPlus::RegisterInstance(c, &N::create, "create");
    SqPlus::RegisterInstance(c, &N::link, "link");
    SqPlus::RegisterInstance(c, &N::move, "move");
    SqPlus::RegisterInstance(c, &N::rotate, "rotate");
    SqPlus::RegisterInstance(c, &N::getMove, "getMove");
    SqPlus::RegisterInstance(c, &N::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &N::isRunning<Null3DTimer::Move>, "isMoving");
    SqPlus::RegisterInstance(c, &N::isRunning<Null3DTimer::Rotate>, "isRotating");
    SqPlus::RegisterInstance(c, &N::setTimeScale, "setTimeScale");
    SqPlus::RegisterInstance(c, &N::resetSpline, "resetSpline");
    SqPlus::RegisterInstance(c, &N::setSpline, "setSpline");
    SqPlus::RegisterInstance(c, &N::beginSpline, "beginSpline");
    SqPlus::RegisterInstance(c, &N::resetBezier, "resetBezier");
    SqPlus::RegisterInstance(c, &N::setBezier3D, "setBezier3D");
    SqPlus::RegisterInstance(c, &N::beginBezier, "beginBezier");
    // This adds a get and a set timer method for each row of property().
    registerTimerMethods<N, Null3DTimer, N>(c);
}

} // namespace Orvane::Squirrel
