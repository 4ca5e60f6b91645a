/*
 * Wraps a CRigidBody for scripts. Each create call drops any earlier body and builds a new one
 * from a bone frame or a primitive shape. On success, the library body is attached to the scene so
 * its wire frame can be drawn. Vectors arrive as tables with x, y and z, read by ReadTableVector,
 * and a missing field makes the call fail before anything changes. Switches and coefficients go to
 * the library body and do nothing, or answer 0, until one exists. Joints find their partner by
 * name among the task's SQRigidBody objects and report any refusal through ReportFailure.
 */
#include "scene/Squirrel/SQRigidBody.h"

#include "core/CTask.h"
#include "core/Services.h"
#include "core/TaskObjectLinks.h"
#include "scene/CRigidBody.h"
#include "scene/IBoneFrame.h"
#include "script/Squirrel/ScriptResults.h"
#include "script/TableReaders.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

namespace Orvane::Squirrel
{

using Kavro::Vector3D;

namespace
{

// The scale of the wire frame the library draws for a body.
constexpr float SceneLineWidth = 3.0f;

void setVectorResult(HSQUIRRELVM vm, const Vector3D& v)
{
    SetScriptResults(vm, {v.x, v.y, v.z});
}

} // namespace

// Fields are read into a temporary, so a partial table leaves v untouched. For example, {x=1, y=2}
// answers false and keeps the caller's vector.
bool ReadTableVector(const SquirrelObject& table, Vector3D& v)
{
    Vector3D read;
    if (!getTableFloat(table, "x", read.x) || !getTableFloat(table, "y", read.y) ||
        !getTableFloat(table, "z", read.z))
        return false;
    v = read;
    return true;
}

SQRigidBody::SQRigidBody(Services* services, const char* name) : SQRenderer<Kavro::IPhysicsRigidBody>(services, name ? name : "") {}

SQRigidBody::~SQRigidBody()
{
    // Both the body and the scene part's hold on its library body are given up.
    releaseHeld(body);
    scene.hold(nullptr);
}

int SQRigidBody::update()
{
    // This answers -1 until a create has made a body.
    if (!body)
        return -1;
    body->update();
    return 0;
}

int SQRigidBody::render()
{
    // Only the visibility flag is set here; nothing is drawn in this pass.
    scene.visible = erase ? 0 : 1;
    return 0;
}

CRigidBody* SQRigidBody::renew()
{
    // The previous body is dropped first, so each create replaces the body rather than adding one.
    // The new body is made before the create call that may fail on it.
    releaseHeld(body);
    body = new CRigidBody(getServices(), getName());
    return body;
}

void SQRigidBody::attachScenePart()
{
    // The library body may be null after a create that made none. Only a real one is attached,
    // drawn at SceneLineWidth.
    scene.hold(body->getBody());
    if (scene.get())
        scene.get()->attachToScene(sceneManagerOf(getServices()), SceneLineWidth);
}

Kavro::IPhysicsRigidBody* SQRigidBody::library() const
{
    return body ? body->getBody() : nullptr;
}

CRigidBody* SQRigidBody::findBody(const char* name) const
{
    auto* other = dynamic_cast<SQRigidBody*>(FindTaskObject(getTask(), name));
    return other ? other->getRigidBody() : nullptr;
}

// ---- Creation

int SQRigidBody::create(const char* boneName)
{
    // The name must reach a task object that is a bone with a frame. Otherwise the call answers -1
    // before renew, and the old body stays.
    auto* bone = dynamic_cast<IBoneFrame*>(FindTaskObject(getTask(), boneName));
    Kavro::ISceneFrame* frame = bone ? bone->getBoneFrame() : nullptr;
    if (!frame)
        return -1;
    const int result = renew()->createFromFrame(frame);
    // A frame-built body counts any result of 0 or more as success, while the shape creates below
    // accept only 0.
    if (result >= 0)
        attachScenePart();
    return result;
}

int SQRigidBody::createPlane(SquirrelObject position, SquirrelObject normal, int32_t worldId)
{
    Vector3D at, up;
    // Both tables must read fully before renew, so a bad table keeps the current body.
    if (!ReadTableVector(position, at) || !ReadTableVector(normal, up))
        return -1;
    const int result = renew()->createPlane(at, up, worldId);
    if (result == 0)
        attachScenePart();
    return result;
}

int SQRigidBody::createSphere(float mass, SquirrelObject position, float radius, int32_t worldId)
{
    Vector3D at;
    if (!ReadTableVector(position, at))
        return -1;
    const int result = renew()->createSphere(mass, at, radius, worldId);
    if (result == 0)
        attachScenePart();
    return result;
}

int SQRigidBody::createBox(float mass, SquirrelObject position, SquirrelObject size, int32_t worldId)
{
    Vector3D at, extent;
    if (!ReadTableVector(position, at) || !ReadTableVector(size, extent))
        return -1;
    const int result = renew()->createBox(mass, at, extent, worldId);
    if (result == 0)
        attachScenePart();
    return result;
}

int SQRigidBody::createCylinder(float mass, SquirrelObject position, float radius, float height, int32_t worldId)
{
    Vector3D at;
    if (!ReadTableVector(position, at))
        return -1;
    const int result = renew()->createCylinder(mass, at, radius, height, worldId);
    if (result == 0)
        attachScenePart();
    return result;
}

int SQRigidBody::createCapsule(float mass, SquirrelObject position, float radius, float height, int32_t worldId)
{
    Vector3D at;
    if (!ReadTableVector(position, at))
        return -1;
    const int result = renew()->createCapsule(mass, at, radius, height, worldId);
    if (result == 0)
        attachScenePart();
    return result;
}

// ---- Switches and coefficients

void SQRigidBody::setEnableDynamics(int32_t enable)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setEnableDynamics(enable ? 1 : 0);
}

void SQRigidBody::setEnableCollision(int32_t enable)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setEnableCollision(enable);
}

void SQRigidBody::setEnableGravity(int32_t enable)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setEnableGravity(enable);
}

void SQRigidBody::setEnableControler(int32_t enable)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setEnableControler(enable);
}

void SQRigidBody::reset()
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->reset();
}

void SQRigidBody::setFrictionalCoefficient(float value)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setFrictionalCoefficient(value);
}

float SQRigidBody::getFrictionalCoefficient()
{
    Kavro::IPhysicsRigidBody* b = library();
    // With no library body this answers 0, which cannot be told apart from a real coefficient of
    // 0.
    return b ? b->getFrictionalCoefficient() : 0.0f;
}

void SQRigidBody::setRestitutionCoefficient(float value)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setRestitutionCoefficient(value);
}

float SQRigidBody::getRestitutionCoefficient()
{
    Kavro::IPhysicsRigidBody* b = library();
    return b ? b->getRestitutionCoefficient() : 0.0f;
}

void SQRigidBody::setLinearDamping(float value)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setLinearDamping(value);
}

void SQRigidBody::setAngularDamping(float value)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setAngularDamping(value);
}

void SQRigidBody::setLinearFactor(float x, float y, float z)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setLinearFactor(Vector3D(x, y, z));
}

void SQRigidBody::setAngularFactor(float x, float y, float z)
{
    if (Kavro::IPhysicsRigidBody* b = library())
        b->setAngularFactor(Vector3D(x, y, z));
}

void SQRigidBody::setLinearVelocity(SquirrelObject velocity)
{
    Vector3D v;
    Kavro::IPhysicsRigidBody* b = library();
    // Nothing is set when there is no body or when the table lacks a field.
    if (b && ReadTableVector(velocity, v))
        b->setLinearVelocity(v);
}

void SQRigidBody::setAngularVelocity(SquirrelObject velocity)
{
    Vector3D v;
    Kavro::IPhysicsRigidBody* b = library();
    if (b && ReadTableVector(velocity, v))
        b->setAngularVelocity(v);
}

void SQRigidBody::addForce(SquirrelObject force, int32_t, int32_t)
{
    Vector3D v;
    ReadTableVector(force, v);
}

void SQRigidBody::addForceAt(SquirrelObject force, SquirrelObject at, int32_t, int32_t)
{
    Vector3D v;
    ReadTableVector(force, v) && ReadTableVector(at, v);
}

void SQRigidBody::addTorque(SquirrelObject torque, int32_t, int32_t)
{
    Vector3D v;
    ReadTableVector(torque, v);
}

// ---- Joints

int SQRigidBody::attachWithBallJoint(const char* jointName, const char* otherName, SquirrelObject pivot,
                                     int32_t flag)
{
    Vector3D at;
    // A missing body or an incomplete pivot answers -1 before any lookup, and no report is made
    // for these cases.
    if (!body || !ReadTableVector(pivot, at))
        return -1;
    // The partner must be an SQRigidBody of this task that has a created CRigidBody.
    CRigidBody* other = findBody(otherName);
    if (!other)
        return refuseJoint("attachWithBallJoint", jointName, otherName, missingPartner(otherName));
    // The flag becomes 0 or 1. On failure, the body's own reason for refusing this pair is
    // reported.
    if (body->createBallJoint(jointName ? jointName : "", other, at, flag ? 1 : 0) < 0)
        return refuseJoint("attachWithBallJoint", jointName, otherName, body->jointRefusal(other));
    return 0;
}

int SQRigidBody::attachWith6DOFJoint(const char* jointName, const char* otherName, SquirrelObject position,
                                     SquirrelObject rotation, int32_t flag)
{
    Vector3D at, angles;
    if (!body || !ReadTableVector(position, at) || !ReadTableVector(rotation, angles))
        return -1;
    CRigidBody* other = findBody(otherName);
    if (!other)
        return refuseJoint("attachWith6DOFJoint", jointName, otherName, missingPartner(otherName));
    if (body->create6DOFJoint(jointName ? jointName : "", other, at, angles, flag ? 1 : 0) < 0)
        return refuseJoint("attachWith6DOFJoint", jointName, otherName, body->jointRefusal(other));
    return 0;
}

std::string SQRigidBody::missingPartner(const char* otherName)
{
    // A null or empty name gets the longer hint that the world cannot serve as a partner.
    if (!otherName || !*otherName)
        return "an empty name names no body, and the world is no body to join (join the body to a static one, "
               "made with a mass of 0)";
    return "no SQRigidBody of that name has a body";
}

int SQRigidBody::refuseJoint(const char* method, const char* jointName, const char* otherName,
                             const std::string& why) const
{
    // Null names are quoted as empty names, so the message always carries the method, the joint
    // and the partner.
    const std::string joint = Kavro::QuotedName(jointName ? jointName : "");
    Kavro::ReportFailure("SQRigidBody " + Kavro::QuotedName(getName()) + "." + method + " " + joint + " to " +
                             Kavro::QuotedName(otherName ? otherName : ""),
                         "no joint is made: " + why);
    // This always answers -1, so the joint methods can return it directly.
    return -1;
}

int SQRigidBody::releaseJoint(const char* jointName)
{
    if (!body)
        return -1;
    // A null joint name is passed on as an empty one.
    body->releaseJoint(jointName ? jointName : "");
    return 0;
}

// ---- Timed motion and queries

void SQRigidBody::move(float x, float y, float z, int32_t time, int32_t easing)
{
    if (body)
        body->move(Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQRigidBody::rotate(float x, float y, float z, int32_t time, int32_t easing)
{
    if (body)
        body->rotate(Vector3D(x, y, z), ScriptTime(time), easing);
}

void SQRigidBody::getMove(HSQUIRRELVM vm)
{
    // This gives zeros while no body exists, as do the other vector getters below.
    setVectorResult(vm, body ? body->getMove() : Vector3D());
}

void SQRigidBody::getRotate(HSQUIRRELVM vm)
{
    setVectorResult(vm, body ? body->getRotate() : Vector3D());
}

void SQRigidBody::getLinearVelocity(HSQUIRRELVM vm)
{
    setVectorResult(vm, body ? body->getLinearVelocity() : Vector3D());
}

void SQRigidBody::getAngularVelocity(HSQUIRRELVM vm)
{
    setVectorResult(vm, body ? body->getAngularVelocity() : Vector3D());
}

int SQRigidBody::isMoving()
{
    // Both motion checks answer 0 without a body.
    return body ? body->isMoving() : 0;
}

int SQRigidBody::isRotating()
{
    return body ? body->isRotating() : 0;
}

void SQRigidBody::registerClass(HSQUIRRELVM vm)
{
    using R = SQRigidBody;
    SquirrelObject c = SqPlus::RegisterClassType<R>(vm, "SQRigidBody");
    SqPlus::RegisterTaskObjectConstructor<R, const char*>(c);
    RegisterRenderingMethods<R>(c);
    SqPlus::RegisterInstance(c, &R::create, "create");
    SqPlus::RegisterInstance(c, &R::createPlane, "createPlane");
    SqPlus::RegisterInstance(c, &R::createSphere, "createSphere");
    SqPlus::RegisterInstance(c, &R::createBox, "createBox");
    SqPlus::RegisterInstance(c, &R::createCylinder, "createCylinder");
    SqPlus::RegisterInstance(c, &R::createCapsule, "createCapsule");
    SqPlus::RegisterInstance(c, &R::setEnableDynamics, "setEnableDynamics");
    SqPlus::RegisterInstance(c, &R::setEnableCollision, "setEnableCollision");
    SqPlus::RegisterInstance(c, &R::setEnableGravity, "setEnableGravity");
    SqPlus::RegisterInstance(c, &R::setEnableControler, "setEnableControler");
    SqPlus::RegisterInstance(c, &R::reset, "reset");
    SqPlus::RegisterInstance(c, &R::setFrictionalCoefficient, "setFrictionalCoefficient");
    SqPlus::RegisterInstance(c, &R::getFrictionalCoefficient, "getFrictionalCoefficient");
    SqPlus::RegisterInstance(c, &R::setRestitutionCoefficient, "setRestitutionCoefficient");
    SqPlus::RegisterInstance(c, &R::getRestitutionCoefficient, "getRestitutionCoefficient");
    SqPlus::RegisterInstance(c, &R::setLinearDamping, "setLinearDamping");
    SqPlus::RegisterInstance(c, &R::setAngularDamping, "setAngularDamping");
    SqPlus::RegisterInstance(c, &R::setLinearFactor, "setLinearFactor");
    SqPlus::RegisterInstance(c, &R::setAngularFactor, "setAngularFactor");
    SqPlus::RegisterInstance(c, &R::setLinearVelocity, "setLinearVelocity");
    SqPlus::RegisterInstance(c, &R::setAngularVelocity, "setAngularVelocity");
    SqPlus::RegisterInstance(c, &R::addForce, "addForce");
    SqPlus::RegisterInstance(c, &R::addForceAt, "addForceAt");
    SqPlus::RegisterInstance(c, &R::addTorque, "addTorque");
    SqPlus::RegisterInstance(c, &R::attachWithBallJoint, "attachWithBallJoint");
    SqPlus::RegisterInstance(c, &R::attachWith6DOFJoint, "attachWith6DOFJoint");
    SqPlus::RegisterInstance(c, &R::releaseJoint, "releaseJoint");
    SqPlus::RegisterInstance(c, &R::move, "move");
    SqPlus::RegisterInstance(c, &R::rotate, "rotate");
    SqPlus::RegisterInstance(c, &R::getMove, "getMove");
    // getPosition is a second script name for getMove.
    SqPlus::RegisterInstance(c, &R::getMove, "getPosition");
    SqPlus::RegisterInstance(c, &R::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &R::getLinearVelocity, "getLinearVelocity");
    SqPlus::RegisterInstance(c, &R::getAngularVelocity, "getAngularVelocity");
    SqPlus::RegisterInstance(c, &R::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &R::isRotating, "isRotating");
}

} // namespace Orvane::Squirrel
