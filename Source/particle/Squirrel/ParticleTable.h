#pragma once

#include "script/SquirrelObject.h"

#include <string>
#include <vector>

namespace Orvane::Particle
{

struct CParticleParameter;

// The table form of a particle definition: one nested script table whose keys are the record's keyed
// fields (integers, floats and strings), plus "texture_filename_list" for the texture names.

// Every keyed field of the record.
SquirrelObject buildParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition);
// The same with "texture_filename_list".
SquirrelObject makeParticleParameterTable(HSQUIRRELVM vm, const CParticleParameter& definition);
// Reads the keys that table holds into the record; a missing key or nested table leaves its fields
// as they are. -1 (nothing read) when table is not a table.
int readParticleParameterTable(CParticleParameter& definition, const SquirrelObject& table);
// The keys, then the texture names from "texture_filename_list" (none when it is missing).
int readParticleParameter(CParticleParameter& definition, const SquirrelObject& table);
// The dotted paths of the keys in table (and its nested tables) that the table form does not have, which
// reading passes over: misspelt keys. Sorted; none when table is not a table.
std::vector<std::string> unknownParticleTableKeys(const SquirrelObject& table);

} // namespace Orvane::Particle
