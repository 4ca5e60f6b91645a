// The script host: the main script's run states, files run by Import, error reports, the
// precompiled form, registrations across resets.
#include "ScriptHostFixture.h"

#include "core/CFile.h"
#include "script/ScriptStateFile.h"
#include "script/SqPlus.h"
#include "support/HostileStateFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <vector>

using namespace Orvane;
using OrvaneTest::ScriptHostFixture;

namespace
{

// The empty subclass gives these tests their own suite name; startHost, writeFile, output, eval,
// runSnippet, host and app all come from ScriptHostFixture.
class ScriptHost : public ScriptHostFixture
{
};

// Shared by the registration callbacks below, which append to it so a test can check both the
// order and the number of calls. It lives across tests, so the test that reads it clears it first.
std::vector<std::string> registrationLog;
// This is registered twice in the reset test, so its entries show whether a duplicate registration
// runs again after a reset.
void registerFirst(HSQUIRRELVM) { registrationLog.push_back("first"); }
void registerSecond(HSQUIRRELVM) { registrationLog.push_back("second"); }
// This is installed as the after-init hook; after a reset its "hook" entry must come before every
// registration's entry.
void afterInit(HSQUIRRELVM) { registrationLog.push_back("hook"); }

} // namespace

TEST_F(ScriptHost, MainScriptPrintsSuspendsIsWokenAndEnds)
{
    // The script suspends twice, once as suspend and once as Suspend. The local kept must keep its
    // value of 7 across both suspensions.
    writeFile("media/script/main.nut", "print(\"a \")\n"
                                       "local kept = 7\n"
                                       "suspend()\n"
                                       "print(\"b\" + kept + \" \")\n"
                                       "Suspend()\n"
                                       "print(\"c\" + kept)\n");
    CSquirrel& squirrel = startHost();
    // Before the first update the run state is -1.
    EXPECT_EQ(squirrel.getRunState(), -1);
    // Each update resumes the script up to its next suspension. It returns 2 while the script is
    // suspended and 0 once it has ended, so the first call prints only "a ".
    EXPECT_EQ(squirrel.update(), 2);
    EXPECT_EQ(output, "a ");
    EXPECT_EQ(squirrel.update(), 2);
    EXPECT_EQ(output, "a b7 ");
    EXPECT_EQ(squirrel.update(), 0);
    EXPECT_EQ(output, "a b7 c7");
    // After the script has ended, a further update returns 0, runs nothing and prints nothing.
    EXPECT_EQ(squirrel.update(), 0); // nothing runs once finished
    EXPECT_EQ(output, "a b7 c7");
    EXPECT_EQ(CSquirrel::getErrorText(), "");
    // The root table is still at the bottom of the machine's stack.
    HSQUIRRELVM vm = squirrel.getVM();
    // The root table sits at stack slot 1. The test compares the table pointer held there with the
    // one pushed by sq_pushroottable, then pops the pushed copy so the stack stays as it was.
    ASSERT_GE(sq_gettop(vm), 1);
    HSQOBJECT bottom, root;
    sq_getstackobj(vm, 1, &bottom);
    sq_pushroottable(vm);
    sq_getstackobj(vm, -1, &root);
    sq_poptop(vm);
    EXPECT_EQ(bottom._unVal.pTable, root._unVal.pTable);
}

TEST_F(ScriptHost, MissingMainScriptEndsWithoutError)
{
    // No main.nut is written here, and a missing main script counts as a finished run with no
    // error text.
    CSquirrel& squirrel = startHost();
    EXPECT_EQ(squirrel.update(), 0);
    EXPECT_EQ(CSquirrel::getErrorText(), "");
}

TEST_F(ScriptHost, RuntimeErrorInAnImportedFileFailsTheNextUpdate)
{
    // Import returns 0 for bad.nut even though that file throws, and -1 for none.nut, which does
    // not exist; the output "0 -1 " shows both values. The update still returns -1 because an
    // error report was recorded.
    writeFile("media/script/main.nut", "print(Import(\"bad.nut\") + \" \")\n"
                                       "print(Import(\"none.nut\") + \" \")\n"
                                       "suspend()\n");
    writeFile("media/script/bad.nut", "local value = 5\n"
                                      "throw \"broken\"\n");
    CSquirrel& squirrel = startHost();
    EXPECT_EQ(squirrel.update(), -1);
    EXPECT_EQ(output, "0 -1 "); // the importing script went on
    const std::string& text = CSquirrel::getErrorText();
    // The report begins with the thrown string, still contains the separate report naming bad.nut,
    // and lists the imported file's local value as 5.
    EXPECT_EQ(text.find("エラーの詳細：broken"), 0u) << text;
    EXPECT_NE(text.find("エラーの詳細：bad.nut"), std::string::npos) << text; // the second report
    EXPECT_NE(text.find("\n[value] 5"), std::string::npos) << text;
}

TEST_F(ScriptHost, CompileErrorReport)
{
    writeFile("media/script/main.nut", "local a = 1\nlocal b = 2\nlocal c = ) + 3\n");
    CSquirrel& squirrel = startHost();
    EXPECT_EQ(squirrel.update(), -1);
    EXPECT_EQ(CSquirrel::getErrorText(), "\nスクリプトのコンパイルに失敗しました"
                                         "\nmedia/script/main.nut 3行、12文字目 : error expression expected");
}

TEST_F(ScriptHost, RuntimeErrorReportLayout)
{
    // Locals of several kinds are declared here so the report shows how each is printed: a float
    // as 0.1, a quoted string, NULL, true, ARRAY and TABLE.
    writeFile("media/script/main.nut", "function fail(n) {\n"
                                       "  local ratio = 0.1\n"
                                       "  local name = \"x\"\n"
                                       "  local nothing = null\n"
                                       "  local flag = true\n"
                                       "  local list = [1]\n"
                                       "  return n.missing\n"
                                       "}\n"
                                       "fail(3)\n");
    CSquirrel& squirrel = startHost();
    EXPECT_EQ(squirrel.update(), -1);
    // Frames are listed innermost first, each with its file, its function name and its line.
    // LOCALS then lists each frame's locals, newest declaration first, followed by the parameters
    // and this; the last [this] TABLE belongs to the main frame.
    EXPECT_EQ(CSquirrel::getErrorText(), "エラーの詳細：the index 'missing' does not exist"
                                         "\nスクリプトファイル：media/script/main.nut\nfunction名：fail 7行目"
                                         "\nスクリプトファイル：media/script/main.nut\nfunction名：main 9行目"
                                         "\nLOCALS"
                                         "\n[list] ARRAY\n[flag] true\n[nothing] NULL\n"
                                         "\n[name] \"x\"\n[ratio] 0.1\n[n] 3\n[this] TABLE"
                                         "\n[this] TABLE");
}

// A misspelt method of an engine class: the runtime's words, then the class and the name meant.
TEST_F(ScriptHost, MissingMemberOfAnEngineClassIsNamedWithTheNearestMethod)
{
    // This is the runtime's own first line, shared by most cases below; the engine-class hint is
    // appended to it after ": ".
    const std::string missing = "エラーの詳細：the index 'craete' does not exist";
    struct Case
    {
        const char* script;
        std::string firstLine;
    };
    // Only the first line of each report is compared, which is everything before the first '\n'.
    const Case cases[] = {
        {"SQSprite(\"s\").craete(\"a.png\", -1, 0, 0, 0)",
         missing + ": SQSprite has no 'craete'; did you mean 'create'?"},
        {"local f = SQSprite.craete", missing + ": SQSprite has no 'craete'; did you mean 'create'?"},
        {"SQSprite(\"s\").Create(\"a.png\", -1, 0, 0, 0)",
         "エラーの詳細：the index 'Create' does not exist: SQSprite has no 'Create'; did you mean 'create'?"},
        {"SQSprite(\"s\").qqqqq()", "エラーの詳細：the index 'qqqqq' does not exist: SQSprite has no 'qqqqq'"},
        // A class with an engine base: its own methods and those it inherits.
        {"local f = SQModelCharacter.setMotoin",
         "エラーの詳細：the index 'setMotoin' does not exist: SQModelCharacter has no 'setMotoin'; did you mean "
         "'setMotion'?"},
        // A script's class derived from an engine class is that class to the report.
        {"class Mine extends SQSprite {}\nMine(\"m\").craete(\"a.png\", -1, 0, 0, 0)",
         missing + ": SQSprite has no 'craete'; did you mean 'create'?"},
        // Values that are no engine class keep the runtime's words alone.
        {"local t = { create = 1 }\nt.craete", missing},
        {"(3).craete()", missing},
        {"class Plain { function create() {} }\nPlain().craete()", missing},
        {"Improt(\"a.nut\")", "エラーの詳細：the index 'Improt' does not exist"},
        {"try { SQSprite(\"s\").craete() } catch (e) {}\nthrow \"other\"", "エラーの詳細：other"},
    };
    for (const Case& c : cases)
    {
        // The error text is read through a static accessor, so it is cleared before each case;
        // that way the first line compared belongs to this case's report.
        CSquirrel::clearErrorText();
        writeFile("media/script/main.nut", c.script);
        CSquirrel& squirrel = startHost();
        EXPECT_EQ(squirrel.update(), -1) << c.script;
        const std::string& text = CSquirrel::getErrorText();
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.script;
    }
}

// The report's bounds (docs/limits.md): a frame of a stranger's save naming 5,000 locals by one 2 KB string, a
// recursion without end, and ten frames of long strings. Each report stays within 64 KB, says what it left out,
// and still names the error and the innermost frames' locals.
TEST_F(ScriptHost, AnErrorReportIsBoundedAndSaysWhatItLeftOut)
{
    // nest recurses from 10 down to 0, which makes eleven frames. Each frame holds 200 locals that
    // all refer to one 1,500-byte string built from 150 ten-character pieces.
    std::string longStrings = "function nest(n) {\n  local page = \"\"\n"
                              "  for (local i = 0; i < 150; i++) page += \"0123456789\"\n";
    for (int i = 0; i < 200; ++i)
        longStrings += "  local p" + std::to_string(i) + " = page\n";
    longStrings += "  if (n == 0) throw \"deep enough\"\n  nest(n - 1)\n}\nnest(10)\n";
    // A local's name longer than 128 bytes is shown cut to its first 128 bytes, followed by this
    // note.
    const std::string cutName = std::string(128, 'n') + "… (longer than 128 bytes)";
    const struct
    {
        const char* what;
        bool restoresTheSave;
        std::string script;
        // Each part is searched for from where the previous one was found, so the parts must
        // appear in this order.
        std::vector<std::string> parts; // in order
    } cases[] = {
        {"5,000 locals of a saved function, named by one 2 KB string",
         true,
         "function caller() { local marker = \"outer\"; scene() }\ncaller()\n",
         {"エラーの詳細：the scene's own error\nスクリプトファイル：media/script/scene.nut\nfunction名：scene 1行目"
          "\nスクリプトファイル：media/script/main.nut\nfunction名：caller 1行目",
          "\nLOCALS\n[" + cutName + "] TABLE\n[" + cutName + "] TABLE",
          "] TABLE\n(4744 more locals of this frame left out)\n[marker] \"outer\"\n[this] TABLE"}},
        {"a recursion without end",
         false,
         "function deeper(n) { return 1 + deeper(n + 1) }\ndeeper(0)\n",
         {"エラーの詳細：stack overflow\nスクリプトファイル：media/script/main.nut\nfunction名：deeper 1行目",
          "more frames left out)\nスクリプトファイル：media/script/main.nut\nfunction名：deeper 1行目",
          "\nスクリプトファイル：media/script/main.nut\nfunction名：main 2行目\nLOCALS\n[n] ", "\n[n] "}},
        {"ten frames of 200 strings of 1,500 bytes",
         false,
         longStrings,
         {"エラーの詳細：deep enough\n", "\nLOCALS\n[p199] \"0123456789", "0123\"… (476 more bytes)\n[p198] \"0123456789",
          "\n(the error report stops here at its bound of 65536 bytes: "}},
    };
    // The state built here holds a function with 5,000 locals, each named by one 2,048-byte
    // string. It is written for every case, but only the first case restores it.
    const std::vector<uint8_t> save = OrvaneTest::ManyLocalsState(5000, 2048);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("media/script/main.nut", c.script);
        writeFile("scene.sav", save);
        CSquirrel& squirrel = startHost();
        if (c.restoresTheSave)
        {
            HSQOBJECT none;
            sq_resetobject(&none);
            CFile file(app, "scene.sav");
            // The save is restored before the first update so that scene exists when main.nut's
            // caller calls it. All three object arguments are null, and a result other than 0
            // stops the test with the restorer's failure text.
            ScriptStateFile state(squirrel.getVM(), squirrel.getReferenceTable(), file);
            ASSERT_EQ(state.restore(none, none, none), 0) << state.failure();
        }
        EXPECT_EQ(squirrel.update(), -1);
        const std::string& text = CSquirrel::getErrorText();
        // Whatever the input, the whole report must fit in 65,536 bytes.
        EXPECT_LE(text.size(), 65536u);
        size_t at = 0;
        for (const std::string& part : c.parts)
        {
            at = text.find(part, at);
            if (at == std::string::npos)
            {
                ADD_FAILURE() << "missing, in order: " << part << "\n" << text.substr(0, 4096);
                break;
            }
        }
        // The host is destroyed between cases, so the next startHost builds a fresh machine.
        host.reset();
    }
}

TEST_F(ScriptHost, ReporterCalledOnAShortFrame)
{
    CSquirrel& squirrel = startHost();
    HSQUIRRELVM vm = squirrel.getVM();
    // With only the root table on the stack there is no error value to read. The report then falls
    // back to 不明 and ends with an empty LOCALS section.
    ASSERT_EQ(sq_gettop(vm), 1); // only the root table
    CSquirrel::reportRuntimeError(vm);
    EXPECT_EQ(CSquirrel::getErrorText(), "エラーの詳細：不明\nLOCALS");
}

TEST_F(ScriptHost, NonStringErrorIsUnknown)
{
    // A thrown value that is not a string is reported as 不明, followed by the usual frame lines.
    writeFile("media/script/main.nut", "throw 42\n");
    CSquirrel& squirrel = startHost();
    EXPECT_EQ(squirrel.update(), -1);
    EXPECT_EQ(CSquirrel::getErrorText().find("エラーの詳細：不明\nスクリプトファイル："), 0u);
}

TEST_F(ScriptHost, ScratchGlobalsAreFloatsZeroedOnEveryMachine)
{
    CSquirrel& squirrel = startHost();
    const char* names[] = {"SQMATH_V3_1_X", "SQMATH_Q_2_W", "SQMATH_RET_1", "SQMATH_RET_16"};
    for (const char* name : names)
        EXPECT_EQ(eval(std::string("typeof ") + name + " + \" \" + " + name), "float 0") << name;
    EXPECT_EQ(runSnippet("SQMATH_V3_1_X = 2; ::SQMATH_RET_16 = 1.5"), "");
    EXPECT_EQ(eval("typeof SQMATH_V3_1_X + \" \" + SQMATH_V3_1_X + \" \" + SQMATH_RET_16"), "float 2 1.5");
    // mathValue(0) reads SQMATH_V3_1_X, so it returns 2 after the script above has stored 2 there.
    EXPECT_EQ(squirrel.mathValue(0), 2.0f);
    squirrel.reset();
    squirrel.setPrintCallback(nullptr);
    // A reset sets the scratch globals back to float zero on the new machine.
    EXPECT_EQ(squirrel.mathValue(0), 0.0f);
    EXPECT_EQ(runSnippet("if (SQMATH_V3_1_X != 0.0 || SQMATH_RET_16 != 0.0) throw \"kept\""), "");
}

TEST_F(ScriptHost, RegistrationsRunAgainOnceEachAfterAReset)
{
    registrationLog.clear();
    CSquirrel& squirrel = startHost();
    squirrel.setAfterInitHook(&afterInit);
    // The same callback is added twice on purpose; runRegistrations then calls all three entries
    // in the order they were added.
    squirrel.addRegistration(&registerFirst);
    squirrel.addRegistration(&registerSecond);
    squirrel.addRegistration(&registerFirst);
    squirrel.runRegistrations();
    EXPECT_EQ(registrationLog, (std::vector<std::string>{"first", "second", "first"}));
    registrationLog.clear();
    squirrel.reset();
    // After a reset the hook runs first, then each distinct registration once in its first order,
    // so the duplicate of registerFirst does not run again. The run state returns to -1.
    EXPECT_EQ(registrationLog, (std::vector<std::string>{"hook", "first", "second"}));
    EXPECT_EQ(squirrel.getRunState(), -1);
}

TEST_F(ScriptHost, CallScriptFunction)
{
    CSquirrel& squirrel = startHost();
    ASSERT_EQ(runSnippet("function greet() { print(\"hello \" + this.who) } who <- \"root\"\n"
                         "function broken() { throw \"no\" }\n"
                         "other <- { who = \"table\" }"),
              "");
    SquirrelObject root = squirrel.getRootTable();
    // An empty SquirrelObject as the environment makes the root table this, which prints "root".
    // Passing the table other makes it this and prints "table".
    EXPECT_EQ(squirrel.callScriptFunction(SquirrelObject(), root.GetValue("greet")), 0);
    EXPECT_EQ(squirrel.callScriptFunction(root.GetValue("other"), root.GetValue("greet")), 0);
    EXPECT_EQ(output, "hello roothello table");
    EXPECT_EQ(CSquirrel::getErrorText(), "");
    // A function that throws makes the call return -1 and leaves the usual error report behind.
    EXPECT_EQ(squirrel.callScriptFunction(SquirrelObject(), root.GetValue("broken")), -1);
    EXPECT_EQ(CSquirrel::getErrorText().find("エラーの詳細：no"), 0u);
}

TEST_F(ScriptHost, PrintIsDiscardedWithoutACallback)
{
    writeFile("media/script/main.nut", "print(\"unseen\")\n");
    CSquirrel& squirrel = startHost();
    // With the print callback removed, print output is dropped, yet the script still ends
    // normally.
    squirrel.setPrintCallback(nullptr);
    EXPECT_EQ(squirrel.update(), 0);
    EXPECT_EQ(output, "");
}

namespace
{

// This is bound through SqPlus, so its exception passes through that binding's call wrapper.
int AllocateTooMuch(int)
{
    throw std::bad_alloc();
}

// This is a plain native closure, so its exception passes straight out of the closure call.
SQInteger AllocateTooMuchRaw(HSQUIRRELVM)
{
    throw std::bad_alloc();
}

} // namespace

// Memory running out in a native a script calls (bound through the binding framework or a plain closure)
// is the script error "not enough memory": the script can catch it, and the machine goes on.
TEST_F(ScriptHost, MemoryRunningOutInANativeIsAScriptError)
{
    CSquirrel& squirrel = startHost();
    HSQUIRRELVM vm = squirrel.getVM();
    SqPlus::RegisterGlobal(vm, &AllocateTooMuch, "AllocateTooMuch");
    // The raw closure is added to the root table as a slot. The root table is pushed, then the
    // name and the closure; sq_newslot at -3 targets the root table, and the pop removes it
    // afterwards.
    sq_pushroottable(vm);
    sq_pushstring(vm, "AllocateTooMuchRaw", -1);
    sq_newclosure(vm, &AllocateTooMuchRaw, 0);
    sq_newslot(vm, -3, SQFalse);
    sq_poptop(vm);
    for (const char* call : {"AllocateTooMuch(1)", "AllocateTooMuchRaw()"})
    {
        SCOPED_TRACE(call);
        output.clear();
        // When caught, the error value is the string "not enough memory".
        EXPECT_EQ(runSnippet(std::string("try { ") + call + " } catch (e) { print(e) }"), "");
        EXPECT_EQ(output, "not enough memory");
        // When uncaught, runSnippet returns that same text as its error, and the next snippet
        // still runs on the same machine.
        EXPECT_EQ(runSnippet(call), "not enough memory");
        EXPECT_EQ(runSnippet("print(\"still here\")"), "");
    }
}

// A script that never returns to the frame loop is named on stderr, once per frame it holds up, in whatever
// thread it loops, at the loop's own line; loops that return in time, and exceptions caught inside the loop,
// are left alone.
TEST_F(ScriptHost, AScriptThatDoesNotReturnIsReportedOncePerFrame)
{
    writeFile("media/script/main.nut", "local t = clock()\n"
                                       "while (clock() - t < 0.6) { try { throw 1 } catch (e) {} }\n"
                                       "suspend()\n"
                                       "local c = newthread(function() { local u = clock(); while (clock() - u < 0.6) {} })\n"
                                       "c.call()\n"
                                       "suspend()\n"
                                       "local v = clock(); while (clock() - v < 0.01) {}\n"
                                       "suspend()\n"
                                       "local f = function() {\n"
                                       "  local w = clock()\n"
                                       "  while (clock() - w < 0.6) {}\n"
                                       "}\n"
                                       "f()\n"
                                       "suspend()\n");
    CSquirrel& squirrel = startHost();
    // Far apart, so that a loaded machine cannot make the short loop look stalled.
    squirrel.setStallReportTime(std::chrono::milliseconds(250));
    const struct
    {
        const char* name;
        const char* line; // null: nothing said
    } frames[] = {{"a loop catching exceptions", " line 2\n"}, {"a loop in another thread", " line 4\n"},
                  {"a loop that returns in time", nullptr}, {"a loop below another line", " line 11\n"}};
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.name);
        testing::internal::CaptureStderr();
        // Every frame ends at a suspend, so each update returns 2 and leaves no error text.
        EXPECT_EQ(squirrel.update(), 2);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CSquirrel::getErrorText(), "");
        if (!frame.line)
        {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(said.find("The script has not returned to the frame loop for 250 ms: "), 0u) << said;
        // The report names main.nut at the line of the looping code itself, not the line that
        // called into it.
        EXPECT_NE(said.find("main.nut" + std::string(frame.line)), std::string::npos) << said;
        // The only newline is the last character, so the stall was reported exactly once in this
        // frame.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "once: " << said;
    }
}
