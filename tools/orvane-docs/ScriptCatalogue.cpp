/*
 * Builds the catalogue of the script API. It runs the engine's and the game's registrations on a
 * fresh host while a listener records each class, function and variable as it is bound. It then
 * checks that record against what the root table and each class really hold. Standard library
 * names come from a separate bare machine, so they can be left out of the globals. The listener
 * must be installed before the host is built and removed as soon as the registrations are done.
 */
#include "ScriptCatalogue.h"

#include "GameScriptFunctions.h"
#include "app/ScriptGlobalFunctions.h"
#include "script/CSquirrel.h"

#include <sqstdblob.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include <map>
#include <set>

namespace Orvane::Docs
{

namespace
{

const void* identity(const SquirrelObject& object)
{
    // The address of the ref-counted object behind a handle, so two handles to the same class give
    // the same key in classNames.
    return object.GetObjectHandle()._unVal.pRefCounted;
}

// Collects what the bindings report, per target (a class or the root table).
class Listener : public SqPlus::IRegistrationListener
{
public:
    // classNames maps a class's identity to its name so later bindings can be attributed; any
    // target not found here, the root table included, counts as "globals".
    std::map<const void*, std::string> classNames;
    std::vector<std::string> classOrder;
    std::map<std::string, BoundClass> heard;

    void boundClass(const SquirrelObject& scriptClass, const char* name) override
    {
        classNames[identity(scriptClass)] = name;
        // Only the first binding of a name fixes its place in classOrder; binding it again keeps
        // that place.
        if (!heard.count(name))
            classOrder.push_back(name);
        heard[name].name = name;
    }

    void boundFunction(const SquirrelObject& target, const char* name, const SqPlus::ScriptType& result,
                       const std::vector<SqPlus::ScriptType>& arguments) override
    {
        BoundFunction function{name, result, arguments, true};
        std::vector<BoundFunction>& functions = heard[targetName(target)].functions;
        for (BoundFunction& known : functions)
            if (known.name == name)
            {
                // Binding the same name again replaces the earlier record in place, so the last
                // binding's types win and the first binding's position stays.
                known = function;
                return;
            }
        functions.push_back(function);
    }

    void boundVariable(const SquirrelObject& target, const char* name, const SqPlus::ScriptType& type,
                       bool readOnly) override
    {
        // Variables are appended as heard, with no merging of repeated names.
        heard[targetName(target)].variables.push_back({name, type, readOnly});
    }

private:
    std::string targetName(const SquirrelObject& target)
    {
        auto known = classNames.find(identity(target));
        return known == classNames.end() ? std::string("globals") : known->second;
    }
};

// The slots of a table or class: name -> script type.
std::map<std::string, SQObjectType> slotsOf(const SquirrelObject& holder)
{
    std::map<std::string, SQObjectType> slots;
    SquirrelObject key, value;
    // Iteration runs on a copy of the handle. Only string keys are kept, and an object that cannot
    // be iterated gives an empty map.
    SquirrelObject walked = holder;
    if (!walked.BeginIteration())
        return slots;
    while (walked.Next(key, value))
        if (key.GetType() == OT_STRING)
            slots[key.ToString()] = value.GetType();
    walked.EndIteration();
    return slots;
}

bool isFunction(SQObjectType type)
{
    return type == OT_NATIVECLOSURE || type == OT_CLOSURE;
}

// The names a machine has before the engine registers anything: the language's base functions and the
// standard libraries the host opens.
std::set<std::string> standardLibraryNames()
{
    // A throwaway machine holding only the base functions and the four standard libraries, so its
    // root table lists exactly those names.
    HSQUIRRELVM vm = sq_open(1024);
    sq_pushroottable(vm);
    sqstd_register_bloblib(vm);
    sqstd_register_systemlib(vm);
    sqstd_register_mathlib(vm);
    sqstd_register_stringlib(vm);
    std::set<std::string> names;
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, -2)))
    {
        const SQChar* name = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(vm, -2, &name)))
            names.insert(name);
        // sq_next pushes a key and a value each step; both are popped so the iterator stays at
        // index -2 for the next call.
        sq_pop(vm, 2);
    }
    sq_close(vm);
    return names;
}

// A script-visible name: the engine's own slots start with "_".
bool isPublic(const std::string& name)
{
    // An empty name is not public either.
    return !name.empty() && name[0] != '_';
}

// Keeps what the machine really holds, in the order heard, and adds the functions nobody reported.
BoundClass reconcile(BoundClass heard, const std::map<std::string, SQObjectType>& slots,
                     const std::set<std::string>& skipped)
{
    BoundClass result;
    result.name = heard.name;
    // Reported functions are kept in the order heard, but only if the class still holds a function
    // under that name.
    for (BoundFunction& function : heard.functions)
        if (slots.count(function.name) && isFunction(slots.at(function.name)))
            result.functions.push_back(std::move(function));
    // Function slots nobody reported are added afterwards in the map's name order as untyped, with
    // result "any", skipping private names, skipped names and names already present.
    for (const auto& [name, type] : slots)
        if (isFunction(type) && isPublic(name) && !skipped.count(name) && !result.function(name))
            result.functions.push_back({name, {"any"}, {}, false});
    // Variables are taken as heard, without checking them against the slots.
    result.variables = std::move(heard.variables);
    return result;
}

} // namespace

const BoundFunction* BoundClass::function(const std::string& functionName) const
{
    // Returns the first function of that name, or null.
    for (const BoundFunction& candidate : functions)
        if (candidate.name == functionName)
            return &candidate;
    return nullptr;
}

Catalogue catalogueScriptApi()
{
    const std::set<std::string> standard = standardLibraryNames();
    Listener listener;
    // The listener is a local, so it is unset right after the registrations; a later binding would
    // otherwise reach it after it is gone.
    SqPlus::SetRegistrationListener(&listener);
    CSquirrel host(engineScriptRegistrations());
    RegisterGameScriptFunctions(host.getVM());
    SqPlus::SetRegistrationListener(nullptr);

    SquirrelObject root = host.getRootTable();
    const auto rootSlots = slotsOf(root);
    Catalogue catalogue;
    for (const std::string& name : listener.classOrder)
    {
        // A class whose name no longer holds a class in the root table is left out.
        if (!rootSlots.count(name) || rootSlots.at(name) != OT_CLASS)
            continue;
        catalogue.classes.push_back(reconcile(listener.heard[name], slotsOf(root.GetValue(name.c_str())), {}));
    }
    // The globals leave out the standard library's names and the names of registered classes.
    std::set<std::string> notGlobals = standard;
    for (const std::string& name : listener.classOrder)
        notGlobals.insert(name);
    // Makes sure the globals entry exists and carries its name even when nothing was bound to the
    // root table.
    listener.heard["globals"].name = "globals";
    catalogue.globals = reconcile(listener.heard["globals"], rootSlots, notGlobals);
    return catalogue;
}

} // namespace Orvane::Docs
