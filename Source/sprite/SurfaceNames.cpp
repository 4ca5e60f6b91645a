/*
 * Reads the name a surface was made under and, when letting it go, drops that name from the render
 * device and reports the surface gone to the texture watcher.
 */
#include "sprite/SurfaceNames.h"

#include "core/CTextureWacher.h"
#include "core/Services.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <cstring>

namespace Orvane
{

std::string SurfaceNameOf(Kavro::ITexture* surface)
{
    const char* name = surface ? surface->getFileName() : nullptr;
    // strnlen stops at 511 bytes, so a name without a terminator in that range is cut there.
    return name ? std::string(name, strnlen(name, 511)) : std::string();
}

void LetSurfaceNameGo(Services* services, Kavro::ITexture* surface)
{
    const std::string name = SurfaceNameOf(surface);
    if (name.empty())
        return;
    if (Kavro::IRenderDevice* device = renderDeviceOf(services))
        device->dropTextureName(surface);
    if (CTextureWacher* watcher = textureWatcherOf(services))
        watcher->surfaceGone(name, surface);
}

} // namespace Orvane
