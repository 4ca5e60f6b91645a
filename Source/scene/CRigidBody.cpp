/*
 * Wraps one library rigid body and the physics world it belongs to, and lets scripts place it,
 * animate it and join it to other bodies. Each create method takes the world for an id, lets go of
 * the old body (which leaves its world if it was made here), takes the new body and records its
 * shape. exportSetting and importSetting use that shape to convert between scaled sizes and the
 * unscaled sizes of a physics-setting record. move and rotate set up interpolators, and update
 * writes rotation and position into the body as one transform on each step where something
 * changed. Joints are kept by name, each holding one reference, and are detached before the body
 * goes.
 */
#include "scene/CRigidBody.h"

#include "core/Services.h"
#include "core/SharedFunctions.h"
#include "scene/CJoint.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/ISceneFrame.h>
#include <kavro/Matrix4x4.h>
#include <kavro/Ref.h>

#include <algorithm>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

// A sphere's radius scales by the largest axis: scale (1, 3, 2) turns a record radius of 0.5 into
// 1.5, and export divides by the same 3.
float largest(const Vector3D& v)
{
    return std::max({v.x, v.y, v.z});
}

} // namespace

// services may be null; takeWorld then finds no world, so every create method answers -1.
CRigidBody::CRigidBody(Services* services, const std::string& name) : CObject(name), services(services) {}

CRigidBody::~CRigidBody()
{
    // A script may still hold a joint; its constraint must not outlive the body it connects.
    for (auto& [name, joint] : joints)
    {
        joint->detach();
        releaseHeld(joint);
    }
    joints.clear();
    releaseBody();
    // The world is released last, after the body has left it.
    releaseHeld(world);
}

bool CRigidBody::takeWorld(int32_t worldId)
{
    // The held world is released before the lookup, so a failed lookup leaves no world held,
    // whatever the body.
    releaseHeld(world);
    world = services ? services->getPhysicsWorld(worldId) : nullptr;
    return world != nullptr;
}

void CRigidBody::releaseBody()
{
    if (!body)
        return;
    // A body that lives on (attached to a frame) must not lead to a wrapper that is gone.
    if (body->getUserPointer() == this)
        body->setUserPointer(nullptr);
    // A body made here goes with its maker, whoever else still holds it (a joint, a bone's frame); one taken
    // over from a frame stays the frame's.
    if (madeBody)
        body->leaveWorld();
    // Reset so that a body later taken over from a frame is not made to leave its world.
    madeBody = false;
    releaseHeld(body);
}

// Stores even a null body, but only a non-null one is marked as made here and given the user
// pointer back to this wrapper.
int CRigidBody::takeBody(Kavro::IPhysicsRigidBody* newBody)
{
    body = newBody;
    if (!body)
        return -1;
    madeBody = true;
    body->setUserPointer(this);
    return 0;
}

void CRigidBody::setShape(ShapeType type, float a, float b, float c)
{
    shapeType = type;
    shape[0] = a;
    shape[1] = b;
    shape[2] = c;
}

int CRigidBody::createPlane(const Vector3D& position, const Vector3D& normal, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    releaseBody();
    if (takeBody(world->createPlane(position, normal)) < 0)
        return -1;
    // A zero-duration set keeps the move interpolator's value on the new body's position, which
    // getMove answers whenever no body is held.
    moveInterpolator.set(moveInterpolator.scaledValue, position, 0, 0);
    setShape(Plane, normal.x, normal.y, normal.z);
    return 0;
}

int CRigidBody::createSphere(float mass, const Vector3D& position, float radius, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    releaseBody();
    if (takeBody(world->createSphere(mass, position, radius, Matrix4x4())) < 0)
        return -1;
    moveInterpolator.set(moveInterpolator.scaledValue, position, 0, 0);
    // Only the radius is recorded; shape[1] and shape[2] keep whatever earlier shapes left there.
    shapeType = Sphere;
    shape[0] = radius;
    return 0;
}

int CRigidBody::createBox(float mass, const Vector3D& position, const Vector3D& size, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    releaseBody();
    if (takeBody(world->createBox(mass, position, size, Matrix4x4())) < 0)
        return -1;
    moveInterpolator.set(moveInterpolator.scaledValue, position, 0, 0);
    setShape(Box, size.x, size.y, size.z);
    return 0;
}

int CRigidBody::createCylinder(float mass, const Vector3D& position, float radius, float height, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    releaseBody();
    if (takeBody(world->createCylinder(mass, position, radius, height, Matrix4x4())) < 0)
        return -1;
    moveInterpolator.set(moveInterpolator.scaledValue, position, 0, 0);
    // shape[2] is passed back unchanged; a cylinder or capsule uses only radius and height.
    setShape(Cylinder, radius, height, shape[2]);
    return 0;
}

int CRigidBody::createCapsule(float mass, const Vector3D& position, float radius, float height, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    releaseBody();
    if (takeBody(world->createCapsule(mass, position, radius, height, Matrix4x4())) < 0)
        return -1;
    moveInterpolator.set(moveInterpolator.scaledValue, position, 0, 0);
    setShape(Capsule, radius, height, shape[2]);
    return 0;
}

int CRigidBody::createFromFrame(Kavro::ISceneFrame* frame)
{
    if (!frame)
        return -1;
    releaseBody();
    // Taken over without takeBody: madeBody stays false, no user pointer is set and no world is
    // taken, which is why jointRefusal turns such a body away.
    body = frame->getRigidBody();
    return body ? 0 : -1;
}

int CRigidBody::importSetting(const Vector3D& scale, const RigidBodyRecord& record, int32_t worldId)
{
    if (!takeWorld(worldId))
        return -1;
    // The type is recorded before the switch, so an unknown type is still stored while the default
    // case leaves no body.
    shapeType = uint32_t(record.shapeType);
    releaseBody();
    const float* size = record.shape;
    // Every imported body is built at the origin, with an identity matrix; placing it is up to the
    // caller.
    const Vector3D origin;
    Kavro::IPhysicsRigidBody* made = nullptr;
    switch (record.shapeType)
    {
    case Sphere:
        shape[0] = size[0] * largest(scale);
        made = world->createSphere(record.mass, origin, shape[0], Matrix4x4());
        break;
    case Box:
        setShape(Box, size[0] * scale.x, size[1] * scale.y, size[2] * scale.z);
        made = world->createBox(record.mass, origin, Vector3D(shape[0], shape[1], shape[2]), Matrix4x4());
        break;
    case Cylinder:
    case Capsule:
        // Radius scales by the larger horizontal axis and height by y: size {0.5, 2} under scale
        // (2, 1, 3) gives radius 1.5 and height 2.
        shape[0] = size[0] * std::max(scale.x, scale.z);
        shape[1] = size[1] * scale.y;
        made = record.shapeType == Cylinder
                   ? world->createCylinder(record.mass, origin, shape[0], shape[1], Matrix4x4())
                   : world->createCapsule(record.mass, origin, shape[0], shape[1], Matrix4x4());
        break;
    case Plane:
        // A plane's parameters are its normal, so they are not scaled.
        setShape(Plane, size[0], size[1], size[2]);
        made = world->createPlane(origin, Vector3D(size[0], size[1], size[2]));
        break;
    default:
        return 0;
    }
    // -1 when the world made no body for the chosen shape.
    return takeBody(made);
}

int CRigidBody::exportSetting(Kavro::ISceneFrame* frame, const Vector3D& scale, RigidBodyRecord& record)
{
    // Both names are emptied first, so a record whose frame cannot be read leaves no stale names.
    setRecordName(record.name, {});
    setRecordName(record.frameName, {});
    if (!frame || frame->getName(record.frameName, int(PhysicsNameSize)) < 0)
        return -1;
    setRecordName(record.name, getName());

    // The scale is taken out of the body's matrix, and the translation row is divided by it as
    // well: x = 4 under scale.x = 2 is recorded as 2.
    record.matrix = Matrix4x4::GetScaling(scale.x, scale.y, scale.z).Inverse() * frame->getRigidBodyMatrix();
    record.matrix._41 /= scale.x;
    record.matrix._42 /= scale.y;
    record.matrix._43 /= scale.z;
    // Without a body the mass, friction and the other body values keep what the record already
    // held.
    if (body)
    {
        record.mass = body->getMass();
        record.friction = body->getFrictionalCoefficient();
        record.restitution = body->getRestitutionCoefficient();
        record.gravity = body->getEnableGravity();
        record.linearDamping = body->getLinearDamping();
        record.angularDamping = body->getAngularDamping();
        record.stateWord = body->getStateWord();
    }
    record.attachFlag1 = frame->getRigidBodyFlag1();
    record.attachFlag2 = frame->getRigidBodyFlag2();
    record.attachFlag3 = frame->getRigidBodyFlag3();

    record.shapeType = int32_t(shapeType);
    std::copy(shape, shape + 3, record.shape);
    // Divides each size as importSetting multiplied it, so an import of this record at the same
    // scale gives back these sizes: a box side of 4 at scale.x = 2 is saved as 2. A plane's normal
    // is not divided.
    switch (shapeType)
    {
    case Sphere:
        record.shape[0] /= largest(scale);
        break;
    case Box:
        record.shape[0] /= scale.x;
        record.shape[1] /= scale.y;
        record.shape[2] /= scale.z;
        break;
    case Cylinder:
    case Capsule:
        record.shape[0] /= std::max(scale.x, scale.z);
        record.shape[1] /= scale.y;
        break;
    default:
        break;
    }
    return 0;
}

void CRigidBody::move(const Vector3D& target, uint32_t duration, int32_t curve)
{
    // The move starts from getPosition, which is the simulated position unless a move is still
    // running.
    moveInterpolator.set(getPosition(), target, duration, curve);
    if (duration == 0)
    {
        if (body)
            body->setPosition(target);
    }
    else
        pending = 1;
}

void CRigidBody::rotate(const Vector3D& angles, uint32_t duration, int32_t curve)
{
    rotateInterpolator.set(getRotate(), angles, duration, curve);
    if (duration == 0)
    {
        if (body)
            body->setRotation(Matrix4x4::GetRotationZXY(angles.x, angles.y, angles.z));
    }
    else
        pending = 1;
}

Vector3D CRigidBody::getMove()
{
    if (moveInterpolator.active || !body)
        return moveInterpolator.scaledValue;
    return body->getPosition();
}

Vector3D CRigidBody::getRotate()
{
    if (rotateInterpolator.active || !body)
        return rotateInterpolator.scaledValue;
    Vector3D angles;
    // Converts the simulated rotation matrix back to Euler degrees, the units rotate takes.
    matrixToEulerDegrees(body->getRotation(), angles);
    return angles;
}

Vector3D CRigidBody::getLinearVelocity()
{
    return body ? body->getLinearVelocity() : Vector3D();
}

Vector3D CRigidBody::getAngularVelocity()
{
    return body ? body->getAngularVelocity() : Vector3D();
}

int CRigidBody::update()
{
    // Both interpolators advance before any early return, so a rotation and a move running
    // together stay in step.
    const bool rotated = rotateInterpolator.update() != 0;
    const bool moved = moveInterpolator.update() != 0;
    if (!rotated && !moved && !pending)
        return 0;
    // Cleared as soon as there is a change, even when there is no body to receive it.
    pending = 0;
    if (!body)
        return 0;
    // The step that ends a move or rotation lands on its target: the simulation still has the step before.
    const Vector3D angles = rotated ? rotateInterpolator.scaledValue : getRotate();
    // An axis that is not animating keeps its simulated value, so a move does not reset the body's
    // rotation and a rotation does not reset its position.
    const Vector3D position = moved ? moveInterpolator.scaledValue : getPosition();
    // Rotation in Z, X, Y order with the position in the translation row, the same layout
    // exportSetting reads back.
    Matrix4x4 transform = Matrix4x4::GetRotationZXY(angles.x, angles.y, angles.z);
    transform._41 = position.x;
    transform._42 = position.y;
    transform._43 = position.z;
    body->setTransform(transform);
    return 0;
}

template <class Connect> int CRigidBody::addJoint(const std::string& name, Connect connect)
{
    // A joint of the same name is released first, so it is gone even when the new one then fails.
    releaseJoint(name);
    // Adopted by a Ref: on failure the Ref releases the new joint, and on success detach hands its
    // one reference to the table.
    auto joint = Kavro::Ref<CJoint>::adopt(new CJoint(name));
    if (joint->setWorld(world) < 0 || connect(*joint.get()) < 0)
        return -1;
    joints[name] = joint.detach();
    return 0;
}

int CRigidBody::createBallJoint(const std::string& name, CRigidBody* other, const Vector3D& pivot,
                                uint32_t flag)
{
    // A null or bodiless other gives b = null, which joins this body to the world.
    Kavro::IPhysicsRigidBody* b = other ? other->getBody() : nullptr;
    return addJoint(name, [&](CJoint& joint) { return joint.attachBall(body, b, pivot, flag); });
}

int CRigidBody::create6DOFJoint(const std::string& name, CRigidBody* other, const Vector3D& position,
                                const Vector3D& rotation, uint32_t flag)
{
    Kavro::IPhysicsRigidBody* b = other ? other->getBody() : nullptr;
    return addJoint(name, [&](CJoint& joint) { return joint.attach6DOF(body, b, position, rotation, flag); });
}

void CRigidBody::importJointSetting(CRigidBody* other, const Vector3D& scale, const JointRecord& record)
{
    Kavro::IPhysicsRigidBody* b = other ? other->getBody() : nullptr;
    // The result is dropped: a record that makes no joint simply adds none.
    addJoint(getRecordName(record.name),
             [&](CJoint& joint) { return joint.attachFromSetting(body, b, scale, record); });
}

std::string CRigidBody::jointRefusal(const CRigidBody* other) const
{
    // Checked in order and the first match wins; the last line is the answer when none of the
    // reasons shown here applies.
    if (!body)
        return "it has no body: its last creation failed";
    if (!world)
        return "it has no physics world of its own: a body taken over from a bone's frame (create) joins "
               "no joint";
    if (other && other->getBody() == body)
        return "a body cannot be joined to itself";
    // Worlds are compared only when the other body has both a body and a world.
    if (other && other->getBody() && other->getWorld() && other->getWorld() != world)
        return "the two bodies are of different physics worlds (a world deleted and made again under the "
               "same id is another world)";
    return "the physics library made no joint of them";
}

CJoint* CRigidBody::findJoint(const std::string& name)
{
    const auto entry = joints.find(name);
    if (entry == joints.end())
        return nullptr;
    // The caller gets its own reference and must release it.
    entry->second->addRef();
    return entry->second;
}

std::vector<CJoint*> CRigidBody::getJointList() const
{
    std::vector<CJoint*> list;
    // No references are added; the pointers stay valid only while the joints remain in the table.
    for (const auto& [name, joint] : joints)
        list.push_back(joint);
    return list;
}

void CRigidBody::releaseJoint(const std::string& name)
{
    const auto entry = joints.find(name);
    if (entry == joints.end())
        return;
    // Only the table's reference goes; a joint a script still holds lives on until that holder
    // releases it.
    releaseHeld(entry->second);
    joints.erase(entry);
}

} // namespace Orvane
