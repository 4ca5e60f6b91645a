/*
 * Plays the head focus, eye focus and face effect of a face-action owner from three key queues.
 * Adding a key to an empty queue starts it at once; step advances each player by one frame's
 * milliseconds and starts the next key when the current one reports it has finished, after aiming
 * both focus players at the scene camera. update then applies the head and eye players and sends
 * any named effect to the owner's scene model. The timer pair turns a queue position into
 * milliseconds and back, summing each key's duration and wait.
 */
#include "model/CModelFaceActionManager.h"

#include "core/Services.h"
#include "curve/CurveClock.h"
#include "model/CModelFaceActionOwner.h"
#include "model/CModelFaceEffect.h"
#include "model/CModelFocusEye.h"
#include "model/CModelFocusFace.h"

#include <kavro/ICamera.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/Ref.h>

#include <algorithm>

namespace Orvane
{

namespace
{

// The milliseconds one step covers; 0 without services, so no queue advances.
float frameStep(const Services* services)
{
    return services ? services->frameSpeed * MillisecondsPerFrame : 0.0f;
}

} // namespace

CModelFaceActionManager::CModelFaceActionManager(CModelFaceActionOwner* owner)
    : eyeFocus(Kavro::Ref<CModelFocusEye>::adopt(new CModelFocusEye(owner))),
      faceFocus(Kavro::Ref<CModelFocusFace>::adopt(new CModelFocusFace(owner))),
      effect(Kavro::Ref<CModelFaceEffect>::adopt(new CModelFaceEffect)), owner(owner)
{
    // Leaves every index at -1 and every player stopped.
    reset();
}

// The effect, then the face and eye focus: the reverse of their declaration.
CModelFaceActionManager::~CModelFaceActionManager() = default;

void CModelFaceActionManager::reset()
{
    clearFocusEye();
    clearFocusFace();
    clearFaceEffect();
}

void CModelFaceActionManager::clearFocusFace()
{
    faceKeys.clear();
    // -1 marks that no key of this queue has played.
    faceIndex = -1;
    faceFocus->running = 0;
}

void CModelFaceActionManager::clearFocusEye()
{
    eyeKeys.clear();
    eyeIndex = -1;
    eyeFocus->running = 0;
}

void CModelFaceActionManager::clearFaceEffect()
{
    effectKeys.clear();
    effectIndex = -1;
    effect->active = 0;
}

void CModelFaceActionManager::addFocus(std::deque<FocusKey>& keys, int32_t& index, CModelFocus& focus,
                                       const FocusKey& key)
{
    keys.push_back(key);
    // Any later key is started by stepFocus; a queue that finished without being cleared therefore
    // gets its new key one step later rather than at once.
    if (keys.size() != 1)
        return;
    index = 0;
    focus.start(key.target, key.duration, key.easing, key.wait);
}

void CModelFaceActionManager::addFocusFace(float durationMs, float target, uint32_t easing, float waitMs)
{
    // The public argument order (duration first) differs from the key's field order (target
    // first).
    addFocus(faceKeys, faceIndex, *faceFocus.get(), FocusKey{target, durationMs, easing, waitMs});
}

void CModelFaceActionManager::addFocusEye(float durationMs, float target, uint32_t easing, float waitMs)
{
    addFocus(eyeKeys, eyeIndex, *eyeFocus.get(), FocusKey{target, durationMs, easing, waitMs});
}

void CModelFaceActionManager::addFaceEffect(const std::string& name, float durationMs, float value, uint32_t easing,
                                            float waitMs)
{
    effectKeys.push_back(EffectKey{name, value, durationMs, easing, waitMs});
    if (effectKeys.size() != 1)
        return;
    effectIndex = 0;
    effect->start(name, value, durationMs, easing, waitMs);
}

void CModelFaceActionManager::setTimeScale(float scale)
{
    // The same scale applies to both focus players' waits and eases.
    for (CModelFocus* focus : {static_cast<CModelFocus*>(eyeFocus.get()), static_cast<CModelFocus*>(faceFocus.get())})
    {
        focus->waitTimeScale = scale;
        focus->weight.timeScale = scale;
    }
    effect->waitTimeScale = scale;
    effect->value.timeScale = scale;
}

void CModelFaceActionManager::stepFocus(std::deque<FocusKey>& keys, int32_t& index, CModelFocus& focus, float d)
{
    // A player still running its key keeps the index where it is.
    if (focus.step(d))
        return;
    // After the last key the index stays; with 3 keys it remains at 2.
    if (keys.empty() || size_t(index + 1) >= keys.size())
        return;
    ++index;
    const FocusKey& key = keys[size_t(index)];
    focus.start(key.target, key.duration, key.easing, key.wait);
}

void CModelFaceActionManager::step(const Services* services)
{
    Kavro::ISceneManager* scene = sceneManagerOf(services);
    // Without a camera the focus keeps its last target.
    if (const auto camera = Kavro::Ref<Kavro::ICamera>::adopt(scene ? scene->getCamera() : nullptr))
    {
        const Kavro::Vector3D position = camera->getPosition();
        faceFocus->target = position;
        eyeFocus->target = position;
    }
    // All three queues advance by the same step.
    const float d = frameStep(services);
    stepFocus(faceKeys, faceIndex, *faceFocus.get(), d);
    stepFocus(eyeKeys, eyeIndex, *eyeFocus.get(), d);
    // The effect follows the same next-key rule as stepFocus.
    if (effect->step(d) || effectKeys.empty() || size_t(effectIndex + 1) >= effectKeys.size())
        return;
    ++effectIndex;
    const EffectKey& key = effectKeys[size_t(effectIndex)];
    effect->start(key.name, key.value, key.duration, key.easing, key.wait);
}

void CModelFaceActionManager::update()
{
    faceFocus->apply();
    eyeFocus->apply();
    // An empty name means no effect has started, so the scene model gets no call.
    if (effect->name.empty())
        return;
    if (Kavro::ISceneModel* scene = owner ? owner->getSceneModel() : nullptr)
    {
        // The same effect name and value go to both the mouth and eye groups.
        scene->setFaceEffect("head_mouth", effect->name.c_str(), &effect->value.scaledValue);
        scene->setFaceEffect("head_eye", effect->name.c_str(), &effect->value.scaledValue);
    }
}

// ---- Timers

float CModelFaceActionManager::focusTimer(const std::deque<FocusKey>& keys, int32_t index, const CModelFocus& focus)
{
    // With keys (100 + 50) and (200 + 30) at index 1, 10 ms of a 30 ms wait still left, the timer
    // is 150 + 20 = 170.
    if (index < 0)
        return 0.0f;
    float total = 0.0f;
    for (size_t i = 0; i < size_t(index) && i < keys.size(); ++i)
        total += keys[i].duration + keys[i].wait;
    if (focus.remainingWait > 0.0f)
        return total + focus.waitLength - focus.remainingWait;
    return total + focus.waitLength + focus.weight.elapsed;
}

void CModelFaceActionManager::seekFocus(const std::deque<FocusKey>& keys, int32_t& index, CModelFocus& focus,
                                        float ms)
{
    // Each fully passed key's duration and wait is subtracted, and its target becomes the next
    // key's start; with the keys above, 170 ms chooses index 1 with 20 ms left, starting from key
    // 0's target.
    float start = focus.weightValue();
    float t = ms;
    size_t chosen = 0;
    while (chosen < keys.size() && t >= keys[chosen].duration + keys[chosen].wait)
    {
        t -= keys[chosen].duration + keys[chosen].wait;
        start = keys[chosen].target;
        ++chosen;
    }
    if (keys.empty())
        index = -1;
    else
    {
        // Past every key: the last one, starting from its own target.
        if (chosen == keys.size())
            chosen = keys.size() - 1;
        index = int32_t(chosen);
        const FocusKey& key = keys[chosen];
        focus.weight.set(start, start, 0, 0);
        focus.start(key.target, key.duration, key.easing, key.wait);
    }
    CInterpolator<float>& weight = focus.weight;
    // The remainder first fills the wait, then the ease: 20 ms against a 30 ms wait leaves 10 ms
    // of waiting and no ease.
    focus.remainingWait = focus.waitLength;
    if (t >= focus.waitLength)
    {
        focus.remainingWait = 0.0f;
        weight.elapsed = std::clamp(t - focus.waitLength, 0.0f, weight.duration);
    }
    else
    {
        focus.remainingWait = focus.waitLength - t;
        weight.elapsed = 0.0f;
    }
    // A zero-duration key stays inactive; otherwise the value is evaluated at the seeked point at
    // once.
    weight.active = weight.duration > 0.0f ? 1 : 0;
    if (weight.active)
        weight.evaluate();
}

float CModelFaceActionManager::getFocusEyeTimer()
{
    return focusTimer(eyeKeys, eyeIndex, *eyeFocus.get());
}

float CModelFaceActionManager::getFocusFaceTimer()
{
    return focusTimer(faceKeys, faceIndex, *faceFocus.get());
}

void CModelFaceActionManager::setFocusEyeTimer(float ms)
{
    seekFocus(eyeKeys, eyeIndex, *eyeFocus.get(), ms);
}

void CModelFaceActionManager::setFocusFaceTimer(float ms)
{
    seekFocus(faceKeys, faceIndex, *faceFocus.get(), ms);
}

} // namespace Orvane
