/*
 * Binds a script object to a joint that a rigid-body script object already owns, found by that
 * body's task-object name and the joint's name. create drops any joint held before, looks the body
 * and its joint up, then hands the joint's library constraint to the scene part, which is attached
 * to the scene manager to be drawn. render shows that part unless the object is erased. The limit
 * and spring setters go through the held CJoint, while ERP, CFM and the breaking threshold go
 * straight to its library constraint. While no joint or constraint is held, every setter does
 * nothing and every getter answers 0.
 */
#include "scene/Squirrel/SQJoint.h"

#include "core/Services.h"
#include "core/TaskObjectLinks.h"
#include "scene/CJoint.h"
#include "scene/CRigidBody.h"
#include "scene/Squirrel/SQRigidBody.h"
#include "sprite/ReleaseHeld.h"

namespace Orvane::Squirrel
{

using Kavro::Vector3D;

namespace
{

// The scale of the lines the library draws for a constraint.
constexpr float SceneLineWidth = 3.0f;

} // namespace

// A null name becomes an empty string, so the base class is never given null.
SQJoint::SQJoint(Services* services, const char* name) : SQRenderer<Kavro::IPhysicsJoint>(services, name ? name : "") {}

SQJoint::~SQJoint()
{
    // The scene part lets go of the constraint first, so it holds nothing of a joint that is about
    // to be released.
    scene.hold(nullptr);
    releaseHeldJoint();
}

void SQJoint::releaseHeldJoint()
{
    releaseHeld(joint);
}

Kavro::IPhysicsJoint* SQJoint::constraint() const
{
    // Null for a missing joint or a joint without a constraint; each ERP, CFM and threshold method
    // checks this before use.
    return joint ? joint->getJoint() : nullptr;
}

int SQJoint::render()
{
    // Any nonzero erase hides the drawn constraint; the flag is read again on every render.
    scene.visible = erase ? 0 : 1;
    return 0;
}

int SQJoint::create(const char* bodyName, const char* jointName)
{
    // The earlier joint is released before the lookup starts, whether or not the new lookup
    // succeeds.
    releaseHeldJoint();
    if (!jointName || !*jointName)
        return -1;
    // dynamic_cast yields null both when the name finds no object and when it finds an object of
    // another script class, such as a camera; either way create answers -1.
    auto* owner = dynamic_cast<SQRigidBody*>(FindTaskObject(getTask(), bodyName));
    CRigidBody* body = owner ? owner->getRigidBody() : nullptr;
    if (!body)
        return -1;
    joint = body->findJoint(jointName);
    if (!joint)
        return -1;
    // Only a joint that has a library constraint is attached to the scene, drawn with lines of
    // scale SceneLineWidth.
    scene.hold(joint->getJoint());
    if (scene.get())
        scene.get()->attachToScene(sceneManagerOf(getServices()), SceneLineWidth);
    return 0;
}

void SQJoint::setAngularUpperLimit(float x, float y, float z)
{
    if (joint)
        joint->setAngularUpperLimit(Vector3D(x, y, z));
}

void SQJoint::setAngularLowerLimit(float x, float y, float z)
{
    if (joint)
        joint->setAngularLowerLimit(Vector3D(x, y, z));
}

void SQJoint::setAngularEnableSpring(int32_t x, int32_t y, int32_t z)
{
    // The three ints go to the joint unchanged, one spring switch for each axis.
    if (joint)
        joint->setAngularEnableSpring(x, y, z);
}

void SQJoint::setAngularSpringStiffness(float x, float y, float z)
{
    if (joint)
        joint->setAngularSpringStiffness(Vector3D(x, y, z));
}

void SQJoint::setAngularSpringDamping(float x, float y, float z)
{
    if (joint)
        joint->setAngularSpringDamping(Vector3D(x, y, z));
}

void SQJoint::setLinearUpperLimit(float x, float y, float z)
{
    if (joint)
        joint->setLinearUpperLimit(Vector3D(x, y, z));
}

void SQJoint::setLinearLowerLimit(float x, float y, float z)
{
    if (joint)
        joint->setLinearLowerLimit(Vector3D(x, y, z));
}

void SQJoint::setLinearEnableSpring(int32_t x, int32_t y, int32_t z)
{
    if (joint)
        joint->setLinearEnableSpring(x, y, z);
}

void SQJoint::setLinearSpringStiffness(float x, float y, float z)
{
    if (joint)
        joint->setLinearSpringStiffness(Vector3D(x, y, z));
}

void SQJoint::setLinearSpringDamping(float x, float y, float z)
{
    if (joint)
        joint->setLinearSpringDamping(Vector3D(x, y, z));
}

void SQJoint::setERP(float value)
{
    if (Kavro::IPhysicsJoint* c = constraint())
        c->setERP(value);
}

float SQJoint::getERP()
{
    Kavro::IPhysicsJoint* c = constraint();
    return c ? c->getERP() : 0.0f;
}

void SQJoint::setCFM(float value)
{
    if (Kavro::IPhysicsJoint* c = constraint())
        c->setCFM(value);
}

float SQJoint::getCFM()
{
    Kavro::IPhysicsJoint* c = constraint();
    return c ? c->getCFM() : 0.0f;
}

void SQJoint::setBreakingImpulseThreshold(float value)
{
    if (Kavro::IPhysicsJoint* c = constraint())
        c->setBreakingImpulseThreshold(value);
}

float SQJoint::getBreakingImpulseThreshold()
{
    Kavro::IPhysicsJoint* c = constraint();
    return c ? c->getBreakingImpulseThreshold() : 0.0f;
}

void SQJoint::registerClass(HSQUIRRELVM vm)
{
    using J = SQJoint;
    // Rendering methods are registered before the joint methods, and each method is exposed under
    // its own C++ name.
    SquirrelObject c = SqPlus::RegisterClassType<J>(vm, "SQJoint");
    SqPlus::RegisterTaskObjectConstructor<J, const char*>(c);
    RegisterRenderingMethods<J>(c);
    SqPlus::RegisterInstance(c, &J::create, "create");
    SqPlus::RegisterInstance(c, &J::setAngularUpperLimit, "setAngularUpperLimit");
    SqPlus::RegisterInstance(c, &J::setAngularLowerLimit, "setAngularLowerLimit");
    SqPlus::RegisterInstance(c, &J::setAngularEnableSpring, "setAngularEnableSpring");
    SqPlus::RegisterInstance(c, &J::setAngularSpringStiffness, "setAngularSpringStiffness");
    SqPlus::RegisterInstance(c, &J::setAngularSpringDamping, "setAngularSpringDamping");
    SqPlus::RegisterInstance(c, &J::setLinearUpperLimit, "setLinearUpperLimit");
    SqPlus::RegisterInstance(c, &J::setLinearLowerLimit, "setLinearLowerLimit");
    SqPlus::RegisterInstance(c, &J::setLinearEnableSpring, "setLinearEnableSpring");
    SqPlus::RegisterInstance(c, &J::setLinearSpringStiffness, "setLinearSpringStiffness");
    SqPlus::RegisterInstance(c, &J::setLinearSpringDamping, "setLinearSpringDamping");
    SqPlus::RegisterInstance(c, &J::setERP, "setERP");
    SqPlus::RegisterInstance(c, &J::getERP, "getERP");
    SqPlus::RegisterInstance(c, &J::setCFM, "setCFM");
    SqPlus::RegisterInstance(c, &J::getCFM, "getCFM");
    SqPlus::RegisterInstance(c, &J::setBreakingImpulseThreshold, "setBreakingImpulseThreshold");
    SqPlus::RegisterInstance(c, &J::getBreakingImpulseThreshold, "getBreakingImpulseThreshold");
}

} // namespace Orvane::Squirrel
