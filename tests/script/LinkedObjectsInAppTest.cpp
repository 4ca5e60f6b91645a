// Objects linked to others, through the frame loop of a running application: whatever becomes of the object a
// child is linked to (let go, made again, or one that has no place in the task's tree), the frame's matrices
// pass goes on placing the child, so that its own moves show.

#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "particle/CLine.h"
#include "particle/CLinePoint.h"
#include "particle/CParticle.h"
#include "particle/CParticleEmitter.h"
#include "particle/Squirrel/SQLine.h"
#include "particle/Squirrel/SQParticle.h"

#include "support/DeepChain.h"

#include <kavro/Matrix4x4.h>

#include <stdexcept>
#include <string>
#include <string_view>

using namespace OrvaneTest;
using Orvane::CFrame;
using Orvane::CTask;

namespace
{

using FrameOf = CFrame* (*)(CTask& task, const std::string& name);

CFrame* objectFrame(CTask& task, const std::string& name)
{
    Orvane::CTaskObject* object = task.findTaskObject(name);
    return object ? object->getFrame() : nullptr;
}

CFrame* firstLineEnd(CTask& task, const std::string& name)
{
    auto* line = dynamic_cast<Orvane::Squirrel::SQLine*>(task.findTaskObject(name));
    return line ? line->getEngineObject()->getPoint(0) : nullptr;
}

CFrame* emitterOf(CTask& task, const std::string& name)
{
    auto* effect = dynamic_cast<Orvane::Squirrel::SQParticle*>(task.findTaskObject(name));
    return effect && effect->getEngineObject() ? effect->getEngineObject()->emitter : nullptr;
}

// A kind of object that can be linked. In the snippets {N} is the object's name (and the global that holds it),
// {P} the name it is linked to, {X} and {Y} where it is moved.
struct ChildKind
{
    const char* kind;
    const char* make;
    const char* link;
    const char* move;
    FrameOf placed; // the frame that is drawn where the link puts it
};

const ChildKind childKinds[] = {
    {"sprite", "::{N} <- SQSprite(\"{N}\"); {N}.createColor(8, 8, 0.0, 1.0, 0.0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame},
    {"text", "::{N} <- SQText(\"{N}\"); {N}.initialize(0);", "{N}.link(\"{P}\");", "{N}.move({X}, {Y}, 0, 0);",
     objectFrame},
    {"mask", "::{N} <- SQSpriteMask(\"{N}\"); {N}.createColor(8, 8, 1.0, 1.0, 1.0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame},
    {"render target", "::{N} <- SQSpriteRenderTarget(\"{N}\"); {N}.create(16, 16, 0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame},
    {"line end", "::{N} <- SQLine(\"{N}\"); {N}.create(2);", "{N}.link(0, \"{P}\");",
     "{N}.move(0, {X}, {Y}, 0, 0);", firstLineEnd},
    {"particle effect", "::{N} <- SQParticle(\"{N}\"); {N}.createFromTable(::effect, 0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0.0, 0, 0);", objectFrame},
    {"emitter", "::{N} <- SQParticle(\"{N}\"); {N}.createFromTable(::effect, 0);", "{N}.linkEmitter(\"{P}\");",
     "{N}.move({X}, {Y}, 0.0, 0, 0);", emitterOf},
    {"model", "::{N} <- SQModel(\"{N}\");", "{N}.link(\"{P}\");", "{N}.move({X}, {Y}, 0.0, 0, 0);", objectFrame},
    {"node", "::{N} <- SQNull3D(\"{N}\"); {N}.create();", "{N}.link(\"{P}\");", "{N}.move({X}, {Y}, 0.0, 0, 0);",
     objectFrame},
};

// What becomes of the object the child is linked to, P ({G} a third object's name).
struct ParentCase
{
    const char* kind;
    const char* make;  // makes P
    const char* event; // after the link and a frame or two
    // Let go or made again: the child stands on its own from then on, where the same object unlinked stands.
    bool standsAlone;
};

const ParentCase letGoAndRemade[] = {
    {"let go", "::{P} <- SQSprite(\"{P}\"); {P}.createColor(20, 20, 1.0, 0.0, 0.0); {P}.move(100.0, 50.0, 0, 0);",
     "::{P} = null; collectgarbage();", true},
    {"made again", "::{P} <- SQSprite(\"{P}\"); {P}.createColor(20, 20, 1.0, 0.0, 0.0); {P}.move(100.0, 50.0, 0, 0);",
     "{P}.createColor(20, 20, 1.0, 0.0, 0.0); {P}.move(300.0, 200.0, 0, 0);", true},
    // Its parent stays, placed from its own move once its grandparent is gone.
    {"its grandparent let go",
     "::{G} <- SQSprite(\"{G}\"); {G}.createColor(30, 30, 0.0, 0.0, 1.0); {G}.move(60.0, 30.0, 0, 0);"
     "::{P} <- SQSprite(\"{P}\"); {P}.createColor(20, 20, 1.0, 0.0, 0.0); {P}.link(\"{G}\");"
     "{P}.move(100.0, 50.0, 0, 0);",
     "::{G} = null; collectgarbage(); {P}.move(150.0, 70.0, 0, 0);", false},
    // A node not made yet has no place in the task's tree; it is placed all the same, and moves its children.
    {"outside the tree, moving", "::{P} <- SQNull3D(\"{P}\"); {P}.move(5.0, 6.0, 0.0, 0, 0);",
     "{P}.move(30.0, 40.0, 0.0, 0, 0);", false},
};

// Parents whose creation methods make their engine object again, and objects with no place in the task's tree.
const ParentCase parentKinds[] = {
    {"sprite made again with a picture that fails", "::{P} <- SQSprite(\"{P}\"); {P}.createColor(20, 20, 1.0, 0.0, 0.0);",
     "{P}.create(\"image/none.png\", -1, 0, 0, 0);", true},
    {"mask made again", "::{P} <- SQSpriteMask(\"{P}\"); {P}.createColor(20, 20, 1.0, 1.0, 1.0);",
     "{P}.createColor(20, 20, 1.0, 1.0, 1.0);", true},
    {"render target made again", "::{P} <- SQSpriteRenderTarget(\"{P}\"); {P}.create(32, 32, 0);",
     "{P}.create(32, 32, 0);", true},
    {"text initialised again", "::{P} <- SQText(\"{P}\"); {P}.initialize(0); {P}.move(40.0, 30.0, 0, 0);",
     "{P}.initialize(0);", true},
    {"line made again", "::{P} <- SQLine(\"{P}\"); {P}.create(2);", "{P}.create(2);", true},
    {"particle effect made again", "::{P} <- SQParticle(\"{P}\"); {P}.createFromTable(::effect, 0);",
     "{P}.createFromTable(::effect, 0);", true},
    {"an object that draws nothing", "::{P} <- SQAction1D(\"{P}\");", "", false},
    {"a file object", "::{P} <- SQFile(\"{P}\");", "", false},
    {"a sprite not made yet", "::{P} <- SQSprite(\"{P}\");", "", false},
    {"a text not initialised yet", "::{P} <- SQText(\"{P}\");", "", false},
    {"a line not made yet", "::{P} <- SQLine(\"{P}\");", "", false},
    {"a render target not made yet", "::{P} <- SQSpriteRenderTarget(\"{P}\");", "", false},
    {"a displacement map", "::{P} <- SQDisplacementMap(\"{P}\"); {P}.create(1.0, 1.0);", "", false},
    {"a shade mask", "::{P} <- SQShadeMask(\"{P}\"); {P}.create();", "", false},
};

template <typename Row, size_t N> const Row& rowNamed(const Row (&rows)[N], std::string_view name)
{
    for (const Row& row : rows)
        if (name == row.kind)
            return row;
    throw std::invalid_argument(std::string(name));
}

std::string fill(std::string text, std::initializer_list<std::pair<const char*, std::string>> values)
{
    for (const auto& [key, value] : values)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, std::string(key).size(), value);
    return text;
}

class LinkedObjectsInAppTest : public ScriptedAppTest
{
protected:
    void SetUp() override
    {
        start("::effect <- { is_use_particle = 1, texture_count = 1, texture_use_count = 1,"
              "  texture_filename_list = [\"image/dot.png\"],"
              "  occur = { particle_num = { num = 4 }, patturn = 1 }, location = { use_bounding_point = 1 } };\n"
              "while (true) Suspend();\n");
        ASSERT_EQ(frame(16), 0);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(frame(16), 0);
    }
    CTask& task() { return *app->getTopTask(); }

    // Child C{I} of its kind linked to P{I}, beside its twin R{I} that nothing links, through the case; then both
    // are moved alike, and the frame loop must have placed the child where its chain of parents puts it now (and,
    // when it stands alone, where its twin stands).
    void check(const ChildKind& child, const ParentCase& parent, int index)
    {
        SCOPED_TRACE(std::string(child.kind) + ", its parent " + parent.kind);
        const std::string i = std::to_string(index);
        const std::string c = "C" + i, r = "R" + i, p = "P" + i, g = "G" + i;
        auto snippet = [&](const char* text, const std::string& name, const char* x = "", const char* y = "") {
            return fill(text, {{"{N}", name}, {"{P}", p}, {"{G}", g}, {"{X}", x}, {"{Y}", y}});
        };
        ASSERT_EQ(run(snippet(parent.make, p)), "");
        ASSERT_EQ(run(snippet(child.make, c) + snippet(child.make, r) + snippet(child.link, c)), "");
        frames(2);
        ASSERT_EQ(run(snippet(parent.event, p)), "");
        frames(2);
        ASSERT_EQ(run(snippet(child.move, c, "40.0", "25.0") + snippet(child.move, r, "40.0", "25.0")), "");
        frames(3);

        CFrame* placed = child.placed(task(), c);
        CFrame* twin = child.placed(task(), r);
        ASSERT_NE(placed, nullptr);
        ASSERT_NE(twin, nullptr);
        const std::string drawn = MatrixBits(placed->world);
        if (parent.standsAlone)
        {
            EXPECT_EQ(drawn, MatrixBits(twin->world));
        }
        EXPECT_EQ(drawn, MatrixBits(placedAfresh(*placed)));
        ASSERT_EQ(run(fill("::{C} = null; ::{R} = null; ::{P} <- null; ::{G} <- null; collectgarbage();",
                           {{"{C}", c}, {"{R}", r}, {"{P}", p}, {"{G}", g}})),
                  "");
    }

    // Where the frame's chain of parents puts it now: its root's tree placed afresh.
    static Kavro::Matrix4x4 placedAfresh(CFrame& frame)
    {
        CFrame* root = &frame;
        while (root->getParent())
            root = root->getParent();
        root->updateWorldMatrix();
        return frame.world;
    }
};

} // namespace

TEST_F(LinkedObjectsInAppTest, ChildrenOfEveryKindArePlacedWhenTheirParentIsLetGoMadeAgainOrOutsideTheTree)
{
    int index = 0;
    for (const ChildKind& child : childKinds)
        for (const ParentCase& parent : letGoAndRemade)
            check(child, parent, index++);
}

TEST_F(LinkedObjectsInAppTest, ASpriteIsPlacedWhateverItIsLinkedTo)
{
    int index = 0;
    for (const ParentCase& parent : parentKinds)
        check(rowNamed(childKinds, "sprite"), parent, index++);
}

// Particles are born where the emitter is: one whose effect is made again goes back to its own effect.
TEST_F(LinkedObjectsInAppTest, AnEmitterLinkedToAnEffectMadeAgainGoesBackToItsOwnEffect)
{
    check(rowNamed(childKinds, "emitter"), rowNamed(parentKinds, "particle effect made again"), 0);
}

// A text drawn before initialize gives it a parent is placed all the same, where its move puts it, as one that
// was initialised.
TEST_F(LinkedObjectsInAppTest, ATextDrawnBeforeInitializeIsPlacedWhereItMoves)
{
    ASSERT_EQ(run("::t <- SQText(\"t\"); ::t.create(\"HH\"); ::u <- SQText(\"u\"); ::u.initialize(0); ::u.create(\"HH\");"),
              "");
    frames(2);
    ASSERT_EQ(run("::t.move(40.0, 25.0, 0, 0); ::u.move(40.0, 25.0, 0, 0);"), "");
    frames(3);
    CFrame* text = objectFrame(task(), "t");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParent(), nullptr);
    EXPECT_EQ(MatrixBits(text->world), MatrixBits(objectFrame(task(), "u")->world));
}
