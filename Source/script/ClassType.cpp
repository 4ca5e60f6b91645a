/*
 * Puts each type record into one process-wide set when it is built and gives it the next id,
 * counting from 1. fromTag accepts a tag only when it is the address of a record in that set, and
 * scriptClassOf searches the set for the record of an object's exact type. One mutex guards the
 * set in all three places.
 */
#include "script/ClassType.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace Orvane::SqPlus
{

namespace
{

// Atomic, so records built on different threads still get distinct ids.
std::atomic<SQInteger> nextTypeId{1};

struct Records
{
    std::mutex lock;
    std::unordered_set<ClassTypeBase*> types;
};

// Never destroyed: type records live for the whole process.
Records& records()
{
    static Records* all = new Records;
    return *all;
}

} // namespace

ClassTypeBase::ClassTypeBase(const char* name) : m_name(name), typeId(nextTypeId++)
{
    Records& all = records();
    const std::lock_guard guard(all.lock);
    all.types.insert(this);
}

ClassTypeBase* ClassTypeBase::fromTag(SQUserPointer tag)
{
    Records& all = records();
    const std::lock_guard guard(all.lock);
    auto* type = static_cast<ClassTypeBase*>(tag);
    return all.types.count(type) ? type : nullptr;
}

std::string ClassTypeBase::scriptClassOf(const CObject& object)
{
    Records& all = records();
    const std::lock_guard guard(all.lock);
    for (ClassTypeBase* type : all.types)
        if (!type->scriptName.empty() && type->isTypeOf(object))
            return type->scriptName;
    return {};
}

} // namespace Orvane::SqPlus
