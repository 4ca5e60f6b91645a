// Vector2D, Vector3D, ColorF and Rect2DF as scripts see them.
#include "ScriptMachine.h"

#include "script/Squirrel/SQValueClasses.h"

#include <gtest/gtest.h>

#include <string>

using OrvaneTest::ScriptMachine;

namespace
{

// Each test gets a fresh ScriptMachine with the four value classes registered in SetUp, so globals
// made by one test never reach another.
class ValueClasses : public ::testing::Test
{
protected:
    void SetUp() override { Orvane::Squirrel::RegisterValueClasses(machine.vm); }
    // Runs the expression inside print and returns what it printed, or the error prefixed with
    // "error: ", so a test compares one string either way; the output is cleared first so only
    // this print is returned.
    std::string eval(const std::string& expression)
    {
        machine.output.clear();
        const std::string error = machine.run("print(" + expression + ")");
        return error.empty() ? machine.output : "error: " + error;
    }
    ScriptMachine machine;
};

} // namespace

TEST_F(ValueClasses, MembersAreFloats)
{
    // The global v is made with run rather than eval, so later expressions can read and write it.
    ASSERT_EQ(machine.run("v <- Vector3D()"), "");
    EXPECT_EQ(eval("v.x = 1"), "1");
    // The integer 1 was stored as a float: typeof reports float while print still shows 1.
    EXPECT_EQ(eval("typeof v.x + \" \" + v.x"), "float 1");
    EXPECT_EQ(eval("v.y = 2.5"), "2.5");
    // Anything that is not a number stores 0.0.
    const char* others[] = {"\"text\"", "true", "Vector2D()"};
    for (const char* other : others)
    {
        // z is set to 9 first, so reading 0 afterwards proves the non-number overwrote it rather
        // than being skipped.
        ASSERT_EQ(machine.run("v.z = 9; v.z = " + std::string(other)), "") << other;
        EXPECT_EQ(eval("typeof v.z + \" \" + v.z"), "float 0") << other;
    }
    // x and y still hold 1 and 2.5 after the loop, so only z was touched: 1 + 2.5 = 3.5.
    EXPECT_EQ(eval("v.x + v.y"), "3.5");
    EXPECT_EQ(eval("v.x = null"), "error: the index 'x' does not exist"); // outside the handler's type mask
}

TEST_F(ValueClasses, EveryClassAndItsMembers)
{
    // Each row is a script body and its printed result; a fresh instance reads 0 in every member,
    // and the sums show each write lands in its own member, e.g. 0.5 + 0.25 + 0.125 + 1 = 1.875.
    const char* cases[][2] = {
        {"local o = Vector2D(); o.x = 1; o.y = 2; return o.x + o.y", "3"},
        {"local o = Vector3D(); o.x = 1; o.y = 2; o.z = 4; return o.x + o.y + o.z", "7"},
        {"local o = ColorF(); return o.r + o.g + o.b + o.a", "0"},
        {"local o = ColorF(); o.r = 0.5; o.g = 0.25; o.b = 0.125; o.a = 1; return o.r + o.g + o.b + o.a", "1.875"},
        {"local o = Rect2DF(); return o.x + o.y + o.w + o.h", "0"},
        {"local o = Rect2DF(); o.x = 1; o.y = 2; o.w = 30; o.h = 40; return o.x * o.y * o.w * o.h", "2400"},
        {"local o = Vector2D(); return o.x + o.y", "0"},
    };
    // Wrapping the body in a function called at once lets it use local and return inside the print
    // that eval builds.
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(eval("(function() { " + std::string(body) + " })()"), expected) << body;
}

TEST_F(ValueClasses, ConstructorsTakeNoArguments)
{
    for (const char* name : {"Vector2D", "Vector3D", "ColorF", "Rect2DF"})
        EXPECT_EQ(eval(std::string(name) + "(1, 2, 3)"), "error: wrong number of parameters") << name;
}

// A constructor run again on a value is refused, as on every engine class: the value keeps what it holds.
TEST_F(ValueClasses, ConstructingAValueAgainIsRefused)
{
    const char* cases[][2] = {{"Vector2D", "x"}, {"Vector3D", "z"}, {"ColorF", "r"}, {"Rect2DF", "h"}};
    for (const auto& [name, member] : cases)
    {
        const std::string value = std::string("o.") + member;
        // The member is set to 5 before the second construction, so the read at the end shows the
        // refused call left it unchanged.
        ASSERT_EQ(machine.run(std::string("o <- ") + name + "(); " + value + " = 5"), "") << name;
        EXPECT_EQ(eval("o.constructor()"), std::string("error: ") + name + " constructor: this instance holds its " +
                                               name + " already; make a new instance instead of constructing this "
                                                      "one again")
            << name;
        EXPECT_EQ(eval(value), "5") << name;
    }
}

TEST_F(ValueClasses, UnknownMembersAndIdentity)
{
    // The member handlers refuse, and a failing metamethod reads to scripts as a missing slot.
    EXPECT_EQ(eval("Vector2D().z"), "error: the index 'z' does not exist");
    EXPECT_EQ(eval("Vector3D().w = 1"), "error: the index 'w' does not exist");
    // b refers to the same instance as a, while c is a separate instance holding the same zeros.
    ASSERT_EQ(machine.run("a <- Vector3D(); b <- a; c <- Vector3D()"), "");
    // Equality follows identity, not member values: a == b is true and a == c false.
    EXPECT_EQ(eval("(a == b) + \" \" + (a == c)"), "true false");
}

TEST_F(ValueClasses, EachClassHoldsOnlyItselfInItsHierarchy)
{
    // The class's __ca holds one entry, and that entry is the class itself.
    EXPECT_EQ(eval("Vector3D.__ca.len() + \" \" + (Vector3D.__ca[0] == Vector3D)"), "1 true");
    EXPECT_EQ(eval("ColorF.__ca.len()"), "1");
}
