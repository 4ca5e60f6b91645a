/*
 * Owns the sound groups, the per-type volumes and every registered volume control, and steps them
 * all once per frame in a fixed order. Controls are kept in an unordered vector with a
 * pointer-to-index map, so removal swaps in the last control instead of shifting the rest.
 */
#include "core/CSoundManager.h"

#include "core/CSoundGroup.h"
#include "core/CSoundTypeVolume.h"
#include "core/CVolumeControl.h"

#include <algorithm>

namespace Orvane
{

CSoundManager::CSoundManager() = default;

CSoundManager::~CSoundManager()
{
    clear();
}

void CSoundManager::update()
{
    for (auto& [name, group] : groups)
    {
        // wasRunning keeps last frame's state, so a fade that just ended can be told apart from
        // one that was never running.
        group->wasRunning = group->running;
        group->running = group->volume.update();
    }
    for (auto& [name, group] : groups)
    {
        group->previousTop = group->top;
        // top is rebuilt each frame from scratch, and previousTop keeps the old value.
        group->top = 0;
    }
    for (const auto& control : controls)
        if (control->audible)
            for (const CVolumeControl::Link& link : control->links)
                link.group->top = std::max(link.group->top, link.level);
    for (auto& [type, entry] : typeVolumes)
    {
        entry->wasRunning = entry->running;
        entry->running = entry->volume.update();
    }
    for (const auto& control : controls)
        control->update();
}

void CSoundManager::clear()
{
    // Controls first: they point at groups and type volumes.
    indexOf.clear();
    controls.clear();
    groups.clear();
    typeVolumes.clear();
}

void CSoundManager::defineSoundGroup(const std::string& name)
{
    // An existing group with the same name is kept and not reset.
    if (!groups.contains(name)) groups.emplace(name, std::make_unique<CSoundGroup>());
}

CSoundGroup* CSoundManager::findSoundGroup(const std::string& name) const
{
    const auto it = groups.find(name);
    return it == groups.end() ? nullptr : it->second.get();
}

CSoundTypeVolume* CSoundManager::getTypeVolume(uint32_t type)
{
    // operator[] creates an empty slot for a new type, which is then filled.
    std::unique_ptr<CSoundTypeVolume>& entry = typeVolumes[type];
    if (!entry) entry = std::make_unique<CSoundTypeVolume>();
    return entry.get();
}

void CSoundManager::addVolumeControl(CVolumeControl* control)
{
    if (!control || indexOf.contains(control))
        return;
    // The index is recorded before the push, so it equals the position the control will take.
    indexOf.emplace(control, controls.size());
    try
    {
        controls.emplace_back(control);
    }
    catch (...)
    {
        // If the push throws, the index entry is removed so that indexOf and controls stay in
        // step.
        indexOf.erase(control);
        throw;
    }
}

void CSoundManager::removeVolumeControl(CVolumeControl*& control)
{
    const auto it = indexOf.find(control);
    if (it == indexOf.end())
    {
        // A control that was never registered is still deleted.
        delete control;
        control = nullptr;
        return;
    }
    // The last control takes the place of the one that goes.
    const size_t place = it->second;
    indexOf.erase(it);
    if (place + 1 != controls.size())
    {
        // Removing A from [A, B, C] moves C into place 0 and sets its index to 0; the move
        // assignment deletes A.
        controls[place] = std::move(controls.back());
        indexOf.find(controls[place].get())->second = place;
    }
    // When the removed control was last, pop_back is what deletes it.
    controls.pop_back();
    control = nullptr;
}

} // namespace Orvane
