#pragma once

#include "curve/AnimatedChannel.h"

#include <cstdint>
#include <type_traits>

namespace Orvane
{

// One animated property of an Owner, a row of the owner's table of them (one row each, declared once):
// the script names of its timer (null where scripts have none), the timer's read and seek (which raise the
// property's change mark), and whether it runs. The owner's script class binds its timer methods from these
// rows.
template <class Owner> struct AnimatedProperty
{
    const char* getTimerName;
    const char* setTimerName;
    float (*timer)(Owner&);
    void (*seek)(Owner&, float);
    uint32_t (*running)(Owner&);
};

// The owner's table reached through Owner::property(which); a which from Which::Count on answers 0 or does
// nothing.
template <class Owner, class Which> float propertyTimer(Owner& owner, Which which)
{
    return which < Which::Count ? Owner::property(which).timer(owner) : 0.0f;
}
template <class Owner, class Which> void seekProperty(Owner& owner, Which which, float t)
{
    if (which < Which::Count) Owner::property(which).seek(owner, t);
}
template <class Owner, class Which> uint32_t propertyRunning(Owner& owner, Which which)
{
    return which < Which::Count ? Owner::property(which).running(owner) : 0;
}

template <class M> struct MemberOf;
template <class O, class T> struct MemberOf<T O::*>
{
    using Owner = O;
    using Type = T;
};

// A property its owner holds in the interpolator member Value, raising the flag member Changed whenever
// it is eased or seeked; an owner that hands every change on itself names no flag.
template <auto Value, auto Changed = nullptr> struct MemberChannel
{
    using Owner = typename MemberOf<decltype(Value)>::Owner;
    using Channel = ChannelOf<typename MemberOf<decltype(Value)>::Type>;

    static auto& interpolator(Owner& owner) { return owner.*Value; }
    static void mark(Owner& owner)
    {
        if constexpr (!std::is_null_pointer_v<decltype(Changed)>) owner.*Changed = 1;
    }

    template <class T> static void ease(Owner& owner, const T& target, uint32_t ms, EasingKind easing)
    {
        Channel::ease(owner.*Value, target, ms, easing);
        mark(owner);
    }
    static float timer(Owner& owner) { return Channel::timer(owner.*Value); }
    static void seek(Owner& owner, float t)
    {
        mark(owner);
        Channel::seek(owner.*Value, t);
    }
    static uint32_t running(Owner& owner) { return Channel::running(owner.*Value); }

    static constexpr AnimatedProperty<Owner> row(const char* getTimerName = nullptr,
                                                 const char* setTimerName = nullptr)
    {
        return {getTimerName, setTimerName, &timer, &seek, &running};
    }
};

// A path its owner follows (a CBezier or a spline) in the member Path: the path's progress is the timer, and
// the owner's seek puts it where the path stands then.
template <auto Path> struct PathChannel
{
    using Owner = typename MemberOf<decltype(Path)>::Owner;

    static float timer(Owner& owner) { return (owner.*Path).progress.elapsed; }
    static uint32_t running(Owner& owner) { return (owner.*Path).progress.active; }

    static constexpr AnimatedProperty<Owner> row(const char* getTimerName, const char* setTimerName,
                                                 void (*seek)(Owner&, float))
    {
        return {getTimerName, setTimerName, &timer, seek, &running};
    }
};

} // namespace Orvane
