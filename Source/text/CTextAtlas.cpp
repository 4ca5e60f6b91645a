#include "text/CText.h"

#include "core/Services.h"
#include "sprite/CSpriteList.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

#include <algorithm>

namespace Orvane
{

namespace
{

constexpr uint32_t RubyKeyBit = 0x80000000u;
constexpr uint32_t ItalicKeyBit = 0x40000000u;
// Every image sits this far inside a block 2 × CellMargin larger than itself, so that a filtered or
// scaled quad reads cleared texels past its edge, never a neighbour's.
constexpr int32_t CellMargin = 2;

uint32_t atlasKey(const CText::Glyph& g)
{
    return g.code | (g.isRuby ? RubyKeyBit : 0u) | (g.italic ? ItalicKeyBit : 0u);
}

// Packs blocks handed to it largest first: into the first free rectangle left beside an earlier block that
// takes it, else onto a strip at the bottom while the atlas is wider than tall, else at the right; so the
// atlas stays close to square and small blocks fill the gaps beside large ones.
class AtlasPacker
{
public:
    std::array<int32_t, 4> place(int32_t w, int32_t h)
    {
        const int32_t bw = w + 2 * CellMargin;
        const int32_t bh = h + 2 * CellMargin;
        const auto fits = std::find_if(free_.begin(), free_.end(),
                                       [&](const Rect& r) { return bw <= r.width && bh <= r.height; });
        if (fits != free_.end())
        {
            const Rect r = *fits;
            free_.erase(fits);
            keep({r.x + bw, r.y, r.width - bw, bh});
            keep({r.x, r.y + bh, r.width, r.height - bh});
            return {r.x + CellMargin, r.y + CellMargin, w, h};
        }
        if (height < width)
        {
            const int32_t top = height;
            width = std::max(width, bw);
            keep({bw, top, width - bw, bh});
            height += bh;
            return {CellMargin, top + CellMargin, w, h};
        }
        const int32_t left = width;
        height = std::max(height, bh);
        keep({left, bh, bw, height - bh});
        width += bw;
        return {left + CellMargin, CellMargin, w, h};
    }

    int32_t width = 0;
    int32_t height = 0;

private:
    struct Rect
    {
        int32_t x, y, width, height;
    };
    void keep(const Rect& r)
    {
        if (r.width > 0 && r.height > 0)
            free_.push_back(r);
    }

    std::vector<Rect> free_;
};

} // namespace

void CText::buildGlyphAtlas()
{
    releaseAtlas();
    atlasMap = decltype(atlasMap)(8);

    // Records go through the packing largest first (equal areas in text order), a record whose image is
    // placed already taking its cell. Only a key's first record in that order is placed, so the distinct
    // images are found first, each with the record that comes first for it, and only those are sorted.
    struct Image
    {
        int64_t area;
        size_t first;
        AtlasEntry* entry;
    };
    std::vector<Image> images;
    std::vector<AtlasEntry*> entryOf;
    entryOf.reserve(glyphStore.size());
    uint32_t baseCount = 0, rubyCount = 0;
    for (Glyph& g : glyphStore)
    {
        ++(g.isRuby ? rubyCount : baseCount);
        const int64_t area = int64_t(g.width) * g.height;
        auto [found, made] = atlasMap.try_emplace(atlasKey(g));
        AtlasEntry& entry = found->second;
        const size_t index = entryOf.size();
        entryOf.push_back(&entry);
        // A later record with a larger image of the same key (a font changed between layouts) comes first.
        if (!made && area <= int64_t(entry.source[2]) * entry.source[3])
            continue;
        if (made)
            images.push_back({area, index, &entry});
        else
            *std::find_if(images.begin(), images.end(), [&](const Image& i) { return i.entry == &entry; }) =
                {area, index, &entry};
        entry.key = found->first;
        entry.texture = g.texture;
        entry.source = {g.texX, g.texY, g.width, g.height};
    }
    std::sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
        return a.area != b.area ? a.area > b.area : a.first < b.first;
    });
    AtlasPacker packer;
    for (const Image& image : images)
        image.entry->cell = packer.place(image.entry->source[2], image.entry->source[3]);
    auto entry = entryOf.begin();
    for (Glyph& g : glyphStore)
        g.atlasCell = (*entry++)->cell;

    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    atlasTexture = device ? device->createRenderTexture(packer.width, packer.height, 4, 0, 0, 0) : nullptr;
    // Lists drawing from no atlas would draw the device's plain white texture: without one nothing is drawn.
    if (atlasTexture)
    {
        for (const uint32_t count : {baseCount, rubyCount})
        {
            if (count == 0)
                continue;
            auto* sprite = new CSpriteList(getServices(), atlasTexture);
            glyphSprites.push_back(sprite);
            sprite->createList(count);
            // The text updates and draws its lists itself.
            sprite->leaveTaskLists();
        }
        baseListCount = baseCount > 0 ? 1 : 0;
    }
    for (CSpriteList* sprite : glyphSprites)
    {
        if (mask)
            sprite->setMask(mask);
        if (displacementMap)
            sprite->setDisplacementMap(displacementMap);
        sprite->setTextureFiltering(textureFiltering);
        sprite->setBlendMode(blendMode);
    }
    setDither(ditherEnabled, ditherWidth, ditherHeight, ditherTextureName);
    atlasDirty = 1;
}

void CText::releaseAtlas()
{
    keptAll.valid = false;
    releaseHeld(atlasTexture);
    for (CSpriteList*& sprite : glyphSprites)
        releaseHeld(sprite);
    glyphSprites.clear();
    baseListCount = 0;
    atlasMap = decltype(atlasMap)();
}

int32_t CText::listOf(const Glyph& glyph) const
{
    const size_t list = glyph.isRuby ? baseListCount : 0;
    return list < glyphSprites.size() ? int32_t(list) : -1;
}

} // namespace Orvane
