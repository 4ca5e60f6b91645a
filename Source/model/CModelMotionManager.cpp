/*
 * Keeps one motion layer of a model on the model's scene model. play swaps which motion is
 * attached as the playing one, and restart starts that motion on this layer at a given blend rate.
 * step works through a queue of entries held in a CModelMotionStack: the entry at the stack's
 * index starts once the elapsed time passes its duration or, for a negative duration, once the
 * playing motion ends. An entry whose motion is -1 right after a switch sends the index back to 0,
 * so the queue loops. The scene model is fetched through the model on every call, and clear, also
 * run by the destructor, detaches the playing motion and every queued one and empties the queue.
 */
#include "model/CModelMotionManager.h"

#include "model/CModel.h"

#include <kavro/ISceneModel.h>

namespace Orvane
{

CModelMotionManager::CModelMotionManager(CModel* model, int32_t layer)
    : model(model), layer(layer), stack(Kavro::Ref<CModelMotionStack>::adopt(new CModelMotionStack))
{
}

CModelMotionManager::~CModelMotionManager()
{
    clear();
}

Kavro::ISceneModel* CModelMotionManager::scene() const
{
    return model ? model->getSceneModel() : nullptr;
}

void CModelMotionManager::play(int32_t motion)
{
    // The same motion is neither detached nor attached again, so its attachment count stays as it
    // is.
    if (motion == current)
        return;
    Kavro::ISceneModel* s = scene();
    if (current >= 0 && s)
        s->detachMotion(current);
    current = motion;
    if (current >= 0 && s)
        s->attachMotion(current);
}

void CModelMotionManager::clear()
{
    Kavro::ISceneModel* s = scene();
    if (current != -1)
    {
        if (current >= 0 && s)
            s->detachMotion(current);
        current = -1;
    }
    elapsedMs = 0.0f;
    if (s)
        for (const MotionEntry& entry : stack->entries)
            s->detachMotion(entry.motion);
    stack->index = 0;
    stack->entries.clear();
}

void CModelMotionManager::push(int32_t motion, int32_t durationMs)
{
    if (Kavro::ISceneModel* s = scene())
        s->attachMotion(motion);
    stack->entries.push_back({motion, durationMs, 0});
}

void CModelMotionManager::restart(float blend)
{
    elapsedMs = 0.0f;
    if (Kavro::ISceneModel* s = scene())
    {
        // A motion of a higher layer plays over the lower ones, whichever of them started last.
        s->setMotionLayer(current, layer);
        s->setMotionBlendRate(blend);
        s->startMotion(current);
    }
}

void CModelMotionManager::start(uint32_t i)
{
    play(stack->entries[i].motion);
    restart(1.0f);
}

void CModelMotionManager::step(const float& dtMs)
{
    Kavro::ISceneModel* s = scene();
    std::vector<MotionEntry>& entries = stack->entries;
    if (s && stack->index < entries.size())
    {
        const MotionEntry& entry = entries[stack->index];
        bool due;
        if (entry.durationMs >= 0)
        {
            elapsedMs += dtMs;
            // The duration is the wait before this entry starts, counted from the last restart.
            // Example: duration 500, elapsed 490, a step of 20 gives 510 > 500, so the entry
            // starts and restart sets the elapsed time back to 0.
            due = elapsedMs > float(entry.durationMs);
        }
        else
        {
            due = s->isMotionEnd(current) != 0;
        }
        if (due)
        {
            start(stack->index);
            ++stack->index;
            // Only the entry right after the one just started is checked for the -1 loop marker,
            // so a marker is never itself played.
            if (stack->index < entries.size() && entries[stack->index].motion == -1)
                stack->index = 0;
        }
    }
    if (current >= 0 && s)
        s->advanceMotion(current, dtMs);
}

void CModelMotionManager::setActiveIndex(const int32_t& i)
{
    stack->index = uint32_t(i);
    // Unsigned, so 0 (and any negative index) starts nothing.
    const uint32_t previous = uint32_t(i) - 1u;
    if (!stack->entries.empty() && previous < stack->entries.size())
        start(previous);
}

int32_t CModelMotionManager::pendingCount() const
{
    const size_t size = stack->entries.size();
    if (size <= 1)
        return 0;
    // Counts the entries not yet started, but a queue of one entry counts as none. Example: 3
    // entries with index 1 give 2.
    return int32_t(size) - int32_t(stack->index);
}

int32_t CModelMotionManager::hasPending() const
{
    return !stack->entries.empty() && stack->index < stack->entries.size() ? 1 : 0;
}

} // namespace Orvane
