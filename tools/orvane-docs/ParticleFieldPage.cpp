#include "ParticleFieldPage.h"

#include "particle/ParticleFields.h"
#include "particle/ParticleRecord.h"

#include <sstream>

namespace Orvane::Docs
{

namespace
{

std::string typeOf(const Particle::ParticleField& field)
{
    switch (field.type)
    {
    case Particle::FieldType::Int:
        return "i32";
    case Particle::FieldType::Float:
        return "f32";
    case Particle::FieldType::Text:
        return "text[" + std::to_string(field.count) + "]";
    }
    return "?";
}

std::string scriptTypeOf(const Particle::ParticleField& field)
{
    switch (field.type)
    {
    case Particle::FieldType::Int:
        return "integer";
    case Particle::FieldType::Float:
        return "float";
    case Particle::FieldType::Text:
        return "string, at most " + std::to_string(field.count - 1) + " bytes";
    }
    return "?";
}

} // namespace

std::string particleFieldPage()
{
    std::ostringstream page;
    page << "# The particle record, field by field\n\n"
         << "Written by `orvane-docs` from the engine's own field list; see [the particle guide](../particles.md) "
            "for what the groups do.\n\n"
         << "A `.particle` file is one record of " << Particle::ParticleRecordSize
         << " bytes, little-endian, followed by the extra texture names. Each field below is a key of the table "
            "form that `SQParticle.createFromTable` takes and `SQApp.getParticleParameter` gives: a dotted key is "
            "a chain of nested tables (`sprite.size.start.x` is `t.sprite.size.start.x`). The "
         << (Particle::ParticleRecordSize - Particle::ParticleFieldBytes) << " bytes from offset "
         << Particle::ParticleFieldBytes
         << " are reserved and have no key. A file of exactly " << Particle::OldParticleRecordSize
         << " bytes is the older layout: the record up to `version`, no extra names.\n\n"
         << "After the record come `texture_count` - 1 extra texture names, each a 16-bit length (1 to 256) and "
            "that many bytes; in the table form all the names, `texture_filename` first, are the array "
            "`texture_filename_list`.\n\n"
         << "Switches (keys starting with `is_` or `use_`, ending in `_enable`, and `enable`, `loop`, "
            "`only_alpha`) are off at 0 and on otherwise.\n\n"
         << "| Key | Offset | In the file | In a script |\n|---|---:|---|---|\n";
    for (const Particle::ParticleField& field : Particle::particleFields())
        page << "| `" << field.path << "` | " << field.offset << " | " << typeOf(field) << " | "
             << scriptTypeOf(field) << " |\n";
    return page.str();
}

} // namespace Orvane::Docs
