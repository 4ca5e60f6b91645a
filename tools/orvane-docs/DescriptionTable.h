#pragma once

#include <string>
#include <vector>

namespace Orvane::Docs
{

// One argument as the description table names it: "x:px", "time:ms=0", "file".
struct ArgumentNote
{
    std::string name;
    std::string unit;  // a unit of the legend (px, ms, deg, ...); empty when the type says enough
    std::string usual; // the value to pass when nothing special is wanted; empty when there is none
};

struct MethodNote
{
    std::string name;
    std::vector<ArgumentNote> arguments;
    std::string result;      // what comes back, with its failure values; empty for nothing
    std::string description; // one line
    int line = 0;            // in the table, for messages
};

// A class of the table. sharesWith: a class whose notes cover the methods of the same name that this
// class does not describe itself (the sprite family shares the sprite's methods).
struct ClassNote
{
    std::string name;
    std::string sharesWith;
    std::string description;
    std::vector<MethodNote> methods;
    int line = 0;

    const MethodNote* method(const std::string& methodName) const;
};

struct DescriptionTable
{
    std::vector<ClassNote> classes;
    std::vector<std::string> errors; // lines the reader could not take, "line N: why"

    const ClassNote* find(const std::string& className) const;
    // The note of a method of a class, looked up through the classes it shares with.
    const MethodNote* method(const std::string& className, const std::string& methodName) const;
};

// The table's text:
//   == SQSprite                  a class ("== SQSpriteMask : SQSprite" shares the sprite's notes;
//                                "== globals" holds the global functions)
//       Class text, indented, any number of lines, before the first method.
//   move(x:px, y:px, time:ms=0, easing:curve=0) -> nothing
//       One line that says what the method does.
// Lines starting with "#" are comments; blank lines are ignored.
DescriptionTable readDescriptionTable(const std::string& text);

} // namespace Orvane::Docs
