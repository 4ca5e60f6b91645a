#pragma once

#include "script/SqPlus.h"

#include <cassert>
#include <cstring>
#include <initializer_list>
#include <vector>

// A script class's methods, each declared once: one table per class, in the order the class registers
// them. A subclass takes its base's table and lists its own order, binding its own members where it
// overrides or adds. Registration, the method-list tests and the script reference all read the table.
namespace Orvane::Squirrel
{

// How one method binds on the script class T.
using MethodBinder = void (*)(SquirrelObject& scriptClass, const SQChar* name);

// One method of the script class T: a null binder in a subclass's table takes the base's of that name.
template <class T> struct MethodBinding
{
    const SQChar* name;
    MethodBinder bind = nullptr;
};

template <class T> using MethodBindings = std::vector<MethodBinding<T>>;

// A method of T or of a base of T, dispatched on instances of the script class of T.
template <class T, class B, class R, class... A>
void addAs(SquirrelObject& scriptClass, R (B::*method)(A...), const SQChar* name)
{
    SqPlus::RegisterMember<T, decltype(method), R, A...>(scriptClass, method, name);
}

template <class T, auto Member> void bindMember(SquirrelObject& scriptClass, const SQChar* name)
{
    addAs<T>(scriptClass, Member, name);
}

// The table entry that binds Member under name on the script class T.
template <class T, auto Member> constexpr MethodBinding<T> bound(const SQChar* name)
{
    return {name, &bindMember<T, Member>};
}

template <class T> MethodBinder findBinder(const MethodBindings<T>& table, const SQChar* name)
{
    for (const MethodBinding<T>& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.bind;
    return nullptr;
}

// Names a subclass takes from its base, in this order; subclasses that register alike share a run.
using InheritedRun = std::vector<const SQChar*>;

// One entry of a subclass's table: a method of its own, a method of its base by name, or a run of those.
template <class T> struct MethodEntry
{
    MethodEntry(MethodBinding<T> own) : binding(own) {}
    MethodEntry(const SQChar* inherited) : binding{inherited} {}
    MethodEntry(const InheritedRun& inherited) : run(&inherited) {}

    MethodBinding<T> binding{nullptr};
    const InheritedRun* run = nullptr;
};

template <class T>
void appendInherited(MethodBindings<T>& table, const MethodBindings<T>& base, const SQChar* name)
{
    MethodBinder binder = findBinder(base, name);
    assert(binder && "a subclass names a method its base does not have");
    table.push_back({name, binder});
}

// A subclass's table in its own order, from its entries.
template <class T>
MethodBindings<T> inheritMethods(const MethodBindings<T>& base, std::initializer_list<MethodEntry<T>> entries)
{
    MethodBindings<T> table;
    for (const MethodEntry<T>& entry : entries)
    {
        if (entry.run)
            for (const SQChar* name : *entry.run)
                appendInherited(table, base, name);
        else if (entry.binding.bind)
            table.push_back(entry.binding);
        else
            appendInherited(table, base, entry.binding.name);
    }
    return table;
}

template <class T> void bindMethods(SquirrelObject& scriptClass, const MethodBindings<T>& table)
{
    for (const MethodBinding<T>& entry : table)
        if (entry.bind) entry.bind(scriptClass, entry.name);
}

template <class T> std::vector<const char*> methodNamesOf(const MethodBindings<T>& table)
{
    std::vector<const char*> names;
    names.reserve(table.size());
    for (const MethodBinding<T>& entry : table)
        names.push_back(entry.name);
    return names;
}

} // namespace Orvane::Squirrel
