/*
 * Makes the contacts of a box on a static plane from the box's eight corners: each corner is taken
 * into the plane's frame, measured against the plane and dropped onto it, and the deepest ones
 * within reach go into the manifold. The pair is registered for both shape orders, so the
 * constructor and processCollision each tell the box from the plane by its shape.
 */
#include "physics/BoxPlaneContacts.h"

#include <algorithm>
#include <array>

namespace Kavro::physics
{

namespace
{

// A manifold keeps four points: a face.
constexpr size_t MostContacts = 4;

struct Corner
{
    btVector3 onPlane; // world
    btScalar distance; // below 0: depth in the plane
};

bool isBox(const btCollisionObject* body) { return body->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE; }

} // namespace

BoxPlaneContacts::BoxPlaneContacts(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* body0,
                                   const btCollisionObject* body1)
    : ContactPair(info, isBox(body0) ? body0 : body1, isBox(body0) ? body1 : body0)
{
}

void BoxPlaneContacts::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                        const btDispatcherInfo&, btManifoldResult* result)
{
    if (!manifold_)
        return;
    // The wrappers come in the order of whichever registration matched, so the box is found by its
    // shape on each call.
    const bool boxFirst = isBox(body0->getCollisionObject());
    const btCollisionObjectWrapper* boxWrap = boxFirst ? body0 : body1;
    const btCollisionObjectWrapper* planeWrap = boxFirst ? body1 : body0;
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
    const auto* plane = static_cast<const btStaticPlaneShape*>(planeWrap->getCollisionShape());

    const btTransform& planeWorld = planeWrap->getWorldTransform();
    // The box's pose in the plane's own frame, where the plane's normal and constant are given.
    const btTransform boxInPlane = planeWorld.inverseTimes(boxWrap->getWorldTransform());
    const btVector3& normal = plane->getPlaneNormal();
    const btVector3 half = box->getHalfExtentsWithMargin();
    // A corner this far above the plane or nearer still counts: the manifold's breaking threshold
    // plus the closest-point distance of this call.
    const btScalar reach = manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;

    std::array<Corner, 8> corners;
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the signs of x, y and z: i = 5 gives (+x, -y, +z).
        const btVector3 corner(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                               i & 4 ? half.z() : -half.z());
        const btVector3 inPlane = boxInPlane(corner);
        // Signed height above the plane n·p = constant: positive above it, negative inside it.
        const btScalar distance = normal.dot(inPlane) - plane->getPlaneConstant();
        // The corner dropped along the normal onto the plane, then taken back to world space.
        corners[size_t(i)] = {planeWorld(inPlane - normal * distance), distance};
    }
    // Deepest first, so the loop below may stop at the first corner out of reach.
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.distance < b.distance; });

    result->setPersistentManifold(manifold_);
    const btVector3 normalInWorld = planeWorld.getBasis() * normal;
    // At most four, and only within reach: a box lying flat gives its four bottom corners, its top
    // four being a whole side higher.
    for (size_t i = 0; i < MostContacts && corners[i].distance < reach; ++i)
        result->addContactPoint(normalInWorld, corners[i].onPlane, corners[i].distance);
    // Points of steps before that have come apart or off the plane go.
    result->refreshContactPoints();
}

void BoxPlaneContacts::registerWith(btCollisionDispatcher& dispatcher)
{
    static PairMaker<BoxPlaneContacts> make;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, STATIC_PLANE_PROXYTYPE, &make);
    dispatcher.registerCollisionCreateFunc(STATIC_PLANE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &make);
}

} // namespace Kavro::physics
