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
    // only through them stay out.
    void build(HSQUIRRELVM vm, const SQObject& root, const SQObject& priority, const SQObject& exclusions);
    // Lets go of everything; must run before the machine the table was built in is closed.
    void clear();
    // count null entries of the machine vm, for reading a state file.
    void reset(HSQUIRRELVM vm, uint32_t count);

    void MarkRoots(SQGCMarker& marker) override;

    // Why the last state written or read with the table failed (sq_statefailure).
    const std::string& failure() const { return failureText; }
    void setFailure(std::string text) { failureText = std::move(text); }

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
    // The object's position, -1 when it is not in the table.
    int32_t indexOf(const SQObject& value) const;
    // A new reference to the entry's value; null out of range.
    SQObjectPtr get(int64_t index) const;
    // The root-table key under which a native closure (or a class) was found; null when none.
    SQObjectPtr findNativeClosureName(const SQObject& value) const;
    SQObjectPtr findClassName(const SQObject& value) const;
    // The host's name for an instance (sq_setinstancelabel); null for none.
    SQINSTANCELABEL instanceLabel = nullptr;

private:
    using Names = std::map<uintptr_t, std::pair<SQObjectPtr, SQObjectPtr>>;
    void collectNames(const SQObject& root);
    static SQObjectPtr findName(const Names& names, const SQObject& value);

    std::vector<Entry> entries;
    std::vector<std::pair<uintptr_t, int32_t>> identities; // sorted by identity
    Names nativeClosureNames;
    Names classNames;
    std::vector<std::unique_ptr<SQObjectFrame>> frames;
    bool busy = false;
    std::string failureText;
    HSQUIRRELVM rootedIn = nullptr; // the machine whose collector marks the table

};

