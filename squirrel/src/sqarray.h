// Growable vector of values.
#pragma once

#include "sqobject.h"
#include "sqvaluevector.h"

struct SQArray : public SQCollectable {
    SQValueVector _values;

    static SQArray *Create(SQSharedState *ss, SQInteger nInitialSize);
    SQArray(SQSharedState *ss, SQInteger nsize);
    void Release() override;
    void Finalize() override;
    void Mark(SQGCMarker &marker) override;

    SQInteger Size() const { return static_cast<SQInteger>(_values.size()); }
    // Element read (weak references read through); false when out of range.
    bool Get(SQInteger nidx, SQObjectPtr &val) const;
    bool Set(SQInteger nidx, const SQObjectPtr &val);
    SQInteger Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) const;
    SQArray *Clone() const;
    // Every way an array grows keeps it within kMaxSize elements: false (nothing changed) past it,
    // which the callers raise as "not enough memory".
    [[nodiscard]] bool Append(const SQObject &o);
    [[nodiscard]] bool Extend(const SQArray *a);
    SQObjectPtr &Top() { return _values.back(); }
    void Pop() { _values.pop_back(); }
    // False when idx is outside [0, Size()] or the array is full (HasRoomFor tells which).
    bool Insert(SQInteger idx, const SQObject &val);
    bool Remove(SQInteger idx);
    bool Resize(SQInteger size, const SQObjectPtr &fill = SQObjectPtr());
    bool HasRoomFor(SQInteger more) const { return more <= kMaxSize - Size(); }
    // Largest array (1 GiB of values); more is "not enough memory".
    static constexpr SQInteger kMaxSize = 1 << 26;
};
