#include "core/CTextureWacher.h"

#include <algorithm>

namespace Orvane
{

CTextureWacher::~CTextureWacher()
{
    for (auto& [name, slots] : callbacks)
        releaseSlots(slots, nullptr);
    callbacks.clear();
}

// Releases and empties every slot holding the callback; with null, every slot.
void CTextureWacher::releaseSlots(Slots& slots, const ICallback* callback)
{
    for (Kavro::Ref<ICallback>& slot : slots)
        if (slot && (!callback || slot.get() == callback))
            slot.reset();
}

void CTextureWacher::watch(const std::string& name)
{
    if (!name.empty()) callbacks.try_emplace(name);
}

int CTextureWacher::addCallback(const std::string& name, ICallback* callback)
{
    const auto it = callbacks.find(name);
    if (!callback || it == callbacks.end()) return 0;
    Slots& slots = it->second;
    Kavro::Ref<ICallback> held(callback);
    const auto empty = std::find(slots.begin(), slots.end(), Kavro::Ref<ICallback>());
    if (empty != slots.end())
        *empty = std::move(held);
    else
        slots.push_back(std::move(held));
    return 1;
}

void CTextureWacher::notify(const std::string& name)
{
    const auto it = name.empty() ? callbacks.end() : callbacks.find(name);
    if (it == callbacks.end()) return;
    notifying.push_back(std::move(it->second));
    callbacks.erase(it);
    const size_t level = notifying.size() - 1;
    // By index: a nested notify may grow the outer vector, and removeCallback may empty later slots.
    for (size_t i = 0; i < notifying[level].size(); ++i)
    {
        // Out of its slot before it runs, so removing itself does not release it under its own feet.
        const Kavro::Ref<ICallback> callback = std::move(notifying[level][i]);
        if (!callback) continue;
        callback->onTextureNotify();
    }
    notifying.pop_back();
}

void CTextureWacher::watchSurface(const std::string& name, const Kavro::ITexture* surface)
{
    if (name.empty()) return;
    // What waits on the name was made from the surface it named so far and goes on drawing that one: it is told
    // now, whoever still holds that surface.
    if (const auto named = surfaces.find(name); named != surfaces.end() && named->second != surface)
        notify(name);
    watch(name);
    surfaces[name] = surface;
}

void CTextureWacher::surfaceGone(const std::string& name, const Kavro::ITexture* surface)
{
    const auto it = surfaces.find(name);
    if (it != surfaces.end())
    {
        if (it->second != surface) return;
        surfaces.erase(it);
    }
    notify(name);
}

void CTextureWacher::removeCallback(ICallback* callback)
{
    if (!callback) return;
    for (auto& [name, slots] : callbacks)
        releaseSlots(slots, callback);
    for (Slots& slots : notifying)
        releaseSlots(slots, callback);
}

} // namespace Orvane
