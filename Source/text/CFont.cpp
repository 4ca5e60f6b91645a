/*
 * Looks up the render device of the font's services, which fonts use to load and create their
 * textures.
 */
#include "text/CFont.h"

#include "core/Services.h"

#include <kavro/IRenderDevice.h>

namespace Orvane
{

InterfaceRef<Kavro::IRenderDevice> CFont::acquireRenderDevice() const
{
    return InterfaceRef<Kavro::IRenderDevice>(renderDeviceOf(services));
}

} // namespace Orvane
