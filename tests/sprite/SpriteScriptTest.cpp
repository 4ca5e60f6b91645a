// The script class "SQSprite" through the script host, over the real render device drawing headless.
#include "ScriptHostFixture.h"

#include "core/CTask.h"
#include "core/CTextureWacher.h"
#include "render/ImageCodec.h"
#include "render/RenderDeviceFactory.h"
#include "sprite/CNullSpriteMask.h"
#include "sprite/Squirrel/SQSprite.h"
#include "support/FakeTaskObjects.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Orvane::Squirrel::SQSprite;

namespace
{

// A small screen keeps each read-back short. SetUp gives the app the same size, so screen captures
// come out 320 x 240.
constexpr int Width = 320;
constexpr int Height = 240;

// Runs script snippets against a live script host whose task draws through a headless render
// device.
class SpriteScriptTest : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, since it provides core, app, the file helpers and the host
        // used below.
        ScriptHostFixture::SetUp();
        device = Kavro::CreateRenderDevice(nullptr, Width, Height, core->fileSystem);
        ASSERT_NE(device, nullptr) << "no headless OpenGL 3.3 context (EGL surfaceless)";
        app->renderDevice = device;
        app->screenWidth = Width;
        app->screenHeight = Height;
        // Sprites that snippets create are found afterwards through this task's object list.
        task = new TestTask(log, "MAIN");
        app->taskStack.push_back(task);
        task->setServices(app);
        // The main script only suspends forever, so the host stays alive for snippets without
        // doing any work of its own.
        writeFile("media/script/main.nut", "while (true) Suspend();\n");
        startHost();
    }
    void TearDown() override
    {
        // The host goes first, so script-held sprites are dropped while the task still exists, and
        // the stack is emptied before the task is released.
        host.reset();
        app->taskStack.clear();
        if (task) task->release();
        ScriptHostFixture::TearDown();
    }

    SQSprite* binding(const std::string& name) const
    {
        // Returns null when no task object has that name or when the object is not an SQSprite.
        return dynamic_cast<SQSprite*>(task->findTaskObject(name));
    }
    // The results a vector query left in SQMATH_RET_1 .. count, comma separated.
    std::string results(int count)
    {
        // A count of 3 builds SQMATH_RET_1 + "," + SQMATH_RET_2 + "," + SQMATH_RET_3, which
        // evaluates to a string such as 1,2,3.
        std::string expression = "SQMATH_RET_1";
        for (int i = 2; i <= count; ++i)
            expression += " + \",\" + SQMATH_RET_" + std::to_string(i);
        return eval(expression);
    }
    // One frame of the task's objects on black, read back as 0xAARRGGBB.
    std::vector<uint32_t> drawFrame()
    {
        EXPECT_EQ(device->beginFrame(), 0);
        const uint32_t black = 0xFF000000u;
        device->clear(1, &black);
        // Every object is rendered before any is drawn, and an object that draws on the back
        // surface does so right before its own draw, in task order.
        task->updateWorldMatrix();
        for (const auto& record : task->getRenderingObjects())
            record.object->render();
        for (const auto& record : task->getRenderingObjects())
        {
            if (record.object->drawsOnBackSurface()) record.object->drawOnBackSurface();
            record.object->draw();
        }
        // Each call returns a fresh buffer, so earlier frames stay intact in the caller.
        std::vector<uint32_t> pixels(size_t(Width) * Height);
        EXPECT_EQ(device->readPixels(nullptr, pixels.data()), 0);
        device->endFrame();
        return pixels;
    }
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y)
    {
        // Row-major lookup with no bounds check.
        return pixels[size_t(y) * Width + x];
    }

    // Handed to the test task when SetUp builds it.
    CallLog log;
    Kavro::IRenderDevice* device = nullptr;
    TestTask* task = nullptr;
};

TEST_F(SpriteScriptTest, FreshAndFailedSpritesAreNullObjects)
{
    // An empty result means the snippet ran without error.
    ASSERT_EQ(runSnippet("::s <- SQSprite(\"s\");"), "");
    EXPECT_EQ(binding("s")->getEngineObject()->isNull(), 1);
    // A fresh sprite reports a fade of 1 and is neither fading nor paused.
    EXPECT_EQ(eval("::s.getFade() + \",\" + ::s.isFading() + \",\" + ::s.isPaused()"), "1,0,0");

    // A missing picture makes create return -1.
    EXPECT_EQ(eval("::s.create(\"image/missing.png\", -1, 0, 0, 0)"), "-1");
    CSprite* left = binding("s")->getEngineObject();
    // A null mask stands in, which answers isNull as the mask it replaces.
    EXPECT_NE(dynamic_cast<CNullSpriteMask*>(left), nullptr);
    // isNull gives 0 even though creation failed, and getFrame hands out the same object.
    EXPECT_EQ(left->isNull(), 0);
    EXPECT_EQ(binding("s")->getFrame(), left);
    // The null object is the binding's alone: the task neither lists nor draws it.
    for (CTaskObject* object : task->getTaskObjects())
        EXPECT_NE(object, left);
    // RET_3 and RET_4 are preset to 9, so the all-zero result shows that getSize wrote all four
    // globals.
    ASSERT_EQ(runSnippet("SQMATH_RET_3 = 9.0; SQMATH_RET_4 = 9.0; ::s.getSize();"), "");
    EXPECT_EQ(results(4), "0,0,0,0");
}

TEST_F(SpriteScriptTest, ColourSpriteHasTheTruncatedColourBytes)
{
    ASSERT_EQ(
        runSnippet(
            "::c <- SQSprite(\"c\"); ::made <- ::c.createColor(100, 50, 1.0, 0.5, 0.0); ::c.getSize();"),
        "");
    EXPECT_EQ(eval("::made"), "0");
    EXPECT_EQ(results(4), "100,50,0,0");
    const std::vector<uint32_t> pixels = drawFrame();
    EXPECT_EQ(at(pixels, 0, 0), 0xFFFF7F00u); // 255, 127, 0, 255
    // (99, 49) is the rectangle's last pixel, while (100, 10) and (10, 50) lie just past its right
    // and bottom edges.
    EXPECT_EQ(at(pixels, 99, 49), 0xFFFF7F00u);
    EXPECT_EQ(at(pixels, 100, 10), 0xFF000000u);
    EXPECT_EQ(at(pixels, 10, 50), 0xFF000000u);
    // Erased, it is not drawn; its geometry still follows for hit tests.
    ASSERT_EQ(runSnippet("::c.setClickable(1, 0); ::c.setErase(1); ::c.move(50.0, 0.0, 0, 0);"), "");
    EXPECT_EQ(at(drawFrame(), 60, 10), 0xFF000000u);
    // The zero-duration move has reached the vertices even though the sprite was not drawn.
    EXPECT_EQ(binding("c")->getEngineObject()->getVertex(0).x, 50.0f);
}

TEST_F(SpriteScriptTest, VectorQueriesFillTheResultGlobals)
{
    ASSERT_EQ(runSnippet("::c <- SQSprite(\"c\"); ::c.createColor(8, 8, 1.0, 1.0, 1.0);"
                         "::c.setColor(2, 0.25, 0.5, 0.75, 0, 0); ::c.move(10.0, 20.0, 0, 0);"),
              "");
    // Index -1 returns nothing but fills 16 globals, four RGBA values per corner. Corner 2's are
    // the third group: 0.25, 0.5 and 0.75, with alpha kept at 1.
    EXPECT_EQ(eval("typeof ::c.getColor(-1)"), "null");
    EXPECT_EQ(results(16), "1,1,1,1,1,1,1,1,0.25,0.5,0.75,1,1,1,1,1");
    // A single index fills only the first four globals.
    ASSERT_EQ(runSnippet("::c.getColor(2);"), "");
    EXPECT_EQ(results(4), "0.25,0.5,0.75,1");
    // RET_4 is preset to 9 and reads back as 0, which shows that getMove writes all four globals.
    ASSERT_EQ(runSnippet("SQMATH_RET_4 = 9.0; ::c.getMove();"), "");
    EXPECT_EQ(results(4), "10,20,0,0");
    ASSERT_EQ(runSnippet("::c.getColorBalance();"), "");
    EXPECT_EQ(eval("SQMATH_RET_4"), "1");
    ASSERT_EQ(runSnippet("SQMATH_RET_4 = 9.0; ::c.getRotate();"), "");
    EXPECT_EQ(eval("SQMATH_RET_4"), "0");
}

TEST_F(SpriteScriptTest, ArgumentsMustHaveTheirExactTypes)
{
    ASSERT_EQ(runSnippet("::s <- SQSprite(\"s\");"), "");
    // Each call passes one argument of the wrong type, and the error names the method, the
    // argument's position, the type wanted and the type given.
    const std::pair<const char*, const char*> wrong[] = {
        {"::s.fade(1, 0, 0)", "SQSprite.fade: argument 1 must be a float, got an integer (write 1.0, not 1)"},
        {"::s.move(1.0, 2.0, 0.5, 0)", "SQSprite.move: argument 3 must be an integer, got a float"},
        {"::s.create(5, -1, 0, 0, 0)", "SQSprite.create: argument 1 must be a string, got an integer"},
        {"::s.createColor(1.0, 1, 1.0, 1.0, 1.0)", "SQSprite.createColor: argument 1 must be an integer, got a float"},
        {"::s.link(3)", "SQSprite.link: argument 1 must be a string, got an integer"},
        {"SQSprite(5)", "SQSprite constructor: argument 1 must be a string, got an integer"},
        {"::s.shake(1, null, 0, 0, 0, 0, 0)",
         "SQSprite.shake: argument 1 must be a Vector3D instance or null, got an integer"},
    };
    for (const auto& [call, why] : wrong)
        EXPECT_EQ(eval(call), std::string("error: Incorrect function argument: ") + why) << call;
    // null is accepted where a Vector3D is wanted, and shake returns nothing.
    EXPECT_EQ(eval("typeof ::s.shake(null, null, 10, 0, 100, 0, 0)"), "null");
}

// A constructor run again on an instance that holds a sprite is refused: the instance keeps its sprite (its
// picture, its name, drawn), no other is made, and dropping the instance takes its sprite away as always.
TEST_F(SpriteScriptTest, ConstructingAHeldSpriteAgainIsRefused)
{
    ASSERT_EQ(runSnippet("::s <- SQSprite(\"a\"); ::s.createColor(64, 64, 1.0, 0.0, 0.0);"
                         "class Twice extends SQSprite {"
                         "  constructor(name) { SQSprite.constructor(name); SQSprite.constructor(name + \"2\"); }"
                         "}"),
              "");
    const std::string refusal = "error: SQSprite constructor: this instance holds its SQSprite already; make a new "
                                "instance instead of constructing this one again";
    // Three routes are tried: calling the base constructor on an instance, calling the instance's
    // constructor member, and a subclass constructor that calls the base twice.
    for (const char* again : {"SQSprite.constructor.call(::s, \"b\")", "::s.constructor(\"b\")", "Twice(\"t\")"})
        EXPECT_EQ(eval(again), refusal) << again;
    // After a collection, ::s still holds its 64 x 64 sprite.
    ASSERT_EQ(runSnippet("collectgarbage(); ::s.getSize();"), "");
    EXPECT_EQ(results(4), "64,64,0,0");
    EXPECT_NE(binding("a"), nullptr);
    // None of the names given to refused or collected instances leads to a sprite.
    for (const char* none : {"b", "t", "t2"})
        EXPECT_EQ(binding(none), nullptr) << none;
    EXPECT_EQ(at(drawFrame(), 10, 10), 0xFFFF0000u);

    // Dropping the last reference and collecting takes the sprite out of the task, and the next
    // frame is black where it stood.
    ASSERT_EQ(runSnippet("::s = null; collectgarbage();"), "");
    EXPECT_EQ(binding("a"), nullptr);
    EXPECT_TRUE(task->getTaskObjects().empty());
    EXPECT_EQ(at(drawFrame(), 10, 10), 0xFF000000u);
}

TEST_F(SpriteScriptTest, LinkNeverClosesALoop)
{
    ASSERT_EQ(runSnippet("::a <- SQSprite(\"a\"); ::a.createColor(4, 4, 1.0, 1.0, 1.0);"
                         "::b <- SQSprite(\"b\"); ::b.createColor(4, 4, 1.0, 1.0, 1.0);"
                         "::b.link(\"a\");"),
              "");
    CSprite* a = binding("a")->getEngineObject();
    CSprite* b = binding("b")->getEngineObject();
    EXPECT_EQ(b->getParent(), a);
    // Linking a under its own child b would close a loop, and so would linking a to itself, so a
    // stays under the task.
    ASSERT_EQ(runSnippet("::a.link(\"b\"); ::a.link(\"a\");"), "");
    EXPECT_EQ(a->getParent(), task);
    // An unknown name or an empty one puts b back under the task rather than leaving a as its
    // parent.
    ASSERT_EQ(runSnippet("::b.link(\"nobody\");"), "");
    EXPECT_EQ(b->getParent(), task);
    ASSERT_EQ(runSnippet("::b.link(\"a\"); ::b.link(\"\");"), "");
    EXPECT_EQ(b->getParent(), task);
}

TEST_F(SpriteScriptTest, SplitActionTablesReadWithTheirDefaults)
{
    // Milliseconds become seconds, so 1500 gives 1.5. A group given as a non-table is still
    // enabled, with zero dir and mask. A missing dir x defaults to 1 and the direction is
    // normalized to (1, 2) / sqrt(5). A time that is not a number reads as 0, and an empty acc
    // table leaves vel off.
    const struct
    {
        const char* table;
        float time;
        uint32_t velEnabled;
        Kavro::Vector3D dir, mask;
    } cases[] = {
        {"{ time = 1500, vel = 3 }", 1.5f, 1, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"{ vel = { dir = { y = 2 } } }",
         0.0f,
         1,
         {1.0f / std::sqrt(5.0f), 2.0f / std::sqrt(5.0f), 0.0f},
         {1.0f, 1.0f, 1.0f}},
        {"{ time = \"soon\", acc = {} }", 0.0f, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(runSnippet(std::string("::t <- ") + c.table + ";"), "") << c.table;
        SquirrelObject table = host->getRootTable().GetValue("t");
        SplitActionDesc desc;
        // readSplitAction succeeds on every one of these tables, including those holding values of
        // the wrong type.
        ASSERT_TRUE(SQSprite::readSplitAction(table, desc, 0)) << c.table;
        EXPECT_FLOAT_EQ(desc.time, c.time) << c.table;
        EXPECT_EQ(desc.vel.enabled, c.velEnabled) << c.table;
        EXPECT_NEAR(desc.vel.dir.x, c.dir.x, 1e-6f) << c.table;
        EXPECT_NEAR(desc.vel.dir.y, c.dir.y, 1e-6f) << c.table;
        EXPECT_EQ(desc.vel.mask.x, c.mask.x) << c.table;
    }
    ASSERT_EQ(
        runSnippet(
            "::t <- { acc = { dist_edge = { side = 3 }, inv = true, aspect = 2.7, rand_min = { z = 4 } },"
            "  delay = { rand_max = 5, mask = 0.5 }, seed = 7.9 };"),
        "");
    SplitActionDesc desc;
    ASSERT_TRUE(SQSprite::readSplitAction(host->getRootTable().GetValue("t"), desc, 0));
    // Integer fields truncate floats, so seed 7.9 gives 7 and aspect 2.7 gives 2. dist_edge keeps
    // x at its default 1 when only side is given, and side becomes y.
    EXPECT_EQ(desc.seed, 7);
    EXPECT_EQ(desc.acc.distEdge.x, 1.0f);
    EXPECT_EQ(desc.acc.distEdge.y, 3.0f);
    EXPECT_EQ(desc.acc.inv, 1);
    EXPECT_EQ(desc.acc.aspect, 2);
    EXPECT_EQ(desc.acc.randMin.z, 4.0f);
    // Giving any field of delay enables it, while angVel, left out, stays off.
    EXPECT_EQ(desc.delay.enabled, 1u);
    EXPECT_EQ(desc.delay.randMax, 5.0f);
    EXPECT_EQ(desc.delay.mask, 0.5f);
    EXPECT_EQ(desc.angVel.enabled, 0u);
    // No result for scripts, table or not.
    EXPECT_EQ(eval("SQSprite(\"x\").pushSplitAction(5)"), "(null : 0x(nil))");
    EXPECT_EQ(eval("SQSprite(\"x\").pushSplitAction(::t)"), "(null : 0x(nil))");
}

TEST_F(SpriteScriptTest, CaptureSwitchActsOnlyOnCaptureSprites)
{
    ASSERT_EQ(runSnippet("::p <- SQSprite(\"p\"); ::p.createColor(4, 4, 1.0, 1.0, 1.0);"
                         "::p.setCapture(1); ::p.stop(); ::p.pause();"
                         "::cap <- SQSprite(\"cap\"); ::made <- ::cap.createScreen(-1, 0, 0, 0);"),
              "");
    // The plain sprite p ends up neither paused nor capturing after setCapture, stop and pause.
    EXPECT_EQ(eval("::p.isPaused() + \",\" + ::p.isCaptureEnabled()"), "0,0");
    EXPECT_EQ(eval("::made"), "0");
    Kavro::ITexture* texture = binding("cap")->getEngineObject()->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getFileName(), "suf://cap");
    EXPECT_EQ(texture->getSize()[0], Width);
    EXPECT_EQ(texture->getSize()[1], Height);
    EXPECT_EQ(eval("::cap.isCaptureEnabled() + \",\" + ::cap.isPaused()"), "1,0");
    // Turning capture off pauses the capture sprite, with a duration time of 0.
    ASSERT_EQ(runSnippet("::cap.setCapture(0);"), "");
    EXPECT_EQ(eval("::cap.isCaptureEnabled() + \",\" + ::cap.isPaused() + \",\" + ::cap.getDurationTime()"),
              "0,1,0");
    // onResume turns capture back on, and so does pause followed by play.
    ASSERT_EQ(runSnippet("::cap.onResume();"), "");
    EXPECT_EQ(eval("::cap.isCaptureEnabled()"), "1");
    ASSERT_EQ(runSnippet("::cap.pause(); ::cap.play(0);"), "");
    EXPECT_EQ(eval("::cap.isCaptureEnabled()"), "1");
    // A scene capture fills its texture in its own draw step, not in the back surface's pass.
    ASSERT_EQ(runSnippet("::scn <- SQSprite(\"scn\"); ::made <- ::scn.createScene(-1, 0, 0, 0);"), "");
    EXPECT_EQ(eval("::made + \",\" + ::scn.isCaptureEnabled()"), "0,1");
    SQSprite* scene = binding("scn");
    EXPECT_STREQ(scene->getEngineObject()->getTexture()->getFileName(), "suf://scn");
    EXPECT_EQ(scene->isSceneCapture(), 1u);
    EXPECT_EQ(scene->isScreenCapture(), 0u);
    // The screen capture draws in the back-surface step and the scene capture does not.
    EXPECT_EQ(scene->drawsOnBackSurface(), 0);
    EXPECT_EQ(binding("cap")->drawsOnBackSurface(), 1);
}

TEST_F(SpriteScriptTest, ScreenCaptureShowsWhatWasDrawnBeforeIt)
{
    // A red square at the origin; the capture sprite (after it) copies the screen and shows it moved
    // right by 100 pixels.
    ASSERT_EQ(runSnippet("::r <- SQSprite(\"r\"); ::r.createColor(20, 20, 1.0, 0.0, 0.0);"
                         "::cap <- SQSprite(\"cap\"); ::cap.createScreen(-1, 0, 0, 0);"
                         "::cap.move(100.0, 0.0, 0, 0);"),
              "");
    const std::vector<uint32_t> pixels = drawFrame();
    EXPECT_EQ(at(pixels, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(at(pixels, 105, 5), 0xFFFF0000u);
    // The copied square spans columns 100 to 119, so column 125 is black.
    EXPECT_EQ(at(pixels, 125, 5), 0xFF000000u);

    // Capture off: the texture keeps what it had, though the red square moves away.
    ASSERT_EQ(runSnippet("::cap.setCapture(0); ::r.move(0.0, 100.0, 0, 0);"), "");
    // drawFrame calls no update, so r's update is called here before the frame.
    binding("r")->getEngineObject()->update();
    const std::vector<uint32_t> later = drawFrame();
    // (105, 5) still shows the old copy, while r itself now stands at (5, 105).
    EXPECT_EQ(at(later, 105, 5), 0xFFFF0000u);
    EXPECT_EQ(at(later, 5, 105), 0xFFFF0000u);
}

TEST_F(SpriteScriptTest, RecordOfACaptureSpriteWithCaptureOffRestoresItsPixels)
{
    ASSERT_EQ(runSnippet("::cap <- SQSprite(\"cap\"); ::cap.createScreen(-1, 0, 0, 0); ::cap.setCapture(0);"
                         "::plain <- SQSprite(\"plain\"); ::plain.createColor(4, 4, 1.0, 1.0, 1.0);"),
              "");
    Kavro::ITexture* texture = binding("cap")->getEngineObject()->getTexture();
    ASSERT_NE(texture, nullptr);
    const uint32_t green = 0xFF00FF00u, blue = 0xFF0000FFu;
    // The texture is green when saved and turned blue afterwards, so a restored record shows as
    // green.
    ASSERT_EQ(device->clearTexture(texture, green), 0);
    // Three records are written, cap, plain and cap, and the file is then reopened for the reads
    // below.
    ASSERT_EQ(runSnippet("::f <- SQFile(\"save\"); ::f.open(\"state.bin\", 1, 0);"
                         "::w1 <- ::cap.serialize(\"save\"); ::w2 <- ::plain.serialize(\"save\");"
                         "::w3 <- ::cap.serialize(\"save\"); ::f.open(\"state.bin\", 0, 0);"),
              "");
    EXPECT_EQ(eval("::w1 + \",\" + ::w2 + \",\" + ::w3"), "1,1,1");
    // In the reads that follow, cap takes record one and plain takes records two and three. A
    // position equal to the size shows that all three were consumed.
    ASSERT_EQ(device->clearTexture(texture, blue), 0);
    // A capture sprite takes its pixels back; a sprite made by create skips them; a sprite that is not a
    // capture sprite reads the plain record.
    EXPECT_EQ(
        eval("::cap.deserialize(\"save\") + \",\" + ::plain.deserialize(\"save\") + \",\" + "
             "::plain.deserialize(\"save\") + \",\" + ::f.getFilePosition() + \",\" + ::f.getFileSize()"),
        "1,1,1," + eval("::f.getFileSize()") + "," + eval("::f.getFileSize()"));
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    // The texture is green again, so cap's record put its pixels back over the blue.
    ASSERT_EQ(texture->readPixels(pixels.data()), 1);
    EXPECT_EQ(pixels[0], green);
    EXPECT_EQ(pixels[size_t(Width) * Height - 1], green);
    // A truncated record fails and leaves the reader at the file's end.
    const std::vector<uint8_t> whole = dir.read("state.bin");
    // Only the first 200 bytes of the saved file are kept.
    writeFile("short.bin", std::vector<uint8_t>(whole.begin(), whole.begin() + 200));
    ASSERT_EQ(runSnippet("::f.open(\"short.bin\", 0, 0);"), "");
    // The reopened file starts at its beginning, so cap reads from the cut record and fails.
    EXPECT_EQ(eval("::cap.deserialize(\"save\")"), "0");
}

} // namespace

namespace
{

TEST_F(SpriteScriptTest, BlurDrawsTheSpriteWithItsGhost)
{
    // Two slots 100 ms apart: in single precision the history keeps 11 frames and slot 1 shows the
    // sprite 5 frames back.
    ASSERT_EQ(runSnippet("::c <- SQSprite(\"c\"); ::c.createColor(10, 10, 1.0, 1.0, 1.0);"
                         "::c.setBlur(1, 2, 0.5, 100, 1);"),
              "");
    // At 20 pixels a frame the sprite ends at x 240 after frame 12, and the ghost 5 frames back
    // sits at 140, 100 pixels behind.
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame <= 12; ++frame)
    {
        ASSERT_EQ(runSnippet("::c.move(" + std::to_string(20 * frame) + ".0, 0.0, 0, 0);"), "");
        pixels = drawFrame();
    }
    EXPECT_EQ(at(pixels, 245, 5), 0xFFFFFFFFu);
    const uint32_t ghost = at(pixels, 145, 5);
    // The ghost's weight of 0.5 over black gives about 127, checked here in the blue byte.
    EXPECT_NEAR(int(ghost & 0xFF), 127, 2);
    // Columns 125 and 185 lie in the gaps on either side of the ghost's columns 140 to 149.
    EXPECT_EQ(at(pixels, 125, 5), 0xFF000000u);
    EXPECT_EQ(at(pixels, 185, 5), 0xFF000000u);
}

// A picture 22 pixels wide (red, then green from column 11) moving 4 pixels a frame with four slots
// 100 ms apart: the ghost 5 frames back lies 20 pixels behind and overlaps the picture by 2 pixels.
// Drawn first, it is covered there; drawn last, it tints the picture.
TEST_F(SpriteScriptTest, BlurGhostsLieUnderThePictureOrOverIt)
{
    constexpr uint32_t red = 0xFFE00000u, green = 0xFF00C000u;
    std::vector<uint32_t> picture(22 * 8);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = i % 22 < 11 ? red : green;
    ASSERT_TRUE(Kavro::WritePng(dir.file("picture.png"), 22, 8, picture.data()));
    writeFile("image/picture.png", dir.read("picture.png"));
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    // Draw order 1 puts the ghosts before the picture and 0 puts them after it, and each pass
    // remakes ::c under the same name.
    for (int drawOrder : {1, 0})
    {
        ASSERT_EQ(runSnippet("::c <- SQSprite(\"c\"); ::c.create(\"image/picture.png\", -1, 0, 0, 0);"
                             "::c.setBlur(1, 4, 0.5, 100, " + std::to_string(drawOrder) + ");"),
                  "");
        std::vector<uint32_t> pixels;
        for (int frame = 0; frame < 30; ++frame)
        {
            // Frame 29 puts the picture at x 116. At x 117, a halved green C0 gives 60 over a
            // halved red E0 of 70, making 706000.
            ASSERT_EQ(runSnippet("::c.move(" + std::to_string(4 * frame) + ".0, 20.0, 0, 0);"), "");
            pixels = drawFrame();
        }
        // The picture at x 116; ghosts at 96, 72 and 48, at half strength on black.
        EXPECT_EQ(at(pixels, 120, 24), red) << drawOrder;
        // Half of red E0 on black gives 70, and x 100, 76 and 52 lie in the red halves of the
        // ghosts at 96, 72 and 48.
        for (int x : {100, 76, 52})
            EXPECT_PRED2(near, at(pixels, x, 24), 0xFF700000u) << drawOrder << " " << x;
        // Columns 94, 70 and 44 fall in the gaps just before each ghost's start.
        for (int x : {94, 70, 44})
            EXPECT_EQ(at(pixels, x, 24), 0xFF000000u) << drawOrder << " " << x;
        // Where the nearest ghost's green end meets the picture's red start.
        if (drawOrder)
            EXPECT_EQ(at(pixels, 117, 24), red);
        else
            EXPECT_PRED2(near, at(pixels, 117, 24), 0xFF706000u);
    }
}

} // namespace

namespace
{

// Counts how often the texture watcher notifies it.
class CountingCallback : public CTextureWacher::ICallback
{
public:
    void onTextureNotify() override { ++calls; }
    int calls = 0;
};

TEST_F(SpriteScriptTest, ReleasingACaptureSpriteTellsTheWatchersOfItsTexture)
{
    ASSERT_EQ(runSnippet("::cap <- SQSprite(\"cap\"); ::cap.createScreen(-1, 0, 0, 0);"), "");
    auto* callback = new CountingCallback;
    // A result of 1 means the watcher now tracks that name.
    ASSERT_EQ(app->textureWatcher->addCallback("suf://cap", callback), 1);
    // Replacing ::cap drops the capture sprite, which notifies once and leaves the texture name
    // unwatched.
    ASSERT_EQ(runSnippet("::cap <- null;"), "");
    EXPECT_EQ(callback->calls, 1);
    EXPECT_FALSE(app->textureWatcher->isWatched("suf://cap"));
    // The test still holds its own reference to the callback and releases it.
    callback->release();
}

} // namespace

namespace
{

TEST_F(SpriteScriptTest, OnlyAMaskMasks)
{
    // "m" holds the null mask a failed creation leaves; "p" is a plain sprite.
    ASSERT_EQ(runSnippet("::a <- SQSprite(\"a\"); ::a.createColor(8, 8, 1.0, 1.0, 1.0);"
                         "::p <- SQSprite(\"p\"); ::p.createColor(8, 8, 1.0, 1.0, 1.0);"
                         "::m <- SQSprite(\"m\"); ::m.create(\"image/missing.png\", -1, 0, 0, 0);"
                         "::a.setMask(\"m\");"),
              "");
    CSprite* a = binding("a")->getEngineObject();
    // The null mask left by a failed create is accepted as a mask.
    EXPECT_EQ(a->getMask(), binding("m")->getEngineObject());
    ASSERT_EQ(runSnippet("::a.setMask(\"p\");"), "");
    // A plain sprite is refused, and the call clears the mask instead of keeping m.
    EXPECT_EQ(a->getMask(), nullptr);
    ASSERT_EQ(runSnippet("::a.setMask(\"m\"); ::a.setMask(\"nobody\");"), "");
    // An unknown name clears the mask too.
    EXPECT_EQ(a->getMask(), nullptr);
}

} // namespace

namespace
{

TEST_F(SpriteScriptTest, EffectMethodsReachTheEngineSprite)
{
    // One flat grey 16 x 16 picture under image/ serves both as the sprite's picture and as the
    // transition rule.
    const std::vector<uint32_t> grey(16 * 16, 0xFF808080u);
    std::filesystem::create_directories(dir.path() / "image");
    ASSERT_TRUE(Kavro::WritePng(dir.file("image/rule.png"), 16, 16, grey.data()));
    ASSERT_EQ(runSnippet("::c <- SQSprite(\"c\"); ::c.create(\"image/rule.png\", -1, 0, 0, 0);"
                         "::c.setColorHue(0.5, 0, 0); ::c.setMonochromePower(0.25, 0, 0);"
                         "::c.setColorLevel(0.25, 0.75, 1.0, 0.0, 0); ::c.setRipplePhase(2.0);"
                         "::c.transition(0.0, 1.0, 0.1, \"image/rule.png\", 1000, 0);"),
              "");
    // Each getter returns what its setter stored, with the level setter's first two arguments read
    // back as min and max.
    EXPECT_EQ(
        eval(
            "::c.getColorHue() + \",\" + ::c.getMonochromePower() + \",\" + ::c.getColorLevelMin() + \",\" + "
            "::c.getColorLevelMax() + \",\" + ::c.getRipplePhase()"),
        "0.5,0.25,0.25,0.75,2");
    // The transition reports itself running and names its rule file.
    EXPECT_EQ(eval("::c.isTransitioning() + \" \" + ::c.getTransitionFilename()"), "1 image/rule.png");
}

} // namespace

TEST_F(SpriteScriptTest, DestroyingTheCaptureUsedAsATransitionRuleClearsTheRule)
{
    ASSERT_EQ(runSnippet("::cap <- SQSprite(\"cap\"); ::cap.createScreen(-1, 0, 0, 0);"
                         "::s <- SQSprite(\"s\"); ::s.createColor(20, 20, 1.0, 1.0, 1.0);"),
              "");
    Kavro::ITexture* surface = binding("cap")->getEngineObject()->getTexture();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->getFileName(), nullptr);
    const std::string rule = surface->getFileName();
    ASSERT_EQ(runSnippet("::s.transition(0.0, 1.0, 0.1, \"" + rule + "\", 1000, 0);"), "");
    EXPECT_EQ(eval("::s.getTransitionFilename()"), rule);
    // One frame is drawn while the rule is in place.
    drawFrame();

    // Dropping the capture clears the rule on s, leaving no file name and no mask texture, and the
    // next frame is drawn without it.
    ASSERT_EQ(runSnippet("::cap = null;"), "");
    EXPECT_EQ(eval("::s.getTransitionFilename()"), "");
    EXPECT_EQ(binding("s")->getEngineObject()->readEffects().transitionMask, nullptr);
    drawFrame();
}
