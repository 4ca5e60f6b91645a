#include "script/ClassType.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace Orvane::SqPlus
{

namespace
{

std::atomic<SQInteger> nextTypeId{1};

struct Records
{
    std::mutex lock;
    std::unordered_set<const void*> tags;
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
    all.tags.insert(this);
}

ClassTypeBase* ClassTypeBase::fromTag(SQUserPointer tag)
{
    Records& all = records();
    const std::lock_guard guard(all.lock);
    return all.tags.count(tag) ? static_cast<ClassTypeBase*>(tag) : nullptr;
}

} // namespace Orvane::SqPlus
