/*
 * Makes a frame join the task on top of the given services' stack when built, leave it when
 * destroyed, and rename itself through it. The object's services come from that task, or from the
 * given record when no task is on top, and its creation stamp is that record's system time cut to
 * 32 bits.
 */
#include "core/CTaskObject.h"

#include "core/CTask.h"
#include "core/Services.h"

namespace Orvane
{

namespace
{
CTask* topTaskOf(const Services* services)
{
    return services ? services->getTopTask() : nullptr;
}

Services* servicesToJoin(CTask* task, Services* given)
{
    Services* own = task ? task->getServices() : nullptr;
    return own ? own : given;
}
} // namespace

// The initialisers run in declaration order: task first, then services, which reads task, then
// creationStamp, which reads services.
CTaskObject::CTaskObject(Services* given, const std::string& name)
    : CFrame(name), task(topTaskOf(given)), services(servicesToJoin(task, given)),
      creationStamp(uint32_t(systemTimeOf(services)))
{
    if (task)
        task->addTaskObject(this);
}

CTaskObject::~CTaskObject()
{
    if (task)
        task->removeTaskObject(this);
}

void CTaskObject::setName(const std::string& newName)
{
    // Through the task, so that it finds the object by the new name; without a task only the
    // stored name changes.
    if (task)
        task->renameTaskObject(*this, newName);
    else
        CObject::setName(newName);
}

bool CTaskObject::isCamera()
{
    return false;
}

Kavro::ICamera* CTaskObject::getCamera()
{
    return nullptr;
}

CFrame* CTaskObject::getFrame()
{
    return this;
}

CFrame* CTaskObject::getLinkFrame()
{
    return getFrame();
}

void CTaskObject::onTaskRelease() {}

int CTaskObject::update()
{
    return 0;
}

void CTaskObject::setTask(CTask* newTask)
{
    task = newTask;
}

} // namespace Orvane
