/*
 * Keeps the transform tree in intrusive doubly linked lists: a parent's Branch heads its children,
 * which are chained through their sibling links, and roots that no task walks are chained through
 * the same links into a static list of loose roots. setParent, removeChild and detachChildren
 * splice these links. World matrices are placed by depth-first walks without recursion, and an
 * atomic count marks when an inherited world scale may have changed.
 */
#include "core/CFrame.h"

#include "core/Services.h"

#include <atomic>
#include <vector>

namespace Orvane
{

namespace
{
std::atomic<uint64_t> scaleVersion{1};
} // namespace

CFrame* CFrame::firstLoose = nullptr;
CFrame* CFrame::lastLoose = nullptr;

CFrame::CFrame(const std::string& name, CFrame* parent) : CObject(name)
{
    setParent(parent);
}

CFrame::~CFrame()
{
    // Sibling links serve the parent's list while there is a parent and the loose list otherwise,
    // so the parent is left before the loose list.
    if (parent)
        parent->removeChild(this);
    parent = nullptr;
    leaveLoose();
    detachChildren(true);
}

void CFrame::letChildrenGo()
{
    detachChildren(false);
}

void CFrame::detachChildren(bool partsToo)
{
    bool detached = false;
    for (CFrame* child = firstChild(); child;)
    {
        CFrame* next = child->nextSibling;
        CFrame* home = child->getHomeFrame();
        if (home != this || partsToo)
        {
            detached = true;
            removeChild(child);
            // Cleared so the child counts as a root: becomeLoose and setParent's leaveLoose read
            // its sibling links as the loose list only then.
            child->parent = nullptr;
            // A home that is the child or lies below it would make a cycle, so such a child
            // becomes loose instead.
            if (home && home != this && !child->isAtOrAbove(home))
                child->setParent(home);
            else
                child->becomeLoose();
        }
        child = next;
    }
    if (detached)
        worldScalesChanged();
}

CFrame* CFrame::getHomeFrame()
{
    return nullptr;
}

bool CFrame::isPassRoot() const
{
    return false;
}

bool CFrame::isLoose() const
{
    return !parent && (previousSibling || firstLoose == this);
}

void CFrame::becomeLoose()
{
    if (isLoose())
        return;
    // Appended at the tail: with A loose, B gets previous A, A's next becomes B and lastLoose
    // becomes B.
    previousSibling = lastLoose;
    nextSibling = nullptr;
    (lastLoose ? lastLoose->nextSibling : firstLoose) = this;
    lastLoose = this;
}

void CFrame::leaveLoose()
{
    if (!isLoose())
        return;
    (previousSibling ? previousSibling->nextSibling : firstLoose) = nextSibling;
    (nextSibling ? nextSibling->previousSibling : lastLoose) = previousSibling;
    previousSibling = nextSibling = nullptr;
}

void CFrame::updateLooseWorldMatrices()
{
    // A loose root's sibling link leads to the next loose root; its own walk stops at itself.
    for (CFrame* root = firstLoose; root; root = root->nextSibling)
        root->updateWorldMatrix();
}

int CFrame::updateWorldMatrix()
{
    for (CFrame* at = this; at; at = at->nextInWalk(this))
        at->updateOwnWorldMatrix();
    return 0;
}

void CFrame::updateWorldMatrixFromRoot()
{
    // From B under A under root R, the way holds B, A, R and is placed R, A, B, so each parent's
    // world is fresh before its child reads it.
    std::vector<CFrame*> way;
    for (CFrame* at = this; at; at = at->parent)
        way.push_back(at);
    for (auto at = way.rbegin(); at != way.rend(); ++at)
        (*at)->updateOwnWorldMatrix();
}

CFrame* CFrame::nextInWalk(const CFrame* top) const
{
    if (CFrame* child = firstChild())
        return child;
    const CFrame* at = this;
    // Climbs to the nearest frame with a next sibling, stopping at top: under T with children A
    // (child A1) and B, the walk goes T, A, A1, B, then climbs from B to T and ends.
    while (at && at != top && !at->nextSibling)
        at = at->parent;
    return at && at != top ? at->nextSibling : nullptr;
}

bool CFrame::isAtOrAbove(const CFrame* other) const
{
    // Either cursor reaching the other frame answers true; the loop ends false when other's
    // ancestors run out or the walk of this subtree ends.
    for (const CFrame *up = other, *down = this; up && down; up = up->parent, down = down->nextInWalk(this))
        if (up == this || down == other)
            return true;
    return false;
}

void CFrame::updateOwnWorldMatrix()
{
    placeUnderParent(getLocal());
}

void CFrame::placeUnderParent(const Kavro::Matrix4x4& placement)
{
    world = parent ? placement * parent->world : placement;
}

const Kavro::Matrix4x4& CFrame::getLocal() const
{
    static const Kavro::Matrix4x4 identity;
    return branch ? branch->local : identity;
}

void CFrame::setLocal(const Kavro::Matrix4x4& matrix)
{
    editBranch().local = matrix;
}

CFrame::Branch& CFrame::editBranch()
{
    if (!branch)
        branch = std::make_unique<Branch>();
    return *branch;
}

Kavro::Vector2D CFrame::getViewSize()
{
    return getScreenSize();
}

Kavro::Vector2D CFrame::getParentViewSize()
{
    return parent ? parent->getViewSize() : getScreenSize();
}

Services* CFrame::getServices() const
{
    return parent ? parent->getServices() : nullptr;
}

Kavro::Vector2D CFrame::getScreenSize() const
{
    const Services* services = getServices();
    return services ? screenSizeOf(services) : Kavro::Vector2D(1280.0f, 720.0f);
}

Kavro::Vector3D CFrame::getWorldScale()
{
    // The base class always has its own scale; parentWorldScale is reached only through overrides
    // of hasOwnWorldScale that answer false.
    return hasOwnWorldScale() ? Kavro::Vector3D(1.0f, 1.0f, 1.0f) : parentWorldScale();
}

bool CFrame::hasOwnWorldScale() const
{
    return true;
}

uint64_t CFrame::worldScaleVersion()
{
    return scaleVersion.load(std::memory_order_relaxed);
}

void CFrame::worldScalesChanged()
{
    scaleVersion.fetch_add(1, std::memory_order_relaxed);
}

Kavro::Vector3D CFrame::parentWorldScale() const
{
    for (CFrame* at = parent; at; at = at->parent)
        if (at->hasOwnWorldScale())
            return at->getWorldScale();
    return {1.0f, 1.0f, 1.0f};
}

void CFrame::setParent(CFrame* newParent)
{
    // Frames below may hold a scale taken through this one, so the count moves only when there are
    // some.
    if (firstChild())
        worldScalesChanged();
    if (parent)
        parent->removeChild(this);
    leaveLoose();
    parent = newParent;
    if (!parent)
    {
        // A root that others hang under is placed as a loose tree, unless a task walks it.
        if (firstChild() && !isPassRoot())
            becomeLoose();
        return;
    }
    // A new parent that is a root no task walks joins the loose list, so its tree is placed.
    if (!parent->parent && !parent->isPassRoot())
        parent->becomeLoose();
    Branch& family = parent->editBranch();
    previousSibling = family.lastChild;
    (previousSibling ? previousSibling->nextSibling : family.firstChild) = this;
    family.lastChild = this;
    ++parent->childCount;
}

void CFrame::standAlone()
{
    setParent(nullptr);
    // setParent(nullptr) lists a root as loose only when it has children; this lists a childless
    // one too.
    if (!isPassRoot())
        becomeLoose();
}

bool CFrame::isListedChild(const CFrame* child) const
{
    // A child taken off keeps its parent pointer but loses its sibling links.
    return child && child->parent == this && (child->previousSibling || firstChild() == child);
}

void CFrame::removeChild(CFrame* child)
{
    // A child not listed here, such as one already removed, changes nothing, so removing it twice
    // keeps childCount right.
    if (!isListedChild(child))
        return;
    // A listed child means the branch is there.
    (child->previousSibling ? child->previousSibling->nextSibling : branch->firstChild) = child->nextSibling;
    (child->nextSibling ? child->nextSibling->previousSibling : branch->lastChild) = child->previousSibling;
    child->previousSibling = child->nextSibling = nullptr;
    --childCount;
}

Kavro::Matrix4x4 CFrame::getParentWorldMatrix() const
{
    return parent ? parent->world : Kavro::Matrix4x4();
}

} // namespace Orvane
