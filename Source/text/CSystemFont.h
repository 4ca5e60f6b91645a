#pragma once

#include "text/CFont.h"

#include <kavro/IGlyphRasterizer.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvane
{

// Glyphs of an installed face (or one of the game's font files) drawn on demand into a cache of
// textures, one row of cells per texture.
class CSystemFont : public CFont
{
public:
    // A glyph drawn by getGlyph and waiting for renderGlyph to copy it into its cell.
    struct PendingGlyph
    {
        uint32_t code = 0;
        Kavro::GlyphMetrics glyphMetrics;
        std::vector<uint8_t> bitmap;
        FontGlyph glyph;
        int32_t originX = 0;
        int32_t top = 0; // row of the cell that takes the bitmap's first row
        int32_t pitch = 0; // black box width rounded up to 4
        int32_t rows = 0;
        uint32_t italic = 0;
    };

    CSystemFont(const Services* services, uint32_t autoRelease) : CFont(services, autoRelease) {}
    ~CSystemFont() override;

    // size in pixels; weight 100 to 900; charsetIndex 0 to 12 as the character-set table; vertical
    // writing uses the face's vertical form. Always 0.
    int create(int32_t size, int32_t weight, int32_t charsetIndex, int32_t vertical, int32_t monochrome,
               const std::string& faceName);

    int unload() override;
    FontGlyph getGlyph(uint32_t code, int italic) override { return fetchGlyph(code, italic); }
    std::pair<int32_t, int32_t> getMaxGlyphSize() override { return {cellWidth, cellHeight}; }
    void renderGlyph() override;
    void clearGlyphCache() override;

    // Character-set value of an index of create.
    static int charsetOf(int32_t charsetIndex);
    // Registers one of the game's font files, read through the engine's file system, with the rasteriser of
    // the services' core; its faces win over installed faces of the same family. 0 on success, -1 when the
    // rasteriser refuses the bytes, -3 when the file cannot be loaded (missing, unreadable or empty).
    static int loadFontFile(const Services* services, const std::string& path);
    // The same within room, the bytes the game's fonts may still take: a larger file is refused before it is
    // read, and what a loaded one takes is taken from room. Memory running out refuses the font (-3).
    static int loadFontFile(const Services* services, const std::string& path, int64_t& room);
    // Registers the font files named under [Font], in their order: each file once however often it is named,
    // at most Kavro::MaxFontFiles files and Kavro::MaxFontBytes of them together. What is left out is said on
    // the terminal, one line for the repeated names and one for the files past the count.
    static void loadFontFiles(const Services* services, const std::vector<std::string>& paths);

    std::vector<TextureRef> textures;
    std::unordered_map<uint32_t, FontGlyph> glyphs;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t textureWidth = 1024; // widened when a cell is wider than 1,008 pixels
    std::vector<PendingGlyph> pendingGlyphs;
    // Cache textures not yet cleared: the first glyph copy into each clears it (the pending glyphs or the
    // cache hold them).
    std::vector<Kavro::ITexture*> uncleared;
    InterfaceRef<Kavro::IFontFace> uprightFont;
    // Made from the same source at the first italic glyph: most texts never ask for one.
    InterfaceRef<Kavro::IFontFace> italicFont;
    Kavro::FontTextMetrics metrics;
    uint32_t vertical = 0;
    uint32_t monochrome = 0;

private:
    // What create asked for, for the italic face made later.
    struct FaceRequest
    {
        InterfaceRef<Kavro::IGlyphRasterizer> source;
        int32_t size = 0;
        int32_t weight = 0;
        int charset = 0;
        std::string face;
    };
    FaceRequest request;
    // The face name handed to the rasteriser: none for a font the engine makes for itself without one (a
    // particle effect's whose table names no font), which asks for the default face, not a missing one.
    const char* faceAsked() const;

private:
    class TextureWriter;

    const FontGlyph& fetchGlyph(uint32_t code, int italic);
    // Puts the glyphs drawn since the last call into their cells and empties the queue.
    void copyPendingGlyphs();
    Kavro::IFontFace* italicFace();
    Kavro::ITexture* cacheTexture(size_t index);
    void rasterise(PendingGlyph& pending, int italic);
    void placeGlyph(PendingGlyph& pending, FontGlyph& glyph, bool wide) const;
    uint8_t coverage(const PendingGlyph& pending, int column, int row) const;
    // Calls put(x, y, alpha) for every texel of the pending glyph, in texture pixels of a texture of height
    // textureHeight.
    template <class Put> void forEachTexel(const PendingGlyph& pending, int textureHeight, Put put) const;
    // Columns and rows of the pending bitmap that have ink (ends exclusive); empty (end below start) when
    // none do.
    struct BitmapBox
    {
        int column, row, columnEnd, rowEnd;
    };
    BitmapBox inkedPart(const PendingGlyph& pending) const;
    // Where the glyph's rectangle has ink.
    void measureInk(const PendingGlyph& pending, FontGlyph& glyph) const;
    void copyGlyph(TextureWriter& writer, const PendingGlyph& pending) const;
};

} // namespace Orvane
