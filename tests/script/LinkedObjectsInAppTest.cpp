// Objects linked to others, through the frame loop of a running application: whatever becomes of the object a
// child is linked to (let go, made again, or one that has no place in the task's tree), the frame's matrices
// pass goes on placing the child, so that its own moves show; and what hangs below that child is drawn following
// it, at every depth, as the same objects are drawn when nothing ever disturbed them.

#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "particle/CLine.h"
#include "particle/CLinePoint.h"
#include "particle/CParticle.h"
#include "particle/CParticleEmitter.h"
#include "particle/Squirrel/SQLine.h"
#include "particle/Squirrel/SQParticle.h"
#include "sprite/Squirrel/SQSprite.h"
#include "text/CText.h"
#include "sprite/CSpriteList.h"
#include "text/Squirrel/SQText.h"

#include "TextTestFixture.h"

#include "support/DeepChain.h"
#include "support/Fake3D.h"
#include "support/FakeRender.h"

#include <kavro/Matrix4x4.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// What the library was handed to draw an object with, as text: the world matrix of the frame that is drawn where
// the link puts it, and the quads, lines or scene object the object draws through, with the number of frames it
// was drawn in. Objects that draw through nothing of their own (a node, a model without a file, an emitter, whose
// particles are born where it stands) answer their world matrix alone.
using DrawnBy = std::string (*)(CTask& task, const std::string& name);

std::string vectorBits(const Kavro::Vector4D& v)
{
    char text[64];
    std::snprintf(text, sizeof text, " (%a %a %a %a)", v.x, v.y, v.z, v.w);
    return text;
}

std::string quadsDrawn(Kavro::IQuad* quad)
{
    auto* recorded = dynamic_cast<RecordingSpriteQuad*>(quad);
    if (!recorded)
        return " no quad";
    std::string text = " drawn " + std::to_string(recorded->drawnLists.size()) + " times:";
    for (const RecordingSpriteQuad::Quad& drawn : recorded->drawnLists.empty() ? recorded->quads
                                                                                : recorded->drawnLists.back())
        text.append(" ").append(MatrixBits(drawn.matrix));
    return text;
}

template <class Binding> auto* engineOf(CTask& task, const std::string& name)
{
    auto* binding = dynamic_cast<Binding*>(task.findTaskObject(name));
    return binding ? binding->getEngineObject() : nullptr;
}

std::string frameDrawn(CTask& task, const std::string& name)
{
    CFrame* frame = objectFrame(task, name);
    return frame ? MatrixBits(frame->world) : "none";
}

std::string spriteDrawn(CTask& task, const std::string& name)
{
    Orvane::CSprite* sprite = engineOf<Orvane::Squirrel::SQSprite>(task, name);
    if (!sprite)
        return "none";
    return MatrixBits(sprite->world) +
           quadsDrawn(sprite->sceneSprite ? static_cast<Kavro::IQuad*>(sprite->sceneSprite) : sprite->colorSprite);
}

std::string textDrawn(CTask& task, const std::string& name)
{
    Orvane::CText* text = engineOf<Orvane::Squirrel::SQText>(task, name);
    if (!text)
        return "none";
    std::string drawn = MatrixBits(text->world);
    for (Orvane::CSpriteList* list : text->glyphSprites)
        drawn += quadsDrawn(list->sceneSprite);
    return drawn;
}

std::string lineEndDrawn(CTask& task, const std::string& name)
{
    Orvane::CLine* line = engineOf<Orvane::Squirrel::SQLine>(task, name);
    auto* lines = line ? dynamic_cast<RecordingLineList*>(line->getLineObject()) : nullptr;
    if (!lines)
        return "none";
    std::string drawn = MatrixBits(line->getPoint(0)->world) + " drawn " + std::to_string(lines->renders) + " times:";
    for (const RecordingLineList::Line& each : lines->lines)
        drawn.append(" ").append(MatrixBits(each.matrix)).append(vectorBits(each.from)).append(vectorBits(each.to));
    return drawn;
}

std::string effectDrawn(CTask& task, const std::string& name)
{
    Orvane::CParticle* effect = engineOf<Orvane::Squirrel::SQParticle>(task, name);
    if (!effect || effect->sceneObjects.empty())
        return "none";
    auto* object = dynamic_cast<RecordingParticleSceneObject*>(effect->sceneObjects[0]);
    return MatrixBits(effect->world) + (object ? " drawn at " + MatrixBits(object->world) : " no scene object");
}

std::string emitterDrawn(CTask& task, const std::string& name)
{
    CFrame* emitter = emitterOf(task, name);
    return emitter ? MatrixBits(emitter->world) : "none";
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
    DrawnBy drawn;
    // Placed on the screen, measured from the corner of what it hangs under (not in the 3D scene).
    bool flat;
};

const ChildKind childKinds[] = {
    {"sprite", "::{N} <- SQSprite(\"{N}\"); {N}.createColor(8, 8, 0.0, 1.0, 0.0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame, spriteDrawn, true},
    {"text", "::{N} <- SQText(\"{N}\"); {N}.initialize(0); {N}.setFont(\"base\"); {N}.create(\"HH\");", "{N}.link(\"{P}\");", "{N}.move({X}, {Y}, 0, 0);",
     objectFrame, textDrawn, true},
    {"mask", "::{N} <- SQSpriteMask(\"{N}\"); {N}.createColor(8, 8, 1.0, 1.0, 1.0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame, spriteDrawn, true},
    {"render target", "::{N} <- SQSpriteRenderTarget(\"{N}\"); {N}.create(16, 16, 0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0, 0);", objectFrame, spriteDrawn, true},
    {"line end", "::{N} <- SQLine(\"{N}\"); {N}.create(2);", "{N}.link(0, \"{P}\");",
     "{N}.move(0, {X}, {Y}, 0, 0);", firstLineEnd, lineEndDrawn, true},
    {"particle effect", "::{N} <- SQParticle(\"{N}\"); {N}.createFromTable(::effect, 0);", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0.0, 0, 0);", objectFrame, effectDrawn, false},
    {"emitter", "::{N} <- SQParticle(\"{N}\"); {N}.createFromTable(::effect, 0);", "{N}.linkEmitter(\"{P}\");",
     "{N}.move({X}, {Y}, 0.0, 0, 0);", emitterOf, emitterDrawn, false},
    {"model", "::{N} <- SQModel(\"{N}\"); {N}.loadModel(\"m.mdl\");", "{N}.link(\"{P}\");",
     "{N}.move({X}, {Y}, 0.0, 0, 0);", objectFrame, frameDrawn, false},
    {"node", "::{N} <- SQNull3D(\"{N}\"); {N}.create();", "{N}.link(\"{P}\");", "{N}.move({X}, {Y}, 0.0, 0, 0);",
     objectFrame, frameDrawn, false},
};

// What becomes of the object the child is linked to, P ({G} a third object's name).
struct ParentCase
{
    const char* kind;
    const char* make;  // makes P
    const char* event; // after the link and a frame or two
    // Let go or made again, or an object that never moves: the child stands on its own from then on, where the
    // same object unlinked stands.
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
    {"an object that draws nothing", "::{P} <- SQAction1D(\"{P}\");", "", true},
    {"a file object", "::{P} <- SQFile(\"{P}\");", "", true},
    {"a sprite not made yet", "::{P} <- SQSprite(\"{P}\");", "", false},
    {"a text not initialised yet", "::{P} <- SQText(\"{P}\");", "", false},
    {"a line not made yet", "::{P} <- SQLine(\"{P}\");", "", false},
    {"a render target not made yet", "::{P} <- SQSpriteRenderTarget(\"{P}\");", "", false},
    {"a displacement map", "::{P} <- SQDisplacementMap(\"{P}\"); {P}.create(1.0, 1.0);", "", true},
    {"a shade mask", "::{P} <- SQShadeMask(\"{P}\"); {P}.create();", "", true},
    {"a bone", "::{G} <- SQModel(\"{G}\"); {G}.loadModel(\"boned.mdl\"); {G}.move(70.0, 20.0, 0.0, 0, 0);"
     "::{P} <- SQBone(\"{P}\"); {P}.create(\"{G}\", \"head\");", "{G}.move(120.0, 90.0, 0.0, 0, 0);", true},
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

// What happens to the object at the top of a chain of linked objects ({T}, made by makeTop), after which the
// chain's second object stands on its own: let go, or made again by one of the create methods (a failing one
// too). Null event: the second object is linked to "" instead. An event whose objects follow stands for what
// the chain's second object follows; the twin chain it is measured against then hangs under an object that
// was that way from the start.
struct ChainEvent
{
    const char* kind;
    const char* makeTop;
    const char* event;
    bool follows = false;
};

const char* const spriteTop =
    "::{T} <- SQSprite(\"{T}\"); {T}.createColor(30, 30, 0.0, 0.0, 1.0); {T}.move(60.0, 30.0, 0, 0);";
const char* const maskTop =
    "::{T} <- SQSpriteMask(\"{T}\"); {T}.createColor(30, 30, 1.0, 1.0, 1.0); {T}.move(60.0, 30.0, 0, 0);";
const char* const effectTop = "::{T} <- SQParticle(\"{T}\"); {T}.createFromTable(::effect, 0);"
                              "{T}.move(60.0, 30.0, 0.0, 0, 0);";

const ChainEvent standingAloneEvents[] = {
    {"let go", spriteTop, "::{T} = null; collectgarbage();"},
    {"SQSprite.create", spriteTop, "{T}.create(\"image/dot.png\", -1, 0, 0, 0);"},
    {"SQSprite.create that fails", spriteTop, "{T}.create(\"image/none.png\", -1, 0, 0, 0);"},
    {"SQSprite.createColor", spriteTop, "{T}.createColor(30, 30, 0.0, 0.0, 1.0);"},
    {"SQSprite.createSubresource", spriteTop, "{T}.createSubresource(\"image/dot.png\", -1, 0, 0, 0);"},
    {"SQSprite.createScreen", spriteTop, "{T}.createScreen(-1, 0, 0, 0);"},
    {"SQSprite.createScene", spriteTop, "{T}.createScene(-1, 0, 0, 0);"},
    {"SQSprite.createMovie", spriteTop, "{T}.createMovie(\"movie/intro.ogv\", 0);"},
    {"SQSpriteMask.create", maskTop, "{T}.create(\"image/dot.png\", -1, 0, 0, 0);"},
    {"SQSpriteMask.createColor", maskTop, "{T}.createColor(30, 30, 1.0, 1.0, 1.0);"},
    {"SQSpriteMask.createMovie", maskTop, "{T}.createMovie(\"movie/intro.ogv\", 0);"},
    {"SQSpriteRenderTarget.create",
     "::{T} <- SQSpriteRenderTarget(\"{T}\"); {T}.create(32, 32, 0); {T}.move(60.0, 30.0, 0, 0);",
     "{T}.create(32, 32, 0);"},
    {"SQText.initialize", "::{T} <- SQText(\"{T}\"); {T}.initialize(0); {T}.move(60.0, 30.0, 0, 0);",
     "{T}.initialize(0);"},
    {"SQLine.create", "::{T} <- SQLine(\"{T}\"); {T}.create(2);", "{T}.create(2);"},
    {"SQParticle.create", effectTop, "{T}.create(\"particle/none.txt\", 0);"},
    {"SQParticle.createFromTable", effectTop, "{T}.createFromTable(::effect, 0);"},
    {"link(\"\") of the second object", spriteTop, nullptr},
};

// What a linked object follows ({T}o is a second object the top one is linked to).
const ChainEvent followingEvents[] = {
    {"moves", spriteTop, "{T}.move(300.0, 200.0, 0, 0);", true},
    {"turns", spriteTop, "{T}.rotate(0.0, 0.0, 90.0, 0, 0);", true},
    {"scales", spriteTop, "{T}.scale(2.0, 0.5, 0, 0);", true},
    {"is hidden", spriteTop, "{T}.setErase(1);", true},
    {"is linked elsewhere",
     "::{T}o <- SQSprite(\"{T}o\"); {T}o.createColor(10, 10, 1.0, 1.0, 0.0); {T}o.move(200.0, 100.0, 0, 0);"
     "::{T} <- SQSprite(\"{T}\"); {T}.createColor(30, 30, 0.0, 0.0, 1.0); {T}.move(60.0, 30.0, 0, 0);",
     "{T}.link(\"{T}o\");", true},
    {"loads another model", "::{T} <- SQModel(\"{T}\"); {T}.loadModel(\"m.mdl\"); {T}.move(60.0, 30.0, 0.0, 0, 0);",
     "{T}.loadModel(\"n.mdl\");", true},
    {"a node made", "::{T} <- SQNull3D(\"{T}\"); {T}.move(60.0, 30.0, 0.0, 0, 0);", "{T}.create();", true},
};

// An object not made yet, {P} (and a second one of its kind, {Q}); its moves ({X}, {Y}), its link to another object
// ({G}; none for a line, which links only its ends) and its create. Its stand-in is the object itself where its
// moves count (a text before initialize, a node before create), and then a link to it goes on after a create that
// keeps its children (a node's).
struct NotMadeParent
{
    const char* kind;
    const char* make;
    const char* move;
    const char* link;
    const char* create;
    bool movesCount;
    bool createKeepsChildren;
};

const NotMadeParent notMadeParents[] = {
    {"sprite", "::{P} <- SQSprite(\"{P}\");", "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");",
     "{P}.createColor(20, 20, 1.0, 0.0, 0.0);", false, false},
    {"mask", "::{P} <- SQSpriteMask(\"{P}\");", "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");",
     "{P}.createColor(20, 20, 1.0, 1.0, 1.0);", false, false},
    {"render target", "::{P} <- SQSpriteRenderTarget(\"{P}\");", "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");",
     "{P}.create(32, 32, 0);", false, false},
    {"line", "::{P} <- SQLine(\"{P}\");", "", "", "{P}.create(2);", false, false},
    {"particle effect", "::{P} <- SQParticle(\"{P}\");", "{P}.move({X}, {Y}, 0.0, 0, 0);", "{P}.link(\"{G}\");",
     "{P}.createFromTable(::effect, 0);", false, false},
    {"sprite whose create failed", "::{P} <- SQSprite(\"{P}\"); {P}.create(\"image/none.png\", -1, 0, 0, 0);",
     "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");", "{P}.createColor(20, 20, 1.0, 0.0, 0.0);", false, false},
    {"mask whose create failed", "::{P} <- SQSpriteMask(\"{P}\"); {P}.create(\"image/none.png\", -1, 0, 0, 0);",
     "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");", "{P}.createColor(20, 20, 1.0, 1.0, 1.0);", false, false},
    {"render target whose create failed", "::{P} <- SQSpriteRenderTarget(\"{P}\"); {P}.create(0, 10, 0);",
     "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");", "{P}.create(32, 32, 0);", false, false},
    {"particle effect whose create failed", "::{P} <- SQParticle(\"{P}\"); {P}.create(\"particle/none.txt\", 0);",
     "{P}.move({X}, {Y}, 0.0, 0, 0);", "{P}.link(\"{G}\");", "{P}.createFromTable(::effect, 0);", false, false},
    {"text", "::{P} <- SQText(\"{P}\");", "{P}.move({X}, {Y}, 0, 0);", "{P}.link(\"{G}\");", "{P}.initialize(0);",
     true, false},
    {"node", "::{P} <- SQNull3D(\"{P}\");", "{P}.move({X}, {Y}, 0.0, 0, 0);", "{P}.link(\"{G}\");", "{P}.create();",
     true, true},
};

// The models the model rows load, kept until the application is gone: a base of the fixture, so made before it
// and ended after it.
struct ModelFiles
{
    ModelFiles() : fake(log)
    {
        fake.models["m.mdl"] = FakeModelSpec();
        fake.models["n.mdl"] = FakeModelSpec();
        FakeModelSpec boned;
        boned.frames.push_back({"head", Kavro::Matrix4x4::GetTranslation(30.0f, 40.0f, 0.0f),
                                Kavro::Matrix4x4::GetTranslation(30.0f, 40.0f, 0.0f), Kavro::Matrix4x4(), {}});
        fake.models["boned.mdl"] = boned;
    }
    CallLog log;
    Fake3D fake;
};

class LinkedObjectsInAppTest : private ModelFiles, public ScriptedAppTest
{
protected:
    void SetUp() override
    {
        // The game's own main task, with the back surface every object that names no surface is drawn into.
        engineMainTask = true;
        core->attach(fake);
        // The picture the creates that fail name.
        core->render->missingTextures.push_back("image/none.png");
        start("::effect <- { is_use_particle = 1, texture_count = 1, texture_use_count = 1,"
              "  texture_filename_list = [\"image/dot.png\"],"
              "  occur = { particle_num = { num = 4 }, patturn = 1 }, location = { use_bounding_point = 1 } };\n"
              "while (true) Suspend();\n");
        ASSERT_EQ(frame(16), 0);
        if (!app->fontPool)
            app->fontPool = new Orvane::CFontPool(app);
        // Kept while a particle effect made lets go of the fonts no text uses.
        auto* font = new FixtureFont(12, 24, 24);
        font->autoRelease = 0;
        app->fontPool->fonts["base"] = font;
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

    // A chain of depth objects linked one below the other under the top object of the event, the last of the
    // child's kind and those between sprites, beside its twin, which nothing above disturbs: its second object
    // stands on its own from the start, or hangs under a second top object that was as the event leaves the
    // first from the start. After the event, the second and the last objects of both move alike, and every
    // object of the chain below the top must be drawn as its twin is.
    void checkChain(size_t depth, const ChainEvent& event, const ChildKind& child, int index)
    {
        SCOPED_TRACE(std::to_string(depth) + " deep, " + child.kind + " at the bottom, the top: " + event.kind);
        const std::string i = std::to_string(index), top = "T" + i, twinTop = "U" + i;
        const ChildKind& middle = rowNamed(childKinds, "sprite");
        auto level = [&](const char* chain, size_t k) { return chain + i + "_" + std::to_string(k); };
        auto kindAt = [&](size_t k) -> const ChildKind& { return k == depth ? child : middle; };
        auto snippet = [&](const char* text, const std::string& name, const std::string& parent = "",
                           const char* x = "", const char* y = "") {
            return fill(text, {{"{N}", name}, {"{P}", parent}, {"{X}", x}, {"{Y}", y}});
        };
        ASSERT_EQ(run(fill(event.makeTop, {{"{T}", top}})), "");
        if (event.follows)
        {
            ASSERT_EQ(run(fill(std::string(event.makeTop) + event.event, {{"{T}", twinTop}})), "");
        }
        for (size_t k = 2; k <= depth; ++k)
        {
            const ChildKind& kind = kindAt(k);
            const std::string x = std::to_string(10 + k) + ".0", y = std::to_string(5 + 2 * k) + ".0";
            const std::string above = k > 2 ? level("L", k - 1) : top;
            const std::string twinAbove = k > 2 ? level("W", k - 1) : event.follows ? twinTop : "";
            std::string make = snippet(kind.make, level("L", k)) + snippet(kind.link, level("L", k), above) +
                               snippet(kind.move, level("L", k), "", x.c_str(), y.c_str()) +
                               snippet(kind.make, level("W", k)) +
                               snippet(kind.move, level("W", k), "", x.c_str(), y.c_str());
            if (!twinAbove.empty())
                make += snippet(kind.link, level("W", k), twinAbove);
            ASSERT_EQ(run(make), "");
        }
        frames(2);
        ASSERT_EQ(run(event.event ? fill(event.event, {{"{T}", top}}) : snippet(kindAt(2).link, level("L", 2))), "");
        frames(2);
        for (const char* chain : {"L", "W"})
            ASSERT_EQ(run(snippet(kindAt(2).move, level(chain, 2), "", "150.0", "70.0") +
                          snippet(child.move, level(chain, depth), "", "40.0", "25.0")),
                      "");
        frames(3);

        for (size_t k = 2; k <= depth; ++k)
        {
            const std::string drawn = kindAt(k).drawn(task(), level("L", k));
            EXPECT_EQ(drawn, kindAt(k).drawn(task(), level("W", k))) << "level " << k;
            EXPECT_EQ(drawn.find(" drawn 0 times"), std::string::npos) << "level " << k << ": " << drawn;
        }
        std::string release = "::" + top + " <- null; ::" + top + "o <- null; ::" + twinTop + " <- null; ::" +
                              twinTop + "o <- null;";
        for (size_t k = 2; k <= depth; ++k)
            release += "::" + level("L", k) + " <- null; ::" + level("W", k) + " <- null;";
        ASSERT_EQ(run(release + "collectgarbage();"), "");
    }

    // A child of each kind linked to an object not made yet, which is itself linked to a sprite that moves, and two
    // twins: one that nothing links, and one linked to a third object of the parent's kind, which stands for what
    // the parent is until it is made: where the parent's moves count, one made from the start that moves and is
    // linked as the parent is; else one not made either, linked to the same sprite. A sprite hangs below the child
    // and below each twin, where the child is an object to link to. Until the parent is made the child is drawn as
    // that twin is, whatever the sprite above or a second object of the parent's kind, not made either, does; where
    // the parent is not there yet (its moves do not count), every kind of child stands where the twin that nothing
    // links stands (an effect measured from the screen's middle, an emitter on its own effect), and what hangs
    // below the child follows it there. Once the parent is made, the child is drawn as the twin that follows (a
    // node's create) or the one on its own.
    void checkNotMade(const NotMadeParent& parent, const ChildKind& child, int index)
    {
        SCOPED_TRACE(std::string(child.kind) + " linked to a " + parent.kind + " not made yet");
        const std::string i = std::to_string(index);
        const std::string p = "P" + i, q = "Q" + i, third = "M" + i, c = "C" + i, alone = "A" + i, under = "F" + i,
                          above = "G" + i;
        const std::string below = "B" + i, belowAlone = "D" + i, belowUnder = "E" + i;
        auto snippet = [&](const char* text, const std::string& name, const std::string& other = "",
                           const char* x = "", const char* y = "") {
            return fill(text, {{"{N}", name}, {"{P}", other}, {"{X}", x}, {"{Y}", y}});
        };
        auto parentSnippet = [&](const char* text, const std::string& name, const char* x = "", const char* y = "") {
            return fill(text, {{"{P}", name}, {"{G}", above}, {"{X}", x}, {"{Y}", y}});
        };
        ASSERT_EQ(run(parentSnippet(parent.make, p) + parentSnippet(parent.make, q) + parentSnippet(parent.make, third) +
                      (parent.movesCount ? parentSnippet(parent.create, third) : "")),
                  "");
        ASSERT_EQ(run(fill("::{G} <- SQSprite(\"{G}\"); {G}.createColor(30, 30, 0.0, 0.0, 1.0); {G}.move(70.0, 40.0, 0, 0);",
                           {{"{G}", above}}) +
                      parentSnippet(parent.link, p) + parentSnippet(parent.link, q) + parentSnippet(parent.link, third)),
                  "");
        std::string children;
        for (const std::string& name : {c, alone, under})
            children += snippet(child.make, name) + snippet(child.move, name, "", "40.0", "25.0");
        ASSERT_EQ(run(children + snippet(child.link, c, p) + snippet(child.link, under, third)), "");
        // Below the child, unless the child is a line's end or an emitter, which are no objects to link to.
        const ChildKind& sprite = rowNamed(childKinds, "sprite");
        const bool linksBelow = child.placed == objectFrame;
        if (linksBelow)
        {
            std::string grandchildren;
            for (const auto& [name, over] :
                 {std::pair{below, c}, std::pair{belowAlone, alone}, std::pair{belowUnder, under}})
                grandchildren += snippet(sprite.make, name) + snippet(sprite.link, name, over) +
                                 snippet(sprite.move, name, "", "5.0", "6.0");
            ASSERT_EQ(run(grandchildren), "");
        }
        ASSERT_EQ(run(parentSnippet(parent.move, p, "300.0", "120.0")), "");
        if (parent.movesCount)
        {
            ASSERT_EQ(run(parentSnippet(parent.move, third, "300.0", "120.0")), "");
        }
        auto expectWhereItStands = [&](const char* when) {
            const std::string drawn = child.drawn(task(), c);
            EXPECT_EQ(drawn, child.drawn(task(), under)) << when;
            if (!parent.movesCount)
            {
                EXPECT_EQ(drawn, child.drawn(task(), alone)) << when;
            }
            if (linksBelow)
            {
                const std::string grandchild = spriteDrawn(task(), below);
                EXPECT_EQ(grandchild, spriteDrawn(task(), belowUnder)) << when << ", below the child";
                if (!parent.movesCount)
                {
                    EXPECT_EQ(grandchild, spriteDrawn(task(), belowAlone)) << when << ", below the child";
                }
            }
        };
        frames(2);
        expectWhereItStands("before the parent is made");
        ASSERT_EQ(run(fill("{G}.move(250.0, 150.0, 0, 0); {G}.rotate(0.0, 0.0, 30.0, 0, 0);", {{"{G}", above}})), "");
        frames(2);
        expectWhereItStands("after the sprite it is linked to moved and turned");
        ASSERT_EQ(run(parentSnippet(parent.move, q, "500.0", "300.0")), "");
        frames(2);
        ASSERT_EQ(run(parentSnippet(parent.create, q) + parentSnippet(parent.move, q, "100.0", "200.0")), "");
        frames(2);
        expectWhereItStands("after another of its kind moved and was made");

        // The create undoes the parent's own link, as any create does: where it keeps the children, the twin's
        // parent is made again alike.
        ASSERT_EQ(run(parentSnippet(parent.create, p) +
                      (parent.createKeepsChildren ? parentSnippet(parent.create, third) : "")),
                  "");
        frames(2);
        for (const std::string& name : {p, third})
            ASSERT_EQ(run(parentSnippet(parent.move, name, "200.0", "50.0")), "");
        for (const std::string& name : {c, alone, under})
            ASSERT_EQ(run(snippet(child.move, name, "", "60.0", "35.0")), "");
        frames(3);
        const std::string& after = parent.createKeepsChildren ? under : alone;
        EXPECT_EQ(child.drawn(task(), c), child.drawn(task(), after)) << "once the parent is made";

        std::string release;
        for (const std::string& name : {p, q, third, c, alone, under, above, below, belowAlone, belowUnder})
            release += "::" + name + " <- null;";
        ASSERT_EQ(run(release + "collectgarbage();"), "");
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

// Everything below a child that stands on its own is drawn following it, at every depth and for every kind.
TEST_F(LinkedObjectsInAppTest, EverythingBelowAChildThatStandsOnItsOwnIsDrawnFollowingIt)
{
    int index = 0;
    for (size_t depth : {2, 3, 5})
        for (const ChainEvent& event : standingAloneEvents)
            for (const ChildKind& child : childKinds)
                checkChain(depth, event, child, index++);
}

// A linked object follows its parent's moves, turns and scales, its links elsewhere, a model's new file and a
// node's create; a hidden parent hides nothing linked to it.
TEST_F(LinkedObjectsInAppTest, WhatALinkedObjectFollows)
{
    int index = 0;
    for (size_t depth : {2, 3})
        for (const ChainEvent& event : followingEvents)
            for (const ChildKind& child : childKinds)
                checkChain(depth, event, child, index++);
}

// A child of an object not made yet stands where it would stand linked to nothing, whatever another object not made
// yet does (a text before initialize and a node before create are already there, and it follows them), and once the
// object is made does what a create does to every other child.
TEST_F(LinkedObjectsInAppTest, AChildOfAnObjectNotMadeYetStandsWhereItWouldStandLinkedToNothing)
{
    int index = 0;
    for (const NotMadeParent& parent : notMadeParents)
        for (const ChildKind& child : childKinds)
            checkNotMade(parent, child, index++);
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

// A create starts the object afresh in the screen's corner, and the creates that keep the object keep its place.
// In the snippets {O} is the object, moved to 50, 60 before the create.
TEST_F(LinkedObjectsInAppTest, ACreateStartsTheObjectInTheCornerUnlessItKeepsTheObject)
{
    const char* const sprite = "::{O} <- SQSprite(\"{O}\"); {O}.createColor(8, 8, 1.0, 0.0, 0.0); {O}.move(50.0, 60.0, 0, 0);";
    const char* const mask =
        "::{O} <- SQSpriteMask(\"{O}\"); {O}.createColor(8, 8, 1.0, 1.0, 1.0); {O}.move(50.0, 60.0, 0, 0);";
    const char* const text = "::{O} <- SQText(\"{O}\"); {O}.initialize(0); {O}.move(50.0, 60.0, 0, 0);";
    const char* const effect =
        "::{O} <- SQParticle(\"{O}\"); {O}.createFromTable(::effect, 0); {O}.move(50.0, 60.0, 0.0, 0, 0);";
    const struct
    {
        const char* make;
        const char* create;
        const char* place; // x, y
    } creates[] = {
        {sprite, "{O}.create(\"image/dot.png\", -1, 0, 0, 0);", "0, 0"},
        {sprite, "{O}.create(\"image/none.png\", -1, 0, 0, 0);", "0, 0"},
        {sprite, "{O}.createColor(8, 8, 1.0, 0.0, 0.0);", "0, 0"},
        {sprite, "{O}.createSubresource(\"image/dot.png\", -1, 0, 0, 0);", "0, 0"},
        {sprite, "{O}.createScreen(-1, 0, 0, 0);", "0, 0"},
        {sprite, "{O}.createScene(-1, 0, 0, 0);", "0, 0"},
        {sprite, "{O}.createMovie(\"movie/intro.ogv\", 0);", "0, 0"},
        {mask, "{O}.create(\"image/dot.png\", -1, 0, 0, 0);", "0, 0"},
        {mask, "{O}.createColor(8, 8, 1.0, 1.0, 1.0);", "0, 0"},
        {mask, "{O}.createMovie(\"movie/intro.ogv\", 0);", "0, 0"},
        {"::{O} <- SQSpriteRenderTarget(\"{O}\"); {O}.create(16, 16, 0); {O}.move(50.0, 60.0, 0, 0);",
         "{O}.create(16, 16, 0);", "0, 0"},
        {text, "{O}.initialize(0);", "0, 0"},
        {text, "{O}.create(\"HH\");", "50, 60"},
        {effect, "{O}.createFromTable(::effect, 0);", "50, 60"},
        {effect, "{O}.create(\"particle/none.txt\", 0);", "50, 60"},
        {"::{O} <- SQNull3D(\"{O}\"); {O}.move(50.0, 60.0, 0.0, 0, 0);", "{O}.create();", "50, 60"},
    };
    int index = 0;
    for (const auto& each : creates)
    {
        SCOPED_TRACE(std::string(each.make) + " " + each.create);
        const std::string number = std::to_string(index++);
        const std::initializer_list<std::pair<const char*, std::string>> name = {{"{O}", "O" + number}};
        ASSERT_EQ(run(fill(each.make, name) + fill(each.create, name)), "");
        frames(1);
        EXPECT_EQ(eval(fill("(function() { {O}.getMove(); return format(\"%g, %g\", SQMATH_RET_1, SQMATH_RET_2); })()",
                            name)),
                  each.place);
        ASSERT_EQ(run(fill("::{O} <- null; collectgarbage();", name)), "");
    }
    // A line's create puts its ends back in the corner.
    ASSERT_EQ(run("::line <- SQLine(\"line\"); ::line.create(2); ::line.move(0, 50.0, 60.0, 0, 0); ::line.create(2);"), "");
    frames(1);
    EXPECT_EQ(eval("(function() { ::line.getMove(0); return format(\"%g, %g\", SQMATH_RET_1, SQMATH_RET_2); })()"),
              "0, 0");
}

namespace
{

// Where a sprite drawn in the last frame stands: its world matrix's position, in pixels from the screen's middle.
Kavro::Vector3D spriteDrawnAt(CTask& task, const std::string& name)
{
    Orvane::CSprite* sprite = engineOf<Orvane::Squirrel::SQSprite>(task, name);
    auto* quad = sprite ? dynamic_cast<RecordingSpriteQuad*>(sprite->colorSprite) : nullptr;
    if (!quad || quad->drawnLists.empty())
        return {-1e9f, -1e9f, -1e9f};
    return sprite->world.GetPosition();
}

// Where the first particle of an effect was drawn in the last frame: its billboard's position in the effect, placed
// by the world matrix the effect's scene object was handed, before the view and projection, which are the same for
// every effect without a camera.
Kavro::Vector3D birthDrawnAt(CTask& task, const std::string& name)
{
    Orvane::CParticle* effect = engineOf<Orvane::Squirrel::SQParticle>(task, name);
    if (!effect || effect->sceneParticles.empty() || effect->sceneObjects.empty())
        return {-1e9f, -1e9f, -1e9f};
    auto* drawn = dynamic_cast<RecordingSceneParticle*>(effect->sceneParticles[0]);
    auto* object = dynamic_cast<RecordingParticleSceneObject*>(effect->sceneObjects[0]);
    if (!drawn || !object || drawn->billboards.empty())
        return {-1e9f, -1e9f, -1e9f};
    return drawn->billboards.front().matrix.GetPosition().TransformCoord(object->world);
}

void expectNear(const Kavro::Vector3D& at, const Kavro::Vector3D& expected, const char* what)
{
    EXPECT_NEAR(at.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(at.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(at.z, expected.z, 0.01f) << what;
}

} // namespace

// Particles born at a place linked to an object (linkEmitter) start on it wherever the effect is moved, turned or
// scaled: where an effect linked to that object (link) at move 0 has them born. At depth: the object is itself
// linked to a sprite that moves, and particles born again after it moved start on it there.
TEST_F(LinkedObjectsInAppTest, ParticlesBornAtAnObjectStartOnItWhereverTheEffectStands)
{
    ASSERT_EQ(run("::holder <- SQSprite(\"holder\"); holder.createColor(30, 30, 0.0, 0.0, 1.0); holder.move(100.0, 80.0, 0, 0);"
                  "::box <- SQSprite(\"box\"); box.createColor(40, 40, 1.0, 0.0, 0.0); box.link(\"holder\");"
                  "box.move(60.0, 150.0, 0, 0);"
                  "::onBox <- SQParticle(\"onBox\"); onBox.createFromTable(::effect, 0); onBox.link(\"box\"); onBox.begin();"),
              "");
    const char* const placements[] = {
        "{E}.move(0.0, -200.0, 0.0, 0, 0);",
        "{E}.move(300.0, 200.0, 0.0, 0, 0); {E}.rotate(0.0, 0.0, 45.0, 0, 0); {E}.scale(2.0, 2.0, 2.0, 0, 0);",
        "{E}.move(-150.0, 40.0, 0.0, 0, 0); {E}.rotate(30.0, 20.0, 0.0, 0, 0);",
    };
    int index = 0;
    for (const char* placement : placements)
    {
        SCOPED_TRACE(placement);
        const std::string e = std::string("E").append(std::to_string(index++));
        ASSERT_EQ(run(fill("::{E} <- SQParticle(\"{E}\"); {E}.createFromTable(::effect, 0);", {{"{E}", e}}) +
                      fill(placement, {{"{E}", e}}) + fill("{E}.linkEmitter(\"box\"); {E}.begin();", {{"{E}", e}})),
                  "");
        frames(2);
        expectNear(birthDrawnAt(task(), e), birthDrawnAt(task(), "onBox"), "born on the box");
        ASSERT_EQ(run("holder.move(500.0, 300.0, 0, 0); onBox.begin();" + fill("{E}.begin();", {{"{E}", e}})), "");
        frames(2);
        expectNear(birthDrawnAt(task(), e), birthDrawnAt(task(), "onBox"), "born again on the box, moved");
        ASSERT_EQ(run("holder.move(100.0, 80.0, 0, 0); onBox.begin();" + fill("::{E} <- null;", {{"{E}", e}})), "");
        frames(2);
    }
}

// A flat object of each kind linked to a particle effect is measured from the top-left corner of the effect's
// view, a screen centred where the effect is drawn: the screen's corner moved by the effect's own move, its y
// turned over, as a twin of its kind that nothing links stands. What is linked below it follows it.
TEST_F(LinkedObjectsInAppTest, AChildOfAParticleEffectIsMeasuredFromTheCornerOfTheEffectsView)
{
    ASSERT_EQ(run("::fx <- SQParticle(\"fx\"); fx.createFromTable(::effect, 0); fx.move(400.0, -250.0, 0.0, 0, 0);"), "");
    int index = 0;
    for (const ChildKind& child : childKinds)
    {
        if (!child.flat)
            continue;
        SCOPED_TRACE(child.kind);
        const std::string i = std::to_string(index++), c = "C" + i, twin = "T" + i, below = "B" + i, twinBelow = "U" + i;
        auto snippet = [&](const char* text, const std::string& name, const std::string& parent = "",
                           const char* x = "", const char* y = "") {
            return fill(text, {{"{N}", name}, {"{P}", parent}, {"{X}", x}, {"{Y}", y}});
        };
        const ChildKind& sprite = rowNamed(childKinds, "sprite");
        ASSERT_EQ(run(snippet(child.make, c) + snippet(child.link, c, "fx") + snippet(child.move, c, "", "10.0", "10.0") +
                      snippet(child.make, twin) + snippet(child.move, twin, "", "410.0", "260.0") +
                      snippet(sprite.make, below) + snippet(sprite.move, below, "", "5.0", "6.0") +
                      snippet(sprite.make, twinBelow) + snippet(sprite.move, twinBelow, "", "5.0", "6.0")),
                  "");
        // Below the child, unless the child is a line's end, which is no object to link to.
        const bool linksBelow = child.placed == objectFrame;
        if (linksBelow)
        {
            ASSERT_EQ(run(snippet(sprite.link, below, c) + snippet(sprite.link, twinBelow, twin)), "");
        }
        frames(2);
        expectNear(child.placed(task(), c)->world.GetPosition(), child.placed(task(), twin)->world.GetPosition(),
                   "the child");
        if (linksBelow)
            expectNear(spriteDrawnAt(task(), below), spriteDrawnAt(task(), twinBelow), "below the child");
        ASSERT_EQ(run("fx.move(20.0, -20.0, 0.0, 0, 0);" + snippet(child.move, twin, "", "30.0", "30.0")), "");
        frames(2);
        expectNear(child.placed(task(), c)->world.GetPosition(), child.placed(task(), twin)->world.GetPosition(),
                   "the child, the effect moved");
        if (linksBelow)
            expectNear(spriteDrawnAt(task(), below), spriteDrawnAt(task(), twinBelow), "below the child, the effect moved");
        ASSERT_EQ(run("fx.move(400.0, -250.0, 0.0, 0, 0);" +
                      fill("::{C} <- null; ::{T} <- null; ::{B} <- null; ::{U} <- null; collectgarbage();",
                           {{"{C}", c}, {"{T}", twin}, {"{B}", below}, {"{U}", twinBelow}})),
                  "");
    }
}

// A text's character rectangle is counted as the text's own move: from what the text is linked to. A text linked to
// a box at 300, 200 and moved to 10, 10 is drawn as a twin at 310, 210 that nothing links, and answers the twin's
// rectangle less the box's place.
TEST_F(LinkedObjectsInAppTest, ALinkedTextsCharacterRectIsCountedAsItsMove)
{
    ASSERT_EQ(run("::box <- SQSprite(\"box\"); box.createColor(100, 100, 0.0, 0.0, 1.0);"
                  "box.move(300.0, 200.0, 0, 0);"
                  "::t <- SQText(\"t\"); t.initialize(0); t.setFont(\"base\"); t.link(\"box\");"
                  "t.move(10.0, 10.0, 0, 0); t.create(\"HH\"); t.pushAll();"
                  "::u <- SQText(\"u\"); u.initialize(0); u.setFont(\"base\"); u.move(310.0, 210.0, 0, 0);"
                  "u.create(\"HH\"); u.pushAll();"),
              "");
    frames(3);
    EXPECT_EQ(textDrawn(task(), "t"), textDrawn(task(), "u"));
    const char* const rect =
        "(function() { {T}.getCharacterRect(1); return format(\"%g, %g, %g, %g\", SQMATH_RET_1, SQMATH_RET_2, "
        "SQMATH_RET_3, SQMATH_RET_4); })()";
    EXPECT_EQ(eval(fill(rect, {{"{T}", "t"}})), "22, 10, 12, 24");
    EXPECT_EQ(eval(fill(rect, {{"{T}", "u"}})), "322, 210, 12, 24");
}
