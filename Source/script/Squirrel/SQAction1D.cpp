/*
 * Exposes an eased float animation to scripts by wrapping a CInterpolator<float>. Each frame,
 * update remembers whether the action was active and then advances it. The setters change one
 * parameter and, while the action is active, recompute the eased value at once, so getters see it
 * without waiting a frame. Script integers for times and tempos pass through the two helpers here
 * before reaching the interpolator, and registerClass exposes each method under its own name.
 */
#include "script/Squirrel/SQAction1D.h"

#include "script/SqPlus.h"

#include <algorithm>

namespace Orvane::Squirrel
{

namespace
{

// Scripts pass times and tempos as signed integers; the action reads them as unsigned, so a
// negative tempo is out of range as well.
int32_t scriptTempo(int tempo)
{
    // For example, -1 becomes 4294967295 as unsigned, which is past EasingCount, so it falls back
    // to curve 0.
    return uint32_t(tempo) < uint32_t(EasingCount) ? tempo : 0;
}

float scriptTime(int time)
{
    // The same cast makes -1 a time of 4294967295 rather than a negative one.
    return float(uint32_t(time));
}

} // namespace

int SQAction1D::update()
{
    // Read before advancing, so isActive still reports the frame in which the action ends.
    wasActive = action.active;
    action.update();
    return 0;
}

void SQAction1D::evaluateIfActive()
{
    if (!action.active)
        return;
    action.value = easingCurve<float>(action.easing)(action.from, action.to, action.duration, action.elapsed);
    // The power applies after easing: a value of 0.5 with power 2 gives a scaled value of 1.
    action.scaledValue = action.value * action.valueScale;
}

void SQAction1D::setAction(float source, float destination, int time, int tempo)
{
    action.set(source, destination, uint32_t(time), scriptTempo(tempo));
}

int SQAction1D::finish()
{
    return action.complete();
}

void SQAction1D::resetNow()
{
    evaluateIfActive();
}

void SQAction1D::resetTimer()
{
    // Elapsed becomes 0 for any nonnegative duration. Only a positive duration reactivates, so a
    // zero-length action stays as it was.
    action.elapsed = std::min(action.duration, 0.0f);
    if (action.duration > 0.0f)
        action.active = 1;
    evaluateIfActive();
}

void SQAction1D::setTimer(int time)
{
    const float t = scriptTime(time);
    // Clamped to the duration: 500 on a 300 action gives 300, and -1, read as 4294967295, also
    // gives 300.
    action.elapsed = t > action.duration ? action.duration : t;
    if (action.elapsed < 0.0f)
        action.elapsed = 0.0f;
    if (action.duration > 0.0f)
        action.active = 1;
    evaluateIfActive();
}

void SQAction1D::setActionTime(int time)
{
    action.duration = scriptTime(time);
    evaluateIfActive();
}

void SQAction1D::setSrc(float value)
{
    action.from = value;
    evaluateIfActive();
}

void SQAction1D::setDst(float value)
{
    action.to = value;
    evaluateIfActive();
}

void SQAction1D::setNow(float value)
{
    // Sets the value without touching the timer, so an active action overwrites it at its next
    // evaluation.
    action.value = value;
    action.scaledValue = value * action.valueScale;
}

void SQAction1D::setPower(float power)
{
    action.valueScale = power;
    if (action.active)
    {
        evaluateIfActive();
        return;
    }
    // While inactive, the value snaps to the destination under the new power: destination 10 with
    // power 0.5 gives 5.
    action.value = action.to;
    action.scaledValue = action.to * power;
}

void SQAction1D::setTempo(int tempo)
{
    action.easing = scriptTempo(tempo);
    evaluateIfActive();
}

void SQAction1D::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject c = SqPlus::RegisterClassType<SQAction1D>(vm, "SQAction1D");
    SqPlus::RegisterTaskObjectConstructor<SQAction1D, const char*>(c);
    SqPlus::RegisterInstance(c, &SQAction1D::setAction, "setAction");
    SqPlus::RegisterInstance(c, &SQAction1D::finish, "finish");
    SqPlus::RegisterInstance(c, &SQAction1D::resetNow, "resetNow");
    SqPlus::RegisterInstance(c, &SQAction1D::resetTimer, "resetTimer");
    SqPlus::RegisterInstance(c, &SQAction1D::setTimer, "setTimer");
    SqPlus::RegisterInstance(c, &SQAction1D::getTimer, "getTimer");
    SqPlus::RegisterInstance(c, &SQAction1D::setActionTime, "setActionTime");
    SqPlus::RegisterInstance(c, &SQAction1D::getActionTime, "getActionTime");
    SqPlus::RegisterInstance(c, &SQAction1D::setSrc, "setSrc");
    SqPlus::RegisterInstance(c, &SQAction1D::setDst, "setDst");
    SqPlus::RegisterInstance(c, &SQAction1D::setNow, "setNow");
    SqPlus::RegisterInstance(c, &SQAction1D::getSrc, "getSrc");
    SqPlus::RegisterInstance(c, &SQAction1D::getDst, "getDst");
    SqPlus::RegisterInstance(c, &SQAction1D::getNow, "getNow");
    SqPlus::RegisterInstance(c, &SQAction1D::getNowNoPower, "getNowNoPower");
    SqPlus::RegisterInstance(c, &SQAction1D::getRate, "getRate");
    SqPlus::RegisterInstance(c, &SQAction1D::isActive, "isActive");
    SqPlus::RegisterInstance(c, &SQAction1D::setActive, "setActive");
    SqPlus::RegisterInstance(c, &SQAction1D::setPower, "setPower");
    SqPlus::RegisterInstance(c, &SQAction1D::getPower, "getPower");
    SqPlus::RegisterInstance(c, &SQAction1D::setTempo, "setTempo");
    SqPlus::RegisterInstance(c, &SQAction1D::getTimeScale, "getTimeScale");
    SqPlus::RegisterInstance(c, &SQAction1D::setTimeScale, "setTimeScale");
    SqPlus::RegisterInstance(c, &SQAction1D::getTempo, "getTempo");
}

} // namespace Orvane::Squirrel
