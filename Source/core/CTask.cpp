/*
 * Keeps a task's object lists and builds and draws its frame. Task objects sit in a deque next to
 * an ascending deque of join orders, a map from object to order and an index by name, so lookup
 * and removal use binary search. Rendering objects sit in a deque sorted by drawsBefore, with a
 * map from each object to its record. The add methods keep all of these in step, or undo their
 * partial work when memory runs out. Each frame, updateInput runs first; prepareFrame then renders
 * each drawable and builds one render list per render target, and drawRenderTarget and drawPass
 * draw a list into a target.
 */
#include "core/CTask.h"

#include "core/CRenderingTaskObject.h"
#include "core/CRenderListDrawer.h"
#include "core/INullGamepad.h"
#include "core/INullKeyboard.h"
#include "core/INullMouse.h"
#include "core/INullTouch.h"
#include "core/IRenderTarget.h"
#include "core/ITaskCallback.h"
#include "core/Services.h"

#include <kavro/ICore.h>
#include <kavro/IMovie.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISoundDevice.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>

namespace Orvane
{

// The object a pass over the task objects is updating, so that removing it ends the pass.
struct CTask::ObjectPass
{
    CTaskObject* current = nullptr;
    bool currentRemoved = false;
    ObjectPass* outer = nullptr;
};

namespace
{
// A strict order for the rendering deque: lower priority first, then lower creation stamp, then
// earlier join order. For example (priority 5, stamp 9) draws before (5, 12). Each add takes a
// fresh join order, so no two listed records compare equal.
bool drawsBefore(const CTask::RenderingRecord& a, const CTask::RenderingRecord& b)
{
    if (a.priority != b.priority)
        return a.priority < b.priority;
    return a.creationStamp != b.creationStamp ? a.creationStamp < b.creationStamp : a.joinOrder < b.joinOrder;
}

template <typename List, typename Item> bool contains(const List& list, Item item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Releases one reference the task's lists stand for. The lists hold none of their own, so in a
// sound program nothing else holds the object any more.
void releaseListed(CTaskObject* object, bool detachSurvivor)
{
    assert(object->getRefCount() == 1 && "a cleared task object is still held elsewhere");
    // A survivor of a dying task must not reach back into it from its destructor.
    if (detachSurvivor && object->getRefCount() > 1)
        object->setTask(nullptr);
    // Objects may leave the live lists while being destroyed here, which is why callers walk
    // copies of the lists.
    object->release();
}
} // namespace

CTask::CTask(const std::string& name) : CFrame(name) {}

// The close handler is let go first, then the listed objects, then the textures and finally the
// back surface.
CTask::~CTask()
{
    setCloseHandler(nullptr);
    releaseListedObjects(true);
    // One by one in name order, before the back surface.
    for (auto& [name, texture] : textures)
        texture.reset();
    textures.clear();
    // backSurface is cleared before the release, so code that runs during that release, such as
    // removeRenderTarget, no longer sees it as the back surface.
    if (backSurface)
    {
        IRenderTarget* surface = backSurface;
        backSurface = nullptr;
        surface->getTargetObject()->release();
    }
}

// Releases without detaching survivors; the result is always 0.
int CTask::clear()
{
    releaseListedObjects(false);
    return 0;
}

// Each list is walked over a copy because a release can change the live lists. The contains and
// count checks skip entries that are already gone. An object held by several lists is released
// once for each list still holding it. Afterwards all seven containers are emptied, whatever the
// releases left behind.
void CTask::releaseListedObjects(bool detachSurvivors)
{
    const std::vector<IRenderTarget*> targets = renderTargets;
    for (IRenderTarget* target : targets)
        if (contains(renderTargets, target))
            releaseListed(target->getTargetObject(), detachSurvivors);

    const std::deque<CTaskObject*> objects = taskObjects;
    for (CTaskObject* object : objects)
        if (taskObjectOrder.count(object))
            releaseListed(object, detachSurvivors);

    const std::deque<RenderingRecord> records = renderingObjects;
    for (const RenderingRecord& record : records)
        if (renderingRecordOf.count(record.object))
            releaseListed(record.object, detachSurvivors);

    taskObjects.clear();
    taskObjectOrders.clear();
    taskObjectOrder.clear();
    objectsByName.clear();
    renderingObjects.clear();
    renderingRecordOf.clear();
    renderTargets.clear();
}

// A target that is already listed is ignored. A target's position in this vector is also the index
// of its render list.
int CTask::addRenderTarget(IRenderTarget* target)
{
    Kavro::CAutoLock guard(lock);
    if (!contains(renderTargets, target))
        renderTargets.push_back(target);
    return 0;
}

// An object that is already listed is first removed, so it comes back with a fresh join order. The
// object's parent is set outside the lock.
int CTask::addRenderingObject(CRenderingTaskObject* object, int32_t priority)
{
    {
        Kavro::CAutoLock guard(lock);
        if (renderingRecordOf.count(object))
            removeRenderingObject(object);
        const RenderingRecord record{object->getCreationStamp(), priority, object, nextJoinOrder++};
        // Both lists or neither, when memory runs out.
        renderingRecordOf.emplace(object, record);
        try
        {
            // upper_bound keeps the deque sorted. For example, among priorities 0, 3 and 7, a
            // newcomer of priority 4 lands before the 7.
            renderingObjects.insert(
                std::upper_bound(renderingObjects.begin(), renderingObjects.end(), record, drawsBefore), record);
        }
        catch (...)
        {
            renderingRecordOf.erase(object);
            throw;
        }
    }
    object->setParent(this);
    return 0;
}

// Adding the same object twice does nothing and returns 0. nextJoinOrder advances only once every
// structure holds the object, so a rolled-back add leaves that order free to be used again.
// Because orders only grow, push_back keeps taskObjectOrders ascending, which
// findTaskObjectEntry's binary search needs.
int CTask::addTaskObject(CTaskObject* object)
{
    Kavro::CAutoLock guard(lock);
    if (taskObjectOrder.count(object))
        return 0;
    // All the lists or none, when memory runs out.
    taskObjectOrder.emplace(object, nextJoinOrder);
    try
    {
        indexName(object->CObject::getName(), nextJoinOrder, object);
        try
        {
            taskObjects.push_back(object);
            taskObjectOrders.push_back(nextJoinOrder);
        }
        catch (...)
        {
            // If taskObjects took the object but taskObjectOrders failed to take its order, the
            // object is popped so the two deques stay the same length.
            if (taskObjects.size() > taskObjectOrders.size())
                taskObjects.pop_back();
            unindexName(object->CObject::getName(), nextJoinOrder);
            throw;
        }
    }
    catch (...)
    {
        taskObjectOrder.erase(object);
        throw;
    }
    ++nextJoinOrder;
    return 0;
}

// Returns -1 when the target is absent. Removing the back surface here means updateInput and
// prepareFrame skip it from then on.
int CTask::removeRenderTarget(IRenderTarget* target)
{
    auto it = std::find(renderTargets.begin(), renderTargets.end(), target);
    if (it == renderTargets.end())
        return -1;
    if (target == backSurface)
        backSurface = nullptr;
    renderTargets.erase(it);
    return 0;
}

int CTask::removeRenderingObject(CRenderingTaskObject* object)
{
    Kavro::CAutoLock guard(lock);
    auto it = findRenderingEntry(object);
    if (it == renderingObjects.end())
        return -1;
    renderingObjects.erase(it);
    renderingRecordOf.erase(object);
    return 0;
}

// The stored record is used as the search key. Because drawsBefore orders all records strictly,
// lower_bound lands on the record itself, which the pointer comparison then confirms.
std::deque<CTask::RenderingRecord>::iterator CTask::findRenderingEntry(const CRenderingTaskObject* object)
{
    const auto known = renderingRecordOf.find(object);
    if (known == renderingRecordOf.end())
        return renderingObjects.end();
    const auto it = std::lower_bound(renderingObjects.begin(), renderingObjects.end(), known->second, drawsBefore);
    return it != renderingObjects.end() && it->object == object ? it : renderingObjects.end();
}

// Finds the object's join order by binary search in taskObjectOrders and uses the same offset in
// taskObjects. For example, orders [2, 5, 9] and an object with order 5 give taskObjects[1].
std::deque<CTaskObject*>::iterator CTask::findTaskObjectEntry(const CTaskObject* object)
{
    const auto known = taskObjectOrder.find(object);
    if (known == taskObjectOrder.end())
        return taskObjects.end();
    const auto at = std::lower_bound(taskObjectOrders.begin(), taskObjectOrders.end(), known->second);
    return at != taskObjectOrders.end() && *at == known->second ? taskObjects.begin() + (at - taskObjectOrders.begin())
                                                                : taskObjects.end();
}

// The parent is cleared only when it is this task. Both deques are erased at the same offset so
// they stay side by side. The name entry is removed while the object's order is still known. Any
// running pass standing on this object is flagged, so it stops instead of carrying on from a
// shifted index.
int CTask::removeTaskObject(CTaskObject* object)
{
    auto it = findTaskObjectEntry(object);
    if (it == taskObjects.end())
        return -1;
    if (object->getParent() == this)
        object->setParent(nullptr);
    taskObjectOrders.erase(taskObjectOrders.begin() + (it - taskObjects.begin()));
    taskObjects.erase(it);
    unindexName(object->CObject::getName(), taskObjectOrder.at(object));
    taskObjectOrder.erase(object);
    for (ObjectPass* pass = activePass; pass; pass = pass->outer)
        if (pass->current == object)
            pass->currentRemoved = true;
    return 0;
}

// Works whether or not the object is listed. Adding it again gives it a new join order, so among
// equal keys it moves behind the others.
int CTask::setRenderingPriority(CRenderingTaskObject* object, int32_t priority)
{
    Kavro::CAutoLock guard(lock);
    removeRenderingObject(object);
    return addRenderingObject(object, priority);
}

int32_t CTask::getRenderingPriority(CRenderingTaskObject* object)
{
    Kavro::CAutoLock guard(lock);
    const auto known = renderingRecordOf.find(object);
    return known == renderingRecordOf.end() ? noPriority : known->second.priority;
}

// Each name's map is ordered by join order, so begin() is the earliest joined object. unindexName
// never leaves an empty map, so begin() is always a valid entry.
CTaskObject* CTask::findTaskObject(const std::string& name)
{
    Kavro::CAutoLock guard(lock);
    const auto named = objectsByName.find(name);
    return named == objectsByName.end() ? nullptr : named->second.begin()->second;
}

// operator[] may create an empty entry for a new name. If emplace throws, that empty entry is
// erased so no name maps to an empty set.
void CTask::indexName(const std::string& name, uint64_t order, CTaskObject* object)
{
    auto& named = objectsByName[name];
    try
    {
        named.emplace(order, object);
    }
    catch (...)
    {
        if (named.empty())
            objectsByName.erase(name);
        throw;
    }
}

// This is called from catch blocks, so it must not throw. An order that is not present is simply
// ignored.
void CTask::unindexName(const std::string& name, uint64_t order) noexcept
{
    const auto named = objectsByName.find(name);
    if (named == objectsByName.end())
        return;
    named->second.erase(order);
    if (named->second.empty())
        objectsByName.erase(named);
}

// An object that is not listed, or whose name does not change, only has its name set. Otherwise
// the new name is indexed first, then set, and only then is the old entry removed, so a throw at
// any step leaves the name and the index in agreement.
void CTask::renameTaskObject(CTaskObject& object, const std::string& newName)
{
    Kavro::CAutoLock guard(lock);
    const auto listed = taskObjectOrder.find(&object);
    if (listed == taskObjectOrder.end() || object.CObject::getName() == newName)
    {
        object.CObject::setName(newName);
        return;
    }
    const uint64_t order = listed->second;
    const std::string oldName = object.CObject::getName();
    indexName(newName, order, &object);
    try
    {
        object.CObject::setName(newName);
    }
    catch (...)
    {
        unindexName(newName, order);
        throw;
    }
    unindexName(oldName, order);
}

bool CTask::isTopTask() const
{
    return services && services->getTopTask() == this;
}

// A task that is not on top gets the do-nothing device unless force is nonzero. The same rule
// holds for touch, keyboard and gamepad.
Kavro::IMouse* CTask::getMouse(int force)
{
    if (!services)
        return nullptr;
    return force || isTopTask() ? services->mouse : services->nullMouse;
}

Kavro::ITouch* CTask::getTouch(int force)
{
    if (!services)
        return nullptr;
    return force || isTopTask() ? services->touch : services->nullTouch;
}

Kavro::IKeyboard* CTask::getKeyboard(int force)
{
    if (!services)
        return nullptr;
    return force || isTopTask() ? services->keyboard : services->nullKeyboard;
}

Kavro::IGamepad* CTask::getGamepad(int force)
{
    if (!services)
        return nullptr;
    return force || isTopTask() ? services->gamepad : services->nullGamepad;
}

// Input reads never force, so a task that is not on top reads the do-nothing keyboard or gamepad.
int CTask::isKeyDown(int key, Kavro::InputReadMode mode, uint32_t interval)
{
    return input.isKeyDown(getKeyboard(0), key, mode, interval, milliTimeOf(services));
}

int CTask::isKeyUp(int key)
{
    return input.isKeyUp(getKeyboard(0), key);
}

int CTask::isButtonDown(int pad, int mask, Kavro::InputReadMode mode, uint32_t interval)
{
    return input.isButtonDown(getGamepad(0), pad, mask, mode, interval, milliTimeOf(services));
}

int CTask::isButtonUp(int pad, int mask)
{
    return input.isButtonUp(getGamepad(0), pad, mask);
}

// The back surface's object is updated before the input state is stamped with the current
// millisecond time.
int CTask::updateInput()
{
    if (backSurface)
        backSurface->getTargetObject()->update();
    input.update(getKeyboard(0), getGamepad(0), milliTimeOf(services));
    return 0;
}

int CTask::clearSceneTarget()
{
    Kavro::ISceneManager* scene = sceneManagerOf(services);
    return scene ? scene->setRenderTarget(nullptr) : -1;
}

int CTask::finishSceneTarget()
{
    Kavro::ISceneManager* scene = sceneManagerOf(services);
    return scene ? scene->finishRender() : -1;
}

// The 64 KiB buffer is filled and then dropped. The result is vsnprintf's count, which can be
// larger than the buffer when the output was cut short.
int CTask::printf(const char* format, ...)
{
    std::vector<char> buffer(65536, 0);
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return result;
}

// Returns 0 for WM_CLOSE, and for any message when there is no core.
intptr_t CTask::windowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Kavro::ICore* core = coreOf(services);
    if (message != Kavro::WM_CLOSE)
        return core ? core->defWindowProc(window, message, wParam, lParam) : 0;
    if (closeHandler)
        closeHandler->call();
    else if (core)
        core->postQuitMessage(0);
    return 0;
}

// Passes nest through outer, so removeTaskObject can flag every pass standing on the object it
// removes. The loop uses an index because a step may add or remove objects; when the size changes,
// k is recomputed from the current object's new place. For example, while at index 3, if the step
// removes the object at index 1, k becomes 2 and the loop goes on at 3, which holds the next
// object. Objects appended by a step are visited later in the same pass.
template <typename Step> void CTask::forEachTaskObject(Step step)
{
    ObjectPass pass;
    pass.outer = activePass;
    activePass = &pass;
    for (size_t k = 0; k < taskObjects.size(); ++k)
    {
        CTaskObject* object = taskObjects[k];
        const size_t count = taskObjects.size();
        pass.current = object;
        pass.currentRemoved = false;
        step(object);
        if (pass.currentRemoved)
            break;
        if (taskObjects.size() != count)
            k = size_t(findTaskObjectEntry(object) - taskObjects.begin());
    }
    activePass = pass.outer;
}

void CTask::updateObjects()
{
    forEachTaskObject([](CTaskObject* object) { object->update(); });
}

// Drops the close handler, then calls onTaskRelease on each object with the same walk that
// tolerates removals.
int CTask::releaseObjects()
{
    setCloseHandler(nullptr);
    forEachTaskObject([](CTaskObject* object) { object->onTaskRelease(); });
    return 0;
}

void CTask::sortByCameraDepth(RenderList& list, const std::vector<Kavro::ICamera*>& cameras)
{
    // One pass sorts the list's objects out by their camera, so that many cameras cost no more than one.
    std::unordered_map<Kavro::ICamera*, std::vector<size_t>> placesOf;
    // Each camera gets an entry up front, so the lookup below accepts only objects drawn by a
    // listed camera. Objects with another camera, or with none, keep their places.
    for (Kavro::ICamera* camera : cameras)
        placesOf.try_emplace(camera);
    for (size_t i = 0; i < list.size(); ++i)
        if (Kavro::ICamera* camera = list[i].object->getDrawingCamera())
            if (const auto it = placesOf.find(camera); it != placesOf.end())
                it->second.push_back(i);
    for (Kavro::ICamera* camera : cameras)
        sortPlacesByDepth(list, placesOf[camera], camera);
}

// Only the object pointers move among the given places; each entry keeps its priority. The stable
// sort by descending depth keeps equal depths in list order. For example, places [0, 2, 5] with
// depths 1, 4, 2 end up holding the objects of depth 4, 2, 1.
void CTask::sortPlacesByDepth(RenderList& list, const std::vector<size_t>& places, Kavro::ICamera* camera)
{
    std::vector<std::pair<float, CRenderingTaskObject*>> members;
    members.reserve(places.size());
    for (size_t place : places)
        members.emplace_back(list[place].object->getCameraDepth(camera), list[place].object);
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < places.size(); ++i)
        list[places[i]].object = members[i].second;
}

// Every drawable is rendered before the lists are built. renderLists is resized to the number of
// targets, so list i belongs to target i, and each list is cleared and refilled every frame. A
// list takes the drawables whose surface is its target, in the deque's priority order, and is then
// sorted by depth camera by camera. Cameras come from task objects that report being a camera and
// hold one.
int CTask::prepareFrame()
{
    if (backSurface)
        backSurface->getTargetObject()->render();
    for (size_t i = 0; i < renderingObjects.size(); ++i)
        renderingObjects[i].object->render();

    renderLists.resize(renderTargets.size());
    for (RenderList& list : renderLists)
    {
        list.clear();
        list.reserve(renderingObjects.size());
    }

    std::vector<Kavro::ICamera*> cameras;
    for (CTaskObject* object : taskObjects)
        if (object->isCamera() && object->getCamera())
            cameras.push_back(object->getCamera());

    for (size_t i = renderTargets.size(); i-- > 0;)
    {
        IRenderTarget* target = renderTargets[i];
        for (const RenderingRecord& record : renderingObjects)
            if (record.object->getSurface() == target)
                renderLists[i].push_back({record.priority, record.object});
        sortByCameraDepth(renderLists[i], cameras);
    }
    return 0;
}

int CTask::findRenderTarget(IRenderTarget* target) const
{
    auto it = std::find(renderTargets.begin(), renderTargets.end(), target);
    return it == renderTargets.end() ? -1 : int(it - renderTargets.begin());
}

// Null when the target is not registered, or when prepareFrame has not yet sized the lists to
// cover its position.
const CTask::RenderList* CTask::renderListOf(IRenderTarget* target) const
{
    const int position = findRenderTarget(target);
    return position >= 0 && size_t(position) < renderLists.size() ? &renderLists[position] : nullptr;
}

// The list's owner must be registered, but the target itself need not be. enterTarget refuses a
// target that is already in targetsBeingDrawn, so such a call returns -1 instead of drawing into
// it again.
int CTask::drawRenderTarget(IRenderTarget* target, IRenderTarget* source, int32_t limit)
{
    IRenderTarget* listOwner = source ? source : target;
    if (!target || findRenderTarget(listOwner) < 0 || !enterTarget(target))
        return -1;
    drawPass(target, renderListOf(listOwner), limit, nullptr);
    leaveTarget(target);
    return 0;
}

void CTask::drawPass(IRenderTarget* target, const RenderList* list, int32_t limit,
                     const std::vector<IRenderTarget*>* delayedTargets)
{
    // A refused pass draws nothing: its objects would land in whatever target is current.
    if (target->beginRender() >= 0)
    {
        // The drawer is given the target's own list as well as the list being drawn.
        CRenderListDrawer drawer(*this, target, renderListOf(target));
        drawer.setDelayedTargets(delayedTargets);
        for (size_t i = 0; list && i < list->size(); ++i)
            if (limit == noPriority || (*list)[i].priority < limit)
                drawer.drawEntry((*list)[i]);
        drawer.closeBatch();
    }
    // endRender runs even when beginRender refused the pass.
    target->endRender();
}

bool CTask::enterTarget(IRenderTarget* target)
{
    if (contains(targetsBeingDrawn, target))
        return false;
    targetsBeingDrawn.push_back(target);
    return true;
}

void CTask::leaveTarget(IRenderTarget* target)
{
    // std::erase removes every occurrence of the target.
    std::erase(targetsBeingDrawn, target);
}

IRenderTarget* CTask::getBackSurface()
{
    return backSurface;
}

// After the lists are released and emptied, the back surface, when there is one, is put back as
// the only render target, at index 0.
int CTask::clearRenderLists()
{
    clear();
    renderLists.clear();
    if (backSurface)
        renderTargets.push_back(backSurface);
    return 0;
}

void CTask::setCloseHandler(ITaskCallback* handler)
{
    closeHandler = Kavro::Ref<ITaskCallback>(handler);
}

IRenderTarget* CTask::createBackSurface()
{
    return services && services->backSurfaceFactory ? services->backSurfaceFactory(*this) : nullptr;
}

int CTask::initialize()
{
    // The back surface is built only when there is none yet; finished is reset to 0.
    if (!backSurface)
        backSurface = createBackSurface();
    finished = 0;
    return 0;
}

int CTask::terminate()
{
    return 0;
}

// Textures.

int CTask::loadTexture(const std::string& name)
{
    if (services)
    {
        auto shared = services->sharedObjects.find(name);
        if (shared != services->sharedObjects.end() && shared->second)
            return 0;
    }
    if (textures.count(name))
        return -1;
    Kavro::IRenderDevice* device = renderDeviceOf(services);
    Kavro::ITexture* texture = device ? device->loadTexture(name.c_str(), 1, 0) : nullptr;
    if (!texture)
        return -1;
    // The texture is stored with adopt, taking over what loadTexture returned.
    textures[name] = Kavro::Ref<Kavro::ITexture>::adopt(texture);
    return 0;
}

// Only names loaded by this task are found here; erasing one drops the task's hold on the texture.
int CTask::unloadTexture(const std::string& name)
{
    auto it = textures.find(name);
    if (it == textures.end())
        return -1;
    textures.erase(it);
    return 0;
}

// A task texture hides a shared one of the same name. A shared object that is not a texture gives
// null through dynamic_cast.
Kavro::ITexture* CTask::findTexture(const std::string& name)
{
    if (auto it = textures.find(name); it != textures.end())
        return it->second.get();
    if (!services)
        return nullptr;
    auto shared = services->sharedObjects.find(name);
    return shared == services->sharedObjects.end() ? nullptr : dynamic_cast<Kavro::ITexture*>(shared->second);
}

// Factories. The objects they build belong to the layers above the core; each layer defines the factories
// of its own objects (CTaskSpriteFactories.cpp and its peers).

Kavro::Ref<Kavro::ITexture> CTask::acquireTexture(const std::string& name)
{
    // A texture found by name is wrapped with the ordinary constructor, while a freshly loaded one
    // is wrapped with adopt and is not stored in textures.
    if (Kavro::ITexture* texture = findTexture(name))
        return Kavro::Ref<Kavro::ITexture>(texture);
    Kavro::IRenderDevice* device = renderDeviceOf(services);
    return Kavro::Ref<Kavro::ITexture>::adopt(device ? device->loadTexture(name.c_str(), 1, 0) : nullptr);
}

int CTask::requestSoundHandle() const
{
    // 0 when there are no services or no sound device.
    return services && services->soundDevice ? services->soundDevice->requestHandle(-4096, -1) : 0;
}

} // namespace Orvane
