#include "sprite/Squirrel/SQDisplacementMap.h"

#include <kavro/Ref.h>

#include <string>

namespace Orvane::Squirrel
{

SQDisplacementMap::SQDisplacementMap(Services* services, const char* name) : SQSpriteRenderTarget(services, name)
{
    erase = 0;
}

int SQDisplacementMap::create(float scaleX, float scaleY)
{
    map = nullptr;
    useTarget(standInTarget());
    auto owned = Kavro::Ref<CSpriteDisplacementMap>::adopt(new CSpriteDisplacementMap(getServices()));
    // On failure the Ref releases the unfinished object.
    if (owned->createDisplacementMap(Kavro::Vector2D(scaleX, scaleY)) < 0)
        return -1;
    auto* made = owned.detach();
    // The binding holds the made object as its target, and map only points at it.
    holdMadeTarget(made);
    map = made;
    return 0;
}

int SQDisplacementMap::draw()
{
    markFlag();
    if (map) renderTargetOnce(map);
    return 0;
}

int SQDisplacementMap::render()
{
    return map ? map->render() : 0;
}

void SQDisplacementMap::setTimeScale(float scale)
{
    if (map) map->setTimeScale(scale);
    // The scale is also kept when there is no map yet.
    timeScale = scale;
}

void SQDisplacementMap::setSurface(const char* name)
{
    if (!map) return;
    // The map is invalidated even when the name is then refused.
    map->invalidate();
    // A null name is treated like an empty one, which unbinds the map.
    const std::string wanted = name ? name : "";
    // Bound to itself, the map would be drawn into while it is being filled.
    if (!wanted.empty() && wanted == getName()) return;
    // Resolved before the map lets go of its old surface, so that an unchanged size stays unchanged.
    map->setSurface(wanted.empty() ? nullptr : renderTargetNamed(wanted));
}

const MethodBindings<SQDisplacementMap>& SQDisplacementMap::methodTable()
{
    using T = SQDisplacementMap;
    // The table is built once, on the first call.
    static const MethodBindings<T> table = {
        bound<T, &T::create>("create"),
        bound<T, &T::setSurface>("setSurface"),
        bound<T, &SQSpriteRenderTarget::getSize>("getSize"),
    };
    return table;
}

const std::vector<const char*>& SQDisplacementMap::methodNames()
{
    static const std::vector<const char*> names = methodNamesOf(methodTable());
    return names;
}

void SQDisplacementMap::registerClass(HSQUIRRELVM vm)
{
    using T = SQDisplacementMap;
    SquirrelObject c = SqPlus::RegisterClassType<T>(vm, "SQDisplacementMap");
    SqPlus::RegisterTaskObjectConstructor<T, const char*>(c);
    // The shared rendering methods are registered before this class's own table.
    RegisterRenderingMethods<T>(c);
    bindMethods(c, methodTable());
}

} // namespace Orvane::Squirrel
