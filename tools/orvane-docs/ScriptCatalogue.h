#pragma once

#include "script/SqPlus.h"

#include <string>
#include <vector>

namespace Orvane::Docs
{

// One function as scripts can call it. typed: its argument and result types are known from its
// binding; an untyped native checks its own arguments, and only its description tells them.
struct BoundFunction
{
    std::string name;
    SqPlus::ScriptType result;
    std::vector<SqPlus::ScriptType> arguments;
    bool typed = false;
};

struct BoundVariable
{
    std::string name;
    SqPlus::ScriptType type;
    bool readOnly = false;
};

// A script class, or the root table's functions and variables ("globals"), in registration order.
struct BoundClass
{
    std::string name;
    std::vector<BoundFunction> functions;
    std::vector<BoundVariable> variables;

    const BoundFunction* function(const std::string& functionName) const;
};

struct Catalogue
{
    std::vector<BoundClass> classes; // in registration order
    BoundClass globals;              // named "globals"; the standard library's own functions left out
};

// Every class, function and variable a game's scripts find: the engine's and the game layer's
// registrations run on a fresh script machine, heard as they bind and then looked up in its root table.
Catalogue catalogueScriptApi();

} // namespace Orvane::Docs
