// libFuzzer target for particle effects made from ".particle" files: the input is the file "self.particle",
// whose child blocks may name the file itself, over the recording render device. Whatever it declares, the
// effect is made or refused within its budget, runs a few frames, and gives its budget back when it goes.
// Seeds: ORVANE_PARTICLE_SEED_DIR=corpus/ makes the target write definitions that multiply themselves there.
#include "particle/CParticle.h"
#include "particle/ParticleCaches.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeRender.h"
#include "support/FakeTaskObjects.h"
#include "support/ParticleFileWriter.h"

#include <kavro/Limits.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A definition of count particles whose child blocks name "self" at level (or none below 0).
Orvane::Particle::CParticleParameter definition(int32_t count, int32_t level, int32_t polyline)
{
    Orvane::Particle::CParticleParameter d = OrvaneTest::plainParticleDefinition(count);
    std::strcpy(d.record.particle_name, "self");
    std::strcpy(d.record.animation_filename, "anim.csv");
    d.record.polyline.num = polyline;
    d.record.move.velocity.x.value = 1.0f;
    OrvaneTest::nameParticleChildren(d, "self", level);
    return d;
}

void writeSeeds(const char* directory)
{
    const struct
    {
        const char* name;
        int32_t count, level, polyline;
    } seeds[] = {{"children.particle", 4, 0, 0}, {"per-particle.particle", 3, 1, 0}, {"ribbon.particle", 20, -1, 4},
                 {"plain.particle", 10, -1, 0}};
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> bytes = OrvaneTest::particleFileBytes(definition(seed.count, seed.level, seed.polyline));
        std::ofstream(fs::path(directory) / seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
}

struct World
{
    OrvaneTest::CallLog log;
    fs::path root = fs::temp_directory_path() / ("orvane_particle_fuzz_" + std::to_string(::getpid()));
    OrvaneTest::TaskTestApp t;
    OrvaneTest::TestTask* task = t.push(new OrvaneTest::TestTask(log, "T"));

    World()
    {
        fs::create_directories(root / "media/particle");
        std::ofstream(root / "anim.csv") << "30,0,0,16,16\n30,16,0,16,16\r\n-3,x,2\n";
        t.core->fileSystem = new OrvaneTest::DirectoryFileSystem(root);
        t.app->frameSpeed = 1.0f;
        t.app->frameTimeCap = 16.6667f;
    }
    // The recording devices keep every call and a reference to every object they made: one input's worth
    // is let go before the next.
    void forgetRecords()
    {
        OrvaneTest::RecordingRenderDevice& render = *t.core->render;
        for (auto* particle : render.sceneParticles)
            particle->release();
        render.sceneParticles.clear();
        for (auto* object : render.recordingScene()->particleObjects)
            object->release();
        render.recordingScene()->particleObjects.clear();
        t.core->log.clear();
        log.clear();
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* directory = std::getenv("ORVANE_PARTICLE_SEED_DIR"))
        writeSeeds(directory);
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    std::ofstream(w.root / "media/particle/self.particle", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), long(size));
    Orvane::Particle::clearParticleCaches();
    auto* system = new Orvane::CParticle(w.t.app, "fx", Orvane::Particle::loadParticleParameter(w.t.app, "self"));
    const std::shared_ptr<Orvane::Particle::EffectBudget> effect = system->effect;
    if (system->create() == 0)
    {
        system->leaveTaskLists();
        system->setParent(w.task);
        system->reset();
        system->startEmission();
        for (int frame = 0; frame < 3; ++frame)
        {
            w.t.core->milliTime += 17;
            system->update();
            w.task->updateWorldMatrix();
            system->render();
            system->draw();
        }
        if (effect->systems < 1 || effect->systems > Kavro::MaxParticleEffectSystems ||
            effect->bytes > Kavro::MaxParticleEffectBytes)
            std::abort();
    }
    system->release();
    if (effect->systems != 0 || effect->bytes != 0)
        std::abort();
    w.forgetRecords();
    return 0;
}
