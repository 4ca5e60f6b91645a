/*
 * Backs the script bone. create finds a model object by name in the task, looks the frame up on
 * its CModel, and holds a reference to that frame along with both names. Each reading goes through
 * posedFrame, which poses the model at once when the named model still yields the same frame, and
 * then reads the frame's matrix. That matrix gives the translation, the rotation as Euler degrees,
 * or its normalised rows as right, up and front. registerClass exposes these readings, the
 * rigid-body binding and the child queries to Squirrel.
 */
#include "model/Squirrel/SQBone.h"

#include "core/SharedFunctions.h"
#include "core/TaskObjectLinks.h"
#include "model/CModel.h"
#include "model/Squirrel/SQModel.h"
#include "scene/CRigidBody.h"
#include "scene/Squirrel/SQRigidBody.h"
#include "script/Squirrel/ScriptResults.h"

#include <kavro/ISceneFrame.h>

namespace Orvane::Squirrel
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

namespace
{

Vector3D row(const Matrix4x4& m, int r)
{
    // Row 0 of the upper 3×3 serves as right, row 1 as up and row 2 as front, each scaled to unit
    // length.
    return Vector3D(m.m[r][0], m.m[r][1], m.m[r][2]).GetNormalize();
}

void setVector(HSQUIRRELVM vm, const Vector3D& v)
{
    SetScriptResults(vm, {v.x, v.y, v.z});
}

CModel* modelNamed(CTask* task, const char* name)
{
    // Any task object that is not an SQModel, or no object, gives null.
    auto* object = dynamic_cast<SQModel*>(FindTaskObject(task, name));
    return object ? object->getEngineObject() : nullptr;
}

} // namespace

SQBone::SQBone(Services* services, const char* name) : SQObject(services, name ? name : "") {}

SQBone::~SQBone() = default;

void SQBone::holdFrame(Kavro::ISceneFrame* newFrame)
{
    frame = Kavro::Ref<Kavro::ISceneFrame>(newFrame);
}

int SQBone::create(const char* model, const char* frameNameArg)
{
    CModel* engine = modelNamed(getTask(), model);
    Kavro::ISceneFrame* found = engine && frameNameArg ? engine->findFrame(frameNameArg) : nullptr;
    // The frame is replaced before the check, so a failed create drops any earlier frame but keeps
    // the old names.
    holdFrame(found);
    if (!found)
        return -1;
    modelName = model;
    frameName = frameNameArg;
    return 0;
}

Kavro::ISceneFrame* SQBone::posedFrame()
{
    if (!frame)
        return nullptr;
    CModel* engine = modelNamed(getTask(), modelName.c_str());
    // The model is posed only while its frame name still leads to the held frame. Otherwise the
    // frame is returned unposed.
    if (engine && engine->findFrame(frameName.c_str()) == frame.get())
        engine->poseNow();
    return frame.get();
}

void SQBone::getPosition(HSQUIRRELVM vm)
{
    if (Kavro::ISceneFrame* posed = posedFrame())
        setVector(vm, posed->getMatrix().GetPosition());
}

void SQBone::getRotate(HSQUIRRELVM vm)
{
    Kavro::ISceneFrame* posed = posedFrame();
    if (!posed)
        return;
    Matrix4x4 rotation;
    // Only the rotation part of the split is asked for.
    posed->getMatrix().Dissolution(nullptr, &rotation, nullptr);
    Vector3D angles;
    matrixToEulerDegrees(rotation, angles);
    setVector(vm, angles);
}

void SQBone::getUp(HSQUIRRELVM vm)
{
    if (Kavro::ISceneFrame* posed = posedFrame())
        setVector(vm, row(posed->getMatrix(), 1));
}

void SQBone::getRight(HSQUIRRELVM vm)
{
    if (Kavro::ISceneFrame* posed = posedFrame())
        setVector(vm, row(posed->getMatrix(), 0));
}

void SQBone::getFront(HSQUIRRELVM vm)
{
    Kavro::ISceneFrame* posed = posedFrame();
    if (!posed)
        return;
    const Matrix4x4 placement = posed->getMatrix();
    const Vector3D front = row(placement, 2);
    // Example: right (1,0,0), up (0,1,0) and front (0,0,-1) give a cross product of (0,0,1) and a
    // dot product of -1, so the front is returned as (0,0,1).
    const float handedness = row(placement, 0).Cross(row(placement, 1)).Dot(front);
    setVector(vm, handedness < 0.0f ? -front : front);
}

int SQBone::attachRigidBody(const char* bodyName, int32_t flag1, int32_t flag2, int32_t flag3)
{
    if (!frame)
        return -1;
    auto* object = dynamic_cast<SQRigidBody*>(FindTaskObject(getTask(), bodyName));
    CRigidBody* body = object ? object->getRigidBody() : nullptr;
    if (!body || !body->getBody())
        return -1;
    // The body keeps its offset from the frame as the frame stands now.
    posedFrame()->attachRigidBody(body->getBody(), flag1 ? 1 : 0, flag2 ? 1 : 0, flag3 ? 1 : 0);
    return 0;
}

void SQBone::detachRigidBody()
{
    if (frame)
        frame->attachRigidBody(nullptr, 0, 0, 0);
}

int SQBone::getChildNum()
{
    return frame ? frame->getChildCount() : 0;
}

const char* SQBone::getChildName(int32_t index)
{
    // The index is checked against the child count before the frame is asked, and a null name from
    // the frame also becomes "".
    const char* name = frame && index >= 0 && index < frame->getChildCount() ? frame->getChildName(index) : nullptr;
    return name ? name : "";
}

void SQBone::registerClass(HSQUIRRELVM vm)
{
    using B = SQBone;
    SquirrelObject c = SqPlus::RegisterClassType<B>(vm, "SQBone");
    SqPlus::RegisterTaskObjectConstructor<B, const char*>(c);
    RegisterLockMethods<B>(c);
    SqPlus::RegisterInstance(c, &B::create, "create");
    SqPlus::RegisterInstance(c, &B::getPosition, "getPosition");
    SqPlus::RegisterInstance(c, &B::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &B::getUp, "getUp");
    SqPlus::RegisterInstance(c, &B::getRight, "getRight");
    SqPlus::RegisterInstance(c, &B::getFront, "getFront");
    SqPlus::RegisterInstance(c, &B::attachRigidBody, "attachRigidBody");
    SqPlus::RegisterInstance(c, &B::detachRigidBody, "detachRigidBody");
    SqPlus::RegisterInstance(c, &B::getChildNum, "getChildNum");
    SqPlus::RegisterInstance(c, &B::getChildName, "getChildName");
}

} // namespace Orvane::Squirrel
