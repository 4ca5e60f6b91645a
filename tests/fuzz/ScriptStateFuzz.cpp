// libFuzzer target for the script state reader: any file restores or fails without touching
// memory it does not own, restored threads run as script code, and the machine closes cleanly. The
// creator runs the collector each time it is called, as a game's may, in the middle of the load.
// Seeds: ORVANE_STATE_SEED_DIR=corpus/ makes the target write there at start-up a saved graph (weak references
// to weak references among it), coroutines holding what no root slot reaches, small files whose records promise
// more than they hold, and saved states edited past what a save writes: a second table marked as the root table,
// and a nested function taking one of its parent's own free variables from a parent that has none (run by a
// waiting coroutine); a table whose keys all share one chain of its hash, and one whose integers are aimed at
// such a chain; and small files that claim much: a state record ending at its start, tables sharing one record,
// literals naming one long string, nested functions under heavy literals, tables joining a chain of delegates
// (and a chain closing on itself), strings aimed at one intern bucket, a function of many locals named by one
// long string, a row of weak references each waiting for the one before it (and one closing on itself).
#include "core/CFile.h"
#include "script/ReferenceTable.h"
#include "script/ScriptStateFile.h"
#include "support/HostileStateFiles.h"
#include "support/StateFileMap.h"

#include <sqstdaux.h>

#include "sqinternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const char* const Setup = R"(
class Base { name = "base"; function hello() { return "hello " + name; } }
class Point extends Base { x = 0; y = 0; id = 0; function sum() { return x + y; } }
function create() { collectgarbage(); return Point(); }
function priority(inst) { return inst.id; }
function noop(inst) {}
)";

const char* const Graph = R"(
shared <- "a string held twice";
a <- { s = shared };
b <- { s = shared, peer = a };
a.peer <- b;
local k = 10;
make <- function(n, step = 3) : (k) {
    local base = n;
    return function(v = 5) : (base, step, k) { return base + v + step + k; };
}
adder <- make(100);
p1 <- Point(); p1.x = 1; p1.id = 1;
p2 <- Point(); p2.y = 4; p2.id = 2;
pts <- [p1, p2, p1, 2.5, true, null];
weak <- a.weakref();
local rootWeak = getroottable().weakref();
local rootWeak2 = rootWeak.weakref();
weaks <- [rootWeak2.weakref(), rootWeak, rootWeak2];
delegated <- delegate { extra = 42 } : { own = 1 };
function say(who, ...) {
    local heard = { w = who, n = vargc };
    try { suspend(vargc); } catch (e) { heard.e <- e; }
    suspend(heard.n);
    throw "up " + who;
}
function scene(title) {
    local kept = [title, 1.5, "runtime " + title];
    try { say(title, "x", 2); } catch (e) { kept.append(e); }
    foreach (i, v in kept) suspend(i);
}
sceneA <- newthread(scene);
sceneA.call("A");
sceneB <- newthread(scene);
sceneB.call("B");
sceneB.wakeup();
sceneB.wakeup();
idle <- newthread(scene);
)";

// Two coroutines each holding, on their stacks alone, a closure with a free variable (called first after
// the load), and an array of a closure with a default parameter, a table with a delegate (the root's), an
// instance, a weak reference and a coroutine of their own.
const char* const Holders = R"(
lent <- { said = " lent" };
function makeSaid(n) {
    local text = "held " + n;
    return function() : (text) { return text; };
}
function makeHeld(n) {
    local box = delegate ::lent : { n = n };
    local inner = newthread(function(b) { local kept = [b]; suspend(0); return kept[0].n; });
    inner.call(box);
    local p = Point(); p.x = n;
    return [function(d = box) { return d.said; }, box, p, box.weakref(), inner];
}
function keep(n) {
    local said = makeSaid(n);
    local held = makeHeld(n);
    suspend(0);
    return said() + held[0]() + held[1].n + held[2].sum() + held[3].n + held[4].wakeup();
}
first <- newthread(keep); first.call(1);
second <- newthread(keep); second.call(2);
)";

// Two tables besides the root table.
const char* const Tables = R"(
first <- { name = "first" };
second <- { name = "second", peer = first };
)";

// A function returning a function that takes a local of it as a free variable, called once a coroutine
// wakes.
const char* const Nested = R"(
function maker() {
    local kept = "kept";
    return function() : (kept) { return kept; };
}
function later() {
    suspend(0);
    return maker()();
}
waiting <- newthread(later);
waiting.call();
)";

// In the temporary folder, which TMPDIR may move from /tmp.
std::string scratch()
{
    const std::string file = "orvane-state-fuzz-" + std::to_string(getpid()) + ".sav";
    return (std::filesystem::temp_directory_path() / file).string();
}

void run(HSQUIRRELVM vm, const char* source)
{
    if (SQ_SUCCEEDED(sq_compilebuffer(vm, source, SQInteger(std::char_traits<char>::length(source)), "fuzz", SQFalse)))
    {
        sq_pushroottable(vm);
        sq_call(vm, 1, SQFalse, SQFalse);
        sq_pop(vm, 1);
    }
}

void quiet(HSQUIRRELVM, const SQChar*, ...) {}

// Restored threads run on a bounded budget: they may fail as script code, never as memory.
void wakeThreads(HSQUIRRELVM vm)
{
    std::vector<SQObjectPtr> threads;
    SQTable* root = vm->_roottable._unVal.pTable;
    for (SQInteger i = 0; i < root->_numofnodes; i++)
        if (sq_type(root->_nodes[i].val) == OT_THREAD)
            threads.push_back(root->_nodes[i].val);
    for (const SQObjectPtr& value : threads)
    {
        SQVM* thread = value._unVal.pThread;
        thread->_budget = 20000;
        for (int wake = 0; wake < 6 && sq_getvmstate(thread) == SQ_VMSTATE_SUSPENDED; wake++)
            sq_wakeupvm(thread, SQFalse, SQFalse, SQFalse, SQFalse);
    }
}

HSQOBJECT global(HSQUIRRELVM vm, const char* name)
{
    HSQOBJECT value;
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_get(vm, -2);
    sq_getstackobj(vm, -1, &value);
    sq_addref(vm, &value);
    sq_pop(vm, 2);
    return value;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::vector<uint8_t>& bytes, const std::string& path)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The state a script builds, saved as path.
void writeSaved(const char* script, const std::string& path)
{
    HSQUIRRELVM vm = sq_open(1024);
    run(vm, Setup);
    run(vm, script);
    Orvane::ReferenceTable table;
    HSQOBJECT root, priority = global(vm, "priority"), noop = global(vm, "noop"), none;
    sq_resetobject(&none);
    sq_pushroottable(vm);
    sq_getstackobj(vm, -1, &root);
    table.build(vm, root, priority, none);
    sq_pop(vm, 1);
    {
        Orvane::CFile file;
        if (file.open(path.c_str(), 0, 1, 0) == 0)
        {
            Orvane::ScriptStateFile(vm, table, file).save(noop, noop);
            file.close();
        }
    }
    table.clear();
    sq_release(vm, &priority);
    sq_release(vm, &noop);
    sq_close(vm);
}

// The second table (the one with a peer) marks itself as the root table too.
bool markSecondTableAsRoot(std::vector<uint8_t>& state)
{
    const OrvaneTest::StateFileMap map(state);
    const std::optional<uint32_t> second = map.tableWithKey("peer");
    if (!second)
        return false;
    state[map.rootFlag(*second)] = 1;
    return true;
}

// maker's nested function takes, in place of maker's local, maker's own fourth free variable: maker has none.
bool takeOuterFromParentWithNone(std::vector<uint8_t>& state)
{
    const OrvaneTest::StateFileMap map(state);
    const std::optional<uint32_t> maker = map.functionNamed("maker");
    if (!maker)
        return false;
    const OrvaneTest::StateFileMap::Outer outer = map.outer(map.nestedFunction(*maker, 0), 0);
    const uint32_t kind = otOUTER, index = 3;
    std::memcpy(&state[outer.kind], &kind, 4);
    std::memcpy(&state[outer.source], &index, 4);
    return true;
}

// The state a script builds, saved and then changed by edit; said and left out when edit finds nothing to
// change (the file's layout moved on).
void writeEdited(const char* script, bool (*edit)(std::vector<uint8_t>&), const std::string& path)
{
    const std::string saved = scratch() + ".seed";
    writeSaved(script, saved);
    std::vector<uint8_t> state = readBytes(saved);
    std::remove(saved.c_str());
    if (edit(state))
        writeBytes(state, path);
    else
        std::fprintf(stderr, "script_state_fuzz: seed %s not written: nothing to change in its saved state\n",
                     path.c_str());
}

void writeSeeds(const std::string& directory)
{
    writeSaved(Graph, directory + "/graph.sav");
    writeSaved(Holders, directory + "/holders.sav");
    writeEdited(Tables, markSecondTableAsRoot, directory + "/second-root-table.sav");
    writeEdited(Nested, takeOuterFromParentWithNone, directory + "/outer-past-parent.sav");
    writeBytes(OrvaneTest::TableKeysState(5000, OrvaneTest::TableKeys::FarFloats), directory + "/one-chain.sav");
    writeBytes(OrvaneTest::CoroutineStackPromises(16, 2048), directory + "/stack-promises.sav");
    writeBytes(OrvaneTest::FunctionPromises(16, 700, 300), directory + "/function-promises.sav");
    writeBytes(OrvaneTest::ClosurePromises(16, 700), directory + "/closure-promises.sav");
    writeBytes(OrvaneTest::CallFrameCapacityState(4, 262144), directory + "/frame-capacity.sav");
    writeBytes(OrvaneTest::TableKeysState(4096, OrvaneTest::TableKeys::IntegersAimedAtOneChain),
               directory + "/aimed-at-a-chain.sav");
    writeBytes(OrvaneTest::RepeatedKeysState(2000, OrvaneTest::RepeatedKey::DeepestOfTheChain),
               directory + "/repeated-deep-key.sav");
    writeBytes(OrvaneTest::StateRecordThatEndsAtItsStart(~0u), directory + "/record-loop.sav");
    writeBytes(OrvaneTest::TablesSharingOneRecord(8, 64), directory + "/shared-record.sav");
    writeBytes(OrvaneTest::LiteralsNamingOneString(64, 4096), directory + "/literals-one-string.sav");
    writeBytes(OrvaneTest::ManyNestedUnderHeavyLiterals(32, 32, 512), directory + "/nested-heavy-literals.sav");
    writeBytes(OrvaneTest::DelegateChainState(64, 32), directory + "/delegate-chain.sav");
    writeBytes(OrvaneTest::DelegateChainState(16, 0, true), directory + "/delegate-cycle.sav");
    writeBytes(OrvaneTest::StringsState(OrvaneTest::InternCollisions(64, 12)), directory + "/intern-bucket.sav");
    writeBytes(OrvaneTest::ManyLocalsState(512, 256), directory + "/many-locals.sav");
    writeBytes(OrvaneTest::WeakReferenceRowState(4096, false), directory + "/weak-row.sav");
    writeBytes(OrvaneTest::WeakReferenceRowState(64, true), directory + "/weak-row-cycle.sav");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_STATE_SEED_DIR"))
        writeSeeds(directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = scratch();
    if (FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    HSQUIRRELVM vm = sq_open(1024);
    sq_setprintfunc(vm, quiet);
    run(vm, Setup);
    HSQOBJECT create = global(vm, "create"), noop = global(vm, "noop"), none;
    sq_resetobject(&none);
    {
        Orvane::ReferenceTable table;
        Orvane::CFile file(path.c_str());
        int result = Orvane::ScriptStateFile(vm, table, file).restore(create, noop, none);
        if (result > 0)
            std::abort();
        table.clear();
        if (result == 0)
            wakeThreads(vm);
    }
    sq_release(vm, &create);
    sq_release(vm, &noop);
    sq_collectgarbage(vm);
    sq_close(vm);
    return 0;
}
