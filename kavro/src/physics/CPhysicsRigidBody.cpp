/*
 * Wraps one Bullet rigid body behind the engine's body interface. The constructor builds the body
 * from a shape, a mass and a start transform, then adds it to the world under a group and mask
 * derived from its kind. The dynamics, controller and collision switches resolve through kind(),
 * and any change to them goes through applySwitches, which takes the body out, reconfigures it and
 * puts it back. Moves go through place, which wakes neighbours before and after the move. Setters
 * return -1 on non-finite or out-of-range input and 0 otherwise.
 */
#include "physics/CPhysicsRigidBody.h"

#include "physics/BulletMath.h"
#include "physics/CPhysicsJoint.h"
#include "physics/CPhysicsWorld.h"
#include "physics/PropSettings.h"

#include <cmath>
#include <vector>

namespace Kavro
{

using physics::fromBullet;
using physics::isFinite;
using physics::toBullet;

namespace
{

bool finite(float value) { return std::isfinite(value); }

// Wakes every body but one whose bounds meet the bounds tested.
class WakeAllBut : public btBroadphaseAabbCallback
{
public:
    explicit WakeAllBut(const btCollisionObject* self) : self_(self) {}
    // Returning true keeps the broadphase walking, so every overlapping proxy is visited.
    bool process(const btBroadphaseProxy* proxy) override
    {
        // The proxy's client object is the collision object; this body itself is skipped, so only
        // its neighbours wake.
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (other != self_)
            other->activate();
        return true;
    }

private:
    const btCollisionObject* self_;
};

} // namespace

CPhysicsRigidBody::CPhysicsRigidBody(CPhysicsWorld& world, std::unique_ptr<btCollisionShape> shape, float mass,
                                     const btTransform& start)
    : world_(&world), shape_(std::move(shape)), start_(start), mass_(mass), dynamics_(mass > 0.0f)
{
    // A massless body keeps zero inertia; only a positive mass needs the shape's inertia.
    if (mass > 0.0f)
        shape_->calculateLocalInertia(mass, inertia_);
    // With no motion state, Bullet takes the body's transform from m_startWorldTransform.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape_.get(), inertia_);
    info.m_startWorldTransform = start;
    body_ = std::make_unique<btRigidBody>(info);
    physics::fitBodyToProps(*body_);
    // The world maps Bullet objects back to this wrapper through this pointer in its ray, sweep
    // and gravity code.
    body_->setUserPointer(this);
    world.dynamics().addRigidBody(body_.get(), collisionGroup(), collisionMask());
}

CPhysicsRigidBody::~CPhysicsRigidBody()
{
    if (inWorld_)
        world_->dynamics().removeRigidBody(body_.get());
}

CPhysicsRigidBody::Kind CPhysicsRigidBody::kind() const
{
    if (controller_)
        return Kind::Kinematic;
    // Dynamics can only be on with a positive mass, since both the constructor and
    // setEnableDynamics enforce it; the mass test still makes a massless body static.
    return dynamics_ && mass_ > 0.0f ? Kind::Dynamic : Kind::Static;
}

int CPhysicsRigidBody::collisionGroup() const
{
    // Group and mask 0 meet no body in the world's pair filter and no ray or sweep mask, so
    // disabling collision makes the body invisible to both.
    if (!collision_)
        return 0;
    switch (kind())
    {
    case Kind::Dynamic:
        return DynamicGroup;
    case Kind::Kinematic:
        return KinematicGroup;
    case Kind::Static:
        break;
    }
    return StaticGroup;
}

// Bodies the simulation does not move never meet each other.
int CPhysicsRigidBody::collisionMask() const
{
    if (!collision_)
        return 0;
    // A static or kinematic body gets 0xFFFF & ~6 = 0xFFF9, so of the three kinds it meets only
    // DynamicGroup (1).
    return kind() == Kind::Dynamic ? AllGroups : AllGroups & ~(StaticGroup | KinematicGroup);
}

const btConvexShape* CPhysicsRigidBody::convexShape() const
{
    // A static plane is not convex and gives null.
    return shape_->isConvex() ? static_cast<const btConvexShape*>(shape_.get()) : nullptr;
}

void CPhysicsRigidBody::wake()
{
    // A kinematic body never sleeps and a static one never moves, so only a dynamic body needs
    // waking.
    if (kind() == Kind::Dynamic)
        body_->activate(true);
}

void CPhysicsRigidBody::place(const btTransform& t)
{
    // The first wake is for bodies resting at the old spot, while the proxy still has the old
    // bounds.
    wakeTouching();
    body_->setWorldTransform(t);
    // A kinematic body keeps where it was, so that its next step sees the move and gives it the velocity.
    if (kind() != Kind::Kinematic)
        body_->setInterpolationWorldTransform(t);
    // Refreshing the bounds at once lets the second wakeTouching test the new place rather than
    // the old one.
    if (inWorld_)
        world_->dynamics().updateSingleAabb(body_.get());
    wakeTouching();
    wake();
}

int CPhysicsRigidBody::setPosition(const Vector3D& position)
{
    if (!isFinite(position))
        return -1;
    btTransform t = body_->getWorldTransform();
    t.setOrigin(toBullet(position));
    place(t);
    return 0;
}

Vector3D CPhysicsRigidBody::getPosition() { return fromBullet(body_->getWorldTransform().getOrigin()); }

int CPhysicsRigidBody::setRotation(const Matrix4x4& rotation)
{
    btTransform t = body_->getWorldTransform();
    t.setBasis(physics::rotationToBullet(rotation));
    place(t);
    return 0;
}

Matrix4x4 CPhysicsRigidBody::getRotation() { return physics::rotationFromBullet(body_->getWorldTransform().getBasis()); }

int CPhysicsRigidBody::setTransform(const Matrix4x4& transform)
{
    if (!isFinite(transform.GetPosition()))
        return -1;
    place(toBullet(transform));
    return 0;
}

Vector3D CPhysicsRigidBody::getLinearVelocity() { return fromBullet(body_->getLinearVelocity()); }

// Angular velocity is in degrees per second here and in radians inside Bullet, in both directions.
Vector3D CPhysicsRigidBody::getAngularVelocity() { return physics::radiansToDegrees(body_->getAngularVelocity()); }

int CPhysicsRigidBody::setLinearVelocity(const Vector3D& velocity)
{
    if (!isFinite(velocity))
        return -1;
    body_->setLinearVelocity(toBullet(velocity));
    wake();
    return 0;
}

int CPhysicsRigidBody::setAngularVelocity(const Vector3D& velocity)
{
    if (!isFinite(velocity))
        return -1;
    body_->setAngularVelocity(physics::degreesToRadians(velocity));
    wake();
    return 0;
}

int CPhysicsRigidBody::setLinearFactor(const Vector3D& factor)
{
    if (!isFinite(factor))
        return -1;
    // Bullet multiplies each axis of motion by its factor, so 0 locks that axis and 1 leaves it
    // free.
    body_->setLinearFactor(toBullet(factor));
    return 0;
}

int CPhysicsRigidBody::setAngularFactor(const Vector3D& factor)
{
    if (!isFinite(factor))
        return -1;
    body_->setAngularFactor(toBullet(factor));
    return 0;
}

int CPhysicsRigidBody::setFrictionalCoefficient(float value)
{
    if (!finite(value) || value < 0.0f)
        return -1;
    body_->setFriction(value);
    return 0;
}

int CPhysicsRigidBody::setRestitutionCoefficient(float value)
{
    if (!finite(value) || value < 0.0f)
        return -1;
    body_->setRestitution(value);
    return 0;
}

int CPhysicsRigidBody::setLinearDamping(float value)
{
    if (!finite(value))
        return -1;
    // Bullet keeps damping within 0..1 itself.
    body_->setDamping(value, body_->getAngularDamping());
    return 0;
}

int CPhysicsRigidBody::setAngularDamping(float value)
{
    if (!finite(value))
        return -1;
    body_->setDamping(body_->getLinearDamping(), value);
    return 0;
}

int CPhysicsRigidBody::setEnableDynamics(int enable)
{
    // A massless body can never become dynamic; turning dynamics off is always accepted.
    if (enable && mass_ <= 0.0f)
        return -1;
    // The body is rebuilt only on a real change, because applySwitches removes and re-adds it.
    if (dynamics_ != (enable != 0))
    {
        dynamics_ = enable != 0;
        applySwitches();
    }
    return 0;
}

int CPhysicsRigidBody::setEnableCollision(int enable)
{
    if (collision_ != (enable != 0))
    {
        collision_ = enable != 0;
        applySwitches();
    }
    return 0;
}

int CPhysicsRigidBody::setEnableControler(int enable)
{
    if (controller_ != (enable != 0))
    {
        controller_ = enable != 0;
        applySwitches();
    }
    return 0;
}

int CPhysicsRigidBody::setEnableGravity(int enable)
{
    gravity_ = enable != 0;
    // With this flag, Bullet does not replace the body's own gravity with the world's when the
    // body is added back.
    if (gravity_)
        body_->setFlags(body_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body_->setGravity(gravity_ ? world_->dynamics().getGravity() : btVector3(0, 0, 0));
    wake();
    return 0;
}

void CPhysicsRigidBody::takeWorldGravity(const btVector3& gravity)
{
    // A body with gravity off keeps its zero gravity when the world's gravity changes.
    if (!gravity_)
        return;
    body_->setGravity(gravity);
    wake();
}

void CPhysicsRigidBody::applySwitches()
{
    btDiscreteDynamicsWorld& dynamics = world_->dynamics();
    wakeTouching();
    // Bullet fixes a proxy's group and mask when the body is added, so a new kind needs removal
    // and re-adding.
    if (inWorld_)
        dynamics.removeRigidBody(body_.get());
    const Kind now = kind();
    // Both kind flags are cleared first so that at most one of them is ever set.
    int flags = body_->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                               btCollisionObject::CF_KINEMATIC_OBJECT);
    if (now == Kind::Dynamic)
    {
        body_->setMassProps(mass_, inertia_);
    }
    else
    {
        // Zero mass gives zero inverse mass, so the solver never moves a static or kinematic body;
        // leftover velocity is cleared with it.
        body_->setMassProps(0.0f, btVector3(0, 0, 0));
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        flags |= now == Kind::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    }
    body_->setCollisionFlags(flags);
    // The world-space inverse inertia is recomputed from the new mass properties.
    body_->updateInertiaTensor();
    // A kinematic body is moved by its owner every frame and must never fall asleep.
    body_->forceActivationState(now == Kind::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body_->setDeactivationTime(0);
    // A fresh interpolation transform stops a newly kinematic body from deriving a velocity from
    // an older place.
    body_->setInterpolationWorldTransform(body_->getWorldTransform());
    if (inWorld_)
        dynamics.addRigidBody(body_.get(), collisionGroup(), collisionMask());
    // The gravity is set again after the mass change so a body that follows the world keeps the
    // world's value.
    if (gravity_)
        body_->setGravity(dynamics.getGravity());
}

void CPhysicsRigidBody::wakeTouching()
{
    const btBroadphaseProxy* proxy = body_->getBroadphaseHandle();
    if (!inWorld_ || !proxy)
        return;
    // The bounds hold the contact distance, so they meet those of a body resting on this one.
    WakeAllBut wake(body_.get());
    world_->dynamics().getBroadphase()->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, wake);
}

void CPhysicsRigidBody::releaseConstraints()
{
    // Detaching takes the constraint off the body's list: the holders are gathered first.
    std::vector<CPhysicsJoint*> holders;
    // Constraints with no user pointer are not library joints and stay attached.
    for (int i = 0; i < body_->getNumConstraintRefs(); ++i)
        if (auto* joint = static_cast<CPhysicsJoint*>(body_->getConstraintRef(i)->getUserConstraintPtr()))
            holders.push_back(joint);
    for (CPhysicsJoint* joint : holders)
        joint->detach();
}

int CPhysicsRigidBody::leaveWorld()
{
    if (!inWorld_)
        return 0;
    // The constraints' references may be the last but the caller's.
    const Ref<CPhysicsRigidBody> keep(this);
    releaseConstraints();
    // The neighbours are woken while the proxy still exists; removal deletes it.
    wakeTouching();
    world_->dynamics().removeRigidBody(body_.get());
    // Clearing the flag makes the destructor and later calls skip the world.
    inWorld_ = false;
    return 0;
}

int CPhysicsRigidBody::reset()
{
    wakeTouching();
    // start_ is the transform given at creation; both transforms are set so a kinematic body gains
    // no velocity from the jump.
    body_->setWorldTransform(start_);
    body_->setInterpolationWorldTransform(start_);
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body_->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body_->clearForces();
    btDiscreteDynamicsWorld& dynamics = world_->dynamics();
    // Contacts cached at the old place would push the body on its first step back.
    btBroadphaseProxy* proxy = body_->getBroadphaseHandle();
    if (inWorld_ && proxy)
    {
        // Removing every pair of this proxy also drops the contact manifolds gathered at the old
        // place; the broadphase rebuilds pairs from the new bounds.
        dynamics.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dynamics.getDispatcher());
        dynamics.updateSingleAabb(body_.get());
    }
    wakeTouching();
    wake();
    return 0;
}

int CPhysicsRigidBody::attachToScene(ISceneManager* scene, const float& lineWidth)
{
    if (!scene)
        return -1;
    // Only the scene and line width are stored; getSceneObject still answers with node_.
    scene_ = Ref<ISceneManager>(scene);
    lineWidth_ = lineWidth;
    return 0;
}

} // namespace Kavro
