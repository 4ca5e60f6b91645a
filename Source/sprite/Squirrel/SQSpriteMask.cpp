/*
 * Specialises the sprite script object for sprite masks. The constructor swaps the base's null
 * sprite for a null mask and files the object at maskPriority in its task. Creation goes through
 * the task's mask factories, and setMask keeps a masked mask drawing right after its mask. The
 * save record holds only the base record and the effect data. methodTable assembles the script
 * interface from the sprite table, named runs of it and the mask's own members.
 */
#include "sprite/Squirrel/SQSpriteMask.h"

#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "script/Squirrel/SQFile.h"
#include "sprite/CNullSpriteMask.h"
#include "sprite/Squirrel/SQSpriteMethodTable.h"

#include <kavro/ISpriteQuad.h>

#include <cstring>

namespace Orvane::Squirrel
{

SQSpriteMask::SQSpriteMask(Services* services, const char* name) : SQSprite(services, name)
{
    // The base constructor's null sprite is released and replaced by a null mask. Without a task,
    // no priority is set.
    dropSprite();
    engine = new CNullSpriteMask(getServices());
    engine->leaveTaskLists();
    if (CTask* task = getTask()) task->setRenderingPriority(this, maskPriority);
}

// ---- Creation

int SQSpriteMask::create(const char* imageName, int x, int y, int w, int h)
{
    dropSprite();
    CTask* task = factoryTask();
    return adopt(task ? task->createSpriteMask(imageName ? imageName : "", Kavro::Vector2D(0.0f, 0.0f), x, y, w, h)
                      : nullptr);
}

int SQSpriteMask::createColor(int width, int height, float r, float g, float b)
{
    dropSprite();
    CTask* task = factoryTask();
    CSpriteMask* made = task ? task->createSpriteMaskColor(width, height, Kavro::Vector2D(0.0f, 0.0f)) : nullptr;
    // The colour is applied at once, with time 0 and linear easing, and only when the factory
    // produced a mask.
    if (made) made->setColor(-1, r, g, b, 0.0f, EasingKind::easeLinear);
    return adopt(made);
}

int SQSpriteMask::createMovie(const char* movieName, int mode)
{
    dropSprite();
    CTask* task = factoryTask();
    return adopt(task ? task->createMovieSpriteMask(movieName ? movieName : "", mode) : nullptr);
}

// ---- References and mask settings

void SQSpriteMask::setMask(const char* name)
{
    const char* wanted = name ? name : "";
    // Naming itself changes nothing, not even an existing mask, and an empty name only clears the
    // mask.
    if (getName() == wanted) return;
    engine->setMask(nullptr);
    if (!*wanted) return;
    // Only a mask masks, as for SQSprite; the masked mask then draws right after its mask.
    CTaskObject* found = findObject(wanted);
    auto* mask = found ? dynamic_cast<CSpriteMask*>(found->getFrame()) : nullptr;
    if (!mask) return;
    engine->setMask(mask);
    CTask* task = getTask();
    auto* rendering = dynamic_cast<CRenderingTaskObject*>(found);
    // For example, a mask at -65536 puts this one at -65535. The priority stays unchanged when the
    // found object is not a rendering object or has no entry in the task.
    const int32_t priority = task && rendering ? task->getRenderingPriority(rendering) : CTask::noPriority;
    // A mask outside the task's rendering list has no priority to follow.
    if (task && priority != CTask::noPriority) task->setRenderingPriority(this, priority + 1);
}

void SQSpriteMask::setDiffuseOnly(int flag)
{
    // Acts only when the mask has an underlying quad.
    if (Kavro::ISpriteQuad* quad = getMask()->maskObject) quad->setDiffuseOnly(flag);
}

void SQSpriteMask::getColorBalance(HSQUIRRELVM vm)
{
    const Kavro::Vector3D value = engine->getColorBalance();
    setResults(vm, {value.x, value.y, value.z, 0.0f});
}

// ---- Save record

int32_t SQSpriteMask::serialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    CChunkWriter writer(*file);
    // Unlike SQSprite's record, there is no capture switch or pixel data, so the two chunk layouts
    // differ.
    const bool written = writer.marker() && engine->saveEffect(*file) != 0;
    return writer.close() && written ? 1 : 0;
}

int32_t SQSpriteMask::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    CChunkReader reader(*file);
    // check gets the combined result, so a missing marker and a failed effect load both reach
    // finish as a failure.
    reader.check(reader.marker() && engine->loadEffect(*file) != 0);
    return reader.finish();
}

// ---- Method table

#define ORVANE_OWN(member) bound<T, &T::member>(#member)

const MethodBindings<SQSpriteMask>& SQSpriteMask::methodTable()
{
    using T = SQSpriteMask;
    // Built once, on the first call. ORVANE_OWN entries bind this class's own members. Bare names
    // and runs take members from the sprite table by name, and this order is the registration
    // order.
    static const MethodBindings<T> table = inheritMethods<T>(
        spriteMethods<T>(),
        {
            ORVANE_OWN(create),
            ORVANE_OWN(createColor),
            ORVANE_OWN(createMovie),
            spriteMotionRun,
            ORVANE_OWN(setMask),
            "setSurface",
            spriteSettingRun,
            "getSize",
            spriteMotionQueryRun,
            "getVolume",
            "play",
            "stop",
            "pause",
            "onResume",
            "setVolume",
            "setLoop",
            "seek",
            spritePathRun,
            ORVANE_OWN(setDiffuseOnly),
            spriteColorRun,
            ORVANE_OWN(getColorBalance),
            spriteColorQueryRun,
            "getDurationTime",
            "getRemainTime",
            "getTotalTime",
            "setTextureFiltering",
            spriteMotionStateRun,
            "isPlaying",
            "isPaused",
            ORVANE_OWN(isCaptureEnabled),
            "getTransitionFilename",
            spriteImageEffectRun,
            "saveImage",
            "addSoundGroup",
            "setVolumeControlFadeTime",
            "isDeletedTexture",
            spriteTimerRun(),
            bound<T, static_cast<int32_t (T::*)(const char*)>(&T::serialize)>("serialize"),
            bound<T, static_cast<int32_t (T::*)(const char*)>(&T::deserialize)>("deserialize"),
        });
    return table;
}

const std::vector<const char*>& SQSpriteMask::methodNames()
{
    // Derived once from the table, so names and bindings keep the same order.
    static const std::vector<const char*> names = methodNamesOf(methodTable());
    return names;
}

void SQSpriteMask::registerClass(HSQUIRRELVM vm)
{
    using T = SQSpriteMask;
    SquirrelObject c = SqPlus::RegisterClassType<T>(vm, "SQSpriteMask");
    SqPlus::RegisterTaskObjectConstructor<T, const char*>(c);
    // The table's methods are bound after the base rendering methods.
    RegisterRenderingMethods<T>(c);
    bindMethods(c, methodTable());
}

#undef ORVANE_OWN

} // namespace Orvane::Squirrel
