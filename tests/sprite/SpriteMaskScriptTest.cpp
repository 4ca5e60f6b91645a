// The script class "SQSpriteMask" through the script host, in the main task's frame loop over the real
// render device drawing headless, frames read back.
#include "ScriptHostFixture.h"

#include "core/CTaskMain.h"
#include "render/ImageCodec.h"
#include "render/RenderDeviceFactory.h"
#include "sprite/CEffectBlur.h"
#include "sprite/CNullSpriteMask.h"
#include "sprite/Squirrel/SQSpriteMask.h"

#include <kavro/IRenderDevice.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvane;
using namespace OrvaneTest;
using Orvane::Squirrel::SQSpriteMask;

namespace
{

// Drives the script class SQSpriteMask through the script host over a real headless render device
// of 320 x 240. SetUp makes the device, puts a CTaskMain on the application's task stack, writes a
// main script that only suspends and two generated PNGs, and then starts the host. The tests run
// snippets and evaluate expressions, then check the C++ side through mask() or the drawn pixels
// through drawFrame. drawFrame updates matrices, prepares, renders, reads back, updates objects,
// ends the frame and advances the core clock by 16 ms. TearDown resets the host before it clears
// the stack and releases the task.
constexpr int Width = 320;
constexpr int Height = 240;

// The registration order after the ten methods of every drawable class.
const std::vector<std::string> expectedNames = {
    "create", "createColor", "createMovie", "link", "fade", "move", "move3D", "moveVertex", "scale",
    "rotate", "transition", "shake", "randomShake", "scroll", "setMask", "setSurface",
    "setDisplacementMap", "setDither", "setCamera", "setBlendMode", "setCenter", "setPivot", "getSize",
    "getFade", "getMove", "getVertexMove", "getScale", "getRotate", "getScroll", "getVolume", "play",
    "stop", "pause", "onResume", "setVolume", "setLoop", "seek", "resetBezier", "setBezier",
    "beginBezier", "resetSpline", "setSpline", "beginSpline", "setBlur", "setDiffuseOnly", "setColor",
    "setColorBalance", "setColorHue", "setColorSaturation", "setColorBrightness", "setColorGlow",
    "setTimeScale", "setActionCompatibleMode", "getColor", "getColorBalance", "getColorHue",
    "getColorSaturation", "getColorBrightness", "getColorGlow", "setNegaposiPower", "setMonochromePower",
    "setShadingParameter", "setShadingPower", "getNegaposiPower", "getMonochromePower", "getShadingPower",
    "getShadingLevel", "getShadingDensity", "setColorLevel", "getColorLevelMin", "getColorLevelMax",
    "getColorLevelPower", "getDurationTime", "getRemainTime", "getTotalTime", "setTextureFiltering",
    "isFading", "isMoving", "isScaling", "isRotating", "isTransitioning", "isShaking", "isPlaying",
    "isPaused", "isCaptureEnabled", "getTransitionFilename", "setRadialBlur", "getRadialBlurPower",
    "getRadialBlurCenter", "setDirectionalBlur", "getDirectionalBlurPower", "getDirectionalBlurDirection",
    "setRipple", "getRippleCenter", "getRipplePower", "getRippleFrequency", "getRippleSpeed",
    "getRipplePhase", "setRipplePhase", "setRaster", "getRasterRotate", "getRasterPower",
    "getRasterFrequency", "getRasterSpeed", "getRasterPhase", "setRasterPhase", "setLens",
    "getLensCenter", "getLensPower", "getLensRadius", "splitFace", "clearSplitAction", "pushSplitAction",
    "beginSplitAction", "setUVOffset", "getUVOffset", "saveImage", "addSoundGroup",
    "setVolumeControlFadeTime", "isDeletedTexture", "getFadeTimer", "getMoveTimer", "getMoveVertexTimer",
    "getScaleTimer", "getRotateTimer", "getTransitionTimer", "getShakeTimer", "getScrollTimer",
    "getColorTimer", "getColorBalanceTimer", "getColorHueTimer", "getColorSaturationTimer",
    "getColorBrightnessTimer", "getColorGlowTimer", "getNegaposiPowerTimer", "getMonochromePowerTimer",
    "getShadingPowerTimer", "getRadialBlurTimer", "getDirectionalBlurTimer", "getSplineTimer",
    "getBezierTimer", "getColorLevelTimer", "getRippleTimer", "getRasterTimer", "getLensTimer",
    "getSplitActionTimer", "setFadeTimer", "setMoveTimer", "setMoveVertexTimer", "setScaleTimer",
    "setRotateTimer", "setTransitionTimer", "setShakeTimer", "setScrollTimer", "setColorTimer",
    "setColorBalanceTimer", "setColorHueTimer", "setColorSaturationTimer", "setColorBrightnessTimer",
    "setColorGlowTimer", "setNegaposiPowerTimer", "setMonochromePowerTimer", "setShadingPowerTimer",
    "setRadialBlurTimer", "setDirectionalBlurTimer", "setSplineTimer", "setBezierTimer",
    "setColorLevelTimer", "setRippleTimer", "setRasterTimer", "setLensTimer", "setSplitActionTimer",
    "serialize", "deserialize"};

class SpriteMaskScriptTest : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        // With a null first argument the device draws with no window. The assertion stops SetUp
        // before the application is handed a null device.
        device = Kavro::CreateRenderDevice(nullptr, Width, Height, core->fileSystem);
        ASSERT_NE(device, nullptr) << "no headless OpenGL 3.3 context (EGL surfaceless)";
        app->renderDevice = device;
        app->screenWidth = Width;
        app->screenHeight = Height;
        // Frames of 1/60 s.
        app->frameSpeed = 1.0f;
        // drawFrame advances the clock by 16 ms, which is just under this cap, so each drawn frame
        // counts as one whole frame.
        app->frameTimeCap = 16.666666f;
        task = new CTaskMain;
        // The task is on the stack before it gets its services and is initialised. TearDown undoes
        // this in the reverse order.
        app->taskStack.push_back(task);
        task->setServices(app);
        task->initialize();
        // The main script does nothing but suspend, so every object in a test comes from that
        // test's own snippets.
        writeFile("media/script/main.nut", "while (true) Suspend();\n");
        // Both images are written before startHost, so scripts can load them by these paths from
        // their first snippet.
        writeFile("image/circle.png", circlePng());
        writeFile("image/picture.png", picturePng());
        startHost();
    }
    void TearDown() override
    {
        // The host goes first, so the script objects it holds are dropped while the task they were
        // registered with still exists.
        host.reset();
        app->taskStack.clear();
        if (task) task->release();
        ScriptHostFixture::TearDown();
    }

    std::vector<uint8_t> png(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels)
    {
        // The bytes are encoded by the engine's own PNG writer in the fixture folder and then read
        // back, so writeFile stores exactly what the engine's codec produced.
        EXPECT_TRUE(Kavro::WritePng(dir.file(name), w, h, pixels.data()));
        return dir.read(name);
    }
    // 64 x 64: an opaque white disc of radius 24 about the centre, transparent around it.
    std::vector<uint8_t> circlePng()
    {
        std::vector<uint32_t> pixels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                // Each pixel is tested at its centre. Pixel (8, 32) gives dx = -23.5 and dy = 0.5,
                // so 552.5 <= 576 and it is inside. Pixel (7, 32) gives dx = -24.5, so 600.25 >
                // 576 and it is outside.
                const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
                // 0xFFFFFFFF is opaque white. 0x00FFFFFF is the same white with zero alpha, so
                // only the disc masks anything.
                pixels[size_t(y) * 64 + size_t(x)] = dx * dx + dy * dy <= 24.0f * 24.0f ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        return png("circle.png", 64, 64, pixels);
    }
    // The whole screen: red, with green stripes every 16 columns.
    std::vector<uint8_t> picturePng()
    {
        std::vector<uint32_t> pixels(size_t(Width) * Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                pixels[size_t(y) * Width + size_t(x)] = (x / 16) % 2 ? 0xFF00C000u : 0xFFE00000u;
        return png("picture.png", Width, Height, pixels);
    }

    SQSpriteMask* mask(const std::string& name) const
    {
        // The cast gives null when no task object has that name or when it is not a SQSpriteMask.
        return dynamic_cast<SQSpriteMask*>(task->findTaskObject(name));
    }
    std::string results(int count)
    {
        // For a count of 3 the expression is SQMATH_RET_1 + "," + SQMATH_RET_2 + "," +
        // SQMATH_RET_3, giving for example "0.25,0.5,1". A count of 1 or less evaluates only the
        // first slot.
        std::string expression = "SQMATH_RET_1";
        for (int i = 2; i <= count; ++i)
            expression += " + \",\" + SQMATH_RET_" + std::to_string(i);
        return eval(expression);
    }
    // One frame as the application draws it, read back as 0xAARRGGBB (kept as a PNG under
    // ORVANE_SPRITE_PNG_DIR when that names a folder).
    std::vector<uint32_t> drawFrame()
    {
        EXPECT_EQ(device->beginFrame(), 0);
        const uint32_t black = 0xFF000000u;
        // Opaque black, so anything the mask hides reads back as exactly 0xFF000000.
        device->clear(1, &black);
        // Matrices are updated before prepareFrame and render, so this frame is drawn at the
        // positions computed for it.
        task->updateWorldMatrix();
        task->prepareFrame();
        task->render();
        std::vector<uint32_t> pixels(size_t(Width) * Height);
        EXPECT_EQ(device->readPixels(nullptr, pixels.data()), 0);
        if (const char* keep = std::getenv("ORVANE_SPRITE_PNG_DIR"))
        {
            std::string path = keep;
            path += "/mask_";
            path += ::testing::UnitTest::GetInstance()->current_test_info()->name();
            path += '_';
            // frames counts every read-back of the current test, so each saved PNG gets its own
            // file name.
            path += std::to_string(frames++);
            path += ".png";
            Kavro::WritePng(path, Width, Height, pixels.data());
        }
        // Objects update after the read-back, and the clock then moves 16 ms, so a frame shows the
        // state left by the previous frame's update.
        task->updateObjects();
        device->endFrame();
        core->milliTime += 16;
        return pixels;
    }
    // Row-major order: row y starts at y * Width.
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * Width + x]; }

    Kavro::IRenderDevice* device = nullptr;
    CTaskMain* task = nullptr;
    int frames = 0;
};

// The registration order must match exactly, and the script class must expose every one of these
// names plus the ten methods shared by drawables, and none of the listed others.
TEST_F(SpriteMaskScriptTest, TheClassHasItsMethodTableAndNoOther)
{
    std::vector<std::string> registered;
    for (const char* name : SQSpriteMask::methodNames())
        registered.emplace_back(name);
    EXPECT_EQ(registered, expectedNames);

    std::string names = "::expected <- [\"setLock\", \"getLock\", \"setDisused\", \"getDisused\", \"setPriority\","
                        "\"getPriority\", \"setErase\", \"getErase\", \"setHidable\", \"getHidable\",";
    for (const std::string& name : expectedNames)
        names += "\"" + name + "\",";
    ASSERT_EQ(runSnippet(names + "];"), "");
    // 184 is the ten shared names written at the start plus every name in expectedNames.
    EXPECT_EQ(eval("::expected.len()"), "184");
    // Each expected name that is either missing from the class or is not a function is appended to
    // ::missing, so a failure lists them all.
    ASSERT_EQ(runSnippet("::missing <- \"\"; foreach (n in ::expected) if (!(n in SQSpriteMask) || "
                         "typeof SQSpriteMask[n] != \"function\") ::missing += n + \" \";"),
              "");
    EXPECT_EQ(eval("::missing"), "");
    // These members of other drawable classes, the capture, pointer and scene ones plus the volume
    // timers, must not be bound here.
    for (const char* absent : {"createSubresource", "createScreen", "createScene", "setCapture", "setClickable",
                               "setChangeCursor", "isOver", "isDown", "isUp", "getVolumeTimer", "setVolumeTimer"})
        EXPECT_EQ(eval(std::string("\"") + absent + "\" in SQSpriteMask"), "false") << absent;
}

TEST_F(SpriteMaskScriptTest, MasksDrawBeforeWhatTheyMaskAndAMaskedMaskRightAfterItsMask)
{
    ASSERT_EQ(runSnippet("::a <- SQSpriteMask(\"a\"); ::b <- SQSpriteMask(\"b\"); ::s <- SQSprite(\"s\");"), "");
    // A new mask starts at -65536 and a plain sprite at 0, which puts masks ahead of the sprites
    // they mask in the draw order.
    EXPECT_EQ(eval("::a.getPriority() + \",\" + ::b.getPriority() + \",\" + ::s.getPriority()"), "-65536,-65536,0");
    ASSERT_EQ(runSnippet("::a.createColor(16, 16, 1.0, 1.0, 1.0); ::b.createColor(16, 16, 1.0, 1.0, 1.0);"
                         "::a.setPriority(40); ::b.setMask(\"a\");"),
              "");
    // Masking a mask puts it one above its mask: 40 + 1 = 41, so it draws right after it.
    EXPECT_EQ(eval("::b.getPriority()"), "41");
    EXPECT_EQ(mask("b")->getMask()->getMask(), mask("a")->getMask());

    // Its own name changes nothing: neither the mask it has nor its priority.
    ASSERT_EQ(runSnippet("::b.setPriority(7); ::b.setMask(\"b\");"), "");
    EXPECT_EQ(mask("b")->getMask()->getMask(), mask("a")->getMask());
    EXPECT_EQ(eval("::b.getPriority()"), "7");
    // A plain sprite is no mask, and an empty name only clears.
    ASSERT_EQ(runSnippet("::s.createColor(8, 8, 1.0, 1.0, 1.0); ::b.setMask(\"s\");"), "");
    // A plain sprite's name clears the current mask but leaves the priority at 7.
    EXPECT_EQ(mask("b")->getMask()->getMask(), nullptr);
    EXPECT_EQ(eval("::b.getPriority()"), "7");
    // An empty name clears a mask that was just set.
    ASSERT_EQ(runSnippet("::b.setMask(\"a\"); ::b.setMask(\"\");"), "");
    EXPECT_EQ(mask("b")->getMask()->getMask(), nullptr);
}

TEST_F(SpriteMaskScriptTest, CreationFailuresLeaveANullMaskThatIgnoresTheMaskSettings)
{
    ASSERT_EQ(runSnippet("::m <- SQSpriteMask(\"m\");"), "");
    // Before any create the binding already holds a CNullSpriteMask, so mask settings have an
    // object to go to.
    EXPECT_NE(dynamic_cast<CNullSpriteMask*>(mask("m")->getMask()), nullptr);
    // A failed create returns -1 and keeps the null mask. createMovie below behaves the same way.
    EXPECT_EQ(eval("::m.create(\"image/missing.png\", -1, 0, 0, 0)"), "-1");
    EXPECT_NE(dynamic_cast<CNullSpriteMask*>(mask("m")->getMask()), nullptr);
    EXPECT_EQ(eval("::m.createMovie(\"movie/missing.ogv\", 0)"), "-1");
    EXPECT_NE(dynamic_cast<CNullSpriteMask*>(mask("m")->getMask()), nullptr);
    // An empty result means none of these calls raised a script error on the null mask.
    ASSERT_EQ(runSnippet("::m.setDiffuseOnly(1); ::m.play(1); ::m.stop(); ::m.pause(); ::m.onResume();"), "");
    EXPECT_EQ(eval("::m.isPaused() + \",\" + ::m.isCaptureEnabled() + \",\" + ::m.isPlaying()"), "0,0,0");

    // A successful create replaces the null mask with a real one that has a mask quad.
    EXPECT_EQ(eval("::m.create(\"image/circle.png\", -1, 0, 0, 0)"), "0");
    CSpriteMask* made = mask("m")->getMask();
    EXPECT_EQ(dynamic_cast<CNullSpriteMask*>(made), nullptr);
    EXPECT_NE(made->maskObject, nullptr);
    ASSERT_EQ(runSnippet("::m.getSize();"), "");
    // 64,64 is the size of circle.png.
    EXPECT_EQ(results(2), "64,64");
    // The mask is the binding's own: the task neither updates nor draws it.
    for (CTaskObject* object : task->getTaskObjects())
        EXPECT_NE(object, static_cast<CTaskObject*>(made));
}

TEST_F(SpriteMaskScriptTest, ColourMasksTakeTheirColourAtOnceAndAnswerAsMasks)
{
    ASSERT_EQ(runSnippet("::m <- SQSpriteMask(\"m\");"), "");
    // The colour is readable at once, with no frame drawn in between.
    EXPECT_EQ(eval("::m.createColor(20, 10, 0.25, 0.5, 1.0)"), "0");
    ASSERT_EQ(runSnippet("::m.getColor(3);"), "");
    EXPECT_EQ(results(3), "0.25,0.5,1");
    // Five values go in and four come back: 0.5, 0.25, 2 and 0.
    ASSERT_EQ(runSnippet("::m.setColorBalance(0.5, 0.25, 2.0, 0, 0); ::m.getColorBalance();"), "");
    EXPECT_EQ(results(4), "0.5,0.25,2,0");
    EXPECT_EQ(eval("::m.isCaptureEnabled()"), "0");
}

TEST_F(SpriteMaskScriptTest, TheRecordCarriesTheBlurAndTheShake)
{
    // SQFile("save") registers the name that serialize and deserialize take to find the file.
    ASSERT_EQ(runSnippet("::f <- SQFile(\"save\"); ::m <- SQSpriteMask(\"m\"); ::m.createColor(8, 8, 1.0, 1.0, 1.0);"
                         "::m.setBlur(1, 4, 0.5, 100, 1); local v = Vector3D(); v.x = 4.0;"
                         "::m.shake(v, null, 100, 0, 1000, 0, 0);"),
              "");
    EXPECT_EQ(eval("::m.serialize(\"save\")"), "0"); // not open yet
    ASSERT_EQ(runSnippet("::f.open(\"mask.bin\", 1, 0);"), "");
    // After open with mode 1 the same call writes the record and returns 1.
    EXPECT_EQ(eval("::m.serialize(\"save\")"), "1");
    // The file is opened again with mode 0 for reading, and n starts with no shake, so only the
    // record can give it one.
    ASSERT_EQ(runSnippet("::f.open(\"mask.bin\", 0, 0);"
                         "::n <- SQSpriteMask(\"n\"); ::n.createColor(8, 8, 1.0, 1.0, 1.0);"),
              "");
    EXPECT_EQ(mask("n")->getMask()->getShakeEffect(), nullptr);
    EXPECT_EQ(eval("::n.deserialize(\"save\")"), "1");
    // Reading stops exactly at the end of the file, so deserialize consumes exactly what serialize
    // wrote.
    EXPECT_EQ(eval("::f.getFilePosition() == ::f.getFileSize()"), "true");
    // 4 is the second argument of the earlier setBlur.
    EXPECT_EQ(mask("n")->getBlur()->getCount(), 4u);
    EXPECT_NE(mask("n")->getMask()->getShakeEffect(), nullptr);
    // A name with no registered file reads nothing and returns 0.
    EXPECT_EQ(eval("::n.deserialize(\"nobody\")"), "0");
}

// A striped picture masked by a disc that moves: the picture shows only inside the disc, which follows
// the mask.
TEST_F(SpriteMaskScriptTest, APictureShowsOnlyThroughTheMovingDisc)
{
    // The mask is 64 x 64 and its top-left goes to (40, 60), so the disc centre is at (72, 92)
    // with radius 24. A point 22 above the centre is inside and one 27 above is outside.
    ASSERT_EQ(runSnippet("::m <- SQSpriteMask(\"m\"); ::m.create(\"image/circle.png\", -1, 0, 0, 0);"
                         "::m.move(40.0, 60.0, 0, 0);"
                         "::p <- SQSprite(\"p\"); ::p.create(\"image/picture.png\", -1, 0, 0, 0); ::p.setMask(\"m\");"),
              "");
    std::vector<uint32_t> frame = drawFrame();
    frame = drawFrame();
    // Inside the disc (centre 72, 92): the picture; outside: the black screen.
    EXPECT_EQ(at(frame, 72, 92), 0xFFE00000u);  // column 72: a red stripe
    EXPECT_EQ(at(frame, 82, 92), 0xFF00C000u);  // column 82: a green one
    EXPECT_EQ(at(frame, 72, 70), 0xFFE00000u);  // 22 above the centre: inside
    EXPECT_EQ(at(frame, 72, 65), 0xFF000000u);  // 27 above: outside
    EXPECT_EQ(at(frame, 200, 150), 0xFF000000u);

    // The new top-left (160, 120) puts the centre at (192, 152), reached over 500 ms, which is
    // about 31 frames of 16 ms.
    ASSERT_EQ(runSnippet("::m.move(160.0, 120.0, 500, 0);"), "");
    for (int i = 0; i < 15; ++i)
        frame = drawFrame();
    // Half way (about 15 of 30 frames), the disc lies between the two places.
    const std::vector<uint32_t> midway = frame;

    for (int i = 0; i < 25; ++i)
        frame = drawFrame();
    // After 15 frames, about 240 of the 500 ms, the centre lies near (132, 122). That point is
    // about 67 pixels from either end point, well beyond the radius of 24, so both ends read black
    // there.
    EXPECT_EQ(at(midway, 72, 92), 0xFF000000u);
    EXPECT_EQ(at(midway, 192, 152), 0xFF000000u);
    EXPECT_NE(at(midway, 132, 122), 0xFF000000u);
    // After 40 frames, 640 ms, the move is over.
    EXPECT_EQ(at(frame, 72, 92), 0xFF000000u);
    EXPECT_EQ(at(frame, 192, 152), 0xFFE00000u); // column 192: red
    EXPECT_EQ(at(frame, 208, 152), 0xFF00C000u); // column 208: green
    // 152 + 28 = 180, which is beyond the radius of 24.
    EXPECT_EQ(at(frame, 192, 180), 0xFF000000u); // 28 below: outside
}

} // namespace
