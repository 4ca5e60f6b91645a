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

// A key of the table form holding a value of a type it does not take ("many" where an integer goes), which
// reading makes 0, 0.0 or empty (a nested table or the texture list: passes over).
struct MistypedParticleTableKey
{
    std::string path;   // "occur.particle_num.num"
    std::string given;  // the value in words: "\"many\" (a string)", "5 (an integer)", "a table"
    const char* kind;   // what the key takes: "integer", "float", "string", "table", "array"
    const char* readAs; // what reading makes of it: "which is read as 0", "whose fields are left at 0", ...
};
// The mistyped keys in table and its nested tables (not inside an unknown or mistyped one), sorted by path;
// none when table is not a table.
std::vector<MistypedParticleTableKey> mistypedParticleTableKeys(const SquirrelObject& table);

} // namespace Orvane::Particle
