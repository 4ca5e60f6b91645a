/*
 * Builds and holds the numbering of a saved script state. build walks the graph from the root with
 * Entering, which enters each reference-counted object once unless its identity is among the
 * exclusions. It then gives each entry an order key (strings, prototypes, instances by a script
 * priority closure, other objects, weak references, the root) and sorts by it. Next it builds a
 * sorted identity index for indexOf and gathers root-table names for natives and classes. While
 * the table holds entries it is registered with the machine as a collector root, and MarkRoots
 * marks the entries and every nested frame. The sq_* functions at the end give the C interface
 * over it.
 */
#include "sqreftable.h"

#include <sqstatefile.h>

#include "sqsave.h"

#include <algorithm>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace
{

// Sort keys for build. An instance's key is whatever its priority closure returned, so instances
// fall among these by value.
constexpr int32_t StringKey = -2;
constexpr int32_t ProtoKey = -1;
constexpr int32_t OtherKey = 0x7FFFFFFD;
constexpr int32_t WeakRefKey = 0x7FFFFFFE;
constexpr int32_t RootKey = 0x7FFFFFFF;

uintptr_t identityOf(const SQObject& value)
{
    // Identity is the heap address. It stays unique only while the object lives, which the
    // SQObjectPtr in each entry or name ensures.
    return reinterpret_cast<uintptr_t>(value._unVal.pRefCounted);
}

// Enters every reference-counted object reachable from the root once, in walk order; the
// elements of the exclusions array, and what is reachable only through them, stay out.
class Entering final : public SQGraphVisitor
{
public:
    Entering(std::vector<SQReferenceTable::Entry>& entries, const SQObject& exclusions) : entries(entries)
    {
        // A string is one object for every holder of the same characters (a function's names and literals
        // among them): one among the exclusions leaves nothing out, since it would take them from every function.
        if (sq_type(exclusions) == OT_ARRAY)
            sqForEachElement(exclusions, [&](const SQObject& element) {
                if (ISREFCOUNTED(sq_type(element)) && sq_type(element) != OT_STRING)
                    excluded.insert(identityOf(element));
            });
    }

    // The exclusions' identities, sorted.
    std::vector<uintptr_t> excludedIdentities() const
    {
        // Copied into a vector and sorted so that isExcluded can use binary_search.
        std::vector<uintptr_t> sorted(excluded.begin(), excluded.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    bool enter(const SQObject& value) override
    {
        if (!ISREFCOUNTED(sq_type(value)))
            return false;
        uintptr_t id = identityOf(value);
        // Returning false stops the walk at excluded objects, so anything reachable only through
        // them is never entered. The seen set stops duplicates and cycles.
        if (excluded.count(id) || !seen.insert(id).second)
            return false;
        SQReferenceTable::Entry entry;
        entry.value = value;
        // Pushing straight into the table's entries makes the object marked as a root as soon as
        // it is found.
        entries.push_back(std::move(entry));
        return true;
    }

private:
    std::vector<SQReferenceTable::Entry>& entries;
    std::unordered_set<uintptr_t> excluded;
    std::unordered_set<uintptr_t> seen;
};

} // namespace

SQObjectFrame& SQReferenceTable::pushFrame()
{
    // Frames are held by unique_ptr, so a reference returned here stays valid when later pushes
    // grow the vector.
    frames.push_back(std::make_unique<SQObjectFrame>());
    return *frames.back();
}

void SQReferenceTable::popFrame()
{
    // Popping with no frame left does nothing.
    if (!frames.empty())
        frames.pop_back();
}

void SQReferenceTable::clear()
{
    origin = SQSaveGaps::Empty;
    saveGaps = {};
    priorityFailures = {};
    failedPriorities.clear();
    excluded.clear();
    // std::exchange empties rootedIn before the removal, so a second clear does not unregister
    // again.
    if (rootedIn)
        sqRemoveGCRoots(std::exchange(rootedIn, nullptr), this);
    while (!frames.empty())
        frames.pop_back();
    entries.clear();
    identities.clear();
    nativeClosureNames.clear();
    nativeFunctionNames.clear();
    classNames.clear();
}

void SQReferenceTable::reset(HSQUIRRELVM vm, uint32_t count)
{
    clear();
    // Entries start null with orderKey 0, and the reader fills them by index.
    entries.resize(count);
    origin = SQSaveGaps::FromALoad;
    rootedIn = vm;
    // Registered so that objects filled in during the load survive a collection that runs before
    // the load ends.
    sqAddGCRoots(vm, this);
}

void SQReferenceTable::MarkRoots(SQGCMarker& marker)
{
    for (const Entry& entry : entries)
        marker.MarkObject(entry.value);
    for (const auto& frame : frames)
        frame->mark(marker);
}

void SQReferenceTable::build(HSQUIRRELVM vm, const SQObject& root, const SQObject& priority, const SQObject& exclusions)
{
    clear();
    // Busy for the whole build, including the priority calls, which run script code.
    BusyScope scope(*this);
    rootedIn = vm;
    // Registered before the walk, because priority closures may run the collector while entries
    // exist.
    sqAddGCRoots(vm, this);
    // Entered straight into the table, so that they are marked while priority closures run.
    Entering entering(entries, exclusions);
    sqWalkGraph(root, SQReferenceTable::walkRule, entering);
    excluded = entering.excludedIdentities();
    origin = SQSaveGaps::Built;

    bool byPriority = sq_type(priority) == OT_CLOSURE;
    for (Entry& entry : entries)
    {
        switch (sq_type(entry.value))
        {
        case OT_STRING: entry.orderKey = StringKey; break;
        case OT_FUNCPROTO: entry.orderKey = ProtoKey; break;
        case OT_WEAKREF: entry.orderKey = WeakRefKey; break;
        // priorityOf is called only when priority is a closure. Without one, instances share
        // OtherKey with the other objects.
        case OT_INSTANCE: entry.orderKey = byPriority ? priorityOf(vm, priority, entry.value) : OtherKey; break;
        default: entry.orderKey = OtherKey; break;
        }
        // The root overrides its type's key with the largest int32 value, so no entry sorts after
        // it.
        if (sqRawEqual(entry.value, root))
            entry.orderKey = RootKey;
    }
    // std::sort is not stable, so entries with equal keys, such as all strings, get an order the
    // standard leaves unspecified. The final numbering is fixed here.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.orderKey < b.orderKey; });

    identities.reserve(entries.size());
    // Identity and position pairs, sorted by identity, let indexOf find a position by binary
    // search. Example: entries at addresses 0x30 then 0x10 give the pairs (0x10,1),(0x30,0).
    for (size_t i = 0; i < entries.size(); i++)
        identities.emplace_back(identityOf(entries[i].value), static_cast<int32_t>(i));
    std::sort(identities.begin(), identities.end());
    collectNames(root);
    // Named once every object has its number.
    for (const auto& [instance, error] : failedPriorities)
        priorityFailures.examples.push_back({error, objectName(vm, static_cast<uint32_t>(indexOf(instance)))});
    failedPriorities.clear();
}

// The instance's place among the instances; one whose call fails is told of and goes with the other objects.
int32_t SQReferenceTable::priorityOf(HSQUIRRELVM vm, const SQObject& priority, const SQObject& instance)
{
    SQObjectPtr result;
    // Runs the closure with the root table as this and the instance as its argument. Script code,
    // possibly a collection, runs here, which is why entries are already rooted.
    if (!sqCallClosure(vm, priority, &instance, &result))
    {
        // count tallies every failure, but only the first Examples failures are kept. The
        // post-increment compares the count from before this failure: were Examples 3, failures 1
        // to 3 would be kept and the 4th only counted.
        if (priorityFailures.count++ < SQPriorityFailures::Examples)
            failedPriorities.emplace_back(instance, sqLastError(vm));
        return OtherKey;
    }
    // A result that is not an integer also falls back to OtherKey. An integer is narrowed to 32
    // bits.
    return sq_type(result) == OT_INTEGER ? static_cast<int32_t>(result._unVal.nInteger) : OtherKey;
}

bool SQReferenceTable::isExcluded(const SQObject& value) const
{
    // Values that are not reference-counted are never excluded.
    return ISREFCOUNTED(sq_type(value)) && std::binary_search(excluded.begin(), excluded.end(), identityOf(value));
}

std::string SQReferenceTable::describe(HSQUIRRELVM vm, const SQObject& value) const
{
    switch (sq_type(value))
    {
    case OT_NATIVECLOSURE: return "native function";
    case OT_INSTANCE: break;
    default: return GetTypeName(value);
    }
    std::string text = "instance";
    const SQObject cls = sqClassOf(value);
    // First looks among the class names collected by the last build.
    SQObjectPtr className = findClassName(cls);
    // A table filled by a load has no names of its own: today's root table has them.
    if (sq_type(className) != OT_STRING)
        sqForEachSlot(sqRootTable(vm), [&](const SQObject& key, const SQObject& slot) {
            // The first root slot whose value, read through a weak reference, is the class
            // supplies the name. Once className is a string, later matches are ignored.
            if (sq_type(className) != OT_STRING && sqRawEqual(sqReadThrough(slot), cls))
                className = key;
        });
    // Both are the game's names, of any length: cut as the error report cuts names.
    if (sq_type(className) == OT_STRING)
        text += " of class " + sqShownName(sqStringView(className));
    // The host callback, when set, may supply a label. An empty label adds nothing.
    const std::string label = instanceLabel ? instanceLabel(vm, value) : std::string();
    if (!label.empty())
        text += " named \"" + sqShownName(label) + "\"";
    return text;
}

std::string SQReferenceTable::objectName(HSQUIRRELVM vm, uint32_t index) const
{
    // Positions are shown one-based: index 2 of 10 entries reads "object 3 of 10 (...)".
    return "object " + std::to_string(index + 1) + " of " + std::to_string(size()) + " (" +
           describe(vm, entries[index].value) + ")";
}

void SQReferenceTable::collectNames(const SQObject& root)
{
    sqForEachSlot(root, [&](const SQObject& key, const SQObject& slot) {
        // A slot holding a weak reference is named by its target.
        SQObject value = sqReadThrough(slot);
        Names* names = sq_type(value) == OT_NATIVECLOSURE ? &nativeClosureNames
                       : sq_type(value) == OT_CLASS       ? &classNames
                                                          : nullptr;
        if (names)
            names->try_emplace(identityOf(value), SQObjectPtr(value), key);
        if (const uintptr_t function = sqPlainNativeFunction(value))
            nativeFunctionNames.emplace(function, std::pair{SQObjectPtr(value), SQObjectPtr(key)});
    });
}

int32_t SQReferenceTable::indexOf(const SQObject& value) const
{
    if (!ISREFCOUNTED(sq_type(value)))
        return -1;
    uintptr_t id = identityOf(value);
    // INT32_MIN as the second half puts the search bound before every pair with this identity, so
    // lower_bound lands on the first match.
    auto it = std::lower_bound(identities.begin(), identities.end(), std::make_pair(id, INT32_MIN));
    return it != identities.end() && it->first == id ? it->second : -1;
}

SQObjectPtr SQReferenceTable::get(int64_t index) const
{
    if (index < 0 || index >= static_cast<int64_t>(entries.size()))
        return SQObjectPtr();
    return entries[static_cast<size_t>(index)].value;
}

SQObjectPtr SQReferenceTable::findName(const Names& names, const SQObject& value)
{
    auto it = names.find(identityOf(value));
    return it == names.end() ? SQObjectPtr() : it->second.second;
}

SQObjectPtr SQReferenceTable::findNativeClosureName(const SQObject& value) const
{
    if (sq_type(value) != OT_NATIVECLOSURE)
        return SQObjectPtr();
    SQObjectPtr name = findName(nativeClosureNames, value);
    // A direct name is preferred. Otherwise the first root native with the same function, name and
    // checks supplies its key.
    if (sq_type(name) == OT_STRING)
        return name;
    const auto [first, last] = nativeFunctionNames.equal_range(sqPlainNativeFunction(value));
    for (auto it = first; it != last; ++it)
        if (sqSameNative(value, it->second.first))
            return it->second.second;
    // Here name is whatever the direct lookup gave: null when the native has no key of its own.
    return name;
}

SQObjectPtr SQReferenceTable::findClassName(const SQObject& value) const
{
    return sq_type(value) == OT_CLASS ? findName(classNames, value) : SQObjectPtr();
}

HSQREFTABLE sq_newreftable()
{
    return new SQReferenceTable();
}

void sq_deletereftable(HSQREFTABLE table)
{
    delete table;
}

void sq_buildreftable(HSQREFTABLE table, HSQUIRRELVM v, const HSQOBJECT *root, const HSQOBJECT *priority,
                      const HSQOBJECT *exclusions)
{
    // All three pointers are dereferenced. A null object works for no priority or no exclusions,
    // since build checks their types.
    table->build(v, *root, *priority, *exclusions);
}

void sq_clearreftable(HSQREFTABLE table)
{
    table->clear();
}

SQBool sq_isreftablebusy(HSQREFTABLE table)
{
    return table->isBusy() ? SQTrue : SQFalse;
}

std::uint32_t sq_reftablesize(HSQREFTABLE table)
{
    return table->size();
}

HSQOBJECT sq_reftableget(HSQREFTABLE table, std::int64_t index)
{
    HSQOBJECT value;
    sq_resetobject(&value);
    // An index out of range yields the reset object, so the entries are never indexed outside
    // their range.
    if (index >= 0 && index < static_cast<std::int64_t>(table->size()))
        value = table->entry(static_cast<uint32_t>(index)).value;
    return value;
}

std::int32_t sq_reftableindexof(HSQREFTABLE table, const HSQOBJECT *value)
{
    return table->indexOf(*value);
}

const SQPriorityFailures *sq_priorityfailures(HSQREFTABLE table)
{
    // The pointer refers into the table, and its contents change with the next build or clear.
    return &table->priorityFailures;
}

const SQSaveGaps *sq_savegaps(HSQREFTABLE table)
{
    return &table->saveGaps;
}
