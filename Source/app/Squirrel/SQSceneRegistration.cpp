/*
 * Makes the 3D scene script classes known to one Squirrel VM by calling each class's static
 * registerClass in turn, from cameras to 3D sprites, bones included; it keeps no state and returns
 * nothing, so any order or failure handling is left to those classes.
 */
#include "app/Squirrel/SQSceneRegistration.h"

#include "model/Squirrel/SQBone.h"
#include "scene/Squirrel/SQCamera.h"
#include "scene/Squirrel/SQJoint.h"
#include "scene/Squirrel/SQNull3D.h"
#include "scene/Squirrel/SQPhysics.h"
#include "scene/Squirrel/SQPointLight.h"
#include "scene/Squirrel/SQRigidBody.h"
#include "scene/Squirrel/SQScene.h"
#include "scene/Squirrel/SQSprite3D.h"

namespace Orvane::Squirrel
{

void RegisterSceneClasses(HSQUIRRELVM vm)
{
    SQCamera::registerClass(vm);
    SQNull3D::registerClass(vm);
    SQBone::registerClass(vm);
    SQPhysics::registerClass(vm);
    SQRigidBody::registerClass(vm);
    SQJoint::registerClass(vm);
    SQScene::registerClass(vm);
    SQPointLight::registerClass(vm);
    SQSprite3D::registerClass(vm);
}

} // namespace Orvane::Squirrel
