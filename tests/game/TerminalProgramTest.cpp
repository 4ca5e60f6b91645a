// What the built program tells a game's author on the terminal and with its exit status: how the game
// ended, a refused argument, broken text markup, and no noise from the libraries under it.
#include "ProgramFrames.h"
#include "ProgramRun.h"

#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

using OrvaneTest::GameFolder;
using OrvaneTest::countOf;
using OrvaneTest::runProgram;

namespace
{

const std::string Settings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n";
const char* const ErrorBox = "エラーが発生しました";

// Pixels of the rows from top to bottom (not included) whose blue is above half: the white of a text.
int litInRows(const Kavro::DecodedImage& image, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x)
            lit += (OrvaneTest::PixelAt(image, x, y) & 0xFF) > 0x80;
    return lit;
}

// Script lines making the text "t" in font, in a field of the whole 320 x 240 screen, shown at once; the
// caller creates it.
std::string shownText(const std::string& font)
{
    return "local t = SQText(\"t\");\n"
           "t.initialize(0);\n"
           "t.setFont(\"" + font + "\");\n"
           "t.setField(320, 240);\n"
           "t.setTypingSpeed(0.0);\n";
}

// The face a line of the terminal names after its start told, up to its closing quote; empty when no line
// starts so.
std::string faceNamedAfter(const std::string& output, const std::string& told)
{
    const size_t at = output.find(told);
    if (at == std::string::npos)
        return {};
    const size_t face = at + told.size();
    const size_t end = output.find('"', face);
    return end == std::string::npos ? std::string() : output.substr(face, end - face);
}

OrvaneTest::ProgramResult runScript(const std::string& script,
                                    const std::vector<std::string>& environment = {},
                                    const GameFolder::Files& sounds = {})
{
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/main.nut", script}});
    if (!sounds.empty())
        game.pack("sound.wpk", sounds);
    OrvaneTest::TempDirectory runtime;
    // Only a guard against a hang: a run of 16 MiB names under the sanitizers on a busy machine takes over a
    // minute.
    return runProgram(game.path(), runtime.path().string(), 600, environment);
}

} // namespace

// The exit status says whether the game failed; the terminal says how it ended.
TEST(TerminalProgram, TheExitStatusAndTheLastWordSayHowTheGameEnded)
{
    const struct
    {
        const char* what;
        std::string script;
        std::vector<std::string> environment;
        int exitCode;
        std::string said;    // on the terminal
        bool box;            // the engine's error box
    } cases[] = {
        {"quits by itself", "print(\"bye\\n\");\nSQApp(\"app\").exit();\nwhile (true) Suspend();\n", {}, 0, "bye\n",
         false},
        {"the main script returns", "print(\"bye\\n\");\n", {}, 0,
         "orvane: the main script media/script/main.nut returned, so the game ends", true},
        {"a script error", "local s = SQSprite(\"s\");\ns.move(1, 2.0, 0, 0);\n", {}, 1,
         "Incorrect function argument: SQSprite.move: argument 1 must be a float, got an integer (write 1.0, not 1)",
         true},
        {"a syntax error", "local a = ;\n", {}, 1, "orvane: script error", true},
        {"the frame limit", "while (true) Suspend();\n", {"ORVANE_FRAME_LIMIT=3"}, 0, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = runScript(c.script, c.environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find(ErrorBox) != std::string::npos, c.box) << result.output;
        EXPECT_EQ(result.output.find("no script error to report"), std::string::npos) << result.output;
    }
}

// An unclosed ruby and an unknown tag are told once for the text, with where they are; the text still
// shows, as written.
TEST(TerminalProgram, BrokenMarkupIsToldOnceAndTheLineStillShows)
{
    OrvaneTest::TempDirectory frames;
    const std::string frame = frames.file("frame.png");
    const auto result = runScript(
        "SQApp(\"app\").loadSystemFont(\"text\", \"IPAexGothic\", 24, 400, 10, 0, 0);\n" + shownText("text") +
        "local line = \"ok\\n#{ゆうひ}夕日が沈む <SIZE='40'>end\";\n"
        "t.create(line);\n"
        "t.create(line);\n"
        "t.setField(300, 240);\n"
        "for (local i = 0; i < 5; ++i) Suspend();\n"
        "SQApp(\"app\").exit();\n"
        "while (true) Suspend();\n",
        {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=4:" + frame});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(countOf(result.output, "orvane: the markup of the text \"ok...\":\n"), 1u) << result.output;
    EXPECT_EQ(countOf(result.output, "  line 2, character 1: the ruby \"#{ゆうひ}夕日が沈む ...\" is not closed"), 1u)
        << result.output;
    EXPECT_EQ(countOf(result.output, "  line 2: the tag <SIZE='40'> is not one the text knows"), 1u) << result.output;

    // Both lines are drawn: light pixels in the band of each.
    const Kavro::DecodedImage image = OrvaneTest::ReadFrame(frame);
    ASSERT_EQ(image.width, 320);
    EXPECT_GT(litInRows(image, 0, 24), 20);
    EXPECT_GT(litInRows(image, 26, 56), 200); // the long second line, its ruby shorthand shown as written
}

// A font face that is not there still makes a font (loadSystemFont answers 1) and its text draws, in the face
// fontconfig puts in its place; the terminal names that face once, however often the game asks for the missing
// one and however it spells it in case and blanks (fontconfig takes them all for one name), and says nothing
// of a face that is there, also when named as fontconfig allows (case, blanks, its Japanese name) or asked
// for vertical.
TEST(TerminalProgram, AMissingFontFaceIsToldOnceWithTheFaceThatStandsIn)
{
    OrvaneTest::TempDirectory frames;
    const std::string frame = frames.file("frame.png");
    const auto result = runScript(
        "local app = SQApp(\"app\");\n"
        "print(\"answers \" + app.loadSystemFont(\"missing\", \"NoSuchFontFaceXYZ\", 24, 400, 10, 0, 0));\n"
        "print(\" \" + app.loadSystemFont(\"missing-tate\", \"NoSuchFontFaceXYZ\", 30, 400, 10, 1, 0));\n"
        "app.unloadFont(\"missing\");\n"
        "print(\" \" + app.loadSystemFont(\"missing\", \"NoSuchFontFaceXYZ\", 24, 400, 10, 0, 0));\n"
        "print(\" \" + app.loadSystemFont(\"lower\", \"nosuchfontfacexyz\", 24, 400, 10, 0, 0));\n"
        "print(\" \" + app.loadSystemFont(\"spelt\", \"No Such Font Face XYZ\", 24, 700, 10, 0, 0));\n"
        "print(\"\\n\");\n"
        "app.loadSystemFont(\"named\", \"IPAexGothic\", 24, 400, 10, 1, 0);\n"
        "app.loadSystemFont(\"spaced\", \"ipaex gothic\", 24, 400, 10, 0, 0);\n"
        "app.loadSystemFont(\"japanese\", \"IPAexゴシック\", 24, 400, 10, 0, 0);\n" +
        shownText("missing") +
        "t.create(\"夕日が沈む <I>sunset</I>\");\n"
        "foreach (name in [\"missing-tate\", \"named\", \"spaced\", \"japanese\"]) {\n"
        "    local other = SQText(name);\n"
        "    other.initialize(0);\n"
        "    other.setFont(name);\n"
        "    other.setField(320, 240);\n"
        "    other.move(0.0, 120.0, 0, 0);\n"
        "    other.create(\"夕日 <I>sunset</I>\");\n"
        "}\n"
        "for (local i = 0; i < 5; ++i) Suspend();\n"
        "app.exit();\n"
        "while (true) Suspend();\n",
        {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=4:" + frame});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("answers 1 1 1 1 1\n"), std::string::npos) << result.output;
    const std::string told = "orvane: no font face \"NoSuchFontFaceXYZ\": it is neither installed nor among the "
                             "game's font files ([Font] in setting.ini); its texts are drawn in \"";
    EXPECT_EQ(countOf(result.output, told), 1u) << result.output;
    EXPECT_EQ(countOf(result.output, "orvane: no font face \""), 1u) << result.output;
    const std::string standIn = faceNamedAfter(result.output, told);
    EXPECT_FALSE(standIn.empty()) << result.output;
    const std::string putsInItsPlace = told + standIn + "\", the face fontconfig puts in its place\n";
    EXPECT_NE(result.output.find(putsInItsPlace), std::string::npos) << result.output;

    const Kavro::DecodedImage image = OrvaneTest::ReadFrame(frame);
    ASSERT_EQ(image.width, 320);
    EXPECT_GT(litInRows(image, 0, 30), 200) << "the text, drawn in " << standIn;
}

// A font asked for with no face at all is drawn in the face fontconfig chooses: the terminal names it once,
// for upright, vertical and bold fonts alike; a particle effect whose table names no font makes its font the
// same way and says nothing of it.
TEST(TerminalProgram, AFontWithNoFaceNamedIsToldOnceWithTheFaceThatDrawsIt)
{
    OrvaneTest::TempDirectory frames;
    const std::string frame = frames.file("frame.png");
    const auto result = runScript(
        "local app = SQApp(\"app\");\n"
        "local spark = SQParticle(\"spark\");\n"
        "spark.createFromTable({}, 0);\n"
        "print(\"the effect is made\\n\");\n"
        "print(\"answers \" + app.loadSystemFont(\"unnamed\", \"\", 24, 400, 10, 0, 0));\n"
        "print(\" \" + app.loadSystemFont(\"unnamed-tate\", \"\", 24, 400, 10, 1, 0));\n"
        "print(\" \" + app.loadSystemFont(\"unnamed-bold\", \"\", 24, 700, 10, 0, 0) + \"\\n\");\n" +
        shownText("unnamed") +
        "t.create(\"夕日が沈む <I>sunset</I>\");\n"
        "for (local i = 0; i < 5; ++i) Suspend();\n"
        "app.exit();\n"
        "while (true) Suspend();\n",
        {"KAVRO_FIXED_CLOCK=1", "ORVANE_CAPTURE_FRAMES=4:" + frame});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("answers 1 1 1\n"), std::string::npos) << result.output;
    const std::string told = "orvane: no font face was named (\"\"): its texts are drawn in \"";
    EXPECT_EQ(countOf(result.output, told), 1u) << result.output;
    EXPECT_EQ(countOf(result.output, "orvane: no font face"), 1u) << result.output;
    EXPECT_GT(result.output.find(told), result.output.find("the effect is made\n")) << result.output;
    const std::string face = faceNamedAfter(result.output, told);
    EXPECT_FALSE(face.empty()) << result.output;
    const std::string chooses = told + face + "\", the face fontconfig chooses when none is named\n";
    EXPECT_NE(result.output.find(chooses), std::string::npos) << result.output;
    EXPECT_GT(litInRows(OrvaneTest::ReadFrame(frame), 0, 30), 200) << "the text";
}

// A machine without a display or a sound card starts with the engine's own words only: no complaint from
// Wayland about XDG_RUNTIME_DIR, none from ALSA or OpenAL, no OpenAL error code given as the reason; the
// libraries' own messages come when ORVANE_SOUND_LOG asks for them.
TEST(TerminalProgram, AStartWithoutDisplayOrSoundCardSaysOnlyWhatMatters)
{
    OrvaneTest::TempDirectory runtime;
    // No display, no video driver asked for, no runtime folder (the instance lock goes to TMPDIR), and a
    // sound library that finds no card.
    const std::vector<std::string> bare = {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR", "ALSOFT_CONF",
                                           "TMPDIR=" + runtime.path().string(), "ALSOFT_DRIVERS=alsa",
                                           "ALSA_CARD=orvane-no-such-card", "ORVANE_FRAME_LIMIT=3"};
    const auto quiet = runScript("while (true) Suspend();\n", bare);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    for (const char* noise : {"XDG_RUNTIME_DIR", "ALSA lib", "AL lib", "ALC_"})
        EXPECT_EQ(quiet.output.find(noise), std::string::npos) << noise << "\n" << quiet.output;
    const std::string silent = "orvane: the game runs silently: no playback device: OpenAL Soft found no sound "
                               "output it could open";
    ASSERT_NE(quiet.output.find(silent), std::string::npos) << quiet.output;

    std::vector<std::string> asked = bare;
    asked.push_back("ORVANE_SOUND_LOG=1");
    const auto told = runScript("while (true) Suspend();\n", asked);
    EXPECT_NE(told.output.find("AL lib"), std::string::npos) << told.output;
}

// A damaged sound file (MPEG frame headers with nothing between them, which the decoder library skips one by
// one) loads without a line from the library for each; its lines come when ORVANE_SOUND_LOG asks for them.
TEST(TerminalProgram, ADamagedSoundFileBringsNoLinesFromTheDecoderLibrary)
{
    std::string damaged;
    for (int i = 0; i < 200; ++i)
        damaged += "\xFF\xFF\x0A\x44";
    const std::string script =
        "print(\"loaded \" + SQSound(\"s\").load(\"media/sound/damaged.mp3\") + \"\\n\");\n"
        "SQApp(\"app\").exit();\n"
        "while (true) Suspend();\n";
    const GameFolder::Files sounds = {{"media/sound/damaged.mp3", damaged}};

    const auto quiet = runScript(script, {}, sounds);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_NE(quiet.output.find("loaded 0\n"), std::string::npos) << quiet.output;
    EXPECT_EQ(quiet.output.find("mpg123"), std::string::npos) << quiet.output;
    EXPECT_EQ(quiet.output.find("Note:"), std::string::npos) << quiet.output;

    const auto told = runScript(script, {"ORVANE_SOUND_LOG=1"}, sounds);
    EXPECT_NE(told.output.find("mpg123"), std::string::npos) << told.output;
}

namespace
{

// The output between "case N" and the next mark.
std::string caseOutput(const std::string& output, size_t index)
{
    const std::string mark = "case " + std::to_string(index) + "\n";
    const size_t from = output.find(mark);
    if (from == std::string::npos)
        return "(no case " + std::to_string(index) + ")";
    // The next case's mark opens a line; "case " may stand inside a line ("upper-case").
    const size_t next = output.find("\ncase ", from + mark.size() - 1);
    const size_t to = next == std::string::npos ? std::string::npos : next + 1;
    return output.substr(from + mark.size(), to == std::string::npos ? std::string::npos : to - from - mark.size());
}

} // namespace

// A name or path of 16 MiB that a script hands the engine (N, another for each case), which says it cannot use
// it, shows as its first 128 bytes: a few lines of script print a few hundred bytes each, not the name once or
// twice a line.
TEST(TerminalProgram, LongNamesFromAScriptAreCutInEveryLineThatNamesThem)
{
    const struct
    {
        const char* expression;
        size_t most; // bytes said
    } cases[] = {
        {"Import(::N)", 1024},
        {"IncludeFile(::N)", 1024},
        {"SQSprite(\"movie\").createMovie(::N, 0)", 1024},
        {"SQSound(\"sound\").create(::N)", 1024},
        {"SQSound(\"voice\").load(::N)", 1024},
        {"SQParticle(\"effect\").create(::N, 0)", 1024},
        {"SQModel(\"model\").loadModel(::N)", 1024},
        {"SQApp(\"app\").loadFont(\"font\", ::N)", 1024},
        {"SQApp(\"app\").loadTexture(::N)", 1024},
        {"system(::N)", 1024},
        {"SQSprite(\"picture\").create(::N, -1, 0, 0, 0)", 1024},
        {"SQFile(\"file\").open(::N, 1, 0)", 1024},
        {"SerializeRootTable(::N, function(o) {}, function(o) {}, null)", 1024},
        {"SQSpriteRenderTarget(::N).create(100000, 100000, 0)", 1024},
        {"SQCamera(::N).create(0.0 / 0.0, 1.0, 1.0, 2.0)", 1024},
        // A 4,000-byte path the system takes, through a file a save then names.
        {"::L <- SQFile(\"long\"); if (::L.open(::P, 1, 0) == 0) SerializeRootTable(\"long\", function(o) {}, "
         "function(o) {}, null)",
         1024},
        // One line for each of 200 effects: the key cut in each.
        {"for (local i = 0; i < 200; ++i) SQParticle(\"table\" + i).createFromTable(::T, 0)", 200 * 400},
        // Paths of 2,000 bytes the system takes, to the game's own files: cut where the line names the path and
        // where it says where the path leads.
        {"FileDelete(\"media/\" + ::N.slice(0, 2000))", 1024},
        {"SQFile(\"media\").open(\"media/\" + ::N.slice(0, 2000), 1, 0)", 1024},
        {"FileCopy(\"missing.txt\", \"patch/\" + ::N.slice(0, 2000), 0)", 1024},
        {"SQApp(\"app\").createDirectory(\"media/\" + ::N.slice(0, 2000))", 1024},
        {"FileDelete(::N.slice(0, 2000) + \".wpk\")", 1024},
    };
    std::string script = "::B <- \"q\";\nfor (local i = 0; i < 24; ++i) ::B += ::B;\n"
                         "::P <- \"\";\nfor (local i = 0; i < 1995; ++i) ::P += \"./\";\n::P += \"x.sav\";\n"
                         "::T <- {};\n::T.rawset(::B.slice(0, 1 << 20), 1);\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "print(\"case " + std::to_string(i) + "\\n\");\n::N <- ::B + " + std::to_string(i) + ";\ntry { " +
                  cases[i].expression +
                  "; } catch (e) { print(\"error: \" + (e.len() > 60 ? e.slice(0, 60) : e) + \"\\n\"); }\n";
    script += "print(\"case end\\n\");\nSQApp(\"app\").exit();\nwhile (true) Suspend();\n";
    const auto result = runScript(script);
    EXPECT_EQ(result.exitCode, 0) << result.output.substr(0, 2000);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].expression);
        const std::string said = caseOutput(result.output, i);
        EXPECT_LE(said.size(), cases[i].most) << said.substr(0, 2000);
        EXPECT_NE(said.find("\xE2\x80\xA6 (longer than 128 bytes)"), std::string::npos) << said.substr(0, 2000);
        EXPECT_EQ(said.find("error: "), std::string::npos) << said.substr(0, 2000);
    }
    EXPECT_LT(result.output.size(), 200u * 1024) << result.output.substr(0, 2000);
}

// One archive mounted under 2,000 names: mounts stop at their bound with one line, a missing picture's line
// names a few of the archives and counts the rest, and the game can still write its save.
TEST(TerminalProgram, ManyMountsOfOneArchiveGiveShortLinesAndLeaveFilesToWrite)
{
    const auto result = runScript(
        "local app = SQApp(\"app\");\n"
        "local q = \"system.wpk\";\n"
        "local mounted = 0;\n"
        "for (local i = 0; i < 2000; ++i) { if (app.mountFile(q, \"\") == 0) ++mounted; q = \"./\" + q; }\n"
        "print(\"mounted \" + mounted + \"\\n\");\n"
        "local s = SQSprite(\"s\");\n"
        "for (local i = 0; i < 20; ++i) s.create(\"missing\" + i + \".png\", -1, 0, 0, 0);\n"
        "for (local i = 0; i < 2000; ++i) s.create(\"missing0.png\", -1, 0, 0, 0);\n"
        "print(\"write \" + SQFile(\"save\").open(\"slot.sav\", 1, 0) + \"\\n\");\n"
        "SQApp(\"app\").exit();\n"
        "while (true) Suspend();\n");
    EXPECT_EQ(result.exitCode, 0) << result.output.substr(0, 2000);
    // The game mounted system.wpk and script.wpk at its start.
    EXPECT_NE(result.output.find("mounted 1022\n"), std::string::npos) << result.output.substr(0, 2000);
    EXPECT_EQ(countOf(result.output, "orvane: cannot mount more than 1024 archives at once"), 1u)
        << result.output.substr(0, 2000);
    EXPECT_EQ(countOf(result.output, "orvane: cannot load \"missing"), 20u) << result.output.substr(0, 2000);
    EXPECT_EQ(countOf(result.output, " and 1008 more (the mounted archives, newest first)"), 20u)
        << result.output.substr(0, 2000);
    EXPECT_NE(result.output.find("write 0\n"), std::string::npos) << result.output.substr(0, 2000);
    EXPECT_LT(result.output.size(), 20u * 4096 + 4096) << result.output.substr(0, 2000);
}

// A name a script hands the engine shows its control bytes escaped in every line that names it: a newline in it
// cannot start a line of the script's choosing, nor an escape sequence clear the terminal or change its colours.
TEST(TerminalProgram, NamesFromAScriptShowTheirControlBytesEscaped)
{
    const char* const expressions[] = {
        "SQSprite(\"picture\").create(::C, -1, 0, 0, 0)",
        "Import(::C)",
        "SQSound(\"voice\").load(::C)",
        "FileDelete(\"media/\" + ::C)",
        "SQFile(\"write\").open(\"missing/\" + ::C, 1, 0)",
        "SQApp(\"app\").createDirectory(\"../\" + ::C)",
        "system(::C)",
        "SQApp(\"app\").mountFile(::C, \"\")",
        "SQParticle(\"table\").createFromTable({[::C] = 1}, 0)",
        "SerializeRootTable(::C, function(o) {}, function(o) {}, null)",
        "SQCamera(::C).create(0.0 / 0.0, 1.0, 1.0, 2.0)",
    };
    // Another name in each case (C), each said once.
    std::string script;
    for (size_t i = 0; i < std::size(expressions); ++i)
        script += "print(\"case " + std::to_string(i) + "\\n\");\n::C <- \"bg.png\\norvane: the game was saved\\x1b[2J"
                  "\\x1b[31m" + std::to_string(i) + "\";\ntry { " + expressions[i] +
                  "; } catch (e) { print(\"error: \" + e + \"\\n\"); }\n";
    script += "print(\"case end\\n\");\nSQApp(\"app\").exit();\nwhile (true) Suspend();\n";
    const auto result = runScript(script);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string escaped = "bg.png\\norvane: the game was saved\\x1b[2J\\x1b[31m";
    for (size_t i = 0; i < std::size(expressions); ++i)
    {
        SCOPED_TRACE(expressions[i]);
        const std::string said = caseOutput(result.output, i);
        EXPECT_NE(said.find(escaped), std::string::npos) << said;
        EXPECT_EQ(said.find("error: "), std::string::npos) << said;
    }
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("\norvane: the game was saved"), std::string::npos) << result.output;
}

// mountFile says why it refuses, in the words of its other refusals: an archive that is not there or not
// named, a key in lower-case or other letters whatever its length, a key of another length, a name mounted
// already. A key of odd length stands for the engine's own key: it mounts an archive packed with that key, and
// where that key does not open the archive the line says the key's length is odd.
TEST(TerminalProgram, MountFileSaysWhyItRefuses)
{
    const std::string key = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
    const std::string shortKey = key.substr(1);
    const std::string rule = ", and a key is 64 upper-case hexadecimal digits (0-9, A-F: 32 bytes), or \"\" for the "
                             "engine's own key";
    const struct
    {
        std::string call;
        int answer;
        std::vector<std::string> said; // after "orvane: cannot mount "
    } cases[] = {
        {"mountFile(\"nothere.wpk\", \"\")", -1, {"\"nothere.wpk\": no file /"}},
        {"mountFile(\"\", \"\")", -6, {"\"\": no file name was given\n"}},
        {"mountFile(\"system.wpk\", \"0a\")", -1, {"\"system.wpk\": its key holds \"a\" at character 2 of 2" + rule}},
        {"mountFile(\"other.wpk\", \"0G\")", -1, {"\"other.wpk\": its key holds \"G\" at character 2 of 2"}},
        {"mountFile(\"other.wpk\", \"xyz\")", -1, {"\"other.wpk\": its key holds \"x\" at character 1 of 3" + rule}},
        {"mountFile(\"other.wpk\", \"not-a-key\")", -1, {"\"other.wpk\": its key holds \"n\" at character 1 of 9"}},
        {"mountFile(\"other.wpk\", \"000102030405\")", -6,
         {"\"other.wpk\": its key is 12 hexadecimal digits (6 bytes)" + rule}},
        {"mountFile(\"other.wpk\", \"00\")", -6, {"\"other.wpk\": its key is 2 hexadecimal digits (1 byte)" + rule}},
        {"mountFile(\"keyed.wpk\", \"" + shortKey + "\")", -3,
         {"\"keyed.wpk\": its index breaks the format (a wrong key, or a damaged archive)",
          "\"keyed.wpk\": its key is 63 hexadecimal digits, an odd number, which stands for the engine's own key, and "
          "that key does not open it; a key is 64 upper-case hexadecimal digits"}},
        {"mountFile(\"keyed.wpk\", \"" + key + "\")", 0, {}},
        {"mountFile(\"other.wpk\", \"" + shortKey + "\")", 0, {}},
        {"mountFile(\"system.wpk\", \"\")", -2,
         {"\"system.wpk\": an archive of that name is mounted already (unmountFile lets it go)\n"}},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "print(\"case " + std::to_string(i) + "\\n\");\nprint(\"answer \" + SQApp(\"app\")." +
                  cases[i].call + " + \"\\n\");\n";
    script += "print(\"case end\\n\");\nSQApp(\"app\").exit();\nwhile (true) Suspend();\n";
    GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/main.nut", script}});
    game.pack("other.wpk", {{"other.txt", "other"}});
    Kavro::Wpk2Key keyBytes{};
    for (size_t i = 0; i < keyBytes.size(); ++i)
        keyBytes[i] = uint8_t(i);
    Kavro::Wpk2Writer keyed(keyBytes);
    keyed.add("keyed.txt", {'k'});
    std::string error;
    ASSERT_TRUE(keyed.writeFile(game.directory().file("keyed.wpk"), &error)) << error;
    OrvaneTest::TempDirectory runtime;
    const auto result = runProgram(game.path(), runtime.path().string(), 600);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].call);
        const std::string said = caseOutput(result.output, i);
        EXPECT_NE(said.find("answer " + std::to_string(cases[i].answer) + "\n"), std::string::npos) << said;
        for (const std::string& line : cases[i].said)
            EXPECT_NE(said.find("orvane: cannot mount " + line), std::string::npos) << said;
        EXPECT_EQ(countOf(said, "orvane:"), cases[i].said.size()) << said;
    }
}
