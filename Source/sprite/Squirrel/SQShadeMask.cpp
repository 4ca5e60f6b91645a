/*
 * Script binding that builds a shade mask on create and forwards update, draw, render, the time
 * scale and the shading settings to it. Before create, or after a failed create, mask is null:
 * every forwarding call then does nothing, and each getter returns 0. Once made, the mask also
 * takes the time scale set before create.
 */
#include "sprite/Squirrel/SQShadeMask.h"

#include <kavro/Ref.h>

namespace Orvane::Squirrel
{

SQShadeMask::SQShadeMask(Services* services, const char* name) : SQSpriteRenderTarget(services, name)
{
    erase = 0;
}

int SQShadeMask::create()
{
    mask = nullptr;
    useTarget(standInTarget());
    auto owned = Kavro::Ref<CSpriteShadeMask>::adopt(new CSpriteShadeMask(getServices()));
    if (owned->create() < 0)
        return -1;
    auto* made = owned.detach();
    holdMadeTarget(made);
    mask = made;
    // A time scale set before create is applied to the new mask.
    made->setTimeScale(timeScale);
    return 0;
}

int SQShadeMask::update()
{
    return mask ? mask->update() : 0;
}

int SQShadeMask::draw()
{
    markFlag();
    if (!mask) return 0;
    renderTargetOnce(mask);
    // A nonzero erase still renders the target but skips drawing the mask.
    if (!erase) mask->draw();
    return 0;
}

int SQShadeMask::render()
{
    return mask ? mask->render() : 0;
}

void SQShadeMask::setTimeScale(float scale)
{
    if (mask) mask->setTimeScale(scale);
    timeScale = scale;
}

void SQShadeMask::setShadingParameter(int level, float density)
{
    if (mask) mask->setShadingParameter(level, density);
}

void SQShadeMask::setShadingPower(float power, int duration, int easing)
{
    // A negative duration wraps through uint32_t into a very large count before it becomes a
    // float.
    if (mask) mask->setShadingPower(power, float(uint32_t(duration)), easingKindOf(easing));
}

float SQShadeMask::getShadingPower()
{
    return mask ? mask->getShadingPower() : 0.0f;
}

int SQShadeMask::getShadingLevel()
{
    return mask ? mask->getShadingLevel() : 0;
}

float SQShadeMask::getShadingDensity()
{
    return mask ? mask->getShadingDensity() : 0.0f;
}

float SQShadeMask::getShadingPowerTimer()
{
    // Returns 0 when there is no mask.
    return mask ? mask->getTimer(SpriteTimer::ShadingPower) : 0.0f;
}

void SQShadeMask::setShadingPowerTimer(float t)
{
    if (mask) mask->setTimer(SpriteTimer::ShadingPower, t);
}

// Binds a member under its own name, which the # operator turns into a string.
#define ORVANE_OWN(member) bound<T, &T::member>(#member)

const MethodBindings<SQShadeMask>& SQShadeMask::methodTable()
{
    using T = SQShadeMask;
    // setTimeScale is cast to void(float) so that one exact member pointer is bound.
    static const MethodBindings<T> table = {
        ORVANE_OWN(create),
        ORVANE_OWN(setShadingParameter),
        ORVANE_OWN(setShadingPower),
        ORVANE_OWN(getShadingPower),
        ORVANE_OWN(getShadingLevel),
        ORVANE_OWN(getShadingDensity),
        ORVANE_OWN(getShadingPowerTimer),
        ORVANE_OWN(setShadingPowerTimer),
        bound<T, static_cast<void (T::*)(float)>(&T::setTimeScale)>("setTimeScale"),
    };
    return table;
}

#undef ORVANE_OWN

const std::vector<const char*>& SQShadeMask::methodNames()
{
    static const std::vector<const char*> names = methodNamesOf(methodTable());
    return names;
}

void SQShadeMask::registerClass(HSQUIRRELVM vm)
{
    using T = SQShadeMask;
    SquirrelObject c = SqPlus::RegisterClassType<T>(vm, "SQShadeMask");
    SqPlus::RegisterTaskObjectConstructor<T, const char*>(c);
    // The shared rendering methods are registered before this class's own table.
    RegisterRenderingMethods<T>(c);
    bindMethods(c, methodTable());
}

} // namespace Orvane::Squirrel
