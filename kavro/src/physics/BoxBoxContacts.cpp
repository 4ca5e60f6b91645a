#include "physics/BoxBoxContacts.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

namespace Kavro::physics
{

namespace
{

// Points Bullet's box pair finds between boxes grown by grow on every side, taken back to the boxes
// themselves: each point onto the surface of the second box, its distance by both growths.
class Shrunk : public btDiscreteCollisionDetectorInterface::Result
{
public:
    Shrunk(btManifoldResult& out, btScalar grow) : out_(out), grow_(grow) {}
    void setShapeIdentifiersA(int part, int index) override { out_.setShapeIdentifiersA(part, index); }
    void setShapeIdentifiersB(int part, int index) override { out_.setShapeIdentifiersB(part, index); }
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar distance) override
    {
        // The manifold refuses points farther than its contact distance.
        out_.addContactPoint(normalOnB, pointOnB - normalOnB * grow_, distance + 2 * grow_);
    }

private:
    btManifoldResult& out_;
    btScalar grow_;
};

btBoxShape grown(const btCollisionShape* box, btScalar grow)
{
    return btBoxShape(static_cast<const btBoxShape*>(box)->getHalfExtentsWithMargin() + btVector3(grow, grow, grow));
}

} // namespace

void BoxBoxContacts::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                      const btDispatcherInfo&, btManifoldResult* result)
{
    if (!manifold_)
        return;
    // Half the contact distance on each box: points up to the whole of it apart are found.
    const btScalar grow = (manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold) / 2;
    const btBoxShape a = grown(body0->getCollisionShape(), grow);
    const btBoxShape b = grown(body1->getCollisionShape(), grow);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = body0->getWorldTransform();
    input.m_transformB = body1->getWorldTransform();
    result->setPersistentManifold(manifold_);
    Shrunk shrunk(*result, grow);
    btBoxBoxDetector(&a, &b).getClosestPoints(input, shrunk, nullptr);
    // Points of steps before that have come apart go.
    result->refreshContactPoints();
}

void BoxBoxContacts::registerWith(btCollisionDispatcher& dispatcher)
{
    static PairMaker<BoxBoxContacts> make;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &make);
}

} // namespace Kavro::physics
