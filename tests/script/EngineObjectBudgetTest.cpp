// Scripts that ask for millions of engine objects: each class made with a name stops at the documented
// number alive at once with the script error "not enough memory", and objects that go make room again.

#include "ScriptedAppFixture.h"

#include "script/SqPlus.h"

#include <string>

using namespace OrvaneTest;

namespace
{

class EngineObjectBudgetTest : public ScriptedAppTest
{
};

} // namespace

TEST_F(EngineObjectBudgetTest, ObjectsPastTheBudgetAreNotEnoughMemory)
{
    start("while (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);
    const std::string budget = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects);
    const std::string asked = std::to_string(Orvane::SqPlus::MaxLiveTaskObjects + 1000);
    for (const char* className :
         {"SQSprite", "SQCamera", "SQFile", "SQModel", "SQParticle", "SQPointLight", "SQText", "SQSound"})
    {
        SCOPED_TRACE(className);
        ASSERT_EQ(run(std::string("::kept <- [];\n::refusal <- \"\";\n"
                                  "try { for (local i = 0; i < ") +
                      asked + "; i++) ::kept.append(" + className + "(\"o\")) } catch (e) { ::refusal = e }"),
                  "");
        EXPECT_EQ(eval("::kept.len() + \" \" + ::refusal"), budget + " not enough memory");
        // Objects that go make room again.
        ASSERT_EQ(run("::kept.resize(::kept.len() - 10);\n::collectgarbage();"), "");
        EXPECT_EQ(eval(std::string("typeof ") + className + "(\"again\")"), "instance");
        ASSERT_EQ(run("::kept = null;\n::collectgarbage();"), "");
    }
}
