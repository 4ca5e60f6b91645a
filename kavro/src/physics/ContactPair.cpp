/*
 * Holds one manifold for the pair's life: taken when the bodies need collision, released on
 * destruction, reported while held.
 */
#include "physics/ContactPair.h"

namespace Kavro::physics
{

ContactPair::ContactPair(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* first,
                         const btCollisionObject* second)
    : btCollisionAlgorithm(info)
{
    // Bodies go in as given, so subclasses choose the manifold's order.
    if (m_dispatcher->needsCollision(first, second))
        manifold_ = m_dispatcher->getNewManifold(first, second);
}

ContactPair::~ContactPair()
{
    if (manifold_)
        m_dispatcher->releaseManifold(manifold_);
}

void ContactPair::getAllContactManifolds(btManifoldArray& manifolds)
{
    if (manifold_)
        manifolds.push_back(manifold_);
}

} // namespace Kavro::physics
