#include "physics/CPhysicsWorld.h"

#include "physics/BulletMath.h"
#include "physics/BulletMemory.h"
#include "physics/CPhysicsJoint.h"
#include "physics/CPhysicsRigidBody.h"
#include "physics/PhysicsWorldFactory.h"
#include "physics/PropSettings.h"

#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Kavro
{

using physics::fromBullet;
using physics::isFinite;
using physics::toBullet;

namespace
{

bool positive(float value) { return std::isfinite(value) && value > 0.0f; }
bool validMass(float mass) { return std::isfinite(mass) && mass >= 0.0f; }

CPhysicsRigidBody* bodyOf(const btCollisionObject* object)
{
    return object ? static_cast<CPhysicsRigidBody*>(object->getUserPointer()) : nullptr;
}

// The nearest hit of a sweep that is not the swept body itself.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback
{
public:
    SweepCallback(const btCollisionObject* self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self_(self)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return proxy->m_clientObject != self_ && ClosestConvexResultCallback::needsCollision(proxy);
    }

private:
    const btCollisionObject* self_;
};

// Test masks select groups; a body's own mask does not turn a test away, so the test stands in every group.
template <class Callback> void filterBy(Callback& callback, int mask)
{
    callback.m_collisionFilterGroup = CPhysicsRigidBody::AllGroups;
    callback.m_collisionFilterMask = mask & CPhysicsRigidBody::AllGroups;
}

// Bullet's default pools hold 4,096 touching pairs and their algorithms, made up front: 4 MB for an empty
// world. A game's few bodies touch in far fewer pairs; pairs beyond the pool are allocated one by one.
btDefaultCollisionConstructionInfo smallPools()
{
    constexpr int PooledPairs = 128;
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = PooledPairs;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = PooledPairs;
    return pools;
}

// Whether every world's memory together (Bullet's allocations) is past MaxPhysicsBytes; the terminal says
// so for what was asked.
bool physicsMemoryFull(const std::string& what)
{
    if (physics::BulletMemoryInUse() <= MaxPhysicsBytes)
        return false;
    ReportFailure(what, "the physics worlds hold more than " + std::to_string(MaxPhysicsBytes / MiB) + " MiB");
    return true;
}

} // namespace

CPhysicsWorld::CPhysicsWorld()
    : counted_((physics::CountBulletMemory(), true)),
      configuration_(std::make_unique<btDefaultCollisionConfiguration>(smallPools())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(configuration_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<physics::StackingSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       configuration_.get()))
{
    physics::fitWorldToProps(*world_, *dispatcher_, balance_);
    world_->setGravity(toBullet(gravity_));
    world_->getPairCache()->setOverlapFilterCallback(&pairBound_);
}

bool CPhysicsWorld::PairBound::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const
{
    const bool collides = (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
                          (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
    if (!collides)
        return false;
    // Each touching pair holds its contact points and the solver's rows: bodies heaped at one spot
    // would make a pair of every two of them.
    if (world_.world_->getPairCache()->getNumOverlappingPairs() < MaxPhysicsPairs)
        return true;
    ReportFailure("a physics world", "more than " + std::to_string(MaxPhysicsPairs) +
                                         " pairs of bodies touch: the bodies of further pairs pass through each other");
    return false;
}

bool CPhysicsWorld::roomForBody() const
{
    // A world whose pairs are all taken would only add bodies that pass through the others, and the
    // broadphase still walks every overlap of them each step.
    if (world_->getPairCache()->getNumOverlappingPairs() >= MaxPhysicsPairs)
        ReportFailure("cannot make a physics body", "its world already holds " + std::to_string(MaxPhysicsPairs) +
                                                        " touching pairs of bodies");
    else if (!physicsMemoryFull("cannot make a physics body"))
        return true;
    return false;
}

// Bodies and joints hold the world, so none is left in it here.
CPhysicsWorld::~CPhysicsWorld() = default;

int CPhysicsWorld::step(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return -1;
    if (!active_)
        return 0;
    // Bullet answers the steps the time was worth, also those it dropped. A fixed step split in a power of
    // two parts keeps whole steps whole.
    const int parts = physics::stepParts(*world_);
    return std::min(world_->stepSimulation(seconds, MaxStepsPerCall * parts, FixedStep / float(parts)) / parts,
                    MaxStepsPerCall);
}

int CPhysicsWorld::setParameter(const void* value)
{
    if (!value)
        return -1;
    const float erp = *static_cast<const float*>(value);
    if (!(erp >= 0.0f && erp <= 1.0f))
        return -1;
    world_->getSolverInfo().m_erp2 = erp;
    return 0;
}

int CPhysicsWorld::setGravity(const Vector3D& gravity)
{
    if (!isFinite(gravity))
        return -1;
    gravity_ = gravity;
    // Bullet's own setGravity passes sleeping bodies by, which would wake later under the old gravity.
    world_->setGravity(toBullet(gravity));
    const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        bodyOf(objects[i])->takeWorldGravity(toBullet(gravity));
    return 0;
}

int CPhysicsWorld::setActive(const int& active)
{
    active_ = active ? 1 : 0;
    return 0;
}

int CPhysicsWorld::rayTest(const Vector3D& from, const Vector3D& to, PhysicsHitResult& result, const int& mask)
{
    if (!isFinite(from) || !isFinite(to))
        return 0;
    btCollisionWorld::ClosestRayResultCallback callback(toBullet(from), toBullet(to));
    filterBy(callback, mask);
    world_->rayTest(toBullet(from), toBullet(to), callback);
    if (!callback.hasHit())
        return 0;
    result.start = from;
    result.position = fromBullet(callback.m_hitPointWorld);
    result.normal = fromBullet(callback.m_hitNormalWorld.normalized());
    result.body = bodyOf(callback.m_collisionObject);
    result.distance = (result.position - from).Length();
    return 1;
}

int CPhysicsWorld::sweepTest(IPhysicsRigidBody* body, const Vector3D& to, const float& margin,
                             PhysicsHitResult& result, const int& mask)
{
    CPhysicsRigidBody* swept = ownBody(body);
    if (!swept || !swept->convexShape() || !isFinite(to) || !std::isfinite(margin))
        return 0;
    const btTransform from = swept->rigid().getWorldTransform();
    const btTransform target(from.getBasis(), toBullet(to));
    if (from.getOrigin() == target.getOrigin())
        return 0;
    SweepCallback callback(&swept->rigid(), from.getOrigin(), target.getOrigin());
    filterBy(callback, mask);
    world_->convexSweepTest(swept->convexShape(), from, target, callback, margin);
    if (!callback.hasHit())
        return 0;
    result.start = fromBullet(from.getOrigin());
    result.position = fromBullet(callback.m_hitPointWorld);
    result.normal = fromBullet(callback.m_hitNormalWorld.normalized());
    result.body = bodyOf(callback.m_hitCollisionObject);
    result.distance = callback.m_closestHitFraction * (to - result.start).Length();
    return 1;
}

IPhysicsRigidBody* CPhysicsWorld::createBody(std::unique_ptr<btCollisionShape> shape, float mass,
                                             const Vector3D& position, const Matrix4x4& transform)
{
    if (!validMass(mass) || !isFinite(position) || !roomForBody())
        return nullptr;
    btTransform start = toBullet(transform);
    start.setOrigin(toBullet(position));
    return new CPhysicsRigidBody(*this, std::move(shape), mass, start);
}

IPhysicsRigidBody* CPhysicsWorld::createPlane(const Vector3D& position, const Vector3D& normal)
{
    const float length = normal.Length();
    if (!isFinite(position) || !std::isfinite(length) || length <= 0.0f || !roomForBody())
        return nullptr;
    const Vector3D unit = normal / length;
    auto shape = std::make_unique<btStaticPlaneShape>(toBullet(unit), unit.Dot(position));
    return new CPhysicsRigidBody(*this, std::move(shape), 0.0f, btTransform::getIdentity());
}

IPhysicsRigidBody* CPhysicsWorld::createSphere(float mass, const Vector3D& position, float radius,
                                               const Matrix4x4& transform)
{
    if (!positive(radius))
        return nullptr;
    return createBody(std::make_unique<btSphereShape>(radius), mass, position, transform);
}

IPhysicsRigidBody* CPhysicsWorld::createBox(float mass, const Vector3D& position, const Vector3D& size,
                                            const Matrix4x4& transform)
{
    if (!positive(size.x) || !positive(size.y) || !positive(size.z))
        return nullptr;
    // Bullet's margin stays: 0.04 inside the surface, or a tenth of the thinnest half side when that is less,
    // so a phone 8 mm thick stays a box instead of a lens. The box pairs of PropSettings use the whole box.
    return createBody(std::make_unique<btBoxShape>(toBullet(size * 0.5f)), mass, position, transform);
}

IPhysicsRigidBody* CPhysicsWorld::createCylinder(float mass, const Vector3D& position, const float& radius,
                                                 const float& height, const Matrix4x4& transform)
{
    if (!positive(radius) || !positive(height))
        return nullptr;
    // Bullet's margin stays, as for a box.
    return createBody(std::make_unique<btCylinderShape>(btVector3(radius, height * 0.5f, radius)), mass, position,
                      transform);
}

IPhysicsRigidBody* CPhysicsWorld::createCapsule(float mass, const Vector3D& position, const float& radius,
                                                const float& height, const Matrix4x4& transform)
{
    if (!positive(radius) || !std::isfinite(height) || height < 0.0f)
        return nullptr;
    return createBody(std::make_unique<btCapsuleShape>(radius, height), mass, position, transform);
}

IPhysicsJoint* CPhysicsWorld::createJoint() { return new CPhysicsJoint(*this); }

CPhysicsRigidBody* CPhysicsWorld::ownBody(IPhysicsRigidBody* body)
{
    auto* own = dynamic_cast<CPhysicsRigidBody*>(body);
    return own && &own->world() == this && own->isInWorld() ? own : nullptr;
}

} // namespace Kavro

namespace Kavro::physics
{

IPhysicsWorld* createWorld()
{
    // Measured once made: what an empty world takes is Bullet's to decide.
    auto* world = new CPhysicsWorld;
    if (!physicsMemoryFull("cannot make a physics world"))
        return world;
    world->release();
    return nullptr;
}

} // namespace Kavro::physics
