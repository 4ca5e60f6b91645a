#pragma once

#include "core/CObject.h"

#include <kavro/Matrix4x4.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

namespace Orvane
{

class Services;

// A node of the transform tree. A parent does not own its children; each side forgets the other
// when it is destroyed. Children are linked through their siblings, so that joining and leaving take
// the same time under a parent of tens of thousands as under a parent of one.
//
// The frame pass walks the top task's tree, and besides it every loose tree: the tree of a frame whose
// parent let it go (was destroyed, or let its children go), and the tree of a root outside every task that
// others hang under (an object that draws nothing, one not made yet). So no frame is ever left standing
// where it was last placed while it is drawn. Loose roots are listed through their sibling links, which a
// root does not use otherwise.
class CFrame : public CObject
{
public:
    // The children in the order they joined. Walking it while a visited child leaves ends the walk:
    // code that moves children copies them first (std::vector<CFrame*>(c.begin(), c.end())).
    class Children
    {
    public:
        class iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = CFrame*;
            using difference_type = std::ptrdiff_t;
            using pointer = CFrame* const*;
            using reference = CFrame* const&;

            iterator() = default;
            explicit iterator(CFrame* at) : at(at) {}
            reference operator*() const { return at; }
            iterator& operator++()
            {
                at = at->nextSibling;
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator&) const = default;

        private:
            CFrame* at = nullptr;
        };

        explicit Children(const CFrame& frame) : frame(frame) {}
        iterator begin() const { return iterator(frame.firstChild()); }
        iterator end() const { return iterator(); }
        bool empty() const { return !frame.firstChild(); }
        std::size_t size() const { return frame.childCount; }

    private:
        const CFrame& frame;
    };

    explicit CFrame(const std::string& name = {}, CFrame* parent = nullptr);
    ~CFrame() override;

    // Places this frame and every frame below it, depth first in child order: each one's
    // updateOwnWorldMatrix. A walk along the tree, not a recursion, so a chain of any depth takes no stack.
    int updateWorldMatrix();
    // The frame's own world matrix from its parent's: world := local x parent's world (local alone for a root).
    virtual void updateOwnWorldMatrix();
    // The world matrix the frame pass would give this frame now: each frame from the root of its tree down to
    // this one takes its own from the one above, as any of them may have moved since the last pass. The
    // frames beside that way are left as they are.
    void updateWorldMatrixFromRoot();
    // Places every loose tree (see above), each root from its own placement alone, in the order they became
    // loose. The frame pass runs it beside the top task's updateWorldMatrix.
    static void updateLooseWorldMatrices();
    // Lets go of every child but the frame's own parts (those whose home frame it is), as its end would: each
    // goes back to its home frame (getHomeFrame), or becomes a loose root placed from its own placement alone.
    void letChildrenGo();
    // Where the frame goes when the frame it hangs under lets it go: null, a root of its own, unless it is part
    // of an owner it belongs under (a line's end, an effect's emitter).
    virtual CFrame* getHomeFrame();
    // True for a root whose tree the frame pass walks by itself (a task): it is never a loose root.
    virtual bool isPassRoot() const;
    // The application's logical screen size.
    virtual Kavro::Vector2D getViewSize();
    // The parent's view size, or the screen size for a root.
    virtual Kavro::Vector2D getParentViewSize();
    // (1, 1, 1) for a frame with a scale of its own, else its parent's (parentWorldScale). A frame whose own
    // world scale changes calls worldScalesChanged.
    virtual Kavro::Vector3D getWorldScale();
    // False for a frame whose world scale is its parent's, unless it knows that scale by itself right now.
    virtual bool hasOwnWorldScale() const;
    // A count of the changes that can change the world scale a frame takes from above: a frame's own world scale
    // changing, and a frame with children changing parent (setParent, or the parent's end). A frame that keeps
    // the scale it took from above may trust it while this count, and its own parent, stay as they were.
    static uint64_t worldScaleVersion();
    static void worldScalesChanged();
    // The services the frame reads: tasks and task objects hold theirs; a bare frame reads its parent's, and
    // a bare root has none.
    virtual Services* getServices() const;
    // The application's screen size as floats; without services, the 1280 x 720 screen games are made for.
    Kavro::Vector2D getScreenSize() const;

    // Leaves the old parent and joins the new one (null: becomes a root); never listed twice.
    void setParent(CFrame* newParent);
    // Leaves its parent and stands as a root that the frame pass places all the same, from its own placement
    // alone: a loose root, as a frame whose parent was destroyed.
    void standAlone();
    // Takes child off this frame's children when it is there; the child's own parent pointer is left as it is.
    void removeChild(CFrame* child);

    CFrame* getParent() const { return parent; }
    Children getChildren() const { return Children(*this); }
    // The frame after this one in a depth-first walk of top's tree, children in order; null at the walk's end.
    CFrame* nextInWalk(const CFrame* top) const;
    // True when other is this frame or hangs below it. Climbs from other and walks this frame's tree side by
    // side, so it costs the shorter of the two: a step or two to hang a new frame at the end of a long chain.
    bool isAtOrAbove(const CFrame* other) const;
    // The parent's world matrix; the identity for a root.
    Kavro::Matrix4x4 getParentWorldMatrix() const;

    // The frame's placement under its parent, which updateWorldMatrix multiplies by the parent's world;
    // the identity until set. Frames that work out their world matrix themselves (sprites, texts) never
    // set one, so it is kept only once set.
    const Kavro::Matrix4x4& getLocal() const;
    void setLocal(const Kavro::Matrix4x4& matrix);

    Kavro::Matrix4x4 world;

protected:
    // world := placement x parent's world (placement alone for a root).
    void placeUnderParent(const Kavro::Matrix4x4& placement);
    // For frames whose world scale is their parent's: the world scale of the nearest frame above that has
    // one of its own, (1, 1, 1) when none has. Found in a loop, so a chain of such frames takes no stack.
    Kavro::Vector3D parentWorldScale() const;

private:
    // What only some frames have: children, and a placement of their own. Made when the first child
    // joins or the placement is first set, and kept.
    struct Branch
    {
        Kavro::Matrix4x4 local;
        CFrame* firstChild = nullptr;
        CFrame* lastChild = nullptr;
    };
    Branch& editBranch();
    CFrame* firstChild() const { return branch ? branch->firstChild : nullptr; }
    bool isListedChild(const CFrame* child) const;
    // letChildrenGo, the frame's own parts too when partsToo (its end).
    void detachChildren(bool partsToo);
    // The list of loose roots.
    bool isLoose() const;
    void becomeLoose();
    void leaveLoose();
    static CFrame* firstLoose;
    static CFrame* lastLoose;

    // Right after the world matrix, where it fills the gap before the pointers.
    uint32_t childCount = 0;
    std::unique_ptr<Branch> branch;
    CFrame* parent = nullptr;
    CFrame* previousSibling = nullptr;
    CFrame* nextSibling = nullptr;
};

} // namespace Orvane
