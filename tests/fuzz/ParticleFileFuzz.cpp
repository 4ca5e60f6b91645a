// libFuzzer target for the ".particle" reader: any bytes are read without touching memory outside the
// data, and what comes out keeps the reader's promises.
// Seeds: ORVANE_PARTICLE_FILE_SEED_DIR=corpus/ makes the target write there at start-up files as the writer
// makes them: the older layout, one texture, three textures with children, a version 2 polyline and every
// field scrambled.
#include "particle/CParticleParameter.h"
#include "particle/ParticleFile.h"

#include "support/ParticleFileWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace
{

using Orvane::Particle::CParticleParameter;

CParticleParameter threeTextures()
{
    CParticleParameter d = OrvaneTest::plainParticleDefinition(6);
    d.record.texture_count = 3;
    d.record.texture_use_count = 2;
    d.textureNames = {"p.png", "second.png", "third.png"};
    OrvaneTest::nameParticleChildren(d, "fx", 1);
    return d;
}

// A polyline of a version 2 file, which the reader clears.
CParticleParameter versionTwoPolyline()
{
    CParticleParameter d = OrvaneTest::plainParticleDefinition(20);
    d.record.version = 2;
    d.record.polyline.num = 4;
    return d;
}

void writeSeeds(const std::filesystem::path& directory)
{
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"old-layout.particle", OrvaneTest::particleFileBytes(OrvaneTest::plainParticleDefinition(10), true)},
        {"plain.particle", OrvaneTest::particleFileBytes(OrvaneTest::plainParticleDefinition(10))},
        {"three-textures.particle", OrvaneTest::particleFileBytes(threeTextures())},
        {"version-2.particle", OrvaneTest::particleFileBytes(versionTwoPolyline())},
        {"scrambled.particle", OrvaneTest::particleFileBytes(OrvaneTest::scrambledParticleParameter(1))},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(directory / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_PARTICLE_FILE_SEED_DIR"))
        writeSeeds(directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Orvane::Particle::CParticleParameter definition;
    if (!Orvane::Particle::readParticleFile(data, size, definition))
    {
        if (size >= Orvane::Particle::OldParticleRecordSize)
            std::abort();
        return 0;
    }
    if (definition.textureNames.empty() || definition.record.texture_use_count == 0)
        std::abort();
    // Each extra name costs its two length bytes and at least one byte of name.
    if ((definition.textureNames.size() - 1) * 3 > (size > 5556 ? size - 5556 : 0))
        std::abort();
    for (size_t i = 1; i < definition.textureNames.size(); ++i)
    {
        if (definition.textureNames[i].size() > 256)
            std::abort();
    }
    return 0;
}
