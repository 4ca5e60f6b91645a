#pragma once

#include <btBulletCollisionCommon.h>

#include <new>

namespace Kavro::physics
{

// A contact pair of the library's own in place of one of Bullet's: it holds its manifold, with the bodies
// in the order given, for as long as the bodies' bounds overlap.
class ContactPair : public btCollisionAlgorithm
{
public:
    ContactPair(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObject* first,
                const btCollisionObject* second);
    ~ContactPair() override;

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override
    {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override;

protected:
    // Null when the bodies never collide.
    btPersistentManifold* manifold_ = nullptr;
};

// Makes a Pair (constructed from the info and the two bodies in the order Bullet gives them) in the
// dispatcher's pool. Bullet keeps the maker it is given, never owns it.
template <class Pair> struct PairMaker : btCollisionAlgorithmCreateFunc
{
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override
    {
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Pair));
        return new (memory) Pair(info, body0->getCollisionObject(), body1->getCollisionObject());
    }
};

} // namespace Kavro::physics
