// Particle systems made by scripts through SQParticle, drawn by the library's headless render device and
// read back; the script class's own operations, its table form and its saved block.
#include "ScriptHostFixture.h"

#include "core/CTask.h"
#include "particle/CParticleParameter.h"
#include "particle/ParticleCaches.h"
#include "particle/Squirrel/SQParticle.h"
#include "render/RenderDeviceFactory.h"
#include "support/FakeTaskObjects.h"
#include "support/ParticleFileWriter.h"

#include <kavro/IRenderDevice.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace OrvaneTest;
using Orvane::Particle::CParticleParameter;

namespace
{

constexpr int Width = 320;
constexpr int Height = 240;
constexpr uint32_t Grey = 0xFF808080u;

class ParticleRenderTest : public ScriptTaskFixture
{
protected:
    void SetUp() override
    {
        ScriptTaskFixture::SetUp();
        device = Kavro::CreateRenderDevice(nullptr, Width, Height, core->fileSystem);
        ASSERT_NE(device, nullptr) << "no headless OpenGL 3.3 context (EGL surfaceless)";
        app->renderDevice = device;
        app->sceneManager = device->getSceneManager();
        app->sceneManager->addRef();
        app->screenWidth = Width;
        app->screenHeight = Height;
        // An 8 x 8 white picture (a name with ':' would name a glyph).
        dot = device->createNamedRenderTexture("suf://dot", 8, 8, 4, 0);
        const uint32_t white = 0xFFFFFFFFu;
        device->fillTexture(dot, &white);
        std::filesystem::create_directories(dir.path() / "image");
        ASSERT_EQ(device->saveTexture((dir.path() / "image" / "dot.png").string().c_str(), dot, 0), 0);
        writeDefinition("test_fx", 1, 255);
        writeDefinition("add_fx", 2, 128);
        writeDefinition("alpha_fx", 1, 128);
    }
    void TearDown() override
    {
        if (dot)
            dot->release();
        Orvane::Particle::clearParticleCaches();
        ScriptTaskFixture::TearDown();
    }
    // One particle of 40 x 40 units at the system's origin, white with the given alpha; with a same-time child
    // of its own (one per particle) when one is named.
    void writeDefinition(const std::string& name, int32_t blendMode, int32_t alpha, const char* sameTimeChild = "")
    {
        CParticleParameter d;
        auto& r = d.record;
        r.is_use_particle = 1;
        std::strcpy(r.particle_name, name.c_str());
        std::strcpy(r.texture_filename, "image/dot.png");
        r.texture_count = 1;
        r.texture_use_count = 1;
        r.occur.particle_num.num = 1;
        r.location.use_bounding_point = 1;
        r.move.regist.x.value = r.move.regist.y.value = r.move.regist.z.value = 0.0f;
        r.sprite.blend_mode = blendMode;
        r.sprite.size.start.x = 40.0f;
        r.sprite.size.start.y = 40.0f;
        r.sprite.size.start.exe_type = 1;
        r.sprite.color.start = {255, 255, 255, alpha, 0, {}};
        r.polyline.time = 500.0f;
        if (*sameTimeChild)
        {
            r.occur.same_time_make_particle.enable = 1;
            r.occur.same_time_make_particle.execute_particle_level = 1;
            std::strcpy(r.occur.same_time_make_particle.particle_name, sameTimeChild);
        }
        d.textureNames = {"image/dot.png"};
        writeFile("media/particle/" + name + ".particle", particleFileBytes(d));
    }
    // One frame: world matrices, every drawable's render and draw on grey, read back (saved as a PNG where
    // ORVANE_PARTICLE_PNG_DIR names a folder), then every update.
    void drawFrame()
    {
        ASSERT_EQ(device->beginFrame(), 0);
        const uint32_t grey = Grey;
        device->clear(1, &grey);
        task->updateWorldMatrix();
        for (const auto& record : task->getRenderingObjects())
            record.object->render();
        for (const auto& record : task->getRenderingObjects())
            record.object->draw();
        pixels.assign(size_t(Width) * Height, 0);
        ASSERT_EQ(device->readPixels(nullptr, pixels.data()), 0);
        if (const char* keep = std::getenv("ORVANE_PARTICLE_PNG_DIR"))
        {
            const std::string path = std::string(keep) + "/" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                     std::to_string(framesDrawn) + ".png";
            device->saveTexture(path.c_str(), nullptr, 0);
        }
        device->endFrame();
        ++framesDrawn;
        core->milliTime += 17;
        app->frameSpeed = 1.0f;
        app->frameTimeCap = 100.0f;
        const auto objects = task->getTaskObjects();
        for (Orvane::CTaskObject* object : objects)
            object->update();
    }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * Width + size_t(x)]; }
    int red(int x, int y) const { return int(at(x, y) >> 16 & 0xFF); }

    Kavro::IRenderDevice* device = nullptr;
    Kavro::ITexture* dot = nullptr;
    std::vector<uint32_t> pixels;
    int framesDrawn = 0;
};

TEST_F(ParticleRenderTest, ScriptedSystemDrawsABillboardAtItsPixel)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::r <- ::p.create(\"test_fx\", 0);"
                         "::p.move(50.0, 30.0, 0.0, 0, 0); ::p.begin();"),
              "");
    EXPECT_EQ(eval("::r"), "0");
    drawFrame(); // the particle starts in this frame's update
    drawFrame();
    // 40 units at 424.1547 / 240 units per pixel: about 22 pixels wide, centred on (160 + 50, 120 - 30).
    EXPECT_EQ(at(210, 90), 0xFFFFFFFFu);
    EXPECT_EQ(at(200, 90), 0xFFFFFFFFu);
    EXPECT_EQ(at(210, 100), 0xFFFFFFFFu);
    EXPECT_EQ(at(225, 90), Grey);
    EXPECT_EQ(at(210, 105), Grey);
    EXPECT_EQ(at(160, 120), Grey);
    EXPECT_EQ(eval("::p.isActivle()"), "1");
    ASSERT_EQ(runSnippet("::p.end();"), "");
    drawFrame();
    EXPECT_EQ(at(210, 90), Grey);
    EXPECT_EQ(eval("::p.isActivle()"), "0");
}

TEST_F(ParticleRenderTest, AdditiveAndAlphaBlendingDiffer)
{
    ASSERT_EQ(runSnippet("::a <- SQParticle(\"a\"); ::a.create(\"alpha_fx\", 0); ::a.move(-60.0, 0.0, 0.0, 0, 0);"
                         "::a.begin(); ::b <- SQParticle(\"b\"); ::b.create(\"add_fx\", 0);"
                         "::b.move(60.0, 0.0, 0.0, 0, 0); ::b.begin();"),
              "");
    drawFrame();
    drawFrame();
    // Half-transparent white over grey: mixed halfway, or added on top.
    EXPECT_NEAR(red(100, 120), 0xC0, 3);
    EXPECT_GE(red(220, 120), 0xFE);
    EXPECT_EQ(at(160, 120), Grey);
}

TEST_F(ParticleRenderTest, ParameterTableRoundTrip)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::p.create(\"test_fx\", 0);"
                         "local t = ::p.getParameterTable(); t.occur.particle_num.num = 7;"
                         "t.sprite.blend_mode = 2; ::r <- ::p.setParameterTable(t);"
                         "::t2 <- ::p.getParameterTable();"),
              "");
    EXPECT_EQ(eval("::r"), "0");
    EXPECT_EQ(eval("::t2.occur.particle_num.num"), "7");
    EXPECT_EQ(eval("::t2.sprite.blend_mode"), "2");
    EXPECT_EQ(eval("::t2.texture_filename_list[0]"), "image/dot.png");
    EXPECT_EQ(eval("::p.setParameterTable(3)"), "-1");
}

TEST_F(ParticleRenderTest, BindingWithoutASystemDoesNothing)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"none\"); ::p.link(\"x\"); ::p.linkEmitter(\"x\");"
                         "::p.setSurface(\"x\"); ::p.setDither(1, 2, 2, \"\"); ::p.begin(); ::p.end();"
                         "::p.reset(); ::p.setCamera(\"x\", 1.0, 1.0); ::p.fade(0.5, 0, 0);"),
              "");
    EXPECT_EQ(eval("::p.isActivle()"), "0");
    EXPECT_EQ(eval("::p.getParameterTable() == null"), "true");
    // A missing definition, or one too short, is the empty one, which names no texture: no system is made, and
    // the binding's frame steps below run without one.
    writeFile("media/particle/short.particle", std::vector<uint8_t>(100, 1));
    EXPECT_EQ(eval("::p.create(\"short\", 0)"), "-1");
    EXPECT_EQ(eval("::p.create(\"missing\", 0)"), "-1");
    EXPECT_EQ(eval("::p.isActivle()"), "0");
    drawFrame();
    EXPECT_EQ(at(160, 120), Grey);
    EXPECT_EQ(eval("::p.getFade()"), "0.5");
}

TEST_F(ParticleRenderTest, SurfaceAndCameraNamesMustNameTheirKind)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::p.create(\"test_fx\", 0);"
                         "::s <- SQSprite(\"s\"); ::s.createColor(4, 4, 1.0, 1.0, 1.0);"
                         "::rt <- SQSpriteRenderTarget(\"rt\"); ::rt.create(64, 64, 0);"
                         "::p.setCamera(\"s\", 1000.0, 30.0); ::p.setSurface(\"s\");"),
              "");
    auto* binding = dynamic_cast<Orvane::Squirrel::SQParticle*>(task->findTaskObject("fx"));
    ASSERT_NE(binding, nullptr);
    Orvane::CParticle* system = binding->getEngineObject();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->camera, nullptr);
    EXPECT_EQ(system->getSurface(), nullptr);
    EXPECT_FLOAT_EQ(system->pixelScale.y, 424.1547f / Height);
    // A render target is a surface but no camera.
    ASSERT_EQ(runSnippet("::p.setSurface(\"rt\"); ::p.setCamera(\"rt\", 1000.0, 30.0);"), "");
    EXPECT_NE(system->getSurface(), nullptr);
    EXPECT_EQ(system->camera, nullptr);
}

TEST_F(ParticleRenderTest, MoveFollowsTheSplineWhileItRuns)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::p.create(\"test_fx\", 0);"
                         "::p.setSpline(0.0, 0.0, 0.0, 0, 1.0); ::p.setSpline(100.0, 0.0, 0.0, 1000, 1.0);"
                         "::p.beginSpline(1000, 0);"),
              "");
    EXPECT_EQ(eval("::p.isMoving()"), "0");
    for (int i = 0; i < 30; ++i)
        drawFrame();
    ASSERT_EQ(runSnippet("::p.getMove();"), "");
    const std::string moved = results();
    const float x = std::strtof(moved.c_str(), nullptr);
    EXPECT_GT(x, 30.0f);
    EXPECT_LT(x, 70.0f);
}

TEST_F(ParticleRenderTest, SerializeAndDeserializeThroughAScriptFile)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::p.create(\"test_fx\", 0); ::p.begin();"), "");
    drawFrame();
    drawFrame();
    ASSERT_EQ(runSnippet("::f <- SQFile(\"save\"); ::f.open(\"p.bin\", 1, 0); ::saved <- ::p.serialize(\"save\");"
                         "::f.open(\"p.bin\", 0, 0); ::q <- SQParticle(\"q\");"
                         "::q.create(\"test_fx\", 0); ::loaded <- ::q.deserialize(\"save\");"
                         "::f.open(\"p.bin\", 0, 0); ::none <- SQParticle(\"n\"); ::empty <- ::none.deserialize(\"save\");"),
              "");
    EXPECT_EQ(eval("::saved"), "1");
    EXPECT_EQ(eval("::loaded"), "1");
    EXPECT_EQ(eval("::q.isActivle()"), "1");
    EXPECT_EQ(eval("::empty"), "0");
}

// An effect given a saved state is drawn where the script has put it from the frame of deserialize on, as a begun one
// is, not at the screen's centre for that first frame.
TEST_F(ParticleRenderTest, ARestoredEffectIsDrawnWhereItStandsInItsFirstFrame)
{
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"fx\"); ::p.create(\"test_fx\", 0); ::p.move(-100.0, 0.0, 0.0, 0, 0);"
                         "::p.begin();"),
              "");
    drawFrame();
    drawFrame();
    ASSERT_EQ(at(60, 120), 0xFFFFFFFFu);
    ASSERT_EQ(runSnippet("::f <- SQFile(\"save\"); ::f.open(\"p.bin\", 1, 0); ::p.serialize(\"save\");"
                         "::f.open(\"p.bin\", 0, 0); ::q <- SQParticle(\"q\"); ::q.create(\"test_fx\", 0);"
                         "::q.move(100.0, 60.0, 0.0, 0, 0); ::loaded <- ::q.deserialize(\"save\");"),
              "");
    ASSERT_EQ(eval("::loaded"), "1");
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        drawFrame();
        EXPECT_EQ(at(260, 60), 0xFFFFFFFFu);
        EXPECT_EQ(at(160, 120), Grey);
        EXPECT_EQ(at(60, 120), 0xFFFFFFFFu);
    }
}

// A particle's lost-time child starts where the particle ends: a drop born high up falls, and its splash shows where
// it fell, not where it was born (the child's particles were made with the drop, at its first birth). So does the
// splash's own child: here the splash is clear and its child, started with it, is what shows. Begun again, the
// effect splashes again.
TEST_F(ParticleRenderTest, ALostTimeChildStartsWhereItsParticleEnds)
{
    writeDefinition("droplet", 1, 255);
    writeDefinition("splash", 1, 0, "droplet");
    ASSERT_EQ(runSnippet("::rain <- SQParticle(\"rain\"); ::r <- ::rain.createFromTable({is_use_particle = 1,"
                         " texture_count = 1, texture_use_count = 1, texture_filename_list = [\"image/dot.png\"],"
                         " occur = {particle_num = {num = 1}, use_particle_age = 1, particle_age = {time = 1000},"
                         "  patturn = 0, count = 1, lost_time_make_particle = {enable = 1, particle_name = \"splash\","
                         "  execute_particle_level = 1}},"
                         " location = {use_bounding_point = 1}, move = {velocity = {y = {value = -3.0}}},"
                         " sprite = {blend_mode = 1, size = {start = {x = 4.0, y = 4.0, exe_type = 1}},"
                         "  color = {start = {r = 255, g = 255, b = 255, a = 255}}}}, 0);"
                         "::rain.move(0.0, 80.0, 0.0, 0, 0);"),
              "");
    ASSERT_EQ(eval("::r"), "0");
    // White pixels in the band of rows around the drop's birth (y 40) and around where it ends, some 100 pixels lower.
    const auto whiteIn = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 120; x < 200; ++x)
                count += at(x, y) == 0xFFFFFFFFu;
        return count;
    };
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass ? "begun again" : "first");
        ASSERT_EQ(runSnippet("::rain.begin();"), "");
        for (int frame = 0; frame < 66; ++frame)
            drawFrame();
        EXPECT_EQ(whiteIn(20, 60), 0) << "nothing where the drop was born";
        EXPECT_GT(whiteIn(110, 175), 300) << "the splash where it ended";
    }
}

// A definition file that cannot be read makes no effect, and the terminal says why in one line, once for the file:
// missing, empty or short, asked for by create or named as a child at either level (the effect itself is made
// without that child, and its particles' births do not ask for the file again).
TEST_F(ParticleRenderTest, AFileThatCannotBeReadIsSaidOnceWithItsReason)
{
    writeFile("media/particle/empty0.particle", std::vector<uint8_t>{});
    writeFile("media/particle/cut100.particle", std::vector<uint8_t>(100, 1));
    // Three particles born again every 50 ms, with the child named.
    const auto withChild = [](const std::string& child) {
        return "createFromTable({is_use_particle = 1, texture_count = 1, texture_use_count = 1,"
               " texture_filename_list = [\"image/dot.png\"], location = {use_bounding_point = 1},"
               " occur = {particle_num = {num = 3}, use_particle_age = 1, particle_age = {time = 50}, patturn = 1, " +
               child + "}}, 0)";
    };
    const std::string missing = "no file ";
    const struct
    {
        const char* what;
        std::string make; // the SQParticle call that makes the effect
        const char* answer;
        std::string file;   // named by the line; empty: nothing said
        std::string reason; // how the line's reason starts
    } cases[] = {
        {"missing", "create(\"nowhere\", 0)", "-1", "nowhere", missing},
        {"missing, again from another object", "create(\"nowhere\", 0)", "-1", "", ""},
        {"empty", "create(\"empty0\", 0)", "-1", "empty0",
         "the file is empty (a particle definition takes 5364 bytes at least)"},
        {"short", "create(\"cut100\", 0)", "-1", "cut100",
         "the file is 100 bytes (a particle definition takes 5364 bytes at least)"},
        {"a missing child of the effect",
         withChild("same_time_make_particle = {enable = 1, particle_name = \"nosuch0\"}"), "0", "nosuch0", missing},
        {"a missing child of each particle",
         withChild("endress_make_particle = {enable = 1, particle_name = \"nosuch1\", execute_particle_level = 1}"),
         "0", "nosuch1", missing},
    };
    int made = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(runSnippet("::e <- SQParticle(\"e" + std::to_string(made++) + "\"); ::r <- ::e." + c.make +
                             "; ::e.begin();"),
                  "");
        for (int frame = 0; frame < 10; ++frame)
            drawFrame();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(eval("::r"), c.answer);
        if (c.file.empty())
            EXPECT_EQ(said, "");
        else
        {
            const std::string line = "orvane: cannot load \"media/particle/" + c.file + ".particle\": " + c.reason;
            EXPECT_EQ(said.substr(0, line.size()), line) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

// A misspelt key is named on the terminal with the effect, one line per key, and the effect is made from
// the rest; the keys of the table form say nothing.
TEST_F(ParticleRenderTest, MisspeltTableKeysAreNamedWithTheEffect)
{
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(runSnippet("::p <- SQParticle(\"sparks\"); ::r <- ::p.createFromTable({is_use_particle = 1,"
                         " texture_count = 1, texture_use_count = 1, texture_filename_list = [\"image/dot.png\"],"
                         " occur = {particle_num = {num = 4}}, location = {use_bounding_point = 1, bounding_box = 1},"
                         " rotate = {z = {start = 30.0, velocity = {value = 2.0}}}}, 0);"),
              "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "orvane: the particle table of \"sparks\" has an unknown key \"location.bounding_box\", which is "
              "ignored\n"
              "orvane: the particle table of \"sparks\" has an unknown key \"rotate.z.start\", which is ignored\n");
    EXPECT_EQ(eval("::r"), "0");
    EXPECT_EQ(eval("::p.getParameterTable().rotate.z.velocity.value"), "2");

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(runSnippet("::r <- ::p.setParameterTable(::p.getParameterTable());"), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(eval("::r"), "0");
}

// A value of the wrong type is read as the table form reads it (0, and the effect is made: createFromTable answers
// 0) and named on the terminal with its key, once for the effect and key, as a misspelt key is.
TEST_F(ParticleRenderTest, AWrongTypedValueIsNamedWithItsKey)
{
    const std::string table = "{is_use_particle = 1, texture_count = 1, texture_use_count = 1,"
                               " texture_filename_list = [\"image/dot.png\"],"
                               " occur = {particle_num = {num = \"many\"}},"
                               " sprite = {size = {start = {x = \"big\", y = 8.0, exe_type = 1}}}}";
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(runSnippet("::rain <- SQParticle(\"rain\"); ::r <- ::rain.createFromTable(" + table + ", 0);"
                         "::again <- ::rain.createFromTable(" + table + ", 0);"
                         "::r2 <- SQParticle(\"drops\").createFromTable({occur = 5}, 0);"),
              "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "orvane: the particle table of \"rain\" has \"many\" (a string) for the integer key "
              "\"occur.particle_num.num\", which is read as 0\n"
              "orvane: the particle table of \"rain\" has \"big\" (a string) for the float key "
              "\"sprite.size.start.x\", which is read as 0.0\n"
              "orvane: the particle table of \"drops\" has 5 (an integer) for the table key \"occur\", whose "
              "fields are left at 0\n"
              "orvane: cannot make the particle effect \"drops\": it names no texture (texture_filename_list is "
              "missing or empty)\n");
    EXPECT_EQ(eval("::r"), "0");
    EXPECT_EQ(eval("::again"), "0");
    EXPECT_EQ(eval("::rain.getParameterTable().occur.particle_num.num"), "0");
    EXPECT_EQ(eval("::rain.getParameterTable().sprite.size.start.x"), "0");
    EXPECT_EQ(eval("::r2"), "-1");
}

// A table the engine cannot make an effect from is refused (-1, no system) with a line naming the key, its value
// and what it may be; a count at the limit is made. Each case has an effect name of its own: a refusal is said once
// per effect.
TEST_F(ParticleRenderTest, ARefusedTableNamesTheKeyItsValueAndTheRange)
{
    const std::string picture = "texture_count = 1, texture_use_count = 1, texture_filename_list = [\"image/dot.png\"]";
    const std::string point = "is_use_particle = 1, location = {use_bounding_point = 1}";
    const std::string range = "; a system draws 0 to 16383 particles";
    const struct
    {
        const char* name;
        std::string definition; // the argument of createFromTable
        const char* answer;
        std::string said; // the reason after "cannot make the particle effect "NAME": "; empty: nothing said
    } cases[] = {
        {"at_the_limit", "{" + point + ", " + picture + ", occur = {particle_num = {num = 16383}}}", "0", ""},
        {"one_past", "{" + point + ", " + picture + ", occur = {particle_num = {num = 16384}}}", "-1",
         "occur.particle_num.num is 16384" + range},
        {"largest_integer", "{" + point + ", " + picture + ", occur = {particle_num = {num = 2147483647}}}", "-1",
         "occur.particle_num.num is 2147483647" + range},
        {"negative", "{" + point + ", " + picture + ", occur = {particle_num = {num = -1}}}", "-1",
         "occur.particle_num.num is -1" + range},
        {"random_past", "{" + point + ", " + picture +
                            ", occur = {particle_num = {num = 4, use_random = 1, random_range = 20000}}}",
         "-1", "occur.particle_num.random_range is 20000" + range},
        {"random_negative", "{" + point + ", " + picture +
                                ", occur = {particle_num = {num = 4, use_random = 1, random_range = -5}}}",
         "-1", "occur.particle_num.random_range is -5" + range},
        {"trail_past", "{" + point + ", " + picture +
                           ", occur = {particle_num = {num = 100}}, polyline = {num = 100, time = 500.0}}",
         "-1", "occur.particle_num.num 100 with polyline.num 100 draws 20000 (two a trail point)" + range},
        {"trail_negative", "{" + point + ", " + picture +
                               ", occur = {particle_num = {num = 4}}, polyline = {num = -2, time = 500.0}}",
         "-1", "polyline.num is -2 (a trail has 0 points or more)"},
        {"no_texture", "{" + point + ", occur = {particle_num = {num = 4}}}", "-1",
         "it names no texture (texture_filename_list is missing or empty)"},
        {"texture_not_a_string",
         "{" + point + ", texture_count = 2, texture_filename_list = [\"image/dot.png\", 5],"
                       " occur = {particle_num = {num = 4}}}",
         "-1", "texture_filename_list[1] is empty or not a string"},
        {"not_a_table", "5", "-1", "createFromTable takes a table of the particle definition, and was given none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(runSnippet(std::string("::p <- SQParticle(\"") + c.name + "\"); ::r <- ::p.createFromTable(" +
                             c.definition + ", 0);"),
                  "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(eval("::r"), c.answer);
        EXPECT_EQ(eval("::p.getParameterTable() == null"), c.said.empty() ? "false" : "true");
        EXPECT_EQ(said, c.said.empty() ? std::string()
                                       : "orvane: cannot make the particle effect \"" + std::string(c.name) +
                                             "\": " + c.said + "\n");
    }
}

// A game making its effect again and again from one table (every shot, every frame) hears of each misspelt key
// once for that effect: another effect, or another key, is named again.
TEST_F(ParticleRenderTest, AMisspeltKeyIsNamedOncePerEffectAndKey)
{
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(runSnippet("::t <- {is_use_particle = 1, texture_count = 1, texture_use_count = 1,"
                         " texture_filename_list = [\"image/dot.png\"], occur = {particle_num = {num = 1}},"
                         " colour = 1}\n"
                         "::shot <- SQParticle(\"shot\");"
                         "local made = 0\n"
                         "for (local i = 0; i < 30; i++) if (::shot.createFromTable(::t, 0) == 0) made++\n"
                         "::made <- made;"
                         "::t.sise <- 2;"
                         "::shot.createFromTable(::t, 0);"
                         "::shot.createFromTable(::t, 0);"
                         "SQParticle(\"hit\").createFromTable(::t, 0);"),
              "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "orvane: the particle table of \"shot\" has an unknown key \"colour\", which is ignored\n"
              "orvane: the particle table of \"shot\" has an unknown key \"sise\", which is ignored\n"
              "orvane: the particle table of \"hit\" has an unknown key \"colour\", which is ignored\n"
              "orvane: the particle table of \"hit\" has an unknown key \"sise\", which is ignored\n");
    EXPECT_EQ(eval("::made"), "30");
}

} // namespace
