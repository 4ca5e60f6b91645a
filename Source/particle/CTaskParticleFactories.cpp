#include "core/CTask.h"
#include "particle/CParticle.h"

namespace Orvane
{

CParticle* CTask::createParticle(const std::string& name, const Particle::CParticleParameter& definition)
{
    auto* particle = new CParticle(name, definition);
    if (particle->create() >= 0)
        return particle;
    particle->release();
    return nullptr;
}

} // namespace Orvane
