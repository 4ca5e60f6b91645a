#include "core/CFrame.h"
#include "core/CRenderingTaskObject.h"

#include "core/TaskObjectLinks.h"

#include "support/DeepChain.h"
#include "support/FakeTaskObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::FakeRenderTarget;
using OrvaneTest::TaskTestApp;
using OrvaneTest::TestTask;

namespace
{
std::vector<CFrame*> childrenOf(const CFrame& frame)
{
    const CFrame::Children children = frame.getChildren();
    return {children.begin(), children.end()};
}

// A frame that writes its name into a shared list each time it is placed.
class PlacedFrame : public CFrame
{
public:
    PlacedFrame(std::vector<std::string>& placed, const std::string& name, CFrame* parent)
        : CFrame(name, parent), placed(placed)
    {
    }
    void updateOwnWorldMatrix() override
    {
        placed.push_back(getName());
        CFrame::updateOwnWorldMatrix();
    }

private:
    std::vector<std::string>& placed;
};
} // namespace

TEST(CFrame, AttachingTwiceToTheSameParentKeepsOneEntry)
{
    CFrame parent("parent");
    CFrame a("a", &parent), b("b", &parent);
    a.setParent(&parent);
    // Left and joined again: one entry, now at the end.
    EXPECT_EQ(childrenOf(parent), (std::vector<CFrame*>{&b, &a}));

    CFrame other("other");
    a.setParent(&other);
    EXPECT_EQ(childrenOf(parent), (std::vector<CFrame*>{&b}));
    EXPECT_EQ(childrenOf(other), (std::vector<CFrame*>{&a}));
    EXPECT_EQ(a.getParent(), &other);

    a.setParent(nullptr);
    EXPECT_TRUE(other.getChildren().empty());
    EXPECT_EQ(a.getParent(), nullptr);
}

// Children leave from the front, the middle and the back; the rest keep the order in which they joined,
// and one taken off by removeChild is neither listed nor taken off twice.
TEST(CFrame, ChildrenLeaveFromAnyPlaceInOrder)
{
    const struct
    {
        const char* name;
        int leaving;
        std::vector<int> left;
    } cases[] = {{"first", 0, {1, 2, 3}}, {"middle", 2, {0, 1, 3}}, {"last", 3, {0, 1, 2}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFrame parent("parent");
        CFrame a("a", &parent), b("b", &parent), d("d", &parent), e("e", &parent);
        CFrame* joined[] = {&a, &b, &d, &e};
        joined[c.leaving]->setParent(nullptr);
        std::vector<CFrame*> expected;
        for (int i : c.left)
            expected.push_back(joined[i]);
        EXPECT_EQ(childrenOf(parent), expected);
        EXPECT_EQ(parent.getChildren().size(), 3u);

        parent.removeChild(expected[1]);
        parent.removeChild(expected[1]);
        parent.removeChild(joined[c.leaving]);
        EXPECT_EQ(childrenOf(parent), (std::vector<CFrame*>{expected[0], expected[2]}));
        EXPECT_EQ(parent.getChildren().size(), 2u);
        // Joining again lists it once, at the end.
        expected[1]->setParent(&parent);
        EXPECT_EQ(childrenOf(parent), (std::vector<CFrame*>{expected[0], expected[2], expected[1]}));
    }
}

TEST(CFrame, DestroyedParentLeavesItsChildrenRootless)
{
    auto* parent = new CFrame("parent");
    CFrame child("child", parent), grandChild("grand", &child);
    parent->setLocal(Kavro::Matrix4x4::GetTranslation(100, 0, 0));
    child.setLocal(Kavro::Matrix4x4::GetTranslation(0, 5, 0));
    parent->updateWorldMatrix();
    EXPECT_FLOAT_EQ(child.world._41, 100.0f);

    parent->release();
    EXPECT_EQ(child.getParent(), nullptr);
    EXPECT_EQ(grandChild.getParent(), &child);
    child.updateWorldMatrix();
    EXPECT_EQ(child.world, child.getLocal());
    EXPECT_EQ(grandChild.world, child.getLocal());
}

TEST(CFrame, DestroyedChildLeavesItsParent)
{
    CFrame parent("parent");
    auto* child = new CFrame("child", &parent);
    CFrame sibling("sibling", &parent);
    child->release();
    EXPECT_EQ(childrenOf(parent), (std::vector<CFrame*>{&sibling}));
}

TEST(CFrame, WorldMatricesDownAThreeLevelTree)
{
    CFrame root("root");
    CFrame middle("middle", &root);
    CFrame leaf("leaf", &middle);
    CFrame leafSibling("leaf2", &middle);
    root.setLocal(Kavro::Matrix4x4::GetTranslation(10, 20, 0));
    middle.setLocal(Kavro::Matrix4x4::GetScaling(2, 2, 1));
    leaf.setLocal(Kavro::Matrix4x4::GetTranslation(1, 0, 0));
    leafSibling.setLocal(Kavro::Matrix4x4::GetRotationZ(90));

    EXPECT_EQ(root.updateWorldMatrix(), 0);

    // Row vectors: local on the left, so a leaf point is moved, then scaled, then moved again.
    const Kavro::Vector3D p = leaf.world.TransformPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
    EXPECT_EQ(middle.world, middle.getLocal() * root.getLocal());
    EXPECT_EQ(leafSibling.world, leafSibling.getLocal() * middle.getLocal() * root.getLocal());
    EXPECT_EQ(leaf.getParentWorldMatrix(), middle.world);
    EXPECT_EQ(root.getParentWorldMatrix(), Kavro::Matrix4x4());
}

TEST(CFrame, AnUnplacedFrameSitsWhereItsParentIs)
{
    CFrame root("root");
    CFrame child("child", &root);
    // A negative zero and a fraction: the child's world is worked out through the identity, bit for bit.
    root.setLocal(Kavro::Matrix4x4::GetRotationZ(30) * Kavro::Matrix4x4::GetTranslation(-0.0f, 0.1f, -3.0f));
    EXPECT_EQ(child.getLocal(), Kavro::Matrix4x4());
    root.updateWorldMatrix();
    const Kavro::Matrix4x4 expected = Kavro::Matrix4x4() * root.world;
    EXPECT_EQ(std::memcmp(&child.world, &expected, sizeof(Kavro::Matrix4x4)), 0);

    child.setLocal(Kavro::Matrix4x4::GetTranslation(1, 0, 0));
    child.setLocal(Kavro::Matrix4x4::GetTranslation(0, 2, 0));
    root.updateWorldMatrix();
    EXPECT_EQ(child.world, Kavro::Matrix4x4::GetTranslation(0, 2, 0) * root.world);
}

TEST(CFrame, DrawablesWithoutASceneObjectShareOneHandleThatCountingNeverDeletes)
{
    CRenderingTaskObject a(nullptr, "a"), b(nullptr, "b");
    ISceneObject* handle = a.getSceneObject();
    ASSERT_EQ(handle, b.getSceneObject());
    handle->addRef();
    handle->release();
    handle->release();
    EXPECT_EQ(handle->isValid(), 0);
    EXPECT_EQ(b.getSceneObject()->isVisible(), 0);
}

TEST(CFrame, ViewSizesFollowTheScreenAndTheSurface)
{
    TaskTestApp t;
    CFrame lone("lone");
    EXPECT_EQ(lone.getViewSize(), Kavro::Vector2D(1280, 720));
    EXPECT_EQ(lone.getParentViewSize(), Kavro::Vector2D(1280, 720));
    EXPECT_EQ(lone.getWorldScale(), Kavro::Vector3D(1, 1, 1));

    OrvaneTest::CallLog log;
    auto* task = t.push(new TestTask(log, "T"));
    task->initialize();
    auto* surfaceTexture = new OrvaneTest::FakeTexture("suf://a", 256, 128, 2);
    auto* target = new FakeRenderTarget(t.app, log, "target", surfaceTexture);
    auto* textureless = new FakeRenderTarget(t.app, log, "textureless");
    auto* drawable = new OrvaneTest::RecordingDrawable(t.app, log, "sprite");

    EXPECT_EQ(drawable->getViewSize(), Kavro::Vector2D(1280, 720));
    drawable->setSurface(target);
    EXPECT_EQ(drawable->getViewSize(), Kavro::Vector2D(256, 128));
    // Its parent is the task, a root: the parent view is its own surface's size.
    EXPECT_EQ(drawable->getParentViewSize(), Kavro::Vector2D(256, 128));
    drawable->setSurface(textureless);
    EXPECT_EQ(drawable->getViewSize(), Kavro::Vector2D(1280, 720));

    // Under a parent that has a parent: that parent's view size.
    auto* holder = new OrvaneTest::RecordingDrawable(t.app, log, "holder");
    holder->setSurface(target);
    drawable->setParent(holder);
    EXPECT_EQ(drawable->getParentViewSize(), Kavro::Vector2D(256, 128));

    drawable->release();
    holder->release();
    textureless->release();
    target->release();
    surfaceTexture->release();
}

// The walk places a parent before its children, children in the order they joined, and stays inside the tree
// it started from; it takes no stack for a level, so a chain of links of any depth is placed, linked, refused
// where it would close into a loop, and freed.
TEST(CFrame, TheWalkGoesDepthFirstInChildOrderAndTakesNoStackForALevel)
{
    std::vector<std::string> placed;
    PlacedFrame root(placed, "root", nullptr);
    PlacedFrame a(placed, "a", &root), b(placed, "b", &root);
    PlacedFrame a1(placed, "a1", &a), a2(placed, "a2", &a), b1(placed, "b1", &b);
    PlacedFrame a21(placed, "a21", &a2);
    a1.setParent(&a); // joined again: now after a2
    root.updateWorldMatrix();
    EXPECT_EQ(placed, (std::vector<std::string>{"root", "a", "a2", "a21", "a1", "b", "b1"}));
    placed.clear();
    a.updateWorldMatrix(); // not its sibling b
    EXPECT_EQ(placed, (std::vector<std::string>{"a", "a2", "a21", "a1"}));
    placed.clear();
    a21.updateWorldMatrix();
    EXPECT_EQ(placed, (std::vector<std::string>{"a21"}));

    // Each link one pixel further along x: the last one lands on a whole number, exactly.
    const size_t levels = 100000;
    CFrame top("top");
    top.setLocal(Kavro::Matrix4x4::GetTranslation(0.5f, -2.0f, 0.0f));
    std::vector<std::unique_ptr<CFrame>> frames;
    std::vector<CFrame*> chain;
    for (size_t i = 0; i < levels; ++i)
    {
        frames.push_back(std::make_unique<CFrame>());
        frames.back()->setLocal(Kavro::Matrix4x4::GetTranslation(1.0f, 0.0f, 0.0f));
        chain.push_back(frames.back().get());
    }
    OrvaneTest::LinkChain(&top, chain);
    OrvaneTest::RunOnSmallStack(levels, [&] {
        EXPECT_EQ(top.updateWorldMatrix(), 0);
        EXPECT_EQ(chain.back()->world.GetPosition(), Kavro::Vector3D(100000.5f, -2.0f, 0.0f));
        EXPECT_EQ(chain[49999]->world.GetPosition(), Kavro::Vector3D(50000.5f, -2.0f, 0.0f));
        // The head, or a link in the middle, under a link below it would close a loop.
        EXPECT_EQ(LinkFrame(*chain.front(), chain.back()), -1);
        EXPECT_EQ(LinkFrame(*chain[50000], chain.back()), -1);
        EXPECT_EQ(LinkFrame(*chain.front(), chain[49999]), -1);
        EXPECT_EQ(chain.front()->getParent(), &top);
        // The end under the head: the rest of the chain stays where it is.
        EXPECT_EQ(LinkFrame(*chain.back(), chain.front()), 0);
        EXPECT_EQ(chain.back()->world.GetPosition(), Kavro::Vector3D(2.5f, -2.0f, 0.0f));
        EXPECT_EQ(chain[99998]->world.GetPosition(), Kavro::Vector3D(99999.5f, -2.0f, 0.0f));
        // Freed from the top, each link leaves the next one a root; then from the middle outwards.
        frames[0].reset();
        EXPECT_EQ(chain[1]->getParent(), nullptr);
        EXPECT_TRUE(top.getChildren().empty());
        frames[50000].reset();
        frames.clear();
    });
}
