/*
 * Registers the library's float-only value types as script classes whose fields read and write the
 * value's floats at their byte offsets. Each class keeps the default script constructor, except
 * ColorF and Rect2DF, which get constructZeroed so that a new script value starts with every float
 * at 0.0.
 */
#include "script/Squirrel/SQValueClasses.h"

#include "script/SqPlus.h"

#include <kavro/ColorF.h>
#include <kavro/Rect2D.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>

#include <cstddef>
#include <initializer_list>

namespace Orvane::Squirrel
{

namespace
{

// One script field: its name and the byte offset of its float inside the value type.
struct Member
{
    const char* name;
    size_t offset;
};

// A new value with every member 0.0 (a colour or rectangle is not filled by its script constructor).
template <typename T> SQInteger constructZeroed(HSQUIRRELVM vm)
{
    return SqPlus::ConstructionBoundary(vm, SqPlus::ClassType<T>::Get(), [vm]() {
        T* value = new T();
        // The value is treated as a plain run of floats. For example, 16 bytes give four slots,
        // each set to 0.0.
        float* members = reinterpret_cast<float*>(value);
        for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
            members[i] = 0.0f;
        // PostConstruct attaches the new value to the script instance, with ReleaseHook<T> as its
        // release hook. The lambda runs inside ConstructionBoundary.
        return SqPlus::PostConstruct(vm, value, SqPlus::ClassType<T>::Get(), &SqPlus::ReleaseHook<T>);
    });
}

template <typename T>
void registerValueClass(HSQUIRRELVM vm, const char* name, std::initializer_list<Member> members, bool zeroed)
{
    // This guarantees that the zeroing loop covers every byte of T and that no trailing partial
    // float is left unset.
    static_assert(sizeof(T) % sizeof(float) == 0);
    SquirrelObject valueClass = SqPlus::RegisterClassType<T>(vm, name);
    // Replaces the class's registered constructor with the zeroing one.
    if (zeroed)
        CreateFunction(valueClass, &constructZeroed<T>, "constructor");
    // Each member becomes a float instance variable at its offset, so scripts read and write the
    // native value in place.
    for (const Member& member : members)
        SqPlus::RegisterInstanceVariable<T, float>(valueClass, member.offset, member.name);
}

} // namespace

void RegisterValueClasses(HSQUIRRELVM vm)
{
    // The last argument picks the constructor: Vector2D and Vector3D pass false and keep the
    // default one, while ColorF and Rect2DF pass true.
    registerValueClass<Kavro::Vector2D>(vm, "Vector2D", {{"x", offsetof(Kavro::Vector2D, x)}, {"y", offsetof(Kavro::Vector2D, y)}}, false);
    registerValueClass<Kavro::Vector3D>(vm, "Vector3D",
                                        {{"x", offsetof(Kavro::Vector3D, x)},
                                         {"y", offsetof(Kavro::Vector3D, y)},
                                         {"z", offsetof(Kavro::Vector3D, z)}},
                                        false);
    registerValueClass<Kavro::ColorF>(vm, "ColorF",
                                      {{"r", offsetof(Kavro::ColorF, r)},
                                       {"g", offsetof(Kavro::ColorF, g)},
                                       {"b", offsetof(Kavro::ColorF, b)},
                                       {"a", offsetof(Kavro::ColorF, a)}},
                                      true);
    registerValueClass<Kavro::Rect2D<float>>(vm, "Rect2DF",
                                             {{"x", offsetof(Kavro::Rect2D<float>, x)},
                                              {"y", offsetof(Kavro::Rect2D<float>, y)},
                                              {"w", offsetof(Kavro::Rect2D<float>, w)},
                                              {"h", offsetof(Kavro::Rect2D<float>, h)}},
                                             true);
}

} // namespace Orvane::Squirrel
