// Scripts that ask for millions of engine objects: each class made with a name stops at the documented
// number alive at once with a script error that names the limit, and objects that go make room again. And
// constructors run where they make nothing: again on an instance, or on an instance of another class.

#include "ScriptedAppFixture.h"

#include "core/CTask.h"
#include "script/SqPlus.h"

#include <string>

using namespace OrvaneTest;

namespace
{

class EngineObjectBudgetTest : public ScriptedAppTest
{
};

// The classes made with a name.
const char* const namedClasses[] = {"SQSprite",   "SQCamera",     "SQFile", "SQModel",
                                    "SQParticle", "SQPointLight", "SQText", "SQSound"};

std::string limitRefusal(const std::string& className)
{
    return className + " constructor: the object limit is reached: " +
           std::to_string(Orvane::SqPlus::MaxLiveTaskObjects) +
           " engine objects made by scripts are alive at once; let some go first";
}

} // namespace

TEST_F(EngineObjectBudgetTest, ObjectsPastTheBudgetAreRefusedByName)
{
    start("while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    const std::string budget = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects);
    const std::string asked = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects + 1000);
    for (const std::string className : namedClasses)
    {
        SCOPED_TRACE(className);
        ASSERT_EQ(run(std::string("::kept <- [];\n::refusal <- \"\";\n"
                                  "try { for (local i = 0; i < ") +
                      asked + "; i++) ::kept.append(" + className + "(\"o\")) } catch (e) { ::refusal = e }"),
                  "");
        EXPECT_EQ(eval("::kept.len() + \" \" + ::refusal"), budget + " " + limitRefusal(className));
        // Objects that go make room again.
        ASSERT_EQ(run("::kept.resize(::kept.len() - 10);\n::collectgarbage();"), "");
        EXPECT_EQ(eval(std::string("typeof ") + className + "(\"again\")"), "instance");
        ASSERT_EQ(run("::kept = null;\n::collectgarbage();"), "");
    }
}

// A constructor run again on an instance that holds its object, more times than the budget, is refused each
// time and makes nothing: the instance keeps its object, which is the only one of it counted.
TEST_F(EngineObjectBudgetTest, ConstructingAnInstanceAgainUsesNoBudget)
{
    start("while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    const std::string budget = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects);
    const std::string tries = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects + 1000);
    for (const std::string className : namedClasses)
    {
        SCOPED_TRACE(className);
        ASSERT_EQ(run("::held <- " + className + "(\"a\");\n::refused <- 0;\n::refusal <- \"\";\n"
                      "for (local i = 0; i < " + tries + "; i++)\n"
                      "  try { ::held.constructor(\"b\") } catch (e) { ++::refused; ::refusal = e }"),
                  "");
        EXPECT_EQ(eval("::refused + \" \" + ::refusal"),
                  tries + " " + className + " constructor: this instance holds its " + className +
                      " already; make a new instance instead of constructing this one again");
        // The held one and the others fill the budget exactly.
        ASSERT_EQ(run("::kept <- [];\n"
                      "try { for (local i = 0; i < " + tries + "; i++) ::kept.append(" + className +
                      "(\"o\")) } catch (e) { ::refusal = e }"),
                  "");
        EXPECT_EQ(eval("(::kept.len() + 1) + \" \" + ::refusal"), budget + " " + limitRefusal(className));
        ASSERT_EQ(run("::kept = null;\n::held = null;\n::collectgarbage();"), "");
    }
}

// An engine class's constructor run on an instance of another class is refused and makes nothing, so no class's
// methods are handed another's object; a class derived from an engine class goes on calling its base's.
TEST_F(EngineObjectBudgetTest, ConstructorsRunOnlyOnInstancesOfTheirOwnClass)
{
    start("while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    ASSERT_EQ(run("::s <- SQSprite.instance(); ::v <- Vector2D.instance(); ::t <- SQText.instance();"
                  "class Plain {}\n::plain <- Plain();"
                  "class Knob extends SQSprite {}\n::kit <- { Dial = class extends SQSprite {} }\n"
                  "::made <- SQSprite(\"made\"); ::made.createColor(4, 4, 1.0, 1.0, 1.0);"),
              "");
    const std::string refused = "error: Invalid Instance Type: ";
    const struct
    {
        const char* call;
        const char* why;
    } wrong[] = {
        {"Vector2D.constructor.call(::s)", "Vector2D constructor run on an SQSprite instance, not on a Vector2D instance"},
        {"ColorF.constructor.call(::made)", "ColorF constructor run on an SQSprite instance, not on a ColorF instance"},
        {"SQSprite.constructor.call(::v, \"x\")", "SQSprite constructor run on a Vector2D instance, not on an SQSprite instance"},
        {"SQSound.constructor.call(::t, \"x\")", "SQSound constructor run on an SQText instance, not on an SQSound instance"},
        // A class derived from SQSprite holds an object of its own class, never a plain sprite.
        {"SQSprite.constructor.call(SQSpriteMask.instance(), \"x\")",
         "SQSprite constructor run on an SQSpriteMask instance, not on an SQSprite instance"},
        // An instance of a script class, named by the root table's name of its class and its nearest engine
        // class.
        {"SQSprite.constructor.call(::plain, \"x\")",
         "SQSprite constructor run on a Plain instance (a script class), not on an SQSprite instance"},
        {"SQText.constructor.call(Knob.instance(), \"x\")",
         "SQText constructor run on a Knob instance (a script class derived from SQSprite), not on an SQText instance"},
        {"SQText.constructor.call(::kit.Dial.instance(), \"x\")",
         "SQText constructor run on an instance of a script class derived from SQSprite, not on an SQText instance"},
        {"SQSprite.constructor.call({}, \"x\")", "SQSprite constructor run on a table, not on an SQSprite instance"},
    };
    const size_t objects = app->getTopTask()->getTaskObjects().size();
    for (const auto& [call, why] : wrong)
        EXPECT_EQ(eval(call), refused + why) << call;
    EXPECT_EQ(app->getTopTask()->getTaskObjects().size(), objects);
    EXPECT_EQ(app->getTopTask()->findTaskObject("x"), nullptr);
    // The instances are as they were: the empty ones hold nothing, the sprite its own picture.
    EXPECT_EQ(eval("::s.move(10.0, 20.0, 0, 0)"), "error: Invalid Instance Type");
    EXPECT_EQ(eval("::v.x = 1.0"), "error: the index 'x' does not exist");
    EXPECT_EQ(eval("::t.initialize(0)"), "error: Invalid Instance Type");
    ASSERT_EQ(run("::made.getSize();"), "");
    EXPECT_EQ(eval("SQMATH_RET_1 + \",\" + SQMATH_RET_2"), "4,4");

    // Derived classes, a level or two below an engine class, make their base's object through its constructor.
    ASSERT_EQ(run("class Button extends SQSprite { constructor(name) { SQSprite.constructor(name); } }\n"
                  "class BigButton extends Button { constructor(name) { Button.constructor(name); } }\n"
                  "class Cover extends SQSpriteMask { constructor(name) { SQSpriteMask.constructor(name); } }\n"
                  "class Spot extends Vector2D { constructor() { Vector2D.constructor(); x = 3.0; } }\n"
                  "::b <- BigButton(\"b\"); ::m <- Cover(\"m\"); ::p <- Spot();"),
              "");
    EXPECT_EQ(eval("::b.createColor(6, 6, 1.0, 1.0, 1.0) + \",\" + ::m.createColor(6, 6, 1.0, 1.0, 1.0) + \",\" + ::p.x"),
              "0,0,3");
    EXPECT_NE(app->getTopTask()->findTaskObject("b"), nullptr);
    EXPECT_NE(app->getTopTask()->findTaskObject("m"), nullptr);
}
