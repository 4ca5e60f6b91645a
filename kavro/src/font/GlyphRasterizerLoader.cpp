/*
 * Resolves the font module's two entries by name, returning null or doing nothing when the module
 * or the entry cannot be found.
 */
#include "font/FontModule.h"

#include "core/ModuleLoader.h"

namespace Kavro
{

IGlyphRasterizer* GetGlyphRasterizer()
{
    const auto get = reinterpret_cast<GetGlyphRasterizerEntry>(FindModuleFunction("font", GetGlyphRasterizerEntryName));
    return get ? get() : nullptr;
}

void WarmFontModule()
{
    if (const auto warm = reinterpret_cast<WarmFontconfigEntry>(FindModuleFunction("font", WarmFontconfigEntryName)))
        warm();
}

} // namespace Kavro
