#pragma once

#include "particle/CParticleParameter.h"

#include <map>
#include <string>
#include <vector>

namespace Orvane
{
class Services;
}

namespace Orvane::Particle
{

// Particle file name -> the names of the definitions it holds, in the file's order.
using ParticleFileMap = std::map<std::string, std::vector<std::string>>;
// Definition name -> the definition read from "media/particle/<name>.particle".
using ParticleParameterMap = std::map<std::string, CParticleParameter>;

ParticleFileMap& particleFileMap();
ParticleParameterMap& particleParameterMap();

// The definition of that name, read through services' archives on first use and cached; null for an empty name and
// for a file that cannot be read (missing, too short to hold a record, too large), the terminal saying why once. It
// stays valid until the caches are emptied; callers copy what they keep.
const CParticleParameter* findParticleParameter(const Services* services, const std::string& name);
// The same, with the shared all-zero definition, which is never cached, where there is none.
const CParticleParameter& loadParticleParameter(const Services* services, const std::string& name);

// The names of the cached definitions (fileName empty), or of the definitions the file holds.
void listParticleNames(const std::string& fileName, std::vector<std::string>& names);
void listParticleFiles(std::vector<std::string>& names);

// Empties both caches (the soft reset does this).
void clearParticleCaches();

} // namespace Orvane::Particle
