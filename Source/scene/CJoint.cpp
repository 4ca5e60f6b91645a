/*
 * Wraps one physics-library constraint between two rigid bodies. setWorld keeps a counted
 * reference to the world and asks it for a fresh joint. An attach call then connects that joint to
 * two bodies, and each setter forwards a limit or spring to the library while keeping a copy in
 * parameters. Setting records hold unscaled values: attachFromSetting multiplies record
 * translations and linear limits by the model scale, and exportSetting divides them back out.
 * Teardown detaches the joint once, drops it, then drops the world.
 */
#include "scene/CJoint.h"

#include "scene/CRigidBody.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IPhysicsJoint.h>
#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/Ref.h>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

Vector3D timesScale(const Vector3D& v, const Vector3D& scale)
{
    return {v.x * scale.x, v.y * scale.y, v.z * scale.z};
}

Vector3D byScale(const Vector3D& v, const Vector3D& scale)
{
    return {v.x / scale.x, v.y / scale.y, v.z / scale.z};
}

// Only the translation row is scaled; the rotation part is left as is. For example, translation
// (1, 2, 0) at scale (2, 2, 2) becomes (2, 4, 0).
Matrix4x4 translationTimesScale(Matrix4x4 m, const Vector3D& scale)
{
    m._41 *= scale.x;
    m._42 *= scale.y;
    m._43 *= scale.z;
    return m;
}

// The inverse of translationTimesScale, so a frame exported at scale 2 and attached again at scale
// 2 gets back its translation.
Matrix4x4 translationByScale(Matrix4x4 m, const Vector3D& scale)
{
    m._41 /= scale.x;
    m._42 /= scale.y;
    m._43 /= scale.z;
    return m;
}

// The engine body a library body stands for, or null.
CRigidBody* ownerOf(const Kavro::Ref<Kavro::IPhysicsRigidBody>& body)
{
    return static_cast<CRigidBody*>(body->getUserPointer());
}

} // namespace

CJoint::CJoint(const std::string& name) : CObject(name) {}

CJoint::~CJoint()
{
    // The joint is detached and dropped before the world reference is released.
    releaseJoint();
    releaseHeld(world);
}

void CJoint::releaseJoint()
{
    // The joint is detached before it is dropped. detached is then reset, so a joint made later
    // can be detached again.
    detach();
    releaseHeld(joint);
    detached = false;
}

int CJoint::setWorld(Kavro::IPhysicsWorld* newWorld)
{
    // The old world is released first. A null world gives -1 and leaves the existing joint as it
    // was.
    releaseHeld(world);
    world = newWorld;
    if (!world)
        return -1;
    // The new world gets its own reference. releaseJoint then drops any joint made earlier, before
    // the new world creates a joint.
    world->addRef();
    releaseJoint();
    joint = world->createJoint();
    return joint ? 0 : -1;
}

void CJoint::detach()
{
    // detach is sent to the library at most once. The flag is set even without a joint, so
    // repeated calls do nothing until releaseJoint resets it.
    if (joint && !detached)
        joint->detach();
    detached = true;
}

int CJoint::attachBall(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Vector3D& pivot,
                       uint32_t newFlag)
{
    if (!joint)
        return -1;
    // Type and flag are recorded before connecting, so they change even when the connection fails.
    jointType = BallJoint;
    flag = newFlag;
    return joint->connectBall(a, b, pivot, flag) < 0 ? -1 : 0;
}

int CJoint::attach6DOF(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Vector3D& position,
                       const Vector3D& rotation, uint32_t newFlag)
{
    if (!joint)
        return -1;
    Matrix4x4 frame = Matrix4x4::GetRotationZXY(rotation.x, rotation.y, rotation.z);
    frame._41 = position.x;
    frame._42 = position.y;
    frame._43 = position.z;
    const int connected = joint->connect6DOF(a, b, frame, newFlag);
    jointType = SixDofJoint;
    // The kept parameters go back to their defaults, so a later export does not report limits set
    // on the earlier joint.
    parameters = JointParameters();
    flag = newFlag;
    return connected < 0 ? -1 : 0;
}

int CJoint::attachFromSetting(Kavro::IPhysicsRigidBody* a, Kavro::IPhysicsRigidBody* b, const Vector3D& scale,
                              const JointRecord& record)
{
    if (!joint)
        return -1;
    // Record frames are unscaled, so their translations are multiplied by the model scale before
    // connecting.
    const Matrix4x4 frameA = translationTimesScale(record.frameA, scale);
    const Matrix4x4 frameB = translationTimesScale(record.frameB, scale);
    flag = record.flag;
    const JointParameters& p = record.parameters;
    // On failure only flag has changed; type and parameters keep their old values.
    if (joint->connect6DOFFrames(a, b, frameA, frameB, flag) < 0)
        return -1;
    jointType = SixDofJoint;
    parameters = JointParameters();
    // Each setter sends its value to the library and stores it again. Only the linear limits are
    // scaled, because angles do not depend on model size.
    setAngularUpperLimit(p.angularUpperLimit);
    setAngularLowerLimit(p.angularLowerLimit);
    setAngularEnableSpring(p.angularEnableSpring[0], p.angularEnableSpring[1], p.angularEnableSpring[2]);
    setAngularSpringDamping(p.angularSpringDamping);
    setAngularSpringStiffness(p.angularSpringStiffness);
    setLinearUpperLimit(timesScale(p.linearUpperLimit, scale));
    setLinearLowerLimit(timesScale(p.linearLowerLimit, scale));
    setLinearEnableSpring(p.linearEnableSpring[0], p.linearEnableSpring[1], p.linearEnableSpring[2]);
    setLinearSpringDamping(p.linearSpringDamping);
    setLinearSpringStiffness(p.linearSpringStiffness);
    return 0;
}

int CJoint::exportSetting(const Vector3D& scale, JointRecord& record)
{
    if (!joint)
        return -1;
    // The bodies are held in Refs for the rest of the function. A missing body, or one with no
    // engine owner, returns -1.
    const auto a = Kavro::Ref<Kavro::IPhysicsRigidBody>::adopt(joint->getBodyA());
    const auto b = Kavro::Ref<Kavro::IPhysicsRigidBody>::adopt(joint->getBodyB());
    if (!a || !b)
        return -1;
    CRigidBody* ownerA = ownerOf(a);
    CRigidBody* ownerB = ownerOf(b);
    if (!ownerA || !ownerB)
        return -1;

    // Nothing is written until both owners are found, so a failure leaves the record untouched.
    // Linear limits are divided by the scale: a limit of 4 at scale 2 is stored as 2.
    record.jointType = int32_t(jointType);
    record.parameters = parameters;
    record.parameters.linearUpperLimit = byScale(parameters.linearUpperLimit, scale);
    record.parameters.linearLowerLimit = byScale(parameters.linearLowerLimit, scale);
    record.flag = flag;
    record.erp = joint->getERP();
    record.cfm = joint->getCFM();
    record.breakingImpulseThreshold = joint->getBreakingImpulseThreshold();
    record.frameA = translationByScale(joint->getFrameA(), scale);
    record.frameB = translationByScale(joint->getFrameB(), scale);
    setRecordName(record.name, getName());
    setRecordName(record.bodyAName, ownerA->getName());
    setRecordName(record.bodyBName, ownerB->getName());
    return 0;
}

void CJoint::setAngularLowerLimit(const Vector3D& value)
{
    if (!joint)
        return;
    // Each setter sends the value to the library, then keeps it in parameters; without a joint,
    // neither happens.
    joint->setAngularLowerLimit(value.x, value.y, value.z);
    parameters.angularLowerLimit = value;
}

void CJoint::setAngularUpperLimit(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setAngularUpperLimit(value.x, value.y, value.z);
    parameters.angularUpperLimit = value;
}

void CJoint::setAngularEnableSpring(int32_t x, int32_t y, int32_t z)
{
    if (!joint)
        return;
    joint->setAngularEnableSpring(x, y, z);
    parameters.angularEnableSpring[0] = x;
    parameters.angularEnableSpring[1] = y;
    parameters.angularEnableSpring[2] = z;
}

void CJoint::setAngularSpringStiffness(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setAngularSpringStiffness(value.x, value.y, value.z);
    parameters.angularSpringStiffness = value;
}

void CJoint::setAngularSpringDamping(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setAngularSpringDamping(value.x, value.y, value.z);
    parameters.angularSpringDamping = value;
}

void CJoint::setLinearLowerLimit(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setLinearLowerLimit(value.x, value.y, value.z);
    parameters.linearLowerLimit = value;
}

void CJoint::setLinearUpperLimit(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setLinearUpperLimit(value.x, value.y, value.z);
    parameters.linearUpperLimit = value;
}

void CJoint::setLinearEnableSpring(int32_t x, int32_t y, int32_t z)
{
    if (!joint)
        return;
    joint->setLinearEnableSpring(x, y, z);
    parameters.linearEnableSpring[0] = x;
    parameters.linearEnableSpring[1] = y;
    parameters.linearEnableSpring[2] = z;
}

void CJoint::setLinearSpringStiffness(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setLinearSpringStiffness(value.x, value.y, value.z);
    parameters.linearSpringStiffness = value;
}

void CJoint::setLinearSpringDamping(const Vector3D& value)
{
    if (!joint)
        return;
    joint->setLinearSpringDamping(value.x, value.y, value.z);
    parameters.linearSpringDamping = value;
}

} // namespace Orvane
