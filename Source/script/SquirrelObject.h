#pragma once

#include <squirrel.h>

namespace Orvane
{

// Counted handle to one script value of a machine. While the value is reference counted the handle holds one
// machine reference to it. A handle holds the machine its value came from (the main machine of a thread it was
// read on, which outlives the thread); values read through it carry the same machine. A default-made handle
// has no machine: it reads as null and nothing written to it sticks. A key is a string or an integer.
class SquirrelObject
{
public:
    SquirrelObject();
    // Adopts a raw value of vm and takes a reference to it.
    SquirrelObject(HSQUIRRELVM vm, HSQOBJECT value);
    SquirrelObject(const SquirrelObject& other);
    SquirrelObject& operator=(const SquirrelObject& other);
    virtual ~SquirrelObject();

    void Reset();
    // Told by a machine's owner: handles of a closed machine release nothing (their values went with it), and
    // a machine opened at a closed one's address is live again.
    static void MachineClosed(HSQUIRRELVM vm);
    static void MachineOpened(HSQUIRRELVM vm);
    // The value at index of vm's stack (a coroutine's thread, or a machine). Negative indexes count from the
    // top, positive ones from the base of the current native call.
    void AttachToStackObject(HSQUIRRELVM vm, SQInteger index);
    // Pushes an integer or a new string on vm, refers to it and pops it.
    void SetByValue(HSQUIRRELVM vm, SQInteger value);
    void SetByValue(HSQUIRRELVM vm, const SQChar* value);

    SQObjectType GetType() const { return object._type; }
    bool IsNull() const { return object._type == OT_NULL; }
    // The main machine the value belongs to; null for a handle that never held one.
    HSQUIRRELVM GetVM() const { return machine; }
    HSQOBJECT& GetObjectHandle() { return object; }
    const HSQOBJECT& GetObjectHandle() const { return object; }

    // Elements of a table or array, length of a string, else 0.
    SQInteger Len() const;
    bool SetValue(const SQChar* key, const SquirrelObject& value);
    bool SetValue(const SQChar* key, SQInteger value);
    bool SetValue(const SQChar* key, SQFloat value);
    bool SetValue(const SQChar* key, const SQChar* value);
    bool SetValue(SQInteger key, const SquirrelObject& value);
    bool SetValue(SQInteger key, const SQChar* value);
    bool SetUserPointer(SQInteger key, SQUserPointer pointer);
    // Null when the key is absent or holds another type.
    SQUserPointer GetUserPointer(SQInteger key) const;
    SquirrelObject GetValue(const SQChar* key) const;
    SquirrelObject GetValue(SQInteger key) const;
    bool Exists(const SQChar* key) const;
    void ArrayAppend(const SquirrelObject& value);
    // Tables and userdata only; SetDelegate takes a table or null.
    SquirrelObject GetDelegate() const;
    bool SetDelegate(const SquirrelObject& table);
    // A new userdata of size bytes under key; its payload, or null.
    SQUserPointer NewUserData(const SQChar* key, SQInteger size, SQUserPointer* typeTag = nullptr);
    // The payload of the userdata under key; false when there is none.
    bool GetUserData(const SQChar* key, SQUserPointer* data, SQUserPointer* typeTag = nullptr) const;

    // Walks a table, array or class; the object and its iterator stay pushed until the walk ends
    // (Next gives false) or EndIteration.
    bool BeginIteration();
    bool Next(SquirrelObject& key, SquirrelObject& value);
    void EndIteration();

    // The tag of a class, userdata, or an instance's class.
    bool GetTypeTag(SQUserPointer* typeTag) const;
    SQUserPointer GetInstanceUP() const;
    SQInteger ToInteger() const;
    SQFloat ToFloat() const;
    // The characters of a string; null for other types.
    const SQChar* ToString() const;

    // Pushes the held value on its machine; a handle without one must not be pushed.
    void Push() const;

private:
    template <typename Key> SquirrelObject getValueOf(const Key& key) const;
    template <typename Key, typename Value> bool setValueOf(const Key& key, const Value& value);

    HSQUIRRELVM machine = nullptr;
    HSQOBJECT object;
    bool iterating = false;
};

} // namespace Orvane
