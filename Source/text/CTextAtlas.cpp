#include "text/CText.h"

#include "core/Services.h"
#include "sprite/CSpriteList.h"

#include <kavro/ITexture.h>

#include <algorithm>

namespace Orvane
{

namespace
{

struct ListPlan
{
    Kavro::ITexture* texture;
    size_t count;
};

// Gives each drawable glyph of one kind (base or ruby) the list of its font texture, lists numbered from
// first on; a glyph without an image gets none.
void planLists(std::list<CText::Glyph>& glyphs, int32_t isRuby, std::vector<ListPlan>& plans)
{
    const size_t first = plans.size();
    for (CText::Glyph& g : glyphs)
    {
        if (g.isRuby != isRuby)
            continue;
        g.list = -1;
        if (!g.texture || g.width <= 0 || g.height <= 0)
            continue;
        const auto found = std::find_if(plans.begin() + long(first), plans.end(),
                                        [&](const ListPlan& p) { return p.texture == g.texture.get(); });
        g.list = int32_t(found - plans.begin());
        if (found == plans.end())
            plans.push_back({g.texture.get(), 1});
        else
            ++found->count;
    }
}

} // namespace

void CText::buildGlyphLists()
{
    releaseGlyphLists();
    std::vector<ListPlan> plans;
    planLists(glyphStore, 0, plans);
    const size_t baseLists = plans.size();
    planLists(glyphStore, 1, plans);
    if (!renderDeviceOf(getServices()))
    {
        for (Glyph& g : glyphStore)
            g.list = -1;
        return;
    }
    baseListCount = baseLists;
    for (const ListPlan& plan : plans)
    {
        auto* sprite = new CSpriteList(plan.texture);
        glyphSprites.push_back(sprite);
        sprite->createList(uint32_t(plan.count));
        // The text updates and draws its lists itself.
        sprite->leaveTaskLists();
        if (mask)
            sprite->setMask(mask);
        if (displacementMap)
            sprite->setDisplacementMap(displacementMap);
        sprite->setTextureFiltering(textureFiltering);
        sprite->setBlendMode(blendMode);
    }
    setDither(ditherEnabled, ditherWidth, ditherHeight, ditherTextureName);
}

void CText::releaseGlyphLists()
{
    keptAll.valid = false;
    for (CSpriteList* sprite : glyphSprites)
        sprite->release();
    glyphSprites.clear();
    baseListCount = 0;
}

} // namespace Orvane
