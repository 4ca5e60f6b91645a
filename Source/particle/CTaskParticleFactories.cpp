/*
 * Builds a named particle from a definition and hands ownership to the caller, or returns null
 * when its create step fails.
 */
#include "core/CTask.h"
#include "particle/CParticle.h"

#include <kavro/Ref.h>

namespace Orvane
{

CParticle* CTask::createParticle(const std::string& name, const Particle::CParticleParameter& definition)
{
    auto particle = Kavro::Ref<CParticle>::adopt(new CParticle(services, name, definition));
    if (particle->create() < 0)
        return nullptr;
    return particle.detach();
}

} // namespace Orvane
