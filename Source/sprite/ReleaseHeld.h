#pragma once

namespace Orvane
{

// Drops the reference held in a field (engine or library object) and clears the field.
template <class T> void releaseHeld(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

// Holds next in the field in place of what it held. The new reference is taken before the old one
// goes, since both may be the same object.
template <class T> void replaceHeld(T*& field, T* next)
{
    if (next)
        next->addRef();
    releaseHeld(field);
    field = next;
}

} // namespace Orvane
