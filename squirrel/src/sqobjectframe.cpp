/*
 * Builds the nested object table of one thread record. collect walks the graph from a start value
 * under walkRule, and enter admits each value that the reference table does not hold, that is not
 * excluded and that is not yet present. Each admitted value goes into values and unresolved, and
 * positions maps its identity key to its index. sortForWriting reorders values by writingOrder and
 * then renumbers positions, so it must run before indexOf numbers objects for writing. reset
 * instead prepares count empty slots that a reader fills by index.
 */
#include "sqobjectframe.h"

#include "sqreftable.h"

#include "sqsave.h"

#include <algorithm>

namespace
{

// Sort ranks for sortForWriting: strings first, then prototypes, then every other object, with
// weak references after all of them.
uint32_t writingOrder(const SQObject& value)
{
    switch (sq_type(value))
    {
    case OT_STRING: return 0;
    case OT_FUNCPROTO: return 1;
    case OT_WEAKREF: return 0x7FFFFFFF;
    default: return 0x7FFFFFFE;
    }
}

} // namespace

SQObjectFrame::Key SQObjectFrame::keyOf(const SQObject& value)
{
    // Identity is the type word plus the raw value word, so two integers of equal value share one
    // key, while reference-counted objects are told apart by address.
    return {static_cast<uint32_t>(sq_type(value)), static_cast<uint64_t>(value._unVal.raw)};
}

bool SQObjectFrame::enter(const SQObject& value, const SQReferenceTable& table)
{
    if (ISREFCOUNTED(sq_type(value)) && table.indexOf(value) >= 0)
        return false;
    // Checked before emplace, so an excluded value never gets a position and is never walked
    // through.
    if (std::find(excluded.begin(), excluded.end(), keyOf(value)) != excluded.end())
        return false;
    // The new position is the current size, so a new value lands at the end of values. An existing
    // mapping is left untouched and added comes back false, which stops the walk there.
    auto [at, added] = positions.emplace(keyOf(value), size());
    if (added)
    {
        values.emplace_back(value);
        unresolved.push_back(false);
    }
    return added;
}

void SQObjectFrame::collect(const SQObject& start, const SQReferenceTable& table)
{
    struct Collecting final : SQGraphVisitor
    {
        Collecting(SQObjectFrame& frame, const SQReferenceTable& table) : frame(frame), table(table) {}
        bool enter(const SQObject& value) override { return frame.enter(value, table); }
        SQObjectFrame& frame;
        const SQReferenceTable& table;
    } collecting(*this, table);
    sqWalkGraph(start, walkRule, collecting);
}

void SQObjectFrame::sortForWriting()
{
    std::stable_sort(values.begin(), values.end(),
                     [](const SQObjectPtr& a, const SQObjectPtr& b) { return writingOrder(a) < writingOrder(b); });
    // Sorting moves values, so every position is rewritten. Without this, indexOf would return the
    // old slot, which now holds another object.
    for (uint32_t i = 0; i < size(); i++)
        positions[keyOf(values[i])] = i;
}

void SQObjectFrame::reset(uint32_t count)
{
    // positions is left empty, so indexOf gives -1 for every value of a frame being read; its
    // slots are reached through at.
    positions.clear();
    values.assign(count, SQObjectPtr());
    unresolved.assign(count, false);
}

int64_t SQObjectFrame::indexOf(const SQObject& value) const
{
    auto found = positions.find(keyOf(value));
    return found == positions.end() ? -1 : static_cast<int64_t>(found->second);
}

uint32_t SQObjectFrame::instanceCount() const
{
    return static_cast<uint32_t>(
        std::count_if(values.begin(), values.end(), [](const SQObjectPtr& v) { return sq_type(v) == OT_INSTANCE; }));
}

