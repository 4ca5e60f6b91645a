/*
 * Parses the plain-text description table into classes, each with its own text and its methods'
 * signatures and one-line descriptions, and answers lookups on the result. readDescriptionTable
 * feeds each line with its 1-based number to a Reader, which sorts it by shape: a "==" line opens
 * a class, an indented line adds text to the latest class or its latest method, and any other line
 * is a method signature for the latest class. A bad line never stops the read; it becomes a "line
 * N: why" entry in errors. Method lookups follow the sharesWith chain from class to class.
 */
#include "DescriptionTable.h"

#include <sstream>

namespace Orvane::Docs
{

namespace
{

// Cuts leading spaces and tabs, and trailing ones plus a carriage return, so lines read from a
// file with CRLF endings compare as their plain text; a line of only blanks gives the empty
// string.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isIndented(const std::string& line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isName(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isNameCharacter(c))
            return false;
    return true;
}

// "x:px=0" -> name x, unit px, usual 0.
bool readArgument(const std::string& text, ArgumentNote& argument)
{
    // The default is split off first and the unit second, so "time:ms=0" gives usual "0", then
    // unit "ms" and name "time", while "file" gives only a name. Only the name is checked; unit
    // and usual may be any text.
    std::string rest = trimmed(text);
    if (const size_t equals = rest.find('='); equals != std::string::npos)
    {
        argument.usual = trimmed(rest.substr(equals + 1));
        rest = trimmed(rest.substr(0, equals));
    }
    if (const size_t colon = rest.find(':'); colon != std::string::npos)
    {
        argument.unit = trimmed(rest.substr(colon + 1));
        rest = trimmed(rest.substr(0, colon));
    }
    argument.name = rest;
    return isName(argument.name);
}

// "move(x:px, y:px) -> 0; -1 when ..." ; false when it is no signature.
bool readSignature(const std::string& line, MethodNote& method)
{
    // The ')' is searched for from the '(' on, so a ')' before it is not taken.
    const size_t open = line.find('(');
    const size_t close = line.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    method.name = trimmed(line.substr(0, open));
    if (!isName(method.name))
        return false;
    // "f()" and "f( )" give no arguments; otherwise each comma-separated piece must read as an
    // argument, and one bad piece rejects the whole line, as "f(a,,b)" does on its empty middle
    // piece.
    const std::string inside = trimmed(line.substr(open + 1, close - open - 1));
    if (!inside.empty())
    {
        std::stringstream parts(inside);
        std::string part;
        while (std::getline(parts, part, ','))
        {
            ArgumentNote argument;
            if (!readArgument(part, argument))
                return false;
            method.arguments.push_back(argument);
        }
    }
    // Text after ')' must be nothing or start with "->": "move(x:px) -> nothing" gives result
    // "nothing", while "move(x:px) nothing" is no signature.
    const std::string after = trimmed(line.substr(close + 1));
    if (after.empty())
        return true;
    if (after.rfind("->", 0) != 0)
        return false;
    method.result = trimmed(after.substr(2));
    return true;
}

class Reader
{
public:
    DescriptionTable table;

    void line(const std::string& text, int number)
    {
        // The "==" test runs on the trimmed text, so an indented header still opens a class, and
        // "#" comments may be indented too.
        const std::string content = trimmed(text);
        if (content.empty() || content[0] == '#')
            return;
        if (content.rfind("==", 0) == 0)
            startClass(content.substr(2), number);
        else if (isIndented(text))
            addText(content, number);
        else
            startMethod(content, number);
    }

private:
    void error(int number, const std::string& why)
    {
        table.errors.push_back("line " + std::to_string(number) + ": " + why);
    }

    void startClass(const std::string& header, int number)
    {
        // The note is appended even when its header is malformed or a duplicate, so the lines
        // after it attach to it and not to the class before.
        ClassNote note;
        note.line = number;
        std::string name = trimmed(header);
        if (const size_t colon = name.find(':'); colon != std::string::npos)
        {
            note.sharesWith = trimmed(name.substr(colon + 1));
            name = trimmed(name.substr(0, colon));
        }
        note.name = name;
        if (!isName(note.name) || (!note.sharesWith.empty() && !isName(note.sharesWith)))
            error(number, "a class header is \"== Name\" or \"== Name : SharedClass\"");
        if (table.find(note.name))
            error(number, "the class " + note.name + " is described twice");
        table.classes.push_back(note);
    }

    void startMethod(const std::string& content, int number)
    {
        if (table.classes.empty())
            return error(number, "a method before the first class header");
        MethodNote method;
        method.line = number;
        if (!readSignature(content, method))
            return error(number, "not a signature \"name(argument:unit=usual, ...) -> result\": " + content);
        ClassNote& owner = table.classes.back();
        if (owner.method(method.name))
            return error(number, owner.name + "." + method.name + " is described twice");
        owner.methods.push_back(method);
    }

    void addText(const std::string& content, int number)
    {
        if (table.classes.empty())
            return error(number, "text before the first class header");
        ClassNote& owner = table.classes.back();
        // Class text is taken only before the first method; its lines are joined with newlines, so
        // "A" then "B" gives "A\nB".
        if (owner.methods.empty())
        {
            owner.description += (owner.description.empty() ? "" : "\n") + content;
            return;
        }
        MethodNote& method = owner.methods.back();
        // A second indented line under a method is reported and dropped, and the first line is
        // kept.
        if (!method.description.empty())
            return error(number, owner.name + "." + method.name + " has more than one line of description");
        method.description = content;
    }
};

} // namespace

const MethodNote* ClassNote::method(const std::string& methodName) const
{
    for (const MethodNote& candidate : methods)
        if (candidate.name == methodName)
            return &candidate;
    return nullptr;
}

const ClassNote* DescriptionTable::find(const std::string& className) const
{
    for (const ClassNote& candidate : classes)
        if (candidate.name == className)
            return &candidate;
    return nullptr;
}

const MethodNote* DescriptionTable::method(const std::string& className, const std::string& methodName) const
{
    // A chain longer than the table would loop.
    const ClassNote* note = find(className);
    // The bound lets at most classes.size() + 1 classes be checked, so a cycle such as A sharing
    // with B and B with A ends with nullptr. A sharesWith name that finds no class also ends the
    // walk.
    for (size_t step = 0; note && step <= classes.size(); ++step)
    {
        if (const MethodNote* found = note->method(methodName))
            return found;
        note = note->sharesWith.empty() ? nullptr : find(note->sharesWith);
    }
    return nullptr;
}

DescriptionTable readDescriptionTable(const std::string& text)
{
    Reader reader;
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
        reader.line(line, ++number);
    return reader.table;
}

} // namespace Orvane::Docs
