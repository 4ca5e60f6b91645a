#pragma once

#include "physics/ContactPair.h"

namespace Kavro::physics
{

// Contacts of two boxes, found as Bullet's box pair finds them but from the contact distance on instead of
// only once they overlap: boxes set exactly on one another touch on the first step, so the ones above do
// not fall into the ones below for a step each (a stack of small boxes was thrown over by it).
class BoxBoxContacts : public ContactPair
{
public:
    using ContactPair::ContactPair;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override;

    // Puts the box pair in place of Bullet's in dispatcher.
    static void registerWith(btCollisionDispatcher& dispatcher);
};

} // namespace Kavro::physics
