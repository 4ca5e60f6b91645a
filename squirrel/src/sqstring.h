// Immutable interned string. Equal contents in one VM family give the same object, so string
// equality and table lookup compare identity. Embedded zero bytes are allowed; _val is always
// followed by a terminating zero for C callers.
#pragma once

#include "sqobject.h"

#include <cstdint>
#include <unordered_map>

// The reference's string hash (README "Strings"), all arithmetic in uint32. It samples long
// strings, so it only places strings in tables.
SQHash sqHashString(const SQChar *s, SQInteger len);

// The header is kept to 48 bytes (the first field fills the base's padding, the flags share the
// intern hash's word), so that a string of up to 7 bytes takes a 64-byte block of the allocator
// rather than an 80-byte one: with many strings alive, their fresh pages are most of the cost.
struct SQString : public SQRefCounted {
    SQInteger _len = 0;
    SQSharedState *_sharedstate = nullptr;
    SQString *_next = nullptr;  // chain of the string table bucket
    SQHash _hash = 0;            // the reference's sampled hash (once _hashknown): table slots and iteration order
    SQHash _internhash : 29 = 0;  // hash of every byte (its low 29 bits): the intern table's bucket
    SQHash _hashknown : 1 = 0;
    // Whether the string was looked at for zero bytes, and whether it holds one (the intern table then keeps
    // where they were found).
    SQHash _textknown : 1 = 0;
    SQHash _textshort : 1 = 0;
    SQChar _val[1];

    // The table hash, computed on first use: most strings that concatenation builds never
    // become a table key.
    SQHash Hash() {
        if (!_hashknown) {
            _hash = sqHashString(_val, _len);
            _hashknown = 1;
        }
        return _hash;
    }

    // Where the text C code reads from offset `from` (0.._len) ends: at the first zero byte at or after it, or
    // at _len. What was found is kept (the first zero byte, and the stretch free of them looked at last), so a
    // caller walking a long string by offsets does not measure it on every call.
    SQInteger TextEnd(SQInteger from);

    // Interned string of len bytes (len < 0: up to the terminating zero).
    static SQString *Create(SQSharedState *ss, const SQChar *s, SQInteger len = -1);
    void Release() override;
    // Iteration by index (foreach over a string): key = index, value = signed byte.
    SQInteger Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
};

// A number drawn once a process, for the hashes of what a file or a script picks (the intern table's, a
// loader's side tables): with it unknown, no one can choose many keys that share one bucket.
std::uint64_t sqHashSeed();

// Hash of every byte under a seed, for interning (strings with a shared prefix stay spread out); 29 bits.
SQHash sqInternHash(const SQChar *s, SQInteger len, std::uint64_t seed);

// Where a string's zero bytes were found: the first one, and the stretch [from, to) free of them that a
// caller looked in last, `to` being a zero byte or the string's end.
struct SQTextEnds {
    SQInteger first;
    SQInteger from, to;

    // The end of the text from `at` (first < at <= len) in s, kept for the next call.
    SQInteger After(const SQChar *s, SQInteger len, SQInteger at);
};

// Per-family intern table.
struct SQStringTable {
    explicit SQStringTable(SQSharedState *ss);
    ~SQStringTable();
    SQString *Add(const SQChar *s, SQInteger len);
    // The interned string of a followed by b. The bytes are copied once, straight into the new
    // string, which is dropped again when an equal one exists.
    SQString *Concat(const SQChar *a, SQInteger la, const SQChar *b, SQInteger lb);
    void Remove(SQString *s);
    // Keeps, while s lives, where the first zero byte of a string holding one stands; false when it could not
    // be kept.
    bool KeepTextEnds(const SQString *s, SQInteger first);
    SQTextEnds &KeptTextEnds(const SQString *s) { return _textends.at(s); }

private:
    // The string equal to s, or null with end at the chain's last link, where a new one goes.
    SQString *Find(SQHash h, const SQChar *s, SQInteger len, SQString **&end) const;
    // A string of len bytes (contents and hash still to be filled in), not yet linked.
    SQString *Allocate(SQInteger len);
    // Puts t at the end of its chain, which so runs from the oldest string: strings mostly die in
    // the order they were made (an array of them released), and the one leaving is then found
    // at the head instead of behind every newer one.
    void Link(SQString *t, SQHash h, SQString **end);
    // Doubles the table (size: twice the current one; the first call sets it up).
    void Grow(SQInteger size);
    SQSharedState *_sharedstate;
    const std::uint64_t _seed = sqHashSeed();
    SQString **_strings = nullptr;
    SQInteger _numofslots = 0;
    SQInteger _slotused = 0;
    std::unordered_map<const SQString *, SQTextEnds> _textends;
};
