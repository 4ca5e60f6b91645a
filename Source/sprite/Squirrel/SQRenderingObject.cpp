/*
 * Base of the drawable script bindings. It holds a nut object that keeps the lock and disused
 * marks, a blur effect, the erase and hidable flags and the time scale. Priority goes through the
 * owning task, and each query has a fallback when there is no task. serialize and deserialize
 * store the blur as a type field, followed by the blur's own block only when the type is nonzero.
 */
#include "sprite/Squirrel/SQRenderingObject.h"

#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/SQNutObject.h"
#include "sprite/CNullEffectBlur.h"

#include <limits>

namespace Orvane::Squirrel
{

SQRenderingObject::SQRenderingObject(Services* services, const std::string& name)
    : CRenderingTaskObject(services, name), nutObject(Kavro::Ref<SQNutObject>::adopt(new SQNutObject(name))),
      blur(Kavro::Ref<CEffectBlur>::adopt(new CNullEffectBlur))
{
}

SQRenderingObject::~SQRenderingObject() = default;

IRenderTarget* SQRenderingObject::getSurface()
{
    if (engineObject)
        return engineObject->getSurface();
    // Without an engine object or a task the result is null.
    return getTask() ? getTask()->getBackSurface() : nullptr;
}

int SQRenderingObject::setPriority(int32_t priority)
{
    // Returns -1 when there is no task.
    return getTask() ? getTask()->setRenderingPriority(this, priority) : -1;
}

int32_t SQRenderingObject::getPriority()
{
    // Without a task the priority is the largest int32.
    return getTask() ? getTask()->getRenderingPriority(this) : std::numeric_limits<int32_t>::max();
}

int32_t SQRenderingObject::setErase(int32_t value)
{
    return erase = value;
}

int32_t SQRenderingObject::getErase()
{
    return erase;
}

int32_t SQRenderingObject::setHidable(int32_t value)
{
    return hidable = value;
}

int32_t SQRenderingObject::getHidable()
{
    return hidable;
}

int SQRenderingObject::setBlur(int32_t enable, int32_t count, float alpha, int32_t interval, int32_t drawOrder)
{
    // The old blur is let go before its replacement is made.
    blur.reset();
    if (!enable)
    {
        blur = Kavro::Ref<CEffectBlur>::adopt(new CNullEffectBlur);
        return 0;
    }
    blur = Kavro::Ref<CEffectBlur>::adopt(new CEffectBlur);
    // Negative counts, intervals or orders wrap when cast, so -1 becomes 4294967295.
    return blur->set(uint32_t(count), alpha, uint32_t(interval), uint32_t(drawOrder));
}

void SQRenderingObject::setTimeScale(float scale)
{
    timeScale = scale;
}

int32_t SQRenderingObject::serialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName);
    if (!file)
        return 0;
    CChunkWriter writer(*file);
    const uint32_t mode = blur->getType();
    bool written = writer.fieldDword(mode);
    // A type of 0 writes only the type field.
    if (written && mode != 0)
        written = writer.marker() && blur->save(*file) != 0;
    // close runs first, so the chunk is closed even after a failed write; the result is 1 only if
    // both succeed.
    return writer.close() && written ? 1 : 0;
}

int32_t SQRenderingObject::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName);
    if (!file)
        return 0;
    CChunkReader reader(*file);
    uint32_t mode = 0;
    // The stored blur data is loaded into the blur already installed, and is skipped when the type
    // is 0 or cannot be read.
    if (reader.fieldDword(mode) && mode != 0)
        reader.check(reader.marker() && blur->load(*file) != 0);
    return reader.finish();
}

int32_t SQRenderingObject::setLock(int32_t value)
{
    // The lock and disused marks live on the nut object, not on the binding.
    return nutObject->lock = value;
}

int32_t SQRenderingObject::getLock()
{
    return nutObject->lock;
}

int32_t SQRenderingObject::setDisused(int32_t value)
{
    return nutObject->disused = value;
}

int32_t SQRenderingObject::getDisused()
{
    return nutObject->disused;
}

} // namespace Orvane::Squirrel
