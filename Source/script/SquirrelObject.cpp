/*
 * Holds one script value together with its own reference on the root machine. The reference is
 * taken on construction, copy or attach, and dropped by Reset. Machines reported closed go on a
 * process-wide list, and a value whose machine is on that list skips the machine when releasing.
 * Lookups and stores push the held value, work near the top of the stack, and let a StackGuard
 * restore the stack on return. Iteration is the exception: BeginIteration leaves the value and an
 * iterator on the stack until Next runs out or EndIteration pops them.
 */
#include "script/SquirrelObject.h"

#include "script/StackGuard.h"

#include <sqrootvm.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Orvane
{

namespace
{

// These overloads let setValueOf and getValueOf push any supported key or value type with one
// template body.
void pushKey(HSQUIRRELVM vm, const SQChar* key) { sq_pushstring(vm, key, -1); }
void pushKey(HSQUIRRELVM vm, SQInteger key) { sq_pushinteger(vm, key); }
void pushValue(HSQUIRRELVM vm, const SquirrelObject& value) { sq_pushobject(vm, value.GetObjectHandle()); }
void pushValue(HSQUIRRELVM vm, SQInteger value) { sq_pushinteger(vm, value); }
void pushValue(HSQUIRRELVM vm, SQFloat value) { sq_pushfloat(vm, value); }
void pushValue(HSQUIRRELVM vm, const SQChar* value) { sq_pushstring(vm, value, -1); }
void pushValue(HSQUIRRELVM vm, SQUserPointer value) { sq_pushuserpointer(vm, value); }

// Never destroyed: handles held by static objects are released after every other static is gone.
std::vector<HSQUIRRELVM>& closedMachines()
{
    static auto* machines = new std::vector<HSQUIRRELVM>;
    return *machines;
}

bool isOpen(HSQUIRRELVM vm)
{
    const std::vector<HSQUIRRELVM>& closed = closedMachines();
    // A null machine counts as closed, so nothing is referenced or released through it.
    return vm && std::find(closed.begin(), closed.end(), vm) == closed.end();
}

void recordMissingIndex(HSQUIRRELVM vm)
{
    // This only records the machine's last error. Nothing is thrown into native code.
    sq_throwerror(vm, "the index doesn't exist");
}

} // namespace

SquirrelObject::SquirrelObject()
{
    sq_resetobject(&object);
}

void SquirrelObject::MachineClosed(HSQUIRRELVM vm)
{
    // Only a machine not already listed is added, so each handle appears at most once.
    if (isOpen(vm))
        closedMachines().push_back(vm);
}

void SquirrelObject::MachineOpened(HSQUIRRELVM vm)
{
    std::vector<HSQUIRRELVM>& closed = closedMachines();
    // Every entry for the handle is removed, so a new machine at a reused address counts as open
    // again.
    closed.erase(std::remove(closed.begin(), closed.end(), vm), closed.end());
}

SquirrelObject::SquirrelObject(HSQUIRRELVM vm, HSQOBJECT value)
    : machine(vm ? sq_getrootvm(vm) : nullptr), object(value)
{
    if (isOpen(machine))
        sq_addref(machine, &object);
}

SquirrelObject::SquirrelObject(const SquirrelObject& other) : machine(other.machine), object(other.object)
{
    if (isOpen(machine))
        sq_addref(machine, &object);
}

SquirrelObject& SquirrelObject::operator=(const SquirrelObject& other)
{
    // The new value is referenced before the old one goes, so self-assignment is safe.
    HSQOBJECT value = other.object;
    if (isOpen(other.machine))
        sq_addref(other.machine, &value);
    Reset();
    machine = other.machine;
    object = value;
    return *this;
}

SquirrelObject::~SquirrelObject()
{
    Reset();
}

void SquirrelObject::Reset()
{
    EndIteration();
    // An unfinished iteration is ended first, because it left two entries on the machine's stack.
    if (isOpen(machine))
        sq_release(machine, &object);
    else if (object._type != OT_NULL && object._unVal.raw != 0)
        std::printf("SquirrelObject::~SquirrelObject - Cannot release\n");
    // The object is set back to null, so a later Reset or the destructor finds nothing to release.
    sq_resetobject(&object);
}

void SquirrelObject::AttachToStackObject(HSQUIRRELVM vm, SQInteger index)
{
    // The new value is referenced before the old one is released, so attaching to the value
    // already held keeps it alive.
    HSQOBJECT value;
    sq_resetobject(&value);
    sq_getstackobj(vm, index, &value);
    sq_addref(vm, &value);
    Reset();
    machine = sq_getrootvm(vm);
    object = value;
}

void SquirrelObject::SetByValue(HSQUIRRELVM vm, SQInteger value)
{
    // Pushing and then attaching turns a native value into a referenced script value. The pop
    // restores the stack.
    sq_pushinteger(vm, value);
    AttachToStackObject(vm, -1);
    sq_poptop(vm);
}

void SquirrelObject::SetByValue(HSQUIRRELVM vm, const SQChar* value)
{
    sq_pushstring(vm, value, -1);
    AttachToStackObject(vm, -1);
    sq_poptop(vm);
}

void SquirrelObject::Push() const
{
    sq_pushobject(machine, object);
}

SQInteger SquirrelObject::Len() const
{
    // Only tables, arrays and strings report a size. Every other type, null included, gives 0.
    switch (object._type)
    {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_STRING:
    {
        StackGuard restore(machine);
        Push();
        // The guard pops the pushed value after its size is read.
        return sq_getsize(machine, -1);
    }
    default:
        return 0;
    }
}

template <typename Key, typename Value> bool SquirrelObject::setValueOf(const Key& key, const Value& value)
{
    // Without a machine nothing is stored. Otherwise the held value at -3 receives the key and
    // value through sq_newslot, and false means that call failed.
    if (!machine)
        return false;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    pushKey(vm, key);
    pushValue(vm, value);
    return SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
}

bool SquirrelObject::SetValue(const SQChar* key, const SquirrelObject& value) { return setValueOf(key, value); }
bool SquirrelObject::SetValue(const SQChar* key, SQInteger value) { return setValueOf(key, value); }
bool SquirrelObject::SetValue(const SQChar* key, SQFloat value) { return setValueOf(key, value); }
bool SquirrelObject::SetValue(const SQChar* key, const SQChar* value) { return setValueOf(key, value); }
bool SquirrelObject::SetValue(SQInteger key, const SquirrelObject& value) { return setValueOf(key, value); }
bool SquirrelObject::SetValue(SQInteger key, const SQChar* value) { return setValueOf(key, value); }
bool SquirrelObject::SetUserPointer(SQInteger key, SQUserPointer pointer) { return setValueOf(key, pointer); }

template <typename Key> SquirrelObject SquirrelObject::getValueOf(const Key& key) const
{
    if (!machine)
        return {};
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    SquirrelObject result;
    Push();
    pushKey(vm, key);
    // A missing key gives a null object and records the machine's last error instead of raising
    // it.
    if (SQ_SUCCEEDED(sq_get(vm, -2)))
        result.AttachToStackObject(vm, -1);
    else
        recordMissingIndex(vm);
    return result;
}

SquirrelObject SquirrelObject::GetValue(const SQChar* key) const { return getValueOf(key); }
SquirrelObject SquirrelObject::GetValue(SQInteger key) const { return getValueOf(key); }

SQUserPointer SquirrelObject::GetUserPointer(SQInteger key) const
{
    if (!machine)
        return nullptr;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    sq_pushinteger(vm, key);
    if (SQ_FAILED(sq_get(vm, -2)))
    {
        recordMissingIndex(vm);
        return nullptr;
    }
    SQUserPointer pointer = nullptr;
    // A present key holding anything but a user pointer gives null, with no error recorded.
    if (sq_gettype(vm, -1) == OT_USERPOINTER)
        sq_getuserpointer(vm, -1, &pointer);
    return pointer;
}

bool SquirrelObject::Exists(const SQChar* key) const
{
    if (!machine)
        return false;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    pushKey(vm, key);
    // Only presence is tested, so a key holding null still counts as existing.
    if (SQ_SUCCEEDED(sq_get(vm, -2)))
        return true;
    recordMissingIndex(vm);
    return false;
}

void SquirrelObject::ArrayAppend(const SquirrelObject& value)
{
    // Anything but an array is left unchanged, with no error.
    if (object._type != OT_ARRAY)
        return;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    sq_pushobject(vm, value.object);
    sq_arrayappend(vm, -2);
}

SquirrelObject SquirrelObject::GetDelegate() const
{
    SquirrelObject result;
    // Only tables and userdata have delegates. Any other type gives a null object.
    if (object._type != OT_TABLE && object._type != OT_USERDATA)
        return result;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    if (SQ_SUCCEEDED(sq_getdelegate(vm, -1)))
        result.AttachToStackObject(vm, -1);
    return result;
}

bool SquirrelObject::SetDelegate(const SquirrelObject& table)
{
    if (object._type != OT_TABLE && object._type != OT_USERDATA)
        return false;
    // The new delegate must be a table or null.
    if (table.GetType() != OT_TABLE && table.GetType() != OT_NULL)
        return false;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    sq_pushobject(vm, table.object);
    return SQ_SUCCEEDED(sq_setdelegate(vm, -2));
}

SQUserPointer SquirrelObject::NewUserData(const SQChar* key, SQInteger size, SQUserPointer* typeTag)
{
    if (!machine)
        return nullptr;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    sq_pushstring(vm, key, -1);
    // The new userdata of size bytes is pushed above the key, tagged when typeTag is given, and
    // then stored raw in the held value.
    SQUserPointer data = sq_newuserdata(vm, SQUnsignedInteger(size));
    if (typeTag)
        sq_settypetag(vm, -1, *typeTag);
    // On a failed store the guard drops the userdata and null is returned.
    if (SQ_FAILED(sq_rawset(vm, -3)))
        return nullptr;
    return data;
}

bool SquirrelObject::GetUserData(const SQChar* key, SQUserPointer* data, SQUserPointer* typeTag) const
{
    if (!machine)
        return false;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    sq_pushstring(vm, key, -1);
    // A missing key or a value that is not userdata gives false, leaving data and typeTag
    // untouched.
    if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) != OT_USERDATA)
        return false;
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_getuserdata(vm, -1, data, &tag)))
        return false;
    if (typeTag)
        *typeTag = tag;
    return true;
}

bool SquirrelObject::BeginIteration()
{
    // Only tables, arrays and classes can be walked.
    if (object._type != OT_TABLE && object._type != OT_ARRAY && object._type != OT_CLASS)
        return false;
    // A running iteration is ended first, so its two stack entries do not pile up.
    EndIteration();
    // There is no StackGuard here: the value and the null start iterator stay pushed for each
    // Next.
    Push();
    sq_pushnull(machine);
    iterating = true;
    return true;
}

bool SquirrelObject::Next(SquirrelObject& key, SquirrelObject& value)
{
    if (!iterating)
        return false;
    HSQUIRRELVM vm = machine;
    // The value must be at -2 and the iterator at -1, with nothing pushed in between. At the end
    // sq_next fails, and the iteration closes and pops both entries.
    if (SQ_FAILED(sq_next(vm, -2)))
    {
        EndIteration();
        return false;
    }
    key.AttachToStackObject(vm, -2);
    value.AttachToStackObject(vm, -1);
    // Pops the key and value, leaving the advanced iterator for the next call.
    sq_pop(vm, 2);
    return true;
}

void SquirrelObject::EndIteration()
{
    if (!iterating)
        return;
    iterating = false;
    // On a closed machine the two entries are not popped.
    if (isOpen(machine))
        sq_pop(machine, 2);
}

bool SquirrelObject::GetTypeTag(SQUserPointer* typeTag) const
{
    HSQOBJECT value = object;
    // The tag is read from the handle alone, without a machine. On failure, any machine records
    // the error as its last error.
    if (SQ_SUCCEEDED(sq_getobjtypetag(&value, typeTag)))
        return true;
    if (machine)
        sq_throwerror(machine, "invalid object type");
    return false;
}

SQUserPointer SquirrelObject::GetInstanceUP() const
{
    // Null for anything but an instance.
    if (object._type != OT_INSTANCE)
        return nullptr;
    HSQUIRRELVM vm = machine;
    StackGuard restore(vm);
    Push();
    SQUserPointer pointer = nullptr;
    sq_getinstanceup(vm, -1, &pointer, nullptr);
    // Clears any error recorded by the fetch, so a failed fetch only returns null.
    sq_reseterror(vm);
    return pointer;
}

SQInteger SquirrelObject::ToInteger() const
{
    // The conversions read the copied handle directly and never touch the machine's stack.
    HSQOBJECT value = object;
    return sq_objtointeger(&value);
}

SQFloat SquirrelObject::ToFloat() const
{
    HSQOBJECT value = object;
    return sq_objtofloat(&value);
}

const SQChar* SquirrelObject::ToString() const
{
    HSQOBJECT value = object;
    return sq_objtostring(&value);
}

} // namespace Orvane
