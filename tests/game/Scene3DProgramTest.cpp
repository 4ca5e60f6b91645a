// 3D scenes as the built program plays them, headless on the fixed clock, with the demo's character, motions
// and props: a soft reset that starts the 3D side afresh, motion layers, bodies a bone carried that have
// gone, and bodies handed to a bone and poses read in the frame their model was placed.
#include "ProgramFrames.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using OrvaneTest::GameFolder;

namespace
{

const int Width = 320, Height = 240;

// A game of the main script over the demo's models and motions.
void packGame(const GameFolder& game, const std::string& mainScript)
{
    game.pack("system.wpk",
              {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"3D\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", mainScript}});
    std::filesystem::copy_file(std::filesystem::path(ORVANE_DEMO_DIR) / "dx.wpk",
                               game.directory().path() / "dx.wpk");
}

OrvaneTest::ProgramResult play(const GameFolder& game, const std::string& captures = {})
{
    OrvaneTest::TempDirectory runtime;
    std::vector<std::string> environment = {"KAVRO_FIXED_CLOCK=1"};
    if (!captures.empty()) environment.push_back("ORVANE_CAPTURE_FRAMES=" + captures);
    return OrvaneTest::runProgram(game.path(), runtime.path().string(), 300, environment);
}

// The text after label up to the end of its line; empty when the output has no such line.
std::string lineAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    if (at == std::string::npos) return {};
    const size_t start = at + label.size();
    return output.substr(start, output.find('\n', start) - start);
}

// The first run lights the scene red with bloom and tone mapping, makes a physics world and goes back to the
// start with SQDes.reset() in its frame 21; the run after the reset (or a run that finds the mark at once)
// drops a box into a world of its own under the scene as it starts. The player's settings come first in
// either.
const char* const ResetScript = R"(
local app = SQApp("app");
app.setConfig_SceneDegreeSizeRatio(1);
app.setConfig_UseHDR(1);
app.setConfig_UseToneMapping(1);
app.applySystemConfig();
local markPath = GetSavePathRoot() + "reset-mark.txt";
local again = CheckFileExists(markPath);

local camera = SQCamera("camera");
camera.create(35.0, 320.0 / 240.0, 0.1, 100.0);
camera.setFixedLookAt(1);
camera.move3D(0.0, 1.5, -4.0, 0, 0);
camera.lookAt(0.0, 0.4, 0.0);
camera.setSceneCamera();
local floor = SQModel("floor");
floor.loadModel("model/floor.glb");
local model = SQModel("box-model");
model.loadModel("model/box.glb");
model.scale(0.4, 0.4, 0.4, 0, 0);

if (!again)
{
    local scene = SQScene("scene");
    scene.setLightLookAt(0.0, 0.0, 0.0);
    scene.setLightPosition(-3.0, 6.0, -4.0);
    scene.setLightColor(1.0, 0.1, 0.1, 0, 0);
    scene.setHDRBloomEnable(1);
    scene.setToneMappingEnable(1);
    print("first run: createPhysicsWorld(1) " + app.createPhysicsWorld(1) + "\n");
    for (local f = 0; f < 20; ++f)
        Suspend();
    local mark = SQFile("mark");
    mark.open(markPath, 1, 0);
    mark.writeString("again", 1);
    mark.open(markPath, 0, 0);
    SQDes("des").reset();
    while (true)
        Suspend();
}

print("createPhysicsWorld(1) " + app.createPhysicsWorld(1) + "\n");
local ground = SQRigidBody("ground");
ground.createPlane({ x = 0.0, y = 0.0, z = 0.0 }, { x = 0.0, y = 1.0, z = 0.0 }, 1);
local box = SQRigidBody("box");
box.createBox(1.0, { x = 0.0, y = 2.0, z = 0.0 }, { x = 0.4, y = 0.4, z = 0.4 }, 1);
for (local f = 1; ; ++f)
{
    box.getPosition();
    model.move(SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3, 0, 0);
    box.getRotate();
    model.rotate(SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3, 0, 0);
    if (f == 60)
    {
        box.getPosition();
        print(format("the box is at y %.2f\n", SQMATH_RET_2));
    }
    if (f == 80)
        app.exit();
    Suspend();
}
)";

} // namespace

// The run after a soft reset draws its 3D scene as a run starting with it does, frame for frame: no world
// left for it to find, the scene's light and effects as at the start, the player's settings as they were.
TEST(Scene3DProgram, ASoftResetStartsThe3DSideAsTheProgramStartsIt)
{
    // The run after the reset starts 21 frames later than a run that starts there.
    const int resetAfter = 21, fresh = 70, redFrame = 15;
    OrvaneTest::TempDirectory scratch;
    GameFolder withReset, startingThere;
    packGame(withReset, ResetScript);
    packGame(startingThere, ResetScript);
    const auto saveFolder = startingThere.directory().path() / "dev/Save";
    std::filesystem::create_directories(saveFolder);
    {
        std::FILE* mark = std::fopen((saveFolder / "reset-mark.txt").c_str(), "wb");
        ASSERT_NE(mark, nullptr);
        std::fclose(mark);
    }

    const std::string red = scratch.file("red.png"), afterReset = scratch.file("after-reset.png"),
                      started = scratch.file("started.png");
    const auto resetRun = play(withReset, std::to_string(redFrame) + ":" + red + ";" +
                                              std::to_string(fresh + resetAfter) + ":" + afterReset);
    const auto freshRun = play(startingThere, std::to_string(fresh) + ":" + started);
    ASSERT_EQ(resetRun.exitCode, 0) << resetRun.output;
    ASSERT_EQ(freshRun.exitCode, 0) << freshRun.output;
    EXPECT_EQ(lineAfter(resetRun.output, "first run: createPhysicsWorld(1) "), "0") << resetRun.output;
    EXPECT_EQ(lineAfter(resetRun.output, "\ncreatePhysicsWorld(1) "), "0") << resetRun.output;
    EXPECT_EQ(lineAfter(freshRun.output, "\ncreatePhysicsWorld(1) "), "0") << freshRun.output;
    EXPECT_EQ(lineAfter(resetRun.output, "the box is at y "), lineAfter(freshRun.output, "the box is at y "));
    EXPECT_LT(std::strtof(lineAfter(freshRun.output, "the box is at y ").c_str(), nullptr), 0.5f)
        << "it fell";

    const Kavro::DecodedImage redScene = OrvaneTest::ReadFrame(red),
                              resetScene = OrvaneTest::ReadFrame(afterReset),
                              freshScene = OrvaneTest::ReadFrame(started);
    ASSERT_EQ(resetScene.width, Width);
    ASSERT_EQ(freshScene.height, Height);
    // The red scene is told apart, so an equal picture is the scene's own.
    EXPECT_GT(OrvaneTest::DifferingPixels(redScene, freshScene), Width * Height / 4);
    EXPECT_EQ(OrvaneTest::DifferingPixels(resetScene, freshScene), 0);
}

namespace
{

// Characters side by side: the arm raised by the wave alone, the wave over an idle that starts again after a
// second, the wave on layer 2 over an idle set on layer 1 after it, the wave with an idle set on layer 0 after
// it, the idle alone, an idle queued on a model that plays nothing, a wave queued on layer 1 of one, and a
// model that plays nothing. The right upper arm's rotation 0.9 s in (the queued motions and the still model)
// and 1.25 s in, and whether layer 1's and layer 0's motions are over.
const char* const LayerScript = R"(
local app = SQApp("app");
function character(name, x)
{
    local chara = SQModelCharacter(name);
    chara.loadModel("model/chara.glb");
    chara.move(x, 0.0, 0.0, 0, 0);
    chara.loadMotion("motion/idle.anm");
    chara.loadMotion("motion/wave.anm");
    chara.setMotionLoop("idle", 1);
    chara.setMotionLoop("wave", 1);
    local arm = SQBone(name + "-arm");
    arm.create(name, "upperarm_R");
    return { chara = chara, arm = arm };
}
local waveAlone = character("wave-alone", -1.0);
waveAlone.chara.setLayerMotion(1, "wave");
local overIdle = character("over-idle", 0.0);
overIdle.chara.setMotion("idle");
overIdle.chara.addMotion("idle", 1000);
overIdle.chara.setLayerMotion(1, "wave");
local startedFirst = character("started-first", 1.0);
startedFirst.chara.setLayerMotion(2, "wave");
startedFirst.chara.setLayerMotion(1, "idle");
local baseAfter = character("base-after", 2.0);
baseAfter.chara.setLayerMotion(1, "wave");
baseAfter.chara.setLayerMotion(0, "idle");
local idleAlone = character("idle-alone", 3.0);
idleAlone.chara.setMotion("idle");
local queued = character("queued", 4.0);
queued.chara.addMotion("idle", 1000);
local queuedWave = character("queued-wave", 5.0);
queuedWave.chara.addLayerMotion(1, "wave", 1000);
local still = character("still", 6.0);
function report(name, c)
{
    c.arm.getRotate();
    print(format("%s: %.1f %.1f %.1f, over %d %d\n", name, SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3,
                 c.chara.isMotionOver(1), c.chara.isMotionOver(0)));
}
for (local f = 0; f < 75; ++f)
{
    if (f == 54)
    {
        report("queued at 0.9 s", queued);
        report("queued wave at 0.9 s", queuedWave);
        report("still at 0.9 s", still);
    }
    Suspend();
}
local characters = { ["wave alone"] = waveAlone, ["over idle"] = overIdle, ["started first"] = startedFirst,
                     ["base after"] = baseAfter, ["idle alone"] = idleAlone, ["queued"] = queued,
                     ["queued wave"] = queuedWave, ["still"] = still };
foreach (name, c in characters)
    report(name, c);
app.exit();
)";

} // namespace

TEST(Scene3DProgram, AHigherMotionLayerPlacesTheFramesItMovesWhicheverStartedLast)
{
    GameFolder game;
    packGame(game, LayerScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The arm's rotation, and whether layers 1 and 0 are over.
    const auto arm = [&run](const std::string& name) {
        const std::string line = lineAfter(run.output, name + ": ");
        return line.substr(0, line.find(", over"));
    };
    const auto over = [&run](const std::string& name) {
        const std::string line = lineAfter(run.output, name + ": ");
        return line.substr(std::min(line.find(", over "), line.size()));
    };
    const std::string raised = arm("wave alone");
    ASSERT_FALSE(raised.empty()) << run.output;
    EXPECT_EQ(arm("over idle"), raised) << "the idle started again on layer 0 hides the wave";
    EXPECT_EQ(arm("started first"), raised) << "the idle started on layer 1 hides layer 2";
    // An idle set on layer 0 after the wave stops it.
    EXPECT_NE(arm("idle alone"), raised);
    EXPECT_EQ(arm("base after"), arm("idle alone")) << "the wave is gone";
    EXPECT_EQ(over("base after"), ", over 1 0");
    // The first entry of a layer that plays nothing waits its time: the model stays in its rest pose for it.
    EXPECT_EQ(arm("queued at 0.9 s"), arm("still at 0.9 s"));
    EXPECT_EQ(over("queued at 0.9 s"), ", over 1 1");
    EXPECT_NE(arm("queued"), arm("still"));
    EXPECT_EQ(over("queued"), ", over 1 0");
    EXPECT_EQ(arm("queued wave at 0.9 s"), arm("still at 0.9 s"));
    EXPECT_EQ(over("queued wave at 0.9 s"), ", over 1 1");
    EXPECT_NE(arm("queued wave"), arm("still"));
    EXPECT_EQ(over("queued wave"), ", over 0 0");
}

namespace
{

// Two static boxes carried by the character's head and chest; a ray down through each names what it finds
// before and after the box goes (let go, made again elsewhere).
const char* const BoneScript = R"(
local app = SQApp("app");
app.createPhysicsWorld(1);
::physics <- SQPhysics("physics");
::physics.init(1);
::ground <- SQRigidBody("G");
::ground.createPlane({ x = 0.0, y = 0.0, z = 0.0 }, { x = 0.0, y = 1.0, z = 0.0 }, 1);
local chara = SQModelCharacter("chara");
chara.loadModel("model/chara.glb");
::head <- SQBone("head");
::head.create("chara", "head");
::chest <- SQBone("chest");
::chest.create("chara", "chest");
::headBox <- SQRigidBody("head-box");
::headBox.createBox(0.0, { x = 0.0, y = 1.5, z = 0.0 }, { x = 0.3, y = 0.3, z = 0.3 }, 1);
::chestBox <- SQRigidBody("chest-box");
::chestBox.createBox(0.0, { x = 1.0, y = 1.2, z = 0.0 }, { x = 0.3, y = 0.3, z = 0.3 }, 1);
print("attached " + ::head.attachRigidBody("head-box", 0, 0, 0) + " " +
      ::chest.attachRigidBody("chest-box", 0, 0, 0) + "\n");
function rays(when)
{
    foreach (x in [0.0, 1.0])
    {
        local hit = ::physics.rayTest(x, 5.0, 0.0, x, -1.0, 0.0, 0xFFFF);
        print(format("%s at x %.0f: %s\n", when, x, hit == null ? "null" : hit.name));
    }
}
for (local f = 0; f < 5; ++f)
    Suspend();
rays("carried");
::headBox = null;
::chestBox.createBox(0.0, { x = 5.0, y = 1.2, z = 0.0 }, { x = 0.3, y = 0.3, z = 0.3 }, 1);
for (local f = 0; f < 5; ++f)
    Suspend();
rays("gone");
app.exit();
)";

} // namespace

TEST(Scene3DProgram, ABodyABoneCarriedIsDroppedOnceItLeavesItsWorld)
{
    GameFolder game;
    packGame(game, BoneScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(lineAfter(run.output, "attached "), "0 0") << run.output;
    EXPECT_EQ(lineAfter(run.output, "carried at x 0: "), "head-box") << run.output;
    EXPECT_EQ(lineAfter(run.output, "carried at x 1: "), "chest-box") << run.output;
    // Let go, and made again elsewhere: the ray finds the ground under where each box was.
    EXPECT_EQ(lineAfter(run.output, "gone at x 0: "), "G") << run.output;
    EXPECT_EQ(lineAfter(run.output, "gone at x 1: "), "G") << run.output;
}

namespace
{

// Two boxes glowing red under a blue fog from 1 m to 6 m, in a start without a display (the player's 3D
// settings at nothing): the left box's material lets the fog cover it, the right one's does not (a record
// before version 2).
const char* const FogScript = R"(
local app = SQApp("app");
print("effects ratio " + app.getConfig_SceneDegreeSizeRatio() + "\n");
local camera = SQCamera("camera");
camera.create(35.0, 320.0 / 240.0, 0.1, 100.0);
camera.setFixedLookAt(1);
camera.move3D(0.0, 0.5, -4.0, 0, 0);
camera.lookAt(0.0, 0.2, 0.0);
camera.setSceneCamera();
local scene = SQScene("scene");
scene.setFogEnable(1);
scene.setFogParameter(1.0, 6.0, 0.0, 0.0, 1.0);
local boxes = [];
foreach (version, x in { [2] = -0.9, [0] = 0.9 })
{
    local box = SQModel("box" + version);
    box.loadModel("model/box.glb");
    box.move(x, 0.0, 0.0, 0, 0);
    box.setMaterialTable("", "", "", { version = version, fog_enable = 1, visible = 1, cull_mode = 1,
        z_write_enable = 1, emissive_color = { r = 1.0, g = 0.0, b = 0.0, power = 1.0 } });
    boxes.append(box);
}
for (local f = 0; f < 10; ++f)
    Suspend();
app.exit();
)";

// Five characters side by side, each with a ball of mass 1 in its right hand, let go in five ways after ten
// frames; one second later each ball's height and what a ray down through where it was held finds above the
// floor.
const char* const HeldScript = R"(
local app = SQApp("app");
app.createPhysicsWorld(1);
::physics <- SQPhysics("physics");
::physics.init(1);
::ground <- SQRigidBody("G");
::ground.createPlane({ x = 0.0, y = 0.0, z = 0.0 }, { x = 0.0, y = 1.0, z = 0.0 }, 1);
::held <- {};
foreach (i, name in ["detached", "modelGone", "bothGone", "reloaded", "boneGone"])
{
    local chara = SQModelCharacter(name);
    chara.loadModel("model/chara.glb");
    chara.move(3.0 * i, 0.0, 0.0, 0, 0);
    local hand = SQBone(name + "-hand");
    hand.create(name, "hand_R");
    ::held[name] <- { chara = chara, hand = hand, ball = SQRigidBody(name + "-ball"), x = 3.0 * i - 0.2 };
}
Suspend(); // the characters stand where they were moved
foreach (name, h in ::held)
{
    h.ball.createSphere(1.0, { x = h.x, y = 0.9, z = 0.0 }, 0.05, 1);
    print(name + " attached " + h.hand.attachRigidBody(name + "-ball", 0, 0, 0) + "\n");
}
for (local f = 0; f < 10; ++f)
    Suspend();
::held.detached.hand.detachRigidBody();
::held.modelGone.chara = null;
::held.bothGone.chara = null;
::held.bothGone.hand = null;
::held.reloaded.chara.loadModel("model/chara.glb");
::held.boneGone.hand = null;
::held.boneGone.chara.move(12.0, 1.0, 0.0, 0, 0);
for (local f = 0; f < 60; ++f)
    Suspend();
foreach (name, h in ::held)
{
    h.ball.getPosition();
    local hit = ::physics.rayTest(h.x, 5.0, 0.0, h.x, 0.5, 0.0, 0xFFFF);
    print(format("%s: ray %s, y %.3f\n", name, hit == null ? "null" : hit.name, SQMATH_RET_2));
}
app.exit();
)";

} // namespace

// Fog has no setting of the player's: the scene's switch shows it with the settings at nothing, on the
// materials whose record of version 2 lets it.
TEST(Scene3DProgram, FogShowsWhateverThePlayersSettingsOnTheMaterialsThatLetIt)
{
    GameFolder game;
    OrvaneTest::TempDirectory scratch;
    packGame(game, FogScript);
    const std::string frame = scratch.file("fog.png");
    const auto run = play(game, "8:" + frame);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lineAfter(run.output, "effects ratio "), "0");
    const Kavro::DecodedImage image = OrvaneTest::ReadFrame(frame);
    ASSERT_EQ(image.width, Width);
    // A point of each box's front face.
    const int LeftBoxX = 60, RightBoxX = 250, BoxY = 140;
    const auto blue = [&image](int x, int y) { return int(OrvaneTest::PixelAt(image, x, y) & 0xFF); };
    const auto red = [&image](int x, int y) { return int((OrvaneTest::PixelAt(image, x, y) >> 16) & 0xFF); };
    EXPECT_GT(blue(LeftBoxX, BoxY), 0x40) << "the fog over the left box";
    EXPECT_GT(red(RightBoxX, BoxY), 0xC0) << "the right box";
    EXPECT_LT(blue(RightBoxX, BoxY), 0x10) << "no fog over the right box";
}

// A body a frame no longer carries moves as it did before it was attached: a ball of mass 1 falls to the floor
// once its bone lets it go, or its model goes (with or without the bone) or loads its file again. A bone
// object let go leaves the body on its frame, which the model still moves.
TEST(Scene3DProgram, ABodyNoFrameCarriesAnyMoreFalls)
{
    GameFolder game;
    packGame(game, HeldScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : {"detached", "modelGone", "bothGone", "reloaded", "boneGone"})
        ASSERT_EQ(lineAfter(run.output, std::string(name) + " attached "), "0") << run.output;
    // The ball's place: on the floor (its radius 0.05 up, give or take the bounce), or carried 1 m higher.
    const auto expectBall = [&run](const std::string& name, const std::string& ray, float y) {
        const std::string line = lineAfter(run.output, name + ": ray ");
        EXPECT_EQ(line.substr(0, line.find(',')), ray) << run.output;
        const size_t at = line.find(", y ");
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_NEAR(std::strtof(line.c_str() + at + 4, nullptr), y, 0.02f) << name;
    };
    for (const char* name : {"detached", "modelGone", "bothGone", "reloaded"})
        expectBall(name, "null", 0.05f);
    expectBall("boneGone", "boneGone-ball", 1.9f);
}

namespace
{

// Characters 3 m apart, each placed some way in the frame a ball is put in its right hand, after standing
// five frames where they were made: moved 2 m along z, turned, moved and loaded again, made again under the
// name and moved, moved with the node it hangs under; and two whose balls (static, mass 0) move the hand, one
// made again in that frame and one moved. Ten frames later: where each ball is and where each hand is under
// its parent frame, beside where they were when the ball was handed over.
const char* const HandOverScript = R"(
local app = SQApp("app");
app.createPhysicsWorld(1);
::cases <- {};
// The one under a node is a plain model: a character follows nothing.
function character(name, x)
{
    local chara = name == "underNode" ? SQModel(name) : SQModelCharacter(name);
    chara.loadModel("model/chara.glb");
    chara.move(x, 0.0, 0.0, 0, 0);
    return chara;
}
local names = ["moved", "turned", "reloaded", "madeAgain", "underNode", "madeMoves", "movedMoves"];
foreach (i, name in names)
    ::cases[name] <- { chara = character(name, 3.0 * i), x = 3.0 * i - 0.2 };
::node <- SQNull3D("node");
::cases.underNode.chara.move(0.0, 0.0, 0.0, 0, 0);
::cases.underNode.chara.link("node");
::node.move(::cases.underNode.x + 0.2, 0.0, 0.0, 0, 0);
::cases.madeMoves.chara.enablePhysics(1);
::cases.movedMoves.chara.enablePhysics(1);
for (local f = 0; f < 5; ++f)
    Suspend();
::cases.moved.chara.move(0.0, 0.0, 2.0, 0, 0);
::cases.turned.chara.rotate(0.0, 90.0, 0.0, 0, 0);
::cases.reloaded.chara.move(6.0, 0.0, 2.0, 0, 0);
::cases.reloaded.chara.loadModel("model/chara.glb");
::cases.madeAgain.chara = null;
::cases.madeAgain.chara = character("madeAgain", 9.0);
::cases.madeAgain.chara.move(9.0, 0.0, 2.0, 0, 0);
::node.move(12.0, 0.0, 2.0, 0, 0);
::cases.madeMoves.chara = character("madeMoves", 15.0);
::cases.madeMoves.chara.enablePhysics(1);
::cases.movedMoves.chara.move(18.0, 0.0, 2.0, 0, 0);
foreach (name in names)
{
    local c = ::cases[name];
    local z = name == "turned" || name == "madeMoves" ? 0.0 : 2.0;
    c.hand <- SQBone(name + "-hand");
    c.hand.create(name, "hand_R");
    c.ball <- SQRigidBody(name + "-ball");
    local bodyMovesBone = name.find("Moves") != null ? 1 : 0;
    c.ball.createSphere(bodyMovesBone ? 0.0 : 1.0, { x = c.x, y = 0.9, z = z }, 0.05, 1);
    c.hand.getPosition();
    c.handAt <- format("%.3f %.3f %.3f", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3);
    c.ballAt <- format("%.3f %.3f %.3f", c.x, 0.9, z);
    print(name + " attached " + c.hand.attachRigidBody(name + "-ball", bodyMovesBone, 0, 0) + "\n");
}
for (local f = 0; f < 10; ++f)
    Suspend();
foreach (name in names)
{
    local c = ::cases[name];
    c.ball.getPosition();
    print(format("%s ball %.3f %.3f %.3f was %s\n", name, SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3,
        c.ballAt));
    c.hand.getPosition();
    print(format("%s hand %.3f %.3f %.3f was %s\n", name, SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3,
        c.handAt));
}
app.exit();
)";

// "NAME ball X Y Z was X Y Z": the two places, now and then.
std::pair<std::string, std::string> nowAndThen(const std::string& output, const std::string& label)
{
    const std::string line = lineAfter(output, label);
    const size_t was = line.find(" was ");
    return was == std::string::npos ? std::pair{line, std::string("(no line)")}
                                    : std::pair{line.substr(0, was), line.substr(was + 5)};
}

} // namespace

// A body handed to a bone in the frame its character was moved, turned, loaded, made again or carried off by
// the node it hangs under is carried from where it stood: the frame it is put on stands where the model
// stands at the call, not where the last frame drew it. A body that moves the bone keeps the hand where it
// was.
TEST(Scene3DProgram, ABodyHandedOverInTheFrameItsCharacterWasPlacedIsCarriedFromWhereItStood)
{
    GameFolder game;
    packGame(game, HandOverScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name :
         {"moved", "turned", "reloaded", "madeAgain", "underNode", "madeMoves", "movedMoves"})
    {
        ASSERT_EQ(lineAfter(run.output, std::string(name) + " attached "), "0") << run.output;
        const auto [ball, ballThen] = nowAndThen(run.output, std::string(name) + " ball ");
        EXPECT_EQ(ball, ballThen) << name;
        const auto [hand, handThen] = nowAndThen(run.output, std::string(name) + " hand ");
        EXPECT_EQ(hand, handThen) << name;
    }
}

namespace
{

// A character whose hand a static ball moves is moved 1 m along x: its hand's place under the forearm in that
// frame and in the next. Another is moved 30 m away: whether a line through where it now stands, and one
// through where it stood, cross it in that frame.
const char* const PoseReadScript = R"(
local app = SQApp("app");
app.createPhysicsWorld(1);
local held = SQModelCharacter("held");
held.loadModel("model/chara.glb");
held.enablePhysics(1);
local hand = SQBone("hand");
hand.create("held", "hand_R");
local ball = SQRigidBody("ball");
ball.createSphere(0.0, { x = -0.2, y = 0.9, z = 0.0 }, 0.05, 1);
hand.attachRigidBody("ball", 1, 0, 0);
local moved = SQModelCharacter("moved");
moved.loadModel("model/chara.glb");
moved.move(-5.0, 0.0, 0.0, 0, 0);
for (local f = 0; f < 5; ++f)
    Suspend();
held.move(1.0, 0.0, 0.0, 0, 0);
hand.getPosition();
print(format("in the frame %.3f %.3f %.3f\n", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3));
moved.move(30.0, 0.0, 0.0, 0, 0);
print("there " + moved.checkHitCollisionLine("", 30.0, 1.0, -5.0, 30.0, 1.0, 5.0) + "\n");
print("where it stood " + moved.checkHitCollisionLine("", -5.0, 1.0, -5.0, -5.0, 1.0, 5.0) + "\n");
local hit = Vector3D(), from = Vector3D(), to = Vector3D();
from.x = 30.0; from.y = 1.0; from.z = -5.0;
to.x = 30.0; to.y = 1.0; to.z = 5.0;
print("first mesh " + moved.checkSortHitCollisionLine(hit, from, to) + "\n");
Suspend();
hand.getPosition();
print(format("next frame %.3f %.3f %.3f\n", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3));
app.exit();
)";

} // namespace

// What reads a model's pose in the frame the model was moved reads it where the model stands: a bone's place
// under its parent frame (the hand a body holds still while the arm moves on) and the lines that cross the
// model.
TEST(Scene3DProgram, APoseReadInTheFrameItsModelMovedIsWhereTheModelStands)
{
    GameFolder game;
    packGame(game, PoseReadScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lineAfter(run.output, "in the frame "), lineAfter(run.output, "next frame ")) << run.output;
    EXPECT_EQ(lineAfter(run.output, "there "), "1") << run.output;
    EXPECT_EQ(lineAfter(run.output, "where it stood "), "0") << run.output;
    EXPECT_EQ(lineAfter(run.output, "first mesh "), "body") << run.output;
}

namespace
{

// The state saved with a character 2 m along z holding a ball, then a soft reset, and the load in the first
// frame after it: the build functions make the character, the ball and the bone again, place them and hand
// the ball over, in that one frame. Ten frames later, where the ball is.
const char* const LoadHandOverScript = R"(
local app = SQApp("app");
app.createPhysicsWorld(1);
::SAVE_PATH <- GetSavePathRoot() + "held.sav";
::made <- {};
function make(kind, name, order, build)
{
    local object = ::getroottable()[kind](name);
    ::made[object] <- { kind = kind, name = name, order = order, build = build };
    build(object);
    return object;
}
function save()
{
    local file = SQFile("save");
    if (file.open(::SAVE_PATH, 1, 0) != 0)
        return false;
    local writeInfo = function(object) : (file) {
        file.writeString(::made[object].kind, 1);
        file.writeString(::made[object].name, 1);
    };
    local writeState = function(object) {
        if ("serialize" in object)
            object.serialize("save");
    };
    CreateReferenceTable(function(object) { return ::made[object].order; }, null);
    local result = SerializeRootTable("save", writeInfo, writeState, null);
    ClearReferenceTable();
    file.open(::SAVE_PATH, 0, 0);
    return result == 0;
}
function load()
{
    local file = SQFile("load");
    if (file.open(::SAVE_PATH, 0, 0) != 0)
        return false;
    local create = function() : (file) { return ::getroottable()[file.readString(0)](file.readString(0)); };
    local readState = function(object) {
        ::made[object].build(object);
        if ("deserialize" in object)
            object.deserialize("load");
    };
    local result = DeserializeRootTable("load", create, readState, null);
    ClearReferenceTable();
    return result == 0;
}
if (!CheckFileExists(::SAVE_PATH))
{
    ::chara <- make("SQModelCharacter", "chara", 0, function(chara) {
        chara.loadModel("model/chara.glb");
        chara.move(0.0, 0.0, 2.0, 0, 0);
    });
    ::ball <- make("SQRigidBody", "ball", 1, function(ball) {
        ball.createSphere(1.0, { x = -0.2, y = 0.9, z = 2.0 }, 0.05, 1);
    });
    ::hand <- make("SQBone", "hand", 2, function(hand) {
        hand.create("chara", "hand_R");
        hand.attachRigidBody("ball", 0, 0, 0);
    });
    Suspend();
    print("saved " + save() + "\n");
    SQDes("des").reset();
    while (true)
        Suspend();
}
print("loaded " + load() + "\n");
for (local f = 0; f < 10; ++f)
    Suspend();
::ball.getPosition();
print(format("the ball at %.3f %.3f %.3f\n", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3));
app.exit();
)";

} // namespace

// A load that makes a character, a ball and a bone again in one frame, as the saving guide's build functions
// do, leaves the ball in the hand, where its build put it.
TEST(Scene3DProgram, ALoadThatRebuildsACharacterAndTheBallInItsHandInOneFrameKeepsTheBallThere)
{
    GameFolder game;
    packGame(game, LoadHandOverScript);
    const auto run = play(game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(lineAfter(run.output, "saved "), "true") << run.output;
    ASSERT_EQ(lineAfter(run.output, "loaded "), "true") << run.output;
    EXPECT_EQ(lineAfter(run.output, "the ball at "), "-0.200 0.900 2.000") << run.output;
}

namespace
{

// The character twice in a scene whose right half mirrors its left (the camera and the light straight ahead
// on the middle line): on the left as she is, turned 30 degrees; on the right mirrored, turned the mirrored
// way, each capture with the mirror made by another scale: -1 along x, along z, and along all three axes.
const char* const MirrorScript = R"(
local app = SQApp("app");
local camera = SQCamera("camera");
camera.create(35.0, 320.0 / 240.0, 0.1, 100.0);
camera.setFixedLookAt(1);
camera.move3D(0.0, 1.0, -4.0, 0, 0);
camera.lookAt(0.0, 0.9, 0.0);
camera.setSceneCamera();
local scene = SQScene("scene");
scene.setLightLookAt(0.0, 0.8, 0.0);
scene.setLightPosition(0.0, 9.0, -8.0);
local plain = SQModelCharacter("plain");
plain.loadModel("model/chara.glb");
plain.move(-0.6, 0.0, 0.0, 0, 0);
plain.rotate(0.0, 30.0, 0.0, 0, 0);
local mirrored = SQModelCharacter("mirrored");
mirrored.loadModel("model/chara.glb");
mirrored.move(0.6, 0.0, 0.0, 0, 0);
// Each scale with the turn that makes it the same mirror image: -1 along z is -1 along x turned 180 degrees
// about y, and -1 along all three is -1 along x turned 180 degrees about x.
local mirrors = [[-1.0, 1.0, 1.0, 0.0, -30.0], [1.0, 1.0, -1.0, 0.0, 150.0],
    [-1.0, -1.0, -1.0, 180.0, -30.0]];
foreach (mirror in mirrors)
{
    mirrored.scale(mirror[0], mirror[1], mirror[2], 0, 0);
    mirrored.rotate(mirror[3], mirror[4], 0.0, 0, 0);
    for (local f = 0; f < 3; ++f)
        Suspend();
}
app.exit();
)";

Kavro::DecodedImage flippedLeftToRight(Kavro::DecodedImage image)
{
    for (int y = 0; y < image.height; ++y)
    {
        const auto row = image.pixels.begin() + ptrdiff_t(y) * image.width;
        std::reverse(row, row + image.width);
    }
    return image;
}

// The pixels that are not the black of the background.
int drawnPixels(const Kavro::DecodedImage& image)
{
    return int(std::count_if(image.pixels.begin(), image.pixels.end(),
                             [](uint32_t p) { return (p & 0xFFFFFF) > 0x101010; }));
}

} // namespace

// A model scaled by -1 along one axis or all three is drawn as it is, mirrored and lit: the frame is its own
// mirror image but for a few pixels along the edges, the mirrored character the unmirrored one flipped.
TEST(Scene3DProgram, AMirroredModelIsDrawnLitAsTheMirrorImageOfTheModel)
{
    GameFolder game;
    OrvaneTest::TempDirectory scratch;
    packGame(game, MirrorScript);
    const std::string frames[] = {scratch.file("x.png"), scratch.file("z.png"), scratch.file("xyz.png")};
    const auto run = play(game, "3:" + frames[0] + ";6:" + frames[1] + ";9:" + frames[2]);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const std::string& frame : frames)
    {
        const Kavro::DecodedImage image = OrvaneTest::ReadFrame(frame);
        ASSERT_EQ(image.width, Width);
        const int drawn = drawnPixels(image);
        EXPECT_GT(drawn, Width * Height / 20) << frame;
        const int differing = OrvaneTest::DifferingPixels(image, flippedLeftToRight(image));
        EXPECT_LT(differing, drawn / 50) << frame << ": of " << drawn;
    }
}
