#pragma once

#include "physics/ContactPair.h"

namespace Kavro::physics
{

// Contacts of a box, a cylinder or a capsule on a plane, all found afresh each step: each of the shape's
// lowest points (the corners of a box's face turned most nearly to the plane, four points round each rim
// of a cylinder, the bottom of each end of a capsule) within the pair's contact distance of the plane, the
// deepest four first; the points of the step before that none of these replaces go.
//
// Bullet's own convex-plane pair finds one point a step (or a few by turning the shape a little about
// axes fixed to it, which miss for a box lying on another face than the one it was made with). A box then
// stands on a corner or an edge at a time, rocks, sinks and never rests. A cylinder or capsule lying on
// its side touches at both ends but is given one end's point a step: the other end keeps the point found
// a step before, carried round with the body behind where it touches now, and the floor's push there
// drives the roll on, so the body speeds up on a level floor for ever.
class PlaneContacts : public ContactPair
{
public:
    // The bodies in either order; the manifold holds the shape first.
    PlaneContacts(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* body0,
                  const btCollisionObject* body1);

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override;

    // Puts the pair in place of Bullet's for boxes, cylinders and capsules on planes in dispatcher.
    static void registerWith(btCollisionDispatcher& dispatcher);

private:
    void dropOlderPoints();

    int step_ = 0;
};

} // namespace Kavro::physics
