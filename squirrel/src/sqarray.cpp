/*
 * Implements script arrays as collectable objects over a vector of object references, covering
 * creation, element access, iteration, cloning and growth. Get and Next read through weak
 * references, while Set, Clone and Extend copy stored values unchanged. Each growing call checks
 * HasRoomFor first and leaves the array untouched when kMaxSize would be passed. Remove and Resize
 * release spare capacity once it is mostly unused.
 */
#include "sqarray.h"

#include <algorithm>

SQArray *SQArray::Create(SQSharedState *ss, SQInteger nInitialSize) { return new SQArray(ss, nInitialSize); }

SQArray::SQArray(SQSharedState *ss, SQInteger nsize) : SQCollectable(ss) {
    // A negative size gives an empty array rather than being cast to a huge unsigned length.
    _values.resize(static_cast<size_t>(nsize < 0 ? 0 : nsize));
}

void SQArray::Release() { delete this; }

void SQArray::Finalize() { _values.clear(); }

void SQArray::Mark(SQGCMarker &marker) {
    for (const SQObjectPtr &o : _values) marker.MarkObject(o);
}

bool SQArray::Get(SQInteger nidx, SQObjectPtr &val) const {
    if (nidx >= 0 && nidx < Size()) {
        val = sqDerefWeak(_values[static_cast<size_t>(nidx)]);
        return true;
    }
    return false;
}

bool SQArray::Set(SQInteger nidx, const SQObjectPtr &val) {
    if (nidx >= 0 && nidx < Size()) {
        _values[static_cast<size_t>(nidx)] = val;
        return true;
    }
    return false;
}

SQInteger SQArray::Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) const {
    // Null starts at index 0. Each later call passes back the previous return value, idx + 1, and
    // -1 marks the end.
    SQInteger idx = sq_type(refpos) == OT_NULL ? 0 : sqToInteger(refpos);
    if (idx >= 0 && idx < Size()) {
        outkey = SQObjectPtr(idx);
        outval = sqDerefWeak(_values[static_cast<size_t>(idx)]);
        return idx + 1;
    }
    return -1;
}

SQArray *SQArray::Clone() const {
    SQArray *a = Create(_sharedstate, 0);
    a->_values = _values;
    return a;
}

bool SQArray::Append(const SQObject &o) {
    if (!HasRoomFor(1)) return false;
    _values.push_back(SQObjectPtr(o));
    return true;
}

bool SQArray::Extend(const SQArray *a) {
    if (!HasRoomFor(a->Size())) return false;
    // a may be this array: its first n elements are read by index, which stays valid as it grows.
    for (size_t i = 0, n = a->_values.size(); i < n; i++) _values.push_back(a->_values[i]);
    return true;
}

bool SQArray::Insert(SQInteger idx, const SQObject &val) {
    if (idx < 0 || idx > Size() || !HasRoomFor(1)) return false;
    _values.insert(_values.begin() + idx, SQObjectPtr(val));
    return true;
}

bool SQArray::Remove(SQInteger idx) {
    if (idx < 0 || idx >= Size()) return false;
    _values.erase(_values.begin() + idx);
    // Shrinks only when at most a quarter of capacity is used, e.g. 25 values in 100 slots, so
    // single removals rarely reallocate.
    if (_values.size() <= _values.capacity() / 4) _values.shrink_to_fit();
    return true;
}

bool SQArray::Resize(SQInteger size, const SQObjectPtr &fill) {
    if (size < 0) size = 0;
    if (size > kMaxSize) return false;
    _values.resize(static_cast<size_t>(size), fill);
    if (_values.size() <= _values.capacity() / 4) _values.shrink_to_fit();
    return true;
}
