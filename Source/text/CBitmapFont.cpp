/*
 * Loads a bitmap font in two passes. The glyph table is read first only to find its highest page
 * index, then every page image from 0 up to it is loaded, and only after that are the records
 * turned into glyphs keyed by code, so each glyph's page lookup is in range. Lookups return a copy
 * of the stored glyph, or a blank one of the largest size; load and the destructor both unload
 * first.
 */
#include "text/CBitmapFont.h"

#include "core/CFile.h"

#include <kavro/Bytes.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <algorithm>

namespace Orvane
{

namespace
{

// Each record holds a little-endian 16-bit code at 0, width at 2, height at 3, 16-bit x at 4,
// 16-bit y at 6 and the page index at 8.
constexpr size_t RecordSize = 9;
const char* const DefaultDirectory = "media/font/";

uint16_t readU16(const uint8_t* p)
{
    return Kavro::loadLE16(p);
}

std::string directoryOf(const std::string& dir)
{
    // An empty dir falls back to the default; any other gets one slash added only if it lacks one,
    // so "fonts" and "fonts/" give the same prefix.
    if (dir.empty())
        return DefaultDirectory;
    return dir.back() == '/' ? dir : dir + '/';
}

} // namespace

CBitmapFont::~CBitmapFont()
{
    unload();
}

int CBitmapFont::load(const std::string& name, const std::string& dir)
{
    unload();
    const std::string prefix = directoryOf(dir) + name;
    CFile file(services);
    const std::string table = prefix + ".bin";
    if (file.openToLoad(table.c_str()) != 0 ||
        !file.sizeWithin(Kavro::MaxDataFileBytes, table, "bitmap font's glyph table"))
        return -1;
    if (file.load() != 0)
    {
        Kavro::ReportLoadFailure(table, "the glyph table could not be read whole");
        return -1;
    }
    const size_t size = file.getFileSize();
    const uint8_t* data = file.getLoadData();
    // An empty table yields no records and needs no data pointer.
    if (size > 0 && !data)
        return -1;
    // Trailing bytes short of a whole record are ignored: a 20-byte table gives 2 records.
    const size_t count = size / RecordSize;
    int highestPage = 0;
    // Pages count from 0, so a highest page byte of 2 loads pages 0, 1 and 2; an empty table still
    // loads page 0.
    for (size_t i = 0; i < count; ++i)
        highestPage = std::max<int>(highestPage, data[i * RecordSize + 8]);
    if (loadPages(prefix, highestPage) != 0)
        return -1;
    // Largest sizes start over so they reflect only this table's records.
    maxWidth = 0;
    maxHeight = 0;
    buildGlyphs(data, count);
    return 0;
}

int CBitmapFont::loadPages(const std::string& prefix, int highestPage)
{
    const InterfaceRef<Kavro::IRenderDevice> device = acquireRenderDevice();
    if (!device)
        return -1;
    for (int page = 0; page <= highestPage; ++page)
    {
        const std::string path = prefix + std::to_string(page) + ".png";
        TextureRef texture = TextureRef::adopt(device->loadTexture(path.c_str(), 0, 0));
        if (!texture)
            return -1;
        pages.push_back(std::move(texture));
    }
    return 0;
}

void CBitmapFont::buildGlyphs(const uint8_t* records, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* r = records + i * RecordSize;
        const uint32_t key = readU16(r);
        if (glyphs.count(key))
            continue; // the first record of a code wins
        FontGlyph glyph;
        glyph.texture = pages[r[8]];
        glyph.width = r[2];
        glyph.height = r[3];
        glyph.x = readU16(r + 4);
        glyph.y = readU16(r + 6);
        maxWidth = std::max(maxWidth, glyph.width);
        maxHeight = std::max(maxHeight, glyph.height);
        glyphs.emplace(key, std::move(glyph));
    }
}

FontGlyph CBitmapFont::getGlyph(uint32_t code, int italic)
{
    const uint32_t key = italic ? (code | ItalicGlyphBit) : code;
    const auto found = glyphs.find(key);
    if (found != glyphs.end())
        return found->second;
    FontGlyph blank;
    blank.width = maxWidth;
    blank.height = maxHeight;
    return blank;
}

int CBitmapFont::unload()
{
    glyphs.clear();
    pages.clear();
    return 0;
}

} // namespace Orvane
