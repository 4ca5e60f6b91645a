#include "physics/PlaneContacts.h"

#include <algorithm>
#include <array>

namespace Kavro::physics
{

namespace
{

// A manifold keeps four points: a face.
constexpr size_t MostContacts = 4;
// Four round each rim of a cylinder.
constexpr size_t MostPoints = 8;

struct Point
{
    btVector3 onPlane; // world
    btScalar distance; // below 0: depth in the plane
};

// The points of a shape among which those nearest a plane lie, in the shape's own space.
using Points = std::array<btVector3, MostPoints>;

// The corners of the face turned most nearly into the plane, which holds the lowest corner. Each corner
// of the opposite face lies above one of these by the box's depth across them: a slab 2 cm thick tilted
// a degree has its lowest corner's twin on the top face nearer the plane than the far bottom corner, and
// taking the deepest of all eight left it lying on three corners of its face, the fourth in the floor.
size_t boxFace(const btBoxShape& box, const btVector3& down, Points& points)
{
    const btVector3 half = box.getHalfExtentsWithMargin();
    const int facing = down.absolute().maxAxis();
    size_t count = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        const btVector3 corner(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                               i & 4 ? half.z() : -half.z());
        if ((corner[facing] > 0) == (down[facing] > 0))
            points[count++] = corner;
    }
    return count;
}

btVector3 axisOf(int index)
{
    btVector3 axis(0, 0, 0);
    axis[index] = 1;
    return axis;
}

// Four points a quarter turn apart round each rim. A cylinder tilted so that one side of a rim is more
// than level deeper than its middle touches at the lowest point of that rim: the points start there, so
// that one lying on its side touches at the bottom of each end however it has rolled. One standing on an
// end more nearly upright touches round the whole rim: the points stay where they are on the body, so
// that each step finds the points of the step before and the stand holds (points that turned round the
// rim with every wobble would start without the last step's impulses, and the cylinder would jitter).
size_t cylinderRims(const btCylinderShape& cylinder, const btVector3& down, btScalar level, Points& points)
{
    const int up = cylinder.getUpAxis();
    const btVector3 axis = axisOf(up);
    const btVector3 half = cylinder.getHalfExtentsWithMargin();
    const btScalar radius = half[(up + 1) % 3];
    const btVector3 tilt = down - axis * down.dot(axis);
    const btVector3 outward = tilt.length() * radius > level ? tilt.normalized() : axisOf((up + 1) % 3);
    const btVector3 across = axis.cross(outward);
    const btVector3 spokes[4] = {outward * radius, across * radius, -across * radius, -outward * radius};
    size_t count = 0;
    for (btScalar end : {-half[up], half[up]})
        for (const btVector3& spoke : spokes)
            points[count++] = axis * end + spoke;
    return count;
}

// The bottom of the sphere at each end.
size_t capsuleEnds(const btCapsuleShape& capsule, const btVector3& down, Points& points)
{
    const btVector3 axis = axisOf(capsule.getUpAxis());
    const btVector3 bottom = down.normalized() * capsule.getRadius();
    points[0] = axis * capsule.getHalfHeight() + bottom;
    points[1] = -axis * capsule.getHalfHeight() + bottom;
    return 2;
}

// down is the direction into the plane in the shape's space, and a point within level of the plane
// touches it. Answers how many points were given.
size_t lowestPoints(const btCollisionShape& shape, const btVector3& down, btScalar level, Points& points)
{
    switch (shape.getShapeType())
    {
    case BOX_SHAPE_PROXYTYPE:
        return boxFace(static_cast<const btBoxShape&>(shape), down, points);
    case CYLINDER_SHAPE_PROXYTYPE:
        return cylinderRims(static_cast<const btCylinderShape&>(shape), down, level, points);
    case CAPSULE_SHAPE_PROXYTYPE:
        return capsuleEnds(static_cast<const btCapsuleShape&>(shape), down, points);
    default:
        return 0;
    }
}

bool isPlane(const btCollisionObject* body)
{
    return body->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE;
}

} // namespace

PlaneContacts::PlaneContacts(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* body0,
                             const btCollisionObject* body1)
    : ContactPair(info, isPlane(body0) ? body1 : body0, isPlane(body0) ? body0 : body1)
{
}

void PlaneContacts::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                     const btDispatcherInfo&, btManifoldResult* result)
{
    if (!manifold_)
        return;
    const bool planeFirst = isPlane(body0->getCollisionObject());
    const btCollisionObjectWrapper* shapeWrap = planeFirst ? body1 : body0;
    const btCollisionObjectWrapper* planeWrap = planeFirst ? body0 : body1;
    const auto* plane = static_cast<const btStaticPlaneShape*>(planeWrap->getCollisionShape());

    const btTransform& planeWorld = planeWrap->getWorldTransform();
    const btTransform shapeInPlane = planeWorld.inverseTimes(shapeWrap->getWorldTransform());
    const btVector3& normal = plane->getPlaneNormal();
    const btScalar reach = manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;

    Points local;
    const size_t count = lowestPoints(*shapeWrap->getCollisionShape(), shapeInPlane.getBasis().transpose() * -normal,
                                      manifold_->getContactBreakingThreshold(), local);
    // A shape with fewer points leaves the rest too far to touch.
    std::array<Point, MostPoints> points;
    points.fill({btVector3(0, 0, 0), BT_LARGE_FLOAT});
    for (size_t i = 0; i < count; ++i)
    {
        const btVector3 inPlane = shapeInPlane(local[i]);
        const btScalar distance = normal.dot(inPlane) - plane->getPlaneConstant();
        points[i] = {planeWorld(inPlane - normal * distance), distance};
    }
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.distance < b.distance; });

    result->setPersistentManifold(manifold_);
    // Each point found now is marked as this step's, the steps taking 0 and 1 in turn (Bullet's part
    // numbers, which a single convex shape leaves unused); the manifold gives it the impulse of the point
    // of the step before it replaces.
    step_ = 1 - step_;
    result->setShapeIdentifiersA(step_, 0);
    result->setShapeIdentifiersB(step_, 0);
    const btVector3 normalInWorld = planeWorld.getBasis() * normal;
    for (size_t i = 0; i < MostContacts && points[i].distance < reach; ++i)
        result->addContactPoint(normalInWorld, points[i].onPlane, points[i].distance);
    dropOlderPoints();
}

// A point of a step before that no point found now replaced is no longer among the lowest: turned with a
// rolling body, it stays on the plane a while, behind where the body touches.
void PlaneContacts::dropOlderPoints()
{
    for (int i = manifold_->getNumContacts() - 1; i >= 0; --i)
        if (manifold_->getContactPoint(i).m_partId0 != step_)
            manifold_->removeContactPoint(i);
}

void PlaneContacts::registerWith(btCollisionDispatcher& dispatcher)
{
    static PairMaker<PlaneContacts> make;
    for (int shape : {BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE})
    {
        dispatcher.registerCollisionCreateFunc(shape, STATIC_PLANE_PROXYTYPE, &make);
        dispatcher.registerCollisionCreateFunc(STATIC_PLANE_PROXYTYPE, shape, &make);
    }
}

} // namespace Kavro::physics
