// Sprites, masks and transitions that show a render target or a screen capture by its "suf://" name, through the
// frames of a running application: each keeps the surface the name stood for when it was made, and learns
// (isDeletedTexture, a transition's rule dropped) when the name passes to a surface made again under it, whoever
// still holds the old one.

#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "sprite/CSprite.h"
#include "sprite/Squirrel/SQSprite.h"

#include <kavro/ITexture.h>
#include <kavro/Ref.h>

#include <string>
#include <vector>

using namespace OrvaneTest;

namespace
{

// How a surface is made under the name N ({N} in the snippets), made again while the first may still be held,
// and how each of the two is let go.
struct SurfaceCase
{
    const char* what;
    const char* make;
    const char* remake;
    const char* newest;   // the object that made the newest surface
    const char* letGoOld; // lets go what still holds the first surface, if anything
    const char* letGoNew;
};

const SurfaceCase surfaceCases[] = {
    {"a render target made again while a sprite draws into its first surface",
     "::rt <- SQSpriteRenderTarget(\"{N}\"); rt.create(64, 64, 0);"
     "::holder <- SQSprite(\"holder\"); holder.createColor(16, 16, 0.0, 1.0, 0.0); holder.setSurface(\"{N}\");",
     "rt.create(64, 64, 0);", "rt", "::holder = null;", "::rt = null;"},
    {"a render target made again that nothing else holds", "::rt <- SQSpriteRenderTarget(\"{N}\"); rt.create(64, 64, 0);",
     "rt.create(64, 64, 0);", "rt", "", "::rt = null;"},
    {"a second screen capture of the same name while the first lives",
     "::first <- SQSprite(\"{N}\"); first.createScreen(-1, 0, 0, 0);",
     "::second <- SQSprite(\"{N}\"); second.createScreen(-1, 0, 0, 0);", "second", "::first = null;", "::second = null;"},
};

std::string fill(std::string text, const std::string& name)
{
    for (size_t at = text.find("{N}"); at != std::string::npos; at = text.find("{N}", at + name.size()))
        text.replace(at, 3, name);
    return text;
}

class SurfaceNamesInAppTest : public ScriptedAppTest
{
protected:
    void SetUp() override
    {
        start("while (true) Suspend();\n");
        frames(1);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(frame(16), 0);
    }
    Orvane::CSprite* engineOf(const std::string& name)
    {
        auto* sprite = dynamic_cast<Orvane::Squirrel::SQSprite*>(app->getTopTask()->findTaskObject(name));
        return sprite ? sprite->getEngineObject() : nullptr;
    }
    // What the sprite "before", the mask "mask" and the transition of "wipe" made from a name were told: the
    // sprite's and the mask's isDeletedTexture, the transition's rule and whether it runs.
    static constexpr const char* told = "before.isDeletedTexture() + \",\" + mask.isDeletedTexture() + \",\" + "
                                        "wipe.getTransitionFilename() + \",\" + wipe.isTransitioning()";

    // A surface made under the name (make, {N} the name), and the three made from it, drawn for two frames: the
    // surface they show, which carries the name, none of them told yet.
    Kavro::Ref<Kavro::ITexture> surfaceWithViews(const char* make, const std::string& name)
    {
        const std::string surface = "\"suf://" + name + "\"";
        EXPECT_EQ(run(fill(make, name)), "");
        EXPECT_EQ(run("::before <- SQSprite(\"before\"); before.create(" + surface + ", -1, 0, 0, 0);"
                      "::mask <- SQSpriteMask(\"mask\"); mask.create(" + surface + ", -1, 0, 0, 0);"
                      "::wipe <- SQSprite(\"wipe\"); wipe.createColor(32, 32, 1.0, 1.0, 1.0);"
                      "wipe.transition(0.0, 1.0, 0.1, " + surface + ", 100000, 0);"),
                  "");
        frames(2);
        Kavro::Ref<Kavro::ITexture> shown(drawnSurface("before"));
        EXPECT_EQ(shown ? std::string(shown->getFileName()) : std::string(), "suf://" + name);
        EXPECT_EQ(eval(told), "0,0,suf://" + name + ",1");
        return shown;
    }

    // Runs a frame and answers the surface the sprite's quad was drawn with in it (null when it was not drawn).
    Kavro::ITexture* drawnSurface(const std::string& name)
    {
        Orvane::CSprite* sprite = engineOf(name);
        auto* quad = sprite ? dynamic_cast<RecordingSpriteQuad*>(sprite->sceneSprite) : nullptr;
        if (!quad)
            return nullptr;
        const size_t drawn = quad->drawnLists.size();
        frames(1);
        return quad->drawnLists.size() > drawn ? quad->getTexture() : nullptr;
    }
};

} // namespace

// Made before the name passes: the old surface goes on being drawn, and the sprite, the mask and the transition
// are told, as when the old surface is let go. Made after: the new surface, told only when that one goes.
TEST_F(SurfaceNamesInAppTest, WhatShowsANameMadeAgainKeepsItsSurfaceAndIsTold)
{
    int index = 0;
    for (const SurfaceCase& c : surfaceCases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("surface").append(std::to_string(index++));
        const std::string surface = "\"suf://" + name + "\"";
        const Kavro::Ref<Kavro::ITexture> old = surfaceWithViews(c.make, name);
        ASSERT_NE(old.get(), nullptr);

        ASSERT_EQ(run(fill(c.remake, name) + "::after <- SQSprite(\"after\"); after.create(" + surface +
                      ", -1, 0, 0, 0);"),
                  "");
        frames(2);
        EXPECT_EQ(drawnSurface("before"), old.get());
        Kavro::ITexture* const newest = drawnSurface("after");
        ASSERT_NE(newest, nullptr);
        EXPECT_NE(newest, old.get());
        EXPECT_EQ(std::string(newest->getFileName()), "suf://" + name);
        EXPECT_EQ(eval(told), "1,1,,1");
        const std::string fresh = "after.isDeletedTexture() + \",\" + " + std::string(c.newest) + ".isDeletedTexture()";
        EXPECT_EQ(eval(fresh), "0,0");

        ASSERT_EQ(run(std::string(c.letGoOld) + "collectgarbage();"), "");
        frames(2);
        EXPECT_EQ(drawnSurface("before"), old.get());
        EXPECT_EQ(drawnSurface("after"), newest);
        EXPECT_EQ(eval(std::string(told) + " + \",\" + " + fresh), "1,1,,1,0,0");

        ASSERT_EQ(run(std::string(c.letGoNew) + "collectgarbage();"), "");
        frames(2);
        EXPECT_EQ(eval("after.isDeletedTexture()"), "1");
        ASSERT_EQ(run("::before = null; ::mask = null; ::wipe = null; ::after = null; collectgarbage();"), "");
        frames(1);
    }
}

// Made again four times, each surface still drawn into by a square of its own: the sprite made from the name in
// each generation keeps that generation's surface, and all but the newest are told; letting the squares go tells
// nobody more, letting the target go tells the newest.
TEST_F(SurfaceNamesInAppTest, EachOfFiveSurfacesOfANameIsKeptByWhatWasMadeFromIt)
{
    ASSERT_EQ(run("::rt <- SQSpriteRenderTarget(\"rt\"); ::squares <- []; ::views <- [];"
                  "::told <- function() { local all = \"\"; foreach (view in ::views) all += view.isDeletedTexture();"
                  "return all; }"),
              "");
    std::vector<Kavro::Ref<Kavro::ITexture>> surfaces;
    for (int i = 0; i < 5; ++i)
    {
        const std::string n = std::to_string(i);
        ASSERT_EQ(run("rt.create(32, 32, 0); ::squares.append(SQSprite(\"square" + n + "\"));"
                      "::squares.top().createColor(8, 8, 1.0, 0.0, 0.0); ::squares.top().setSurface(\"rt\");"
                      "::views.append(SQSprite(\"view" + n + "\")); ::views.top().create(\"suf://rt\", -1, 0, 0, 0);"),
                  "");
        frames(1);
        surfaces.emplace_back(drawnSurface("view" + n));
        ASSERT_NE(surfaces.back().get(), nullptr);
    }
    EXPECT_EQ(eval("::told()"), "11110");
    ASSERT_EQ(run("::squares = null; collectgarbage();"), "");
    frames(2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(drawnSurface("view" + std::to_string(i)), surfaces[i].get()) << "view" << i;
    EXPECT_EQ(eval("::told()"), "11110");
    ASSERT_EQ(run("::rt = null; collectgarbage();"), "");
    frames(1);
    EXPECT_EQ(eval("::told()"), "11111");
}

// The object that made a surface under its name lets it go, while something else still holds the surface: what
// was made from the name is told at once and goes on showing the old surface, and the name gives nothing from then
// on, as a name no object ever had. {N} is the name; then is what lets go of the last holder.
TEST_F(SurfaceNamesInAppTest, ASurfaceItsOwnerLetGoIsNoLongerTheNames)
{
    const struct
    {
        const char* what;
        const char* make;
        const char* letGo;
        const char* then;
    } cases[] = {
        {"a render target let go while a sprite still draws into it",
         "::owner <- SQSpriteRenderTarget(\"{N}\"); owner.create(64, 64, 0);"
         "::holder <- SQSprite(\"holder\"); holder.createColor(16, 16, 0.0, 1.0, 0.0); holder.setSurface(\"{N}\");",
         "::owner = null;", "::holder = null;"},
        {"a screen capture made into a colour, then let go", "::owner <- SQSprite(\"{N}\"); owner.createScreen(-1, 0, 0, 0);",
         "owner.createColor(16, 16, 0.0, 1.0, 0.0);", "::owner = null;"},
        {"a screen capture let go", "::owner <- SQSprite(\"{N}\"); owner.createScreen(-1, 0, 0, 0);", "::owner = null;",
         ""},
        {"a scene capture made into a picture that fails, then let go",
         "::owner <- SQSprite(\"{N}\"); owner.createScene(-1, 0, 0, 0);", "owner.create(\"image/none.png\", -1, 0, 0, 0);",
         "::owner = null;"},
    };
    core->render->missingTextures.push_back("image/none.png");
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "gone" + std::to_string(index++);
        const std::string surface = "\"suf://" + name + "\"";
        const Kavro::Ref<Kavro::ITexture> old = surfaceWithViews(c.make, name);
        ASSERT_NE(old.get(), nullptr);

        ASSERT_EQ(run(c.letGo), "");
        EXPECT_EQ(eval(told), "1,1,,1") << "told at once";
        frames(2);
        EXPECT_EQ(eval(told), "1,1,,1");
        EXPECT_EQ(drawnSurface("before"), old.get());
        // Made from the name now, a sprite answers as one made from a name that nothing ever had.
        const std::string madeFrom = "(function(name) { local s = SQSprite(\"again\"); local made = s.create(name, -1, 0, 0, 0);"
                                     "return made + \",\" + s.isDeletedTexture(); })";
        EXPECT_EQ(eval(madeFrom + "(" + surface + ")"), eval(madeFrom + "(\"suf://nobody\")"));
        EXPECT_EQ(eval(madeFrom + "(" + surface + ")"), "-1,0");

        ASSERT_EQ(run(std::string(c.then) + "collectgarbage();"), "");
        frames(2);
        EXPECT_EQ(eval(told), "1,1,,1");
        EXPECT_EQ(drawnSurface("before"), old.get());
        ASSERT_EQ(run("::before = null; ::mask = null; ::wipe = null; collectgarbage();"), "");
        frames(1);
    }
}
