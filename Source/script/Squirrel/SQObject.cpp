/*
 * Gives each non-drawn binding a new script-object record that carries the task object's name and
 * is taken into the reference with adopt. The lock and disused values are stored in that record
 * rather than in the binding.
 */
#include "script/Squirrel/SQObject.h"

#include "script/Squirrel/SQNutObject.h"

namespace Orvane::Squirrel
{

SQObject::SQObject(Services* services, const std::string& name) : CTaskObject(services, name), nutObject(Kavro::Ref<SQNutObject>::adopt(new SQNutObject(name)))
{
}

SQObject::~SQObject() = default;

int32_t SQObject::setLock(int32_t value)
{
    // The stored value is returned, so a script gets back what it set.
    return nutObject->lock = value;
}

int32_t SQObject::getLock()
{
    return nutObject->lock;
}

int32_t SQObject::setDisused(int32_t value)
{
    return nutObject->disused = value;
}

int32_t SQObject::getDisused()
{
    return nutObject->disused;
}

} // namespace Orvane::Squirrel
