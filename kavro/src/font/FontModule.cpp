#include "font/CGlyphRasterizer.h"
#include "font/FontModule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) Kavro::IGlyphRasterizer* KavroFontGetGlyphRasterizer()
{
    // Lives for the run: memory faces must outlast every font made from them.
    static Kavro::CGlyphRasterizer* const rasterizer = new Kavro::CGlyphRasterizer;
    rasterizer->addRef();
    return rasterizer;
}

extern "C" __attribute__((visibility("default"))) void KavroFontWarmFontconfig()
{
    Kavro::WarmFontconfig();
}

static_assert(std::is_same_v<decltype(&KavroFontGetGlyphRasterizer), Kavro::GetGlyphRasterizerEntry>);
static_assert(std::is_same_v<decltype(&KavroFontWarmFontconfig), Kavro::WarmFontconfigEntry>);
