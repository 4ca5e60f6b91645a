#pragma once

#include "core/CObject.h"
#include "text/FontGlyph.h"

#include <cstdint>
#include <utility>

namespace Kavro
{
class IRenderDevice;
}

namespace Orvane
{

class Services;

// The font interface that text layout asks for glyphs.
class CFont : public CObject
{
public:
    // services: where the font's render device and glyphs come from (its pool's; may be null). autoRelease:
    // the font pool's sweep may drop the font once it is the only holder.
    CFont(const Services* services, uint32_t autoRelease) : autoRelease(autoRelease), services(services) {}

    // Lets go of every glyph and texture; 0.
    virtual int unload() = 0;
    virtual FontGlyph getGlyph(uint32_t code, int italic) = 0;
    // Width and height of the largest glyph (bitmap font) or of the cell (system font).
    virtual std::pair<int32_t, int32_t> getMaxGlyphSize() = 0;
    // Once per frame before rendering: puts the glyphs drawn since the last call into their textures.
    virtual void renderGlyph() = 0;
    virtual void clearGlyphCache() = 0;

    uint32_t autoRelease;

protected:
    // The render device of the font's services with a reference of the caller's; null without one.
    InterfaceRef<Kavro::IRenderDevice> acquireRenderDevice() const;

    const Services* services;
};

} // namespace Orvane
