#pragma once

#include <kavro/IPhysicsRigidBody.h>
#include <kavro/ISceneFrame.h>
#include <kavro/Ref.h>
#include <kavro/RefCounted.h>

#include <optional>
#include <string>
#include <vector>

namespace Kavro
{

// A frame of a model resource. It holds the pose the resource's scene model last computed (local and
// world matrix), which the focus controllers may turn before drawing, and the rigid body coupled to it until
// the body leaves its world or the frame lets it go.
class CSceneFrame : public RefCounted<ISceneFrame>
{
public:
    CSceneFrame(std::string name, const Matrix4x4& local, const Matrix4x4& rest);
    ~CSceneFrame() override;

    int getName(char* buffer, int size) override;
    Matrix4x4 getMatrix() override { return local_; }
    Matrix4x4 getWorldMatrix() override { return world_; }
    Matrix4x4 getRestMatrix() override { return rest_; }
    int setWorldMatrix(const Matrix4x4& world, const Matrix4x4& combined, int propagate) override;
    ISceneFrame* getParent() override { return parent_; }
    int getChildCount() override { return int(children_.size()); }
    ISceneFrame* getChild(int index) override;
    const char* getChildName(int index) override;
    int attachRigidBody(IPhysicsRigidBody* body, int flag1, int flag2, int flag3) override;
    int attachRigidBodyWithMatrix(IPhysicsRigidBody* body, const Matrix4x4& matrix, int flag1, int flag2,
                                  int flag3) override;
    IPhysicsRigidBody* getRigidBody() override;
    Matrix4x4 getRigidBodyMatrix() override { return bodyMatrix_; }
    uint32_t getRigidBodyFlag1() override { return flags_[0]; }
    uint32_t getRigidBodyFlag2() override { return flags_[1]; }
    uint32_t getRigidBodyFlag3() override { return flags_[2]; }

    const std::string& name() const { return name_; }
    // Tree links, set by the resource (not counted: the resource owns every frame of its tree).
    void link(CSceneFrame* parent);
    // The resource is going: the frame keeps its name and matrices but leaves the tree and lets its body go.
    void orphan();
    // Posing: the local matrix and the world matrix it gives under parentWorld.
    void pose(const Matrix4x4& local, const Matrix4x4& world)
    {
        local_ = local;
        world_ = world;
    }
    // The body carried, or null; a body that has left its world is dropped here.
    IPhysicsRigidBody* body();
    // Tells the body carried whether the frame moves it (kinematic to the simulation) or the simulation does,
    // when that changes. The first word a body gets keeps what it was, which it gets back when let go.
    void drive(bool driven);

private:
    // The body carried is as it was before the frame first told it anything: a body with mass that the frame
    // moved falls again once no frame carries it.
    void giveBackBody();
    // Every frame below this one takes local x its parent's world, this one's children under placed: a stack of
    // frames to place, not a recursion, so a chain of nodes of any depth takes no more of the program's stack.
    void carryBelow(const Matrix4x4& placed);

    std::string name_;
    Matrix4x4 local_, world_, rest_;
    CSceneFrame* parent_ = nullptr;
    std::vector<CSceneFrame*> children_;
    Ref<IPhysicsRigidBody> body_;
    Matrix4x4 bodyMatrix_;
    uint32_t flags_[3] = {};
    // What the frame last told its body (nothing yet: empty), and the body's own switch from before that.
    std::optional<bool> told_;
    bool controllerBefore_ = false;
};

} // namespace Kavro
