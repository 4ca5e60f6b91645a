// Scripts that ask for millions of engine objects: each class made with a name stops at the documented
// number alive at once with a script error that names the limit, and objects that go make room again.

#include "ScriptedAppFixture.h"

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
