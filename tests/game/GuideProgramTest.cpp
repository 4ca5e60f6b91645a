// The guides in docs/ tried as written: the files a guide shows (each fenced block under a "file:" comment)
// make a game folder beside the demo's archives, the commands it shows (under a "run" comment) run there,
// and the built program plays the game headless on the fixed clock; its terminal and frames are checked.
// The README's first game runs as its shell block says, outside the checkout.
#include "ProgramFrames.h"
#include "ProgramRun.h"

#include <kavro/ArchiveKey.h>
#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using OrvaneTest::runProgram;

namespace
{

const fs::path SourceDir = ORVANE_SOURCE_DIR;
const fs::path BinaryDir = ORVANE_BINARY_DIR;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One fenced block of a guide and the comment line above it ("file: PATH" or "run").
struct Block
{
    std::string comment;
    std::string body;
};

std::vector<Block> annotatedBlocks(const std::string& guide)
{
    std::vector<Block> blocks;
    size_t at = 0;
    while ((at = guide.find("<!-- ", at)) != std::string::npos)
    {
        const size_t end = guide.find(" -->\n```", at);
        if (end == std::string::npos)
            break;
        const size_t bodyStart = guide.find('\n', end + 5) + 1;
        const size_t bodyEnd = guide.find("\n```\n", bodyStart);
        if (bodyEnd == std::string::npos)
            break;
        blocks.push_back({guide.substr(at + 5, end - at - 5), guide.substr(bodyStart, bodyEnd + 1 - bodyStart)});
        at = bodyEnd;
    }
    return blocks;
}

// The blocks of one of a guide's games: a guide that shows a second main.nut (any file again), or a file
// after commands, begins another game there.
std::vector<Block> gameBlocks(const std::vector<Block>& blocks, int game)
{
    std::vector<Block> chosen;
    std::set<std::string> files;
    bool ranCommands = false;
    int at = 0;
    for (const Block& block : blocks)
    {
        if (block.comment.rfind("file: ", 0) == 0 && (ranCommands || !files.insert(block.comment).second))
        {
            ++at;
            files = {block.comment};
            ranCommands = false;
        }
        ranCommands = ranCommands || block.comment == "run";
        if (at == game)
            chosen.push_back(block);
    }
    return chosen;
}

void packFolder(const fs::path& archive, const fs::path& folder)
{
    Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            const std::string bytes = readText(entry.path());
            writer.add(fs::relative(entry.path(), folder).generic_string(),
                       std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
    std::string error;
    ASSERT_TRUE(writer.writeFile(archive.string(), &error)) << error;
}

struct GuideRun
{
    OrvaneTest::ProgramResult result;
    std::map<int, Kavro::DecodedImage> frames;
    fs::path game;
    std::string commands; // what the guide's commands printed
};

// Builds the guide's game in scratch and plays it, capturing the frames asked for; a guide whose commands
// run the game themselves is not played again (play false). Commands that open windows on a display of
// their own run without leak reports: the X and D-Bus libraries keep allocations for the process's life
// there, as in the other program tests on Xvfb.
GuideRun runGuide(const OrvaneTest::TempDirectory& scratch, const std::string& guide, const std::vector<int>& frames,
                  bool play = true, int game = 0, bool onADisplay = false)
{
    GuideRun run;
    run.game = scratch.path() / "game";
    fs::create_directories(scratch.path() / "runtime");
    fs::create_directories(run.game);
    for (const char* archive : {"cg.wpk", "sound.wpk", "dx.wpk"})
        fs::copy_file(BinaryDir / "demo" / archive, run.game / archive);
    writeText(run.game / "system/setting.ini", "[Init]\nSCREEN_WIDTH=1280\nSCREEN_HEIGHT=720\nWINDOW_NAME=\"Guide\"\n");
    const std::vector<Block> blocks = gameBlocks(annotatedBlocks(readText(SourceDir / "docs" / guide)), game);
    EXPECT_FALSE(blocks.empty()) << guide << " shows no file";
    for (const Block& block : blocks)
    {
        if (block.comment.rfind("file: ", 0) == 0)
            writeText(run.game / block.comment.substr(6), block.body);
        else if (block.comment == "run")
        {
            if (!fs::exists(run.game / "system.wpk"))
                packFolder(run.game / "system.wpk", run.game / "system");
            writeText(scratch.path() / "run.sh", block.body);
            // Its own instance lock and a silent sound output, as for every program run of the tests.
            const std::string command = "cd '" + run.game.string() + "' && O='" + BinaryDir.string() +
                                        "' XDG_RUNTIME_DIR='" + (scratch.path() / "runtime").string() +
                                        "' ALSOFT_DRIVERS=null " + (onADisplay ? "LSAN_OPTIONS=detect_leaks=0 " : "") +
                                        "sh -e '" + (scratch.path() / "run.sh").string() +
                                        "' > '" + (scratch.path() / "run.log").string() + "' 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << readText(scratch.path() / "run.log");
            run.commands += readText(scratch.path() / "run.log");
        }
    }
    if (!fs::exists(run.game / "system.wpk"))
        packFolder(run.game / "system.wpk", run.game / "system");
    if (!play)
        return run;
    std::string captures;
    for (int frame : frames)
        captures += std::to_string(frame) + ":" + scratch.file("frame" + std::to_string(frame) + ".png") + ";";
    // What a guide shows holds in any time zone: it plays nine hours east of UTC (Tokyo's time, spelt without the
    // zone database).
    run.result = runProgram(run.game.string(), (scratch.path() / "runtime").string(), 300,
                            {"KAVRO_FIXED_CLOCK=1", "TZ=JST-9", "ORVANE_CAPTURE_FRAMES=" + captures});
    for (int frame : frames)
        run.frames[frame] = OrvaneTest::ReadFrame(scratch.file("frame" + std::to_string(frame) + ".png"));
    return run;
}

// How many pixels of a rectangle have a channel above a level: something is drawn there.
int litPixels(const Kavro::DecodedImage& image, int left, int top, int right, int bottom, int level = 0x80)
{
    int lit = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int x = left; x < right && x < image.width; ++x)
        {
            const uint32_t p = OrvaneTest::PixelAt(image, x, y);
            lit += int((p >> 16) & 0xFF) > level || int((p >> 8) & 0xFF) > level || int(p & 0xFF) > level;
        }
    return lit;
}

// One guide: what its game prints and how its frames look. The game is played headless on the fixed clock,
// unless the guide's own commands play it (play false); it must end with status 0. A guide with more than
// one game has a case for each.
struct GuideCase
{
    const char* guide;
    std::vector<int> frames;
    std::vector<std::string> said; // by the game, or by the guide's commands when they play it
    bool play;
    std::function<void(const GuideRun&)> look;
    int game = 0;
    std::vector<std::string> needs = {}; // commands the guide's commands run, without which it is skipped
};

const GuideCase Guides[] = {
    {"text.md", {230}, {"typing is done\n"}, true,
     [](const GuideRun& run) {
         EXPECT_EQ(run.result.output.find("markup"), std::string::npos) << run.result.output;
         const Kavro::DecodedImage& frame = run.frames.at(230);
         ASSERT_EQ(frame.width, 1280);
         EXPECT_GT(litPixels(frame, 60, 50, 130, 64), 10) << "the ruby above the first word";
         EXPECT_GT(litPixels(frame, 60, 64, 420, 100), 400) << "the first line";
         EXPECT_EQ(litPixels(frame, 60, 100, 380, 140), 0) << "the centred run leaves the line's start empty";
         EXPECT_GT(litPixels(frame, 380, 100, 540, 140), 200) << "the centred run";
         EXPECT_GT(litPixels(frame, 1120, 60, 1220, 200), 400) << "the vertical columns";
         EXPECT_GT(litPixels(frame, 60, 420, 700, 500), 600) << "the English text on two lines";
     }},
    {"sound-and-movies.md", {60}, {"music 8000 ms, playing 1\n", "movie 3000 ms, playing 1\n"}, true,
     [](const GuideRun& run) {
         EXPECT_EQ(run.result.output.find("cannot load"), std::string::npos) << run.result.output;
         const Kavro::DecodedImage& frame = run.frames.at(60);
         EXPECT_GT(litPixels(frame, 480, 270, 800, 450), 320 * 180 / 2) << "the movie in the middle";
         EXPECT_EQ(litPixels(frame, 0, 0, 470, 260), 0) << "nothing else is drawn";
     }},
    // Settings given before the first load are not kept; a load of another file keeps them, a create after it not.
    {"sound-and-movies.md", {},
     {"set before load: volume 0, pan 0; after load: volume 1, pan 0\n",
      "set after load, another file loaded: volume 0.5, pan 1\n", "then created: volume 1, pan 0\n"},
     true, [](const GuideRun&) {}, 1},
    // A fade to 0 stops the sound in the frame its volume reaches 0, a frame after the one whose clock ran its time.
    {"sound-and-movies.md", {},
     {"faded in from 0: playing 0 at volume 0.8; from 0.01: playing 1\n"
      "the end of 0 has stopped; looped playing 1\n"
      "100 ms on: playing 1, volume above 0 true; a frame later: playing 0 at volume 0\n"},
     true, [](const GuideRun&) {}, 2},
    // An ended sound answers its whole length again; a cut-short Ogg is as long as what plays; only a volume of
    // exactly 0 stops a sound; a failed load lets the held sound go.
    {"sound-and-movies.md", {},
     {"the voice of 400 ms has ended; getRemainTime answers 400\n"
      "the cut music: create 0, 2427 ms\n"
      "at volume -0.5: playing 1; at volume 0: playing 0\n",
      "load of a missing file: -1; the voice is 0 ms, playing 0\n"},
     true, [](const GuideRun&) {}, 3},
    // A movie's play(1) loops for ever; play(2) plays it twice.
    {"sound-and-movies.md", {},
     {"after 4 s: play(0) ended play(1) playing play(2) playing\n"
      "after 7 s: play(0) ended play(1) playing play(2) ended\n"},
     true, [](const GuideRun&) {}, 4},
    {"particles.md", {90}, {"fountain running\n"}, true,
     [](const GuideRun& run) {
         const Kavro::DecodedImage& frame = run.frames.at(90);
         // Both fountains stand 200 pixels below the middle, 300 pixels apart, and throw upwards.
         EXPECT_GT(litPixels(frame, 540, 200, 740, 560), 2000) << "the first fountain";
         EXPECT_GT(litPixels(frame, 840, 200, 1040, 560), 2000) << "the second fountain";
         EXPECT_EQ(litPixels(frame, 0, 0, 300, 720), 0) << "nothing far to the left";
     }},
    {"particles.md", {20}, {"four emitters shown\n"}, true,
     [](const GuideRun& run) {
         const Kavro::DecodedImage& frame = run.frames.at(20);
         // Each emitter spreads its petals: 1.70 pixels a unit, the four centred at (320, 180), (960, 180),
         // (320, 540) and (960, 540).
         for (const auto& [left, top] : {std::pair{150, 78}, {320, 78}, {150, 180}, {320, 180}})
             EXPECT_GT(litPixels(frame, left, top, left + 170, top + 102), 300)
                 << "the filled box at " << left << ", " << top;
         EXPECT_GT(litPixels(frame, 775, 100, 805, 260), 300) << "the outline's left face";
         EXPECT_GT(litPixels(frame, 810, 65, 1110, 95), 300) << "the outline's top face";
         EXPECT_EQ(litPixels(frame, 810, 100, 1110, 260), 0) << "nothing inside the outline";
         EXPECT_GT(litPixels(frame, 175, 500, 200, 580), 100) << "the ring's left";
         EXPECT_GT(litPixels(frame, 440, 500, 465, 580), 100) << "the ring's right";
         EXPECT_EQ(litPixels(frame, 235, 455, 405, 625), 0) << "nothing inside the ring";
         for (const auto& [left, top] : {std::pair{824, 404}, {960, 404}, {824, 540}, {960, 540}})
             EXPECT_GT(litPixels(frame, left, top, left + 136, top + 136), 100)
                 << "the sphere at " << left << ", " << top;
     },
     1},
    {"particles.md", {295, 370, 540}, {"the snow stops; isActivle 1\n", "snow over; isActivle 0\n"}, true,
     [](const GuideRun& run) {
         // Flakes are born along the top edge and fall about 2.5 pixels a frame; the cue comes in frame 301.
         EXPECT_GT(litPixels(run.frames.at(295), 0, 0, 1280, 140), 200) << "snow falling from the top";
         EXPECT_EQ(litPixels(run.frames.at(370), 0, 0, 1280, 140), 0) << "no flake born after the cue";
         EXPECT_GT(litPixels(run.frames.at(370), 0, 140, 1280, 720), 2000) << "the flakes that were falling";
         EXPECT_EQ(litPixels(run.frames.at(540), 0, 0, 1280, 720), 0) << "each has lived its life before end";
     },
     2},
    // Each drop's splash, its lost-time child, starts where the drop lies on the ground; drops that vanish on the
    // ground are not born again, though their patturn is 1.
    {"particles.md", {150, 260}, {"after 5.5 s: lying 0, vanishing 0\n"}, true,
     [](const GuideRun& run) {
         // The ground lies 150 units (255 pixels) below the middle: at y 615.
         const Kavro::DecodedImage& early = run.frames.at(150);
         EXPECT_GT(litPixels(early, 0, 560, 640, 600), 100) << "splashes thrown up from the ground on the left";
         EXPECT_GT(litPixels(early, 0, 600, 640, 630), 100) << "drops lying and splashing on the ground on the left";
         EXPECT_GT(litPixels(early, 640, 0, 1280, 560), 50) << "drops falling on the right";
         EXPECT_EQ(litPixels(early, 0, 630, 1280, 720), 0) << "nothing below the ground";
         EXPECT_EQ(litPixels(run.frames.at(260), 640, 0, 1280, 720), 0) << "no drop born again on the right";
     },
     3},
    {"saving.md",
     {25},
     {"saving with 333 of 643 ms typed\n", "saved: true\n", "saved on 2026-01-01 00:00 UTC\n", "loaded: true\n",
      "visits 2, words 5\n", "Yui is glad, a Character: true\n", "picture at 320, 180\n",
      "typing goes on from 333 ms; the voice is playing: 0\n"},
     true,
     [](const GuideRun& run) {
         EXPECT_LT(run.result.output.find("saved: true"), run.result.output.find("loaded: true"));
         EXPECT_TRUE(fs::exists(run.game / "dev/Save/game.sav"));
         // After the load: the evening picture, half its size about its middle, and the line half typed.
         const Kavro::DecodedImage& frame = run.frames.at(25);
         EXPECT_GT(litPixels(frame, 640, 360, 1280, 720, 0x30), 640 * 360 * 3 / 4);
         EXPECT_EQ(litPixels(frame, 0, 0, 630, 350, 0x10), 0);
         EXPECT_GT(litPixels(frame, 20, 395, 200, 435, 0xC0), 200) << "the first characters, typed";
         EXPECT_EQ(litPixels(frame, 330, 395, 600, 435, 0x10), 0) << "the last ones, not yet";
     }},
    {"saving.md", {}, {"with a record: SQCamera, SQModel, SQModelCharacter, SQParticle, SQProcess, SQSprite, "
                       "SQSpriteMask, SQSpriteRenderTarget, SQText\n", "without: SQAction1D, SQApp, "},
     true, [](const GuideRun& run) {
         EXPECT_NE(run.result.output.find(", SQSound, SQSound3D, "), std::string::npos) << run.result.output;
     },
     1},
    {"saving.md", {}, {"slot1.png: 0\nunder.png: 0\nslot2.png: 0\n"}, true,
     [](const GuideRun& run) {
         // 320 x 180 pictures of the screen: the white box over the picture's lower part in the thumbnail's (also
         // once it is erased, with the box gone from the screen), the picture alone in the one under the box.
         for (const auto& [name, boxed] : {std::pair{"slot1.png", true}, {"under.png", false}, {"slot2.png", true}})
         {
             SCOPED_TRACE(name);
             const Kavro::DecodedImage image = OrvaneTest::ReadFrame((run.game / "dev/Save" / name).string());
             ASSERT_EQ(image.width, 320);
             ASSERT_EQ(image.height, 180);
             EXPECT_GT(litPixels(image, 0, 0, 320, 120, 0x30), 320 * 120 * 3 / 4) << "the evening picture";
             int white = 0;
             for (int y = 135; y < 180; ++y)
                 for (int x = 0; x < 320; ++x)
                     white += (OrvaneTest::PixelAt(image, x, y) & 0xFFFFFF) == 0xFFFFFF;
             EXPECT_EQ(white, boxed ? 320 * 45 : 0);
         }
     },
     2},
    {"saving.md", {}, {"saved: true\n", "loaded: true, 2 lines, the text holds 98 bytes\n"}, true,
     [](const GuideRun& run) {
         EXPECT_EQ(run.result.output.find("orvane: cannot"), std::string::npos) << run.result.output;
     },
     3},
    {"saving.md", {},
     {"morning: a bird sings\nsaved: true\nschool: the bell rings\nloaded: true\nschool: the bell rings\n"
      "evening: the sun sets\nweapon: Bow, damage 6\nsignature: 7 0 255 42\n"},
     true, [](const GuideRun&) {}, 4},
    {"saving.md", {},
     {"the second element: weakref to evening\nsaved: true\nloaded: true, the second element: weakref to evening\n"
      "the field: morning, the same table as before: false; the table's slot: null\n"},
     true, [](const GuideRun&) {}, 5},
    // Two scenes made one after the other: the older one waits in a suspend that the newer one's newthread
    // registered anew, which the save names as the root's.
    {"saving.md", {},
     {"a: shared a 1 b 0, kept a 1 b 0, its log is the backlog: true\n"
      "b: shared a 1 b 1, kept a 1 b 1, its log is the backlog: true\n"
      "saved: true\nmade SQSprite(\"badge\")\nmade SQSprite(\"badge\")\nloaded: true, the badge by name: null\n"
      "a: shared a 2 b 1, kept a 2 b 1, its log is the backlog: false\n"
      "b: shared a 1 b 2, kept a 2 b 2, its log is the backlog: false\n"},
     true, [](const GuideRun&) {}, 6},
    {"saving.md", {6}, {"saved: true\nloaded: true\n"}, true,
     [](const GuideRun& run) {
         // After the load into the running game: the picture through its mask, the square in the render target.
         const Kavro::DecodedImage& frame = run.frames.at(6);
         EXPECT_GT(litPixels(frame, 160, 90, 480, 270, 0x30), 320 * 180 * 3 / 4) << "the picture inside the mask";
         EXPECT_EQ(litPixels(frame, 0, 280, 640, 720, 0x10), 0) << "none of it outside";
         EXPECT_EQ(litPixels(frame, 680, 40, 780, 140), 100 * 100) << "the square in the render target";
         EXPECT_EQ(litPixels(frame, 30, 30, 150, 80, 0x10), 0) << "not on the screen";
     },
     7},
    {"saving.md", {5, 10, 15},
     {"before: 1, after: 0\nbefore, made again: 0\n"
      "orvane: cannot load \"suf://stage\": no render target or capture holds a picture under that name now\n"
      "let go: 1, made from the name: -1\n"},
     true,
     [](const GuideRun& run) {
         // The target made again shows its new picture at the top left; the sprite made from its name before the
         // create shows the old one, which the red square, moved, still draws into, until it is made again from
         // the name. Let go, the target is gone from the top left, and what was made from its name keeps the
         // picture.
         const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, black = 0xFF000000u;
         const Kavro::DecodedImage& remade = run.frames.at(5);
         EXPECT_EQ(OrvaneTest::PixelAt(remade, 100, 100), blue) << "the target";
         EXPECT_EQ(OrvaneTest::PixelAt(remade, 450, 250), red) << "made before the create: the square moved";
         EXPECT_EQ(OrvaneTest::PixelAt(remade, 350, 150), black) << "made before the create: where it was";
         EXPECT_EQ(OrvaneTest::PixelAt(remade, 700, 200), blue) << "made after the create";
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(10), 350, 150), blue) << "made again from the name";
         const Kavro::DecodedImage& letGo = run.frames.at(15);
         EXPECT_EQ(OrvaneTest::PixelAt(letGo, 100, 100), black) << "the target let go";
         EXPECT_EQ(OrvaneTest::PixelAt(letGo, 350, 150), blue) << "before keeps the picture";
         EXPECT_EQ(OrvaneTest::PixelAt(letGo, 700, 200), blue) << "after keeps the picture";
     },
     8},
    {"text.md", {}, {"speed 0.01: 19 ms, 53 ms, 91 ms\n", "speed 0.1: 28 ms, 77 ms, 132 ms\n",
                     "speed 0.3: 74 ms, 199 ms, 339 ms\n", "speed 0.5: 223 ms, 601 ms, 1022 ms\n",
                     "speed 0.7: 583 ms, 1572 ms, 2670 ms\n", "speed 0.9: 765 ms, 2061 ms, 3501 ms\n",
                     "speed 1: 768 ms, 2069 ms, 3514 ms\n"},
     true, [](const GuideRun&) {}, 1},
    // What reaches past a text's field: two closing marks at a line's end and at a column's foot, the first
    // column's ruby, ruby longer than its base at a line's two ends and a column's top, and an English word longer
    // than the field, on a line of its own; two half-width marks share a place.
    {"text.md", {30},
     {"horizontal: 。 x 320-350, y 40-72; 」 x 350-380, y 40-72; 』 x 20-50, y 72-104; getSize 360 x 64\n"
      "vertical: 。 x 1068-1100, y 340-370; 」 x 1068-1100, y 370-400; 』 x 1036-1068, y 40-70; getSize 96 x 360\n"
      "the ruby ゆ: x 1095-1109, y 100-115\n"
      "？？: x 1004-1036, y 100-130 and x 1004-1036, y 130-160\n"
      "!?: x 1007-1016, y 250-282 and x 1016-1033, y 250-282\n"
      "ruby at the start: 終 x 60-90, y 272-304; ジ x 41-55, y 265-280\n"
      "ruby at the end: 終 x 300-330, y 272-304; エ x 288-302, y 265-280; getSize 300 x 64\n"
      "ruby at a column's top: 終 x 668-700, y 200-233; ジ x 695-709, y 180-195\n"
      "English: A x 19-43, y 452-484; its last m x 405-431, y 452-484; getSize 419 x 96\n"},
     true,
     [](const GuideRun& run) {
         const Kavro::DecodedImage& frame = run.frames.at(30);
         EXPECT_GT(litPixels(frame, 320, 40, 380, 72), 40) << "。」 past the line's end";
         EXPECT_EQ(litPixels(frame, 380, 40, 880, 72), 0) << "nothing further";
         EXPECT_GT(litPixels(frame, 20, 72, 50, 104), 20) << "』 at the next line's start";
         EXPECT_GT(litPixels(frame, 1068, 340, 1100, 400), 40) << "。」 below the column's foot";
         EXPECT_EQ(litPixels(frame, 1068, 400, 1100, 720), 0) << "nothing further";
         EXPECT_GT(litPixels(frame, 1100, 100, 1112, 150), 10) << "the ruby right of the field";
         EXPECT_GT(litPixels(frame, 40, 260, 60, 282), 10) << "ruby left of the field's left edge";
         EXPECT_GT(litPixels(frame, 361, 260, 373, 282), 10) << "ruby right of the field's right edge";
         EXPECT_EQ(litPixels(frame, 373, 230, 590, 320), 0) << "nothing further";
         EXPECT_GT(litPixels(frame, 690, 178, 712, 199), 10) << "ruby above the column's top";
         EXPECT_EQ(litPixels(frame, 0, 420, 1280, 452), 0) << "the English text's first line, empty";
         EXPECT_GT(litPixels(frame, 420, 452, 432, 484), 20) << "the long word past the field";
     },
     2},
    // Where setPitchSpace's gaps go: one before a made text's first character, none after a laying out again,
    // none between the first two characters of a line that wrapped by itself, two at a print's seam; down a
    // column the wide gap before every full-width character.
    {"text.md", {29},
     {"made: aあい 106 129 179; うえ 100 150; おかきくけこ 100 150 200 250 300 350; さしす 100 130 180\n"
      "laid out again: aあい 100 123 173; うえ 100 150\n"
      "printed: す せ 180 250\n"
      "column: あaいうえお 300 336 388 438 488 538; か 300; きくけ 330 380 430\n"},
     true,
     [](const GuideRun& run) {
         const Kavro::DecodedImage& frame = run.frames.at(29);
         EXPECT_GT(litPixels(frame, 100, 40, 106, 72), 5) << "a at the field's edge once laid out again";
         EXPECT_GT(litPixels(frame, 100, 136, 160, 168), 200) << "さし side by side";
         EXPECT_EQ(litPixels(frame, 161, 136, 180, 168), 0) << "the gap before す";
         EXPECT_GT(litPixels(frame, 1036, 330, 1068, 360), 100) << "き right below か";
     },
     3},
    {"text.md", {}, {"read 1, 6 lines\n0: <BG FILE=image/bg_evening.png TIME=1000>\n1: <NAME TEXT=ユイ> text "
                     "\"夕日が沈む。\\n\"\n2: text \"空が\" <WAIT TIME=500> text \"赤い。 \"\n3:\n4: <SE "
                     "FILE=sound/se.wav VOLUME=0.8>\n5:\n",
                     "\norvane: cannot load \"scenario/none.txt\": not in system.wpk, sound.wpk, dx.wpk, "
                     "cg.wpk (the mounted archives, newest first), and no file /",
                     "/scenario/none.txt\na missing file: 0\n"},
     true, [](const GuideRun&) {}, 4},
    {"archives.md", {},
     {"hello from patch/001.wpk\n",
      "orvane: cannot mount \"extra.wpk\": its index breaks the format (a wrong key, or a damaged archive): ",
      "\norvane: cannot mount \"extra.wpk\": its key is 63 hexadecimal digits, an odd number, which stands for the "
      "engine's own key, and that key does not open it; a key is 64 upper-case hexadecimal digits (0-9, A-F: 32 "
      "bytes), or \"\" for the engine's own key\none digit short: -3\n",
      "orvane: cannot mount \"extra.wpk\": its key holds \"n\" at character 1 of 9, and a key is 64 upper-case "
      "hexadecimal digits (0-9, A-F: 32 bytes), or \"\" for the engine's own key\nnot a key: -1\n",
      "extra mounted: true\n", "hello from extra.wpk\n"},
     true,
     [](const GuideRun& run) {
         EXPECT_EQ(run.result.output.find("hello from script.wpk"), std::string::npos) << run.result.output;
     }},
    {"archives.md", {}, {"hello, Yui\ngreet in the root table: false\nthe file's own slot: hello\n"}, true,
     [](const GuideRun&) {}, 1},
    {"running.md",
     {},
     {"after 60 frames: 1000 ms\n", "No display: running without a window.", "both runs ended with status 0\n"},
     false,
     [](const GuideRun& run) {
         const Kavro::DecodedImage half = OrvaneTest::ReadFrame((run.game / "half.png").string());
         const Kavro::DecodedImage end = OrvaneTest::ReadFrame((run.game / "end.png").string());
         ASSERT_EQ(half.width, 1280);
         ASSERT_EQ(end.width, 1280);
         // Halfway at frame 31 (the move began in frame 1), at the right edge after the second.
         EXPECT_EQ(OrvaneTest::PixelAt(half, 640, 360) & 0xFFFFFF, 0xFF7F00u);
         EXPECT_EQ(OrvaneTest::PixelAt(half, 100, 360) & 0xFFFFFF, 0u);
         EXPECT_EQ(OrvaneTest::PixelAt(end, 1230, 360) & 0xFFFFFF, 0xFF7F00u);
         EXPECT_EQ(OrvaneTest::PixelAt(end, 640, 360) & 0xFFFFFF, 0u);
     }},
    {"running.md", {}, {"Space is down\n", "click at 320, 180\n"}, false, [](const GuideRun&) {}, 1,
     {"Xvfb", "xdotool"}},
    {"running.md", {}, {"the marker is at 100, 50\n", "label 1, label 3\n"}, true, [](const GuideRun&) {}, 2},
    {"3d.md", {230}, {"the box rests 0.20 m above the floor\n"}, true,
     [](const GuideRun& run) {
         const Kavro::DecodedImage& frame = run.frames.at(230);
         // Her shirt, lit from the front, and the box on the floor at her left (the screen's right).
         EXPECT_GT(litPixels(frame, 500, 240, 600, 380, 0x50), 2000) << "the character, lit";
         EXPECT_GT(litPixels(frame, 790, 530, 920, 660, 0x50), 3000) << "the box at rest";
         // The floor between her feet and the box, dark green in the sun alone, bright under the lamp.
         EXPECT_GT(litPixels(frame, 620, 600, 780, 700, 0xA0), 160 * 100 * 3 / 4) << "the lamp's light";
         EXPECT_EQ(litPixels(frame, 0, 0, 1280, 100, 0x10), 0) << "the sky stays black";
     }},
    {"3d.md", {},
     {"orvane: SQRigidBody \"ball\".attachWithBallJoint \"cord\" to \"\": no joint is made: an empty name names no "
      "body, and the world is no body to join (join the body to a static one, made with a mass of 0)\n",
      "joined to the world: -1\n", "joined to the anchor: 0\n", "held: the ball at 0.90 m\n",
      "dropped: the ball at 0.05 m\n", "the ball hangs at 1.50 m\n"},
     true, [](const GuideRun&) {}, 1},
    {"limits.md", {}, {"recursion: stack overflow\n", "array: not enough memory\n"}, true, [](const GuideRun&) {}},
    {"linking.md", {9, 19, 29, 39}, {"the button is back on the window\n"}, true,
     [](const GuideRun& run) {
         // The button's middle, and a point of the window beside it, in each step: on the window, moved with it,
         // standing alone once the window has a new picture, and on the window again once linked again.
         const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, black = 0xFF000000u;
         const struct
         {
             int frame;
             int buttonX, buttonY;
             int windowX, windowY;
             uint32_t window;
         } steps[] = {{9, 140, 140, 110, 110, red},
                      {19, 440, 140, 410, 110, red},
                      {29, 40, 40, 440, 140, blue},
                      {39, 440, 140, 410, 110, blue}};
         for (const auto& step : steps)
         {
             const Kavro::DecodedImage& frame = run.frames.at(step.frame);
             EXPECT_EQ(OrvaneTest::PixelAt(frame, step.buttonX, step.buttonY), green) << "frame " << step.frame;
             EXPECT_EQ(OrvaneTest::PixelAt(frame, step.windowX, step.windowY), step.window) << "frame " << step.frame;
         }
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(19), 140, 140), black) << "the button left its first place";
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(39), 40, 40), black) << "the button left the corner";
     }},
    {"linking.md", {9, 19, 29}, {"the name stays on the plate\n"}, true,
     [](const GuideRun& run) {
         // The window's middle, a point of the plate beside the name, and the name's white letters (green in them,
         // over the red plate) in each step: all there, the window hidden, the window green with the plate and the
         // name moved to the top left.
         const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, black = 0xFF000000u;
         const auto letters = [](const Kavro::DecodedImage& frame, int left, int top) {
             int count = 0;
             for (int y = top; y < top + 40; ++y)
                 for (int x = left; x < left + 80; ++x)
                     count += ((OrvaneTest::PixelAt(frame, x, y) >> 8) & 0xFF) > 0x80;
             return count;
         };
         const struct
         {
             int frame;
             uint32_t window;
             int plateX, plateY;
             int nameX, nameY;
         } steps[] = {{9, blue, 440, 460, 272, 428}, {19, black, 440, 460, 272, 428}, {29, green, 240, 100, 72, 68}};
         for (const auto& step : steps)
         {
             const Kavro::DecodedImage& frame = run.frames.at(step.frame);
             EXPECT_EQ(OrvaneTest::PixelAt(frame, 640, 600), step.window) << "frame " << step.frame;
             EXPECT_EQ(OrvaneTest::PixelAt(frame, step.plateX, step.plateY), red) << "frame " << step.frame;
             EXPECT_GT(letters(frame, step.nameX, step.nameY), 50) << "frame " << step.frame;
         }
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(29), 440, 460), black) << "the plate left the window";
         EXPECT_EQ(letters(run.frames.at(29), 272, 428), 0) << "the name left with the plate";
     },
     1},
    {"linking.md", {9, 19, 29, 39}, {"the badge is on the frame, the frame on the box\n"}, true,
     [](const GuideRun& run) {
         // The badge stays at 20, 20 while the frame it is linked to is not made, wherever the box goes, and once
         // the frame is made; linked again after the create, it is on the frame, on the box. The sparkle stands at
         // 840, 460 all along, as an effect linked to nothing, never measured from the corner (200, 100).
         const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, black = 0xFF000000u;
         for (const int at : {9, 19, 29, 39})
         {
             EXPECT_GT(litPixels(run.frames.at(at), 830, 450, 850, 470), 200) << "the sparkle, frame " << at;
             EXPECT_EQ(litPixels(run.frames.at(at), 180, 80, 220, 120), 0) << "nothing at 200, 100, frame " << at;
         }
         const struct
         {
             int frame;
             int boxX, boxY;
         } alone[] = {{9, 350, 150}, {19, 550, 350}, {29, 550, 350}};
         for (const auto& step : alone)
         {
             const Kavro::DecodedImage& frame = run.frames.at(step.frame);
             EXPECT_EQ(OrvaneTest::PixelAt(frame, 30, 30), red) << "frame " << step.frame;
             EXPECT_EQ(OrvaneTest::PixelAt(frame, step.boxX, step.boxY), blue) << "frame " << step.frame;
         }
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(9), 5, 5), black) << "the frame not made";
         EXPECT_EQ(OrvaneTest::PixelAt(run.frames.at(29), 5, 5), green) << "the frame made, in the corner";
         const Kavro::DecodedImage& linked = run.frames.at(39);
         EXPECT_EQ(OrvaneTest::PixelAt(linked, 550, 350), red) << "the badge on the frame";
         EXPECT_EQ(OrvaneTest::PixelAt(linked, 525, 325), green) << "the frame on the box";
         EXPECT_EQ(OrvaneTest::PixelAt(linked, 505, 305), blue) << "the box";
         EXPECT_EQ(OrvaneTest::PixelAt(linked, 30, 30), black) << "the badge left the corner";
         EXPECT_EQ(OrvaneTest::PixelAt(linked, 5, 5), black) << "the frame left the corner";
     },
     2},
    {"linking.md", {29, 130}, {"the petals rise from the well\n"}, true,
     [](const GuideRun& run) {
         // The label stands at 410, 260, half a screen left of and above the fountain at 1040, 610, whose petals
         // rise from there; once the place they are born at is linked to the well, at 200, 500, they rise from
         // the well and none is left at the fountain.
         const Kavro::DecodedImage& first = run.frames.at(29);
         EXPECT_EQ(OrvaneTest::PixelAt(first, 430, 280), 0xFFFF0000u) << "the label";
         EXPECT_EQ(OrvaneTest::PixelAt(first, 405, 255), 0xFF000000u) << "nothing left of and above the label";
         EXPECT_GT(litPixels(first, 960, 400, 1120, 640), 200) << "petals over the fountain";
         EXPECT_EQ(litPixels(first, 100, 100, 340, 500), 0) << "none over the well yet";
         const Kavro::DecodedImage& later = run.frames.at(130);
         EXPECT_GT(litPixels(later, 100, 100, 340, 500), 200) << "petals over the well";
         EXPECT_EQ(litPixels(later, 900, 200, 1200, 700), 0) << "none left at the fountain";
     },
     3},
    // Headless nobody presses a key: the game ends by itself (F2 and Return are played in a window by
    // ResetKeyProgramTest).
    {"input.md", {}, {"started: Return goes on, F2 starts over\n", "no key in five seconds\n"}, true,
     [](const GuideRun&) {}},
    // A click counts only when the press and the release were over the same button.
    {"input.md", {},
     {"pressed on start\nrelease 1: no click\npressed on no button\nrelease 2: no click\npressed on quit\n"
      "release 3: a click on quit\n"},
     false, [](const GuideRun&) {}, 1, {"Xvfb", "xdotool"}},
    // The frames over a sprite are counted, and the cursor picked, after the scripts of a frame, for the next.
    {"input.md", {},
     {"came over her dress\n"
      "  frame 0: isOver(0) 1, isOver(1) 0, getCursor 1\n"
      "  frame 1: isOver(0) 1, isOver(1) 1, getCursor 7\n"
      "  frame 2: isOver(0) 1, isOver(1) 0, getCursor 7\n"
      "left her\n"
      "  frame 0: isOver(0) 0, isOver(1) 0, getCursor 7\n"
      "  frame 1: isOver(0) 0, isOver(1) 0, getCursor 1\n"
      "  frame 2: isOver(0) 0, isOver(1) 0, getCursor 1\n"},
     false, [](const GuideRun&) {}, 2, {"Xvfb", "xdotool"}},
};

// A case as its guide and game, so that test lists read the same from build to build.
void PrintTo(const GuideCase& guide, std::ostream* out)
{
    *out << guide.guide << ", game " << guide.game + 1;
}

class Guide : public ::testing::TestWithParam<GuideCase>
{
};

std::string guideName(const ::testing::TestParamInfo<GuideCase>& info)
{
    std::string name;
    for (const char* c = info.param.guide; *c && *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return info.param.game ? name + "_game" + std::to_string(info.param.game + 1) : name;
}

} // namespace

TEST_P(Guide, PlaysAsWritten)
{
    const GuideCase& guide = GetParam();
    for (const std::string& command : guide.needs)
        if (std::system(("command -v " + command + " > /dev/null").c_str()) != 0)
            GTEST_SKIP() << command << " is needed";
    OrvaneTest::TempDirectory scratch;
    const GuideRun run = runGuide(scratch, guide.guide, guide.frames, guide.play, guide.game, !guide.needs.empty());
    const OrvaneTest::ProgramResult& result = run.result;
    const std::string& output = guide.play ? result.output : run.commands;
    if (guide.play)
    {
        EXPECT_EQ(result.exitCode, 0) << output;
    }
    for (const std::string& line : guide.said)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("could not"), std::string::npos) << output;
    EXPECT_EQ(output.find("orvane: the particle table of"), std::string::npos) << output;
    EXPECT_EQ(output.find("エラーが発生しました"), std::string::npos) << output;
    // Every save a guide shows keeps everything it holds.
    EXPECT_EQ(output.find("orvane: the script state saved to"), std::string::npos) << output;
    EXPECT_EQ(output.find("the priority function failed"), std::string::npos) << output;
    guide.look(run);
}

INSTANTIATE_TEST_SUITE_P(Docs, Guide, ::testing::ValuesIn(Guides), guideName);

// The README's first game, made and run as its shell block says, in a home folder of the test's own.
TEST(FirstGame, TheReadmesFirstGameEndsByItselfWithoutADisplay)
{
    const std::string readme = readText(SourceDir / "README.md");
    const size_t start = readme.find("```sh\nO=\"$PWD/build-release\"");
    ASSERT_NE(start, std::string::npos) << "the first game's block";
    const size_t bodyStart = start + 6;
    std::string block = readme.substr(bodyStart, readme.find("\n```\n", bodyStart) + 1 - bodyStart);
    // The build this test belongs to stands in for build-release.
    block.replace(block.find("$PWD/build-release"), std::string("$PWD/build-release").size(), BinaryDir.string());
    OrvaneTest::TempDirectory home;
    writeText(home.path() / "first-game.sh", block);
    const std::string alsoftConf = (home.path() / "alsoft.conf").string();
    writeText(alsoftConf, "[general]\ndrivers=null\n");
    const std::string command = "cd '" + SourceDir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
                                home.path().string() + "' XDG_RUNTIME_DIR='" + home.path().string() +
                                "' KAVRO_FIXED_CLOCK=1 ALSOFT_CONF='" + alsoftConf + "' timeout -s KILL 240 sh '" +
                                (home.path() / "first-game.sh").string() + "' > '" +
                                (home.path() / "out.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readText(home.path() / "out.log");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("Hello on the terminal\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("エラーが発生しました"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(home.path() / "hello/system.wpk"));
    EXPECT_TRUE(fs::exists(home.path() / "hello/image/bg_day.png"));
}
