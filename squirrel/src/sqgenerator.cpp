/*
 * Saves and restores a generator's frame. Yield moves the running frame's registers, varargs and
 * exception traps out of the VM into the generator and marks it suspended; Resume pushes the saved
 * call info back as a new frame at the VM's current top, moves them back and marks it running.
 * Yield rejects suspended and dead generators, Resume rejects running and dead ones. Kill and
 * Finalize drop the held values, and Mark reports them to the collector.
 */
#include "sqgenerator.h"

#include <algorithm>

#include "sqinternal.h"

SQGenerator *SQGenerator::Create(SQSharedState *ss, SQClosure *closure) { return new SQGenerator(ss, closure); }

SQGenerator::SQGenerator(SQSharedState *ss, SQClosure *closure) : SQCollectable(ss) { _closure = SQObjectPtr(closure); }

void SQGenerator::Release() { delete this; }

void SQGenerator::Finalize() {
    _stack.clear();
    _vargsstack.clear();
    _closure.Null();
    _ci._closure.Null();
}

void SQGenerator::Mark(SQGCMarker &marker) {
    for (const SQObjectPtr &o : _stack) marker.MarkObject(o);
    for (const SQObjectPtr &o : _vargsstack) marker.MarkObject(o);
    marker.MarkObject(_closure);
    marker.MarkObject(_ci._closure);
}

void SQGenerator::Kill() {
    _state = eDead;
    _stack.clear();
    _vargsstack.clear();
    _etraps.clear();
    _closure.Null();
}

bool SQGenerator::Yield(SQVM *v) {
    if (_state == eSuspended) {
        v->Raise_Error("internal vm error, yielding dead generator");
        return false;
    }
    if (_state == eDead) {
        v->Raise_Error("internal vm error, yielding a dead generator");
        return false;
    }
    // Register count of the frame: everything from its base up to the top.
    SQInteger size = v->_top - v->_stackbase;
    _ci = *v->ci;
    _stack.resize(static_cast<size_t>(size));
    for (SQInteger n = 0; n < size; n++) {
        // Moved out, so the VM's slots are left null.
        _stack[static_cast<size_t>(n)] = std::move(v->_stack[static_cast<size_t>(v->_stackbase + n)]);
    }
    _vargsstack.clear();
    // Varargs are copied, not moved.
    for (SQInteger n = 0; n < v->ci->_vargs_size; n++) {
        _vargsstack.push_back(v->_vargsstack[static_cast<size_t>(v->ci->_vargs_base + n)]);
    }
    // The saved call info must not point at a generator; Resume sets it again.
    _ci._generator = nullptr;
    // Traps are kept relative to the frame so that they can be restored at another stack base.
    _etraps.clear();
    // _ci._etraps counts the traps this frame owns, the last ones on the VM's list. With 5 traps
    // and 2 owned, first is 3: traps 3 and 4 are saved and the list shrinks to 3.
    size_t first = v->_etraps.size() - static_cast<size_t>(_ci._etraps);
    for (size_t i = first; i < v->_etraps.size(); i++) {
        SQExceptionTrap t = v->_etraps[i];
        // Stack base 40 and trap base 45 save as 5.
        t._stackbase -= v->_stackbase;
        t._stacksize -= v->_stackbase;
        _etraps.push_back(t);
    }
    v->_etraps.resize(first);
    _state = eSuspended;
    return true;
}

bool SQGenerator::Resume(SQVM *v, SQInteger target) {
    if (_state == eDead) {
        v->Raise_Error("resuming dead generator");
        return false;
    }
    if (_state == eRunning) {
        v->Raise_Error("resuming active generator");
        return false;
    }
    SQInteger size = static_cast<SQInteger>(_stack.size());
    SQInteger prevtop = v->_top - v->_stackbase;
    SQInteger oldstackbase = v->_stackbase;
    // The new frame starts at the caller's top, above its live values.
    SQInteger newbase = v->_top;
    // Both room checks run before any state changes, so a failure leaves the generator suspended
    // and intact.
    if (!v->CheckFrameRoom(newbase + size)) return false;
    if (!v->RoomOnStack(newbase + std::max<SQInteger>(size, 256) + 16)) return false;
    v->PushCallInfo(_ci);
    v->_stackbase = newbase;
    v->ci->_target = target;
    v->ci->_generator = this;
    v->ci->_root = false;
    for (const SQExceptionTrap &t0 : _etraps) {
        SQExceptionTrap t = t0;
        // Rebased onto the new frame: a saved 5 with newbase 100 becomes 105.
        t._stackbase += newbase;
        t._stacksize += newbase;
        v->_etraps.push_back(t);
    }
    _etraps.clear();
    for (SQInteger n = 0; n < size; n++) {
        v->_stack[static_cast<size_t>(newbase + n)] = std::move(_stack[static_cast<size_t>(n)]);
    }
    _stack.clear();
    v->ci->_vargs_size = static_cast<SQInteger>(_vargsstack.size());
    // The saved varargs are appended at the end of the VM's list, so their base is the list's old
    // size.
    v->ci->_vargs_base = static_cast<SQInteger>(v->_vargsstack.size());
    for (const SQObjectPtr &o : _vargsstack) v->_vargsstack.push_back(o);
    _vargsstack.clear();
    v->_top = newbase + size;
    v->ci->_prevtop = prevtop;
    // Stored as the distance from the caller's base to the new one.
    v->ci->_prevstkbase = newbase - oldstackbase;
    _state = eRunning;
    // The debug hook hears the resumed call only when one is set.
    if (sq_type(v->_debughook) != OT_NULL) v->CallDebugHook('c');
    return true;
}
