// What the docs say a script function answers, checked against what the built program answers: a file change
// refused outside the game's folders (the terminal guide's list), and every answer of exportPhysicsSetting (the
// model pages of the script reference).
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path SourceDir = ORVANE_SOURCE_DIR;

// A model whose one node, "root", holds a triangle.
const char* const NamedTriangle =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"root","mesh":0}],)"
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
    R"("buffers":[{"uri":"triangle.bin","byteLength":36}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[0,0,0]}]})";

// Runs the expressions in a game holding the model (as ::model) and a render target (as ::rt): "case N: answer"
// for each, the answer null as "null" and an error as "error: ...". The answers in order.
std::vector<std::string> answersOf(const std::vector<std::string>& expressions)
{
    OrvaneTest::GameFolder game;
    OrvaneTest::TempDirectory runtime;
    std::string script = "function attempt(run) {\n"
                         "    try { local answer = run(); return answer == null ? \"null\" : answer.tostring(); }\n"
                         "    catch (e) { return \"error: \" + e; }\n"
                         "}\n"
                         "function writeTo(path) {\n"
                         "    local file = SQFile(\"write\");\n"
                         "    local opened = file.open(path, 1, 0);\n"
                         "    file.open(\"\", 0, 0);\n"
                         "    return opened;\n"
                         "}\n"
                         "::rt <- SQSpriteRenderTarget(\"rt\");\n"
                         "::rt.create(8, 8, 0);\n"
                         "::scene <- SQScene(\"scene\");\n"
                         "::model <- SQModel(\"model\");\n"
                         "::model.loadModel(\"model/triangle.gltf\");\n";
    for (size_t i = 0; i < expressions.size(); ++i)
        script += "print(\"case " + std::to_string(i) + ": \" + attempt(function() { return " + expressions[i] +
                  "; }) + \"\\n\");\n";
    script += "SQApp(\"app\").exit();\nwhile (true) Suspend();\n";
    game.pack("system.wpk", {{"setting.ini", "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Test\"\n"}});
    game.pack("script.wpk", {{"media/script/main.nut", script},
                             {"model/triangle.gltf", NamedTriangle},
                             {"model/triangle.bin", std::string(36, '\0')}});
    const OrvaneTest::ProgramResult result = OrvaneTest::runProgram(game.path(), runtime.path().string(), 120);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> answers;
    for (size_t i = 0; i < expressions.size(); ++i)
    {
        const std::string mark = "case " + std::to_string(i) + ": ";
        const size_t at = result.output.find(mark);
        answers.push_back(at == std::string::npos
                              ? "(no answer)"
                              : result.output.substr(at + mark.size(),
                                                     result.output.find('\n', at) - at - mark.size()));
    }
    return answers;
}

// The item of a Markdown list that begins with start, up to the next item.
std::string listItem(const std::string& page, const std::string& start)
{
    const size_t at = page.find("\n- " + start);
    if (at == std::string::npos)
        return {};
    return page.substr(at + 1, page.find("\n- ", at + 1) - at - 1);
}

// The text with every run of white space made one space.
std::string flattened(const std::string& text)
{
    std::string flat;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    return flat;
}

// The answers a text gives in the form "ANSWER (`name`, `name`)", ANSWER a number or "an error": name -> answer.
std::map<std::string, std::string> answersByName(const std::string& text)
{
    std::map<std::string, std::string> answers;
    for (size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open + 1))
    {
        const size_t close = text.find(')', open);
        const size_t wordStart = text.rfind(' ', open - 1) + 1;
        std::string answer = text.substr(wordStart, open - wordStart);
        if (answer == "error" && open >= 8 && text.compare(open - 8, 8, "an error") == 0)
            answer = "an error";
        else if (answer.find_first_not_of("-0123456789") != std::string::npos || answer.empty())
            continue;
        const std::string names = text.substr(open + 2, close - open - 2);
        for (size_t tick = names.find('`'); tick != std::string::npos; tick = names.find('`', tick + 1))
        {
            const size_t end = names.find('`', tick + 1);
            if (end == std::string::npos)
                break;
            answers[names.substr(tick + 1, end - tick - 1)] = answer;
            tick = end;
        }
    }
    return answers;
}

// Whether text holds the number on its own (not as part of another: "-3" is not "3").
bool holdsNumber(const std::string& text, const std::string& number)
{
    for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1))
    {
        const bool before = at == 0 || (!std::isdigit(static_cast<unsigned char>(text[at - 1])) && text[at - 1] != '-');
        const size_t after = at + number.size();
        if (before && (after == text.size() || !std::isdigit(static_cast<unsigned char>(text[after]))))
            return true;
    }
    return false;
}

// The result cell of a reference page's row for a method.
std::string resultCell(const std::string& page, const std::string& method)
{
    const size_t at = page.find("\n| `" + method + "` |");
    if (at == std::string::npos)
        return {};
    std::vector<std::string> cells;
    size_t from = at + 2;
    const size_t end = page.find('\n', from);
    for (size_t bar; (bar = page.find(" | ", from)) < end; from = bar + 3)
        cells.push_back(page.substr(from, bar - from));
    return cells.size() >= 3 ? cells[2] : std::string();
}

} // namespace

// A change refused outside the game's folders answers as the function fails; the terminal guide gives each
// function's answer, in the form "0 (`FileCopy`, ...)", as the program answers it.
TEST(DocsAnswers, TheTerminalGuideGivesTheAnswerOfEachRefusedChange)
{
    OrvaneTest::TempDirectory elsewhere;
    std::string outside = "\"";
    outside += elsewhere.file("changed");
    outside += '"';
    const struct
    {
        const char* function; // as the guide names it
        std::string expression;
    } changes[] = {
        {"FileCopy", "FileCopy(\"media/script/main.nut\", " + outside + ", 0)"},
        {"FileMove", "FileMove(" + outside + ", \"moved.txt\")"},
        {"FileDelete", "FileDelete(" + outside + ")"},
        {"SQApp.createDirectory", "SQApp(\"app\").createDirectory(" + outside + ")"},
        {"SQFile.open", "writeTo(" + outside + ")"},
        {"saveImage", "::rt.saveImage(" + outside + ", 8, 8, 0)"},
        {"exportPhysicsSetting", "::model.exportPhysicsSetting(\"root\", " + outside + ")"},
        {"remove", "remove(" + outside + ")"},
        {"rename", "rename(\"media\", " + outside + ")"},
    };
    std::vector<std::string> expressions;
    for (const auto& change : changes)
        expressions.push_back(change.expression);
    const std::vector<std::string> answers = answersOf(expressions);

    const std::string item = listItem(OrvaneTest::ReadTextFile(SourceDir / "docs/running.md"),
                                      "A **file change outside the game's folders**");
    ASSERT_FALSE(item.empty());
    const std::string flat = flattened(item);
    std::map<std::string, std::string> documented = answersByName(flat);
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        SCOPED_TRACE(changes[i].function);
        const std::string answer = answers[i].rfind("error: ", 0) == 0 ? "an error" : answers[i];
        EXPECT_EQ(documented[changes[i].function], answer) << flat;
    }
}

// exportPhysicsSetting's every answer is on the model pages of the script reference (the character's takes the
// model's words): 0 written, -1 for a frame the model does not have, -3 for a file it cannot write.
TEST(DocsAnswers, TheModelPagesGiveEveryAnswerOfExportPhysicsSetting)
{
    OrvaneTest::TempDirectory elsewhere;
    const struct
    {
        const char* what;
        std::string expression;
        const char* answer;
    } cases[] = {
        {"written", "::model.exportPhysicsSetting(\"root\", \"root.phys\")", "0"},
        {"a frame the model does not have", "::model.exportPhysicsSetting(\"hand\", \"hand.phys\")", "-1"},
        {"no model loaded", "SQModel(\"empty\").exportPhysicsSetting(\"root\", \"empty.phys\")", "-1"},
        {"a folder that does not exist", "::model.exportPhysicsSetting(\"root\", \"no/such/folder.phys\")", "-3"},
        {"outside the game's folders",
         "::model.exportPhysicsSetting(\"root\", \"" + elsewhere.file("root.phys") + "\")", "-3"},
    };
    std::vector<std::string> expressions;
    for (const auto& c : cases)
        expressions.push_back(c.expression);
    const std::vector<std::string> answers = answersOf(expressions);
    for (const char* page : {"SQModel.md", "SQModelCharacter.md"})
    {
        const std::string cell =
            resultCell(OrvaneTest::ReadTextFile(SourceDir / "docs/reference" / page), "exportPhysicsSetting");
        ASSERT_FALSE(cell.empty()) << page;
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(std::string(page) + ", " + cases[i].what);
            EXPECT_EQ(answers[i], cases[i].answer);
            EXPECT_TRUE(holdsNumber(cell, cases[i].answer)) << cell;
        }
    }
}
