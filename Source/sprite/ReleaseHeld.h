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

// Drops the engine frame a binding holds, as when the binding lets it go or replaces it: the objects linked to it
// stand on their own from now on (letChildrenGo), even while something else still holds the frame.
template <class T> void releaseEngineFrame(T*& frame)
{
    if (frame)
        frame->letChildrenGo();
    releaseHeld(frame);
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
