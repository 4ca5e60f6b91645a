// Virtual machine entry points seen from the host: calls, suspend/wakeup, error handler per
// interpreter entry, exceptions through natives, generators, debug information and hook.
#include <gtest/gtest.h>
#include <sqcallstack.h>
#include <sqindexerror.h>
#include <squirrel.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text the scripts print through CapturePrint; it accumulates for the whole test, and SetUp
// empties it.
std::string g_out;

// Formats the print arguments into a 1024-byte buffer, so one longer print is cut to 1023
// characters before it is appended to g_out.
void CapturePrint(HSQUIRRELVM, const SQChar *fmt, ...) {
    char buf[1024];
    va_list vl;
    va_start(vl, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, vl);
    va_end(vl);
    g_out += buf;
}

// Each error value the handler received, in order; a value that is not a string is recorded as
// "<non-string>".
std::vector<std::string> g_handled;

// Reads the error from stack slot 2 and returns 0, so the handler pushes no result.
SQInteger RecordingErrorHandler(HSQUIRRELVM v) {
    const SQChar *s = nullptr;
    g_handled.push_back(SQ_SUCCEEDED(sq_getstring(v, 2, &s)) ? s : "<non-string>");
    return 0;
}

// Each test gets a fresh VM whose print output lands in g_out and whose uncaught errors are
// recorded in g_handled.
class SquirrelVmTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_out.clear();
        g_handled.clear();
        // 1024 is the initial stack size of the new VM.
        v = sq_open(1024);
        sq_setprintfunc(v, CapturePrint);
        sq_newclosure(v, RecordingErrorHandler, 0);
        // sq_seterrorhandler takes the closure just pushed from the top of the stack, so the push
        // must come first.
        sq_seterrorhandler(v);
    }
    void TearDown() override { sq_close(v); }

    // Compiles and runs src with the root table as `this`; leaves the stack as it was.
    SQRESULT Run(const std::string &src, bool raise = true) {
        // The top is saved so that, after a normal finish or an error, the stack is cut back to
        // it.
        SQInteger top = sq_gettop(v);
        // A compile failure returns before anything is pushed; the final SQTrue makes compile
        // errors go to the error handler.
        if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), "test", SQTrue))) {
            return SQ_ERROR;
        }
        sq_pushroottable(v);
        // One parameter, the root table as `this`; the result is dropped, and raise decides
        // whether a runtime error reaches the error handler.
        SQRESULT r = sq_call(v, 1, SQFalse, raise ? SQTrue : SQFalse);
        // A suspended script still owns its frames on the stack, which sq_wakeupvm needs, so the
        // stack is left alone in that state.
        if (sq_getvmstate(v) != SQ_VMSTATE_SUSPENDED) sq_settop(v, top);
        return r;
    }
    // Compiles src and pushes the main closure.
    bool Compile(const std::string &src, const char *name = "test") {
        // On success the main closure is left on top; the caller pushes `this` and calls it.
        return SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), name, SQTrue));
    }
    // Pushes the last error, reads it as text and pops it, so the stack is unchanged.
    std::string LastError() {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        return r;
    }
    // Adds a native closure to the root table under name; the name set on the closure is what
    // stack information reports for its frame.
    void RegisterGlobal(const char *name, SQFUNCTION f) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        sq_setnativeclosurename(v, -1, name);
        // With root, name and closure on the stack, -3 is the root table, and the call pops the
        // name and closure; the root is popped next.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
    HSQUIRRELVM v = nullptr;
};

TEST_F(SquirrelVmTest, SuspendedMainScriptResumesWithWakeupValue) {
    // suspend(5) hands control back to the host, so Run returns success with only "a" printed.
    ASSERT_TRUE(SQ_SUCCEEDED(Run("print(\"a\"); local x = suspend(5); print(\"b\" + x); return 7")));
    EXPECT_EQ(g_out, "a");
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
    sq_pushinteger(v, 42);
    // The flags take the pushed 42 as suspend's result, keep the script's return value on the
    // stack, and raise errors without throwing one at the suspension point, so x is 42 and 7 ends
    // up on top.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQTrue, SQTrue, SQFalse)));
    EXPECT_EQ(g_out, "ab42");
    SQInteger ret = 0;
    sq_getinteger(v, -1, &ret);
    EXPECT_EQ(ret, 7);
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    // Waking a VM that is idle fails.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse)));
}

TEST_F(SquirrelVmTest, WakeupCanThrowAtTheSuspensionPoint) {
    ASSERT_TRUE(SQ_SUCCEEDED(Run("try { suspend(1) } catch (e) { print(\"caught \" + e) }")));
    // sq_throwerror only sets the last error; the final SQTrue of the wakeup raises it where
    // suspend stopped, inside the script's try.
    sq_throwerror(v, "stop");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQFalse, SQFalse, SQTrue, SQTrue)));
    EXPECT_EQ(g_out, "caught stop");
}

// The handler runs when an error leaves an interpreter entry with no try catching it inside that
// entry; pcall errors never reach it.
TEST_F(SquirrelVmTest, ErrorHandlerRunsOncePerEntryWithoutTry) {
    struct Case {
        const char *src;
        std::vector<std::string> handled;
    };
    const Case cases[] = {
        {"throw \"x\"", {"x"}},
        {"try { throw \"x\" } catch (e) {}", {}},
        {"function f() { throw \"y\" } try { f() } catch (e) {}", {}},
        // A try outside the entry made by call() does not stop the handler of that entry.
        {"function f() { throw \"z\" } try { f.call(this) } catch (e) {}", {"z"}},
        {"function f() { throw \"w\" } try { f.pcall(this) } catch (e) {}", {}},
    };
    for (const Case &c : cases) {
        g_handled.clear();
        Run(c.src);
        EXPECT_EQ(g_handled, c.handled) << c.src;
    }
    g_handled.clear();
    // With raise false the handler stays quiet, yet the error is still the VM's last error.
    EXPECT_TRUE(SQ_FAILED(Run("throw \"quiet\"", false)));
    EXPECT_TRUE(g_handled.empty());
    EXPECT_EQ(LastError(), "quiet");
}

// What the handler learns of a missing key: the key, and whether the value looked into is the root
// table's "expected" (compared as scripts compare).
std::vector<std::string> g_indexErrors;

// sq_getindexerror pushes the missing key and the value looked into; the key is read at -2 and the
// value's type at -1.
std::string DescribeIndexError(HSQUIRRELVM v, SQInteger errorIndex) {
    const SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_getindexerror(v, errorIndex))) return "none";
    const SQChar *key = nullptr;
    const std::string keyText = SQ_SUCCEEDED(sq_getstring(v, -2, &key)) ? key : "<no key>";
    const SQObjectType looked = sq_gettype(v, -1);
    sq_pushroottable(v);
    sq_pushstring(v, "expected", -1);
    // After rawget and removing the root, the value looked into and root's "expected" are the top
    // two slots, which sq_cmp compares.
    sq_rawget(v, -2);
    sq_remove(v, -2);
    // Types are compared first, so sq_cmp only runs on two values of the same type.
    const bool same = looked == sq_gettype(v, -1) && sq_cmp(v) == 0;
    // Resetting to the saved top drops everything pushed here, whatever the comparison did.
    sq_settop(v, top);
    // A null value means the value looked into no longer exists, which is checked before the
    // comparison result.
    if (looked == OT_NULL) return keyText + " in null";
    return keyText + (same ? " in expected" : " in another");
}

SQInteger IndexErrorHandler(HSQUIRRELVM v) {
    g_indexErrors.push_back(DescribeIndexError(v, 2));
    return 0;
}

TEST_F(SquirrelVmTest, IndexErrorNamesTheValueLookedInto) {
    // Replaces the recording handler for this test only.
    sq_newclosure(v, IndexErrorHandler, 0);
    sq_seterrorhandler(v);
    // Probe is defined by a separate Run so that every case finds it in the root table.
    ASSERT_TRUE(SQ_SUCCEEDED(Run("class Probe { function create() {} }")));
    struct Case {
        const char *src;
        const char *seen;
    };
    const Case cases[] = {
        {"::expected <- Probe(); ::expected.craete()", "craete in expected"},
        {"::expected <- Probe(); local f = ::expected.craete", "craete in expected"},
        {"::expected <- Probe(); ::expected.made = 1", "made in expected"},
        {"::expected <- Probe; Probe.craete()", "craete in expected"},
        {"::expected <- { name = 1 }\n::expected.nmae", "nmae in expected"},
        {"::expected <- 3; (3).craete()", "craete in expected"},
        {"::expected <- Probe(); local key = \"dyn\"; ::expected[key]", "dyn in expected"},
        // The key is named only when it is a string.
        {"::expected <- [1]; ::expected[5]", "<no key> in expected"},
        // Raised in a coroutine, reported where the error arrives.
        {"::expected <- Probe(); newthread(function() { ::expected.craete() }).call()", "craete in expected"},
        // Another error after a caught one is not an index error.
        {"::expected <- Probe(); try { ::expected.craete() } catch (e) {} throw \"other\"", "none"},
        {"::expected <- Probe(); throw \"the index 'x' does not exist\"", "none"},
    };
    for (const Case &c : cases) {
        g_indexErrors.clear();
        Run(c.src);
        // Each case must produce exactly one handler call with exactly this description.
        EXPECT_EQ(g_indexErrors, std::vector<std::string>{c.seen}) << c.src;
    }
}

TEST_F(SquirrelVmTest, IndexErrorHoldsTheValueLookedIntoWeakly) {
    // The caught error is stored in the root table so the host can inspect it after the script has
    // finished.
    ASSERT_TRUE(SQ_SUCCEEDED(Run("class Probe {} try { Probe().craete() } catch (e) { ::caught <- e }")));
    sq_pushroottable(v);
    sq_pushstring(v, "caught", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2)));
    // The error value sits on top, so -1 is the slot handed to sq_getindexerror.
    EXPECT_EQ(DescribeIndexError(v, -1), "craete in null"); // the instance died with its expression
    // Pops the root table and the caught value.
    sq_pop(v, 2);
}

TEST_F(SquirrelVmTest, NotifyAllExceptionsReportsCaughtOnes) {
    // With this set, the handler also sees errors that a try then catches.
    sq_notifyallexceptions(v, SQTrue);
    Run("try { throw \"seen\" } catch (e) {}");
    EXPECT_EQ(g_handled, std::vector<std::string>{"seen"});
}

// Slot 2 is the script function passed in; slot 1 is `this`.
SQInteger CallBack(HSQUIRRELVM v) {
    // Calls the function given as argument; its error travels back through this native.
    sq_push(v, 2);
    sq_pushroottable(v);
    // The error handler is not raised here, and returning SQ_ERROR passes the callee's error on to
    // the script that called callback.
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) return SQ_ERROR;
    // Returning 1 hands back the callee's result, which sq_call left on top.
    return 1;
}

TEST_F(SquirrelVmTest, ExceptionsCrossNativeCalls) {
    RegisterGlobal("callback", CallBack);
    ASSERT_TRUE(SQ_SUCCEEDED(Run(
        "local r = callback(function() { return 3 }); print(r);"
        "try { callback(function() { throw \"inner\" }) } catch (e) { print(\" \" + e) }")));
    EXPECT_EQ(g_out, "3 inner");
}

// Lists every frame from level 0, the native itself, to the outermost, then the first two locals
// of its caller at level 1.
SQInteger Where(HSQUIRRELVM v) {
    SQStackInfos si;
    std::string r;
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
        r += std::string(si.funcname ? si.funcname : "NULL") + "@" + si.source + ":" + std::to_string(si.line) + " ";
    }
    // sq_getlocal pushes the local's value when it finds one, so each found name is followed by a
    // pop.
    const SQChar *name = sq_getlocal(v, 1, 0);
    r += name ? name : "none";
    if (name) sq_pop(v, 1);
    name = sq_getlocal(v, 1, 1);
    if (name) {
        SQInteger n = 0;
        sq_getinteger(v, -1, &n);
        r += std::string(" ") + name + "=" + std::to_string(n);
        sq_pop(v, 1);
    }
    sq_pushstring(v, r.c_str(), -1);
    return 1;
}

TEST_F(SquirrelVmTest, StackInfosAndLocalsOfScriptFrames) {
    RegisterGlobal("where", Where);
    ASSERT_TRUE(SQ_SUCCEEDED(Run("function probe(a) {\n  local b = a + 1\n  print(where())\n}\nprobe(4)\n")));
    EXPECT_EQ(g_out, "where@NATIVE:-1 probe@test:3 main@test:5 b a=4");  // debug-record order
}

// Each frame's locals named by index and by the one-pass walk, "|" between frames, then the frame count.
SQInteger LocalsBothWays(HSQUIRRELVM v) {
    std::string byIndex, byWalk;
    // Four levels go past the three frames in use; a missing level adds no names, only "|".
    for (SQUnsignedInteger level = 0; level < 4; level++) {
        // Each found local pushes its value, and the loop's step pops it before asking for the
        // next index.
        for (SQUnsignedInteger idx = 0; const SQChar *name = sq_getlocal(v, level, idx); idx++, sq_pop(v, 1))
            byIndex += std::string(name) + " ";
        // The cursor keeps the walk's position between calls, and each name's value is popped like
        // above.
        for (SQUnsignedInteger cursor = 0; const SQChar *name = sq_nextlocal(v, level, &cursor); sq_pop(v, 1))
            byWalk += std::string(name) + " ";
        byIndex += "|";
        byWalk += "|";
    }
    SQInteger levels = 0;
    // Counts the levels that sq_stackinfos knows, to compare with sq_getcallstacksize.
    for (SQStackInfos si; SQ_SUCCEEDED(sq_stackinfos(v, levels, &si));) levels++;
    // When both listings agree only one is printed, followed by " same walk ".
    const std::string r = byIndex + (byWalk == byIndex ? " same walk " : " walk " + byWalk) +
                          std::to_string(levels) + " " + std::to_string(sq_getcallstacksize(v));
    sq_pushstring(v, r.c_str(), -1);
    return 1;
}

// A frame's free variables come first, then the records live where it stands: ended scopes are left out.
TEST_F(SquirrelVmTest, TheOnePassWalkMeetsTheLocalsSqGetlocalNumbers) {
    RegisterGlobal("locals", LocalsBothWays);
    ASSERT_TRUE(SQ_SUCCEEDED(Run("local k = 10\n"
                                 "function probe(a) : (k) {\n"
                                 "  local b = a + 1\n"
                                 "  { local ended = 2 }\n"
                                 "  for (local i = 0; i < 1; i++) { local inner = i; print(locals()) }\n"
                                 "}\n"
                                 "probe(4)\n")));
    // Level 0, the native, has no locals; probe lists k, then inner, i, b, a and this, without
    // ended; main lists k and this; level 3 is empty; three levels in all.
    EXPECT_EQ(g_out, "|k inner i b a this |k this || same walk 3 3");
}

TEST_F(SquirrelVmTest, GeneratorResumedFromHost) {
    ASSERT_TRUE(Compile("function g() { yield 1; yield 2; return 3 } return g()"));
    sq_pushroottable(v);
    // Running the main closure with a return value leaves the generator g() on top.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    std::vector<SQInteger> got;
    for (int i = 0; i < 3; i++) {
        // Each resume pushes the next yielded or returned value: 1, 2, then 3; popping it puts the
        // generator back on top.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse)));
        SQInteger n = 0;
        sq_getinteger(v, -1, &n);
        got.push_back(n);
        sq_pop(v, 1);
    }
    EXPECT_EQ(got, (std::vector<SQInteger>{1, 2, 3}));
    // A fourth resume fails because the generator has returned.
    EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
    EXPECT_EQ(LastError(), "resuming dead generator");
    sq_pushinteger(v, 1);
    // With an integer on top there is no generator to resume.
    EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
    EXPECT_EQ(LastError(), "only generators can be resumed");
}

// One entry per hook call: the event letter, function name and line, then a space.
std::string g_hook;

// Slot 2 holds the event type, slot 4 the line and slot 5 the function name; a missing name shows
// as "?".
SQInteger DebugHook(HSQUIRRELVM v) {
    SQInteger type = 0, line = 0;
    sq_getinteger(v, 2, &type);
    sq_getinteger(v, 4, &line);
    const SQChar *fn = nullptr;
    if (SQ_FAILED(sq_getstring(v, 5, &fn))) fn = "?";
    // The event type is a character code, so "c", "l" and "r" appear in the text, as in "cf2 ".
    g_hook += static_cast<char>(type) + std::string(fn) + std::to_string(line) + " ";
    return 0;
}

TEST_F(SquirrelVmTest, DebugHookSeesCallsLinesAndReturns) {
    // Debug information is switched on before Run compiles the script, so line events are
    // produced.
    sq_enabledebuginfo(v, SQTrue);
    sq_newclosure(v, DebugHook, 0);
    sq_setdebughook(v);
    ASSERT_TRUE(SQ_SUCCEEDED(Run("function f() {\n  return 1\n}\nf()\n")));
    // The call event reports the line of the first instruction (the merged LINE of line 2).
    EXPECT_EQ(g_hook, "cmain1 lmain1 lmain4 cf2 lf2 rf2 lmain5 rmain5 ");
}

// a and b refer to each other, so after both locals are nulled only the cycle holds them:
// collectgarbage frees both and reports 2, and the weak reference then yields null.
TEST_F(SquirrelVmTest, CycleCollectionFromScript) {
    ASSERT_TRUE(SQ_SUCCEEDED(Run(
        "local a = {}, b = {}\n a.b <- b; b.a <- a; local w = a.weakref(); a = null; b = null;"
        "print(collectgarbage() + \" \" + (w.ref() == null))")));
    EXPECT_EQ(g_out, "2 true");
}

TEST_F(SquirrelVmTest, CollectorCountsEachCycleKind) {
    struct Case {
        // collectgarbage after mk() returns reports how many objects the cycle held.
        const char *makeCycle;  // body of a function whose locals form an unreachable cycle
        const char *count;
    };
    const Case cases[] = {
        {"local a = []; a.append(a)", "1"},
        {"local x = Node(); x.n = x", "1"},
        {"local t = {}\n t.f <- function() : (t) { return t }", "2"},
        {"local a = {}, b = []\n a.b <- b; b.append(a); local keep = {}", "2"},
    };
    ASSERT_TRUE(SQ_SUCCEEDED(Run("class Node { n = null }")));
    for (const Case &c : cases) {
        g_out.clear();
        std::string src = std::string("function mk() {\n") + c.makeCycle + "\n}\nmk()\nprint(collectgarbage())";
        ASSERT_TRUE(SQ_SUCCEEDED(Run(src))) << c.makeCycle;
        EXPECT_EQ(g_out, c.count) << c.makeCycle;
    }
}

TEST_F(SquirrelVmTest, NativeNestingLimit) {
    // The host call is one level; each step through call() adds two (the native and its entry).
    ASSERT_TRUE(SQ_SUCCEEDED(Run("function nat(n) { if (n == 0) return 0; return nat.call(this, n - 1) }")));
    EXPECT_TRUE(SQ_SUCCEEDED(Run("nat(49)", false))) << LastError();
    EXPECT_TRUE(SQ_FAILED(Run("nat(50)", false)));
    EXPECT_EQ(LastError(), "Native stack overflow");
    // Script-to-script recursion is not limited by it.
    EXPECT_TRUE(SQ_SUCCEEDED(Run("function rec(n) { return n == 0 ? 0 : 1 + rec(n - 1) }\nrec(5000)", false)));
}

// Each script fails at run time with raise false, so only the last error's text is checked.
TEST_F(SquirrelVmTest, RuntimeErrorTexts) {
    struct Case {
        const char *src;
        const char *error;
    };
    const Case cases[] = {
        {"local t = {}\nreturn t.nope", "the index 'nope' does not exist"},
        {"return 1 / 0", "division by zero"},
        {"return 1 % 0", "modulo by zero"},
        {"return {} + 1", "arith op + on between 'table' and 'integer'"},
        {"return 1.5 | 1", "bitwise op between 'float' and 'integer'"},
        {"return ~1.0", "attempt to perform a bitwise op on a float"},
        {"return -\"s\"", "attempt to negate a string"},
        {"return \"a\" < 1", "comparsion between 'a' and '1'"},
        {"return true < 1", "comparsion between 'bool' and '1'"},
        {"local x = 1; x()", "attempt to call 'integer'"},
        {"local a = [1]; return a[5]", "the index '5' does not exist"},
        {"foreach (x in 5) {}", "cannot iterate integer"},
        {"return 1 instanceof 2", "cannot apply instanceof between a integer and a integer"},
        {"return clone 1", "cloning a integer"},
        {"class A {} A.x <- 1; A(); A.y <- 2", "trying to modify a class that has already been instantiated"},
        {"class A {} local a = A(); a.x <- 1", "class instances do not support the new slot operator"},
        {"class A extends 1 {}", "trying to inherit from a integer"},
        {"local t = {}\nt[null] <- 1", "null cannot be used as index"},
        {"local a = []; return a.parent", "the array type doesn't have a parent slot"},
        {"local g = (function() { yield 1 })(); return g()", "attempt to call 'generator'"},
        {"local x = 1; resume x", "trying to resume a 'integer',only genenerator can be resumed"},
        {"local t = {}\ndelete t.q", "the index 'q' does not exist"},
        {"local f = 2.5\nreturn f.x", "the index 'x' does not exist"},
        {"local t = {}\nreturn t[2.5]", "the index '2.5' does not exist"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(SQ_FAILED(Run(c.src, false))) << c.src;
        EXPECT_EQ(LastError(), c.error) << c.src;
    }
}

}  // namespace

namespace {

TEST_F(SquirrelVmTest, ClosureInfoFreeVariablesAndBoundEnvironment) {
    // The inner function adds this.tag, the free variable k and its parameters a and b.
    ASSERT_TRUE(Compile("local k = 5\nreturn function(a, b) : (k) { return this.tag + k + a + b }"));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    SQUnsignedInteger nparams = 0, nfree = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &nparams, &nfree)));
    // Three parameters: `this` as well as a and b.
    EXPECT_EQ(nparams, 3u);
    EXPECT_EQ(nfree, 1u);
    // sq_getfreevariable pushes the value of k, which is popped after the name check.
    const SQChar *name = sq_getfreevariable(v, -1, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "k");
    sq_pop(v, 1);
    EXPECT_EQ(sq_getfreevariable(v, -1, 1), nullptr);
    sq_pushinteger(v, 100);
    // k becomes 100 for every later call of this closure.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setfreevariable(v, -2, 0)));
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_setfreevariable(v, -2, 3)));
    EXPECT_EQ(LastError(), "invalid free var index");
    // Brings the closure back to the top before the environment is built.
    sq_pop(v, 1);

    sq_newtable(v);
    sq_pushstring(v, "tag", -1);
    sq_pushinteger(v, 1000);
    sq_newslot(v, -3, SQFalse);
    sq_push(v, -1);  // the environment is held weakly: keep the table alive
    // The closure is at -3 under the table and its copy.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_bindenv(v, -3)));  // the table on top is replaced by the bound copy
    sq_pushroottable(v);  // ignored: the environment replaces `this`
    sq_pushinteger(v, 20);
    sq_pushinteger(v, 3);
    // 1000 from the bound table's tag, 100 from k, 20 and 3: 1123.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) << LastError();
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    EXPECT_EQ(r, 1123);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_bindenv(v, -1)));
    EXPECT_EQ(LastError(), "the target is not a closure");
}

// Describes levels 0 to 2; a level with no script function reads "fail".
SQInteger FunctionInfo(HSQUIRRELVM v) {
    SQFunctionInfo fi;
    std::string r;
    for (SQInteger level = 0; level < 3; level++) {
        if (SQ_SUCCEEDED(sq_getfunctioninfo(v, level, &fi))) r += std::string(fi.name) + "/" + fi.source + " ";
        else r += "fail ";
    }
    sq_pushstring(v, r.c_str(), -1);
    return 1;
}

TEST_F(SquirrelVmTest, FunctionInfoNamesScriptFramesOnly) {
    RegisterGlobal("info", FunctionInfo);
    ASSERT_TRUE(SQ_SUCCEEDED(Run("local anon = function() { return info() }\nprint(anon())")));
    // Level 0 is the native and fails; the anonymous function reports "unknown" as its name and
    // source; level 2 is main in "test".
    EXPECT_EQ(g_out, "fail unknown/unknown main/test ");
}

TEST_F(SquirrelVmTest, NextIteratesInstancesThroughNexti) {
    ASSERT_TRUE(Compile(
        "class R { function _nexti(k) { if (k == null) return 0; if (k < 2) return k + 1; return null }\n"
        "function _get(k) { return k * 10 } }\nreturn R()"));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) << LastError();
    std::string seen;
    // A null key starts iteration from the beginning.
    sq_pushnull(v);
    // For an instance, sq_next takes keys from _nexti and values from _get, pushing the key and
    // the value; the loop stops when _nexti returns null.
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        SQInteger k = 0, val = 0;
        sq_getinteger(v, -2, &k);
        sq_getinteger(v, -1, &val);
        seen += std::to_string(k) + "=" + std::to_string(val) + " ";
        // Pops the key and value, leaving the instance and the iteration state for the next call.
        sq_pop(v, 2);
    }
    EXPECT_EQ(seen, "0=0 1=10 2=20 ");
}

}  // namespace
