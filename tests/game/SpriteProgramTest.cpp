// Sprites drawn by the whole program: the built `orvane` over packed archives, headless, on the fixed
// 1/60 s clock, with frames read back by the render device.
#include "ProgramFrames.h"
#include "ProgramRun.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A sprite answers the mouse where it was last drawn, the picture the player sees: a change a script makes in a
// frame counts from the next one, a link too, and a sprite made in a frame answers nowhere before it is drawn
// (its first layout, made before anything placed it, lay in the middle of the screen). Hidden or faded out, it
// answers all the same, where it would be drawn. Each case changes a 40 x 40 button at 20, 20, drawn and
// at rest, then asks isOver(0) at a point only its old place covers and at one only its new place covers, in
// that frame and in the next.
TEST(SpriteProgram, ASpriteAnswersTheMouseWhereItWasLastDrawn)
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/main.nut", R"(::app <- SQApp("app");
local anchor = SQSprite("anchor");
anchor.createColor(10, 10, 0.5, 0.5, 0.5);
anchor.move(200.0, 100.0, 0, 0);
::count <- 0;
function button()
{
    local b = SQSprite("b" + ::count++);
    b.createColor(40, 40, 1.0, 1.0, 1.0);
    b.move(20.0, 20.0, 0, 0);
    b.setClickable(1, 0);
    return b;
}
function over(b, at)
{
    ::app.setCursorPosition(at[0], at[1]);
    return b.isOver(0);
}
// Each case: what it does to the button (or the button it makes), the old point and the new one.
local cases = [
    ["moved", function(b) { b.move(100.0, 150.0, 0, 0); return b; }, [25, 25], [125, 175]],
    ["scaled", function(b) { b.scale(2.0, 0.25, 0, 0); return b; }, [40, 25], [70, 40]],
    ["turned", function(b) { b.rotate(0.0, 0.0, 45.0, 0, 0); return b; }, [22, 22], [40, 13]],
    ["linked", function(b) { b.link("anchor"); return b; }, [25, 25], [225, 125]],
    ["erased and moved", function(b) { b.setErase(1); b.move(100.0, 150.0, 0, 0); return b; }, [25, 25], [125, 175]],
    ["faded out and moved", function(b) { b.fade(0.0, 0, 0); b.move(100.0, 150.0, 0, 0); return b; }, [25, 25], [125, 175]],
    ["made", function(b) { b.setClickable(0, 0); return button(); }, [160, 120], [25, 25]],
];
foreach (c in cases)
{
    local b = button();
    Suspend();
    Suspend();
    b = c[1](b);
    local now = format("%d %d", over(b, c[2]), over(b, c[3]));
    Suspend();
    print(format("%s: this frame %s, next frame %d %d\n", c[0], now, over(b, c[2]), over(b, c[3])));
    b.setClickable(0, 0);
}
app.exit();
)"}});
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 120, {"KAVRO_FIXED_CLOCK=1"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const char* what : {"moved", "scaled", "turned", "linked", "erased and moved", "faded out and moved"})
        EXPECT_NE(result.output.find(std::string(what) + ": this frame 1 0, next frame 0 1\n"), std::string::npos)
            << what << "\n"
            << result.output;
    EXPECT_NE(result.output.find("made: this frame 0 0, next frame 0 1\n"), std::string::npos) << result.output;
}

// A clickable sprite answers the mouse on exactly the pixels it draws, turned, scaled, flipped or placed between
// whole pixels, with edges that run through pixel centres (odd sizes at half pixels) too: the script asks isOver(0)
// with the cursor on every pixel around the sprite in the frame after the one read back. The game's picture is
// 1280 x 720, as most games', so that the matrices round as there.
TEST(SpriteProgram, AClickableSpriteAnswersOnExactlyThePixelsItDraws)
{
    constexpr int PictureWidth = 1280, PictureHeight = 720;
    const struct
    {
        const char* what;
        int w, h;
        float turn, scaleX, scaleY, x, y;
    } table[] = {
        {"whole pixels", 100, 60, 0.0f, 1.0f, 1.0f, 40.0f, 30.0f},
        {"turned", 100, 60, 30.0f, 1.0f, 1.0f, 40.3f, 30.7f},
        {"scaled", 100, 60, 0.0f, 1.3f, 0.7f, 40.5f, 30.25f},
        {"turned and scaled", 100, 60, 57.0f, 1.7f, 1.2f, 40.0f, 30.0f},
        {"a quarter turn", 100, 60, 90.0f, 1.0f, 1.0f, 40.0f, 30.0f},
        {"odd width at a half pixel", 41, 20, 0.0f, 1.0f, 1.0f, 200.5f, 300.0f},
        {"odd width at another half pixel", 41, 20, 0.0f, 1.0f, 1.0f, 100.5f, 160.0f},
        {"odd width far right", 41, 20, 0.0f, 1.0f, 1.0f, 1100.5f, 160.0f},
        {"wide odd width at a half pixel", 201, 20, 0.0f, 1.0f, 1.0f, 200.5f, 400.0f},
        {"odd height at a half pixel", 40, 21, 0.0f, 1.0f, 1.0f, 300.0f, 200.5f},
        {"odd sizes low down", 41, 21, 0.0f, 1.0f, 1.0f, 640.5f, 650.5f},
        {"scaled onto pixel centres", 40, 20, 0.0f, 1.025f, 1.025f, 200.0f, 500.0f},
        {"flipped at a half pixel", 41, 21, 0.0f, -1.0f, -1.0f, 400.5f, 500.5f},
        {"half turn at a half pixel", 41, 21, 180.0f, 1.0f, 1.0f, 500.5f, 500.5f},
        {"quarter turn of odd sizes", 41, 20, 90.0f, 1.0f, 1.0f, 600.0f, 500.0f},
    };
    // The pixels scanned for each case: the sprite's bounds on the picture and two more on every side.
    struct Region
    {
        int left, top, right, bottom;
    };
    std::vector<Region> regions;
    std::string cases = "[";
    for (const auto& row : table)
    {
        const double turn = row.turn * 3.14159265358979 / 180.0;
        const double w = std::fabs(row.w * row.scaleX), h = std::fabs(row.h * row.scaleY);
        const double cx = row.x + row.w / 2.0, cy = row.y + row.h / 2.0;
        const double ex = (w * std::fabs(std::cos(turn)) + h * std::fabs(std::sin(turn))) / 2.0;
        const double ey = (w * std::fabs(std::sin(turn)) + h * std::fabs(std::cos(turn))) / 2.0;
        const Region r{std::max(0, int(cx - ex) - 2), std::max(0, int(cy - ey) - 2),
                       std::min(PictureWidth, int(cx + ex) + 3), std::min(PictureHeight, int(cy + ey) + 3)};
        regions.push_back(r);
        cases += '[';
        for (const float f : {row.turn, row.scaleX, row.scaleY, row.x, row.y})
            cases += std::to_string(f) + ", ";
        for (const int i : {row.w, row.h, r.left, r.top, r.right, r.bottom})
            cases += std::to_string(i) + ", ";
        cases += "], ";
    }
    cases += "]";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=1280\nSCREEN_HEIGHT=720\n"}});
    // Each case: a white sprite drawn in one frame, the map of isOver over its region in the next, a row a line.
    game.pack("script.wpk",
              {{"media/script/main.nut", "local app = SQApp(\"app\");\nforeach (c in " + cases + R"()
{
    local s = SQSprite("s");
    s.createColor(c[5], c[6], 1.0, 1.0, 1.0);
    s.move(c[3], c[4], 0, 0);
    s.rotate(0.0, 0.0, c[0], 0, 0);
    s.scale(c[1], c[2], 0, 0);
    s.setClickable(1, 0);
    Suspend();
    for (local y = c[8]; y < c[10]; ++y)
    {
        local row = "";
        for (local x = c[7]; x < c[9]; ++x)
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
    const auto result = runProgram(game.path(), runtime.path().string(), 240,
                                   {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=" + captures});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The maps' rows, in order.
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at && result.output.find_first_not_of("#.", at) >= end)
            rows.push_back(result.output.substr(at, end - at));
    size_t first = 0;
    for (size_t i = 0; i < std::size(table); ++i)
    {
        const Region& r = regions[i];
        const size_t height = size_t(r.bottom - r.top), width = size_t(r.right - r.left);
        ASSERT_GE(rows.size(), first + height) << table[i].what << "\n" << result.output.substr(0, 2000);
        const Kavro::DecodedImage image =
            OrvaneTest::ReadFrame(scratch.file("case" + std::to_string(i) + ".png"));
        ASSERT_EQ(image.width, PictureWidth);
        int drawn = 0, drawnInRegion = 0, missing = 0, beside = 0;
        std::string missingAt, besideAt; // the first few of each
        for (int y = 0; y < PictureHeight; ++y)
            for (int x = 0; x < PictureWidth; ++x)
            {
                const bool white = OrvaneTest::PixelAt(image, x, y) == 0xFFFFFFFFu;
                drawn += white;
                if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
                    continue;
                const std::string& mapRow = rows[first + size_t(y - r.top)];
                ASSERT_EQ(mapRow.size(), width) << table[i].what;
                const bool over = mapRow[size_t(x - r.left)] == '#';
                drawnInRegion += white;
                missing += white && !over;
                beside += over && !white;
                std::string& at = white ? missingAt : besideAt;
                if (white != over && at.size() < 100)
                    at += std::to_string(x) + "," + std::to_string(y) + " ";
            }
        first += height;
        EXPECT_GT(drawn, 500) << table[i].what;
        EXPECT_EQ(drawnInRegion, drawn) << table[i].what << ": drawn outside the bounds";
        EXPECT_EQ(missing, 0) << table[i].what << ": drawn pixels that do not answer: " << missingAt;
        EXPECT_EQ(beside, 0) << table[i].what << ": pixels that answer but are not drawn: " << besideAt;
    }
    EXPECT_EQ(rows.size(), first);
}
