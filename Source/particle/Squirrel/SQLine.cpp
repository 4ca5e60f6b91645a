/*
 * Script-facing wrapper that owns one engine line and forwards its calls to it. It starts with a
 * CNullLine, so every forwarded call has a target before create(). create replaces it with a real
 * line of the given thickness, carrying over the wrapper's time scale and task. adopt takes each
 * line out of its task's lists and points engineObject at it, and releaseLine hands the line to
 * releaseEngineFrame and clears engineObject. registerClass exposes the methods to Squirrel under
 * their own names.
 */
#include "particle/Squirrel/SQLine.h"

#include "core/CTask.h"
#include "core/TaskObjectLinks.h"
#include "particle/CLinePoint.h"
#include "particle/CNullLine.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"

namespace Orvane::Squirrel
{

// A null name becomes an empty string before it reaches the base class.
SQLine::SQLine(Services* services, const char* name) : SQRenderer<CLine>(services, name ? name : "")
{
    adopt(new CNullLine(getServices()));
}

SQLine::~SQLine()
{
    releaseLine();
}

void SQLine::adopt(CLine* line)
{
    engine = line;
    // The line leaves its task's lists; the forwarding methods below call its update, render and
    // draw.
    engine->leaveTaskLists();
    engineObject = engine;
}

void SQLine::releaseLine()
{
    releaseEngineFrame(engine);
    engineObject = nullptr;
}

int SQLine::update()
{
    return engine->update();
}

int SQLine::render()
{
    return engine->render();
}

int SQLine::draw()
{
    // markFlag runs even for an erased object; erase only skips the drawing and returns 0.
    markFlag();
    return erase ? 0 : engine->draw();
}

Kavro::ICamera* SQLine::getDrawingCamera()
{
    return engine->getDrawingCamera();
}

float SQLine::getCameraDepth(Kavro::ICamera* camera)
{
    return engine->getCameraDepth(camera);
}

void SQLine::setTimeScale(float scale)
{
    // Sets both the line and the wrapper, so a line made later by create() receives the same
    // scale.
    engine->setTimeScale(scale);
    SQRenderingObject::setTimeScale(scale);
}

int SQLine::create(int thickness)
{
    // The current line, whether the null line or an earlier real one, is released before the new
    // one is made.
    releaseLine();
    auto* line = new CLine(getServices());
    line->create(thickness);
    adopt(line);
    // The new line takes the wrapper's stored time scale and task as its parent, since it does not
    // inherit them from the released line.
    engine->setTimeScale(timeScale);
    engine->setParent(getTask());
    // The binding is drawn through its task's lists but is no frame of the tree: the line is.
    if (getParent())
        setParent(nullptr);
    return 0;
}

void SQLine::link(int index, const char* name)
{
    CLinePoint* end = engine->getPoint(index);
    // An index with no point gives null and the call does nothing.
    if (!end)
        return;
    CFrame* found = FindLinkFrame(getTask(), name);
    // When the name finds no frame or linking fails, the point is linked to the line itself
    // instead.
    if (!found || LinkFrame(*end, found) != 0)
        LinkFrame(*end, engine);
}

void SQLine::fade(int index, float alpha, int time, int easing)
{
    engine->fade(index, alpha, ScriptTime(time), easing);
}

void SQLine::move(int index, float x, float y, int time, int easing)
{
    engine->move(index, x, y, ScriptTime(time), easing);
}

void SQLine::move3D(int index, float x, float y, float z, int time, int easing)
{
    engine->move3D(index, x, y, z, ScriptTime(time), easing);
}

void SQLine::setBlendMode(int mode)
{
    engine->setBlendMode(Kavro::blendModeOf(mode));
}

float SQLine::getFade(int index)
{
    return engine->getFade(index);
}

void SQLine::getMove(HSQUIRRELVM vm, int index)
{
    const Kavro::Vector3D position = engine->getMove(index);
    SetScriptResults(vm, {position.x, position.y, position.z});
}

void SQLine::setColor(int index, float r, float g, float b, int time, int easing)
{
    engine->setColor(index, r, g, b, float(time), easing);
}

void SQLine::getColor(HSQUIRRELVM vm, int index)
{
    const Kavro::Vector4D colour = engine->getColor(index);
    SetScriptResults(vm, {colour.x, colour.y, colour.z, colour.w});
}

void SQLine::setSurface(const char* name)
{
    // The surface is cleared and the line marked dirty first, so an unknown name leaves the line
    // with no surface.
    engine->setSurface(nullptr);
    engine->setDirty();
    if (IRenderTarget* target = FindRenderTarget(getTask(), name))
        engine->setSurface(target);
}

void SQLine::setCamera(const char* name, float distance, float fieldOfView)
{
    // The camera is cleared with -1 distance and field of view first, so an unknown name leaves
    // the line with no camera.
    engine->setCamera(nullptr, -1.0f, -1.0f);
    if (Kavro::ICamera* camera = FindCamera(getTask(), name))
        engine->setCamera(camera, distance, fieldOfView);
}

int SQLine::isFading(int index)
{
    return engine->isFading(index);
}

int SQLine::isMoving(int index)
{
    return engine->isMoving(index);
}

float SQLine::getFadeTimer(int index)
{
    return engine->getFadeTimer(index);
}

float SQLine::getMoveTimer(int index)
{
    return engine->getMoveTimer(index);
}

float SQLine::getColorTimer(int index)
{
    return engine->getColorTimer(index);
}

void SQLine::setFadeTimer(int index, float elapsed)
{
    engine->setFadeTimer(index, elapsed);
}

void SQLine::setMoveTimer(int index, float elapsed)
{
    engine->setMoveTimer(index, elapsed);
}

void SQLine::setColorTimer(int index, float elapsed)
{
    engine->setColorTimer(index, elapsed);
}

// ---- Registration

void SQLine::registerClass(HSQUIRRELVM vm)
{
    // Registered under "SQLine", with a constructor that takes the name and the shared rendering
    // methods before the line's own methods.
    SquirrelObject c = SqPlus::RegisterClassType<SQLine>(vm, "SQLine");
    SqPlus::RegisterTaskObjectConstructor<SQLine, const char*>(c);
    RegisterRenderingMethods<SQLine>(c);
    SqPlus::RegisterInstance(c, &SQLine::create, "create");
    SqPlus::RegisterInstance(c, &SQLine::link, "link");
    SqPlus::RegisterInstance(c, &SQLine::fade, "fade");
    SqPlus::RegisterInstance(c, &SQLine::move, "move");
    SqPlus::RegisterInstance(c, &SQLine::move3D, "move3D");
    SqPlus::RegisterInstance(c, &SQLine::setBlendMode, "setBlendMode");
    SqPlus::RegisterInstance(c, &SQLine::getFade, "getFade");
    SqPlus::RegisterInstance(c, &SQLine::getMove, "getMove");
    SqPlus::RegisterInstance(c, &SQLine::setColor, "setColor");
    SqPlus::RegisterInstance(c, &SQLine::getColor, "getColor");
    SqPlus::RegisterInstance(c, &SQLine::setTimeScale, "setTimeScale");
    // The cast selects the overload of setSurface that takes a const char*.
    SqPlus::RegisterInstance(c, static_cast<void (SQLine::*)(const char*)>(&SQLine::setSurface), "setSurface");
    SqPlus::RegisterInstance(c, &SQLine::setCamera, "setCamera");
    SqPlus::RegisterInstance(c, &SQLine::isFading, "isFading");
    SqPlus::RegisterInstance(c, &SQLine::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &SQLine::getFadeTimer, "getFadeTimer");
    SqPlus::RegisterInstance(c, &SQLine::getMoveTimer, "getMoveTimer");
    SqPlus::RegisterInstance(c, &SQLine::getColorTimer, "getColorTimer");
    SqPlus::RegisterInstance(c, &SQLine::setFadeTimer, "setFadeTimer");
    SqPlus::RegisterInstance(c, &SQLine::setMoveTimer, "setMoveTimer");
    SqPlus::RegisterInstance(c, &SQLine::setColorTimer, "setColorTimer");
}

} // namespace Orvane::Squirrel
