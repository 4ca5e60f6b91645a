// The authors' script reference: the description table covers exactly what the engine registers, the
// checker catches a method added, renamed or changed without its description, and docs/reference is what
// the generator writes from them.
#include "DescriptionTable.h"
#include "ParticleFieldPage.h"
#include "ReferenceChecks.h"
#include "ReferenceWriter.h"
#include "ScriptCatalogue.h"
#include "particle/ParticleFields.h"

#include <kavro/ImageCodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

using namespace Orvane::Docs;

namespace
{

// Opens in binary so page bytes compare exactly. A file that is missing or cannot be opened comes
// back as an empty string, which the docs test reads as "missing".
std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ORVANE_SOURCE_DIR comes from the build, so the tests read the description table and
// docs/reference from the source tree, not from the build folder.
const std::filesystem::path SourceDir = ORVANE_SOURCE_DIR;
// Appended to every failure of the docs test, telling how to bring docs/reference back in line
// with the generator.
const char* const Regenerate = "run `cmake --build build-release --target docs` and commit docs/reference";

// Puts one problem per line, each ending in a newline, for gtest failure messages. An empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Built on the first call and reused by the later tests in the same run.
const Catalogue& registrations()
{
    static const Catalogue catalogue = catalogueScriptApi();
    return catalogue;
}

// Parses the table again on each call, so each test gets its own copy.
DescriptionTable descriptions()
{
    return readDescriptionTable(readWhole(SourceDir / "Source/script/ScriptDescriptions.txt"));
}

} // namespace

TEST(ScriptReference, EveryRegisteredFunctionIsDescribedAndEveryDescriptionRegistered)
{
    const Catalogue& catalogue = registrations();
    // The engine's classes and the game layer's are all heard, with their methods.
    ASSERT_GE(catalogue.classes.size(), 33u);
    // Counts the global functions plus every bound class's functions.
    size_t functions = catalogue.globals.functions.size();
    for (const BoundClass& bound : catalogue.classes)
        functions += bound.functions.size();
    // These floors make a catalogue that lost most of its registrations fail here, rather than
    // only through the description check.
    EXPECT_GT(functions, 1500u);
    for (const char* name : {"SQSprite", "SQText", "SQW1ScriptReader", "SQIniFileReader", "Vector3D"})
        EXPECT_TRUE(std::any_of(catalogue.classes.begin(), catalogue.classes.end(),
                                [&](const BoundClass& c) { return c.name == name; }))
            << name;
    for (const char* name : {"Import", "Suspend", "CheckFileExists", "SQMATH_V3_Add"})
        EXPECT_NE(catalogue.globals.function(name), nullptr) << name;
    // The catalogue holds only what the engine registers, not the scripting language's built-ins.
    EXPECT_EQ(catalogue.globals.function("print"), nullptr) << "the language's own functions are not the engine's";

    // An empty list means every registration has exactly one matching description and the reverse.
    const std::vector<std::string> problems = checkDescriptions(catalogue, descriptions());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small catalogue and table with each kind of drift the check must catch.
TEST(ScriptReference, TheCheckCatchesDriftBetweenRegistrationsAndDescriptions)
{
    // Three script types, used below as return and argument types.
    const Orvane::SqPlus::ScriptType integer{"integer"}, number{"float"}, none{"none"};
    Catalogue catalogue;
    catalogue.globals.name = "globals";
    // Twice takes one integer and returns an integer, matching the "Twice(n)" signature of one
    // argument in the good table.
    catalogue.globals.functions = {{"Twice", integer, {integer}, true}};
    // Derived registers move again. The good table gives Derived only extra under "== Derived :
    // Base", so the inherited move must be accepted through Base's entry.
    catalogue.classes = {{"Base", {{"move", none, {number, number}, true}, {"fade", none, {number}, true}}, {}},
                         {"Derived", {{"move", none, {number, number}, true}, {"extra", none, {}, true}}, {}}};
    // Table layout: a "== name" header (": Base" names the parent), one indented line about the
    // class, then each signature followed by exactly one indented line. Argument units come after
    // a colon, such as px or 0-1.
    const std::string good = "== globals\n    Globals.\nTwice(n) -> twice n\n    Doubles.\n"
                             "== Base\n    A base.\nmove(x:px, y:px)\n    Moves.\nfade(alpha:0-1)\n    Fades.\n"
                             "== Derived : Base\n    Derived.\nextra()\n    Extra.\n";
    // The untouched table must pass first; otherwise a problem found in a case below could come
    // from the baseline rather than the edit.
    ASSERT_TRUE(checkDescriptions(catalogue, readDescriptionTable(good)).empty())
        << joined(checkDescriptions(catalogue, readDescriptionTable(good)));

    // Each case makes one text edit to the good table and names a fragment of the problem it must
    // cause.
    const struct
    {
        const char* what;
        std::string from, to; // the change to the good table
        std::string problem;  // a part of the one problem reported
    } cases[] = {
        {"a method without a description", "extra()\n    Extra.\n", "", "Derived.extra is registered but not described"},
        {"a renamed method", "fade(alpha:0-1)", "fadeTo(alpha:0-1)", "Base.fadeTo is described but not registered"},
        {"an argument count that differs", "move(x:px, y:px)", "move(x:px)", "Base.move takes 2 arguments but line"},
        {"an unknown unit", "fade(alpha:0-1)", "fade(alpha:percent)", "unknown unit \"percent\""},
        {"no line of description", "    Fades.\n", "", "Base.fade (line 9) has no line of description"},
        {"a class without its header", "== Derived : Base\n    Derived.\nextra()\n    Extra.\n", "",
         "Derived is registered but the description table has no \"== Derived\""},
        {"a description of a class that is gone", "== Derived", "== Gone", "Gone is not a registered class"},
        {"two lines of description", "    Moves.\n", "    Moves.\n    Far.\n", "Base.move has more than one line"},
        {"a line that is no signature", "fade(alpha:0-1)", "fade alpha", "not a signature"},
    };
    // Every case edits a fresh copy of the good table, so the edits never add up.
    for (const auto& c : cases)
    {
        std::string text = good;
        // Only the first match is replaced. Each from string is chosen to occur once, or first
        // where intended: "    Moves.\n" belongs to Base.move.
        const size_t at = text.find(c.from);
        // Stops a case whose from text no longer appears in the good table from passing without
        // testing anything.
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, c.from.size(), c.to);
        const std::vector<std::string> problems = checkDescriptions(catalogue, readDescriptionTable(text));
        ASSERT_FALSE(problems.empty()) << c.what;
        // The fragment only has to occur somewhere in the report, so other problems caused by the
        // same edit are allowed.
        EXPECT_NE(joined(problems).find(c.problem), std::string::npos) << c.what << "\n" << joined(problems);
    }
}

// docs/reference is exactly what the generator writes now: no page missing, stale or edited by hand.
TEST(ScriptReference, TheReferenceInDocsIsTheGeneratedOne)
{
    const std::filesystem::path folder = SourceDir / "docs/reference";
    std::set<std::string> expected;
    for (const GeneratedFile& file : writeReference(registrations(), descriptions()))
    {
        // Collects the generated names for the stale-file check after the loop.
        expected.insert(file.path);
        const std::string stored = readWhole(folder / file.path);
        // readWhole returns empty for an absent file, so an empty page and a missing one both fail
        // here.
        ASSERT_FALSE(stored.empty()) << "docs/reference/" << file.path << " is missing: " << Regenerate;
        // Text pages must match byte for byte; pictures are compared after decoding.
        if (!file.isPicture())
        {
            EXPECT_EQ(stored, std::string(file.bytes.begin(), file.bytes.end()))
                << "docs/reference/" << file.path << " is out of date: " << Regenerate;
            continue;
        }
        // Pictures by their pixels: the PNG encoder's bytes are not the point.
        Kavro::DecodedImage storedImage, generatedImage;
        std::string error;
        // Decodes both copies with the same codec. The error string holds the reason for the first
        // decode that fails.
        ASSERT_TRUE(Kavro::DecodeImage(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), storedImage, error))
            << file.path << ": " << error;
        ASSERT_TRUE(Kavro::DecodeImage(file.bytes.data(), file.bytes.size(), generatedImage, error)) << error;
        // With the widths equal, equal pixel buffers also mean equal heights.
        EXPECT_EQ(storedImage.width, generatedImage.width) << file.path;
        EXPECT_TRUE(storedImage.pixels == generatedImage.pixels)
            << "docs/reference/" << file.path << " is out of date: " << Regenerate;
    }
    // Not recursive. Each entry directly in docs/reference is matched by filename against the
    // generated paths, so a leftover page fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_TRUE(expected.count(entry.path().filename().string()))
            << "docs/reference/" << entry.path().filename().string() << " is no longer written: " << Regenerate;
}

// The particle record's page says what each field of the emitter and of a particle's own turning means, not
// only its type; a field added to those groups without a meaning shows here.
TEST(ScriptReference, TheParticlePageGivesTheEmitterAndTurningFieldsAMeaning)
{
    // rfind(prefix, 0) == 0 is a starts-with test.
    auto inGroups = [](const std::string& key) {
        return key.rfind("location.", 0) == 0 || key.rfind("rotate.", 0) == 0;
    };
    std::istringstream page(particleFieldPage());
    size_t described = 0;
    for (std::string row; std::getline(page, row);)
    {
        // | `key` | offset | in the file | in a script | meaning |
        if (row.rfind("| `", 0) != 0 || !inGroups(row.substr(3)))
            continue;
        SCOPED_TRACE(row);
        // Six bars make exactly five columns; a bar inside a cell would shift the meaning column.
        ASSERT_EQ(std::count(row.begin(), row.end(), '|'), 6);
        // end is the last bar and start sits just after the one before it. In "| `k` | 0 | f | s |
        // spins |", the text taken is " spins ".
        const size_t end = row.rfind('|');
        const size_t start = row.rfind('|', end - 1) + 1;
        const std::string meaning = row.substr(start, end - start);
        // A cell of only spaces counts as no meaning.
        EXPECT_NE(meaning.find_first_not_of(' '), std::string::npos) << "no meaning";
        ++described;
    }
    const auto& fields = Orvane::Particle::particleFields();
    // Equal counts mean no field in these groups lacks a row. Rows that fail the asserts above end
    // the test before this check.
    EXPECT_EQ(described, size_t(std::count_if(fields.begin(), fields.end(),
                                              [&](const auto& field) { return inGroups(field.path); })));
}
