#pragma once

#include <memory>
#include <string>

namespace Orvane
{

// Base of every engine object: a reference count that starts at 1 and a name. Most objects are never
// named, so the name is kept only once one is given (it then stays, so a reference to it stays good).
class CObject
{
public:
    CObject() = default;
    explicit CObject(const std::string& name);
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual void setName(const std::string& newName);
    virtual const std::string& getName() const;
    // Returns the new count.
    virtual int addRef();
    virtual int getRefCount() const;
    // Deletes the object when the count reaches 0 and returns 0; otherwise the new count.
    virtual int release();

private:
    std::unique_ptr<std::string> name;
    int refCount = 1;
};

} // namespace Orvane
