#include "TextTestFixture.h"
#include "support/HostileFiles.h"

#include "core/CTask.h"
#include "sprite/CSpriteList.h"
#include "text/CTextEnglish.h"
#include "text/CTextVertical.h"

#include <kavro/Limits.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::Point;
using OrvaneTest::TextTest;

namespace
{

struct LayoutCase
{
    const char* name;
    int32_t field;
    int32_t pitchWide;
    int32_t pitchNarrow;
    std::vector<std::string> prints; // the first through create, the rest through print
    std::vector<Point> base;
    std::vector<Point> ruby;
};

TEST_F(TextTest, LayoutPlacesEveryGlyph)
{
    const std::vector<LayoutCase> cases = {
        {"right side exactly on the field width", 48, 0, 0, {"あいう"}, {{0, 0}, {24, 0}, {0, 24}}, {}},
        {"one pixel less wraps every glyph", 47, 0, 0, {"あいう"}, {{0, 0}, {0, 24}, {0, 48}}, {}},
        {"field 0: the first glyph wraps too", 0, 0, 0, {"あい"}, {{0, 24}, {0, 48}}, {}},
        {"two 。 hang, the third wraps", 48, 0, 0, {"あい。。。う"},
         {{0, 0}, {24, 0}, {48, 0}, {72, 0}, {0, 24}, {24, 24}}, {}},
        {"「 moved early", 80, 0, 0, {"あい「う"}, {{0, 0}, {24, 0}, {0, 24}, {24, 24}}, {}},
        {"「 stays when it and one more fit", 96, 0, 0, {"あい「う"}, {{0, 0}, {24, 0}, {48, 0}, {72, 0}}, {}},
        {"pitch wide only between wide characters", 1000, 4, 2, {"aあいb\nあい"},
         {{2, 0}, {16, 0}, {44, 0}, {70, 0}, {0, 24}, {28, 24}}, {}},
        {"no pitch before the second glyph of a wrapped line", 50, 4, 2, {"あいうえ"},
         {{2, 0}, {0, 24}, {24, 24}, {0, 48}}, {}},
        {"CR LF is one break, a blank line is as tall as the font", 1000, 0, 0, {"a\r\nb\n\nc"},
         {{0, 0}, {0, 24}, {0, 72}}, {}},
        {"double gap at a print seam", 1000, 4, 2, {"あ", "い"}, {{2, 0}, {34, 0}}, {}},
        {"print after a line break adds no seam gap", 1000, 4, 2, {"あ\n", "い"}, {{2, 0}, {0, 24}}, {}},
        {"CENTER run at the line start", 96, 0, 0, {"<CENTER>あ</CENTER>b"}, {{36, 0}, {60, 0}}, {}},
        {"CENTER run moving to a new line", 96, 0, 0, {"ab<CENTER>あいう</CENTER>c"},
         {{0, 0}, {12, 0}, {12, 24}, {36, 24}, {60, 24}, {84, 24}}, {}},
        {"CENTER run centred line by line", 48, 0, 0, {"<CENTER>あいう</CENTER>"}, {{0, 0}, {24, 0}, {12, 24}}, {}},
        // Opened behind text, the run has its first glyph on the next line: it is centred there, not as if it
        // still began behind that text.
        {"CENTER run broken before its first glyph", 96, 0, 0, {"ab<CENTER>\nあ</CENTER>"},
         {{0, 0}, {12, 0}, {36, 24}}, {}},
        {"CENTER run whose first glyph wraps", 40, 0, 0, {"ab<CENTER>あ</CENTER>"},
         {{0, 0}, {12, 0}, {8, 24}}, {}},
        {"ruby one per glyph", 1000, 0, 0, {"#{かな}漢字#"}, {{0, 0}, {24, 0}}, {{6, -5}, {30, -5}}},
        {"ruby spread over four glyphs", 1000, 0, 0, {"#{かな}漢字漢字#"},
         {{0, 0}, {24, 0}, {48, 0}, {72, 0}}, {{12, -5}, {72, -5}}},
        {"ruby wider than its base overhangs", 1000, 0, 0, {"#{かなかな}漢#"}, {{0, 0}}, {{-11, -5}, {0, -5}, {12, -5}, {24, -5}}},
        {"ruby over a base that wrapped onto two lines", 72, 0, 0, {"#{あいう}漢字漢字#"},
         {{0, 0}, {24, 0}, {48, 0}, {0, 24}}, {{6, -5}, {54, -5}, {6, 18}}},
        {"three ruby over 2+2+2 glyphs", 48, 0, 0, {"#{あいう}漢字漢字漢字#"},
         {{0, 0}, {24, 0}, {0, 24}, {24, 24}, {0, 48}, {24, 48}}, {{18, -5}, {6, 42}, {30, 42}}},
        {"ruby over no base places nothing", 1000, 0, 0, {"#{かな}#a"}, {{0, 0}}, {}},
        {"leaving italics pulls the pen back", 1000, 0, 0, {"<I>ab</I>c"}, {{0, 0}, {15, 0}, {27, 0}}, {}},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CText* text = makeText(c.field);
        text->setPitchSpace(c.pitchWide, c.pitchNarrow);
        ASSERT_EQ(text->create(c.prints[0]), 0);
        for (size_t i = 1; i < c.prints.size(); ++i)
            ASSERT_EQ(text->print(c.prints[i]), 0);
        EXPECT_EQ(positions(text->glyphList), c.base);
        EXPECT_EQ(positions(text->rubyGlyphList), c.ruby);
    }
}

TEST_F(TextTest, SetFieldLaysOutAgainKeepingTheRecords)
{
    CText* text = makeText(1000);
    text->setField(48, 100); // empty: only stored
    EXPECT_EQ(text->getFieldSize(), (std::array<int32_t, 2>{48, 100}));
    text->setField(1000, 100);
    ASSERT_EQ(text->create("#{かな}漢字#う"), 0);
    text->pushAll();
    const int32_t records = text->getGlyphRecordCount();
    const float total = text->getTotalTime();
    EXPECT_EQ(records, 5);
    EXPECT_EQ(text->getSize().x, 72.0f);

    text->setField(48, 100);
    EXPECT_EQ(text->getGlyphRecordCount(), records);
    EXPECT_EQ(positions(text->glyphList), (std::vector<Point>{{0, 0}, {24, 0}, {0, 24}}));
    EXPECT_EQ(positions(text->rubyGlyphList), (std::vector<Point>{{6, -5}, {30, -5}}));
    EXPECT_EQ(text->getSize().x, 48.0f);
    EXPECT_EQ(text->getSize().y, 48.0f);
    EXPECT_EQ(text->getLineCount(), 2);
    EXPECT_EQ(text->getTotalTime(), total);
    EXPECT_EQ(text->glyphList[0]->typeAlpha, 255.0f); // typing not restarted

    text->setRubyOffset(3);
    EXPECT_EQ(positions(text->rubyGlyphList), (std::vector<Point>{{6, -2}, {30, -2}}));
    text->setRowSpace(10);
    EXPECT_EQ(positions(text->glyphList), (std::vector<Point>{{0, 0}, {24, 0}, {0, 34}}));
}

// Laying the concatenated prints out again may tokenize into more glyphs than the prints made: only the
// existing records are written.
TEST_F(TextTest, RelayoutOfJoinedPrintsStaysInsideTheRecords)
{
    const std::vector<std::vector<std::string>> prints = {{"&", "<b>"}, {"#", "{y}z#"}};
    for (const auto& texts : prints)
    {
        SCOPED_TRACE(texts[0] + texts[1]);
        CText* joined = makeText(1000);
        ASSERT_EQ(joined->create(texts[0] + texts[1]), 0);
        CText* text = makeText(1000);
        ASSERT_EQ(text->create(texts[0]), 0);
        ASSERT_EQ(text->print(texts[1]), 0);
        const int32_t records = text->getGlyphRecordCount();
        const size_t base = text->glyphList.size();
        text->setField(12, 100);
        text->setPitchSpace(1, 1);
        EXPECT_EQ(text->getGlyphRecordCount(), records);
        EXPECT_EQ(text->glyphList.size(), base);
        // The joined text makes other glyphs (more base glyphs, or a ruby glyph) than the prints did.
        EXPECT_TRUE(joined->glyphList.size() > base || joined->rubyGlyphList.size() > text->rubyGlyphList.size());
    }
}

TEST_F(TextTest, PrintAppendsAndRestartsTyping)
{
    CText* text = makeText();
    EXPECT_EQ(text->print("ab"), 0); // on an empty text: create
    text->pushAll();
    ASSERT_EQ(text->print("cd"), 0);
    EXPECT_EQ(text->getString(), "abcd");
    ASSERT_EQ(text->glyphList.size(), 4u);
    EXPECT_EQ(text->glyphList[2]->typeAlpha, 0.0f);
    EXPECT_EQ(text->glyphList[3]->typeAlpha, -48.0f);
    EXPECT_EQ(text->glyphList[0]->typeStart, 255.0f);
    EXPECT_EQ(text->typingInterpolator.to, 255.0f + 48.0f);
    EXPECT_EQ(text->isTyping(), 1);
    EXPECT_EQ(text->print(""), -1);
    EXPECT_EQ(text->getString(), "abcd");
}

TEST_F(TextTest, CreateAndFailures)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("abc"), 0);
    EXPECT_EQ(text->create(""), -1);
    EXPECT_EQ(text->getGlyphRecordCount(), 0);
    EXPECT_EQ(text->getString(), "");

    // Without its ruby font a text still shows its base glyphs; only the ruby is left out.
    text->setRubyFont("missing");
    EXPECT_EQ(text->create("abc"), 0);
    EXPECT_EQ(text->glyphList.size(), 3u);
    EXPECT_EQ(text->create("#{かな}漢字#"), 0);
    EXPECT_EQ(text->glyphList.size(), 2u);
    EXPECT_TRUE(text->rubyGlyphList.empty());
    text->setFont("missing");
    EXPECT_EQ(text->create("abc"), -1);
    EXPECT_EQ(text->getGlyphRecordCount(), 0);
    text->setFont("base");
    text->setRubyFont("ruby");
    // An open ruby shorthand is laid out as written rather than lost.
    EXPECT_EQ(text->create("#{open"), 0);
    EXPECT_EQ(text->glyphList.size(), 6u);
    EXPECT_TRUE(text->rubyGlyphList.empty());

    ASSERT_EQ(text->create("ab"), 0);
    EXPECT_EQ(text->getCharacterRect(-1), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(text->getCharacterRect(2), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(text->getCharacterRect(1), (std::array<float, 4>{12, 0, 12, 24}));
    text->clearString();
    EXPECT_EQ(text->getGlyphRecordCount(), 2);
    ASSERT_EQ(text->print("x"), 0); // behaves as create
    EXPECT_EQ(text->getGlyphRecordCount(), 1);
}

TEST_F(TextTest, TypingDurationAtTheDefaultSpeed)
{
    CText* text = makeText();
    ASSERT_EQ(text->create("あいうえおかきくけこ"), 0);
    EXPECT_EQ(text->getTotalTime(), 194.0f);
    EXPECT_EQ(text->typingInterpolator.to, 255.0f + 48.0f * 9);
    EXPECT_EQ(text->getBeginType(), 1);
    EXPECT_EQ(text->isTyping(), 1);

    text->setTimeScale(2.0f);
    EXPECT_EQ(text->typingInterpolator.timeScale, 2.0f);
    EXPECT_EQ(text->effectsOf(*text->glyphList[3]).alphaInterpolator.timeScale, 2.0f);
    ASSERT_EQ(text->print("a"), 0);
    EXPECT_EQ(text->effectsOf(*text->glyphList[10]).moveInterpolator.timeScale, 2.0f);

    text->setTypingSpeed(0.0f);
    ASSERT_EQ(text->create("あい"), 0);
    EXPECT_EQ(text->getTotalTime(), 0.0f);
}

// A font whose cache spans two textures: even codes on one, odd codes on the other; no image for "_".
class TwoPageFont : public OrvaneTest::FixtureFont
{
public:
    TwoPageFont() : FixtureFont(12, 24, 24) {}
    FontGlyph getGlyph(uint32_t code, int italic) override
    {
        FontGlyph g = FixtureFont::getGlyph(code, italic);
        g.texture = code == '_' ? TextureRef() : (code & 1) ? odd : texture;
        return g;
    }
    TextureRef odd = TextureRef::adopt(new OrvaneTest::FakeTexture("odd glyphs", 256, 256));
};

// Glyphs from several font textures are drawn out of the one atlas; the atlas takes each texture's images
// one after another, so that the device can copy them together.
TEST_F(TextTest, GlyphsOfSeveralFontTexturesDrawFromTheAtlas)
{
    auto* font = new TwoPageFont;
    tasks.app->fontPool->fonts["two pages"] = font;
    CText* text = makeText();
    text->setFont("two pages");
    // あ (U+3042), う (U+3046) even, か (U+304B), き (U+304D), く (U+304F) odd.
    ASSERT_EQ(text->create("かあきうく_#{か}あ#"), 0);
    ASSERT_EQ(text->glyphSprites.size(), 2u);
    EXPECT_EQ(text->baseListCount, 1u);
    for (CSpriteList* list : text->glyphSprites)
        EXPECT_EQ(list->texture, text->atlasTexture);
    EXPECT_EQ(text->glyphSprites[0]->quadCount, 7u) << "a quad per base record, the one without an image too";
    EXPECT_EQ(text->glyphSprites[1]->quadCount, 1u);
    tasks.core->log.clear();
    text->draw();
    std::vector<std::string> sources;
    for (const std::string& call : tasks.core->log.named("copyRect"))
        sources.push_back(call.find("odd glyphs") != std::string::npos ? "odd" : "even");
    // か き く from the odd page, あ う from the even one, ruby か from the ruby font's page.
    ASSERT_EQ(sources.size(), 6u);
    const long runs = std::unique(sources.begin(), sources.end()) - sources.begin();
    EXPECT_LE(runs, 3) << "each page's copies together";
}

TEST_F(TextTest, BatchKeyAndScreenMapping)
{
    CText* shaded = makeText();
    EXPECT_EQ(shaded->getBatchKey(), "CText:0_0_0_1_FF000000");
    shaded->setShadowShadingParameter(3, 1.25f, 0.5f);
    shaded->setBlendMode(Kavro::BlendMode::Add);
    // The colour is packed by the next render.
    shaded->setShadowColor(0, 1.0f / 255.0f, 10.0f / 255.0f, 1.0f, 0.0f, EasingKind::easeLinear);
    shaded->render();
    EXPECT_EQ(shaded->getBatchKey(), "CText:0.5_3_1.25_2_FFFF0A01");

    // A text not drawn yet maps the screen's clip square onto itself.
    CText* text = makeText();
    Kavro::Vector2D out;
    ASSERT_TRUE(text->mapScreenToText({0.0f, 0.0f}, out));
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    ASSERT_TRUE(text->mapScreenToText({-1.0f, 1.0f}, out));
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FALSE(text->mapScreenToText({1.5f, 0.0f}, out));
}

TEST_F(TextTest, FactoryMakesAScreenSizedText)
{
    OrvaneTest::CallLog log;
    CTask* task = tasks.push(new OrvaneTest::TestTask(log, "scene"));
    CText* text = task->createText(TextKind::Plain);
    ASSERT_NE(text, nullptr);
    texts.push_back(text);
    EXPECT_EQ(text->getFieldSize(), (std::array<int32_t, 2>{1280, 720}));
    EXPECT_EQ(text->getFade(), 1.0f);
    EXPECT_EQ(text->getFontColor(0), Kavro::Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(text->getShadowColor(3), Kavro::Vector4D(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(text->isBatched());
    EXPECT_EQ(text->getLineCount(), 1);
}


// A text holds at most Kavro::MaxTextBytes of markup, through create and every print, in each layout: a call
// that would go past it fails and leaves the text as it was; a text at the limit is laid out.
TEST_F(TextTest, TextsPastTheLengthLimitAreRefused)
{
    const size_t limit = size_t(Kavro::MaxTextBytes);
    struct Call
    {
        bool print;
        std::string text;
        int result;
    };
    const struct
    {
        const char* name;
        std::vector<Call> calls;
        std::string stored; // one glyph a byte
    } cases[] = {
        {"a text at the limit", {{false, std::string(limit, 'a'), 0}}, std::string(limit, 'a')},
        {"one byte past the limit", {{false, "ab", 0}, {false, std::string(limit + 1, 'a'), -1}}, "ab"},
        {"sixteen megabytes", {{false, "ab", 0}, {false, std::string(size_t(16) << 20, 'a'), -1}}, "ab"},
        {"a million ruby", {{false, "ab", 0}, {false, OrvaneTest::Repeated("#{か}漢#", 1000000), -1}}, "ab"},
        {"printed up to the limit and one past it",
         {{false, std::string(limit - 1, 'a'), 0}, {true, "a", 0}, {true, "a", -1}}, std::string(limit, 'a')},
        {"printed past the limit on an empty text", {{true, std::string(limit + 1, 'a'), -1}}, ""},
    };
    const std::vector<std::pair<const char*, std::function<CText*()>>> layouts = {
        {"horizontal", [this] { return makeText(); }},
        {"English", [this] { return makeText<CTextEnglish>(); }},
        {"vertical", [this] { return makeText<CTextVertical>(); }},
    };
    for (const auto& [layout, make] : layouts)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(layout) + ": " + c.name);
            CText* text = make();
            for (const Call& call : c.calls)
                EXPECT_EQ(call.print ? text->print(call.text) : text->create(call.text), call.result);
            EXPECT_EQ(text->getString(), c.stored);
            EXPECT_EQ(text->getGlyphRecordCount(), int32_t(c.stored.size()));
        }
}

// However slow the typing, it lasts at most Kavro::MaxTypingMilliseconds, so that a script can count it; a
// typing time of 0 or below (a rate of no number or a negative one) types at once instead of answering no
// number or a negative time.
TEST_F(TextTest, TypingTimeIsBounded)
{
    const float day = float(Kavro::MaxTypingMilliseconds);
    const struct
    {
        const char* name;
        float maxSeconds;
        float laidOut; // getTotalTime after create
        float respeeded; // after setTypingSpeed(1.0)
    } cases[] = {
        {"a hundred million seconds a glyph", 1.0e8f, day, day},
        {"ten thousand seconds a glyph", 1.0e4f, 16828234.0f, 16828234.0f},
        {"no typing time", 0.0f, 0.0f, 0.5f},
        {"a negative typing time", -1.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CText* text = makeText();
        text->setTypingSpeed(1.0f);
        text->setMaxTypingTime(c.maxSeconds);
        ASSERT_EQ(text->create("あいうえお"), 0);
        EXPECT_FLOAT_EQ(text->getTotalTime(), c.laidOut);
        text->setTypingSpeed(1.0f);
        EXPECT_FLOAT_EQ(text->getTotalTime(), c.respeeded);
    }
}

TEST_F(TextTest, UpdateAdvancesTypingOnlyWhenBegun)
{
    tasks.app->frameSpeed = 1.0f;
    tasks.app->frameTimeCap = 100.0f;
    CText* text = makeText();
    ASSERT_EQ(text->create("あいう"), 0);
    text->beginType(0);
    tasks.core->milliTime += 16;
    text->update();
    EXPECT_EQ(propertyTimer(*text, TextTimer::Typing), 0.0f);
    text->beginType(1);
    tasks.core->milliTime += 16;
    text->update();
    EXPECT_GT(propertyTimer(*text, TextTimer::Typing), 0.0f);
}

} // namespace
