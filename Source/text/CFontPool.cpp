/*
 * Keeps fonts by name in a hashed map, each entry holding one reference. Loading under a taken
 * name unloads and releases the old font and reuses the same slot, so the new font replaces it in
 * place. The sweep drops releasable fonts nobody else holds, and the destructor releases every
 * entry.
 */
#include "text/CFontPool.h"

#include "sprite/ReleaseHeld.h"
#include "text/CBitmapFont.h"
#include "text/CSystemFont.h"

namespace Orvane
{

size_t FontNameHash::operator()(const std::string& name) const
{
    // Starts from the FNV offset basis, then for each byte xors it in and multiplies by the FNV
    // prime, wrapping modulo 2^32.
    uint32_t hash = 2166136261u;
    for (const char c : name)
    {
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    return hash;
}

CFontPool::~CFontPool()
{
    for (auto& [name, font] : fonts)
        releaseHeld(font);
    fonts.clear();
}

CFont*& CFontPool::takeEntry(const std::string& name)
{
    CFont*& entry = fonts[name];
    if (entry)
    {
        entry->unload();
        releaseHeld(entry);
    }
    return entry;
}

int CFontPool::loadFont(const std::string& name, const std::string& path, uint32_t releasable)
{
    CFont*& entry = takeEntry(name);
    auto* font = new CBitmapFont(services, releasable);
    font->setName(name);
    entry = font;
    return font->load(name, path);
}

int CFontPool::loadSystemFont(int32_t size, int32_t weight, int32_t charsetIndex, int32_t vertical,
                              int32_t option, uint32_t releasable, const std::string& name,
                              const std::string& faceName)
{
    CFont*& entry = takeEntry(name);
    auto* font = new CSystemFont(services, releasable);
    font->setName(name);
    entry = font;
    return font->create(size, weight, charsetIndex, vertical, option, faceName);
}

void CFontPool::releaseUnused()
{
    for (auto it = fonts.begin(); it != fonts.end();)
    {
        const CFont* font = it->second;
        // A count of one means the pool's own reference is the last; a font made without
        // autoRelease stays however few hold it.
        if (font && font->autoRelease && font->getRefCount() <= 1)
        {
            releaseHeld(it->second);
            // erase returns the next iterator, so removing while walking skips no entry.
            it = fonts.erase(it);
        }
        else
            ++it;
    }
}

void CFontPool::eraseFont(Map::iterator entry)
{
    fonts.erase(entry);
}

CFont* CFontPool::lookup(const std::string& name) const
{
    const auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : found->second;
}

void CFontPool::renderGlyphs()
{
    for (auto& [name, font] : fonts)
        if (font)
            font->renderGlyph();
}

} // namespace Orvane
