// Texts drawn by the whole program: the built `orvane` over packed archives, headless, on the fixed 1/60 s
// clock, with a frame captured through its test mode.
#include "ProgramFrames.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

const std::string Settings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n";

// Pixels of the rectangle brighter than the black screen.
int inked(const Kavro::DecodedImage& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += (OrvaneTest::PixelAt(image, x, y) & 0xFFu) > 0x80u;
    return count;
}

} // namespace

// A text laid out in the frame its font is made again, unloaded or has its cache cleared, after the layout:
// it shows the characters it was laid out with, in that frame's picture and afterwards, moved or not.
TEST(TextProgram, ATextLaidOutBeforeItsFontChangesInTheSameFrameIsDrawn)
{
    const struct
    {
        const char* what;
        const char* change; // the font's name stands for FONT
    } cases[] = {
        {"made again", "::app.loadSystemFont(FONT, \"IPAexGothic\", 40, 400, 0, 0, 0);"},
        {"unloaded", "::app.unloadFont(FONT);"},
        {"its cache cleared", "::app.clearFontCache(FONT);"},
    };
    // Each case a font and a text of its own, one row each: the texts are laid out in the same frame, each
    // followed at once by its font's change; one frame later the first one moves along its row.
    std::string script = "::app <- SQApp(\"app\");\n"
                         "function text(name, y)\n"
                         "{\n"
                         "    ::app.loadSystemFont(name, \"IPAexGothic\", 40, 400, 0, 0, 0);\n"
                         "    local t = SQText(name); t.initialize(1); t.setFont(name); t.setField(300, 60);\n"
                         "    t.setTypingSpeed(0.0); t.move(20.0, y, 0, 0); return t;\n"
                         "}\n"
                         "::texts <- [];\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "::texts.append(text(\"font" + std::to_string(i) + "\", " + std::to_string(20 + 80 * i) + ".0));\n";
    script += "Suspend();\n";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::string change = cases[i].change;
        change.replace(change.find("FONT"), 4, "\"font" + std::to_string(i) + "\"");
        script += "::texts[" + std::to_string(i) + "].create(\"IIII\");\n" + change + "\n";
    }
    script += "Suspend();\n::texts[0].move(100.0, 20.0, 0, 0);\nwhile (true) Suspend();\n";

    OrvaneTest::GameFolder game;
    game.pack("system.wpk", {{"setting.ini", Settings}});
    game.pack("script.wpk", {{"media/script/main.nut", script}});
    OrvaneTest::TempDirectory runtime, scratch;
    const std::string laidOut = scratch.file("frame2.png"), later = scratch.file("frame5.png");
    const auto result = OrvaneTest::runProgram(game.path(), runtime.path().string(), 60,
                                               {"KAVRO_FIXED_CLOCK=1",
                                                "ORVANE_CAPTURE_FRAMES=2:" + laidOut + ";5:" + later,
                                                "ORVANE_FRAME_LIMIT=5"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(std::filesystem::exists(later)) << result.output;
    if (const char* keep = std::getenv("ORVANE_TEXT_PNG_DIR"))
        for (const std::string& frame : {laidOut, later})
            std::filesystem::copy_file(frame,
                                       std::filesystem::path(keep) /
                                           ("program_" + std::filesystem::path(frame).filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);

    const Kavro::DecodedImage first = OrvaneTest::ReadFrame(laidOut), last = OrvaneTest::ReadFrame(later);
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(last.width, 320);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const int top = 20 + 80 * int(i), left = i == 0 ? 100 : 20;
        EXPECT_GT(inked(first, 20, top, 100, top + 60), 100) << "the frame of the layout";
        EXPECT_GT(inked(last, left, top, left + 80, top + 60), 100) << "three frames later";
        EXPECT_EQ(inked(last, left + 100, top, 320, top + 60), 0);
    }
    EXPECT_EQ(inked(last, 0, 20, 100, 80), 0) << "the moved text left its first place";
}
