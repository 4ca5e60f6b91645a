// Hostile scripts and bytecode end in script errors: deep recursion through metamethods, long
// delegate and object chains, nesting, huge sizes and patched instructions.
#include <gtest/gtest.h>
#include <sqcallstack.h>
#include <squirrel.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqobject.h"
#include "support/AddressLimit.h"

namespace {

using OrvaneTest::AddressSpace;
using OrvaneTest::UnderAddressLimit;

// Writer callback for sq_writeclosure: appends the n bytes at buf to the std::vector passed as the
// user pointer and returns n, reporting every byte as written.
SQInteger WriteBytes(SQUserPointer up, SQUserPointer buf, SQInteger n) {
    auto *out = static_cast<std::vector<unsigned char> *>(up);
    auto *b = static_cast<unsigned char *>(buf);
    out->insert(out->end(), b, b + n);
    return n;
}

// Read cursor over a serialized closure: bytes is only referenced, so the vector must outlive the
// reader, and pos counts the bytes already handed out.
struct ByteReader {
    const std::vector<unsigned char> &bytes;
    size_t pos = 0;
};

// Reader callback for sq_readclosure: copies up to n bytes from pos and advances pos. For example,
// with 10 bytes and pos 8, a request for 4 copies 2 and leaves pos at 10; every later request
// returns 0.
SQInteger ReadBytes(SQUserPointer up, SQUserPointer buf, SQInteger n) {
    auto *in = static_cast<ByteReader *>(up);
    // pos never passes bytes.size() because take is bounded by what remains, so this subtraction
    // cannot wrap.
    size_t take = std::min(in->bytes.size() - in->pos, static_cast<size_t>(n));
    if (take > 0) std::memcpy(buf, in->bytes.data() + in->pos, take);
    in->pos += take;
    return static_cast<SQInteger>(take);
}

// Each test gets a fresh VM opened with an initial stack size of 1024 and closed in TearDown, so
// no state carries over between tests.
class SquirrelSafetyTest : public ::testing::Test {
protected:
    void SetUp() override { v = sq_open(1024); }
    void TearDown() override { sq_close(v); }

    // Runs src with the root table as `this`; returns the error text, or "ok:" + the result's
    // string form.
    std::string Run(const std::string &src) {
        // The top is recorded so that whatever compiling or calling pushes is dropped again,
        // leaving the stack unchanged from one Run to the next within a test.
        SQInteger top = sq_gettop(v);
        if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), "test", SQTrue))) {
            std::string e = LastError();
            sq_settop(v, top);
            return "compile:" + e;
        }
        // On success the compiled main closure is on top of the stack, where CallTop expects it.
        std::string r = CallTop();
        sq_settop(v, top);
        return r;
    }
    // Calls the closure on top of the stack.
    std::string CallTop() {
        // The root table is the single argument, passed as `this`.
        sq_pushroottable(v);
        // One parameter and the return value is pushed; raiseerror is off, so the VM's error
        // handler is not called and an uncaught script error comes back as bare text without
        // "ok:", as in "stack overflow".
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) return LastError();
        // The result is converted to its string form, so an integer 7 yields "ok:7" and a boolean
        // yields "ok:true".
        sq_tostring(v, -1);
        const SQChar *s = nullptr;
        sq_getstring(v, -1, &s);
        return std::string("ok:") + (s ? s : "");
    }
    // Pushes the last error, reads it as text and pops it again, so the stack stays balanced; an
    // error that is not a string, such as a thrown integer, reads as "<not a string>".
    std::string LastError() {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        return r;
    }
    // Compiles src, lets patch change the instructions of the function at `path` (child indexes
    // from main), and runs what a write/read round trip of the patched closure loads.
    template <typename Patch>
    std::string RunPatched(const std::string &src, std::vector<int> path, Patch patch) {
        SQInteger top = sq_gettop(v);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void and this one returns a string.
        EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), "t", SQTrue)));
        HSQOBJECT main;
        sq_getstackobj(v, -1, &main);
        // The main closure's prototype is where the walk down the path starts.
        SQFunctionProto *fp = _closure(main)->Proto();
        // Each index selects a nested function prototype: an empty path patches main itself, {0}
        // patches main's first nested function.
        for (int child : path) fp = fp->Function(child);
        // The patch edits the instruction vector of the compiled prototype in place, before
        // serialization, so the written bytes carry the change.
        patch(fp->_instructions);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, WriteBytes, &bytes)));
        // The compiled closure is dropped; only the copy loaded from the bytes is run.
        sq_settop(v, top);
        ByteReader in{bytes};
        // A rejected load is prefixed "load:" to tell it apart from a runtime error of the loaded
        // code.
        if (SQ_FAILED(sq_readclosure(v, ReadBytes, &in))) return "load:" + LastError();
        std::string r = CallTop();
        sq_settop(v, top);
        return r;
    }
    HSQUIRRELVM v = nullptr;
};

// Returns the first instruction with the given opcode. If none is found it records a non-fatal
// failure and hands back the last instruction, so the patch still has something to write to and
// the test goes on.
SQInstruction &FindOp(std::vector<SQInstruction> &code, SQOpcode op) {
    for (SQInstruction &i : code) {
        if (i.op == op) return i;
    }
    ADD_FAILURE() << "opcode " << op << " not found";
    return code.back();
}

// The metamethod's own "bottom" is not what the script catches: the operator reports its own
// arithmetic error, even after 60000 frames of recursion inside the metamethod.
TEST_F(SquirrelSafetyTest, MetamethodRecursingDeepThenThrowingGivesTheOperatorsError) {
    // The metamethod's frames grow the value stack far beyond its first pages while the
    // arithmetic operands are still being read.
    EXPECT_EQ(Run("function deep(n) { if (n == 0) throw \"bottom\"; return deep(n - 1) + 0 }\n"
                  "local d = { function _add(o) { return deep(60000) } }\n"
                  "local t = delegate d : {}\n"
                  "try { t + 1 } catch (e) { return e }"),
              "ok:arith op + on between 'table' and 'integer'");
    // The same depth with no throw: the metamethod's result, 7, becomes the value of t + 1.
    EXPECT_EQ(Run("function deep(n) { return n == 0 ? 7 : deep(n - 1) }\n"
                  "local d = { function _add(o) { return deep(60000) } }\n"
                  "local t = delegate d : {}\n"
                  "return t + 1"),
              "ok:7");
}

TEST_F(SquirrelSafetyTest, EndlessRecursionIsAStackOverflowAndTheVmStaysUsable) {
    // Unbounded recursion through a plain function and through a method both end as a catchable
    // "stack overflow".
    EXPECT_EQ(Run("function f(n) { return f(n + 1) + 1 }\n"
                  "try { f(0) } catch (e) { return e }"),
              "ok:stack overflow");
    EXPECT_EQ(Run("class C { function m(n) { return 1 + m(n + 1) } }\n"
                  "local c = C()\n"
                  "try { c.m(0) } catch (e) { return e }"),
              "ok:stack overflow");
    // Uncaught, the same overflow reaches the host as bare error text, without "ok:".
    EXPECT_EQ(Run("function f(n) { return f(n + 1) + 1 }\nreturn f(0)"), "stack overflow");
    // After the overflows, recursion 1000 deep in the same VM still completes, showing the VM is
    // left usable.
    EXPECT_EQ(Run("function f(n) { return n == 0 ? 0 : 1 + f(n - 1) }\nreturn f(1000)"), "ok:1000");
}

// What a native error handler heard first, and the deepest call stack it ran on.
std::string g_heard;
// Reset before each script; updated on every call of the handler, so it keeps the largest depth
// seen.
SQInteger g_heardDepth = 0;

// Native error handler: stack slot 2 holds the error value (slot 1 is `this`). Only the first
// error of a run is kept, while the call-stack size is sampled on every call, and returning 0
// gives no return value.
SQInteger HearError(HSQUIRRELVM v) {
    const SQChar *s = nullptr;
    if (g_heard.empty()) g_heard = SQ_SUCCEEDED(sq_getstring(v, 2, &s)) ? s : "<not a string>";
    g_heardDepth = std::max(g_heardDepth, sq_getcallstacksize(v));
    return 0;
}

// An error met at the runtime's own limits reaches the error handler as any other does, with the call stack
// still there; the limits are where they were afterwards.
TEST_F(SquirrelSafetyTest, AnErrorAtALimitReachesTheErrorHandlerWithItsCallStack) {
    // Each case names the limit hit, a script that hits it without catching, and the text the
    // handler must hear.
    const struct {
        const char *what;
        const char *script;
        const char *error;
    } cases[] = {
        {"the frame limit", "function f() { f() }\nf()", "stack overflow"},
        {"the value limit", "function rec(n) { local a = 1, b = 2, c = 3; return 1 + rec(n + 1) }\nrec(0)",
         "stack overflow"},
        {"an outer value", "local box = {}\nbox.f <- function() : (box) { return 1 + box.f() }\nbox.f()",
         "stack overflow"},
        {"native calls", "function f() { f.call(this) }\nf()", "Native stack overflow"},
    };
    // Runs script as a host runs its scripts, with the error handler called for an error the script does not catch.
    auto runRaising = [this](const char *script) {
        // The top is restored afterwards so each case starts from the same stack.
        SQInteger top = sq_gettop(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, script, static_cast<SQInteger>(std::strlen(script)), "t", SQTrue)));
        sq_pushroottable(v);
        // raiseerror is on here, unlike in Run, so an uncaught error reaches the installed
        // handler; the call must fail.
        EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
        sq_settop(v, top);
    };
    // Counts how many frames g reaches before overflowing; comparing this count after each case
    // shows the limits did not move.
    const std::string depth = "::depth <- 0\nfunction g() { ::depth++; g() }\ntry { g() } catch (e) {}\nreturn ::depth";
    const std::string reached = Run(depth);
    // HearError is installed only after the first probe, and Run never raises errors, so the probe
    // itself never calls the handler.
    sq_newclosure(v, HearError, 0);
    sq_seterrorhandler(v);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each script runs twice, so the second run must hit the same limit and report the same
        // text.
        for (int time = 0; time < 2; time++) {
            g_heard.clear();
            g_heardDepth = 0;
            runRaising(c.script);
            EXPECT_EQ(g_heard, c.error);
            // More than 100 frames on the stack shows the handler ran before the stack was
            // unwound.
            EXPECT_GT(g_heardDepth, 100);
        }
        EXPECT_EQ(Run(depth), reached);
    }
    // A handler of the script's own hears it too.
    runRaising("seterrorhandler(function(e) { ::heard <- e })\nfunction f() { f() }\nf()");
    EXPECT_EQ(Run("return ::heard"), "ok:stack overflow");
}

// 60000 delegate levels: a missing key, for both a read and a write, must produce the ordinary
// error rather than exhaust the native stack, and dropping c must release the whole chain.
TEST_F(SquirrelSafetyTest, LongDelegateChainsMissAndFreeWithoutRecursion) {
    EXPECT_EQ(Run("local c = {}\n"
                  "for (local i = 0; i < 60000; i++) c = delegate c : {}\n"
                  "local r = []\n"
                  "try { c.missing } catch (e) { r.append(e) }\n"
                  "try { c.missing = 1 } catch (e) { r.append(e) }\n"
                  "c = null\n"
                  "return r[0] + \"|\" + r[1]"),
              "ok:the index 'missing' does not exist|the index 'missing' does not exist");
    // Lookups keep their order: own slots down the chain, then _get from the deepest level up.
    EXPECT_EQ(Run("local bottom = { function _get(k) { return \"bottom:\" + k } }\n"
                  "local mid = delegate bottom : { x = 1 }\n"
                  "local top = delegate mid : {}\n"
                  "top.x = 5\n"
                  "return top.x + \",\" + mid.x + \",\" + top.y + \",\" + top.len()"),
              "ok:5,5,bottom:y,0");
}

// w is a weak reference to the first table made, the deepest in its chain; after all three
// 200000-long chains are dropped, w.ref() must be null, showing that each chain was released.
TEST_F(SquirrelSafetyTest, LongObjectChainsAreFreedInALoop) {
    EXPECT_EQ(Run("local x = null, w = null\n"
                  "for (local i = 0; i < 200000; i++) { x = { next = x }; if (i == 0) w = x.weakref() }\n"
                  "x = null\n"
                  "local a = null\n"
                  "for (local i = 0; i < 200000; i++) a = [a]\n"
                  "a = null\n"
                  "class Node { next = null; constructor(n) { next = n } }\n"
                  "local n = null\n"
                  "for (local i = 0; i < 200000; i++) n = Node(n)\n"
                  "n = null\n"
                  "return w.ref() == null"),
              "ok:true");
}

TEST_F(SquirrelSafetyTest, HugeSizesAreNotEnoughMemory) {
    // A request for 2000000000 elements fails as "not enough memory", with no attempt to reserve
    // the memory.
    EXPECT_EQ(Run("try { array(2000000000) } catch (e) { return e }"), "ok:not enough memory");
    // The failed resize leaves a at length 1, so e + a.len() reads "not enough memory1".
    EXPECT_EQ(Run("local a = [1]\ntry { a.resize(2000000000) } catch (e) { return e + a.len() }"),
              "ok:not enough memory1");
    // Spreading 1200000 elements into call arguments needs more VM stack than allowed, which is
    // reported as "stack overflow".
    EXPECT_EQ(Run("function f(...) { return vargc }\ntry { f.acall(array(1200000)) } catch (e) { return e }"), "ok:stack overflow");
}

// Each coroutine is a VM of its own, so only the thread's native stack can bound coroutines calling
// coroutines; the VM stays usable after.
TEST_F(SquirrelSafetyTest, CoroutinesCallingCoroutinesRunOutOfNativeStackAsAScriptError) {
    // Two ways for a coroutine to start another, directly with call and after a suspend with
    // wakeup; each case's chain is defined in every run of its script.
    const struct {
        const char *what;
        const char *chain;
    } cases[] = {
        {"call", "function f(n) { return n == ::depth ? n : newthread(f).call(n + 1) }"},
        {"wakeup",
         "function f(n) {\n"
         "  if (n == ::depth) return n\n"
         "  local t = newthread(function(m) { suspend(0); return f(m + 1) })\n"
         "  t.call(n)\n"
         "  return t.wakeup(0)\n"
         "}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string chain = std::string(c.chain) + "\n";
        // With ::depth at -1 the test n == ::depth never holds, since n starts at 0 and only
        // grows, so the chain is endless until the native stack runs out.
        EXPECT_EQ(Run("::depth <- -1\n" + chain + "try { return f(0) } catch (e) { return e }"),
                  "ok:Native stack overflow");
        // A chain 500 coroutines deep still fits and returns its depth.
        EXPECT_EQ(Run("::depth <- 500\n" + chain + "return f(0)"), "ok:500");
    }
}

// Every way an array grows stops at its limit with "not enough memory" and leaves the array as it was
// (the array at the limit takes 1 GiB).
TEST_F(SquirrelSafetyTest, EveryWayAnArrayGrowsKeepsItsLimit) {
    // The array is made exactly at its length limit, 67108864 (2 to the 26th) elements; ::full
    // keeps it for the runs below.
    EXPECT_EQ(Run("::full <- array(67108864)\nreturn full.len()"), "ok:67108864");
    // Each expression adds one element past the limit; insertion is tried both at the front and at
    // index 67108864, the end.
    for (const char *growth : {"full.append(1)", "full.push(1)", "full.insert(0, 1)", "full.insert(67108864, 1)",
                               "full.extend([1])", "full.resize(67108865)"}) {
        // The caught error is followed by the length, which must still be the limit.
        EXPECT_EQ(Run(std::string("try { ") + growth + " } catch (e) { return e + \" \" + full.len() }"),
                  "ok:not enough memory 67108864")
            << growth;
    }
    // The same limit through the host API: root.full is fetched onto the stack, leaving the array
    // on top.
    sq_pushroottable(v);
    sq_pushstring(v, "full", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushinteger(v, 1);
    // sq_arrayappend must fail with the same message as the script's append.
    EXPECT_TRUE(SQ_FAILED(sq_arrayappend(v, -2)));
    EXPECT_EQ(LastError(), "not enough memory");
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_arrayinsert(v, -2, 0)));
    EXPECT_EQ(LastError(), "not enough memory");
    // After both failures the array's size is unchanged.
    EXPECT_EQ(sq_getsize(v, -1), 67108864);
    // Clears everything pushed here, including the array and root table.
    sq_settop(v, 0);
}

TEST_F(SquirrelSafetyTest, IdleCoroutinesCostLittleAddressSpace) {
    // Address space is read before the 2000 coroutines exist; ::kept holds every one of them, so
    // none is released before the second reading.
    const long long before = AddressSpace();
    EXPECT_EQ(Run("::kept <- []\n"
                  "for (local i = 0; i < 2000; i++) {\n"
                  "  local t = newthread(function() { suspend(1) })\n"
                  "  t.call()\n"
                  "  kept.append(t)\n"
                  "}\n"
                  "return kept.len() + \" \" + kept[1999].getstatus()"),
              "ok:2000 suspended");
    // A stack reserved whole for each would take 16 MiB of address space a coroutine.
    EXPECT_LT(AddressSpace() - before, 1LL << 30);
}

TEST_F(SquirrelSafetyTest, RunningOutOfAddressSpaceIsNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test here, so under the address sanitizer no case runs.
    GTEST_SKIP() << "the sanitizer needs an address space without a limit";
#endif
    struct Case {
        const char *what;
        long long room;
        const char *script;
    };
    // room is given in bytes: 48LL << 20 is 48 MiB and 24LL << 20 is 24 MiB. The first case makes
    // coroutines until one fails and drops kept in its catch; the second recurses 200000 levels
    // inside a single coroutine.
    const Case cases[] = {
        {"coroutines without end", 48LL << 20,
         "local kept = []\n"
         "try { while (true) { local t = newthread(function() { suspend(1) }); t.call(); kept.append(t) } }\n"
         "catch (e) { kept = null; return e }"},
        {"recursion in a coroutine", 24LL << 20,
         "function down(n) { return n == 0 ? 0 : 1 + down(n - 1) }\n"
         "local t = newthread(function() { return down(200000) })\n"
         "try { return t.call() } catch (e) { return e }"},
    };
    for (const Case &c : cases) {
        // Either way the exhausted address space must come back as the script error "not enough
        // memory".
        EXPECT_EQ(UnderAddressLimit(c.room, [&] { return Run(c.script); }), "ok:not enough memory") << c.what;
    }
}

// Each script runs in a new coroutine, whose stack starts small: the deep recursion inside the
// metamethod or callback moves it while the instruction that made the call still has operands to
// read or a result to store.
TEST_F(SquirrelSafetyTest, CallsThatMoveTheStackKeepTheirOperandsAndResults) {
    struct Case {
        const char *what;
        const char *body;
        const char *expected;
    };
    const Case cases[] = {
        {"_add", "local t = delegate { function _add(o) { return ::deep(o) } } : {}\nreturn (t + 5) + \",\" + (t + 6)",
         "5,6"},
        {"_add failing", "local t = delegate { function _add(o) { ::deep(5); throw 1 } } : {}\n"
                         "try { t + 1 } catch (e) { return e }",
         "arith op + on between 'table' and 'integer'"},
        {"_cmp", "local t = delegate { function _cmp(o) { return ::deep(-1) } } : {}\nlocal u = {}\nreturn (t < u) + \",\" + (t > u)",
         "true,false"},
        {"_tostring", "local t = delegate { function _tostring() { return \"t\" + ::deep(3) } } : {}\n"
                      "return t + \"|\" + (\"s\" + t) + \"|\" + t.tostring()",
         "t3|st3|t3"},
        {"_typeof", "local t = delegate { function _typeof() { return \"k\" + ::deep(2) } } : {}\nreturn typeof t", "k2"},
        {"_unm", "local t = delegate { function _unm() { return ::deep(9) } } : {}\nreturn -t", "9"},
        {"_unm failing", "local t = delegate { function _unm() { ::deep(1); throw 1 } } : {}\n"
                         "try { -t } catch (e) { return e }",
         "attempt to negate a table"},
        {"_get", "local t = delegate { function _get(k) { return k + ::deep(1) } } : {}\nreturn t.a + t[\"b\"]", "a1b1"},
        {"_set", "::seen <- []\nlocal t = delegate { function _set(k, v) { ::seen.append(k + v + ::deep(0)) } } : {}\n"
                 "local r = (t.x = 4)\nreturn ::seen[0] + \",\" + r",
         "x40,4"},
        {"_newslot", "::seen <- []\nlocal t = delegate { function _newslot(k, v) { ::seen.append(k + v + ::deep(0)) } } : {}\n"
                     "t.y <- 8\nreturn ::seen[0]",
         "y80"},
        {"_delslot", "local t = delegate { function _delslot(k) { ::deep(0) } } : { z = 1 }\ndelete t.z\nreturn t.len()", "1"},
        {"_call", "local t = delegate { function _call(self, a, b) { return a * 10 + b + ::deep(0) } } : {}\nreturn t(3, 4)",
         "34"},
        {"_nexti", "class C { function _nexti(i) { local n = i == null ? 0 : i + 1; return n < 3 ? n + ::deep(0) : null }\n"
                   "  function _get(i) { return i * 2 } }\n"
                   "local s = \"\"\nforeach (k, v in C()) s += k + \":\" + v + \" \"\nreturn s",
         "0:0 1:2 2:4 "},
        {"_cloned", "::seen <- []\nlocal t = delegate { function _cloned(o) { ::seen.append(::deep(6)) } } : { a = 1 }\n"
                    "local c = clone t\nreturn c.a + \",\" + ::seen[0]",
         "1,6"},
        {"_inherited", "::seen <- []\nclass A { function _inherited(attr) { ::seen.append(::deep(2)) } }\n"
                       "class B extends A { v = 3 }\nreturn B().v + \",\" + ::seen[0]",
         "3,2"},
        {"constructor", "class P { x = 0; y = 0; constructor(a, b) { x = a + ::deep(0); y = b } }\n"
                        "local p = P(1, 2)\nreturn p.x + \",\" + p.y",
         "1,2"},
        {"native calling back", "local a = [3, 1, 2]\na.sort(function(x, y) { return ::deep(x - y) })\n"
                                "return a[0] + \",\" + a[1] + \",\" + a[2]",
         "1,2,3"},
        {"native call", "function f(a, b) { return a - b + ::deep(0) }\nreturn f.acall([null, 9, 4]) + f.call(null, 2, 1)",
         "6"},
        {"generator", "function g() { yield ::deep(1); yield ::deep(2) }\nlocal s = 0\nforeach (v in g()) s += v\nreturn s", "3"},
    };
    for (const Case &c : cases) {
        // deep recurses 20000 levels by default and returns r unchanged; storing into v first
        // keeps each call from being a tail call, so every level holds a frame. For "_add", t + 5
        // calls _add(5), which returns deep(5) = 5.
        const std::string script = std::string("function deep(r, n = 20000) { if (n == 0) return r; local v = deep(r, n - 1); return v }\n"
                                               "function body() {\n") +
                                   c.body + "\n}\nreturn newthread(body).call()";
        // body runs inside newthread, so the deep recursion grows a small fresh stack.
        EXPECT_EQ(Run(script), std::string("ok:") + c.expected) << c.what;
    }
}

TEST_F(SquirrelSafetyTest, DeepNestingIsACompileError) {
    std::string parens(20000, '(');
    // 20000 opening parentheses make the compiler fail, and Run prefixes "compile:".
    EXPECT_EQ(Run("return " + parens + "1"), "compile:nesting too deep");
    // Compiled through compilestring, the same limit becomes a catchable script error; 20000 open
    // braces hit it as well.
    EXPECT_EQ(Run("local s = \"\"\nfor (local i = 0; i < 20000; i++) s += \"(\"\n"
                  "try { compilestring(\"return \" + s + \"1\") } catch (e) { return e }"),
              "ok:nesting too deep");
    EXPECT_EQ(Run("local s = \"\"\nfor (local i = 0; i < 20000; i++) s += \"{\"\n"
                  "try { compilestring(s) } catch (e) { return e }"),
              "ok:nesting too deep");
    std::string negations;
    for (int i = 0; i < 100; i++) negations += "- ";
    // 100 unary minuses, an even count, give back 1, so ordinary depths stay within the limit.
    EXPECT_EQ(Run("return " + negations + "1"), "ok:1");
    EXPECT_EQ(Run("return " + std::string(100, '(') + "2" + std::string(100, ')')), "ok:2");
}

// The size operand of NEWTABLE and NEWARRAY is raised to 0x7fffffff after compiling; the loaded
// code must still run and give the right value.
TEST_F(SquirrelSafetyTest, SizeHintsOfPatchedBytecodeAreOnlyHints) {
    EXPECT_EQ(RunPatched("local t = {a = 1}\nreturn t.a", {},
                         [](std::vector<SQInstruction> &c) { FindOp(c, _OP_NEWTABLE)._arg1 = 0x7fffffff; }),
              "ok:1");
    EXPECT_EQ(RunPatched("local a = [4]\nreturn a[0]", {},
                         [](std::vector<SQInstruction> &c) { FindOp(c, _OP_NEWARRAY)._arg1 = 0x7fffffff; }),
              "ok:4");
}

// Operands are patched to point at the wrong kind of value. The first two cases end as uncaught VM
// errors, hence no "ok:"; the third patches f at path {0} so it returns with its trap still
// pushed, yet the caller's later "late" is caught by the caller's own trap.
TEST_F(SquirrelSafetyTest, PatchedBytecodeWithWrongOperandKindsFailsCleanly) {
    // APPENDARRAY aimed at the register of an integer local.
    EXPECT_EQ(RunPatched("local n = 5\nlocal a = [n]\nreturn a", {},
                         [](std::vector<SQInstruction> &c) { FindOp(c, _OP_APPENDARRAY)._arg0 = 1; }),
              "internal vm error, appending to a integer");
    // POPTRAP with no trap pushed.
    EXPECT_EQ(RunPatched("local x = 1\nlocal y = 2\nreturn x", {},
                         [](std::vector<SQInstruction> &c) {
                             // The first LOADINT, the one loading x, is the instruction replaced.
                             SQInstruction &i = FindOp(c, _OP_LOADINT);
                             // POPTRAP with 1 in its first operand and no try block open, so there
                             // is no trap to pop.
                             i = SQInstruction(_OP_POPTRAP, 1);
                         }),
              "internal vm error, popping a trap that was not pushed");
    // A function that returns with its trap still pushed: the caller's own trap catches later.
    EXPECT_EQ(RunPatched("function f() { try { return 1 } catch (e) { return 2 } }\n"
                         "try { f(); throw \"late\" } catch (e) { return e }",
                         {0},
                         [](std::vector<SQInstruction> &c) { FindOp(c, _OP_POPTRAP) = SQInstruction(_OP_LINE, 0, 1); }),
              "ok:late");
}

}  // namespace
