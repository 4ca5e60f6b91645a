/*
 * Implements a model frame: its name and matrices, the pushing of a new world matrix down to the
 * frames below it, and the rigid body it carries. A body is taken by attachRigidBody or
 * attachRigidBodyWithMatrix. drive records the body's own controller switch before the frame first
 * changes it, and giveBackBody restores that switch when the body is replaced, dropped or the
 * frame is orphaned. body() drops a body that has left its world, so every reader of the body goes
 * through it.
 */
#include "scene/CSceneFrame.h"

#include "scene/CMaterialSettings.h"

#include <utility>
#include <vector>

namespace Kavro
{

// world_ starts at the rest matrix, so a frame that was never posed reports its rest placement.
CSceneFrame::CSceneFrame(std::string name, const Matrix4x4& local, const Matrix4x4& rest)
    : name_(std::move(name)), local_(local), world_(rest), rest_(rest)
{
}

CSceneFrame::~CSceneFrame() = default;

int CSceneFrame::getName(char* buffer, int size)
{
    return WriteName(name_, buffer, size);
}

int CSceneFrame::setWorldMatrix(const Matrix4x4& world, const Matrix4x4& combined, int propagate)
{
    // This frame keeps world exactly as given; combined is used only as the parent world for the
    // frames below.
    world_ = world;
    if (propagate)
        carryBelow(combined);
    return 0;
}

void CSceneFrame::carryBelow(const Matrix4x4& placed)
{
    // Frames still to place, each with the world it goes under; the last pushed is placed first, so children
    // are pushed last first and the frames are placed depth first in child order.
    std::vector<std::pair<CSceneFrame*, const Matrix4x4*>> pending;
    const auto pushChildren = [&pending](const CSceneFrame& frame, const Matrix4x4* under) {
        for (auto child = frame.children_.rbegin(); child != frame.children_.rend(); ++child)
            pending.emplace_back(*child, under);
    };
    pushChildren(*this, &placed);
    while (!pending.empty())
    {
        const auto [frame, under] = pending.back();
        pending.pop_back();
        // Row-vector order: the local matrix first, then the parent's world, as the scene model
        // composes frames.
        frame->world_ = frame->local_ * *under;
        // frame->world_ is a member of a frame that stays in the tree, so the pointer pushed with
        // its children stays valid until they are placed.
        pushChildren(*frame, &frame->world_);
    }
}

ISceneFrame* CSceneFrame::getChild(int index)
{
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)] : nullptr;
}

const char* CSceneFrame::getChildName(int index)
{
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)]->name_.c_str() : nullptr;
}

int CSceneFrame::attachRigidBody(IPhysicsRigidBody* body, int flag1, int flag2, int flag3)
{
    if (!body)
        return attachRigidBodyWithMatrix(nullptr, Matrix4x4(), flag1, flag2, flag3);
    // The body's current placement relative to the frame's world matrix.
    Matrix4x4 placed = body->getRotation();
    const Vector3D at = body->getPosition();
    placed._41 = at.x, placed._42 = at.y, placed._43 = at.z;
    // Multiplying by the inverse of the frame's world makes the placement relative to the frame:
    // placed x world^-1 x world gives placed back.
    return attachRigidBodyWithMatrix(body, placed * world_.Inverse(), flag1, flag2, flag3);
}

int CSceneFrame::attachRigidBodyWithMatrix(IPhysicsRigidBody* body, const Matrix4x4& matrix, int flag1, int flag2,
                                           int flag3)
{
    // The old body gets its controller switch back before a new body, or none, takes its place.
    giveBackBody();
    body_ = Ref<IPhysicsRigidBody>(body);
    // Without a body the given matrix is ignored and the identity is kept.
    bodyMatrix_ = body ? matrix : Matrix4x4();
    flags_[0] = uint32_t(flag1), flags_[1] = uint32_t(flag2), flags_[2] = uint32_t(flag3);
    return 0;
}

IPhysicsRigidBody* CSceneFrame::body()
{
    if (body_ && !body_->isInWorld())
        attachRigidBodyWithMatrix(nullptr, Matrix4x4(), 0, 0, 0);
    return body_.get();
}

void CSceneFrame::drive(bool driven)
{
    if (!body_ || told_ == driven)
        return;
    // Only the first word records the switch; a later call would otherwise record the frame's own
    // earlier setting.
    if (!told_)
        controllerBefore_ = body_->getEnableControler() != 0;
    body_->setEnableControler(driven ? 1 : 0);
    told_ = driven;
}

void CSceneFrame::giveBackBody()
{
    // A body that has left its world meets nothing any more: there is nothing to give back.
    if (body_ && told_ && *told_ != controllerBefore_ && body_->isInWorld())
        body_->setEnableControler(controllerBefore_ ? 1 : 0);
    // Cleared in every case, so the next body records its own switch afresh.
    told_.reset();
}

IPhysicsRigidBody* CSceneFrame::getRigidBody()
{
    // A reference is added only while body() still holds one; a body dropped there yields null
    // with no reference taken.
    if (IPhysicsRigidBody* held = body())
        held->addRef();
    return body_.get();
}

void CSceneFrame::link(CSceneFrame* parent)
{
    parent_ = parent;
    // Children keep the order they were linked in, which carryBelow follows.
    if (parent)
        parent->children_.push_back(this);
}

void CSceneFrame::orphan()
{
    parent_ = nullptr;
    // The child pointers are not owned, so clearing them frees nothing.
    children_.clear();
    giveBackBody();
    body_.reset();
}

} // namespace Kavro
