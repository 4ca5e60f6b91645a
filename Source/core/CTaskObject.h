#pragma once

#include "core/CFrame.h"

#include <cstdint>

namespace Kavro
{
class ICamera;
}

namespace Orvane
{

class CTask;
class Services;

// A frame that belongs to a task: it joins the task on top of the stack of the services it is made
// with, is updated by that task once per frame, and leaves it when destroyed. It reads the services of
// the task it joined (the ones it was made with when no task was on the stack). Made without services
// it joins nothing.
class CTaskObject : public CFrame
{
public:
    explicit CTaskObject(Services* services, const std::string& name = {});
    ~CTaskObject() override;

    // The new name is the one the task finds the object by.
    void setName(const std::string& newName) override;
    virtual bool isCamera();
    virtual Kavro::ICamera* getCamera();
    // The object's frame: the object itself; bindings answer their engine object (what setMask and setSurface
    // take from the object they name).
    virtual CFrame* getFrame();
    // The frame what is linked to the object hangs under: getFrame. Null while the object is not made yet (a
    // sprite, mask, render target, line or effect before its create): nothing is there to follow, so a link to it
    // does what a link to a name no object has does, and the linked object stands where it would stand unlinked.
    virtual CFrame* getLinkFrame();
    virtual void onTaskRelease();
    // The per-frame step.
    virtual int update();
    // Stores the owning task; the task's lists are not touched.
    virtual void setTask(CTask* newTask);

    CTask* getTask() const { return task; }
    uint32_t getCreationStamp() const { return creationStamp; }
    // Null only when it was made without services.
    Services* getServices() const override { return services; }

private:
    CTask* task = nullptr;
    Services* services = nullptr;
    uint32_t creationStamp = 0;
};

} // namespace Orvane
