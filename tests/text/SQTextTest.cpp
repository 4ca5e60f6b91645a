// The text script class through the script host: construction out of the task's lists, typing,
// argument checks, results in SQMATH_RET_*, name lookups, and a save and load through SQFile.
#include "ScriptHostFixture.h"

#include "core/CTask.h"
#include "core/NGCodeSets.h"
#include "sprite/CSpriteMask.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/Squirrel/SQText.h"

#include "support/FakeRender.h"
#include "support/FakeTaskObjects.h"

#include <kavro/Limits.h>

#include <algorithm>

using namespace OrvaneTest;
using Orvane::CText;
using Orvane::Squirrel::SQText;

namespace
{

// Every glyph a square of the given side.
class SquareFont : public Orvane::CFont
{
public:
    explicit SquareFont(int32_t side) : CFont(nullptr, 1), side(side) {}
    int unload() override { return 0; }
    Orvane::FontGlyph getGlyph(uint32_t, int) override
    {
        Orvane::FontGlyph g;
        // Each glyph is side by side pixels. With the 24-pixel base font, glyph 1 starts at x =
        // 24, which is the rectangle ArgumentsAndConversions expects.
        g.width = g.height = side;
        g.texture = texture;
        return g;
    }
    std::pair<int32_t, int32_t> getMaxGlyphSize() override { return {side, side}; }
    void renderGlyph() override {}
    void clearGlyphCache() override {}

    int32_t side;
    // Texts draw a glyph only from a texture: one page holds every glyph.
    Orvane::TextureRef texture = Orvane::TextureRef::adopt(new OrvaneTest::FakeTexture("glyphs", 256, 256));
};

// The markup gives ruby over a base: "かな" sits over "漢字". The layout gets 8 base glyphs (漢字を表示します)
// and 2 ruby glyphs, as the construction test asserts.
constexpr const char* Message = "#{かな}漢字#を表示します";

class SQTextTest : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        Orvane::resetNGCodes();
        // The clock starts at 1000 ms, and frame() moves it 17 ms per call.
        core->milliTime = 1000;
        task = new TestTask(log, "MAIN");
        app->taskStack.push_back(task);
        task->setServices(app);
        // A font pool is made only when the fixture did not already provide one.
        if (!app->fontPool)
            app->fontPool = new Orvane::CFontPool(app);
        // These names are the ones the scripts pass to setFont and setRubyFont.
        app->fontPool->fonts["base"] = new SquareFont(24);
        app->fontPool->fonts["ruby"] = new SquareFont(12);
        // The main script does nothing but suspend, so each host update just resumes it. The
        // scripts under test are run by runSnippet and eval.
        writeFile("media/script/main.nut", "while (true) Suspend();\n");
        startHost();
    }
    void TearDown() override
    {
        // The host is reset first, while the task still exists; the stack is cleared before the
        // test's reference to the task is released.
        host.reset();
        app->taskStack.clear();
        task->release();
        ScriptHostFixture::TearDown();
    }
    // One frame: the script, then every object's update.
    void frame()
    {
        core->milliTime += 17;
        app->frameSpeed = 1.0f;
        app->frameTimeCap = 100.0f;
        host->update();
        // The object list is copied first, and each object is updated from that copy.
        const auto objects = task->getTaskObjects();
        for (Orvane::CTaskObject* object : objects)
            object->update();
    }
    SQText* binding(const std::string& name)
    {
        // The answer is null both when nothing has this name and when the object found is some
        // other kind.
        return dynamic_cast<SQText*>(task->findTaskObject(name));
    }
    CText* text(const std::string& name)
    {
        SQText* b = binding(name);
        return b ? b->getEngineObject() : nullptr;
    }
    // A text "name" with the fixture fonts and the message created.
    void makeMessage(const std::string& name)
    {
        // The text is kept in the script global ::name, and create's result goes in ::created.
        // runSnippet answers an empty string on success, otherwise the error text.
        ASSERT_EQ(runSnippet("::" + name + " <- SQText(\"" + name + "\"); ::" + name + ".setFont(\"base\"); ::" + name +
                             ".setRubyFont(\"ruby\"); ::created <- ::" + name + ".create(\"" + Message + "\");"),
                  "");
    }
    // Getters that return several numbers put them in the four SQMATH_RET globals; this joins them
    // with commas, e.g. "640,200,0,0".
    std::string results() { return eval("SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + SQMATH_RET_3 + \",\" + SQMATH_RET_4"); }

    CallLog log;
    TestTask* task = nullptr;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(SQTextTest, TheClassHasItsMethods)
{
    // Every function member is counted, except the constructor.
    ASSERT_EQ(runSnippet("::names <- 0; foreach (k, v in SQText) if (typeof v == \"function\" && k != \"constructor\") ++::names;"), "");
    EXPECT_EQ(eval("::names"), "116");
}

TEST_F(SQTextTest, ConstructionTakesTheTextOutOfTheTask)
{
    makeMessage("msg");
    EXPECT_EQ(eval("::created"), "0");
    // The binding owns the engine text, yet the task neither lists it among its objects nor among
    // its rendering records, and neither object has a parent.
    CText* t = text("msg");
    ASSERT_NE(t, nullptr);
    const auto& objects = task->getTaskObjects();
    EXPECT_EQ(std::count(objects.begin(), objects.end(), t), 0);
    for (const auto& record : task->getRenderingObjects())
        EXPECT_NE(record.object, t);
    EXPECT_EQ(t->getParent(), nullptr);
    EXPECT_EQ(binding("msg")->getParent(), nullptr);
    EXPECT_EQ(t->glyphList.size(), 8u);
    EXPECT_EQ(t->rubyGlyphList.size(), 2u);
    // getString gives back the markup exactly as given, not the 8 laid-out characters.
    EXPECT_EQ(eval("::msg.getString()"), Message);
    // A failed create still answers 0.
    EXPECT_EQ(eval("::msg.create(\"\")"), "0");

    // A constructor call with no name, or with a non-string, fails the argument check. A method
    // called on an instance of another class fails the type check.
    EXPECT_TRUE(contains(eval("SQText()"), "Incorrect function argument"));
    EXPECT_TRUE(contains(eval("SQText(1)"), "Incorrect function argument"));
    EXPECT_TRUE(contains(eval("SQText.getFade.call(SQFile(\"f\"))"), "Invalid Instance Type"));
}

// A text longer than a text object holds, by create or by print, is a script error that says the limit; the
// text stays as it was. One at the limit is laid out.
TEST_F(SQTextTest, TextsPastTheLengthLimitAreScriptErrors)
{
    makeMessage("msg");
    // All expected error messages quote the limit as a decimal number.
    const std::string limit = std::to_string(Kavro::MaxTextBytes);
    // Builds count copies by repeated doubling: p doubles every round and goes into s whenever the
    // low bit is set. For example, count 5 (binary 101) gives s = unit + 4 × unit. Even a million
    // copies then takes about twenty concatenations.
    ASSERT_EQ(runSnippet("::repeat <- function(unit, count) { local s = \"\"; local p = unit; while (count > 0) "
                         "{ if (count & 1) s += p; p += p; count = count >> 1; } return s; }"),
              "");
    const struct
    {
        const char* name;
        std::string call;
        // The byte count the error message reports. It is worked out from the script text: 8 ×
        // 2097152 = 16777216. Also "#{か}漢#" is 10 bytes in UTF-8, times a million. The tags are 18
        // + 11 bytes times 100000, plus one for "x".
        std::string bytes; // in the message
    } cases[] = {
        {"one byte past the limit", "::msg.create(::repeat(\"a\", " + limit + " + 1))", std::to_string(Kavro::MaxTextBytes + 1)},
        {"sixteen megabytes", "::msg.create(::repeat(\"abcdefgh\", 2097152))", "16777216"},
        {"a million ruby", "::msg.create(::repeat(\"#{か}漢#\", 1000000))", "10000000"},
        {"a hundred thousand nested tags",
         "::msg.create(::repeat(\"<RUBY text='a'><I>\", 100000) + \"x\" + ::repeat(\"</I></RUBY>\", 100000))",
         "2900001"},
        {"a print that passes the limit", "::msg.print(::repeat(\"a\", " + limit + "))",
         std::to_string(Kavro::MaxTextBytes + std::string(Message).size())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSnippet(c.call), "the text of " + c.bytes + " bytes is longer than a text may be (" + limit +
                                          " bytes at most)");
        // After every refusal, the earlier message and its 2 ruby glyphs are still in place.
        EXPECT_EQ(eval("::msg.getString()"), Message);
        EXPECT_EQ(text("msg")->rubyGlyphList.size(), 2u);
    }
    // A text of exactly the limit is accepted, with one glyph for each "a".
    ASSERT_EQ(runSnippet("::msg.create(::repeat(\"a\", " + limit + "))"), "");
    EXPECT_EQ(text("msg")->glyphList.size(), size_t(Kavro::MaxTextBytes));
}

// What games keep in one text: a backlog of every shown line, printed a line a call with the demo's ruby
// lines, and a staff and backer roll made by one create, both past 16 KiB. The backlog lays out as the same
// text made at once; the roll holds every name.
TEST_F(SQTextTest, ABacklogAndACreditsRollFit)
{
    ASSERT_EQ(runSnippet("::lines <- [\"#{ゆうひ}夕日#がきれいですね。ここから#{まち}町#がぜんぶ#{み}見#えるんですよ。\\n\", "
                         "\"#{あした}明日#もこの#{じかん}時間#に、#{おか}丘#の#{うえ}上#で#{ま}待#っています。\\n\", "
                         "\"#{やくそく}約束#ですよ。#{わす}忘#れないでくださいね。\\n\"];"),
              "");
    const struct
    {
        const char* name;
        std::string make; // builds ::whole, the text, into ::log
        // The expected line count: every piece ends in a newline, so n pieces give n + 1 lines,
        // the last one empty.
        int32_t lines;
    } cases[] = {
        {"a backlog of 400 lines",
         "::whole <- \"\"; for (local i = 0; i < 400; i++) { ::log.print(::lines[i % 3]); ::whole += ::lines[i % 3]; }",
         401},
        {"a roll of 405 names",
         "::whole <- \"\"; for (local i = 0; i < 405; i++) "
         "::whole += \"<CENTER>#{なまえ}名前# Backer number \" + i + \"</CENTER>\\n\"; ::log.create(::whole);",
         406},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Names of their own in each case: the task finds texts by name.
        const std::string logName = std::string("log ") + c.name, onceName = std::string("once ") + c.name;
        ASSERT_EQ(runSnippet("::log <- SQText(\"" + logName + "\"); ::log.setFont(\"base\"); ::log.setRubyFont(\"ruby\"); "
                             "::log.setField(960, 540);"),
                  "");
        ASSERT_EQ(runSnippet(c.make), "");
        // Both texts go past 20000 bytes, which is more than 16 KiB.
        EXPECT_GT(std::stoi(eval("::whole.len()")), 20000);
        EXPECT_EQ(eval("::log.getString() == ::whole"), "true");
        EXPECT_EQ(text(logName)->getLineCount(), c.lines);
        ASSERT_EQ(runSnippet("::once <- SQText(\"" + onceName + "\"); ::once.setFont(\"base\"); ::once.setRubyFont(\"ruby\"); "
                             "::once.setField(960, 540); ::once.create(::whole);"),
                  "");
        const CText* log = text(logName);
        const CText* once = text(onceName);
        // The text built from many prints must match the one-shot text glyph for glyph, in count
        // and in position, ruby included.
        ASSERT_EQ(log->glyphList.size(), once->glyphList.size());
        ASSERT_EQ(log->rubyGlyphList.size(), once->rubyGlyphList.size());
        for (size_t i = 0; i < log->glyphList.size(); ++i)
            ASSERT_EQ(log->glyphList[i]->position, once->glyphList[i]->position) << "glyph " << i;
        for (size_t i = 0; i < log->rubyGlyphList.size(); ++i)
            ASSERT_EQ(log->rubyGlyphList[i]->position, once->rubyGlyphList[i]->position) << "ruby " << i;
    }
}

TEST_F(SQTextTest, TheBindingDrivesTyping)
{
    makeMessage("msg");
    // create starts typing, and it reports 1 until pushAll ends it.
    EXPECT_EQ(eval("::msg.isTyping()"), "1");
    const float total = text("msg")->getTotalTime();
    EXPECT_GT(total, 0.0f);
    // Without any change in speed, the total and duration times are the same.
    EXPECT_EQ(eval("::msg.getTotalTime() == ::msg.getDurationTime()"), "true");
    for (int i = 0; i < 5; ++i)
        frame();
    // Five frames of 17 ms have moved the typing timer forward.
    EXPECT_GT(propertyTimer(*text("msg"), Orvane::TextTimer::Typing), 0.0f);
    ASSERT_EQ(runSnippet("::msg.pushAll()"), "");
    EXPECT_EQ(eval("::msg.isTyping()"), "0");
}

// Each animation's timer seeks through its script methods: the value follows the timer, a seek past the end
// clamps to the duration, and the font colour's timers address one corner or all four.
TEST_F(SQTextTest, TimersSeekTheirAnimations)
{
    struct Case
    {
        const char* start;
        const char* seek;
        const char* query;
        const char* expected;
    };
    // The move and scale cases read linear progress. For example, 50 of 200 ms toward (100, 40)
    // gives (25, 10). Halfway from scale 1 to (3, 5) gives (2, 3).
    const Case cases[] = {
        {"::msg.fade(0.0, 200, 0)", "::msg.setFadeTimer(100.0)", "::msg.getFade() + \",\" + ::msg.getFadeTimer()",
         "0.5,100"},
        {"::msg.fade(0.0, 200, 0)", "::msg.setFadeTimer(900.0)", "::msg.getFadeTimer() + \",\" + ::msg.isFading()",
         "200,1"},
        {"::msg.move(100.0, 40.0, 200, 0)", "::msg.setMoveTimer(50.0); ::msg.getMove()",
         "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + ::msg.getMoveTimer()", "25,10,50"},
        {"::msg.scale(3.0, 5.0, 200, 0)", "::msg.setScaleTimer(100.0); ::msg.getScale()",
         "SQMATH_RET_1 + \",\" + SQMATH_RET_2 + \",\" + ::msg.getScaleTimer()", "2,3,100"},
        {"::msg.rotate(0.0, 0.0, 90.0, 200, 0)", "::msg.setRotateTimer(100.0); ::msg.getRotate()",
         "SQMATH_RET_3 + \",\" + ::msg.getRotateTimer()", "45,100"},
        {"::msg.transition(0.0, 1.0, 0.1, \"\", 200, 0)", "::msg.setTransitionTimer(-50.0)",
         "::msg.getTransitionTimer()", "0"},
        {"::msg.transition(0.0, 1.0, 0.1, \"\", 200, 0)", "::msg.setTransitionTimer(150.0)",
         "::msg.getTransitionTimer()", "150"},
        {"::msg.setFontColor(-1, 0.0, 0.0, 0.0, 200, 0)", "::msg.setColorTimer(2, 100.0); ::msg.getFontColor(2)",
         "SQMATH_RET_1 + \",\" + ::msg.getColorTimer(2) + \",\" + ::msg.getColorTimer(-1) + \",\" + "
         "::msg.getColorTimer(4)",
         "0.5,100,0,0"},
        {"::msg.setFontColor(-1, 0.0, 0.0, 0.0, 200, 0)",
         "::msg.setColorTimer(-1, 50.0); ::msg.setColorTimer(4, 150.0)",
         "::msg.getColorTimer(0) + \",\" + ::msg.getColorTimer(3)", "50,50"},
        {"::msg.setBezier(0.0, 0.0, 0.0); ::msg.setBezier(0.0, 0.0, 0.0); ::msg.setBezier(100.0, 0.0, 0.0);"
         "::msg.setBezier(100.0, 0.0, 0.0); ::msg.beginBezier(200, 0)",
         "::msg.setBezierTimer(100.0); ::msg.getMove()", "SQMATH_RET_1 + \",\" + ::msg.getBezierTimer()", "50,100"},
        {"local v = Vector3D(); v.x = 4.0; ::msg.shake(v, Vector3D(), 50, 0, 200, 0, 0)",
         "::msg.setShakeTimer(900.0)", "::msg.getShakeTimer()", "200"},
        {"", "::msg.setShakeTimer(100.0)", "::msg.getShakeTimer()", "0"},
        {"::msg.setTypingSpeed(0.5)", "::msg.setTypingTimer(0.0)", "::msg.getRemainTime() == ::msg.getTotalTime()",
         "true"},
    };
    for (const Case& c : cases)
    {
        // A fresh message for each case replaces the global ::msg, so no animation carries over
        // from the case before.
        makeMessage("msg");
        ASSERT_EQ(runSnippet(std::string(c.start) + ";"), "") << c.start;
        ASSERT_EQ(runSnippet(std::string(c.seek) + ";"), "") << c.seek;
        EXPECT_EQ(eval(c.query), c.expected) << c.start << " / " << c.seek;
    }
}

TEST_F(SQTextTest, ArgumentsAndConversions)
{
    makeMessage("msg");
    // The target value must be a float: integer 1 is rejected, and 1.0 is accepted and returns
    // null.
    EXPECT_TRUE(contains(eval("::msg.fade(1, 0, 0)"), "Incorrect function argument"));
    EXPECT_EQ(eval("typeof ::msg.fade(1.0, 0, 0)"), "null");
    // A missing amplitude is refused, for the whole text as for one character.
    const Orvane::CEffectShake* before = text("msg")->shakeEffect;
    EXPECT_TRUE(contains(eval("::msg.shake(null, Vector3D(), 10, 0, 100, 0, 0)"), "Incorrect function argument"));
    EXPECT_TRUE(contains(eval("::msg.randomShake(Vector3D(), null, 10, 0, 100, 0, 0)"), "Incorrect function argument"));
    EXPECT_TRUE(contains(eval("::msg.shakeCharacter(0, null, Vector3D(), 10, 0, 100, 0)"), "Incorrect function argument"));
    // None of the refused calls replaced the text's shake effect.
    EXPECT_EQ(text("msg")->shakeEffect, before);

    // The threshold is scaled to 0..255 and truncated: 0.5 × 255 = 127.5 gives 127.
    ASSERT_EQ(runSnippet("::msg.setTypingThreshold(0.5)"), "");
    EXPECT_EQ(text("msg")->typingThreshold, 127);
    ASSERT_EQ(runSnippet("::msg.setTypingThreshold(1.0)"), "");
    EXPECT_EQ(text("msg")->typingThreshold, 255);

    ASSERT_EQ(runSnippet("::msg.setField(640, 200); ::msg.getFieldSize()"), "");
    // The field size fills the first two results and sets the other two to zero.
    EXPECT_EQ(results(), "640,200,0,0");
    // RET_4 is set to 9 first, to show that getRotate writes all four results.
    ASSERT_EQ(runSnippet("SQMATH_RET_4 = 9.0; ::msg.getRotate()"), "");
    EXPECT_EQ(results(), "0,0,0,0");
    // A corner outside 0..3 answers zeros rather than reading past the colours.
    for (const char* call : {"::msg.getFontColor(4)", "::msg.getShadowColor(-1)"})
    {
        // All four results are set to 9 before the call, so a zero proves the call wrote it.
        ASSERT_EQ(runSnippet(std::string("SQMATH_RET_1 = SQMATH_RET_2 = SQMATH_RET_3 = SQMATH_RET_4 = 9.0;") + call), "");
        EXPECT_EQ(results(), "0,0,0,0") << call;
    }
    // Glyph 1 sits right after a 24-pixel glyph: x 24, y 0, 24 wide and 24 high. Glyph 8 is past
    // the last one (7), so it reads zeros.
    ASSERT_EQ(runSnippet("::msg.getCharacterRect(1)"), "");
    EXPECT_EQ(results(), "24,0,24,24");
    ASSERT_EQ(runSnippet("::msg.getCharacterRect(8)"), "");
    EXPECT_EQ(results(), "0,0,0,0");
}

TEST_F(SQTextTest, PackedShakeArguments)
{
    struct Case
    {
        int32_t packed;
        bool withSeed;
        uint32_t easing, second, seed;
    };
    // Decimal digits are split from the right: the last two give easing and the next two the
    // second easing; the rest is the seed, or with no seed it all goes to the second easing. For
    // example, 30512 gives 12 / 05 / 3, or without a seed 12 / 305.
    const Case cases[] = {
        {30512, true, 12, 5, 3}, {30512, false, 12, 305, 0}, {0, true, 0, 0, 0}, {99, false, 99, 0, 0},
        // Read unsigned: -1 is 4294967295.
        {-1, true, 95, 72, 429496}, {-1, false, 95, 42949672, 0},
    };
    for (const Case& c : cases)
    {
        const auto p = Orvane::Squirrel::UnpackShake(c.packed, c.withSeed);
        EXPECT_EQ(p.easing, c.easing) << c.packed;
        EXPECT_EQ(p.secondEasing, c.second) << c.packed;
        EXPECT_EQ(p.seed, c.seed) << c.packed;
    }
}

TEST_F(SQTextTest, InitializeAndLinkSetTheParent)
{
    makeMessage("msg");
    ASSERT_EQ(runSnippet("::msg.setTimeScale(0.5); ::other <- SQText(\"other\");"), "");
    // Held, so that the new text cannot be given the old one's address.
    CText* old = text("msg");
    // The extra reference keeps the old object alive, so the new text cannot reuse its address and
    // pass the inequality check by chance.
    old->addRef();
    // initialize makes a new empty text under the same binding. The time scale carries over, and
    // this time the parent is the task, though the task does not list the text among its objects.
    EXPECT_EQ(eval("::msg.initialize(2)"), "0");
    CText* fresh = text("msg");
    EXPECT_NE(fresh, old);
    old->release();
    EXPECT_TRUE(fresh->glyphList.empty());
    EXPECT_EQ(fresh->timeScale, 0.5f);
    EXPECT_EQ(fresh->getParent(), task);
    EXPECT_EQ(std::count(task->getTaskObjects().begin(), task->getTaskObjects().end(), fresh), 0);

    ASSERT_EQ(runSnippet("::msg.link(\"other\")"), "");
    EXPECT_EQ(fresh->getParent(), text("other"));
    // An empty name links back to the task. An unknown name leaves the parent as it was.
    ASSERT_EQ(runSnippet("::msg.link(\"\")"), "");
    EXPECT_EQ(fresh->getParent(), task);
    ASSERT_EQ(runSnippet("::msg.link(\"nobody\")"), "");
    EXPECT_EQ(fresh->getParent(), task);
}

// A text linked to itself, or two texts to each other, would recurse for ever updating world matrices.
TEST_F(SQTextTest, LinkNeverClosesALoop)
{
    makeMessage("msg");
    ASSERT_EQ(runSnippet("::other <- SQText(\"other\"); ::msg.link(\"\")"), "");
    ASSERT_EQ(text("msg")->getParent(), task);
    // A link to itself is ignored. After other is linked under msg, linking msg under other would
    // make a loop, so msg stays under the task.
    ASSERT_EQ(runSnippet("::msg.link(\"msg\"); ::other.link(\"msg\"); ::msg.link(\"other\")"), "");
    EXPECT_EQ(text("msg")->getParent(), task);
    EXPECT_EQ(text("other")->getParent(), text("msg"));
}

TEST_F(SQTextTest, SurfaceLookupsAcceptOnlyRenderTargets)
{
    makeMessage("msg");
    auto* target = new FakeRenderTarget(app, log, "target");
    target->setName("target");
    ASSERT_EQ(runSnippet("::other <- SQText(\"other\"); ::msg.setSurface(\"target\")"), "");
    EXPECT_EQ(text("msg")->getOwnSurface(), target);
    // Setting a surface marks the glyphs dirty.
    EXPECT_EQ(text("msg")->glyphsDirty, 1);
    // A text is not a render target, so its name clears the surface, the same as an empty name
    // does.
    ASSERT_EQ(runSnippet("::msg.setSurface(\"other\")"), "");
    EXPECT_EQ(text("msg")->getOwnSurface(), nullptr);
    ASSERT_EQ(runSnippet("::msg.setSurface(\"target\"); ::msg.setSurface(\"\")"), "");
    EXPECT_EQ(text("msg")->getOwnSurface(), nullptr);
    target->release();
}

TEST_F(SQTextTest, SaveAndLoadThroughAFileObject)
{
    makeMessage("msg");
    // Typing half done and one glyph fading: state a fresh layout does not have.
    CText* t = text("msg");
    // Typing alpha and a half-run fade on glyph 3 (1 to 0 over 500 ms, 125 ms elapsed) are state
    // that a fresh create would not produce.
    for (CText::Glyph* g : t->glyphList)
        g->typeAlpha = 100.0f;
    Orvane::CText::GlyphEffects& fading = t->effectsOf(*t->glyphList[3]);
    fading.fading = 1;
    fading.alphaInterpolator.set(1.0f, 0.0f, 500, 2);
    fading.alphaInterpolator.setTime(125.0f);
    // serialize writes through the file object named "save". Reopening with 0 ends the write, and
    // a.bin is then open for the deserialize that follows.
    ASSERT_EQ(runSnippet("::f <- SQFile(\"save\"); ::f.open(\"a.bin\", 1, 0); ::saved <- ::msg.serialize(\"save\");"
                         "::f.open(\"a.bin\", 0, 0);"),
              "");
    EXPECT_EQ(eval("::saved"), "1");

    makeMessage("copy");
    EXPECT_EQ(eval("::copy.deserialize(\"save\")"), "1");
    CText* restored = text("copy");
    EXPECT_EQ(restored->glyphList[0]->typeAlpha, 100.0f);
    EXPECT_EQ(restored->glyphList[3]->current().fading, 1);
    // The restored glyph keeps the fade's elapsed time as well as its flag.
    EXPECT_EQ(restored->glyphList[3]->current().alphaInterpolator.elapsed, 125.0f);
    ASSERT_EQ(runSnippet("::f.open(\"b.bin\", 1, 0); ::copy.serialize(\"save\"); ::f.open(\"a.bin\", 0, 0);"), "");
    // Saving the copy gives a file identical to the first, byte for byte, so the round trip loses
    // nothing.
    EXPECT_EQ(dir.read("b.bin"), dir.read("a.bin"));

    // An empty text: the rendering object's block (12 bytes without a blur), then 28.
    ASSERT_EQ(runSnippet("::f.open(\"e.bin\", 1, 0); ::empty <- SQText(\"empty\"); ::empty.serialize(\"save\");"
                         "::f.open(\"a.bin\", 0, 0);"),
              "");
    // An empty text writes 40 bytes: 12 for the rendering object's block with no blur, then 28.
    EXPECT_EQ(dir.read("e.bin").size(), 12u + 28u);

    // With no file object of that name, both calls answer 0.
    EXPECT_EQ(eval("::msg.serialize(\"nobody\")"), "0");
    EXPECT_EQ(eval("::msg.deserialize(\"nobody\")"), "0");
}

TEST_F(SQTextTest, MaskLookupsAcceptOnlySpriteMasks)
{
    makeMessage("msg");
    Orvane::CSpriteMask* mask = task->createSpriteMaskColor(16, 16, {0.0f, 0.0f});
    ASSERT_NE(mask, nullptr);
    mask->setName("mask");
    ASSERT_EQ(runSnippet("::other <- SQText(\"other\"); ::msg.setMask(\"mask\")"), "");
    EXPECT_EQ(text("msg")->mask, mask);
    // Another kind of object, an empty name and an unknown one all leave the text without a mask.
    for (const char* name : {"other", "", "nobody"})
    {
        // Each loop pass sets the mask again first, so the second call is the one that must clear
        // it.
        ASSERT_EQ(runSnippet("::msg.setMask(\"mask\"); ::msg.setMask(\"" + std::string(name) + "\")"), "");
        EXPECT_EQ(text("msg")->mask, nullptr) << name;
    }
    mask->release();
}
