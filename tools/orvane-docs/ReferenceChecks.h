#pragma once

#include "DescriptionTable.h"
#include "ScriptCatalogue.h"

#include <string>
#include <vector>

namespace Orvane::Docs
{

// The units an argument may name, each with the words the reference shows for it.
struct Unit
{
    const char* token;
    const char* meaning;
};
const std::vector<Unit>& unitLegend();
const Unit* findUnit(const std::string& token);

// What keeps the description table from covering the registrations exactly: a registered function without
// its description, a description of a function that is not registered (renamed or removed), an argument
// count that differs from the binding's, an unknown unit, a missing line of text. Empty when all agree.
std::vector<std::string> checkDescriptions(const Catalogue& catalogue, const DescriptionTable& table);

} // namespace Orvane::Docs
