/*
 * Implements the record's own methods and the readers of a record that may be null. Each reader
 * checks the record, or goes through coreOf, so a null record or missing device gives null or 0.
 */
#include "core/Services.h"

#include "core/CAppSystemState.h"

#include <kavro/ICore.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/IRenderDevice.h>

#include <cstdarg>
#include <cstdio>

namespace Orvane
{

Kavro::IGlyphRasterizer* Services::acquireGlyphRasterizer() const
{
    return core ? core->getGlyphRasterizer() : nullptr;
}

int Services::drawDebugString(const Kavro::Vector2D& position, const ColourBytes& colour, const char* format,
                              ...) const
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to 511 bytes plus the terminator; on an encoding error it answers
    // negative and the text is emptied.
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
    va_end(args);
    // The arguments are formatted and va_end reached before this check, so a missing device still
    // closes the list.
    if (!renderDevice)
        return -1;
    // The colour's alpha is ignored: red 255, green 128, blue 0 packs as 0xFFFF8000.
    const uint32_t argb =
        0xFF000000u | uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | uint32_t(colour.blue);
    return renderDevice->drawDebugText(position, argb, "appFont", text);
}

bool Services::leaveFullScreen()
{
    if (!core || !systemState || !systemState->fullScreen)
        return false;
    core->setDisplayMode(int(systemState->screenWidth), int(systemState->screenHeight), 0,
                         int(systemState->fixedAspect));
    core->applyDisplayMode();
    return true;
}

Kavro::IPhysicsWorld* Services::getPhysicsWorld(int32_t id)
{
    const auto entry = physicsWorlds.find(id);
    if (entry == physicsWorlds.end())
        return nullptr;
    // The caller gets its own reference and must release it; the map keeps the one it holds.
    entry->second->addRef();
    return entry->second;
}

Kavro::ICore* coreOf(const Services* services)
{
    return services ? services->getCore() : nullptr;
}

Kavro::IFileSystem* fileSystemOf(const Services* services)
{
    Kavro::ICore* core = coreOf(services);
    return core ? core->getFileSystem() : nullptr;
}

Kavro::IRenderDevice* renderDeviceOf(const Services* services)
{
    return services ? services->renderDevice : nullptr;
}

Kavro::ISceneManager* sceneManagerOf(const Services* services)
{
    return services ? services->sceneManager : nullptr;
}

CSoundManager* soundManagerOf(const Services* services)
{
    return services ? services->soundManager : nullptr;
}

CTextureWacher* textureWatcherOf(const Services* services)
{
    return services ? services->textureWatcher : nullptr;
}

uint32_t milliTimeOf(const Services* services)
{
    Kavro::ICore* core = coreOf(services);
    return core ? core->getMilliTime() : 0;
}

uint64_t systemTimeOf(const Services* services)
{
    Kavro::ICore* core = coreOf(services);
    return core ? core->getSystemTime() : 0;
}

} // namespace Orvane
