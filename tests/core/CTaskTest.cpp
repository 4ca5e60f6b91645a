#include "core/CTask.h"
#include "sprite/CSpriteMask.h"

#include "support/FakeTaskObjects.h"

#include <kavro/WindowMessage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;

namespace
{

// Clearing an object held elsewhere trips an assertion in debug builds; what it does without the
// assertion is tested where assertions are off.
#ifdef NDEBUG
#define SKIP_WHERE_CLEAR_ASSERTS()
#else
#define SKIP_WHERE_CLEAR_ASSERTS() GTEST_SKIP() << "clear asserts on objects held elsewhere"
#endif

class TaskTest : public ::testing::Test
{
protected:
    TaskTest() : task(t.push(new TestTask(log, "T"))) {}

    RecordingDrawable* drawable(const std::string& name, uint64_t stamp)
    {
        t.core->systemTime = stamp;
        return new RecordingDrawable(t.app, log, name);
    }
    std::vector<std::string> renderingOrder() const
    {
        std::vector<std::string> names;
        for (const CTask::RenderingRecord& r : task->getRenderingObjects())
            names.push_back(r.object->getName() + ":" + std::to_string(r.priority));
        return names;
    }

    TaskTestApp t;
    CallLog log;
    TestTask* task;
};

// A task object that counts the reads of its name, into a counter it shares with others: what a lookup by name
// compares.
class CountedName : public CTaskObject
{
public:
    CountedName(Services* services, const std::string& name, size_t& reads) : CTaskObject(services, name), reads(reads)
    {
    }
    const std::string& getName() const override
    {
        ++reads;
        return CTaskObject::getName();
    }

private:
    size_t& reads;
};

} // namespace

TEST_F(TaskTest, ObjectsJoinTheTopTaskAndLeaveWhenDestroyed)
{
    auto* plain = new CTaskObject(t.app, "plain");
    auto* drawn = drawable("drawn", 42);
    EXPECT_EQ(plain->getTask(), task);
    EXPECT_EQ(drawn->getCreationStamp(), 42u);
    EXPECT_EQ(task->getTaskObjects(), (std::deque<CTaskObject*>{plain, drawn}));
    EXPECT_EQ(renderingOrder(), (std::vector<std::string>{"drawn:0"}));
    // A drawable hangs under its task; a plain task object does not.
    EXPECT_EQ(drawn->getParent(), task);
    EXPECT_EQ(plain->getParent(), nullptr);

    drawn->release();
    EXPECT_TRUE(task->getRenderingObjects().empty());
    EXPECT_TRUE(task->getChildren().empty());
    plain->release();
    EXPECT_TRUE(task->getTaskObjects().empty());
}

TEST(TaskObjectWithoutTask, AnObjectBuiltWithAnEmptyStackHasNoTask)
{
    TaskTestApp t;
    CallLog log;
    auto* drawn = new RecordingDrawable(t.app, log, "orphan");
    EXPECT_EQ(drawn->getTask(), nullptr);
    EXPECT_EQ(drawn->getSurface(), nullptr);
    EXPECT_EQ(drawn->getParent(), nullptr);
    drawn->release();

    // Nor without services at all.
    auto* plain = new CTaskObject(nullptr, "plain");
    EXPECT_EQ(plain->getTask(), nullptr);
    EXPECT_EQ(plain->getCreationStamp(), 0u);
    plain->release();
}

TEST_F(TaskTest, EqualPrioritiesKeepCreationOrderAndReinsertionGoesBehindEquals)
{
    auto* a = drawable("a", 10);
    auto* b = drawable("b", 10);
    auto* c = drawable("c", 20);
    auto* d = drawable("d", 5);
    EXPECT_EQ(renderingOrder(), (std::vector<std::string>{"d:0", "a:0", "b:0", "c:0"}));

    // Back to the same priority: behind the others of its priority and stamp only.
    task->setRenderingPriority(a, 3);
    task->setRenderingPriority(a, 0);
    EXPECT_EQ(renderingOrder(), (std::vector<std::string>{"d:0", "b:0", "a:0", "c:0"}));

    // Signed comparison: a negative priority goes first.
    task->setRenderingPriority(c, -1);
    task->setRenderingPriority(d, 2147483647);
    EXPECT_EQ(renderingOrder(), (std::vector<std::string>{"c:-1", "b:0", "a:0", "d:2147483647"}));
    EXPECT_EQ(task->getRenderingPriority(c), -1);

    for (auto* o : {a, b, c, d})
        o->release();
}

TEST_F(TaskTest, PriorityOfAnUnlistedObjectIsTheLargestInteger)
{
    auto* a = drawable("a", 1);
    EXPECT_EQ(task->removeRenderingObject(a), 0);
    EXPECT_EQ(task->removeRenderingObject(a), -1);
    EXPECT_EQ(task->getRenderingPriority(a), 2147483647);
    a->release();
}

TEST_F(TaskTest, FindTaskObjectFindsTheEarliestOfEqualNamesExactly)
{
    auto* first = new CTaskObject(t.app, "button");
    auto* second = drawable("button", 1);
    auto* other = new CTaskObject(t.app, "Button");
    EXPECT_EQ(task->findTaskObject("button"), first);
    EXPECT_EQ(task->findTaskObject("Button"), other);
    EXPECT_EQ(task->findTaskObject("BUTTON"), nullptr);
    EXPECT_EQ(task->findTaskObject("butto"), nullptr);
    EXPECT_EQ(task->findTaskObject(std::string("button\0", 7)), nullptr);
    first->release();
    EXPECT_EQ(task->findTaskObject("button"), second);
    second->release();
    other->release();
}

TEST_F(TaskTest, RemovingATaskObjectDetachesItFromTheTaskFrame)
{
    auto* a = drawable("a", 1);
    EXPECT_EQ(task->removeTaskObject(a), 0);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(task->removeTaskObject(a), -1);
    // Still drawn until it leaves the rendering list.
    EXPECT_EQ(task->getRenderingObjects().size(), 1u);
    a->release();
}

TEST_F(TaskTest, ClearReleasesOncePerListAndKeepsObjectsHeldElsewhere)
{
    SKIP_WHERE_CLEAR_ASSERTS();
    task->initialize();
    ASSERT_NE(task->getBackSurface(), nullptr);
    auto* alone = drawable("alone", 1);
    auto* heldPlain = new CTaskObject(t.app, "heldPlain");
    heldPlain->addRef();
    auto* heldDrawable = drawable("heldDrawable", 2);
    heldDrawable->addRef();
    heldDrawable->addRef();

    EXPECT_EQ(task->clear(), 0);

    // The back surface and the lone drawable are gone, the task forgot its back surface.
    EXPECT_EQ(task->getBackSurface(), nullptr);
    EXPECT_TRUE(task->getTaskObjects().empty());
    EXPECT_TRUE(task->getRenderingObjects().empty());
    EXPECT_TRUE(task->getRenderTargets().empty());
    // Held objects lost one reference per list that held them, and no longer reach the task.
    EXPECT_EQ(heldPlain->getRefCount(), 1);
    EXPECT_EQ(heldDrawable->getRefCount(), 1);
    EXPECT_EQ(heldPlain->getTask(), task);
    EXPECT_EQ(task->findTaskObject("heldPlain"), nullptr);
    (void)alone;

    // A new back surface comes with the next initialize.
    task->initialize();
    EXPECT_NE(task->getBackSurface(), nullptr);
    EXPECT_EQ(task->getRenderTargets().size(), 1u);

    heldPlain->release();
    heldDrawable->release();
}

TEST_F(TaskTest, ObjectsHeldElsewhereOutliveTheirTaskSafely)
{
    SKIP_WHERE_CLEAR_ASSERTS();
    auto* held = drawable("held", 1);
    held->addRef();
    held->addRef();
    t.popAndRelease();
    task = nullptr;
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(held->getTask(), nullptr);
    held->release(); // under AddressSanitizer: touches no freed task
}

#ifndef NDEBUG
TEST_F(TaskTest, ClearAssertsThatNoOtherHolderRemains)
{
    auto* held = new CTaskObject("held");
    held->addRef();
    EXPECT_DEATH(task->clear(), "still held elsewhere");
    held->release();
    held->release();
}
#endif

TEST_F(TaskTest, ClearRenderListsKeepsASurvivingBackSurfaceAsTheOnlyTarget)
{
    SKIP_WHERE_CLEAR_ASSERTS();
    task->initialize();
    IRenderTarget* back = task->getBackSurface();
    auto* target = new FakeRenderTarget(t.app, log, "target");
    (void)target;
    EXPECT_EQ(task->getRenderTargets().size(), 2u);
    // Listed three times (target, task object, drawable): one reference is dropped per list.
    for (int i = 0; i < 3; ++i)
        back->getTargetObject()->addRef();
    task->clearRenderLists();
    EXPECT_EQ(back->getTargetObject()->getRefCount(), 1);
    EXPECT_EQ(task->getBackSurface(), back);
    EXPECT_EQ(task->getRenderTargets(), (std::vector<IRenderTarget*>{back}));
    EXPECT_TRUE(task->getTaskObjects().empty());

    back->getTargetObject()->release();
}

TEST_F(TaskTest, RemovingTheBackSurfaceMakesTheTaskForgetIt)
{
    task->initialize();
    IRenderTarget* back = task->getBackSurface();
    EXPECT_EQ(task->removeRenderTarget(back), 0);
    EXPECT_EQ(task->removeRenderTarget(back), -1);
    EXPECT_EQ(task->getBackSurface(), nullptr);
    // Still a listed object: clearing releases it, and no render target is left.
    task->clearRenderLists();
    EXPECT_TRUE(task->getRenderTargets().empty());
    EXPECT_TRUE(task->getTaskObjects().empty());
}

TEST_F(TaskTest, RenderTargetsRegisterOnceAndSurfacesAreCounted)
{
    auto* target = new FakeRenderTarget(t.app, log, "target");
    task->addRenderTarget(target);
    EXPECT_EQ(task->getRenderTargets().size(), 1u);

    auto* a = drawable("a", 1);
    a->setSurface(target);
    EXPECT_EQ(target->getRefCount(), 2);
    EXPECT_EQ(a->getSurface(), target);
    a->setSurface(target);
    EXPECT_EQ(target->getRefCount(), 2);
    a->setSurface(nullptr);
    EXPECT_EQ(target->getRefCount(), 1);
    // Without a surface of its own: the task's back surface (none yet).
    EXPECT_EQ(a->getSurface(), nullptr);
    task->initialize();
    EXPECT_EQ(a->getSurface(), task->getBackSurface());
    a->setSurface(target);
    a->release();
    EXPECT_EQ(target->getRefCount(), 1);
    target->release();
    EXPECT_EQ(task->getRenderTargets().size(), 1u);
}

TEST_F(TaskTest, CloseWithoutHandlerPostsQuitAndWithHandlerCallsIt)
{
    EXPECT_EQ(task->windowProc(t.core, Kavro::WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(t.core->log.named("postQuitMessage").size(), 1u);

    auto* handler = new RecordingCallback;
    task->setCloseHandler(handler);
    EXPECT_EQ(handler->getRefCount(), 2);
    EXPECT_EQ(task->windowProc(t.core, Kavro::WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(handler->calls, 1);
    EXPECT_EQ(t.core->log.named("postQuitMessage").size(), 1u);

    task->windowProc(t.core, Kavro::WM_SIZE, 1, 2);
    EXPECT_EQ(t.core->log.named("defWindowProc").size(), 1u);

    // releaseObjects drops the handler.
    task->releaseObjects();
    EXPECT_EQ(handler->getRefCount(), 1);
    handler->release();
}

TEST_F(TaskTest, TexturesLoadOnceAndTheApplicationsSharedOnesWin)
{
    EXPECT_EQ(task->loadTexture("cg/a.png"), 0);
    EXPECT_EQ(task->loadTexture("cg/a.png"), -1);
    t.core->render->missingTextures.push_back("cg/none.png");
    EXPECT_EQ(task->loadTexture("cg/none.png"), -1);
    EXPECT_EQ(t.core->log.named("loadTexture").size(), 2u);

    auto* shared = new FakeTexture("shared.png", 8, 8);
    t.app->sharedObjects["shared.png"] = shared;
    EXPECT_EQ(task->loadTexture("shared.png"), 0);
    EXPECT_EQ(t.core->log.named("loadTexture").size(), 2u);
    EXPECT_EQ(task->findTexture("shared.png"), shared);
    ASSERT_NE(task->findTexture("cg/a.png"), nullptr);
    EXPECT_EQ(task->findTexture("cg/none.png"), nullptr);

    EXPECT_EQ(task->unloadTexture("cg/a.png"), 0);
    EXPECT_EQ(task->unloadTexture("cg/a.png"), -1);
    EXPECT_EQ(task->findTexture("cg/a.png"), nullptr);
}

TEST_F(TaskTest, FactoriesWithoutTheirObjectKindAnswerNullAndKeepNothing)
{
    EXPECT_EQ(task->createSound("se.ogg"), nullptr);
    EXPECT_EQ(task->loadSound3D("se.ogg"), nullptr);
    EXPECT_EQ(task->createMovieSprite("op.ogv", 0, {}), nullptr);
    EXPECT_EQ(task->createMovieSpriteMask("op.ogv", 0), nullptr);
    EXPECT_TRUE(task->getTaskObjects().empty());
}

TEST_F(TaskTest, MaskFactoriesBuildMasksWithBlendModeZero)
{
    t.core->render->missingTextures.push_back("cg/none.png");
    EXPECT_EQ(task->createSpriteMask("cg/none.png", {}, 0, 0, 8, 8), nullptr);

    CSpriteMask* whole = task->createSpriteMask("cg/a.png", {10.0f, 20.0f}, -1, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getSize(), (std::vector<int32_t>{0, 0, 64, 64}));
    EXPECT_EQ(whole->getMove(), Kavro::Vector3D(10.0f, 20.0f, 0.0f));
    EXPECT_EQ(whole->getBlendMode(), Kavro::BlendMode::Replace);
    EXPECT_NE(whole->maskObject, nullptr);
    EXPECT_EQ(whole->getTexture()->getRefCount(), 2); // the mask's and its quad's: the factory's went
    CSpriteMask* part = task->createSpriteMask("cg/a.png", {}, 4, 8, 16, 24);
    EXPECT_EQ(part->getSize(), (std::vector<int32_t>{4, 8, 16, 24}));

    // A colour mask is never null, even when the library makes no mask quad.
    CSpriteMask* colour = task->createSpriteMaskColor(100, 50, {});
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getSize(), (std::vector<int32_t>{0, 0, 100, 50}));
    EXPECT_EQ(colour->getTexture(), nullptr);
    EXPECT_NE(colour->colorSprite, nullptr);
    t.core->render->noMaskQuad = true;
    CSpriteMask* failed = task->createSpriteMaskColor(8, 8, {});
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->hasSceneObject(), 0);
    EXPECT_EQ(t.core->log.named("createSpriteMask"),
              (std::vector<std::string>{"createSpriteMask(cg/a.png, 6)", "createSpriteMask(cg/a.png, 6)",
                                        "createSpriteMask((screen), 6)", "createSpriteMask((screen), 6)"}));
    EXPECT_EQ(task->getTaskObjects().size(), 4u);
    for (CSpriteMask* mask : {whole, part, colour, failed})
        mask->release();
}

TEST_F(TaskTest, PrintfFormatsAndDiscards)
{
    EXPECT_EQ(task->printf("%d-%s", 42, "x"), 4);
}

// Objects are found in the lists by their keys, not by a search of the list: whatever order they leave in,
// the rest keep their places, also among equal priorities and creation stamps.
TEST_F(TaskTest, ObjectsLeaveFromAnyPlaceAndTheRestKeepTheirOrder)
{
    const struct
    {
        const char* name;
        std::vector<int> leaving; // indexes into the six objects, in the order they are released
    } cases[] = {
        {"oldest first", {0, 1, 2}},
        {"newest first", {5, 4, 3}},
        {"from the middle", {2, 4, 1}},
        {"equal keys only", {3, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two stamps, one priority: objects 1, 2, 3 (and 4, 5) share their whole key.
        std::vector<RecordingDrawable*> objects;
        for (int i = 0; i < 6; ++i)
            objects.push_back(drawable(std::string(1, char('a' + i)), i == 0 ? 1 : i < 4 ? 2 : 3));
        task->setRenderingPriority(objects[0], 5); // re-added after its equals
        std::vector<std::string> drawn = {"b:0", "c:0", "d:0", "e:0", "f:0", "a:5"};
        std::deque<CTaskObject*> listed(objects.begin(), objects.end());
        for (int i : c.leaving)
        {
            objects[size_t(i)]->release();
            const std::string gone = std::string(1, char('a' + i));
            std::erase_if(drawn, [&](const std::string& d) { return d.substr(0, 1) == gone; });
            std::erase(listed, objects[size_t(i)]);
            EXPECT_EQ(renderingOrder(), drawn);
            EXPECT_EQ(task->getTaskObjects(), listed);
        }
        for (CTaskObject* object : listed)
        {
            auto* drawable = static_cast<RecordingDrawable*>(object);
            EXPECT_EQ(task->getRenderingPriority(drawable), drawable == objects[0] ? 5 : 0);
            drawable->release();
        }
        EXPECT_TRUE(task->getTaskObjects().empty());
        EXPECT_TRUE(task->getRenderingObjects().empty());
    }
}

// A lookup by name costs no more than finding the first object costs, however many objects the task holds and
// wherever the name's object is among them (or none has it).
TEST_F(TaskTest, ALookupByNameCostsWhatTheFirstObjectsDoesWhateverTheCount)
{
    size_t reads = 0;
    std::vector<CTaskObject*> objects;
    for (int i = 0; i < 10000; ++i)
        objects.push_back(new CountedName(t.app, Join({"o", std::to_string(i)}), reads));
    const auto readsOf = [&](const std::string& name, CTaskObject* expected) {
        reads = 0;
        EXPECT_EQ(task->findTaskObject(name), expected) << name;
        return reads;
    };
    const size_t first = readsOf("o0", objects.front());
    EXPECT_LE(first, 1u);
    EXPECT_EQ(readsOf("o9999", objects.back()), first);
    EXPECT_EQ(readsOf("o5000", objects[5000]), first);
    EXPECT_EQ(readsOf("missing", nullptr), first);
    for (CTaskObject* object : objects)
        object->release();
}

// The answer is the earliest joined object that has the name now: through duplicates, renames (back and forth,
// and to the name it has), objects that left or went, objects of other tasks, and a clear. Each lookup reads at
// most one name, as finding the first object does.
TEST_F(TaskTest, ALookupByNameAnswersTheEarliestJoinedObjectOfThatName)
{
    size_t reads = 0;
    const auto find = [&](CTask* in, const std::string& name) {
        reads = 0;
        CTaskObject* found = in->findTaskObject(name);
        EXPECT_LE(reads, 1u) << name;
        return found;
    };
    std::vector<CTaskObject*> padding;
    for (int i = 0; i < 100; ++i)
        padding.push_back(new CountedName(t.app, "pad", reads));
    auto* a = new CountedName(t.app, "dup", reads);
    auto* b = new CountedName(t.app, "other", reads);
    auto* c = new CountedName(t.app, "dup", reads);
    auto* d = new CountedName(t.app, "", reads);
    EXPECT_EQ(find(task, "dup"), a);
    EXPECT_EQ(find(task, "pad"), padding.front());
    EXPECT_EQ(find(task, ""), d);
    EXPECT_EQ(find(task, "Dup"), nullptr);

    a->setName("moved");
    EXPECT_EQ(find(task, "dup"), c);
    EXPECT_EQ(find(task, "moved"), a);
    b->setName("dup");
    EXPECT_EQ(find(task, "dup"), b);
    EXPECT_EQ(find(task, "other"), nullptr);
    a->setName("dup"); // back: it joined first, so it is found first again
    EXPECT_EQ(find(task, "dup"), a);
    EXPECT_EQ(find(task, "moved"), nullptr);
    a->setName("dup");
    EXPECT_EQ(find(task, "dup"), a);
    d->setName("named");
    EXPECT_EQ(find(task, ""), nullptr);
    EXPECT_EQ(find(task, "named"), d);

    // Leaving the task's list, an object is not found, also under a name it takes afterwards.
    EXPECT_EQ(task->removeTaskObject(a), 0);
    EXPECT_EQ(find(task, "dup"), b);
    a->setName("after");
    EXPECT_EQ(find(task, "after"), nullptr);
    EXPECT_EQ(a->getName(), "after");
    b->release();
    EXPECT_EQ(find(task, "dup"), c);

    // Objects of the task above answer there only; the task below keeps its own.
    auto* above = t.push(new TestTask(log, "above"));
    auto* e = new CountedName(t.app, "dup", reads);
    auto* f = new CountedName(t.app, "only above", reads);
    EXPECT_EQ(find(above, "dup"), e);
    EXPECT_EQ(find(task, "dup"), c);
    EXPECT_EQ(find(task, "only above"), nullptr);
    e->setName("renamed above");
    EXPECT_EQ(find(above, "dup"), nullptr);
    EXPECT_EQ(find(task, "dup"), c);
    e->release();
    f->release();
    t.popAndRelease();

    for (CTaskObject* object : padding)
        object->release();
    EXPECT_EQ(find(task, "pad"), nullptr);
    a->release();
    c->release();
    d->release();
    EXPECT_EQ(find(task, "dup"), nullptr);

    new CountedName(t.app, "cleared", reads);
    EXPECT_NE(find(task, "cleared"), nullptr);
    task->clear();
    EXPECT_EQ(find(task, "cleared"), nullptr);
}
