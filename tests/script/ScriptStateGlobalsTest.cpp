// Saves and loads as a game makes them, through the script globals and an SQFile: what each answers, what the
// loaded state holds, and the lines the terminal gets.
#include "ScriptHostFixture.h"

#include "sqsave.h"

#include <kavro/PrintableName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace OrvaneTest
{
namespace
{

// save(build, exclusions) writes game.sav, building the reference table first when build is true; load(clear,
// reader, onError) reads it back, clearing the table after it when clear is true. Every instance is a Thing.
const char* const Prelude = R"(
class Thing { p = 0; }
::priority <- null;
function save(build, exclusions = null) {
    local file = SQFile("save");
    file.open("game.sav", 1, 0);
    if (build) CreateReferenceTable(::priority, exclusions);
    local result = SerializeRootTable("save", function(o) : (file) { file.writeInteger(1); }, function(o) {}, null);
    ClearReferenceTable();
    file.open("game.sav", 0, 0);
    return result;
}
function load(clear = true, reader = null, onError = null) {
    local file = SQFile("load");
    file.open("game.sav", 0, 0);
    local result = DeserializeRootTable("load", function() : (file) { file.readInteger(); return Thing.instance(); },
                                        reader == null ? function(o) {} : reader, onError);
    if (clear) ClearReferenceTable();
    return result;
}
)";

// A name of 1 MiB, as a game may make one.
const char* const LongName = "local name = \"x\"; for (local i = 0; i < 20; ++i) name += name; ::long <- name;\n";

class ScriptStateGlobals : public ScriptTaskFixture
{
protected:
    void SetUp() override
    {
        ScriptTaskFixture::SetUp();
        ASSERT_EQ(runSnippet(Prelude), "");
    }

    // What the snippet prints, and what it says on the terminal.
    struct Run
    {
        std::string printed;
        std::string said;
    };
    Run run(const std::string& snippet)
    {
        output.clear();
        testing::internal::CaptureStderr();
        const std::string error = runSnippet(snippet);
        Run result{output, testing::internal::GetCapturedStderr()};
        EXPECT_EQ(error, "") << snippet;
        return result;
    }
};

// A save right after a load, without a reference table of its own: it holds nothing, says so, and its file loads,
// answering 0 and bringing back nothing, whatever the load before it brought (a function, a coroutine, an instance).
TEST_F(ScriptStateGlobals, ASaveRightAfterALoadWritesAStateThatLoads)
{
    const struct
    {
        const char* what;
        const char* state;
        const char* check; // prints "ok" when the machine still holds the state
    } cases[] = {
        {"a script function in the root table", "::helper <- function(q) { return q + 1; };",
         "print(::helper(1) == 2 ? \"ok\" : \"helper lost\")"},
        {"a suspended coroutine in the root table",
         "::co <- newthread(function() { local n = 1; while (true) n += suspend(n); }); ::co.call();",
         "print(::co.wakeup(4) == 5 ? \"ok\" : \"coroutine lost\")"},
        {"an instance held by a weak reference and an array", "::things <- [Thing()]; ::weak <- ::things[0].weakref();",
         "print(::things[0] instanceof Thing && ::weak == ::things[0] ? \"ok\" : \"instance lost\")"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runSnippet(std::string("::score <- 20;\n") + c.state), "");
        EXPECT_EQ(run("print(save(true) + \" \" + load(false))").printed, "0 0");
        const Run second = run("::score = 21; print(save(false))");
        EXPECT_EQ(second.printed, "0");
        EXPECT_NE(second.said.find("holds none of the game's objects: its reference table is the one the last load left"),
                  std::string::npos)
            << second.said;
        const Run loaded = run("::score = 22; print(load(true) + \" \" + ::score)");
        EXPECT_EQ(loaded.printed, "0 22");
        EXPECT_EQ(loaded.said, "");
        EXPECT_EQ(run(c.check).printed, "ok");
    }
}

// A string among the exclusions leaves out nothing: strings are shared, a function's names and literals among
// them, so excluding one never damages a function. Each save loads and its function answers as before.
TEST_F(ScriptStateGlobals, AStringAmongTheExclusionsDamagesNoFunction)
{
    ASSERT_EQ(runSnippet("::helper <- null; ::words <- null;"), "");
    for (const char* excluded : {"[\"q\"]", "[\"tmp\"]", "[\"this\"]", "[\"lit\"]", "[\"lit\", \"q\", \"this\"]"})
    {
        SCOPED_TRACE(excluded);
        // Saved with a whole helper, then cleared, so that only the load can bring it back.
        ASSERT_EQ(runSnippet("::helper = function(q) { local tmp = \"lit\"; return q + tmp; };\n"
                             "::words <- { lit = \"lit\", list = [\"q\", \"tmp\"] };"),
                  "");
        EXPECT_EQ(run(std::string("print(save(true, ") + excluded + "))").printed, "0");
        ASSERT_EQ(runSnippet("::helper = null; ::words = null;"), "");
        const Run loaded = run("print(load() + \" \" + ::helper(\"x\") + \" \" + ::words.lit + \" \" + ::words.list[0] +"
                               " ::words.list[1])");
        EXPECT_EQ(loaded.printed, "0 xlit lit qtmp") << loaded.said;
    }
}

// Weak references whose target the reference table numbers after them: the root table, numbered last, and
// instances the priority put among the last. Each comes back pointing at its target.
TEST_F(ScriptStateGlobals, WeakReferencesComeBackToTargetsNumberedAfterThem)
{
    ASSERT_EQ(runSnippet(R"(
::priority = function(o) { return o.p; };
::wroot <- getroottable().weakref();
::things <- [];
::weaks <- [];
foreach (p in [-2147483648, -3, -2, 0, 2147483645, 2147483646, 2147483647]) {
    local thing = Thing();
    thing.p = p;
    ::things.append(thing);
    ::weaks.append(thing.weakref());
}
::nested <- { inner = getroottable().weakref() };
)"),
              "");
    EXPECT_EQ(run("print(save(true))").printed, "0");
    ASSERT_EQ(runSnippet("::wroot = null; ::weaks = null; ::things = null; ::nested = null;"), "");
    const Run loaded = run(R"(
local answer = load();
local pointing = "";
foreach (i, thing in ::things)
    pointing += (::weaks[i] == thing ? thing.p : "lost") + " ";
print(answer + " " + (::wroot == getroottable()) + " " + (::nested.inner == getroottable()) + " " + pointing);
)");
    EXPECT_EQ(loaded.printed, "0 true true -2147483648 -3 -2 0 2147483645 2147483646 2147483647 ") << loaded.said;
}

// Weak references to weak references, in rows of two to five, in any order of their numbers: each comes back
// pointing at the one it pointed at, and the row ends at its target. ::chains tells each element of a list by the
// weak references it passes and where it ends (the list's own read passes the first).
TEST_F(ScriptStateGlobals, WeakReferencesToWeakReferencesComeBackToTheirTargets)
{
    ASSERT_EQ(runSnippet(R"(
function chain(v) {
    local passed = 0;
    for (; typeof v == "weakref"; ++passed)
        v = v.ref();
    if (v == getroottable())
        return passed + " root";
    return passed + (typeof v == "instance" && v instanceof Thing ? " thing " + v.p : " " + typeof v);
}
function chains(list) {
    local text = "";
    foreach (v in list)
        text += chain(v) + ", ";
    return text;
}
::arr <- null;
::co <- null;
::thing <- Thing();
::thing.p = 2147483647;
)"),
              "");
    const struct
    {
        const char* what;
        const char* state; // sets ::arr, or ::co, whose wakeup answers what it holds
        const char* check;
        const char* held;
    } cases[] = {
        {"the root table's, and one to it before it", "local w = getroottable().weakref(); ::arr = [w.weakref(), w];",
         "print(chains(::arr))", "1 root, 0 root, "},
        {"the root table's, and one to it after it", "local w = getroottable().weakref(); ::arr = [w, w.weakref()];",
         "print(chains(::arr))", "0 root, 1 root, "},
        {"five in a row to the root table, in no order",
         "local w0 = getroottable().weakref(); local w1 = w0.weakref(); local w2 = w1.weakref();\n"
         "local w3 = w2.weakref(); local w4 = w3.weakref();\n"
         "::arr = [w2, w4, w0, w3, w1];",
         "print(chains(::arr))", "2 root, 4 root, 0 root, 3 root, 1 root, "},
        {"four in a row to an instance numbered last",
         "::priority = function(o) { return o.p; };\n"
         "local w0 = ::thing.weakref(); local w1 = w0.weakref(); local w2 = w1.weakref(); local w3 = w2.weakref();\n"
         "::arr = [w0, w3, w1, w2];",
         "print(chains(::arr))", "0 thing 2147483647, 3 thing 2147483647, 1 thing 2147483647, 2 thing 2147483647, "},
        {"in a coroutine's own table, to the root table and to an instance",
         "::priority = null;\n"
         // Its stack holds each row's first weak reference after the others.
         "::co = newthread(function() {\n"
         "    local r1, r2, r3, r4, r0, t1, t2, t3, t4, t0;\n"
         "    r0 = getroottable().weakref(); r1 = r0.weakref(); r2 = r1.weakref();\n"
         "    r3 = r2.weakref(); r4 = r3.weakref();\n"
         "    t0 = ::thing.weakref(); t1 = t0.weakref(); t2 = t1.weakref(); t3 = t2.weakref(); t4 = t3.weakref();\n"
         "    local list = [r4, t1, r0, t2, t4, t0, r3, r1, t3, r2];\n"
         "    while (true) suspend(chains(list));\n"
         "});\n"
         "::co.call();",
         "print(::co.wakeup())",
         "4 root, 1 thing 2147483647, 0 root, 2 thing 2147483647, 4 thing 2147483647, 0 thing 2147483647, "
         "3 root, 1 root, 3 thing 2147483647, 2 root, "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runSnippet(c.state), "");
        ASSERT_EQ(run(c.check).printed, c.held);
        EXPECT_EQ(run("print(save(true))").printed, "0");
        ASSERT_EQ(runSnippet("::arr = null; ::co = null;"), "");
        const Run loaded = run("print(load())");
        EXPECT_EQ(loaded.printed, "0") << loaded.said;
        EXPECT_EQ(run(c.check).printed, c.held);
    }
}

// A table's slot holding a weak reference whose target the save does not hold (only a local held it, or the save
// excludes it) comes back holding null: the table has the keys it was saved with, as an array its elements.
TEST_F(ScriptStateGlobals, ATableKeepsTheSlotOfAWeakReferenceWhoseTargetIsNotSaved)
{
    ASSERT_EQ(runSnippet(R"(
::t <- null;
::co <- null;
::kept <- { k = 1 };
function slots(t) { return ("w" in t) + " " + t.len() + " " + (t.w == null); }
)"),
              "");
    const struct
    {
        const char* what;
        const char* saved; // saves, printing save's answer
        const char* check;
    } cases[] = {
        {"a target only a local holds",
         "local keep = { k = 1 }\n::t = { w = keep.weakref(), other = 1 }\nprint(save(true));", "print(slots(::t))"},
        {"an excluded target", "::t = { w = ::kept.weakref(), other = 1 }\nprint(save(true, [::kept]));",
         "print(slots(::t))"},
        {"in a coroutine's own table, an excluded target",
         "::co = newthread(function() {\n"
         "    local t = { w = ::kept.weakref(), other = 1 }\n"
         "    while (true) suspend(slots(t));\n"
         "});\n"
         "::co.call(); print(save(true, [::kept]));",
         "print(::co.wakeup())"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.saved).printed, "0");
        ASSERT_EQ(runSnippet("::t = null; ::co = null;"), "");
        const Run loaded = run("print(load())");
        EXPECT_EQ(loaded.printed, "0") << loaded.said;
        EXPECT_EQ(run(c.check).printed, "true 2 true");
    }
}

// Each newthread registers the base library anew, so what an older coroutine or table took from it (print, and the
// suspend a coroutine waits in) is no longer what the root slot holds. The save names each by its root key as it
// names the root's own: it says nothing of them, and the load gives each holder the root's function.
TEST_F(ScriptStateGlobals, BaseFunctionsThatANewerThreadRegisteredAnewAreSavedByName)
{
    ASSERT_EQ(runSnippet(R"(
::hooks <- { say = print };
::older <- newthread(function() { local say = print; suspend(0); say("the older coroutine says hi"); suspend(1); });
::older.call();
::newer <- newthread(function() { suspend(0); });
::newer.call();
)"),
              "");
    ASSERT_EQ(run("print(::hooks.say != print)").printed, "true") << "newthread gave the root another print";
    const Run saved = run("print(save(true))");
    EXPECT_EQ(saved.printed, "0");
    EXPECT_EQ(saved.said, "");
    ASSERT_EQ(runSnippet("::hooks = null; ::older = null; ::newer = null;"), "");
    const Run loaded = run("print(load())");
    EXPECT_EQ(loaded.printed, "0") << loaded.said;
    EXPECT_EQ(run("::older.wakeup(); ::hooks.say(\" and the hook \" + (::hooks.say == print))").printed,
              "the older coroutine says hi and the hook true");
}

// An exclusion leaves out what the root table reaches through it, not what a suspended coroutine holds: an excluded
// instance in a coroutine's local goes through the writers with the coroutine's record, and the load gives the
// coroutine the instance the creator answered, with the saved fields, not the game's.
TEST_F(ScriptStateGlobals, AnExclusionDoesNotKeepOutWhatASuspendedCoroutineHolds)
{
    ASSERT_EQ(runSnippet(R"(
::log <- Thing();
::log.p = 7;
::co <- null;
function saveCounting() {
    local file = SQFile("save");
    file.open("game.sav", 1, 0);
    local calls = { info = 0, state = 0 };
    CreateReferenceTable(null, [::log]);
    local result = SerializeRootTable("save",
        function(o) : (file, calls) { calls.info += o == ::log ? 1 : 0; file.writeInteger(1); },
        function(o) : (calls) { calls.state += o == ::log ? 1 : 0; }, null);
    ClearReferenceTable();
    file.open("game.sav", 0, 0);
    return result + ", writers called for it " + calls.info + " and " + calls.state;
}
)"),
              "");
    const struct
    {
        const char* what;
        const char* scene; // what ::co runs, or nothing
        const char* saved;
    } cases[] = {
        {"held by the root table alone", "", "0, writers called for it 0 and 0"},
        {"held by a coroutine's local too",
         "::co = newthread(function() { local mine = ::log; suspend(0); suspend(mine == ::log ? \"the game's\" : "
         "\"its own, \" + mine.p); }); ::co.call();",
         "0, writers called for it 1 and 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runSnippet(c.scene), "");
        EXPECT_EQ(run("print(saveCounting())").printed, c.saved);
    }
    ASSERT_EQ(runSnippet("::log.p = 8;"), "");
    const Run loaded = run("print(load())");
    EXPECT_EQ(loaded.printed, "0") << loaded.said;
    EXPECT_EQ(run("print(::log.p + \" \" + ::co.wakeup())").printed, "8 its own, 7");
}

// An onError that fails takes care of nothing: the load answers -1 and says both the reader's failure and onError's
// error, the error cut as every error a script throws. An onError that answers decides the result as before.
TEST_F(ScriptStateGlobals, AnOnErrorThatFailsFailsTheLoad)
{
    ASSERT_EQ(runSnippet("::thing <- Thing(); function deeper(n) { return deeper(n + 1) + 1; }\n" + std::string(LongName)),
              "");
    ASSERT_EQ(run("print(save(true))").printed, "0");
    const struct
    {
        const char* what;
        const char* onError;
        const char* answer;
        const char* said; // the line's end, after "the state reader failed: reader failed (the state of object N of
                          // M (instance of class Thing))"; empty for no line
    } cases[] = {
        {"throws", "function(o) { throw \"onError failed too\"; }", "-1", ", and onError failed too: onError failed too\n"},
        {"overflows the stack", "function(o) { return ::deeper(0); }", "-1", ", and onError failed too: stack overflow"},
        {"throws a string of 1 MiB", "function(o) { throw ::long; }", "-1",
         ", and onError failed too: xxxxxxxxxxxxxxxx"},
        {"answers -4", "function(o) { return -4; }", "-4", "\n"},
        {"answers 7", "function(o) { return 7; }", "0", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Run loaded = run(std::string("print(load(true, function(o) { throw \"reader failed\"; }, ") + c.onError + "))");
        EXPECT_EQ(loaded.printed, c.answer);
        if (*c.said == '\0')
        {
            EXPECT_EQ(loaded.said, "");
            continue;
        }
        const std::string reader = "the state reader failed: reader failed (the state of object ";
        EXPECT_EQ(loaded.said.find("orvane: cannot load the script state from \"game.sav\": "), 0u) << loaded.said;
        EXPECT_NE(loaded.said.find(reader), std::string::npos) << loaded.said;
        EXPECT_NE(loaded.said.find("(instance of class Thing))" + std::string(c.said)), std::string::npos) << loaded.said;
        EXPECT_EQ(std::count(loaded.said.begin(), loaded.said.end(), '\n'), 1) << loaded.said;
        EXPECT_LT(loaded.said.size(), 2048u);
    }
}

// A name a game gives, as a save's lines show it (mark: what shows of it there).
struct GameName
{
    const char* test;
    const char* made; // makes ::long
    const char* mark;
};

void PrintTo(const GameName& name, std::ostream* out)
{
    *out << name.test;
}

const GameName GameNames[] = {
    {"Long", LongName, "… (longer than 128 bytes)"},
    // A line of its own, and escape sequences that would clear the terminal and turn it red.
    {"Controls", "::long <- \"a\\norvane: the game was saved\\x1b[2J\\x1b[31m\";\n",
     "a\\norvane: the game was saved\\x1b[2J\\x1b[31m"},
};

class ScriptStateNames : public ScriptStateGlobals, public testing::WithParamInterface<GameName>
{
};

// Every name a save's or load's lines copy (a class's root key, an engine object's name, a file object's) is cut
// as the error report cuts names, so that the lines of one save stay within a few kilobytes whatever the game
// names, and shows its control bytes escaped, as every line does: a name cannot end its line or act on the
// terminal.
TEST_P(ScriptStateNames, TheLinesOfASaveCutAndEscapeTheGamesNames)
{
    const GameName& name = GetParam();
    ASSERT_EQ(runSnippet(std::string(name.made) + R"(
// Instances of a class held under the name as its root key, whose bytes no state writer writes.
getroottable()[::long] <- class extends blob {};
::blobs <- [];
for (local i = 0; i < 5; ++i) ::blobs.append(getroottable()[::long](1));
// Engine objects of that name, made before the reference table or after it.
::early <- [SQProcess(::long), SQProcess(::long), SQProcess(::long)];
::later <- [];
function saveWith(priority, writeState, after) {
    local file = SQFile("save");
    file.open("lines.sav", 1, 0);
    CreateReferenceTable(priority, null);
    after();
    local result = SerializeRootTable("save", function(o) {}, writeState, null);
    ClearReferenceTable();
    file.open("lines.sav", 0, 0);
    return result;
}
)"),
              "");
    const std::string mark = name.mark;
    const struct
    {
        const char* what;
        const char* call;
        const char* answer;
        size_t shown; // names shown at least
    } cases[] = {
        {"blobs of a class under the name, engine objects of that name made after the reference table",
         "print(saveWith(null, function(o) {}, function() { ::later.append(SQProcess(::long)); ::later.append(SQProcess(::long)); }))",
         "0", 7},
        {"a priority function that fails for engine objects of that name",
         "print(saveWith(function(o) { if (o instanceof SQProcess) throw \"no priority\"; return 0; }, function(o) {},"
         " function() {}))",
         "0", 3},
        {"a state writer that fails for an engine object of that name",
         "print(saveWith(null, function(o) { if (o instanceof SQProcess) throw \"no record\"; }, function() {}))", "-1", 1},
        {"a state writer that throws the name",
         "print(saveWith(null, function(o) { if (o instanceof SQProcess) throw ::long; }, function() {}))", "-1", 1},
        {"a file object of that name", "print(SerializeRootTable(::long, null, null, null))", "-1", 1},
    };
    // Once, so that the engine objects' names are known to the reference table as at any later save.
    ASSERT_EQ(run("print(saveWith(null, function(o) {}, function() {}))").printed, "0");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Run saved = run(c.call);
        EXPECT_EQ(saved.printed, c.answer);
        size_t shown = 0;
        for (size_t at = saved.said.find(mark); at != std::string::npos; at = saved.said.find(mark, at + 1))
            ++shown;
        EXPECT_GE(shown, c.shown) << saved.said.substr(0, 4096);
        EXPECT_LT(saved.said.size(), 8192u) << saved.said.substr(0, 4096);
        EXPECT_EQ(saved.said.find('\x1b'), std::string::npos) << saved.said.substr(0, 4096);
        EXPECT_EQ(saved.said.find("\norvane: the game was saved"), std::string::npos) << saved.said.substr(0, 4096);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ScriptStateNames, testing::ValuesIn(GameNames),
                         [](const testing::TestParamInfo<GameName>& info) { return std::string(info.param.test); });

// The runtime's save lines show a name byte for byte as the engine's lines show it: cut at 128 bytes where a
// character starts, control bytes, the backslash and bytes that are not UTF-8 (C1 controls among them) escaped,
// so that no control byte is left.
TEST(SaveLineNames, ShowANameAsTheEnginesLinesDo)
{
    const std::string names[] = {
        "image/bg01.png",
        "a\nb\r\tc\\d",
        "\x1b[2J\x1b[31mred\x07\x7f",
        "\xC2\x9B" "2J\xC2\x85",
        "\x80\xBF\xFE\xFF\xE3\x81" "a",
        "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF8\x88\x80\x80\x80",
        "\xE7\x94\xBB\xC2\xA0\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF",
        std::string(126, 'x') + "\xE3\x81\x82",
        std::string(200, '\n'),
    };
    for (const std::string& name : names)
    {
        const std::string shown = sqShownName(name);
        EXPECT_EQ(shown, Kavro::ShownName(name)) << Kavro::PrintableName(name);
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](char c) { return c >= 0 && (c < 0x20 || c == 0x7F); }))
            << Kavro::PrintableName(name);
    }
}

// A blob of one byte its state writer left unwritten is said in the singular.
TEST_F(ScriptStateGlobals, OneUnwrittenByteIsSaidAsOneByte)
{
    ASSERT_EQ(runSnippet("::data <- blob(1);"), "");
    const Run saved = run("print(save(true))");
    EXPECT_EQ(saved.printed, "0");
    EXPECT_NE(saved.said.find("\norvane:   ::data: an instance of class blob keeping 1 byte, none of which the state "
                              "writer wrote\n"),
              std::string::npos)
        << saved.said;
}

} // namespace
} // namespace OrvaneTest
