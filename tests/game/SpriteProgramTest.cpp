// Sprites drawn by the whole program: the built `orvane` over packed archives, headless, on the fixed
// 1/60 s clock, with frames read back by the render device.
#include "ProgramFrames.h"
#include "ProgramRun.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using OrvaneTest::GameFolder;
using OrvaneTest::runProgram;

namespace
{

constexpr int Width = 320;
constexpr int Height = 240;

const std::string Settings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n";

// A PNG of one colour, as the bytes of its file.
std::string solidPng(const OrvaneTest::TempDirectory& scratch, int w, int h, uint32_t argb)
{
    const std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
    const std::string path = scratch.file("solid.png");
    EXPECT_TRUE(Kavro::WritePng(path, w, h, pixels.data()));
    return OrvaneTest::FileText(path);
}

// Whether the colour 0xAARRGGBB is within tolerance of expected in each channel.
bool near(uint32_t colour, uint32_t expected, int tolerance)
{
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST(SpriteProgram, FadeFromAnImageAndAScreenCaptureShowInTheFramesReadBack)
{
    GameFolder game;
    OrvaneTest::TempDirectory scratch;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("cg.wpk", {{"image/white.png", solidPng(scratch, 64, 64, 0xFFFFFFFFu)},
                         {"image/red.png", solidPng(scratch, 32, 32, 0xFFFF0000u)}});
    // A red square, a white square fading in over one second, then a copy of the screen drawn so far,
    // moved to the lower right.
    game.pack("script.wpk", {{"media/script/main.nut", "::red <- SQSprite(\"red\");\n"
                                                       "::red.create(\"image/red.png\", -1, 0, 0, 0);\n"
                                                       "::white <- SQSprite(\"white\");\n"
                                                       "::white.create(\"image/white.png\", -1, 0, 0, 0);\n"
                                                       "::white.move(64.0, 64.0, 0, 0);\n"
                                                       "::white.fade(0.0, 0, 0);\n"
                                                       "::white.fade(1.0, 1000, 0);\n"
                                                       "::copy <- SQSprite(\"copy\");\n"
                                                       "::copy.createScreen(-1, 0, 0, 0);\n"
                                                       "::copy.move(160.0, 120.0, 0, 0);\n"
                                                       "while (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    const std::string frame1 = scratch.file("frame1.png"), frame31 = scratch.file("frame31.png"),
                      frame61 = scratch.file("frame61.png");
    const auto result = runProgram(game.path(), runtime.path().string(), 60,
                                   {"KAVRO_FIXED_CLOCK=1",
                                    "ORVANE_CAPTURE_FRAMES=1:" + frame1 + ";31:" + frame31 + ";61:" + frame61,
                                    "ORVANE_FRAME_LIMIT=61"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(std::filesystem::exists(frame61)) << result.output;
    // For looking at: ORVANE_SPRITE_PNG_DIR names a folder that receives the frames.
    if (const char* keep = std::getenv("ORVANE_SPRITE_PNG_DIR"))
        for (const std::string* frame : {&frame1, &frame31, &frame61})
            std::filesystem::copy_file(*frame,
                                       std::filesystem::path(keep) /
                                           ("program_" + std::filesystem::path(*frame).filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);

    const struct
    {
        const std::string* path;
        int grey; // the fading square over black
    } frames[] = {{&frame1, 0}, {&frame31, 127}, {&frame61, 255}};
    for (const auto& f : frames)
    {
        const Kavro::DecodedImage image = OrvaneTest::ReadFrame(*f.path);
        ASSERT_EQ(image.width, Width) << *f.path;
        ASSERT_EQ(image.height, Height) << *f.path;
        for (const auto& [x, y] : {std::pair{80, 80}, std::pair{240, 200}}) // the square, and its copy
        {
            const uint32_t p = OrvaneTest::PixelAt(image, x, y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((p >> shift) & 0xFF), f.grey, 1) << *f.path << " at " << x << "," << y;
        }
        EXPECT_EQ(OrvaneTest::PixelAt(image, 10, 10), 0xFFFF0000u) << *f.path;
        EXPECT_EQ(OrvaneTest::PixelAt(image, 170, 130), 0xFFFF0000u) << *f.path; // the red square's copy
        EXPECT_EQ(OrvaneTest::PixelAt(image, 150, 10), 0xFF000000u) << *f.path;
    }
}

// A screen fade takes the picture the frame of its call draws, and the screen shows it from the next frame on:
// in the frame of the call the screen still shows the frame before. Over red, the left half turns blue in the
// frame of the call (a cut: the picture taken is blue already) and the right half green in the frame after it
// (under the picture taken, which fades out over 500 ms).
TEST(SpriteProgram, AScreenFadeShowsThePictureOfTheFrameOfItsCallFromTheNextFrame)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/main.nut", R"(
local app = SQApp("app");
local red = SQSprite("red");
red.createColor(320, 240, 1.0, 0.0, 0.0);
local blue = SQSprite("blue");
blue.createColor(160, 240, 0.0, 0.0, 1.0);
blue.fade(0.0, 0, 0);
local green = SQSprite("green");
green.createColor(160, 240, 0.0, 1.0, 0.0);
green.move(160.0, 0.0, 0, 0);
green.fade(0.0, 0, 0);
for (local frame = 1; frame < 60; ++frame)
{
    if (frame == 10)
    {
        app.fadeoutScreen(500);
        blue.fade(1.0, 0, 0);
    }
    if (frame == 11)
        green.fade(1.0, 0, 0);
    Suspend();
}
app.exit();
)"}});
    OrvaneTest::TempDirectory scratch, runtime;
    std::string captures;
    for (int frame : {9, 10, 11, 45})
        captures += std::to_string(frame) + ":" + scratch.file("frame" + std::to_string(frame) + ".png") + ";";
    const auto result = runProgram(game.path(), runtime.path().string(), 60,
                                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=" + captures});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, green = 0xFF00FF00u;
    const struct
    {
        int frame;
        uint32_t left, right;
        int tolerance;
    } frames[] = {{9, red, red, 0},
                  {10, red, red, 0},   // the frame before, though the picture taken is blue on the left
                  {11, blue, red, 24}, // the picture taken, barely faded, over the green
                  {45, blue, green, 0}};
    for (const auto& f : frames)
    {
        const Kavro::DecodedImage image =
            OrvaneTest::ReadFrame(scratch.file("frame" + std::to_string(f.frame) + ".png"));
        ASSERT_EQ(image.width, Width) << "frame " << f.frame;
        EXPECT_TRUE(near(OrvaneTest::PixelAt(image, 80, 120), f.left, f.tolerance))
            << "frame " << f.frame << ": " << std::hex << OrvaneTest::PixelAt(image, 80, 120);
        EXPECT_TRUE(near(OrvaneTest::PixelAt(image, 240, 120), f.right, f.tolerance))
            << "frame " << f.frame << ": " << std::hex << OrvaneTest::PixelAt(image, 240, 120);
    }
}

// Pictures a game really has, written by an encoder of their own: a sprite sheet of 8192 x 4096 (PNG) and a
// scrolling picture of 1920 x 10800 (JPEG) load as sprites and show their far corners; a picture one row past the
// largest is refused, the terminal naming its size and the limit.
TEST(SpriteProgram, LargePicturesShowAndOnePastTheLimitIsRefusedWithItsSize)
{
    GameFolder game;
    OrvaneTest::TempDirectory scratch;
    const std::string samples = ORVANE_PICTURE_SAMPLES;
    std::string past = solidPng(scratch, 16, 16, 0xFFFFFFFFu);
    std::vector<uint8_t> pastBytes(past.begin(), past.end());
    OrvaneTest::DeclarePngSize(pastBytes, 8192, 8193);
    past.assign(pastBytes.begin(), pastBytes.end());
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("cg.wpk", {{"image/sheet.png", OrvaneTest::FileText(samples + "/sheet-8192x4096.png")},
                         {"image/tall.jpg", OrvaneTest::FileText(samples + "/tall-1920x10800.jpg")},
                         {"image/past.png", past}});
    // The sheet's lower right corner fills the screen; the tall picture's last rows cover its right half.
    game.pack("script.wpk", {{"media/script/main.nut", "::sheet <- SQSprite(\"sheet\");\n"
                                                       "::sheet.create(\"image/sheet.png\", -1, 0, 0, 0);\n"
                                                       "::sheet.move(-7872.0, -3856.0, 0, 0);\n"
                                                       "::tall <- SQSprite(\"tall\");\n"
                                                       "::tall.create(\"image/tall.jpg\", -1, 0, 0, 0);\n"
                                                       "::tall.move(160.0, -10560.0, 0, 0);\n"
                                                       "::past <- SQSprite(\"past\");\n"
                                                       "::past.create(\"image/past.png\", -1, 0, 0, 0);\n"
                                                       "while (true) Suspend();\n"}});
    OrvaneTest::TempDirectory runtime;
    const std::string frame = scratch.file("frame2.png");
    const auto result = runProgram(game.path(), runtime.path().string(), 120,
                                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=2:" + frame, "ORVANE_FRAME_LIMIT=2"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("cannot load \"image/past.png\": not a picture that can be decoded (PNG: 8192 x 8193 "
                                 "is larger than the largest picture (16384 on a side, 67108864 pixels in all))"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("sheet.png"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("tall.jpg"), std::string::npos) << result.output;
    ASSERT_TRUE(std::filesystem::exists(frame)) << result.output;
    const Kavro::DecodedImage image = OrvaneTest::ReadFrame(frame);
    ASSERT_EQ(image.width, Width);
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{150, 230}})
        EXPECT_TRUE(near(OrvaneTest::PixelAt(image, x, y), 0xFF20C030u, 2))
            << std::hex << OrvaneTest::PixelAt(image, x, y) << " at " << std::dec << x << "," << y;
    for (const auto& [x, y] : {std::pair{170, 10}, std::pair{310, 230}})
        EXPECT_TRUE(near(OrvaneTest::PixelAt(image, x, y), 0xFFE0D020u, 8))
            << std::hex << OrvaneTest::PixelAt(image, x, y) << " at " << std::dec << x << "," << y;
}

// Twenty thousand sprites, each linked to the one made before it: the frame that places them all is drawn and the
// game ends as it says.
TEST(SpriteProgram, AChainOfTwentyThousandLinkedSpritesIsDrawnAndTheGameEnds)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk",
              {{"media/script/main.nut",
                "local k = [];\n"
                "for (local i = 0; i < 20000; i++) {\n"
                "    k.append(SQSprite(\"s\" + i)); k[i].createColor(1, 1, 1.0, 1.0, 1.0);\n"
                "    if (i) k[i].link(\"s\" + (i - 1));\n"
                "}\n"
                "::Suspend();\n"
                "print(\"drawn\\n\");\n"
                "SQApp(\"app\").exit();\n"}});
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 120, {"KAVRO_FIXED_CLOCK=1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("drawn\n"), std::string::npos) << result.output;
}

// A clickable sprite answers the mouse on exactly the pixels it draws, turned, scaled or placed between whole
// pixels: the script asks isOver(0) with the cursor on every pixel of the frame after the one read back.
TEST(SpriteProgram, AClickableSpriteAnswersOnExactlyThePixelsItDraws)
{
    const struct
    {
        const char* what;
        float turn, scaleX, scaleY, x, y;
    } table[] = {
        {"whole pixels", 0.0f, 1.0f, 1.0f, 40.0f, 30.0f},
        {"turned", 30.0f, 1.0f, 1.0f, 40.3f, 30.7f},
        {"scaled", 0.0f, 1.3f, 0.7f, 40.5f, 30.25f},
        {"turned and scaled", 57.0f, 1.7f, 1.2f, 40.0f, 30.0f},
        {"a quarter turn", 90.0f, 1.0f, 1.0f, 40.0f, 30.0f},
    };
    std::string cases = "[";
    for (const auto& row : table)
        cases += "[" + std::to_string(row.turn) + ", " + std::to_string(row.scaleX) + ", " +
                 std::to_string(row.scaleY) + ", " + std::to_string(row.x) + ", " + std::to_string(row.y) +
                 "], ";
    cases += "]";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    // Each case: a white 100 x 60 sprite drawn in one frame, the map of isOver in the next, a row a line.
    game.pack("script.wpk",
              {{"media/script/main.nut", "local app = SQApp(\"app\");\nforeach (c in " + cases + R"()
{
    local s = SQSprite("s");
    s.createColor(100, 60, 1.0, 1.0, 1.0);
    s.move(c[3], c[4], 0, 0);
    s.rotate(0.0, 0.0, c[0], 0, 0);
    s.scale(c[1], c[2], 0, 0);
    s.setClickable(1, 0);
    Suspend();
    for (local y = 0; y < 240; ++y)
    {
        local row = "";
        for (local x = 0; x < 320; ++x)
        {
            app.setCursorPosition(x, y);
            row += s.isOver(0) ? "#" : ".";
        }
        print(row + "\n");
    }
    s.setErase(1);
    Suspend();
}
app.exit();
)"}});
    OrvaneTest::TempDirectory runtime, scratch;
    std::string captures;
    for (size_t i = 0; i < std::size(table); ++i)
        captures += std::to_string(2 * i + 1) + ":" + scratch.file("case" + std::to_string(i) + ".png") + ";";
    const auto result = runProgram(game.path(), runtime.path().string(), 120,
                                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=" + captures});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The maps' rows, in order.
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
        if (end - at == size_t(Width) && result.output.find_first_not_of("#.", at) >= end)
            rows.push_back(result.output.substr(at, end - at));
    ASSERT_EQ(rows.size(), std::size(table) * size_t(Height)) << result.output.substr(0, 2000);
    for (size_t i = 0; i < std::size(table); ++i)
    {
        const Kavro::DecodedImage image =
            OrvaneTest::ReadFrame(scratch.file("case" + std::to_string(i) + ".png"));
        ASSERT_EQ(image.width, Width);
        int drawn = 0, missing = 0, beside = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const bool white = OrvaneTest::PixelAt(image, x, y) == 0xFFFFFFFFu;
                const bool over = rows[i * Height + size_t(y)][size_t(x)] == '#';
                drawn += white;
                missing += white && !over;
                beside += over && !white;
            }
        EXPECT_GT(drawn, 5000) << table[i].what;
        EXPECT_EQ(missing, 0) << table[i].what << ": drawn pixels that do not answer";
        EXPECT_EQ(beside, 0) << table[i].what << ": pixels that answer but are not drawn";
    }
}
