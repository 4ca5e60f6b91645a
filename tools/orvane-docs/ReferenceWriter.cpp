/*
 * Turns the catalogue and the description table into the files of the script reference.
 * writeReference produces, in order, an index, a Markdown page for the globals and one per
 * registered class, an easing page with one PNG plot per family, and the particle field page. Each
 * class page comes from a fresh PageWriter, which joins the class's bound functions with their
 * table entries. While rendering, it collects the units its argument cells use, so the page
 * explains only those. Text headed for a table cell passes through cell so that each row stays on
 * one Markdown line.
 */
#include "ReferenceWriter.h"

#include "EasingPlots.h"
#include "ParticleFieldPage.h"
#include "ReferenceChecks.h"

#include <kavro/ImageCodec.h>

#include <set>
#include <sstream>

namespace Orvane::Docs
{

namespace
{

// Placed at the top of every Markdown page; as an HTML comment it does not show in the rendered
// page.
const char* const GeneratedNote =
    "<!-- Written by orvane-docs from the registrations and Source/script/ScriptDescriptions.txt: edit those, "
    "then run `cmake --build build-release --target docs`. -->\n\n";

GeneratedFile textFile(const std::string& path, const std::string& text)
{
    return {path, std::vector<uint8_t>(text.begin(), text.end())};
}

std::string typeWord(const SqPlus::ScriptType& type)
{
    // A class type shows as the class's script name, with " or null" when null is accepted; any
    // other type shows its own word, such as "float".
    if (type.boundClass)
        return type.boundClass->scriptName + (type.orNull ? " or null" : "");
    return type.word;
}

// Markdown table cells hold no bar and no line break.
std::string cell(std::string text)
{
    std::string out;
    // A bar becomes "\|" so it is not read as a column separator, and a newline becomes a space,
    // so "a|b\nc" gives "a\|b c".
    for (char c : text)
    {
        if (c == '|')
            out += "\\|";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// The arguments listed are the note's, not the binding's. A type is shown only for typed bindings
// and only where the binding has an argument at that index; otherwise it is "any". For example, x
// as a float with unit px and usual 0 gives "`x` float, px (usually 0)". Each unit used is added
// to the caller's set.
std::string argumentsCell(const BoundFunction& function, const MethodNote& note, std::set<std::string>& units)
{
    std::string text;
    for (size_t i = 0; i < note.arguments.size(); ++i)
    {
        const ArgumentNote& argument = note.arguments[i];
        const std::string type = function.typed && i < function.arguments.size() ? typeWord(function.arguments[i])
                                                                                   : std::string("any");
        text += (text.empty() ? "" : " · ") + ("`" + argument.name + "` " + type);
        if (!argument.unit.empty())
        {
            text += ", " + argument.unit;
            units.insert(argument.unit);
        }
        if (!argument.usual.empty())
            text += " (usually " + argument.usual + ")";
    }
    // The em dash means no arguments; constructor compares against it to leave out the
    // parentheses.
    return text.empty() ? "—" : cell(text);
}

std::string resultCell(const BoundFunction& function, const MethodNote& note)
{
    // An untyped binding gives an empty type, which is then treated like "none".
    const std::string type = function.typed ? typeWord(function.result) : std::string();
    // With no result text, the cell shows the type alone, or a dash when the type is empty or
    // "none".
    if (note.result.empty())
        return type.empty() || type == "none" ? "—" : type;
    // "none" and "any" add nothing to a description, so the note's text stands alone; otherwise
    // the cell reads like "integer: the handle".
    if (type.empty() || type == "none" || type == "any")
        return cell(note.result);
    return cell(type + ": " + note.result);
}

// Builds a call such as "SQSprite(name)" from the note's argument names only, with no types.
std::string callForm(const std::string& prefix, const MethodNote& note)
{
    std::string text = prefix + "(";
    for (size_t i = 0; i < note.arguments.size(); ++i)
        text += (i ? ", " : "") + note.arguments[i].name;
    return text + ")";
}

std::string unitsLine(const std::set<std::string>& units)
{
    if (units.empty())
        return {};
    std::string text = "Units on this page:";
    bool first = true;
    // Walking the legend rather than the set lists the units in legend order and drops any token
    // the legend lacks; an empty set gives no line at all.
    for (const Unit& unit : unitLegend())
        if (units.count(unit.token))
        {
            text += std::string(first ? " " : "; ") + "**" + unit.token + "** " + unit.meaning;
            first = false;
        }
    return text + ".\n\n";
}

// Renders one class's page; units fills up during rendering and is read by unitsLine, so it must
// be complete before that line is written.
class PageWriter
{
public:
    PageWriter(const BoundClass& bound, const DescriptionTable& table) : bound(bound), table(table) {}

    std::string page()
    {
        const ClassNote* note = table.find(bound.name);
        std::ostringstream body;
        // The rows are rendered before anything else so that their units are collected before
        // unitsLine runs. The constructor is left out here because it gets its own "Made with"
        // line.
        for (const BoundFunction& function : bound.functions)
            if (function.name != "constructor")
                row(body, function);
        std::ostringstream out;
        out << GeneratedNote << "# " << title() << "\n\n";
        if (note && !note->description.empty())
            out << note->description << "\n\n";
        constructor(out);
        if (note && !note->sharesWith.empty())
            out << "Methods of the same name as [" << note->sharesWith << "](" << note->sharesWith
                << ".md)'s work as they do there.\n\n";
        variables(out);
        const std::string rows = body.str();
        out << unitsLine(units);
        // A class with no functions other than a constructor gets no method table.
        if (!rows.empty())
            out << "| " << (isGlobals() ? "Function" : "Method")
                << " | Arguments | Result | What it does |\n|---|---|---|---|\n"
                << rows << "\n";
        return out.str();
    }

private:
    // "globals" is the name the catalogue gives the root table's entry.
    bool isGlobals() const { return bound.name == "globals"; }
    std::string title() const { return isGlobals() ? std::string("Global functions and variables") : bound.name; }

    void constructor(std::ostringstream& out)
    {
        const BoundFunction* function = bound.function("constructor");
        const MethodNote* note = table.method(bound.name, "constructor");
        // The line needs both a registered constructor and its description; if either is missing,
        // nothing is written.
        if (!function || !note)
            return;
        out << "Made with `" << callForm(bound.name, *note) << "`";
        const std::string arguments = argumentsCell(*function, *note, units);
        if (arguments != "—")
            out << " (" << arguments << ")";
        out << ": " << note->description << "\n\n";
    }

    void variables(std::ostringstream& out)
    {
        if (bound.variables.empty())
            return;
        // Variables have no descriptions, so the third column is only the access and has an empty
        // header.
        out << "| " << (isGlobals() ? "Variable" : "Field") << " | Type | |\n|---|---|---|\n";
        for (const BoundVariable& variable : bound.variables)
            out << "| `" << variable.name << "` | " << typeWord(variable.type) << " | "
                << (variable.readOnly ? "read only" : "read and write") << " |\n";
        out << "\n";
    }

    void row(std::ostringstream& out, const BoundFunction& function)
    {
        const MethodNote* note = table.method(bound.name, function.name);
        // A registered function with no description still gets a row, through this empty note: its
        // arguments show a dash, its result the bound type, and its description is blank.
        static const MethodNote missing;
        const MethodNote& shown = note ? *note : missing;
        out << "| `" << function.name << "` | " << argumentsCell(function, shown, units) << " | "
            << resultCell(function, shown) << " | " << cell(shown.description) << " |\n";
    }

    const BoundClass& bound;
    const DescriptionTable& table;
    std::set<std::string> units;
};

// The description's first sentence, its lines joined.
std::string firstSentence(std::string text)
{
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    // Lines are joined first so a sentence that runs over a line break still counts. The first ".
    // " ends it and the period is kept: "Draws a sprite. Holds it." gives "Draws a sprite.". Text
    // with no ". " is returned whole.
    const size_t end = text.find(". ");
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

std::string indexPage(const Catalogue& catalogue, const DescriptionTable& table)
{
    std::ostringstream out;
    out << GeneratedNote << "# Script reference\n\n"
        << "Every class and global function a game's scripts can use, written from the engine's own "
           "registrations. How to read it:\n\n"
        << "- **Types are exact.** An `integer` argument takes only an integer, a `float` only a float: "
           "write `1.0`, not `1`, where a float is asked for. A wrong type stops the script with "
           "\"Incorrect function argument: SQSprite.move: argument 1 must be a float, got an integer\".\n"
        << "- **Every argument must be given.** No argument has a default; \"usually\" names the value to "
           "pass when nothing special is wanted.\n"
        << "- **Results.** Most operations answer 0 (or more) for success and a negative number, usually -1, "
           "for failure; questions answer 1 or 0. A method that gives a vector, a rectangle or a colour "
           "writes it into the global variables `SQMATH_RET_1` to `SQMATH_RET_4` and returns nothing.\n"
        << "- **Time** is in milliseconds and **easing** is one of the curves in [easing](easing.md).\n"
        << "- **Names.** Objects are made with a name (`SQSprite(\"bg\")`); methods that refer to another "
           "object (`link`, `setMask`) take that name and keep the object they find when they are called: "
           "see [objects found by name](../saving.md#objects-found-by-name). A name is one object whatever its "
           "class: of the objects alive under one name, the first made is the one found, so an "
           "`SQFile(\"load\")` made after an `SQSprite(\"load\")` is not found by "
           "`DeserializeRootTable(\"load\", ...)`, which fails saying the name is an SQSprite's. Give each "
           "object a name of its own.\n\n"
        << "Units used in the tables:\n\n";
    // The full legend is listed here, not just the units in use, since the index covers every
    // page.
    for (const Unit& unit : unitLegend())
        out << "- **" << unit.token << "**: " << unit.meaning << "\n";
    out << "\n| Class | Methods | |\n|---|---:|---|\n";
    // The counts are of every registered function, so a class's count includes its constructor
    // when it has one.
    out << "| [Global functions and variables](globals.md) | " << catalogue.globals.functions.size()
        << " | Functions and variables of the root table |\n";
    for (const BoundClass& bound : catalogue.classes)
    {
        const ClassNote* note = table.find(bound.name);
        // A class the table does not describe gets an empty description cell rather than being
        // left out.
        out << "| [" << bound.name << "](" << bound.name << ".md) | " << bound.functions.size() << " | "
            << cell(note ? firstSentence(note->description) : std::string()) << " |\n";
    }
    out << "\nAlso here: the [easing curves](easing.md) and the [particle record](particle-fields.md), field "
           "by field.\n";
    return out.str();
}

std::string easingPage()
{
    std::ostringstream out;
    out << GeneratedNote << "# Easing curves\n\n"
        << "Wherever a method takes an `easing` argument it names one of these 61 curves by its number; any "
           "other number means 0, linear. An animation of a value from A to B over a time runs along the curve: "
           "\"In\" starts slowly, \"Out\" ends slowly, \"InOut\" does both, \"OutIn\" is fast at both ends and "
           "slow in the middle. Back curves overshoot, Elastic ones swing, Bounce ones bounce; the number "
           "after the family's name is the strength.\n\n"
        << "The pictures are drawn by `orvane-docs` from the engine's own curves: time runs to the right, the "
           "value upwards; the dotted lines mark the start value (lower) and the end value (upper). Each "
           "family's picture has a column per kind and a row per strength, as in its table.\n\n";
    for (const std::string& family : easingFamilies())
    {
        const std::vector<std::string> kinds = easingKinds(family);
        const std::vector<std::string> strengths = easingStrengths(family);
        // The picture's name must match the PNG that writeReference writes for the same family.
        out << "## " << family << "\n\n![" << family << " curves](easing-" << family << ".png)\n\n";
        out << "| |";
        for (const std::string& kind : kinds)
            out << " " << (kind.empty() ? std::string("—") : kind) << " |";
        out << "\n|---|";
        for (size_t i = 0; i < kinds.size(); ++i)
            out << "---|";
        out << "\n";
        for (const std::string& strength : strengths)
        {
            out << "| " << (strength.empty() ? std::string("—") : strength) << " |";
            // Each cell of the grid is found by scanning every easing name for the matching
            // family, kind and strength; an empty kind or strength is headed with a dash.
            for (const std::string& kind : kinds)
                for (const EasingName& name : easingNames())
                    if (name.family == family && name.kind == kind && name.strength == strength)
                        out << " " << name.index << " `" << name.name << "` |";
            out << "\n";
        }
        out << "\n";
    }
    return out.str();
}

} // namespace

std::vector<GeneratedFile> writeReference(const Catalogue& catalogue, const DescriptionTable& table)
{
    std::vector<GeneratedFile> files;
    files.push_back(textFile("README.md", indexPage(catalogue, table)));
    files.push_back(textFile("globals.md", PageWriter(catalogue.globals, table).page()));
    for (const BoundClass& bound : catalogue.classes)
        files.push_back(textFile(bound.name + ".md", PageWriter(bound, table).page()));
    files.push_back(textFile("easing.md", easingPage()));
    for (const std::string& family : easingFamilies())
    {
        const Plot plot = plotEasingFamily(family);
        // Each family's plot is encoded to PNG in memory under the same name easingPage links to.
        files.push_back({"easing-" + family + ".png", Kavro::EncodePng(plot.width, plot.height, plot.pixels.data())});
    }
    files.push_back(textFile("particle-fields.md", particleFieldPage()));
    return files;
}

} // namespace Orvane::Docs
