// The binding framework seen from scripts: a test class with methods, member variables and a
// derived class, and global functions of every argument and result type.
#include "ScriptMachine.h"

#include "script/SqPlus.h"
#include "script/SquirrelCall.h"
#include "script/Squirrel/SQValueClasses.h"

#include <kavro/Vector3D.h>

#include <gtest/gtest.h>
#include <sqstdblob.h>

#include <string>

using namespace Orvane;
using OrvaneTest::ScriptMachine;

namespace
{

// alive counts constructed minus destroyed instances across all Counters and Specials, so a test
// can see when scripts release them.
struct Counter
{
    static inline int alive = 0;
    Counter() { ++alive; }
    ~Counter() { --alive; }

    int add(int n) { return value += n; }
    float scaled(float f) const { return f * scale; }
    // Copies the text into last and returns last's buffer, so the returned pointer stays valid
    // after the call until the next echo or the Counter's destruction.
    const char* echo(const char* text)
    {
        last = text;
        return last.c_str();
    }
    // A reference parameter: the binding requires a constructed Vector3D instance and refuses
    // null.
    int lengthOf(Kavro::Vector3D& v) { return int(v.Length()); }
    // A pointer parameter also accepts null, which arrives as nullptr.
    int isNull(Kavro::Vector3D* v) { return v == nullptr; }
    // A SquirrelObject parameter accepts any type; a missing argument arrives as null.
    SquirrelObject same(SquirrelObject o) { return o; }
    // Throws a SquirrelError, which the binding turns into a script error.
    void fail() { throw SquirrelError("engine refused"); }

    int value = 0;
    float scale = 2.0f;
    std::string last;
};

struct Special : Counter
{
    int special() { return 42; }
};

// The one class here with a registered constructor, which takes a string.
struct Named
{
    explicit Named(const char* name) : name(name) {}
    const char* getName() { return name.c_str(); }
    std::string name;
};

int Twice(int n) { return n * 2; }
float Half(float f) { return f / 2.0f; }
// A null string result reaches scripts as null.
const char* Nothing() { return nullptr; }
void Throws(int) { throw SquirrelError("thrown in the engine"); }
// Global handle filled from scripts through Keep; the test that fills it resets it before the
// machine closes.
SquirrelObject kept;
void Keep(SquirrelObject value) { kept = value; }

class Binding : public ::testing::Test
{
protected:
    // Registers the value classes the tests use (Vector2D, Vector3D), Counter with its methods and
    // two members, Special with Counter as its base, Named with its constructor, and four globals.
    void SetUp() override
    {
        HSQUIRRELVM vm = machine.vm;
        Squirrel::RegisterValueClasses(vm);
        SquirrelObject counter = SqPlus::RegisterClassType<Counter>(vm, "Counter");
        SqPlus::RegisterInstance(counter, &Counter::add, "add");
        SqPlus::RegisterInstance(counter, &Counter::scaled, "scaled");
        SqPlus::RegisterInstance(counter, &Counter::echo, "echo");
        SqPlus::RegisterInstance(counter, &Counter::lengthOf, "lengthOf");
        SqPlus::RegisterInstance(counter, &Counter::isNull, "isNull");
        SqPlus::RegisterInstance(counter, &Counter::same, "same");
        SqPlus::RegisterInstance(counter, &Counter::fail, "fail");
        // Members are bound by byte offset and declared type; scale is read-only, so scripts can
        // read it but not assign it, and an assigned float becomes an int, as 1.9 becoming 1 shows
        // below.
        SqPlus::RegisterInstanceVariable<Counter, int>(counter, offsetof(Counter, value), "value");
        SqPlus::RegisterInstanceVariable<Counter, float>(counter, offsetof(Counter, scale), "scale",
                                                         SqPlus::VarAccessReadOnly);
        SquirrelObject special = SqPlus::RegisterClassType<Special>(vm, "Special", "Counter");
        SqPlus::RegisterInstance(special, &Special::special, "special");
        SquirrelObject named = SqPlus::RegisterClassType<Named>(vm, "Named");
        SqPlus::RegisterConstructor<Named, const char*>(named);
        SqPlus::RegisterInstance(named, &Named::getName, "getName");
        SqPlus::RegisterGlobal(vm, &Twice, "Twice");
        SqPlus::RegisterGlobal(vm, &Half, "Half");
        SqPlus::RegisterGlobal(vm, &Nothing, "Nothing");
        SqPlus::RegisterGlobal(vm, &Throws, "Throws");
    }

    // Runs a script that prints one value and returns what it printed (or the error).
    std::string eval(const std::string& expression)
    {
        // Output is cleared first so the result holds only this expression's print; an empty error
        // string means success.
        machine.output.clear();
        const std::string error = machine.run("print(" + expression + ")");
        return error.empty() ? machine.output : "error: " + error;
    }

    ScriptMachine machine;
};

} // namespace

// value starts at 0: add(2) and add(5) give 7, assigning 11 then add(1) gives 12; scaled(1.5)
// multiplies by the default scale 2 to give 3.
TEST_F(Binding, MethodsGlobalsAndMembersFromScripts)
{
    EXPECT_EQ(eval("Counter().add(3)"), "3");
    EXPECT_EQ(machine.run("c <- Counter(); c.add(2); c.add(5)"), "");
    EXPECT_EQ(eval("c.value"), "7");
    EXPECT_EQ(eval("c.value = 11"), "11");
    EXPECT_EQ(eval("c.add(1)"), "12");
    EXPECT_EQ(eval("c.scaled(1.5)"), "3");
    EXPECT_EQ(eval("c.echo(\"hello\")"), "hello");
    EXPECT_EQ(eval("c.lengthOf(Vector3D())"), "0");
    EXPECT_EQ(eval("c.isNull(null)"), "1");
    EXPECT_EQ(eval("c.same(c) == c"), "true");
    // Called from a coroutine, the argument comes from the coroutine's own stack.
    EXPECT_EQ(eval("newthread(function() { local t = { k = 5 }; return c.same(t).k; }).call()"), "5");
    EXPECT_EQ(eval("Twice(21)"), "42");
    EXPECT_EQ(eval("Half(3.0)"), "1.5");
    EXPECT_EQ(eval("Nothing() == null"), "true");
    EXPECT_EQ(eval("Named(\"ada\").getName()"), "ada");
}

// A refused argument names the function, the argument's place, what it takes and what it got, after the
// text scripts may already look for.
TEST_F(Binding, ArgumentTypesMatchExactly)
{
    // Each expected text follows the prefix "Incorrect function argument: ".
    const struct
    {
        const char* expression;
        const char* why;
    } cases[] = {
        {"Twice(1.5)", "Twice: argument 1 must be an integer, got a float"},
        {"Half(3)", "Half: argument 1 must be a float, got an integer (write 3.0, not 3)"},
        {"Twice(\"2\")", "Twice: argument 1 must be an integer, got a string"},
        {"Twice()", "Twice: argument 1 must be an integer, got nothing"},
        {"Counter().echo(1)", "Counter.echo: argument 1 must be a string, got an integer"},
        {"Counter().lengthOf(null)", "Counter.lengthOf: argument 1 must be a Vector3D instance, got null"},
        {"Counter().lengthOf(Vector2D())",
         "Counter.lengthOf: argument 1 must be a Vector3D instance, got a Vector2D instance"},
        // A class of the standard library, and instances of script classes, by the root table's name of their
        // class.
        {"Counter().lengthOf(blob(4))",
         "Counter.lengthOf: argument 1 must be a Vector3D instance, got a blob instance"},
        {"Counter().lengthOf(Plain())",
         "Counter.lengthOf: argument 1 must be a Vector3D instance, got a Plain instance (a script class)"},
        {"Counter().lengthOf(Spot2D())", "Counter.lengthOf: argument 1 must be a Vector3D instance, got a Spot2D "
                                         "instance (a script class derived from Vector2D)"},
        {"Counter().lengthOf(::kit.Spot())", "Counter.lengthOf: argument 1 must be a Vector3D instance, got an "
                                             "instance of a script class derived from Vector2D"},
        // An instance of the class taken that holds no object: its constructor never ran.
        {"Counter().lengthOf(Vector3D.instance())",
         "Counter.lengthOf: argument 1 must be a Vector3D instance, got a Vector3D instance that holds no Vector3D "
         "(the Vector3D constructor never ran on it, as on one made by instance())"},
        {"Counter().lengthOf(Spot3D.instance())",
         "Counter.lengthOf: argument 1 must be a Vector3D instance, got a Spot3D instance (a script class derived "
         "from Vector3D) that holds no Vector3D (the Vector3D constructor never ran on it, as on one made by "
         "instance())"},
        {"Counter().lengthOf(class {})", "Counter.lengthOf: argument 1 must be a Vector3D instance, got a class"},
        {"Counter().isNull(1)", "Counter.isNull: argument 1 must be a Vector3D instance or null, got an integer"},
        {"Named(3)", "Named constructor: argument 1 must be a string, got an integer"},
        {"Special().echo([])", "Counter.echo: argument 1 must be a string, got an array"},
    };
    // Registers the blob library into the root table; pushing the root table first and popping it
    // after leaves the stack as it was.
    sq_pushroottable(machine.vm);
    sqstd_register_bloblib(machine.vm);
    sq_pop(machine.vm, 1);
    // Plain has no native base, Spot2D and Spot3D derive from bound classes, and kit.Spot is a
    // derived class reachable only through a table, so its message gives no class name.
    ASSERT_EQ(machine.run("class Plain {}\nclass Spot2D extends Vector2D {}\nclass Spot3D extends Vector3D {}\n"
                          "::kit <- { Spot = class extends Vector2D {} };"),
              "");
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), std::string("error: Incorrect function argument: ") + c.why) << c.expression;
    // Twice reads only its first argument, 4, so the result is 8.
    EXPECT_EQ(eval("Twice(4, 5.5, \"extra\")"), "8"); // extra arguments are ignored
    // A parameter that takes anything reads a missing argument as null.
    EXPECT_EQ(eval("typeof Counter().same()"), "null");
}

// Each call passes as this an instance of another class or a table; all raise the same error.
TEST_F(Binding, MethodOnAnotherInstanceIsRefused)
{
    EXPECT_EQ(eval("Counter().add.call(Vector3D(), 1)"), "error: Invalid Instance Type");
    EXPECT_EQ(eval("Counter().add.call({}, 1)"), "error: Invalid Instance Type");
    EXPECT_EQ(eval("Named(\"a\").getName.call(Counter())"), "error: Invalid Instance Type");
}

TEST_F(Binding, BaseMethodsAndMembersReachADerivedInstance)
{
    EXPECT_EQ(machine.run("s <- Special()"), "");
    EXPECT_EQ(eval("s.add(4)"), "4");
    EXPECT_EQ(eval("s.special()"), "42");
    EXPECT_EQ(eval("s.value"), "4");
    // A derived method refuses a base-class instance, though the base's methods accept derived
    // ones.
    EXPECT_EQ(eval("Special().special.call(Counter())"), "error: Invalid Instance Type");
}

TEST_F(Binding, MemberVariableRules)
{
    // The default 2.0f prints without a fraction.
    EXPECT_EQ(eval("Counter().scale"), "2");
    // A failing metamethod reads to scripts as a missing slot.
    EXPECT_EQ(eval("Counter().scale = 3.0"), "error: the index 'scale' does not exist");
    EXPECT_EQ(eval("Counter().missing"), "error: the index 'missing' does not exist");
    EXPECT_EQ(machine.run("c <- Counter(); c.value = 1.9"), ""); // an integer member truncates a float
    EXPECT_EQ(eval("c.value"), "1");
}

TEST_F(Binding, EngineErrorsBecomeScriptErrorsAtTheNativeBoundary)
{
    EXPECT_EQ(eval("Counter().fail()"), "error: engine refused");
    EXPECT_EQ(eval("Throws(1)"), "error: thrown in the engine");
    // The machine is intact: the error is caught in the script and the script goes on.
    EXPECT_EQ(eval("(function() { try { Throws(1) } catch (e) { return \"caught \" + e } })()"),
              "caught thrown in the engine");
    EXPECT_EQ(eval("Twice(2)"), "4");
}

// alive is static and shared across tests, so it is zeroed first. The locals a and b (a Special
// counts too) die when the run's function returns, leaving only kept; nulling it frees it; the
// array holding two Counters and itself forms a cycle kept alive until close.
TEST_F(Binding, InstancesOwnTheirObjects)
{
    Counter::alive = 0;
    EXPECT_EQ(machine.run("local a = Counter(); local b = Special(); kept <- Counter()"), "");
    EXPECT_EQ(Counter::alive, 1); // the locals died with the function
    EXPECT_EQ(machine.run("kept = null"), "");
    EXPECT_EQ(Counter::alive, 0);
    EXPECT_EQ(machine.run("kept <- [Counter(), Counter()]; kept.append(kept)"), "");
    EXPECT_EQ(Counter::alive, 2);
    machine.close(); // a cycle: the machine's close releases them
    EXPECT_EQ(Counter::alive, 0);
}

// A missing base name makes registration return a null handle, keep the stack top unchanged, leave
// the error as the machine's last error and add no root entry.
TEST_F(Binding, MissingBaseCreatesNoClass)
{
    HSQUIRRELVM vm = machine.vm;
    const SQInteger top = sq_gettop(vm);
    SquirrelObject made = SqPlus::RegisterClassType<Named>(vm, "Orphan", "NoSuchBase");
    EXPECT_TRUE(made.IsNull());
    EXPECT_EQ(sq_gettop(vm), top);
    // sq_getlasterror pushes the last error, which is popped after it is read.
    sq_getlasterror(vm);
    const SQChar* text = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(vm, -1, &text)));
    EXPECT_STREQ(text, "the index doesn't exist");
    sq_poptop(vm);
    EXPECT_FALSE(RootTable(vm).Exists("Orphan"));
}

// LastErrorOf copies the message, so a later error and closing the machine leave it unchanged; no
// machine and a default-constructed error both give "unknown error".
TEST_F(Binding, ErrorTextIsCopied)
{
    sq_throwerror(machine.vm, "first text");
    SquirrelError error = SquirrelError::LastErrorOf(machine.vm);
    sq_throwerror(machine.vm, "second text");
    machine.close();
    EXPECT_EQ(error.desc, "first text");
    EXPECT_EQ(SquirrelError::LastErrorOf(nullptr).desc, "unknown error"); // no machine at all
    EXPECT_EQ(SquirrelError().desc, "unknown error");
}

// After close, releasing a handle prints a notice instead of touching the freed machine, and the
// handle becomes null; the copy's notice is captured and discarded.
TEST_F(Binding, HandleOutlivingItsMachine)
{
    SquirrelObject table = NewTable(machine.vm);
    SquirrelObject copy = table;
    machine.close();
    testing::internal::CaptureStdout();
    table.Reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SquirrelObject::~SquirrelObject - Cannot release\n");
    EXPECT_TRUE(table.IsNull());
    testing::internal::CaptureStdout();
    copy.Reset();
    testing::internal::GetCapturedStdout();
}

// Each handle records the machine it was read from, so equal names in two machines stay apart.
TEST_F(Binding, HandlesBelongToTheirOwnMachine)
{
    ScriptMachine other;
    ASSERT_EQ(machine.run("v <- \"first\""), "");
    ASSERT_EQ(other.run("v <- \"other\""), "");
    SquirrelObject first = RootTable(machine.vm).GetValue("v");
    SquirrelObject second = RootTable(other.vm).GetValue("v");
    EXPECT_STREQ(first.ToString(), "first");
    EXPECT_STREQ(second.ToString(), "other");
    EXPECT_EQ(first.GetVM(), machine.vm);
    EXPECT_EQ(second.GetVM(), other.vm);

    // A value read on a coroutine's thread belongs to the main machine: the handle outlives the thread.
    SqPlus::RegisterGlobal(machine.vm, &Keep, "Keep");
    // The thread is dropped and collected before kept is read, showing the table outlived it.
    ASSERT_EQ(machine.run("local t = newthread(function() { Keep({k = 7}); }); t.call(); t = null; collectgarbage();"), "");
    EXPECT_EQ(kept.GetVM(), machine.vm);
    EXPECT_EQ(kept.GetValue("k").ToInteger(), 7);
    // Released while the machine is still open, so no release notice is printed.
    kept.Reset();
}

// this.offset resolves through the root table, so End returns 2 + 3 + 100 = 105.
TEST_F(Binding, CallProtocol)
{
    EXPECT_EQ(machine.run("function addUp(a, b) { return a + b + this.offset } offset <- 100"), "");
    SquirrelObject function = RootTable(machine.vm).GetValue("addUp");
    SquirrelCall call(machine.vm);
    ASSERT_TRUE(call.Begin(function));
    const SQInteger top = sq_gettop(machine.vm);
    // A second Begin while a call is open fails and pushes nothing; with an explicit environment
    // it throws instead.
    EXPECT_FALSE(call.Begin(function)); // nothing pushed
    EXPECT_EQ(sq_gettop(machine.vm), top);
    EXPECT_THROW(call.Begin(function, RootTable(machine.vm)), SquirrelError);
    call.PushParam(SQInteger(2));
    call.PushParam(SQInteger(3));
    // The state reads 3 after two parameters and -1 once End has finished the call; pushing after
    // that throws.
    EXPECT_EQ(call.GetState(), 3);
    EXPECT_EQ(call.End().ToInteger(), 105);
    EXPECT_EQ(call.GetState(), -1);
    try
    {
        call.PushParam(SQInteger(1));
        FAIL();
    }
    catch (const SquirrelError& error)
    {
        EXPECT_EQ(error.desc, "call not initialized");
    }
    SquirrelObject table = RootTable(machine.vm);
    try
    {
        // A 60-character type mask is refused with a thrown error.
        CreateFunction(table, [](HSQUIRRELVM) -> SQInteger { return 0; }, "f", std::string(60, 'i').c_str());
        FAIL();
    }
    catch (const SquirrelError& error)
    {
        EXPECT_EQ(error.desc, "CreateFunction: typeMask string too long.");
    }
}

TEST_F(Binding, GetOfTheWrongTypeRaises)
{
    sq_pushstring(machine.vm, "text", -1);
    try
    {
        // Reading a string slot as int throws rather than converting.
        SqPlus::Arg<int>::Get(machine.vm, -1);
        FAIL();
    }
    catch (const SquirrelError& error)
    {
        EXPECT_EQ(error.desc, "sq_get*() failed (type error)");
    }
    // Pops the string pushed at the start so the stack is back where it was.
    sq_poptop(machine.vm);
}

TEST_F(Binding, AStandardMachineHasTheLibraries)
{
    machine.close();
    // The fixture's machine is closed first; this one has the standard libraries under the root
    // names file, blob and format.
    HSQUIRRELVM own = OpenStandardMachine(); // closed when the process ends
    ASSERT_NE(own, nullptr);
    SquirrelObject root = RootTable(own);
    EXPECT_TRUE(root.Exists("file"));
    EXPECT_TRUE(root.Exists("blob"));
    EXPECT_TRUE(root.Exists("format"));
    EXPECT_EQ(root.GetVM(), own);
    EXPECT_EQ(RootTable(own).GetType(), OT_TABLE);
}

TEST_F(Binding, HandleOperations)
{
    ASSERT_EQ(machine.run("t <- { a = 1, b = \"two\" }\narr <- [10, 20, 30]; s <- \"four\""), "");
    SquirrelObject root = RootTable(machine.vm);
    SquirrelObject table = root.GetValue("t");
    SquirrelObject array = root.GetValue("arr");
    // Len counts table slots, array elements and string characters, and is 0 for an empty handle.
    EXPECT_EQ(table.Len(), 2);
    EXPECT_EQ(array.Len(), 3);
    EXPECT_EQ(root.GetValue("s").Len(), 4);
    EXPECT_EQ(SquirrelObject().Len(), 0);
    EXPECT_TRUE(table.Exists("a"));
    EXPECT_FALSE(table.Exists("z"));
    EXPECT_TRUE(table.GetValue("z").IsNull());
    EXPECT_STREQ(table.GetValue("b").ToString(), "two");

    SQInteger sum = 0;
    ASSERT_TRUE(array.BeginIteration());
    SquirrelObject key, value;
    // Keys 0, 1, 2 and values 10, 20, 30 sum to (0+1+2)*100 + 60 = 360.
    while (array.Next(key, value))
        sum += key.ToInteger() * 100 + value.ToInteger();
    EXPECT_EQ(sum, 300 + 60);
    // A string can't be iterated.
    EXPECT_FALSE(root.GetValue("s").BeginIteration());

    int marker = 0;
    // User pointers are stored under integer keys; a missing key or a value of another type reads
    // back as nullptr.
    ASSERT_TRUE(table.SetUserPointer(5, &marker));
    EXPECT_EQ(table.GetUserPointer(5), &marker);
    EXPECT_EQ(table.GetUserPointer(6), nullptr);
    EXPECT_TRUE(table.SetValue(7, "seven"));
    EXPECT_EQ(table.GetUserPointer(7), nullptr); // another type
    EXPECT_TRUE(table.SetValue("f", 1.5f));
    EXPECT_EQ(table.GetValue("f").ToFloat(), 1.5f);
    // ToInteger truncates 1.5 to 1.
    EXPECT_EQ(table.GetValue("f").ToInteger(), 1);

    array.ArrayAppend(table);
    EXPECT_EQ(array.Len(), 4);
    SquirrelObject delegate = NewTable(machine.vm);
    delegate.SetValue("inherited", SQInteger(9));
    // A table accepts a delegate and script lookups on t fall through to it; an array refuses one
    // and reports none.
    EXPECT_TRUE(table.SetDelegate(delegate));
    EXPECT_EQ(machine.run("if (t.inherited != 9) throw \"no delegate\""), "");
    EXPECT_FALSE(array.SetDelegate(delegate));
    EXPECT_TRUE(array.GetDelegate().IsNull());

    SQUserPointer tag = nullptr;
    // The bound class carries the tag of ClassType<Counter>; a plain table has no tag and no
    // instance pointer, while a Counter instance holds its native object.
    EXPECT_TRUE(root.GetValue("Counter").GetTypeTag(&tag));
    EXPECT_EQ(tag, SqPlus::ClassType<Counter>::Get().tag());
    EXPECT_FALSE(table.GetTypeTag(&tag));
    ASSERT_EQ(machine.run("inst <- Counter()"), "");
    EXPECT_NE(root.GetValue("inst").GetInstanceUP(), nullptr);
    EXPECT_EQ(table.GetInstanceUP(), nullptr);
}
