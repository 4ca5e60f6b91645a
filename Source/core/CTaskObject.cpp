#include "core/CTaskObject.h"

#include "core/CTask.h"
#include "core/Services.h"

namespace Orvane
{

namespace
{
// The top task of the running application, which a new object joins.
CTask* runningTopTask()
{
    const Services* application = Services::application();
    return application ? application->getTopTask() : nullptr;
}

Services* servicesToJoin(CTask* task)
{
    Services* own = task ? task->getServices() : nullptr;
    return own ? own : Services::application();
}
} // namespace

CTaskObject::CTaskObject(const std::string& name)
    : CFrame(name), task(runningTopTask()), services(servicesToJoin(task)),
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
