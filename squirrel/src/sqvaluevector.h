// The elements of an array: a growable block of values, used like a std::vector.
//
// It grows with realloc. A value is a type code and a payload with no pointer into itself, so its
// bytes can move; the allocator then remaps a large block instead of copying it, and an array
// grown by appends touches only its new part of fresh memory, where a vector touches a whole new
// block at each doubling (fresh pages were the largest cost of a script keeping many values).
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "sqobject.h"

class SQValueVector {
public:
    SQValueVector() = default;
    SQValueVector(const SQValueVector &o) { CopyFrom(o); }
    SQValueVector(SQValueVector &&o) noexcept { Take(o); }
    SQValueVector &operator=(const SQValueVector &o) {
        if (this != &o) {
            SQValueVector copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    // The old elements are released after the new ones are in place.
    SQValueVector &operator=(SQValueVector &&o) noexcept {
        if (this != &o) {
            SQValueVector old(std::move(*this));
            Take(o);
        }
        return *this;
    }
    ~SQValueVector() {
        Destroy(_cells, _size);
        std::free(_cells);
    }

    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }
    SQObjectPtr &operator[](size_t i) { return _cells[i]; }
    const SQObjectPtr &operator[](size_t i) const { return _cells[i]; }
    SQObjectPtr *begin() { return _cells; }
    SQObjectPtr *end() { return _cells + _size; }
    const SQObjectPtr *begin() const { return _cells; }
    const SQObjectPtr *end() const { return _cells + _size; }
    SQObjectPtr &back() { return _cells[_size - 1]; }

    void push_back(const SQObjectPtr &o) { push_back(SQObjectPtr(o)); }
    void push_back(SQObjectPtr &&o) {
        SQObjectPtr keep(std::move(o));  // o may be an element of this block
        if (_size == _capacity) Relocate(Grown(_size + 1));
        new (&_cells[_size++]) SQObjectPtr(std::move(keep));
    }
    void pop_back() {
        SQObjectPtr last(std::move(_cells[_size - 1]));
        _cells[--_size].~SQObjectPtr();
    }
    SQObjectPtr *insert(SQObjectPtr *pos, const SQObjectPtr &o) {
        size_t at = static_cast<size_t>(pos - _cells);
        SQObjectPtr keep(o);
        if (_size == _capacity) Relocate(Grown(_size + 1));
        std::memmove(static_cast<void *>(_cells + at + 1), _cells + at, (_size - at) * sizeof(SQObjectPtr));
        new (&_cells[at]) SQObjectPtr(std::move(keep));
        _size++;
        return _cells + at;
    }
    // The removed value is released once the block is consistent again.
    SQObjectPtr *erase(SQObjectPtr *pos) {
        size_t at = static_cast<size_t>(pos - _cells);
        SQObjectPtr removed(std::move(_cells[at]));
        _cells[at].~SQObjectPtr();
        std::memmove(static_cast<void *>(_cells + at), _cells + at + 1, (_size - at - 1) * sizeof(SQObjectPtr));
        _size--;
        return _cells + at;
    }
    void resize(size_t n, const SQObjectPtr &fill = SQObjectPtr()) {
        if (n < _size) {
            size_t old = _size;
            _size = n;
            Destroy(_cells + n, old - n);
            return;
        }
        if (n > _capacity) {
            SQObjectPtr keep(fill);
            Relocate(n > _capacity * 2 ? n : _capacity * 2);
            Fill(n, keep);
            return;
        }
        Fill(n, fill);
    }
    void reserve(size_t n) {
        if (n > _capacity) Relocate(n);
    }
    void shrink_to_fit() {
        if (_capacity > _size) Relocate(_size);
    }
    void clear() {
        SQValueVector old(std::move(*this));
    }

private:
    size_t Grown(size_t need) const {
        size_t n = _capacity * 2;
        return n < need ? need : n;
    }
    // Moves the elements into a block of n cells (n >= _size).
    void Relocate(size_t n) {
        if (n == 0) {
            std::free(_cells);
            _cells = nullptr;
            _capacity = 0;
            return;
        }
        void *cells = std::realloc(static_cast<void *>(_cells), n * sizeof(SQObjectPtr));
        if (!cells) throw std::bad_alloc();
        _cells = static_cast<SQObjectPtr *>(cells);
        _capacity = n;
    }
    void Fill(size_t n, const SQObjectPtr &fill) {
        for (; _size < n; _size++) new (&_cells[_size]) SQObjectPtr(fill);
    }
    static void Destroy(SQObjectPtr *cells, size_t n) {
        for (size_t i = 0; i < n; i++) cells[i].~SQObjectPtr();
    }
    void CopyFrom(const SQValueVector &o) {
        if (o._size == 0) return;
        Relocate(o._size);
        for (const SQObjectPtr &v : o) new (&_cells[_size++]) SQObjectPtr(v);
    }
    void Take(SQValueVector &o) {
        _cells = std::exchange(o._cells, nullptr);
        _size = std::exchange(o._size, 0);
        _capacity = std::exchange(o._capacity, 0);
    }

    SQObjectPtr *_cells = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};
