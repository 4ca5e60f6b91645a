/*
 * Keeps the particle caches for the whole process and fills the definition cache on demand from
 * files. findParticleParameter answers from the name-keyed map when it can. Otherwise it reads
 * "media/particle/<name>.particle" through CFile, checks the declared size against both bounds
 * before loading, reports any refusal, and caches only successful reads. loadParticleParameter
 * turns a missing result into a shared cleared definition. Nothing here adds to the file map; it
 * is only listed and cleared, and clearing the maps invalidates every pointer into them.
 */
#include "particle/ParticleCaches.h"

#include "core/CFile.h"
#include "particle/ParticleFile.h"
#include "particle/ParticleRecord.h"

#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

namespace Orvane::Particle
{

namespace
{

struct Caches
{
    ParticleFileMap files;
    ParticleParameterMap parameters;
    CParticleParameter empty;
};

// Both maps and the spare definition live in one function-local static, built on first use.
Caches& caches()
{
    static Caches instance;
    return instance;
}

// For a size of 0 this gives "the file is empty (...)", and for 10 it gives "the file is 10 bytes
// (...)"; both name OldParticleRecordSize as the minimum.
std::string tooShort(int64_t size)
{
    const std::string least =
        "a particle definition takes " + std::to_string(OldParticleRecordSize) + " bytes at least";
    return size == 0 ? "the file is empty (" + least + ")"
                     : "the file is " + std::to_string(size) + " bytes (" + least + ")";
}

// The definition in the file at path; why it cannot be read, else empty.
std::string readParticleDefinition(const Services* services, const std::string& path, CParticleParameter& definition)
{
    CFile file(services);
    if (file.open(path.c_str(), 0, 0, 0) < 0)
        return CFile::explainMissing(services, path.c_str());
    // An archive entry declares its size before it is inflated.
    const int64_t size = file.getWholeSize();
    // Refusing here, before load(), keeps an oversized entry from being read into memory at all.
    if (size > Kavro::MaxParticleFileBytes)
        return Kavro::ExplainFileSize(uint64_t(size), Kavro::MaxParticleFileBytes, "particle file");
    if (size < int64_t(OldParticleRecordSize))
        return tooShort(size);
    if (file.load() < 0 || !file.getLoadData())
        return "the file could not be read whole";
    // A parse failure is reported as too short, using the size actually loaded rather than the
    // declared one.
    if (!readParticleFile(file.getLoadData(), file.getFileSize(), definition))
        return tooShort(file.getFileSize());
    return {};
}

const CParticleParameter& emptyDefinition()
{
    // One object is shared by every caller and is cleared on each return, so edits made through an
    // earlier reference are wiped.
    CParticleParameter& empty = caches().empty;
    empty.clear();
    return empty;
}

} // namespace

ParticleFileMap& particleFileMap()
{
    return caches().files;
}

ParticleParameterMap& particleParameterMap()
{
    return caches().parameters;
}

const CParticleParameter* findParticleParameter(const Services* services, const std::string& name)
{
    if (name.empty())
        return nullptr;
    ParticleParameterMap& parameters = particleParameterMap();
    if (auto cached = parameters.find(name); cached != parameters.end())
        return &cached->second;
    // For example, the name "fire" reads "media/particle/fire.particle".
    const std::string path = "media/particle/" + name + ".particle";
    CParticleParameter definition;
    // Failures are not cached, so a later call for the same name reads the file and reports again.
    if (const std::string refused = readParticleDefinition(services, path, definition); !refused.empty())
    {
        Kavro::ReportLoadFailure(path, refused);
        return nullptr;
    }
    // std::map nodes keep their address across later inserts, so this pointer stays valid until
    // the map is cleared.
    return &parameters.emplace(name, std::move(definition)).first->second;
}

const CParticleParameter& loadParticleParameter(const Services* services, const std::string& name)
{
    const CParticleParameter* found = findParticleParameter(services, name);
    return found ? *found : emptyDefinition();
}

void listParticleNames(const std::string& fileName, std::vector<std::string>& names)
{
    names.clear();
    // An empty file name lists every cached definition, in the map's sorted key order.
    if (fileName.empty())
    {
        for (const auto& [name, definition] : particleParameterMap())
            names.push_back(name);
        return;
    }
    // An unknown file name leaves names empty, because it was cleared above.
    if (auto file = particleFileMap().find(fileName); file != particleFileMap().end())
        names = file->second;
}

void listParticleFiles(std::vector<std::string>& names)
{
    names.clear();
    for (const auto& [file, definitions] : particleFileMap())
        names.push_back(file);
}

void clearParticleCaches()
{
    particleParameterMap().clear();
    particleFileMap().clear();
}

} // namespace Orvane::Particle
