/*
 * Gives engine objects a lazily allocated name and an intrusive reference count that deletes the
 * object when the count reaches zero.
 */
#include "core/CObject.h"

namespace Orvane
{

// An empty name allocates nothing, and getName then returns the shared empty string.
CObject::CObject(const std::string& name) : name(name.empty() ? nullptr : std::make_unique<std::string>(name))
{
}

void CObject::setName(const std::string& newName)
{
    // A name once allocated is overwritten in place; an empty name given later does not free it.
    if (name)
        *name = newName;
    else if (!newName.empty())
        name = std::make_unique<std::string>(newName);
}

const std::string& CObject::getName() const
{
    static const std::string unnamed;
    return name ? *name : unnamed;
}

int CObject::addRef()
{
    return ++refCount;
}

int CObject::getRefCount() const
{
    return refCount;
}

int CObject::release()
{
    const int left = --refCount;
    // After delete this, only the local copy is read, never a member.
    if (left == 0)
        delete this;
    return left;
}

} // namespace Orvane
