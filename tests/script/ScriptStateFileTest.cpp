#include "ScriptHostFixture.h"

#include "core/CFile.h"
#include "support/AddressLimit.h"
#include "support/FakeTaskObjects.h"
#include "support/HostileStateFiles.h"
#include "support/StateFileMap.h"
#include "script/ReferenceTable.h"
#include "script/ScriptStateFile.h"

#include "sqinternal.h"
#include <sqstatefile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace OrvaneTest
{
namespace
{

using Orvane::CFile;
using Orvane::ScriptStateFile;
using Orvane::SquirrelObject;
using Bytes = std::vector<uint8_t>;

const char* const StateName = "state.sav";

// About `count` positions in [first, end) to damage: every byte near both ends, where the headers and
// the closing records are, and a fixed random spread in between, so that a sweep stays quick under the
// sanitizer and still reaches every part of the file.
std::vector<size_t> samplePositions(size_t first, size_t end, size_t count)
{
    const size_t edge = count / 4;
    std::vector<size_t> positions;
    for (size_t at = first; at < end; at++)
        if (at - first < edge || end - at <= edge)
            positions.push_back(at);
    if (end - first > 2 * edge)
    {
        std::mt19937 random(end - first);
        std::uniform_int_distribution<size_t> middle(first + edge, end - edge - 1);
        while (positions.size() < count)
            positions.push_back(middle(random));
    }
    return positions;
}

// Script side of a save: a graph with a cycle, a shared string, closures with outer values and
// default parameters, a class with a base, instances, a weak reference and a delegate.
const char* const Classes = R"(
class Base { name = "base"; function hello() { return "hello " + name; } }
class Point extends Base {
    x = 0; y = 0; id = 0;
    function sum() { return x + y; }
}
made <- 0;
function create() { made++; return Point(); }
function priority(inst) { return inst.id; }
function noop(inst) {}
)";

const char* const Graph = R"(
shared <- "a string held twice";
a <- { s = shared };
b <- { s = shared, peer = a };
a.peer <- b;
a.self <- a;
local k = 10;
make <- function(n, step = 3) : (k) {
    local base = n;
    return function(v = 5) : (base, step, k) { return base + v + step + k; };
}
adder <- make(100);
adder2 <- adder;
p1 <- Point(); p1.x = 1; p1.y = 2; p1.id = 1;
p2 <- Point(); p2.x = 3; p2.y = 4; p2.id = 2; p2.name = "second";
pts <- [p1, p2, p1];
weak <- a.weakref();
delegated <- delegate { extra = 42 } : { own = 1 };
values <- [7, 2.5, true, null, "x", shared, -3];
)";

const char* const Checker = R"(
failures <- [];
function check(ok, what) { if (!ok) failures.append(what); }
check(a.peer.peer == a, "cycle");
check(a.self == a, "self");
check(b.peer == a, "peer");
check(a.s == "a string held twice" && b.s == a.s, "shared string");
check(adder(1) == 100 + 1 + 3 + 10, "outer values");
check(adder() == 100 + 5 + 3 + 10, "default parameter");
check(adder2 == adder, "shared closure");
check(pts[0] == p1 && pts[2] == p1 && pts[1] == p2, "shared instances");
check(p1.sum() == 3 && p2.sum() == 7, "methods");
check(p2.hello() == "hello second" && p1.hello() == "hello base", "base method and field");
check(p1 instanceof Base, "class with base");
check(weak == a, "weak reference");
check(delegated.extra == 42, "delegate");
check(values[0] == 7 && values[1] == 2.5 && values[2] == true && values[3] == null && values[4] == "x" &&
      values[5] == shared && values[6] == -3, "plain values");
check(p1 != p2 && p2 instanceof Point, "distinct instances");
local text = failures.len() == 0 ? "ok" : "failed:";
foreach (what in failures) text += " " + what;
print(text);
)";

class ScriptStateFileTest : public ScriptHostFixture
{
protected:
    HSQOBJECT global(const char* name)
    {
        return host->getRootTable().GetValue(name).GetObjectHandle();
    }

    int save()
    {
        CFile file(app);
        if (file.open(StateName, 0, 1, 0) != 0)
            return -100;
        SquirrelObject noop = host->getRootTable().GetValue("noop");
        int result = ScriptStateFile(host->getVM(), host->getReferenceTable(), file)
                         .save(noop.GetObjectHandle(), noop.GetObjectHandle());
        return file.close() == 0 ? result : -101;
    }

    int restore()
    {
        CFile file(app, StateName);
        SquirrelObject root = host->getRootTable();
        SquirrelObject create = root.GetValue("create"), noop = root.GetValue("noop");
        return ScriptStateFile(host->getVM(), host->getReferenceTable(), file)
            .restore(create.GetObjectHandle(), noop.GetObjectHandle(), SquirrelObject().GetObjectHandle());
    }

    Bytes saveGraph(const std::string& graph)
    {
        startHost();
        EXPECT_EQ(runSnippet(Classes), "") << Orvane::CSquirrel::getErrorText();
        EXPECT_EQ(runSnippet(graph), "") << Orvane::CSquirrel::getErrorText();
        EXPECT_EQ(runSnippet("CreateReferenceTable(priority, null)"), "");
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(runSnippet("ClearReferenceTable()"), "");
        return dir.read(StateName);
    }

    // A fresh machine with the classes defined, as after a soft reset.
    void freshMachine()
    {
        host->reset();
        ASSERT_EQ(runSnippet(Classes), "");
    }

    // What after prints once the state that game builds is saved and loaded back into a fresh machine.
    std::string printedAfterALoad(const std::string& game, const std::string& after)
    {
        startHost();
        EXPECT_EQ(runSnippet(Classes), "");
        EXPECT_EQ(runSnippet(game + "\nCreateReferenceTable(priority, null);"), "") << Orvane::CSquirrel::getErrorText();
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(runSnippet("ClearReferenceTable()"), "");
        freshMachine();
        EXPECT_EQ(restore(), 0) << sq_statefailure(host->getReferenceTable().handle());
        output.clear();
        EXPECT_EQ(runSnippet("ClearReferenceTable();\n" + after), "") << Orvane::CSquirrel::getErrorText();
        return output;
    }

    std::string check()
    {
        output.clear();
        EXPECT_EQ(runSnippet(Checker), "") << Orvane::CSquirrel::getErrorText();
        return output;
    }
};

struct Golden
{
    Bytes bytes;
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void tag(const char* name) { bytes.insert(bytes.end(), name, name + 5); }
    // Tag and end field, the end patched by close().
    size_t open(const char* name)
    {
        tag(name);
        u32(0);
        return bytes.size() - 4;
    }
    void close(size_t at)
    {
        uint32_t end = uint32_t(bytes.size());
        std::memcpy(&bytes[at], &end, 4);
    }
};

TEST_F(ScriptStateFileTest, EmptyTableWritesTheTwentyEightByteFile)
{
    startHost();
    ASSERT_EQ(save(), 0);
    Golden g;
    g.tag("ROOT");
    g.u32(0);
    g.u32(0);
    g.tag("INSC");
    g.tag("REFT");
    g.tag("INSR");
    EXPECT_EQ(dir.read(StateName), g.bytes);
    EXPECT_EQ(g.bytes.size(), 28u);
}

TEST_F(ScriptStateFileTest, TableWithOneStringGoldenBytes)
{
    startHost();
    ASSERT_EQ(runSnippet("held <- { [1] = \"hi\" }"), "");
    host->getReferenceTable().build(host->getVM(), global("held"), SquirrelObject().GetObjectHandle(),
                                    SquirrelObject().GetObjectHandle());
    ASSERT_EQ(save(), 0);

    Golden g;
    g.tag("ROOT");
    g.u32(2);
    g.u32(0);
    g.tag("INSC");
    g.u32(0x08000010);
    size_t at = g.open("STRI");
    g.u32(2);
    g.bytes.push_back('h');
    g.bytes.push_back('i');
    g.close(at);
    g.u32(0x0A000020);
    at = g.open("TABI");
    g.u32(0);
    g.close(at);
    g.tag("REFT");
    g.u32(0x08000010);
    g.u32(0x0A000020);
    at = g.open("TABL");
    g.u32(1);
    for (uint32_t word : {0u, 0x05000002u, 1u, 1u, 0x08000010u, 0u, 0u, 0x01000001u})
        g.u32(word);
    g.close(at);
    g.tag("INSR");
    EXPECT_EQ(dir.read(StateName), g.bytes);
}

TEST_F(ScriptStateFileTest, GraphSurvivesSaveResetRestore)
{
    saveGraph(Graph);
    freshMachine();
    ASSERT_EQ(restore(), 0);
    EXPECT_EQ(check(), "ok");
}

TEST_F(ScriptStateFileTest, ReferenceTableOrderAndExclusions)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(Graph), "");
    ASSERT_EQ(runSnippet("hidden <- { only = [1, 2] }\nCreateReferenceTable(priority, [hidden])"), "");
    Orvane::ReferenceTable& table = host->getReferenceTable();
    ASSERT_GT(table.size(), 3u);
    // Strings, then prototypes, instances by priority, the root table last.
    int phase = 0;
    int lastId = -1;
    for (uint32_t i = 0; i < table.size(); i++)
    {
        SQObjectType type = sq_type(table.value(i));
        int p = type == OT_STRING ? 0 : type == OT_FUNCPROTO ? 1 : type == OT_INSTANCE ? 2 : 3;
        EXPECT_GE(p, phase) << i;
        phase = std::max(phase, p);
        if (type == OT_INSTANCE)
        {
            SquirrelObject inst(host->getVM(), table.value(i));
            int id = inst.GetValue("id").ToInteger();
            EXPECT_GT(id, lastId);
            lastId = id;
        }
    }
    EXPECT_TRUE(sqRawEqual(table.value(table.size() - 1), host->getRootTable().GetObjectHandle()));
    SquirrelObject hidden = host->getRootTable().GetValue("hidden");
    EXPECT_EQ(table.indexOf(hidden.GetObjectHandle()), -1);
    EXPECT_EQ(table.indexOf(hidden.GetValue("only").GetObjectHandle()), -1);
    EXPECT_GE(table.indexOf(global("a")), 0);
    ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
    EXPECT_EQ(table.size(), 0u);
}

// The code bytes of every function's record: both copies of the instructions.
std::vector<std::pair<size_t, size_t>> codeCopies(const Bytes& file)
{
    std::vector<std::pair<size_t, size_t>> found;
    const StateFileMap map(file);
    for (uint32_t i = 0; i < map.objects().size(); i++)
        if (map.objects()[i].type == OT_FUNCPROTO)
            if (const StateFileMap::Code code = map.code(i); code.length)
                found.emplace_back(code.first, code.second);
    return found;
}

TEST_F(ScriptStateFileTest, EditedPrototypeCodeIsRefused)
{
    Bytes saved = saveGraph(Graph + std::string("function answer() { return 41; }\n"));
    auto copies = codeCopies(saved);
    ASSERT_FALSE(copies.empty());
    for (auto [first, second] : copies)
    {
        Bytes edited = saved;
        // The same edit in both copies: the names stay, the instructions differ.
        edited[first + 0] ^= 1;
        edited[second + 0] ^= 1;
        dir.write(StateName, edited);
        freshMachine();
        EXPECT_LT(restore(), 0);
    }
}

// A function record names its source with a reference; made to name a prototype (itself among them), the
// prototype would hold itself, a cycle the collector never frees.
TEST_F(ScriptStateFileTest, AFunctionRecordHoldingAPrototypeAsAConstantIsRefused)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(Graph + std::string("function answer() { return \"forty-one\"; }\n")), "");
    ASSERT_EQ(runSnippet("CreateReferenceTable(priority, null)"), "");
    std::vector<uint32_t> prototypes;
    const Orvane::ReferenceTable& table = host->getReferenceTable();
    for (uint32_t i = 0; i < table.size(); i++)
        if (sq_type(table.value(i)) == OT_FUNCPROTO)
            prototypes.push_back(i);
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
    ASSERT_FALSE(prototypes.empty());
    const Bytes saved = dir.read(StateName);

    const char tag[5] = {'F', 'U', 'N', 'C', 0};
    const auto func = std::search(saved.begin(), saved.end(), tag, tag + 5);
    ASSERT_NE(func, saved.end());
    const size_t sourceName = size_t(func - saved.begin()) + 9;
    uint32_t kind, type;
    std::memcpy(&kind, &saved[sourceName], 4);
    std::memcpy(&type, &saved[sourceName + 4], 4);
    ASSERT_EQ(kind, 1u);
    ASSERT_EQ(type, uint32_t(OT_STRING));
    for (const uint32_t prototype : prototypes)
    {
        SCOPED_TRACE(prototype);
        Bytes edited = saved;
        const uint32_t words[] = {uint32_t(OT_FUNCPROTO), prototype};
        std::memcpy(&edited[sourceName + 4], words, sizeof words);
        dir.write(StateName, edited);
        freshMachine();
        EXPECT_LT(restore(), 0);
    }
}

TEST_F(ScriptStateFileTest, TruncatedFilesFailCleanly)
{
    Bytes saved = saveGraph(Graph);
    for (size_t length : samplePositions(0, saved.size(), 256))
    {
        dir.write(StateName, Bytes(saved.begin(), saved.begin() + long(length)));
        EXPECT_LT(restore(), 0) << length;
    }
}

// What a single flipped byte must give, by where it lands.
enum class FlipOutcome
{
    Refused,  // a record's tag, a prototype's code or its digest: the restore fails
    Restored, // a string's characters: nothing checks them, the restore succeeds
    Either,   // anything else: the restore fails or succeeds, and nothing breaks
};

// Marks the bytes of a saved file whose damage has a fixed outcome.
std::vector<FlipOutcome> flipOutcomes(const Bytes& file)
{
    std::vector<FlipOutcome> outcomes(file.size(), FlipOutcome::Either);
    static const char* const Tags[] = {"ROOT", "INSC", "REFT", "INSR", "STRI", "TABI", "CLOI", "NTCI", "CLSI",
                                       "FNCI", "INSI", "WEKI", "THRI", "TABL", "ARRY", "CLOS", "INST", "FUNC",
                                       "THRD", "INRE"};
    for (const char* tag : Tags)
    {
        for (auto it = file.begin(); (it = std::search(it, file.end(), tag, tag + 5)) != file.end(); ++it)
        {
            const size_t at = size_t(it - file.begin());
            std::fill_n(outcomes.begin() + long(at), 5, FlipOutcome::Refused);
            if (std::string_view(tag) != "STRI")
                continue;
            uint32_t length;
            std::memcpy(&length, &file[at + 9], 4);
            std::fill_n(outcomes.begin() + long(at + 13), length, FlipOutcome::Restored);
        }
    }
    for (auto [first, second] : codeCopies(file))
    {
        uint32_t length;
        std::memcpy(&length, &file[first - 4], 4);
        std::fill_n(outcomes.begin() + long(first), length + 32, FlipOutcome::Refused);
        std::fill_n(outcomes.begin() + long(second), length, FlipOutcome::Refused);
    }
    return outcomes;
}

TEST_F(ScriptStateFileTest, SingleByteFlipsGiveWhatTheirPlaceDecides)
{
    Bytes saved = saveGraph(Graph);
    std::vector<FlipOutcome> outcomes = flipOutcomes(saved);
    // Sampled positions, and the first byte of places with a fixed outcome spread over the file.
    std::vector<size_t> positions = samplePositions(0, saved.size(), 128);
    for (FlipOutcome kind : {FlipOutcome::Refused, FlipOutcome::Restored})
    {
        std::vector<size_t> starts;
        for (size_t at = 0; at < saved.size(); at++)
            if (outcomes[at] == kind && (at == 0 || outcomes[at - 1] != kind))
                starts.push_back(at);
        ASSERT_FALSE(starts.empty());
        const size_t step = std::max<size_t>(1, starts.size() / 24);
        for (size_t i = 0; i < starts.size(); i += step)
            positions.push_back(starts[i]);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (size_t at : positions)
    {
        const uint8_t flip = at % 2 ? 0x01 : 0x80;
        Bytes damaged = saved;
        damaged[at] ^= flip;
        dir.write(StateName, damaged);
        // Each restore starts from a fresh machine: what a damaged file left behind (the creating
        // closure replaced by an emptied one, say) must not decide the next one.
        freshMachine();
        const int result = restore();
        switch (outcomes[at])
        {
        case FlipOutcome::Refused: EXPECT_LT(result, 0) << "refused at " << at; break;
        case FlipOutcome::Restored: EXPECT_EQ(result, 0) << "restored at " << at; break;
        case FlipOutcome::Either: EXPECT_LE(result, 0) << at; break;
        }
    }
    // The machine is still sound: an intact file restores the same graph.
    freshMachine();
    dir.write(StateName, saved);
    ASSERT_EQ(restore(), 0);
    EXPECT_EQ(check(), "ok");
}

TEST_F(ScriptStateFileTest, LostInstanceFailsUnlessTheErrorClosureDecides)
{
    saveGraph(Graph);
    const char* readers = "function failing(inst) { throw \"lost\"; }\n"
                          "function onError(inst) { return inst.id == 1 ? -5 : -3; }\n";
    for (const char* errorClosure : {"", "onError"})
    {
        freshMachine();
        ASSERT_EQ(runSnippet(readers), "");
        SquirrelObject root = host->getRootTable();
        SquirrelObject create = root.GetValue("create"), failing = root.GetValue("failing");
        SquirrelObject onError = *errorClosure ? root.GetValue(errorClosure) : SquirrelObject();
        CFile file(app, StateName);
        EXPECT_EQ(ScriptStateFile(host->getVM(), host->getReferenceTable(), file)
                      .restore(create.GetObjectHandle(), failing.GetObjectHandle(), onError.GetObjectHandle()),
                  *errorClosure ? -5 : -1);
    }
}

} // namespace
} // namespace OrvaneTest

namespace OrvaneTest
{
namespace
{

// The whole round through the script globals and a file object: instance closures write and read
// their own data in the middle of the state file.
TEST_F(ScriptStateFileTest, ScriptSavesAndRestoresThroughAFileObject)
{
    const char* closures = R"(
function writeInfo(inst) { F.writeInteger(inst.id); }
function writeState(inst) { F.writeInteger(inst.x * 10); }
function createFromFile() { local p = Point(); p.id = F.readInteger(); return p; }
function readState(inst) { inst.x = F.readInteger(); }
)";
    // File objects belong to the task on top of the application's stack.
    CallLog log;
    TestTask* task = new TestTask(log, "SCENE");
    app->taskStack.push_back(task);
    task->setServices(app);
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(closures), "");
    ASSERT_EQ(runSnippet(Graph), "");
    output.clear();
    ASSERT_EQ(runSnippet("::F <- SQFile(\"state\"); F.open(\"game.sav\", 1, 0)\n"
                         "CreateReferenceTable(priority, [F])\n"
                         "print(SerializeRootTable(\"state\", writeInfo, writeState, null))\n"
                         "ClearReferenceTable()\n"
                         "F.open(\"game.sav\", 0, 0)\n"
                         "print(\" \" + SerializeRootTable(\"nothing\", writeInfo, writeState, null))"),
              "");
    EXPECT_EQ(output, "0 -1");

    host->reset();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(closures), "");
    output.clear();
    ASSERT_EQ(runSnippet("::F <- SQFile(\"state\"); F.open(\"game.sav\", 0, 0)\n"
                         "print(DeserializeRootTable(\"state\", createFromFile, readState, null))\n"
                         "print(\" \" + DeserializeRootTable(\"nothing\", createFromFile, readState, null))\n"
                         "print(\" \" + p1.x + \" \" + p2.x + \" \" + F.getFilePosition() + \" \" + F.getFileSize())\n"),
              "");
    EXPECT_EQ(output, "0 -2 10 30 " + std::to_string(dir.read("game.sav").size()) + " " +
                          std::to_string(dir.read("game.sav").size()));
    output.clear();
    ASSERT_EQ(runSnippet("p1.x = 1; p2.x = 3\n" + std::string(Checker)), "");
    EXPECT_EQ(output, "ok");
    host.reset();
    app->taskStack.clear();
    task->release();
}

// A script may run the collector at any time a closure of its own runs: between building the index and
// writing it, inside the closures that write or restore instances. What the index or the reader holds
// must survive it whole.
TEST_F(ScriptStateFileTest, CollectingGarbageMidwayLosesNothing)
{
    const char* closures = R"(
class Held { id = 0; x = 0; }
function writeInfo(inst) { collectgarbage(); F.writeInteger(inst.id); }
function writeState(inst) { F.writeInteger(inst.x); }
function createFromFile() { collectgarbage(); local h = Held(); h.id = F.readInteger(); return h; }
function readState(inst) { collectgarbage(); inst.x = F.readInteger(); }
)";
    const struct
    {
        const char* name;
        const char* betweenIndexAndWrite;
        const char* expected;
    } cases[] = {
        // The instance dropped after indexing is still written (the index holds it), so it comes back.
        {"an instance dropped and collected after indexing", "::keep <- null; collectgarbage();", "null 7 5 2"},
        {"collections inside the closures only", "", "7 7 5 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CallLog log;
        TestTask* task = new TestTask(log, "SCENE");
        app->taskStack.push_back(task);
        task->setServices(app);
        startHost();
        ASSERT_EQ(runSnippet(closures), "");
        ASSERT_EQ(runSnippet("::a <- { y = 2, cycle = null }\n::a.cycle = ::a; ::keep <- Held(); keep.id = 1; keep.x = 7;"
                             "::other <- Held(); other.id = 2; other.x = 5; ::viaA <- [keep];"
                             "::F <- SQFile(\"state\"); F.open(\"game.sav\", 1, 0);"
                             "CreateReferenceTable(null, [F]);" +
                             std::string(c.betweenIndexAndWrite) +
                             "print(SerializeRootTable(\"state\", writeInfo, writeState, null)); ClearReferenceTable();"),
                  "");
        EXPECT_EQ(output, "0");
        host->reset();
        ASSERT_EQ(runSnippet(closures), "");
        output.clear();
        ASSERT_EQ(runSnippet("::F <- SQFile(\"state\"); F.open(\"game.sav\", 0, 0);"
                             "local r = DeserializeRootTable(\"state\", createFromFile, readState, null);"
                             "collectgarbage();"
                             "print((::keep == null ? \"null\" : ::keep.x) + \" \" + ::viaA[0].x + \" \" + ::other.x +"
                             "      \" \" + ::a.cycle.y)"),
                  "");
        EXPECT_EQ(output, c.expected);
        output.clear();
        host.reset();
        app->taskStack.clear();
        task->release();
    }
}

} // namespace
} // namespace OrvaneTest

namespace OrvaneTest
{
namespace
{

// Scenes kept in coroutines. Each is suspended after some wakeups, saved, the machine reset, the
// file restored and the thread woken to the end: the continuation must be the unsaved run's.
struct SceneCase
{
    const char* name;
    const char* source; // defines sceneMain
    int wakeupsBeforeSave;
};

void PrintTo(const SceneCase& scene, std::ostream* out)
{
    *out << scene.name;
}

const SceneCase Scenes[] = {
    {"loop with locals", R"(
function sceneMain(title) {
    local total = 0;
    local seen = [];                       // only the thread holds it
    local weak = seen.weakref();
    local tag = function(x) { return "<" + x + ">"; };
    for (local i = 0; i < 4; i++) {
        local reply = suspend(i);
        total += reply == null ? 0 : reply;
        seen.append("n" + i);
        print(title + tag(i) + ":" + total + " ");
    }
    print(seen.len() + " " + seen[3] + " " + (weak.ref() == seen) + " end");
}
)", 2},
    {"nested call with variable arguments", R"(
function say(who, ...) {
    local text = vargv[0] + vargc;
    local heard = suspend(who);
    print(who + ":" + text + "/" + heard + " ");
    return text.len();
}
function sceneMain(title) {
    local sum = 0;
    foreach (i, t in ["a", "bb", "ccc"]) {
        sum += say(title + i, t, 1, 2);
        print(sum + " ");
    }
    print("end");
}
)", 2},
    {"inside try in the suspended frame", R"(
function sceneMain(title) {
    local step = 0;
    try {
        step = 1;
        suspend(1);
        step = 2;
        print("after resume ");
        throw "boom";
    } catch (e) {
        print("caught " + e + " at " + step + " ");
    }
    suspend(2);
    print(title + " done");
}
)", 0},
    {"inside try around a nested call", R"(
function risky(n) {
    try { suspend(n); } catch (inner) { print("wrong catch "); }
    suspend(n + 1);
    throw "deep " + n;
}
function sceneMain(title) {
    try {
        print("a ");
        risky(10);
    } catch (e) {
        print("caught " + e + " ");
    }
    suspend(3);
    print(title + " end");
}
)", 0},
};

const char* const Driver = R"(
scene <- newthread(sceneMain);
scene.call("S");
)";
const char* const Wake = "scene.wakeup(100)\n";
const char* const Finish = "while (scene.getstatus() == \"suspended\") scene.wakeup(7);\nprint(\"|\" + scene.getstatus())\n";

class SuspendedScene : public ScriptStateFileTest, public ::testing::WithParamInterface<SceneCase>
{
protected:
    void suspendScene(const SceneCase& scene)
    {
        ASSERT_EQ(runSnippet(Classes), "");
        ASSERT_EQ(runSnippet(scene.source), "") << Orvane::CSquirrel::getErrorText();
        ASSERT_EQ(runSnippet(Driver), "");
        for (int i = 0; i < scene.wakeupsBeforeSave; i++)
            ASSERT_EQ(runSnippet(Wake), "");
        ASSERT_EQ(eval("scene.getstatus()"), "suspended");
    }
};

TEST_P(SuspendedScene, ContinuesAfterSaveResetRestoreAsAnUnsavedRun)
{
    const SceneCase& scene = GetParam();
    startHost();
    suspendScene(scene);
    output.clear();
    ASSERT_EQ(runSnippet(Finish), "");
    const std::string expected = output;
    ASSERT_NE(expected.find("|idle"), std::string::npos);

    host->reset();
    suspendScene(scene);
    ASSERT_EQ(runSnippet("CreateReferenceTable(priority, null)"), "");
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
    freshMachine();
    ASSERT_EQ(restore(), 0);
    ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
    EXPECT_EQ(eval("scene.getstatus()"), "suspended");
    output.clear();
    ASSERT_EQ(runSnippet(Finish), "") << Orvane::CSquirrel::getErrorText();
    EXPECT_EQ(output, expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, SuspendedScene, ::testing::ValuesIn(Scenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Damage anywhere in a thread record restores nothing runnable that could reach outside the
// thread: what restores is woken (with a bounded budget) and must run or fail as script code.
TEST_F(ScriptStateFileTest, ThreadRecordFlipsNeverCrash)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(std::string(Scenes[3].source) + Driver + "CreateReferenceTable(priority, null)"), "");
    ASSERT_EQ(save(), 0);
    const Bytes saved = dir.read(StateName);
    const char tag[5] = {'T', 'H', 'R', 'D', 0};
    auto at = std::search(saved.begin(), saved.end(), tag, tag + 5);
    ASSERT_NE(at, saved.end());
    const size_t first = size_t(at - saved.begin());
    uint32_t end = 0;
    std::memcpy(&end, &saved[first + 5], 4);
    ASSERT_LE(end, saved.size());
    int restored = 0;
    for (size_t i : samplePositions(first, end, 96))
    {
        Bytes damaged = saved;
        damaged[i] ^= i % 2 ? 0x01 : 0x80;
        dir.write(StateName, damaged);
        ASSERT_EQ(runSnippet("scene <- null"), "");
        int result = restore();
        EXPECT_LE(result, 0) << i;
        SquirrelObject scene = host->getRootTable().GetValue("scene");
        if (result != 0 || sq_type(scene.GetObjectHandle()) != OT_THREAD)
            continue;
        restored++;
        HSQUIRRELVM thread = scene.GetObjectHandle()._unVal.pThread;
        thread->_budget = 10000;
        for (int wake = 0; wake < 8 && sq_getvmstate(thread) == SQ_VMSTATE_SUSPENDED; wake++)
            sq_wakeupvm(thread, SQFalse, SQFalse, SQFalse, SQFalse);
    }
    // Most bytes are values whose damage still reads: those threads were woken above.
    EXPECT_GT(restored, 0);
}

// An idle thread, one never started and two threads sharing an object the root lacks.
TEST_F(ScriptStateFileTest, IdleThreadsAndOneObjectOnTwoStacks)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(R"(
function keep(list) { local mine = list; suspend(0); mine.append(mine.len()); suspend(1); return mine.len(); }
fresh <- newthread(keep);
done <- newthread(function() { return 1; });
done.call();
one <- newthread(keep);
two <- newthread(keep);
local list = [];
one.call(list);
two.call(list);
)"),
              "");
    ASSERT_EQ(runSnippet("CreateReferenceTable(priority, null)"), "");
    ASSERT_EQ(save(), 0);
    freshMachine();
    ASSERT_EQ(restore(), 0);
    output.clear();
    // The shared list was written once per thread record: each thread has its own copy now.
    ASSERT_EQ(runSnippet("one.wakeup(); two.wakeup(); local n = two.wakeup();\n"
                         "print(fresh.getstatus() + \" \" + done.getstatus() + \" \" + one.getstatus() + \" \" +\n"
                         "      two.getstatus() + \" \" + n + \" \" + fresh.call([5, 6]) + \" \" + fresh.getstatus())"),
              "")
        << Orvane::CSquirrel::getErrorText();
    EXPECT_EQ(output, "idle idle suspended idle 1 0 suspended");
}

// A thread saved from inside its own run holds the saving native call: it cannot be brought back.
TEST_F(ScriptStateFileTest, ARunningThreadFailsTheSave)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet("saved <- null\n"
                         "runner <- newthread(function() { ::saved = ::saveNow(); })"),
              "");
    // saveNow is a native that writes the state file while the thread is running.
    static std::function<int()> saveFromNative;
    saveFromNative = [this] { return save(); };
    HSQUIRRELVM vm = host->getVM();
    sq_pushroottable(vm);
    sq_pushstring(vm, "saveNow", -1);
    sq_newclosure(
        vm,
        [](HSQUIRRELVM v) -> SQInteger {
            sq_pushinteger(v, saveFromNative());
            return 1;
        },
        0);
    sq_createslot(vm, -3);
    sq_pop(vm, 1);
    ASSERT_EQ(runSnippet("CreateReferenceTable(null, null)\nrunner.call()"), "");
    EXPECT_EQ(eval("saved"), "-1");
}

// A record whose frames claim an exception trap that the record does not carry fails the
// restore; the thread is never left runnable.
TEST_F(ScriptStateFileTest, TrapCountsWithoutTheirTrapsFailTheRestore)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(Scenes[2].source), "");
    ASSERT_EQ(runSnippet(std::string(Driver) + "CreateReferenceTable(priority, null)"), "");
    ASSERT_EQ(save(), 0);
    Bytes bytes = dir.read(StateName);
    const char tag[5] = {'T', 'H', 'R', 'D', 0};
    auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 5);
    ASSERT_NE(at, bytes.end());
    size_t field = size_t(at - bytes.begin()) + 5;
    uint32_t end = 0;
    std::memcpy(&end, &bytes[field], 4);
    // The trap list closes the record: a count of one and one trap of four words.
    ASSERT_GE(end, 20u);
    uint32_t trapCount = 0;
    std::memcpy(&trapCount, &bytes[end - 20], 4);
    ASSERT_EQ(trapCount, 1u);
    std::memset(&bytes[end - 20], 0, 4);
    dir.write(StateName, bytes);

    freshMachine();
    EXPECT_EQ(restore(), -2);
    EXPECT_EQ(eval("scene.getstatus()"), "idle");
}

// The runtime's stream over memory whose first byte stands at origin in the file: the end of a file far longer
// than memory holds, as a state written after that much would see it.
class FarStream final : public SQStateStream
{
public:
    explicit FarStream(int64_t origin) : origin(origin) {}
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void* data, size_t size) override
    {
        if (bytes.size() < at + size)
            bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
        at += size;
        return size;
    }
    bool flush() override { return true; }
    bool seek(int64_t position) override
    {
        if (position < origin)
            return false;
        at = size_t(position - origin);
        return true;
    }
    int64_t tell() override { return origin + int64_t(at); }
    int64_t size() override { return origin + int64_t(bytes.size()); }

    Bytes bytes;

private:
    int64_t origin;
    size_t at = 0;
};

// Every record's end is a 32-bit position: a state whose last record would end past 4 GiB fails with the
// reason, rather than writing ends that wrapped; one that ends on the last position named is whole.
TEST_F(ScriptStateFileTest, RecordsEndingPastWhatTheirEndsNameFailTheSave)
{
    startHost();
    ASSERT_EQ(runSnippet(Classes), "");
    ASSERT_EQ(runSnippet(Graph), "");
    ASSERT_EQ(runSnippet("CreateReferenceTable(priority, null)"), "");
    const HSQOBJECT noop = global("noop");
    auto saveAt = [&](int64_t origin) {
        FarStream stream(origin);
        const SQInteger result = sq_savestate(host->getVM(), host->getReferenceTable().handle(), &stream, &noop, &noop);
        return std::pair{result, stream.bytes.size()};
    };
    const size_t whole = saveAt(0).second;
    ASSERT_GT(whole, 28u);
    const int64_t past = int64_t(1) << 32;
    const struct
    {
        const char* what;
        int64_t origin;
        SQInteger result;
    } cases[] = {
        {"ending on the last position an end names", past - 1 - int64_t(whole), 0},
        {"ending a byte after it", past - int64_t(whole), -1},
        {"beginning past it", past + 10, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saveAt(c.origin).first, c.result);
        const std::string failure = sq_statefailure(host->getReferenceTable().handle());
        EXPECT_EQ(failure.find("the file would pass 4 GiB, the most its records' 32-bit end positions name"),
                  c.result == 0 ? std::string::npos : 0u)
            << failure;
    }
    EXPECT_EQ(runSnippet("ClearReferenceTable()"), "");
}

} // namespace
} // namespace OrvaneTest


namespace OrvaneTest
{
namespace
{

// What only a suspended coroutine reaches is held, from the end of its record to the end of the load, by
// nothing a script sees. A creator or state reader that runs the collector while a later coroutine's record
// is read (two coroutines here, so that one of them is read first) must leave it whole.
TEST_F(ScriptStateFileTest, CollectorRunByTheCreatorKeepsWhatCoroutinesHold)
{
    const struct
    {
        const char* name;
        const char* make; // the body of makeHeld: a value no root slot reaches
        const char* read; // an expression of held
        const char* expected;
    } cases[] = {
        {"a closure's free variable", "local text = \"x\"; while (text.len() < 1048576) text += text;\n"
                                      "return function() : (text) { return text.len(); };",
         "held()", "1048576"},
        {"a closure's default parameter", "local box = { n = 2 }; return function(b = box) { return b.n; };", "held()",
         "2"},
        // A coroutine's table keeps a delegate the reference table holds (::lent).
        {"a table with a delegate", "return delegate ::lent : { own = [1, 2, 3] };", "held.said + held.own.len()",
         "by the delegate 3"},
        {"an array of tables, strings and arrays", "return [{ n = 4 }, \"two\", [3]];",
         "held[0].n + held[1] + held[2][0]", "4two3"},
        {"an instance", "local p = Point(); p.x = 7; p.y = 8; return p;", "held.sum() + held.hello()",
         "15hello base"},
        {"a weak reference and its target", "local target = { n = 6 }; return [target, target.weakref()];",
         "held[1].n", "6"},
        {"a coroutine of its own",
         "local inner = newthread(function() { local kept = { n = 9 }; suspend(0); return kept.n; });\n"
         "inner.call(); return inner;",
         "held.wakeup()", "9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        startHost();
        ASSERT_EQ(runSnippet(Classes), "");
        ASSERT_EQ(runSnippet("lent <- { said = \"by the delegate \" };\n"
                             "function makeHeld() {\n" +
                             std::string(c.make) +
                             "\n}\n"
                             "function keep() {\n"
                             "    local held = makeHeld();\n"
                             "    local own = Point(); own.x = 5;\n"
                             "    suspend(0);\n"
                             "    return \"\" + (" +
                             c.read +
                             ") + \" \" + own.x;\n"
                             "}\n"
                             "first <- newthread(keep); first.call();\n"
                             "second <- newthread(keep); second.call();\n"
                             "CreateReferenceTable(priority, null)"),
                  "")
            << Orvane::CSquirrel::getErrorText();
        ASSERT_EQ(save(), 0);
        freshMachine();
        ASSERT_EQ(runSnippet("function create() { collectgarbage(); made++; return Point(); }\n"
                             "function noop(inst) { collectgarbage(); }"),
                  "");
        ASSERT_EQ(restore(), 0);
        ASSERT_EQ(runSnippet("ClearReferenceTable(); collectgarbage()"), "");
        output.clear();
        ASSERT_EQ(runSnippet("print(first.wakeup() + \"|\" + second.wakeup())"), "") << Orvane::CSquirrel::getErrorText();
        EXPECT_EQ(output, std::string(c.expected) + " 5|" + c.expected + " 5");
        host.reset();
    }
}

// Creation records whose counts each fit in the bytes left, all claiming the same tail: the second record
// finds the tail promised to the first, and the file is refused there, before anything more is made.
TEST_F(ScriptStateFileTest, RecordsPromisingTheSameBytesAreRefused)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusedAt;
    } cases[] = {
        {"coroutine stacks", CoroutineStackPromises(200, 33000), "object 2 of 200"},
        {"free variables of functions", FunctionPromises(200, 10833, 0), "object 2 of 200"},
        {"default parameters of functions", FunctionPromises(200, 0, 32500), "object 2 of 200"},
        // The function's contents take the tail; each closure promises a word for each free variable more.
        {"closures of a function of many free variables", ClosurePromises(200, 10833), "object 2 of 201"},
    };
    startHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write(StateName, c.bytes);
        freshMachine();
        EXPECT_LT(restore(), 0);
        const std::string failure = sq_statefailure(host->getReferenceTable().handle());
        EXPECT_NE(failure.find("damaged in the record of " + std::string(c.refusedAt) +
                               ": its records promise more bytes than the file holds"),
                  std::string::npos)
            << failure;
    }
}

// A save whose code a creator or state reader reaches in the middle of its load: Q makes a closure of its
// nested function, which the edit makes take a free variable from Q's own (Q has none, or one). Nothing of the
// save may run before it is checked: the load is refused naming the damage, no code of the save ran, and the
// good save loads after it.
TEST_F(ScriptStateFileTest, ASavesCodeRunsOnlyOnceCheckedAgainstItsParent)
{
    const char* const Game = R"(
class Holder { cb = null; }
function evil() { return "the game's own"; }
function create() { ::evil(); made++; return Holder(); }
// A state reader that calls what a restored field holds, as a game calling back might.
function noop(inst) { if (inst instanceof Holder && inst.cb != null) inst.cb(); }
)";
    const struct
    {
        const char* name;
        const char* saved;        // the code that makes Q
        bool markTheHoldersTable; // the edit also marks the table holding Q as the root table
        uint32_t source;          // the free variable of Q's the nested function takes; ~0 for its own register
        const char* refusal;
    } cases[] = {
        {"Q in a second table marked as the root table",
         "function Q() { ::ran <- true; local x = 7; local inner = function() : (x) { return x; }; return inner(); }",
         true, ~0u, "damaged: a second table is marked as the root table"},
        {"Q with no free variable, called back by the state reader",
         "function Q() { ::ran <- true; local x = 7; local inner = function() : (x) { return x; }; return inner(); }",
         false, ~0u, "damaged: a nested function takes free variables or default values its parent function does not have"},
        {"Q with one free variable, the nested function taking its second",
         "local y = 1;\nfunction Q() : (y) { ::ran <- true; local x = 7; local inner = function() : (x) { return x; }; return inner() + y; }",
         false, 1, "damaged: a nested function takes free variables or default values its parent function does not have"},
        {"Q with one free variable, the nested function taking its 201st",
         "local y = 1;\nfunction Q() : (y) { ::ran <- true; local x = 7; local inner = function() : (x) { return x; }; return inner() + y; }",
         false, 200, "damaged: a nested function takes free variables or default values its parent function does not have"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        startHost();
        ASSERT_EQ(runSnippet(Classes), "");
        ASSERT_EQ(runSnippet(Game + std::string(c.saved) +
                             "\nbox <- { evil = Q };\n"
                             "function body() { local h = Holder(); h.cb = Q; suspend(0); return h.cb(); }\n"
                             "co <- newthread(body); co.call();\n"
                             "CreateReferenceTable(priority, null)"),
                  "")
            << Orvane::CSquirrel::getErrorText();
        ASSERT_EQ(save(), 0);
        ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
        const Bytes good = dir.read(StateName);

        Bytes edited = good;
        const StateFileMap map(good);
        const std::optional<uint32_t> q = map.functionNamed("Q");
        ASSERT_TRUE(q);
        const StateFileMap::Outer outer = map.outer(map.nestedFunction(*q, 0), 0);
        const uint32_t outerKind = 2; // a free variable of the parent's closure
        std::memcpy(&edited[outer.kind], &outerKind, 4);
        if (c.source != ~0u)
            std::memcpy(&edited[outer.source], &c.source, 4);
        if (c.markTheHoldersTable)
        {
            const std::optional<uint32_t> box = map.tableWithKey("evil");
            ASSERT_TRUE(box);
            edited[map.rootFlag(*box)] = 1;
        }
        dir.write(StateName, edited);
        freshMachine();
        ASSERT_EQ(runSnippet(Game), "");
        EXPECT_LT(restore(), 0);
        const std::string failure = sq_statefailure(host->getReferenceTable().handle());
        EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
        output.clear();
        ASSERT_EQ(runSnippet("ClearReferenceTable(); print(\"ran\" in getroottable())"), "");
        EXPECT_EQ(output, "false");

        dir.write(StateName, good);
        freshMachine();
        ASSERT_EQ(runSnippet(Game), "");
        ASSERT_EQ(restore(), 0) << sq_statefailure(host->getReferenceTable().handle());
        output.clear();
        ASSERT_EQ(runSnippet("ClearReferenceTable(); print(co.wakeup())"), "") << Orvane::CSquirrel::getErrorText();
        EXPECT_EQ(output, c.source == ~0u ? "7" : "8");
        host.reset();
    }
}

// A table's values in the order a script's foreach visits them.
std::vector<SQObjectPtr> valuesInOrder(const SQTable& table)
{
    std::vector<SQObjectPtr> values;
    SQObjectPtr at, key, value;
    for (SQInteger next; (next = table.Next(at, key, value)) >= 0; at = SQObjectPtr(next))
        values.push_back(value);
    return values;
}

// Whether a loaded table of the keys the file gives, with each key's place in the file as its value, holds
// them all and lies as the game's own new slots would lay them, one after another in the file's order.
std::string laidOutInFileOrder(HSQUIRRELVM vm, const SQObject& loaded, uint32_t keys)
{
    if (sq_type(loaded) != OT_TABLE)
        return "not a table";
    const SQTable& table = *loaded._unVal.pTable;
    std::vector<SQObjectPtr> keyAt(keys);
    SQObjectPtr at, key, value;
    for (SQInteger next; (next = table.Next(at, key, value)) >= 0; at = SQObjectPtr(next))
    {
        if (sq_type(value) != OT_INTEGER || uint32_t(value._unVal.nInteger) >= keys)
            return "a value that is no key's place";
        keyAt[size_t(value._unVal.nInteger)] = key;
    }
    SQObjectPtr rebuilt(SQTable::Create(_ss(vm), 0));
    for (uint32_t i = 0; i < keys; i++)
    {
        SQObjectPtr found;
        if (sq_type(keyAt[i]) == OT_NULL || !table.Get(keyAt[i], found) || !sqRawEqual(found, SQObjectPtr(SQInteger(i))))
            return "key " + std::to_string(i) + " is missing";
        rebuilt._unVal.pTable->NewSlot(keyAt[i], SQObjectPtr(SQInteger(i)));
    }
    const std::vector<SQObjectPtr> loadedOrder = valuesInOrder(table), newSlotOrder = valuesInOrder(*rebuilt._unVal.pTable);
    const bool same = std::equal(loadedOrder.begin(), loadedOrder.end(), newSlotOrder.begin(), newSlotOrder.end(),
                                 [](const SQObjectPtr& a, const SQObjectPtr& b) { return sqRawEqual(a, b); });
    return same ? "whole" : "laid out otherwise";
}

// Keys whose hashes agree share one chain, which every slot added would walk twice over (for the key, and for
// the node that a key aimed at the chain moves): tables load whole all the same, laid out as before. (Past
// 4,096 keys in one chain; the check's own rebuild walks the chains, so the counts stay small here, and
// bench_hostile_files loads hundreds of thousands.)
TEST_F(ScriptStateFileTest, TablesLoadWholeHoweverTheirKeysCollide)
{
    const struct
    {
        const char* name;
        uint32_t keys;
        TableKeys kind;
    } cases[] = {
        {"floats past the integers, one chain", 5000, TableKeys::FarFloats},
        {"multiples of every size the table takes", 5000, TableKeys::PowerOfTwoMultiples},
        {"long strings alike at their start", 5000, TableKeys::SharedPrefixStrings},
        {"chains of 4,096", 3 * 4096, TableKeys::ChainsOf4096},
        {"integers aimed at the nodes of a chain of floats", 1 << 13, TableKeys::IntegersAimedAtOneChain},
        {"spread integers", 100000, TableKeys::SpreadIntegers},
    };
    startHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write(StateName, TableKeysState(c.keys, c.kind));
        freshMachine();
        ASSERT_EQ(restore(), 0) << sq_statefailure(host->getReferenceTable().handle());
        SquirrelObject loaded = host->getRootTable().GetValue(SQInteger(1));
        EXPECT_EQ(laidOutInFileOrder(host->getVM(), loaded.GetObjectHandle(), c.keys), "whole");
        ASSERT_EQ(runSnippet("ClearReferenceTable()"), "");
    }
}

// The keys real games use pile into one chain too: paths with a line number (the hash reads only the start
// of a long string, so all paths of one length agree), integers spaced by a power of two, fractions. The
// game saves them and gets them back, each table laid out as the game itself lays it out from the same
// keys in the same order.
TEST_F(ScriptStateFileTest, AGamesOwnTablesWithCollidingKeysLoadBack)
{
    const char* game = R"(
read <- {};
for (local chapter = 1; chapter <= 9; chapter++)
    for (local scene = 1; scene <= 40; scene++)
        for (local line = 1; line <= 30; line++)
            read[format("media/script/scenario/chapter%02d/scene%03d_the_long_road_home.nut:%d", chapter, scene, line)] <- line;
spaced <- {};
for (local i = 0; i < 6000; i++) spaced[i << 16] <- i;
fractions <- {};
for (local i = 0; i < 6000; i++) fractions[i / 10000.0] <- i;
function orderOf(t) { local keys = []; foreach (k, v in t) keys.append(k); return keys; }
orders <- { read = orderOf(read), spaced = orderOf(spaced), fractions = orderOf(fractions) };
)";
    // The same keys put in by the game in the order they were saved in: the same layout, the same foreach.
    const char* after = R"(
function asTheGameLaysIt(t, keys) {
    local copy = {};
    foreach (k in keys) copy[k] <- t[k];
    local a = orderOf(t), b = orderOf(copy);
    if (a.len() != keys.len() || b.len() != keys.len()) return "lost keys";
    foreach (i, k in a) if (b[i] != k) return "another order";
    return "same";
}
print(read.len() + " " + spaced.len() + " " + fractions.len() + " " + read["media/script/scenario/chapter09/scene040_the_long_road_home.nut:30"] +
      " " + spaced[5999 << 16] + " " + fractions[0.5999] + " " + asTheGameLaysIt(read, orders.read) + " " +
      asTheGameLaysIt(spaced, orders.spaced) + " " + asTheGameLaysIt(fractions, orders.fractions));
)";
    EXPECT_EQ(printedAfterALoad(game, after), "10800 6000 6000 30 5999 5999 same same same");
}

// A compiled chunk run by two coroutines is held by neither the root table nor each other, so each coroutine's
// record keeps a copy of it, while the function the chunk nests (held by the root table) is saved once: one
// function nested in two.
TEST_F(ScriptStateFileTest, OneCompiledChunkRunByTwoCoroutinesLoadsBack)
{
    const char* game = R"(
local f = compilestring("::helper <- function() { return 1; }\nlocal n = 0\nwhile (true) { n++\n ::suspend(n)\n }\n");
::t1 <- newthread(f); ::t1.call(); ::t1.wakeup();
::t2 <- newthread(f); ::t2.call();
)";
    EXPECT_EQ(printedAfterALoad(game, "print(::t1.wakeup() + \" \" + ::t2.wakeup() + \" \" + ::helper())"), "3 2 1");
}

// A coroutine whose recursion met the frame limit gave the error handler room beyond it; the game played on, and
// its save loads back.
TEST_F(ScriptStateFileTest, ACoroutineThatMetTheFrameLimitLoadsBack)
{
    const char* game = R"(
seterrorhandler(function(e) { ::heard <- e; });
function f() { f(); }
::t <- newthread(function() { suspend(0); f(); });
::t.call();
try { ::t.wakeup(); } catch (e) {}
)";
    EXPECT_EQ(printedAfterALoad(game, "print(::heard + \" \" + ::t.getstatus())"), "stack overflow idle");
}

// A generator has no record in the file: a suspended one comes back as null wherever it was, and the save and
// the load both answer 0.
TEST_F(ScriptStateFileTest, ASuspendedGeneratorComesBackAsNull)
{
    const char* game = R"(
function lines() { yield "first"; yield "second"; }
typing <- lines();
resume typing;
held <- { kept = [typing] };
)";
    EXPECT_EQ(printedAfterALoad(game, "print((typing == null) + \" \" + (held.kept[0] == null))"), "true true");
}

// A state file held in memory, counting what a load reads and each seek back.
class CountingStream final : public SQStateStream
{
public:
    explicit CountingStream(const Bytes& bytes) : bytes(bytes) {}

    size_t read(void* buffer, size_t size) override
    {
        // A loader that reads its file over and over ends here, rather than after hours.
        const size_t n = std::min(size, bytes.size() - at);
        if (bytesRead + n > 4 * bytes.size())
            return 0;
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        bytesRead += n;
        return n;
    }
    size_t write(const void*, size_t) override { return 0; }
    bool flush() override { return true; }
    bool seek(int64_t position) override
    {
        if (position < 0 || uint64_t(position) > bytes.size())
            return false;
        seeksBack += size_t(position) < at;
        at = size_t(position);
        return true;
    }
    int64_t tell() override { return int64_t(at); }
    int64_t size() override { return int64_t(bytes.size()); }

    uint64_t bytesRead = 0;
    int seeksBack = 0;

private:
    const Bytes& bytes;
    size_t at = 0;
};

// What a load costs grows with the file, whatever its counts, ends and references claim: every byte is read
// once, functions are checked without copying the strings they name, and delegates without walking their
// chains once for every table. Files made small enough for the sanitizer build; bench_hostile_files loads
// them at their full size.
TEST_F(ScriptStateFileTest, AStrangersSmallFileIsReadOnceWhateverItClaims)
{
    const struct
    {
        const char* name;
        Bytes bytes;
        int code;
        const char* failure;
    } cases[] = {
        {"a state record ending at its start, counted 4,294,967,295 times", StateRecordThatEndsAtItsStart(~0u), -2,
         "damaged in its header"},
        {"a state record ending at its start, counted once", StateRecordThatEndsAtItsStart(1), -1,
         "a record ends before its contents"},
        {"tables reading one shared record", TablesSharingOneRecord(30, 2000), -2, "a record ends before its contents"},
        {"literals naming one long string", LiteralsNamingOneString(1500, 65536), 0, ""},
        {"nested functions read before a parent of heavy literals", ManyNestedUnderHeavyLiterals(500, 500, 4096), 0, ""},
        {"tables that have a delegator joining a long chain of delegates", DelegateChainState(3000, 1500), 0, ""},
        {"a chain of delegates closing on itself", DelegateChainState(50, 0, true), -2,
         "damaged: its tables' delegates make a chain that leads back to its start"},
    };
    startHost();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshMachine();
        CountingStream stream(c.bytes);
        HSQOBJECT none;
        sq_resetobject(&none);
        Orvane::ReferenceTable& table = host->getReferenceTable();
        EXPECT_EQ(sq_restorestate(host->getVM(), table.handle(), &stream, &none, &none, &none), c.code);
        const std::string failure = sq_statefailure(table.handle());
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_LE(stream.bytesRead, c.bytes.size());
        EXPECT_EQ(stream.seeksBack, 0);
        table.clear();
    }
}

// Memory that runs out in the middle of a load fails the load, and the machine goes on.
TEST_F(ScriptStateFileTest, MemoryRunningOutInALoadFailsTheLoadAlone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs an address space without a limit";
#else
    // 24 MB of spread keys, which take some 150 MB loaded: far more than the room left.
    const Bytes bytes = TableKeysState(1000000, TableKeys::SpreadIntegers);
    const std::string said = UnderAddressLimit(32LL << 20, [&] {
        HSQUIRRELVM vm = sq_open(1024);
        HSQOBJECT none;
        sq_resetobject(&none);
        Orvane::ReferenceTable table;
        CountingStream stream(bytes);
        const SQInteger code = sq_restorestate(vm, table.handle(), &stream, &none, &none, &none);
        std::string answer = std::to_string(code) + ", " + sq_statefailure(table.handle());
        table.clear();
        const char* script = "return 6 * 7";
        sq_compilebuffer(vm, script, SQInteger(std::strlen(script)), "after", SQFalse);
        sq_pushroottable(vm);
        SQInteger result = 0;
        if (SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQFalse)))
            sq_getinteger(vm, -1, &result);
        sq_close(vm);
        return answer + ", then " + std::to_string(result);
    });
    EXPECT_EQ(said, "-2, not enough memory to load it, then 42");
#endif
}

// Tables whose delegates are given all at once get them all: the chain, each table that joins it, and each
// joiner's own delegator.
TEST_F(ScriptStateFileTest, DelegatesGivenTogetherAllArrive)
{
    const uint32_t chain = 40, joiners = 10;
    dir.write(StateName, DelegateChainState(chain, joiners));
    startHost();
    freshMachine();
    ASSERT_EQ(restore(), 0) << sq_statefailure(host->getReferenceTable().handle());
    const Orvane::ReferenceTable& table = host->getReferenceTable();
    const auto delegateOf = [&](uint32_t i) -> const SQTable* {
        const HSQOBJECT value = table.value(i);
        return sq_type(value) == OT_TABLE ? value._unVal.pTable->_delegate : nullptr;
    };
    const auto tableAt = [&](uint32_t i) { return table.value(i)._unVal.pTable; };
    for (uint32_t i = 0; i + 1 < chain; i++)
        EXPECT_EQ(delegateOf(i), tableAt(i + 1)) << "chain table " << i;
    EXPECT_EQ(delegateOf(chain - 1), nullptr);
    for (uint32_t k = 0; k < joiners; k++)
    {
        EXPECT_EQ(delegateOf(chain + 2 * k), tableAt(chain + 2 * k + 1)) << "delegator " << k;
        EXPECT_EQ(delegateOf(chain + 2 * k + 1), tableAt(0)) << "joiner " << k;
    }
}

} // namespace
} // namespace OrvaneTest
