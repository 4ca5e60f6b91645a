#pragma once

#include "physics/ContactPair.h"

namespace Kavro::physics
{

// Contacts of a box on a plane: every corner within the pair's contact distance of the plane, the deepest
// four first. Bullet's own convex-plane pair finds one corner per step (or a few by turning the box a
// little about axes fixed to the box, which miss for a box lying on another face than the one it was made
// with): such a box stands on a corner or an edge at a time, rocks, sinks and never rests.
class BoxPlaneContacts : public ContactPair
{
public:
    // The bodies in either order; the manifold holds the box first.
    BoxPlaneContacts(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* body0,
                     const btCollisionObject* body1);

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override;

    // Puts the box-plane pair in place of Bullet's in dispatcher.
    static void registerWith(btCollisionDispatcher& dispatcher);
};

} // namespace Kavro::physics
