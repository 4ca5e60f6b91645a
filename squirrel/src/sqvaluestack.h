// The value stack of a thread. It starts small and moves to a larger block as calls go deeper, so
// that thousands of idle threads cost little. A move invalidates every reference and pointer into
// the stack: code that may call, push or grow holds indexes (or copies) across it, never cells.
#pragma once

#include <cstdlib>
#include <new>

#include "sqobject.h"

class SQValueStack {
public:
    // Deepest stack a script can use; beyond it a call fails with "stack overflow".
    static constexpr SQInteger kScriptLimit = 1 << 20;
    // Room above the script limit for the registers of the last frame and native pushes.
    static constexpr SQInteger kCapacity = kScriptLimit + (1 << 16);

    SQValueStack() = default;
    SQValueStack(const SQValueStack &) = delete;
    SQValueStack &operator=(const SQValueStack &) = delete;
    ~SQValueStack() {
        Clear();
        std::free(_cells);
    }

    // Makes cells [0, n) exist, moving the cells to a block at least twice as large when they do
    // not fit; false (nothing changed) when n is beyond the capacity or memory runs out.
    bool Grow(SQInteger n) {
        if (n <= _size) return true;
        if (n > kCapacity) return false;
        SQInteger size = _size * 2;
        if (size < n) size = n;
        if (size > kCapacity) size = kCapacity;
        return MoveTo(size);
    }
    void Clear() {
        for (SQInteger i = _size; i > 0; i--) _cells[i - 1].~SQObjectPtr();
        _size = 0;
    }

    SQObjectPtr &operator[](size_t i) { return _cells[i]; }
    const SQObjectPtr &operator[](size_t i) const { return _cells[i]; }
    size_t size() const { return static_cast<size_t>(_size); }
    SQObjectPtr *data() { return _cells; }
    SQObjectPtr *begin() { return _cells; }
    SQObjectPtr *end() { return _cells + _size; }
    const SQObjectPtr *begin() const { return _cells; }
    const SQObjectPtr *end() const { return _cells + _size; }

private:
    // Moves the cells into a new block of size cells (size >= _size).
    bool MoveTo(SQInteger size) {
        auto *cells = static_cast<SQObjectPtr *>(std::malloc(sizeof(SQObjectPtr) * static_cast<size_t>(size)));
        if (!cells) return false;
        for (SQInteger i = 0; i < _size; i++) new (&cells[i]) SQObjectPtr(std::move(_cells[i]));
        for (SQInteger i = _size; i < size; i++) new (&cells[i]) SQObjectPtr();
        Clear();
        std::free(_cells);
        _cells = cells;
        _size = size;
        return true;
    }

    SQObjectPtr *_cells = nullptr;
    SQInteger _size = 0;
};
