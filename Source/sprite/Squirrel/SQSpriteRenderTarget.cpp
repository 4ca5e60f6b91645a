#include "sprite/Squirrel/SQSpriteRenderTarget.h"

#include "core/CTask.h"
#include "core/Services.h"
#include "sprite/Squirrel/SQSpriteMethodTable.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ITexture.h>

namespace Orvane::Squirrel
{

namespace
{

bool sameSize(Kavro::ITexture* a, Kavro::ITexture* b)
{
    // Both textures must be non-null. Only the first two size entries are compared.
    return a->getSize()[0] == b->getSize()[0] && a->getSize()[1] == b->getSize()[1];
}

} // namespace

SQSpriteRenderTarget::SQSpriteRenderTarget(Services* services, const char* name) : SQSprite(services, name)
{
    captureEnabled = 1;
    useTarget(standInTarget());
}

SQSpriteRenderTarget::~SQSpriteRenderTarget() = default;

CSpriteRenderTarget* SQSpriteRenderTarget::standInTarget()
{
    CTask* task = factoryTask();
    if (auto* back = task ? dynamic_cast<CSpriteRenderTarget*>(task->getBackSurface()) : nullptr)
    {
        // The back surface remains the task's own, so a reference is taken before it becomes this
        // sprite's engine.
        back->addRef();
        return back;
    }
    // A task whose back surface is not a sprite: a target without a surface, which refuses every pass.
    auto* detached = new CSpriteRenderTarget(getServices(), nullptr, Kavro::Vector2D());
    // The detached target is taken out of the task lists and its task's render-target list, so no
    // task pass drives it.
    detached->leaveTaskLists();
    if (CTask* joined = detached->getTask()) joined->removeRenderTarget(detached);
    return detached;
}

void SQSpriteRenderTarget::useTarget(CSpriteRenderTarget* made)
{
    // The old sprite is dropped before the new target is installed. engineObject is left unset
    // here, unlike in holdMadeTarget.
    dropSprite();
    engine = made;
}

void SQSpriteRenderTarget::holdMadeTarget(CSpriteRenderTarget* made)
{
    useTarget(made);
    // A made target is also kept as engineObject and namedSurface, and it leaves the task lists.
    engineObject = made;
    namedSurface = made->getTexture();
    made->leaveTaskLists();
}

// ---- Creation

int SQSpriteRenderTarget::create(int width, int height, int flags)
{
    // Any previous target is dropped first, so a failed create never leaves the old one in place.
    dropSprite();
    CTask* task = factoryTask();
    CSpriteRenderTarget* made =
        task ? task->createRenderTarget(uint32_t(flags), getName(), width, height, Kavro::Vector2D(0.0f, 0.0f))
             : nullptr;
    if (!made)
    {
        useTarget(standInTarget());
        return -1;
    }
    holdMadeTarget(made);
    createFlags = flags;
    // Non-zero flags mark a capturing target. Capture is forced on and the target leaves its owner
    // task's render-target list, so only draw's captureIntoTarget fills it.
    if (flags != 0)
    {
        captureEnabled = 1;
        if (CTask* owner = made->getTask()) owner->removeRenderTarget(made);
    }
    made->setTimeScale(timeScale);
    // The made target takes this object's time scale and task as its parent, and this object is
    // detached from its own parent.
    made->setParent(getTask());
    if (getParent()) setParent(nullptr);
    return 0;
}

// ---- Frame steps

int SQSpriteRenderTarget::update()
{
    // The library's render textures keep their contents by themselves: a stopped capture needs no
    // word to its surface.
    if (createFlags != 0) clearPending = 0;
    return getTarget()->update();
}

int SQSpriteRenderTarget::draw()
{
    // The flag is marked even when erased. An erased object then draws nothing and returns 0.
    markFlag();
    if (erase) return 0;
    CSpriteRenderTarget* target = getTarget();
    // The order is capture, then clear, then copy. A requested clear therefore wipes a frame
    // captured in the same draw, while a mirrored copy made afterwards survives.
    if (createFlags != 0 && captureEnabled) captureIntoTarget(target);
    if (clearRequested)
    {
        target->clear();
        clearRequested = 0;
    }
    if (copyTarget && captureEnabled) copyIntoTarget(target);
    return drawSprite();
}

void SQSpriteRenderTarget::captureIntoTarget(CSpriteRenderTarget* target)
{
    Kavro::ITexture* texture = target->getTexture();
    CTask* task = getTask();
    Services* services = getServices();
    if (!texture || !task || !services) return;
    // The position is truncated to whole pixels.
    const int x = int(target->getMove().x), y = int(target->getMove().y);
    const int w = texture->getSize()[0], h = texture->getSize()[1];
    // Only a rectangle that meets the screen has anything beneath it.
    if (x >= services->screenWidth || y >= services->screenHeight || x + w < 0 || y + h < 0) return;
    IRenderTarget* source = task->getBackSurface();
    if (!captureTargetName.empty())
        if (IRenderTarget* named = renderTargetNamed(captureTargetName)) source = named;
    task->drawRenderTarget(target, source, getPriority());
    target->refreshSceneSprite();
}

void SQSpriteRenderTarget::copyIntoTarget(CSpriteRenderTarget* target)
{
    Kavro::ITexture* texture = target->getTexture();
    Services* services = getServices();
    if (!texture || !services || !services->renderDevice) return;
    // The last argument is 0 when the sizes match and 2 otherwise.
    services->renderDevice->copyTexture(texture, copyTarget.get(), sameSize(texture, copyTarget.get()) ? 0 : 2);
}

int SQSpriteRenderTarget::render()
{
    return getTarget()->render();
}

int SQSpriteRenderTarget::drawsOnBackSurface()
{
    // This returns 0 when erased, and otherwise 1 exactly when the target's delayRendering is
    // non-zero.
    return erase ? 0 : int(getTarget()->delayRendering != 0);
}

int SQSpriteRenderTarget::drawOnBackSurface()
{
    CSpriteRenderTarget* target = getTarget();
    CTask* task = getTask();
    // Nothing is drawn while erased, while the target still has passes (passCount non-zero) or
    // when there is no task. The result is always 0.
    if (erase || target->passCount != 0 || !task) return 0;
    target->refreshSceneSprite();
    task->drawRenderTarget(target, nullptr, CTask::noPriority);
    return 0;
}

void SQSpriteRenderTarget::renderTargetOnce(CSpriteRenderTarget* target)
{
    CTask* task = getTask();
    // The target is drawn only when it has no passes and is not already rendering.
    if (task && target->passCount == 0 && !target->rendering)
        task->drawRenderTarget(target, nullptr, CTask::noPriority);
}

// ---- Methods of the class

void SQSpriteRenderTarget::getSize(HSQUIRRELVM vm)
{
    // Size comes from the target texture, not the engine rectangle, and is all zeros when there is
    // no texture.
    Kavro::ITexture* texture = getTarget()->getTexture();
    if (texture)
        setResults(vm, {float(texture->getSize()[0]), float(texture->getSize()[1]), 0.0f, 0.0f});
    else
        setResults(vm, {0.0f, 0.0f, 0.0f, 0.0f});
}

IRenderTarget* SQSpriteRenderTarget::renderTargetNamed(const std::string& name) const
{
    CTaskObject* found = findObject(name.c_str());
    // Another render-target binding yields its engine target. Any other object yields its frame if
    // that is an IRenderTarget, and a missing name yields null.
    if (auto* binding = dynamic_cast<SQSpriteRenderTarget*>(found)) return binding->getTarget();
    return found ? dynamic_cast<IRenderTarget*>(found->getFrame()) : nullptr;
}

void SQSpriteRenderTarget::setSurface(const char* name)
{
    CSpriteRenderTarget* target = getTarget();
    // The target is invalidated on every call, including when the name is its own.
    target->invalidate();
    const std::string wanted = name ? name : "";
    if (wanted.empty())
    {
        target->setSurface(nullptr);
        return;
    }
    // Naming this object itself leaves the current surface attached.
    if (wanted == getName()) return;
    target->setSurface(nullptr);
    // The old surface is detached first, so an unknown name leaves none attached.
    if (IRenderTarget* surface = renderTargetNamed(wanted)) target->setSurface(surface);
}

void SQSpriteRenderTarget::startCapture(int32_t value)
{
    captureEnabled = uint32_t(value);
    // Any non-zero value enables capture. The target stays suspended only while it mirrors a
    // copyTarget.
    getTarget()->setSuspended(copyTarget ? 1 : 0);
}

void SQSpriteRenderTarget::setCapture(int enable)
{
    if (enable)
    {
        startCapture(enable);
        return;
    }
    stop();
}

void SQSpriteRenderTarget::play()
{
    startCapture(1);
}

void SQSpriteRenderTarget::stop()
{
    // clearPending is set only on a real capturing-to-stopped change. update resets it for targets
    // created with flags.
    if (captureEnabled) clearPending = 1;
    captureEnabled = 0;
    getTarget()->setSuspended(1);
}

void SQSpriteRenderTarget::pause()
{
    // Pausing and resuming act only when they would change captureEnabled.
    if (captureEnabled) stop();
}

void SQSpriteRenderTarget::onResume()
{
    if (!captureEnabled) startCapture(1);
}

void SQSpriteRenderTarget::setCopyTarget(const char* name)
{
    copyTarget.reset();
    CSpriteRenderTarget* target = getTarget();
    target->setSuspended(0);
    // A null or empty name clears mirroring.
    IRenderTarget* mirrored = name && *name ? renderTargetNamed(name) : nullptr;
    // Mirroring itself would copy a texture onto itself.
    if (mirrored && mirrored->getTexture() && mirrored->getTexture() != target->getTexture())
    {
        copyTarget = Kavro::Ref<Kavro::ITexture>(mirrored->getTexture());
    }
    // The target ends suspended exactly when a copy texture was kept.
    target->setSuspended(copyTarget ? 1 : 0);
}

void SQSpriteRenderTarget::setCaptureTarget(const char* name)
{
    captureTargetName.clear();
    // The name is kept only if an object with it exists now. Otherwise it is cleared and capture
    // reads the back surface.
    if (findObject(name)) captureTargetName = name;
}

void SQSpriteRenderTarget::setDelayRendering(int flag)
{
    // This is ignored for targets created with flags, which are filled by capture instead.
    if (createFlags == 0) getTarget()->setDelayRendering(uint32_t(flag));
}

int SQSpriteRenderTarget::isDelayedRendering()
{
    return int(getTarget()->delayRendering);
}

int SQSpriteRenderTarget::createCustomEffect(const char* name, SquirrelObject parameters)
{
    CSpriteRenderTarget* target = getTarget();
    if (target->deleteCustomEffect() < 0) return -1;
    // The existing effect is deleted first. A null parameters object skips the parameter step, and
    // any failure gives -1.
    if (parameters.GetType() != OT_NULL && setCustomEffectParameter(parameters) < 0) return -1;
    return target->createCustomEffect(name ? name : "") < 0 ? -1 : 0;
}

int SQSpriteRenderTarget::setCustomEffectParameter(SquirrelObject parameters)
{
    CCustomEffect* effect = getTarget()->getCustomEffect();
    if (!effect) return -1;
    // A missing effect gives -1. A non-table is accepted as 0 without changes.
    if (parameters.GetType() != OT_TABLE) return 0;
    SquirrelObject key, value;
    parameters.BeginIteration();
    while (parameters.Next(key, value))
    {
        // Keys that are not strings are skipped. Integers and bools are set as int32, floats as
        // float and strings as string, and other types are ignored.
        if (key.GetType() != OT_STRING) continue;
        const std::string name = key.ToString();
        if (value.GetType() == OT_INTEGER || value.GetType() == OT_BOOL)
            effect->setParameter(name, int32_t(value.ToInteger()));
        else if (value.GetType() == OT_FLOAT)
            effect->setParameter(name, float(value.ToFloat()));
        else if (value.GetType() == OT_STRING)
            effect->setParameter(name, std::string(value.ToString()));
    }
    parameters.EndIteration();
    return 0;
}

// ---- Method table

#define ORVANE_OWN(member) bound<T, &T::member>(#member)

const MethodBindings<SQSpriteRenderTarget>& SQSpriteRenderTarget::methodTable()
{
    using T = SQSpriteRenderTarget;
    // The table is built once, on the first call. It mixes this class's bindings made by
    // ORVANE_OWN, plain method names and sprite method groups, all passed to inheritMethods
    // together with spriteMethods<T>().
    static const MethodBindings<T> table =
        inheritMethods<T>(spriteMethods<T>(), {
                                                  ORVANE_OWN(create),
                                                  spriteMotionRun,
                                                  "setMask",
                                                  ORVANE_OWN(setSurface),
                                                  spriteSettingRun,
                                                  ORVANE_OWN(getSize),
                                                  spriteMotionQueryRun,
                                                  "getTransitionFilename",
                                                  spritePathRun,
                                                  spriteColorRun,
                                                  "getColorBalance",
                                                  spriteColorQueryRun,
                                                  "setTextureFiltering",
                                                  ORVANE_OWN(setCapture),
                                                  ORVANE_OWN(setCopyTarget),
                                                  ORVANE_OWN(setCaptureTarget),
                                                  ORVANE_OWN(setDelayRendering),
                                                  ORVANE_OWN(isDelayedRendering),
                                                  spriteMotionStateRun,
                                                  ORVANE_OWN(isCaptureEnabled),
                                                  ORVANE_OWN(isPaused),
                                                  spriteImageEffectRun,
                                                  ORVANE_OWN(clear),
                                                  ORVANE_OWN(play),
                                                  ORVANE_OWN(stop),
                                                  ORVANE_OWN(pause),
                                                  ORVANE_OWN(onResume),
                                                  "isDeletedTexture",
                                                  ORVANE_OWN(createCustomEffect),
                                                  ORVANE_OWN(setCustomEffectParameter),
                                                  "saveImage",
                                                  spriteTimerRun(),
                                                  "serialize",
                                                  "deserialize",
                                              });
    return table;
}

const std::vector<const char*>& SQSpriteRenderTarget::methodNames()
{
    // The names are derived once from the cached method table.
    static const std::vector<const char*> names = methodNamesOf(methodTable());
    return names;
}

void SQSpriteRenderTarget::registerClass(HSQUIRRELVM vm)
{
    using T = SQSpriteRenderTarget;
    SquirrelObject c = SqPlus::RegisterClassType<T>(vm, "SQSpriteRenderTarget");
    SqPlus::RegisterTaskObjectConstructor<T, const char*>(c);
    RegisterRenderingMethods<T>(c);
    // Unlike SQSprite, this binds methodTable rather than spriteMethods alone.
    bindMethods(c, methodTable());
}

#undef ORVANE_OWN

} // namespace Orvane::Squirrel
