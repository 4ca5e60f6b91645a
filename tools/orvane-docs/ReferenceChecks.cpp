/*
 * Checks the description table against the catalogue of registrations and returns one line of text
 * per disagreement, and holds the legend of units an argument may name. checkDescriptions builds a
 * short-lived Checker, which starts from the table's own parse errors. It then walks the globals
 * and every registered class, looking for functions with no description or a mismatched one. Last,
 * it walks every described class, looking for descriptions with no registration behind them. A
 * described method still counts as registered when a class that shares with this one registers it
 * and does not describe it itself.
 */
#include "ReferenceChecks.h"

#include <set>

namespace Orvane::Docs
{

// The legend is built once, on the first call, and lives for the rest of the program, so the
// pointers findUnit returns stay valid. Its order is the order in which the index page and each
// page's units line list the units.
const std::vector<Unit>& unitLegend()
{
    static const std::vector<Unit> legend = {
        {"px", "pixels"},
        {"ms", "milliseconds"},
        {"s", "seconds"},
        {"deg", "degrees"},
        {"rad", "radians"},
        {"0-1", "a fraction, 0.0 to 1.0"},
        {"0-255", "0 to 255"},
        {"x1", "a factor: 1.0 leaves the size or speed as it is"},
        {"curve", "an easing curve, 0 to 60 (see [easing](easing.md)); other values mean 0, linear"},
        {"flag", "0 off, anything else on"},
        {"path", "a file name, looked up in the mounted archives and then under the game folder"},
        {"name", "the name another object was made with"},
        {"corner", "0 top left, 1 top right, 2 bottom left, 3 bottom right; -1 all four"},
        {"units", "3D world units"},
        {"index", "counted from 0"},
        {"count", "a number of things"},
        {"id", "a number the script chooses to tell things apart"},
        {"table", "a table"},
        {"array", "an array"},
        {"function", "a function"},
        {"text", "UTF-8 text"},
        {"markup", "UTF-8 text with markup (see [the text guide](../text.md))"},
        {"key", "a key number (DirectInput numbering, see [the key table](../input.md#key-numbers))"},
    };
    return legend;
}

// Exact, case-sensitive match on the token, so "PX" is not found. A null result marks the unit as
// unknown, which checkFunction reports.
const Unit* findUnit(const std::string& token)
{
    for (const Unit& unit : unitLegend())
        if (token == unit.token)
            return &unit;
    return nullptr;
}

namespace
{

// Holds references to the catalogue and the table, so it must not outlive them; run is its only
// entry point and fills problems in a fixed order.
class Checker
{
public:
    Checker(const Catalogue& catalogue, const DescriptionTable& table) : catalogue(catalogue), table(table) {}

    std::vector<std::string> run()
    {
        // Table parse errors come first, then the globals, then classes in registration order,
        // then described classes in table order.
        problems = table.errors;
        checkClass(catalogue.globals);
        for (const BoundClass& bound : catalogue.classes)
            checkClass(bound);
        for (const ClassNote& note : table.classes)
            checkNote(note);
        return problems;
    }

private:
    void problem(const std::string& text) { problems.push_back(text); }

    // The globals are matched by their own name before the registered classes are searched; a null
    // result means the name was never registered.
    const BoundClass* bound(const std::string& name) const
    {
        if (name == catalogue.globals.name)
            return &catalogue.globals;
        for (const BoundClass& candidate : catalogue.classes)
            if (candidate.name == name)
                return &candidate;
        return nullptr;
    }

    void checkClass(const BoundClass& boundClass)
    {
        const ClassNote* note = table.find(boundClass.name);
        // Without a header, the class's functions are not checked one by one, so one missing
        // header gives one problem rather than one per function.
        if (!note)
            return problem(boundClass.name + " is registered but the description table has no \"== " +
                           boundClass.name + "\"");
        if (note->description.empty())
            problem(boundClass.name + " has no text under its header");
        for (const BoundFunction& function : boundClass.functions)
            checkFunction(boundClass.name, function);
    }

    void checkFunction(const std::string& className, const BoundFunction& function)
    {
        // where names the function as "Class.function", for example "SQSprite.move", in every
        // message below.
        const std::string where = className + "." + function.name;
        const MethodNote* note = table.method(className, function.name);
        if (!note)
            return problem(where + " is registered but not described");
        if (note->description.empty())
            problem(where + " (line " + std::to_string(note->line) + ") has no line of description");
        // Only typed bindings know their arguments. For example, a binding taking 2 arguments
        // whose line names 3 gives "takes 2 arguments but line N names 3".
        if (function.typed && note->arguments.size() != function.arguments.size())
            problem(where + " takes " + std::to_string(function.arguments.size()) + " arguments but line " +
                    std::to_string(note->line) + " names " + std::to_string(note->arguments.size()));
        // An argument with no unit is allowed; only a named unit missing from the legend is
        // reported.
        for (const ArgumentNote& argument : note->arguments)
            if (!argument.unit.empty() && !findUnit(argument.unit))
                problem(where + " (line " + std::to_string(note->line) + "): unknown unit \"" + argument.unit + "\"");
    }

    void checkNote(const ClassNote& note)
    {
        const BoundClass* boundClass = bound(note.name);
        // Once a described class is found to be unregistered, its sharing and its methods are not
        // checked.
        if (!boundClass)
            return problem("line " + std::to_string(note.line) + ": " + note.name + " is not a registered class");
        // sharesWith must name a class the table describes; it does not have to be registered for
        // this check.
        if (!note.sharesWith.empty() && !table.find(note.sharesWith))
            problem("line " + std::to_string(note.line) + ": " + note.name + " shares with " + note.sharesWith +
                    ", which the table does not describe");
        for (const MethodNote& method : note.methods)
            if (!boundClass->function(method.name) && !isSharedByOthers(note.name, method.name))
                problem("line " + std::to_string(method.line) + ": " + note.name + "." + method.name +
                        " is described but not registered");
    }

    // A note of a class that others share with stands while one of them has the method. depth stops a
    // table whose classes share with each other in a circle.
    bool isSharedByOthers(const std::string& className, const std::string& methodName, size_t depth = 0) const
    {
        // A chain of sharing longer than the number of described classes must revisit a class, so
        // this depth limit ends a circle of sharing with false.
        if (depth > table.classes.size())
            return false;
        for (const ClassNote& other : table.classes)
        {
            if (other.sharesWith != className)
                continue;
            const BoundClass* boundOther = bound(other.name);
            // The other class registers the method and does not describe it itself, so this
            // class's description is the one that covers it. Otherwise the search follows the
            // classes that share with the other class in turn.
            if ((boundOther && boundOther->function(methodName) && !other.method(methodName)) ||
                isSharedByOthers(other.name, methodName, depth + 1))
                return true;
        }
        return false;
    }

    const Catalogue& catalogue;
    const DescriptionTable& table;
    std::vector<std::string> problems;
};

} // namespace

std::vector<std::string> checkDescriptions(const Catalogue& catalogue, const DescriptionTable& table)
{
    // The Checker is a temporary; run returns its problems by value before the Checker is
    // destroyed.
    return Checker(catalogue, table).run();
}

} // namespace Orvane::Docs
