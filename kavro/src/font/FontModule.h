#pragma once

#include <kavro/IGlyphRasterizer.h>

namespace Kavro
{

// The glyph rasteriser is the font module (kavro-font.so): FreeType, HarfBuzz, fontconfig and what they
// bring (GLib, Graphite, Brotli) then stay out of the program's start and out of the symbol scope the
// OpenGL driver's libraries are linked against when the render context is made.

// The module's entries, found by name.
using GetGlyphRasterizerEntry = IGlyphRasterizer* (*)();
inline constexpr const char* GetGlyphRasterizerEntryName = "KavroFontGetGlyphRasterizer";
using WarmFontconfigEntry = void (*)();
inline constexpr const char* WarmFontconfigEntryName = "KavroFontWarmFontconfig";

// Opens the module and loads fontconfig's configuration and caches, which the first face found needs;
// safe on any thread, so start-up can do it while something else waits. Nothing when the module is missing.
void WarmFontModule();

} // namespace Kavro
