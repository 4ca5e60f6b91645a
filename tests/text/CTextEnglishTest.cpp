/*
 * Tests the English layout, which wraps whole space-separated words rather than single glyphs.
 * WordsWrapWhole runs a table of cases: each case makes a text, lays it out with create and then
 * print, and compares every base glyph's top-left corner with the expected list. The other tests
 * check line count, extents and typing values after layout. They also check that setField lays the
 * text out again while keeping the records, how fonts fail, and which text kind the task factory
 * turns into an English text.
 */
#include "text/CTextEnglish.h"

#include "TextTestFixture.h"

#include "core/CTask.h"

#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::Point;

namespace
{

class EnglishTextTest : public OrvaneTest::TextTest
{
};

// One table row: the field width, the narrow gap, the markup and the expected base glyph corners.
struct WordCase
{
    const char* name;
    int32_t field;
    int32_t pitchNarrow;
    std::vector<std::string> prints; // the first through create, the rest through print
    std::vector<Point> base;
};

// Fixture glyphs: letters 12 wide, Japanese 24 wide, all 24 tall, no bearings.
TEST_F(EnglishTextTest, WordsWrapWhole)
{
    // Glyphs are 12 wide, so in "ab cd. ef" at field 60 the word "cd" spans 36 to 60 and fits,
    // because the ". " behind it is not measured; at 59 it ends past the field and wraps.
    const std::vector<WordCase> cases = {
        {"Hello world wraps between the words", 100, 0, {"Hello world"},
         {{0, 0}, {12, 0}, {24, 0}, {36, 0}, {48, 0}, {60, 0}, {0, 24}, {12, 24}, {24, 24}, {36, 24}, {48, 24}}},
        {"an over-wide first word leaves line 1 empty", 30, 0, {"Hello ab"},
         {{0, 24}, {12, 24}, {24, 24}, {36, 24}, {48, 24}, {60, 24}, {0, 48}, {12, 48}}},
        {"a trailing . and space overhang", 60, 0, {"ab cd. ef"},
         {{0, 0}, {12, 0}, {24, 0}, {36, 0}, {48, 0}, {60, 0}, {72, 0}, {0, 24}, {12, 24}}},
        {"one pixel less and the word wraps", 59, 0, {"ab cd. ef"},
         {{0, 0}, {12, 0}, {24, 0}, {0, 24}, {12, 24}, {24, 24}, {36, 24}, {0, 48}, {12, 48}}},
        {"two trailing marks are left out of the fit", 30, 0, {"ab!!"}, {{0, 0}, {12, 0}, {24, 0}, {36, 0}}},
        {"a third trailing mark counts", 30, 0, {"ab!!!"}, {{0, 24}, {12, 24}, {24, 24}, {36, 24}, {48, 24}}},
        {"Japanese without spaces is one word", 60, 0, {"あいうえ"}, {{0, 24}, {24, 24}, {48, 24}, {72, 24}}},
        {"gap behind every glyph but the token's last", 1000, 2, {"ab cd"},
         {{0, 0}, {14, 0}, {28, 0}, {42, 0}, {56, 0}}},
        {"the measured word carries the gap before it", 69, 2, {"ab cd"},
         {{0, 0}, {14, 0}, {28, 0}, {0, 24}, {14, 24}}},
        {"the measured word fits with the gap", 70, 2, {"ab cd"}, {{0, 0}, {14, 0}, {28, 0}, {42, 0}, {56, 0}}},
        {"no gap at the end of a token", 1000, 2, {"ab</I>cd"}, {{0, 0}, {14, 0}, {26, 0}, {40, 0}}},
        {"no gap before a line feed", 1000, 2, {"ab\ncd"}, {{0, 0}, {14, 0}, {0, 24}, {14, 24}}},
        {"a line feed starts the next line at 0", 1000, 0, {"a\nb"}, {{0, 0}, {0, 24}}},
        {"CR LF is one break, LF CR LF two", 1000, 0, {"a\r\nb\n\r\nc"}, {{0, 0}, {0, 24}, {0, 72}}},
        {"an overhanging space before a line feed adds no line", 24, 0, {"ab \nc"},
         {{0, 0}, {12, 0}, {24, 0}, {0, 24}}},
        {"ruby shows its base only", 1000, 0, {"#{かな}漢字#"}, {{0, 0}, {24, 0}}},
        {"leaving italics pulls the pen back", 1000, 0, {"<I>ab</I>cd"}, {{0, 0}, {15, 0}, {27, 0}, {39, 0}}},
        {"CENTER run centred, the pen behind it", 100, 0, {"<CENTER>ab</CENTER>c"}, {{38, 0}, {50, 0}, {62, 0}}},
        {"CENTER run broken by a line feed is centred line by line", 100, 0, {"<CENTER>ab\ncd</CENTER>"},
         {{38, 0}, {50, 0}, {38, 24}, {50, 24}}},
        {"CENTER run whose first word wraps is centred on its new line", 100, 0, {"xy <CENTER>abcdefgh</CENTER>"},
         {{0, 0}, {12, 0}, {24, 0}, {2, 24}, {14, 24}, {26, 24}, {38, 24}, {50, 24}, {62, 24}, {74, 24}, {86, 24}}},
        {"CENTER run moved to a new line when a later word does not fit", 100, 0,
         {"xyz <CENTER>ab cdef</CENTER>"},
         {{0, 0}, {12, 0}, {24, 0}, {36, 0}, {8, 24}, {20, 24}, {32, 24}, {44, 24}, {56, 24}, {68, 24}, {80, 24}}},
        {"print goes on with the seam gap", 1000, 2, {"ab", "cd"}, {{0, 0}, {14, 0}, {28, 0}, {42, 0}}},
    };
    for (const WordCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTextEnglish* text = makeText<CTextEnglish>(c.field);
        // A wide gap of 50 would show up in any expected list that used it, so these lists pin
        // every gap to the narrow one.
        text->setPitchSpace(50, c.pitchNarrow); // the wide pitch is never used
        // create returns 0 on success; a failure stops the case here rather than comparing a stale
        // layout.
        ASSERT_EQ(text->create(c.prints[0]), 0);
        for (size_t i = 1; i < c.prints.size(); ++i)
            ASSERT_EQ(text->print(c.prints[i]), 0);
        EXPECT_EQ(positions(text->glyphList), c.base);
        // Every case, the ruby one included, expects no ruby glyphs: this layout keeps only the
        // ruby's base.
        EXPECT_TRUE(text->rubyGlyphList.empty());
    }
}

TEST_F(EnglishTextTest, LinesExtentsAndTyping)
{
    CTextEnglish* text = makeText<CTextEnglish>(30);
    ASSERT_EQ(text->create("Hello ab"), 0);
    EXPECT_EQ(text->getLineCount(), 3);
    EXPECT_EQ(text->getSize().x, 72.0f);
    EXPECT_EQ(text->getSize().y, 72.0f);
    // Each glyph starts 48 further below the one before it, so glyph 6 starts at -288.
    EXPECT_EQ(text->glyphList[6]->typeAlpha, -48.0f * 6);
    // Eight glyphs: the last starts at -48 * 7 and needs the interpolator to run 336 past 255
    // before it is fully shown.
    EXPECT_EQ(text->typingInterpolator.to, 255.0f + 48.0f * 7);

    // Whether the last character was wide reaches print, which chooses the seam gap by it.
    CTextEnglish* wide = makeText<CTextEnglish>(1000);
    wide->setPitchSpace(4, 2);
    ASSERT_EQ(wide->create("abあ"), 0); // a 0, b 14, あ 28 to 52
    ASSERT_EQ(wide->print("い"), 0);
    // After the wide あ, which ends at 52, the seam takes the wide gap of 4, so い stands at 56.
    EXPECT_EQ(wide->getCharacterRect(3)[0], 56.0f);
    ASSERT_EQ(wide->create("ab"), 0); // a 0, b 14 to 26
    ASSERT_EQ(wide->print("い"), 0);
    // After the narrow b, which ends at 26, the seam takes the narrow gap of 2, so い stands at 28.
    EXPECT_EQ(wide->getCharacterRect(2)[0], 28.0f);
}

TEST_F(EnglishTextTest, SetFieldRewrapsKeepingTheRecords)
{
    CTextEnglish* text = makeText<CTextEnglish>(1000);
    ASSERT_EQ(text->create("ab cd"), 0);
    text->pushAll();
    EXPECT_EQ(text->getLineCount(), 1);
    text->setField(40, 100);
    EXPECT_EQ(text->getGlyphRecordCount(), 5);
    EXPECT_EQ(positions(text->glyphList), (std::vector<Point>{{0, 0}, {12, 0}, {24, 0}, {0, 24}, {12, 24}}));
    EXPECT_EQ(text->getLineCount(), 2);
    EXPECT_EQ(text->getSize().x, 36.0f);
    EXPECT_EQ(text->getSize().y, 48.0f);
    EXPECT_EQ(text->glyphList[4]->typeAlpha, 255.0f); // typing not restarted

    // Laid out again, the text does not stand at a line start: print puts its gap in front.
    text->setField(1000, 100);
    text->setPitchSpace(0, 3); // a 0, b 15, space 30, c 45, d 60 to 72
    ASSERT_EQ(text->print("x"), 0);
    // The text ends at 72, and 72 plus the narrow gap of 3 gives 75.
    EXPECT_EQ(text->getCharacterRect(5)[0], 75.0f);
}

TEST_F(EnglishTextTest, FontsAndFactory)
{
    CTextEnglish* text = makeText<CTextEnglish>();
    text->setRubyFont("missing"); // never looked up
    EXPECT_EQ(text->create("ab"), 0);
    text->setFont("missing");
    // A missing base font fails create and leaves no glyph records.
    EXPECT_EQ(text->create("ab"), -1);
    EXPECT_EQ(text->getGlyphRecordCount(), 0);
    text->setFont("base");
    // An unclosed ruby opener is laid out as six plain glyphs.
    EXPECT_EQ(text->create("#{open"), 0);
    EXPECT_EQ(text->getGlyphRecordCount(), 6);

    OrvaneTest::CallLog log;
    CTask* task = tasks.push(new OrvaneTest::TestTask(log, "scene"));
    for (int kind : {0, 1, 2, 3})
    {
        CText* made = task->createText(textKindOf(kind));
        ASSERT_NE(made, nullptr);
        texts.push_back(made);
        // Of the four kinds, only kind 1 yields the English layout.
        EXPECT_EQ(dynamic_cast<CTextEnglish*>(made) != nullptr, kind == 1) << kind;
    }
}

} // namespace
