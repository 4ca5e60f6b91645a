/*
 * Draws glyphs from a font face into a cache of textures, each a single row of fixed cells.
 * fetchGlyph hands a glyph out at once with its cell, size and ink box, and queues its rasterised
 * bitmap; renderGlyph later locks each cache texture in turn and copies the queued bitmaps in,
 * clearing a new texture on its first lock. Font files are first read into memory and registered
 * with the glyph rasterizer under one shared size budget. The cache starts over when it would pass
 * its byte budget, and unload drops the cache and both faces.
 */
#include "text/CSystemFont.h"

#include "core/CFile.h"
#include "core/Services.h"

#include <kavro/IRenderDevice.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <new>

namespace Orvane
{

namespace
{

// Empty border on each side of a cell: a cell spans cellWidth + 16 texels across and cellHeight +
// 16 down, with the glyph starting 8 texels in.
constexpr int CellMargin = 8;
constexpr int MinimumTextureWidth = 1024;
// 32 MiB for all cache textures of one font together.
constexpr size_t GlyphCacheBytes = size_t(32) << 20;
constexpr float GreyLevelScale = 0.015873017f; // nearest float to 1/63

// The rasterizer comes back with a reference the caller takes over; null services give a null
// rasterizer, which both callers check.
InterfaceRef<Kavro::IGlyphRasterizer> rasterizerOf(const Services* services)
{
    Kavro::IGlyphRasterizer* rasterizer = services ? services->acquireGlyphRasterizer() : nullptr;
    return InterfaceRef<Kavro::IGlyphRasterizer>::adopt(rasterizer);
}

// Alpha of each grey level byte (0 to 64; more counts as 64).
const std::array<uint8_t, 256>& greyAlpha()
{
    // Built once on first use: level 32 gives 32/63 of 255, truncated to 129; levels 63 and above
    // clamp to 255.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (size_t level = 0; level < t.size(); ++level)
            t[level] = uint8_t(std::clamp(float(level) * GreyLevelScale, 0.0f, 1.0f) * 255.0f);
        return t;
    }();
    return table;
}

uint32_t whiteWithAlpha(uint8_t alpha)
{
    // Alpha goes in the top byte with every colour channel full: alpha 0x80 gives 0x80FFFFFF.
    return (uint32_t(alpha) << 24) | 0xFFFFFFu;
}

} // namespace

// Keeps at most one cache texture locked while the queue is copied; clears a new texture when it first
// locks it, so that a new texture is sent to the GPU once, with its first glyphs.
class CSystemFont::TextureWriter
{
public:
    explicit TextureWriter(std::vector<Kavro::ITexture*>& uncleared) : uncleared_(uncleared) {}
    ~TextureWriter() { unlock(); }

    // False when the texture cannot be written: the pass stops.
    bool select(Kavro::ITexture* next)
    {
        // Asking again for the texture already held keeps its lock, so consecutive glyphs on one
        // texture cost one lock.
        if (next == texture_)
            return true;
        unlock();
        if (!next || next->lock(6, nullptr) < 0)
            return false;
        texture_ = next;
        data_ = static_cast<uint32_t*>(next->getData());
        if (!data_)
        {
            unlock();
            return false;
        }
        // Pitch is in bytes, so dividing by 4 counts 32-bit texels; writes are kept within the
        // narrower of pitch and texture width.
        pitch_ = next->getPitch() / 4;
        width_ = std::min(pitch_, next->getSize()[0]);
        height_ = next->getSize()[1];
        // A texture still listed as uncleared is filled once and taken off the list, so later
        // selects keep the glyphs already copied into it.
        if (const auto fresh = std::find(uncleared_.begin(), uncleared_.end(), next); fresh != uncleared_.end())
        {
            // Texts draw glyphs straight from here: clear texels are white, so what a filtered or scaled
            // quad reads past a glyph's ink only thins it.
            std::fill_n(data_, size_t(pitch_) * size_t(height_), whiteWithAlpha(0));
            uncleared_.erase(fresh);
        }
        return true;
    }
    int height() const { return height_; }
    void put(int x, int y, uint8_t alpha)
    {
        // Texels outside the locked texture are skipped rather than written.
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            data_[size_t(y) * size_t(pitch_) + size_t(x)] = whiteWithAlpha(alpha);
    }

private:
    void unlock()
    {
        if (texture_)
            texture_->unlock();
        texture_ = nullptr;
        data_ = nullptr;
    }

    std::vector<Kavro::ITexture*>& uncleared_;
    Kavro::ITexture* texture_ = nullptr;
    uint32_t* data_ = nullptr;
    int pitch_ = 0;
    int width_ = 0;
    int height_ = 0;
};

CSystemFont::~CSystemFont()
{
    unload();
}

int CSystemFont::charsetOf(int32_t charsetIndex)
{
    static constexpr int Charsets[] = {0, 186, 136, 238, 134, 161, 129, 77, 255, 204, 128, 2, 162};
    // Any index outside the table, negative ones included, gives 1.
    if (charsetIndex < 0 || charsetIndex >= int32_t(std::size(Charsets)))
        return 1;
    return Charsets[charsetIndex];
}

namespace
{

// The result when a font file is missing, too large, unreadable or out of memory; a file the
// rasterizer rejects gives -1 instead.
constexpr int FontNotLoaded = -3;
// Font files named in one line of the terminal; the others are counted.
constexpr size_t NamedFontFiles = 8;

// A size for a message: in bytes below a mebibyte, else in mebibytes.
std::string sizeText(int64_t bytes)
{
    // Below one MiB the exact byte count is kept; from there on, mebibytes with one decimal place.
    if (bytes < Kavro::MiB)
        return std::to_string(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(Kavro::MiB));
    return text;
}

std::string quotedNames(const std::vector<std::string>& names)
{
    std::string list;
    // With ten names, eight are quoted and " and 2 more" follows.
    for (size_t i = 0; i < names.size() && i < NamedFontFiles; ++i)
        list += (i ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > NamedFontFiles)
        list += " and " + std::to_string(names.size() - NamedFontFiles) + " more";
    return list;
}

int registerFontFile(const Services* services, const std::string& path, int64_t& room)
{
    CFile file(services);
    if (file.openToLoad(path.c_str()) != 0)
        return FontNotLoaded;
    // The size is checked against the room left before the file is read whole, so an oversized
    // file is never loaded into memory.
    const int64_t size = file.getWholeSize();
    if (size > room)
    {
        Kavro::ReportLoadFailure(path, "the font file of " + sizeText(size) + " does not fit in the " +
                                           sizeText(room) + " left of the " + sizeText(Kavro::MaxFontBytes) +
                                           " the game's font files may take together");
        return FontNotLoaded;
    }
    if (file.load() != 0 || !file.getLoadData() || size <= 0)
    {
        Kavro::ReportLoadFailure(path, "the font file is empty or could not be read whole");
        return FontNotLoaded;
    }
    const InterfaceRef<Kavro::IGlyphRasterizer> rasterizer = rasterizerOf(services);
    if (!rasterizer || rasterizer->addFontMemory(file.getLoadData(), size_t(size)) <= 0)
    {
        Kavro::ReportLoadFailure(path, "not a font file that can be read");
        return -1;
    }
    // Only a file the rasterizer accepted uses up room, leaving a rejected file's share to the
    // files after it.
    room -= size;
    return 0;
}

} // namespace

int CSystemFont::loadFontFile(const Services* services, const std::string& path)
{
    // A single file loaded this way gets the whole budget to itself.
    int64_t room = Kavro::MaxFontBytes;
    return loadFontFile(services, path, room);
}

int CSystemFont::loadFontFile(const Services* services, const std::string& path, int64_t& room)
{
    // An allocation failure while reading or registering becomes a reported failure of that one
    // file instead of leaving the loader.
    try
    {
        return registerFontFile(services, path, room);
    }
    catch (const std::bad_alloc&)
    {
        Kavro::ReportLoadFailure(path, "not enough memory for the font");
        return FontNotLoaded;
    }
}

void CSystemFont::loadFontFiles(const Services* services, const std::vector<std::string>& paths)
{
    std::vector<std::string> distinct;
    std::vector<std::string> repeated;
    std::unordered_map<std::string, int> times;
    for (const std::string& path : paths)
    {
        // The first sighting of a path keeps it for loading and the second marks it repeated;
        // later ones add nothing, so each path is loaded once and reported once.
        const int named = ++times[path];
        if (named == 1)
            distinct.push_back(path);
        else if (named == 2)
            repeated.push_back(path);
    }
    if (!repeated.empty())
        std::fprintf(stderr, "orvane: [Font] in setting.ini names %s more than once; each file is loaded once\n",
                     quotedNames(repeated).c_str());
    // Only the first MaxFontFiles distinct paths, in list order, are loaded; the rest are named in
    // the message.
    if (distinct.size() > size_t(Kavro::MaxFontFiles))
    {
        const std::vector<std::string> left(distinct.begin() + Kavro::MaxFontFiles, distinct.end());
        std::fprintf(stderr, "orvane: [Font] in setting.ini names %zu font files, more than the %d a game may load; "
                     "these are not loaded: %s\n", distinct.size(), int(Kavro::MaxFontFiles),
                     quotedNames(left).c_str());
        distinct.resize(size_t(Kavro::MaxFontFiles));
    }
    // All files share one budget, each successful load lowering room for the files after it.
    int64_t room = Kavro::MaxFontBytes;
    for (const std::string& path : distinct)
        loadFontFile(services, path, room);
}

int CSystemFont::create(int32_t size, int32_t weight, int32_t charsetIndex, int32_t verticalFlag,
                        int32_t monochromeFlag, const std::string& faceName)
{
    unload();
    monochrome = uint32_t(monochromeFlag);
    vertical = uint32_t(verticalFlag);
    const int charset = charsetOf(charsetIndex);
    // A vertical font asks for the face name with "@" in front.
    const std::string face = vertical ? "@" + faceName : faceName;
    const InterfaceRef<Kavro::IGlyphRasterizer> source = rasterizerOf(services);
    request = {source, size, weight, charset, face};
    if (source)
        uprightFont =
            InterfaceRef<Kavro::IFontFace>::adopt(source->createFace(size, weight, 0, charset, faceAsked()));
    metrics = uprightFont ? uprightFont->getTextMetrics() : Kavro::FontTextMetrics{};
    // Cells are 135% of the widest character: a maximum width of 20 gives 27 across for horizontal
    // text, while vertical text swaps the axes so the line height runs across.
    const int32_t w135 = metrics.maxCharWidth * 135 / 100;
    cellWidth = vertical ? metrics.height : w135;
    cellHeight = vertical ? w135 : metrics.height;
    // A cell wider than a texture would leave no cell per texture: widen the texture to hold one.
    textureWidth = std::max(MinimumTextureWidth, cellWidth + 2 * CellMargin);
    return 0;
}

Kavro::ITexture* CSystemFont::cacheTexture(size_t index)
{
    // Makes textures up to the index asked for, each one cell plus margins high; a texture that
    // fails to be made is kept as null, so texture indices stay aligned with cell numbers.
    while (textures.size() < index + 1)
    {
        const InterfaceRef<Kavro::IRenderDevice> device = acquireRenderDevice();
        const int height = cellHeight + 2 * CellMargin;
        TextureRef texture = TextureRef::adopt(device ? device->createTexture(textureWidth, height, 1, 0) : nullptr);
        if (texture)
            uncleared.push_back(texture.get());
        textures.push_back(std::move(texture));
    }
    return textures[index].get();
}

const FontGlyph& CSystemFont::fetchGlyph(uint32_t code, int italic)
{
    const uint32_t key = italic ? (code | ItalicGlyphBit) : code;
    const auto found = glyphs.find(key);
    if (found != glyphs.end())
        return found->second;
    // A 1024-wide texture with 27-wide cells holds 1024 / 43 = 23 cells.
    const size_t cellsPerTexture = size_t(textureWidth / (cellWidth + 2 * CellMargin));
    // A text may ask for thousands of different glyphs: once a new texture would pass the budget the cache
    // starts over. Glyphs handed out, and those waiting to be copied, hold their textures themselves.
    const size_t textureBytes = size_t(textureWidth) * size_t(cellHeight + 2 * CellMargin) * 4;
    // Checked only when the next glyph starts a new texture (glyph count a multiple of cells per
    // texture), and the cache starts over only if one more texture would pass the budget.
    if (glyphs.size() % cellsPerTexture == 0 && (textures.size() + 1) * textureBytes > GlyphCacheBytes)
    {
        glyphs.clear();
        textures.clear();
    }
    FontGlyph& glyph = glyphs[key];
    // Queued for the next renderGlyph, which copies its bitmap into the cell.
    PendingGlyph& pending = pendingGlyphs.emplace_back();
    pending.code = code;
    // n is the new glyph's place in the cache: glyph 30 with 23 cells per texture goes to texture
    // 1, cell 7, at x = 43 × 7 + 8 = 309.
    const size_t n = glyphs.size() - 1;
    const size_t cell = n % cellsPerTexture;
    glyph.texture = TextureRef(cacheTexture(n / cellsPerTexture));
    glyph.x = (cellWidth + 2 * CellMargin) * int32_t(cell) + CellMargin;
    glyph.y = CellMargin;
    rasterise(pending, italic);
    // A code with any bit of 0xFF00 set counts as wide; only wide glyphs are turned a quarter turn
    // in a vertical font.
    placeGlyph(pending, glyph, (code & 0xFF00) != 0);
    // Copied here because measureInk reads the placed size through pending.glyph; the second copy
    // then carries the ink box into the queue.
    pending.glyph = glyph;
    measureInk(pending, glyph);
    pending.glyph = glyph;
    pending.italic = italic ? 1 : 0;
    return glyph;
}

Kavro::IFontFace* CSystemFont::italicFace()
{
    // The italic face is made on the first italic request, from the stored request rather than at
    // create.
    if (!italicFont && request.source)
        italicFont = InterfaceRef<Kavro::IFontFace>::adopt(
            request.source->createFace(request.size, request.weight, 1, request.charset, faceAsked()));
    return italicFont.get();
}

const char* CSystemFont::faceAsked() const
{
    // An empty name, or "@" alone for a vertical font, counts as unnamed: an auto-released font
    // then passes null instead of a name.
    const bool unnamed = request.face.empty() || request.face == "@";
    return autoRelease && unnamed ? nullptr : request.face.c_str();
}

void CSystemFont::rasterise(PendingGlyph& pending, int italic)
{
    Kavro::IFontFace* face = italic ? italicFace() : uprightFont.get();
    const int format = monochrome ? Kavro::GlyphMono : Kavro::GlyphGray65;
    // The first call, with no buffer, only asks for the bitmap's size; the second fills a buffer
    // of that size. A negative answer counts as empty.
    int size = face ? face->getGlyphBitmap(pending.code, format, pending.glyphMetrics, 0, nullptr) : 0;
    size = std::max(size, 0);
    pending.bitmap.assign(size_t(size), 0);
    if (size > 0)
        face->getGlyphBitmap(pending.code, format, pending.glyphMetrics, uint32_t(size), pending.bitmap.data());
    const Kavro::GlyphMetrics& gm = pending.glyphMetrics;
    pending.originX = gm.originX;
    // top is the bitmap's first row measured down from the cell's top: the ascent minus the height
    // of the glyph's origin.
    pending.top = metrics.ascent - gm.originY;
    // Rows are padded to 4 bytes: a black box 5 wide gives a pitch of 8.
    pending.pitch = int32_t((gm.blackBoxX + 3) & ~3u);
    if (monochrome)
        pending.rows = int32_t(gm.blackBoxY);
    else // a 0-wide black box has no rows to take
        pending.rows = pending.pitch > 0 ? int32_t(pending.bitmap.size() / size_t(pending.pitch)) : 0;
}

void CSystemFont::placeGlyph(PendingGlyph& pending, FontGlyph& glyph, bool wide) const
{
    // The box starts as advance by line height and grows to reach the bitmap; a bitmap starting
    // left of the origin widens it and moves originX to 0. Example: advance 10, originX -2, pitch
    // 16 gives width 12 and bearingBefore -2, then width max(12, 16) = 16, and since 16 - 2 > 10,
    // bearingAfter = 10 - 16 + 2 = -4.
    const int32_t advance = pending.glyphMetrics.cellIncX;
    const int32_t reach = pending.pitch;
    int32_t& originX = pending.originX;
    glyph.bearingBefore = 0;
    glyph.bearingAfter = 0;
    if (vertical && wide)
    {
        // Turned upright: the advance runs down the cell.
        glyph.width = metrics.height;
        glyph.height = advance;
        if (originX < 0)
        {
            glyph.height -= originX;
            glyph.bearingBefore += originX;
            originX = 0;
        }
        glyph.height = std::max(glyph.height, originX + reach);
        if (glyph.bearingBefore + glyph.height > advance)
            glyph.bearingAfter = advance - glyph.bearingBefore - glyph.height;
        return;
    }
    glyph.width = advance;
    glyph.height = metrics.height;
    if (originX < 0)
    {
        glyph.width -= originX;
        if (!vertical) // a horizontal glyph hangs left of the pen
            glyph.bearingBefore += originX;
        originX = 0;
    }
    glyph.width = std::max(glyph.width, originX + reach);
    if (glyph.width + glyph.bearingBefore > advance)
        glyph.bearingAfter = advance - glyph.width - glyph.bearingBefore;
}

uint8_t CSystemFont::coverage(const PendingGlyph& pending, int column, int row) const
{
    if (monochrome)
    {
        // Monochrome rows hold 1 bit per texel padded to 32 bits: a pitch of 40 gives 8 bytes a
        // row, and column 9 is bit 6 of byte 1.
        const size_t rowBytes = size_t((pending.pitch + 31) / 32) * 4;
        const size_t index = size_t(row) * rowBytes + size_t(column / 8);
        // An index past the bitmap reads as no ink, so a short or empty bitmap leaves those texels
        // clear.
        if (index >= pending.bitmap.size())
            return 0;
        return ((pending.bitmap[index] >> (7 - column % 8)) & 1) ? 255 : 0;
    }
    const size_t index = size_t(row) * size_t(pending.pitch) + size_t(column);
    if (index >= pending.bitmap.size())
        return 0;
    return greyAlpha()[pending.bitmap[index]];
}

template <class Put> void CSystemFont::forEachTexel(const PendingGlyph& pending, int textureHeight, Put put) const
{
    const FontGlyph& g = pending.glyph;
    const int H = textureHeight;
    const bool wide = (pending.code & 0xFF00) != 0;
    if (vertical && wide)
    {
        // Bitmap column i goes to texture row g.y + i and bitmap row j to column g.x +
        // metrics.height - j, turning the glyph a quarter turn; parts beyond the glyph's height or
        // width are skipped.
        for (int i = pending.originX; i < pending.originX + pending.pitch; ++i)
        {
            if (i < 0 || i >= g.height)
                continue;
            for (int j = pending.top; j < pending.top + pending.rows; ++j)
                if (j >= 0 && j < g.width)
                    put(g.x + metrics.height - j, g.y + i, coverage(pending, i - pending.originX, j - pending.top));
        }
        return;
    }
    int shift = 0;
    // A vertical glyph whose rows would reach the texture's bottom is moved up: g.y 8, top 5, 30
    // rows and H 40 give shift 40 - 8 - 30 - 5 - 1 = -4.
    if (vertical && g.y + pending.top + pending.rows >= H)
        shift = H - g.y - pending.rows - pending.top - 1;
    for (int r = pending.top; r < pending.top + pending.rows; ++r)
    {
        if (r < 0 || r >= g.height || g.y + r >= H)
            continue;
        for (int c = pending.originX; c < pending.originX + pending.pitch; ++c)
            if (c >= 0 && c < g.width)
                put(g.x + c, g.y + shift + r, coverage(pending, c - pending.originX, r - pending.top));
    }
}

CSystemFont::BitmapBox CSystemFont::inkedPart(const PendingGlyph& pending) const
{
    // Starts inverted so the first inked row sets every side; with no ink it comes back unchanged,
    // which measureInk reads as empty through columnEnd <= column.
    BitmapBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int r = 0; r < pending.rows; ++r)
    {
        int c = 0;
        while (c < pending.pitch && coverage(pending, c, r) == 0)
            ++c;
        if (c == pending.pitch)
            continue;
        // The backward scan is bounded, since column c of this row is known to be inked.
        int end = pending.pitch;
        while (coverage(pending, end - 1, r) == 0)
            --end;
        box = {std::min(box.column, c), std::min(box.row, r), std::max(box.columnEnd, end), r + 1};
    }
    return box;
}

void CSystemFont::measureInk(const PendingGlyph& pending, FontGlyph& glyph) const
{
    // The bitmap's inked box taken where copyGlyph puts the bitmap (the same columns and rows it leaves out),
    // then into the rectangle: only texels inside it are ever drawn.
    const BitmapBox ink = inkedPart(pending);
    const FontGlyph& g = pending.glyph;
    int left = 0, top = 0, right = 0, bottom = 0;
    // Only the ink that the copy actually places is measured, using the same turn, shift and
    // clipping as forEachTexel.
    if (ink.columnEnd <= ink.column)
        right = left;
    else if (vertical && (pending.code & 0xFF00) != 0)
    {
        // Bitmap columns run down the cell, its rows right to left.
        const int i0 = std::max(pending.originX + ink.column, 0);
        const int i1 = std::min(pending.originX + ink.columnEnd, g.height);
        const int j0 = std::max(pending.top + ink.row, 0);
        const int j1 = std::min(pending.top + ink.rowEnd, g.width);
        // The turn maps bitmap rows j0 to j1 - 1 onto texture columns g.x + height - (j1 - 1)
        // through g.x + height - j0, hence the + 1 on the right edge.
        left = g.x + metrics.height - (j1 - 1);
        right = g.x + metrics.height - j0 + 1;
        top = g.y + i0;
        bottom = g.y + i1;
        if (i1 <= i0 || j1 <= j0)
            right = left;
    }
    else
    {
        const int H = cellHeight + 2 * CellMargin;
        int shift = 0;
        if (vertical && g.y + pending.top + pending.rows >= H)
            shift = H - g.y - pending.rows - pending.top - 1;
        const int c0 = std::max(pending.originX + ink.column, 0);
        const int c1 = std::min(pending.originX + ink.columnEnd, g.width);
        const int r0 = std::max(pending.top + ink.row, 0);
        const int r1 = std::min({pending.top + ink.rowEnd, g.height, H - g.y});
        left = g.x + c0;
        right = g.x + c1;
        top = g.y + shift + r0;
        bottom = g.y + shift + r1;
        if (c1 <= c0 || r1 <= r0)
            right = left;
    }
    // Clipped to the glyph's rectangle and stored relative to its corner; an empty result zeroes
    // the whole ink box.
    left = std::max(left, glyph.x);
    top = std::max(top, glyph.y);
    right = std::min(right, glyph.x + glyph.width);
    bottom = std::min(bottom, glyph.y + glyph.height);
    if (right <= left || bottom <= top)
    {
        glyph.inkX = glyph.inkY = glyph.inkWidth = glyph.inkHeight = 0;
        return;
    }
    glyph.inkX = left - glyph.x;
    glyph.inkY = top - glyph.y;
    glyph.inkWidth = right - left;
    glyph.inkHeight = bottom - top;
}

void CSystemFont::copyGlyph(TextureWriter& writer, const PendingGlyph& pending) const
{
    forEachTexel(pending, writer.height(), [&](int x, int y, uint8_t alpha) { writer.put(x, y, alpha); });
}

void CSystemFont::renderGlyph()
{
    copyPendingGlyphs();
}

void CSystemFont::copyPendingGlyphs()
{
    {
        // Scoped so the last locked texture is unlocked before the queue is cleared; a failed
        // select ends the pass, and the rest of the queue is cleared with it.
        TextureWriter writer(uncleared);
        for (const PendingGlyph& pending : pendingGlyphs)
        {
            if (!writer.select(pending.glyph.texture.get()))
                break;
            copyGlyph(writer, pending);
        }
    }
    pendingGlyphs.clear();
    // A texture left uncleared (its lock failed) is cleared if a later glyph reaches it.
    uncleared.erase(std::remove_if(uncleared.begin(), uncleared.end(),
                                   [&](Kavro::ITexture* t) {
                                       return std::none_of(textures.begin(), textures.end(),
                                                           [t](const TextureRef& r) { return r.get() == t; });
                                   }),
                    uncleared.end());
}

void CSystemFont::clearGlyphCache()
{
    // Texts laid out this frame already hold these glyphs' cells and copy them at their next draw: the cells
    // get their pixels first, or those texts would stay blank.
    copyPendingGlyphs();
    glyphs.clear();
    textures.clear();
    // Emptied with the textures, so no entry names a texture the cache has let go.
    uncleared.clear();
}

int CSystemFont::unload()
{
    clearGlyphCache();
    // Faces go after the cache, and request is reset so an italic lookup makes no face until
    // create runs again.
    uprightFont.reset();
    italicFont.reset();
    request = {};
    return 0;
}

} // namespace Orvane
