/*
 * Gives scripts a handle on one physics world obtained from Services by id. The setters and
 * getters forward to the held world and do nothing, or answer zeros, when none is held. rayTest
 * and sweepTest turn a library hit into a Squirrel table through hitTable. hitTable maps the
 * library body back to its CRigidBody through the body's user pointer and names it, so a hit with
 * no owner reads as null.
 */
#include "scene/Squirrel/SQPhysics.h"

#include "core/Services.h"
#include "core/TaskObjectLinks.h"
#include "scene/CRigidBody.h"
#include "scene/Squirrel/SQRigidBody.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>

namespace Orvane::Squirrel
{

using Kavro::Vector3D;

namespace
{

// The library takes the mask's low 16 bits.
constexpr int32_t MaskBits = 0xFFFF;

// Builds a fresh {x, y, z} table, used for a hit's normal and position.
SquirrelObject vectorTable(HSQUIRRELVM vm, const Vector3D& v)
{
    SquirrelObject table = NewTable(vm);
    table.SetValue("x", SQFloat(v.x));
    table.SetValue("y", SQFloat(v.y));
    table.SetValue("z", SQFloat(v.z));
    return table;
}

} // namespace

SQPhysics::SQPhysics(Services* services, const char* name) : SQObject(services, name ? name : "") {}

SQPhysics::~SQPhysics()
{
    // Releases the world held since the last successful init.
    releaseHeld(world);
}

int SQPhysics::init(int32_t id)
{
    // Any earlier world is dropped first. A re-init with an unknown id therefore leaves no world
    // held, rather than the old one.
    releaseHeld(world);
    Services* services = getServices();
    world = services ? services->getPhysicsWorld(id) : nullptr;
    return world ? 1 : 0;
}

void SQPhysics::setGravity(float x, float y, float z)
{
    if (world)
        world->setGravity(Vector3D(x, y, z));
}

void SQPhysics::getGravity(HSQUIRRELVM vm)
{
    // No world, or a world that reports no gravity, gives (0, 0, 0).
    const Vector3D* gravity = world ? world->getGravity() : nullptr;
    const Vector3D g = gravity ? *gravity : Vector3D();
    SetScriptResults(vm, {g.x, g.y, g.z});
}

void SQPhysics::setActive(int32_t active)
{
    if (world)
        world->setActive(active);
}

int SQPhysics::isActive()
{
    return world ? world->isActive() : 0;
}

SquirrelObject SQPhysics::hitTable(HSQUIRRELVM vm, const Kavro::PhysicsHitResult& hit)
{
    // The user pointer is read as the owning CRigidBody. A hit body without one yields null rather
    // than a nameless table.
    auto* owner = hit.body ? static_cast<CRigidBody*>(hit.body->getUserPointer()) : nullptr;
    if (!owner)
        return SquirrelObject();
    SquirrelObject table = NewTable(vm);
    table.SetValue("name", owner->getName().c_str());
    table.SetValue("normal", vectorTable(vm, hit.normal));
    table.SetValue("position", vectorTable(vm, hit.position));
    return table;
}

SquirrelObject SQPhysics::rayTest(HSQUIRRELVM vm, float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                                  int32_t mask)
{
    if (!world)
        return SquirrelObject();
    Kavro::PhysicsHitResult hit;
    // Only the low 16 bits pass. For example, -1 becomes 0xFFFF and 0x10001 becomes 1.
    const int32_t bits = mask & MaskBits;
    if (!world->rayTest(Vector3D(fromX, fromY, fromZ), Vector3D(toX, toY, toZ), hit, bits))
        return SquirrelObject();
    return hitTable(vm, hit);
}

SquirrelObject SQPhysics::sweepTest(HSQUIRRELVM vm, const char* bodyName, float x, float y, float z, float margin, int32_t mask)
{
    if (!world)
        return SquirrelObject();
    // Only a created rigid body with a library body can be swept.
    auto* object = dynamic_cast<SQRigidBody*>(FindTaskObject(getTask(), bodyName));
    CRigidBody* body = object ? object->getRigidBody() : nullptr;
    // This answers -1 rather than null, so a script can tell a bad body name from a sweep that hit
    // nothing.
    if (!body || !body->getBody())
    {
        SquirrelObject failed;
        failed.SetByValue(vm, SQInteger(-1));
        return failed;
    }
    Kavro::PhysicsHitResult hit;
    const int32_t bits = mask & MaskBits;
    // When the library reports no hit, the script receives null.
    if (!world->sweepTest(body->getBody(), Vector3D(x, y, z), margin, hit, bits))
        return SquirrelObject();
    SquirrelObject table = hitTable(vm, hit);
    // The distance is added only when the hit resolved to a named body, so a null table stays
    // null.
    if (!table.IsNull())
        table.SetValue("distance", SQFloat(hit.distance));
    return table;
}

void SQPhysics::registerClass(HSQUIRRELVM vm)
{
    using P = SQPhysics;
    SquirrelObject c = SqPlus::RegisterClassType<P>(vm, "SQPhysics");
    SqPlus::RegisterTaskObjectConstructor<P, const char*>(c);
    SqPlus::RegisterInstance(c, &P::init, "init");
    SqPlus::RegisterInstance(c, &P::setGravity, "setGravity");
    SqPlus::RegisterInstance(c, &P::getGravity, "getGravity");
    SqPlus::RegisterInstance(c, &P::setActive, "setActive");
    SqPlus::RegisterInstance(c, &P::isActive, "isActive");
    SqPlus::RegisterInstance(c, &P::rayTest, "rayTest");
    SqPlus::RegisterInstance(c, &P::sweepTest, "sweepTest");
}

} // namespace Orvane::Squirrel
