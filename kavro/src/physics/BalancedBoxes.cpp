#include "physics/BalancedBoxes.h"

#include "physics/PropSettings.h"

#include <btBulletDynamicsCommon.h>

namespace Kavro::physics
{

namespace
{

// A quarter of the thinnest side of the box, and of each convex body it touches: far below the narrowest
// face it can stand on (a cube of 1 m on a book stands on the book's 17 cm, which a quarter of its own side
// would take for a point), far above the scatter of points along an edge.
btScalar toleranceOf(const btCollisionObject& body)
{
    return body.getCollisionShape()->isConvex() ? thinnestSide(body) / 4 : BT_LARGE_FLOAT;
}

bool aboutToSleep(const btCollisionObject& object)
{
    return object.getActivationState() == WANTS_DEACTIVATION &&
           object.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
}

} // namespace

void BalancedBoxes::Support::add(const btVector3& point)
{
    if (area_)
        return;
    if (points_ == 0)
    {
        first_ = point;
        points_ = 1;
    }
    else if (points_ == 1)
    {
        if (point.distance2(first_) > tolerance_ * tolerance_)
        {
            direction_ = (point - first_).normalized();
            points_ = 2;
        }
    }
    else
    {
        const btVector3 off = point - first_;
        area_ = (off - direction_ * off.dot(direction_)).length2() > tolerance_ * tolerance_;
    }
}

int BalancedBoxes::entryOf(const btCollisionObject& object) const
{
    const int index = object.getWorldArrayIndex();
    return index >= 0 && size_t(index) < sleepyAt_.size() ? sleepyAt_[size_t(index)] : -1;
}

void BalancedBoxes::afterStep(btDynamicsWorld* world, btScalar)
{
    static_cast<BalancedBoxes*>(world->getWorldUserInfo())->keepAwake(*world);
}

void BalancedBoxes::keepAwake(btDynamicsWorld& world)
{
    // Most steps have no box about to sleep.
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    sleepy_.clear();
    for (int i = 0; i < objects.size(); ++i)
        if (aboutToSleep(*objects[i]))
            sleepy_.emplace_back(objects[i], toleranceOf(*objects[i]));
    if (sleepy_.empty())
        return;
    sleepyAt_.assign(size_t(objects.size()), -1);
    for (size_t s = 0; s < sleepy_.size(); ++s)
        sleepyAt_[size_t(sleepy_[s].box()->getWorldArrayIndex())] = int(s);

    btDispatcher* dispatcher = world.getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0)
            continue;
        if (const int first = entryOf(*manifold->getBody0()); first >= 0)
            sleepy_[size_t(first)].narrow(toleranceOf(*manifold->getBody1()));
        if (const int second = entryOf(*manifold->getBody1()); second >= 0)
            sleepy_[size_t(second)].narrow(toleranceOf(*manifold->getBody0()));
    }
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const int first = entryOf(*manifold->getBody0());
        const int second = entryOf(*manifold->getBody1());
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (first >= 0)
                sleepy_[size_t(first)].add(point.getPositionWorldOnA());
            if (second >= 0)
                sleepy_[size_t(second)].add(point.getPositionWorldOnB());
        }
    }
    for (const Support& support : sleepy_)
        if (support.balancing())
        {
            support.box()->setActivationState(ACTIVE_TAG);
            support.box()->setDeactivationTime(0);
        }
}

} // namespace Kavro::physics
