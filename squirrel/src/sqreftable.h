#pragma once

#include <squirrel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sqobjectframe.h"
#include "sqobject.h"
#include "sqsave.h"
#include "sqstatefile.h"

// The index of every script object a saved script state contains: strings first, then function
// prototypes, instances by the script's priority, the other objects, weak references, the root
// table last. State files name objects by their position here.
//
// While it holds objects it is a root of the machine's collector: a script that runs the collector in
// a priority or restore closure must not finalize an object the table still indexes (it would be
// written, or restored, emptied).
class SQReferenceTable final : public SQGCRoots
{
public:
    SQReferenceTable() = default;
    ~SQReferenceTable() { clear(); }
    SQReferenceTable(const SQReferenceTable&) = delete;
    SQReferenceTable& operator=(const SQReferenceTable&) = delete;

    // The table holds everything a saved state refers to by index: delegates too (a table's
    // delegate is written as a reference) and an instance's methods (they are its values).
    static constexpr SQWalkRule walkRule{.delegates = true, .instanceMethods = true};

    struct Entry
    {
        int32_t orderKey = 0; // while a state file is read: 0 created, -1 the creation gave no object
        SQObjectPtr value;
    };

    // Walks everything reachable from root. Instances are ordered by what priority (a script
    // closure) returns for them; the elements of exclusions (an array) and whatever is reachable
    // only through them stay out, strings aside (they are shared: see Entering).
    void build(HSQUIRRELVM vm, const SQObject& root, const SQObject& priority, const SQObject& exclusions);
    // Lets go of everything; must run before the machine the table was built in is closed.
    void clear();
    // count null entries of the machine vm, for reading a state file.
    void reset(HSQUIRRELVM vm, uint32_t count);

    void MarkRoots(SQGCMarker& marker) override;

    // Why the last state written or read with the table failed (sq_statefailure).
    const std::string& failure() const { return failureText; }
    void setFailure(std::string text) { failureText = std::move(text); }

    // Where the entries came from, for a save to tell whether they name the machine's objects.
    SQSaveGaps::Numbering numbering() const { return origin; }
    // An element of the exclusions of the last build: left out on purpose.
    bool isExcluded(const SQObject& value) const;
    // What the last save could not keep (sq_savegaps), and the last build's failed priority calls.
    SQSaveGaps saveGaps;
    SQPriorityFailures priorityFailures;
    // The host's count of the bytes an instance keeps outside its fields (sq_setinstancebytes); null for none.
    SQINSTANCEBYTES instanceBytes = nullptr;

    // For a failure's words: "object 3 of 10 (table)", "object 7 of 10 (instance of class SQSound named
    // "voice")"; describe() alone gives what is in the brackets, for any value.
    std::string objectName(HSQUIRRELVM vm, uint32_t index) const;
    std::string describe(HSQUIRRELVM vm, const SQObject& value) const;

    // Set while a state file is written or read or the table is built: script closures called
    // then must not rebuild or clear it under the reader's feet.
    bool isBusy() const { return busy; }
    class BusyScope
    {
    public:
        explicit BusyScope(SQReferenceTable& table) : table(table) { table.busy = true; }
        ~BusyScope() { table.busy = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        SQReferenceTable& table;
    };

    // The nested tables of the thread records being written or read, innermost last.
    SQObjectFrame& pushFrame();
    void popFrame();
    // The innermost nested table; none outside a thread record.
    SQObjectFrame* currentFrame() { return frames.empty() ? nullptr : frames.back().get(); }
    size_t frameDepth() const { return frames.size(); }
    class FrameScope
    {
    public:
        explicit FrameScope(SQReferenceTable& table) : table(table), frame(table.pushFrame()) {}
        ~FrameScope() { table.popFrame(); }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;
        SQObjectFrame& get() { return frame; }

    private:
        SQReferenceTable& table;
        SQObjectFrame& frame;
    };

    uint32_t size() const { return static_cast<uint32_t>(entries.size()); }
    Entry& entry(uint32_t index) { return entries[index]; }
    const SQObjectPtr& valueAt(uint32_t index) const { return entries[index].value; }
    // The object's position, -1 when it is not in the table.
    int32_t indexOf(const SQObject& value) const;
    // A new reference to the entry's value; null out of range.
    SQObjectPtr get(int64_t index) const;
    // The root-table key under which a native closure (or a class) was found; null when none. A native no root
    // slot holds takes the key of one that does the same (sqSameNative): a load gives the root's in its place.
    SQObjectPtr findNativeClosureName(const SQObject& value) const;
    SQObjectPtr findClassName(const SQObject& value) const;
    // The host's name for an instance (sq_setinstancelabel); null for none.
    SQINSTANCELABEL instanceLabel = nullptr;

private:
    using Names = std::map<uintptr_t, std::pair<SQObjectPtr, SQObjectPtr>>;
    void collectNames(const SQObject& root);
    static SQObjectPtr findName(const Names& names, const SQObject& value);
    int32_t priorityOf(HSQUIRRELVM vm, const SQObject& priority, const SQObject& instance);

    std::vector<Entry> entries;
    std::vector<std::pair<uintptr_t, int32_t>> identities; // sorted by identity
    std::vector<uintptr_t> excluded;                       // sorted
    SQSaveGaps::Numbering origin = SQSaveGaps::Empty;
    std::vector<std::pair<SQObjectPtr, std::string>> failedPriorities; // while building: the first few
    Names nativeClosureNames;
    // The same natives by their C function (sqPlainNativeFunction), in the root table's order.
    std::multimap<uintptr_t, std::pair<SQObjectPtr, SQObjectPtr>> nativeFunctionNames;
    Names classNames;
    std::vector<std::unique_ptr<SQObjectFrame>> frames;
    bool busy = false;
    std::string failureText;
    HSQUIRRELVM rootedIn = nullptr; // the machine whose collector marks the table
};

