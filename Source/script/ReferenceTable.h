#pragma once

#include <sqstatefile.h>

#include <cstdint>

namespace Orvane
{

// The index of every script object a saved script state contains (see sqstatefile.h). State files
// name objects by their position here. Owns the runtime's table; clear it before its machine closes.
class ReferenceTable
{
public:
    ReferenceTable() : table(sq_newreftable()) {}
    ~ReferenceTable() { sq_deletereftable(table); }
    ReferenceTable(const ReferenceTable&) = delete;
    ReferenceTable& operator=(const ReferenceTable&) = delete;

    void build(HSQUIRRELVM vm, const HSQOBJECT& root, const HSQOBJECT& priority, const HSQOBJECT& exclusions)
    {
        sq_buildreftable(table, vm, &root, &priority, &exclusions);
    }
    void clear() { sq_clearreftable(table); }
    bool isBusy() const { return sq_isreftablebusy(table); }

    uint32_t size() const { return sq_reftablesize(table); }
    // The entry's value, held by the table; null out of range.
    HSQOBJECT value(int64_t index) const { return sq_reftableget(table, index); }
    // The object's position, -1 when it is not in the table.
    int32_t indexOf(const HSQOBJECT& value) const { return sq_reftableindexof(table, &value); }

    // The instances the last build's priority closure failed for (see sqstatefile.h).
    const SQPriorityFailures& priorityFailures() const { return *sq_priorityfailures(table); }

    HSQREFTABLE handle() const { return table; }

private:
    HSQREFTABLE table;
};

} // namespace Orvane
