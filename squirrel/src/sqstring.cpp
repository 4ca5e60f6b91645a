#include "sqstring.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include <xxh_x86dispatch.h>
// Again, inlined: the short-input path compiles into the caller.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "sqstate.h"

SQHash sqHashString(const SQChar *s, SQInteger len) {
    SQHash h = static_cast<SQHash>(len);
    SQHash step = (static_cast<SQHash>(len) >> 5) | 1;
    SQHash l = static_cast<SQHash>(len);
    SQInteger i = 0;
    while (l >= step) {
        // Characters are signed bytes widened to 16 bits (0xC3 contributes 0xFFC3).
        SQHash c = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(s[i])));
        h = h ^ ((h << 5) + (h >> 2) + c);
        i++;
        l -= step;
    }
    return h;
}

std::uint64_t sqHashSeed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return std::uint64_t(device()) << 32 | device();
    }();
    return seed;
}

SQHash sqInternHash(const SQChar *s, SQInteger len, std::uint64_t seed) {
    // Short inputs take no vector code: inlined they cost a few instructions. Long ones go through
    // the library's dispatch, which picks the widest vector unit of the machine (the same value).
    size_t n = static_cast<size_t>(len);
    std::uint64_t h = n <= XXH3_MIDSIZE_MAX ? XXH3_64bits_withSeed(s, n, seed) : XXH3_64bits_withSeed_dispatch(s, n, seed);
    return static_cast<SQHash>(h ^ (h >> 32)) & 0x1FFFFFFFu;
}

SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len) {
    if (len < 0) len = static_cast<SQInteger>(std::strlen(s));
    return ss->_stringtable->Add(s, len);
}

void SQString::Release() { _sharedstate->_stringtable->Remove(this); }

namespace {
// The offset of the first zero byte of s in [from, to), or to.
SQInteger NextZero(const SQChar *s, SQInteger from, SQInteger to) {
    const void *zero = std::memchr(s + from, 0, static_cast<size_t>(to - from));
    return zero ? static_cast<SQInteger>(static_cast<const SQChar *>(zero) - s) : to;
}
}  // namespace

SQInteger SQString::TextEnd(SQInteger from) {
    if (!_textknown) {
        SQInteger first = NextZero(_val, 0, _len);
        if (first < _len && !_sharedstate->_stringtable->KeepTextEnds(this, first)) {
            return from <= first ? first : NextZero(_val, from, _len);
        }
        _textknown = 1;
        _textshort = first < _len;
    }
    if (!_textshort) return _len;
    SQTextEnds &ends = _sharedstate->_stringtable->KeptTextEnds(this);
    return from <= ends.first ? ends.first : ends.After(_val, _len, from);
}

SQInteger SQTextEnds::After(const SQChar *s, SQInteger len, SQInteger at) {
    if (at >= from && at <= to) return to;
    if (at < from) {
        // Only the bytes up to the kept stretch are new: without a zero among them it starts earlier.
        SQInteger zero = NextZero(s, at, from);
        if (zero < from) to = zero;
    } else {
        to = NextZero(s, at, len);
    }
    from = at;
    return to;
}

SQInteger SQString::Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
    SQInteger idx = sq_type(refpos) == OT_NULL ? 0 : sqToInteger(refpos);
    if (idx >= 0 && idx < _len) {
        outkey = SQObjectPtr(idx);
        outval = SQObjectPtr(static_cast<SQInteger>(static_cast<signed char>(_val[idx])));
        return idx + 1;
    }
    return -1;
}

SQStringTable::SQStringTable(SQSharedState *ss) : _sharedstate(ss) { Grow(256); }

SQStringTable::~SQStringTable() {
    // Strings still alive at this point are owned by nobody any more.
    for (SQInteger i = 0; i < _numofslots; i++) {
        SQString *s = _strings[i];
        while (s) {
            SQString *next = s->_next;
            s->~SQString();
            std::free(s);
            s = next;
        }
    }
    std::free(_strings);
}

SQString *SQStringTable::Find(SQHash h, const SQChar *news, SQInteger len, SQString **&end) const {
    end = &_strings[h & static_cast<SQHash>(_numofslots - 1)];
    for (SQString *s = *end; s; s = *end) {
        if (s->_internhash == h && s->_len == len &&
            (len == 0 || std::memcmp(news, s->_val, static_cast<size_t>(len)) == 0)) {
            return s;
        }
        end = &s->_next;
    }
    return nullptr;
}

namespace {
// Bytes before the text; the block ends right after the text's terminating zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kStringHeader = offsetof(SQString, _val);
#pragma GCC diagnostic pop
static_assert(kStringHeader <= 48, "a string of 7 bytes fits a 64-byte allocator block");

size_t StringBlockSize(SQInteger len) {
    return std::max(sizeof(SQString), kStringHeader + static_cast<size_t>(len) + 1);
}
}  // namespace

SQString *SQStringTable::Allocate(SQInteger len) {
    void *mem = std::malloc(StringBlockSize(len));
    if (!mem) throw std::bad_alloc();
    SQString *t = new (mem) SQString();
    t->_sharedstate = _sharedstate;
    t->_val[len] = 0;
    t->_len = len;
    return t;
}

void SQStringTable::Link(SQString *t, SQHash h, SQString **end) {
    t->_internhash = h;
    t->_next = nullptr;
    *end = t;
    _slotused++;
    // Up to one string per slot: with many strings alive, a table twice as big (and growing as
    // often again) costs more in fresh memory and misses than the slightly longer chains save.
    if (_slotused > _numofslots) Grow(_numofslots * 2);
}

SQString *SQStringTable::Add(const SQChar *news, SQInteger len) {
    SQHash h = sqInternHash(news, len, _seed);
    SQString **end;
    if (SQString *found = Find(h, news, len, end)) return found;
    SQString *t = Allocate(len);
    if (len) std::memcpy(t->_val, news, static_cast<size_t>(len));
    Link(t, h, end);
    return t;
}

SQString *SQStringTable::Concat(const SQChar *a, SQInteger la, const SQChar *b, SQInteger lb) {
    SQString *t = Allocate(la + lb);
    if (la) std::memcpy(t->_val, a, static_cast<size_t>(la));
    if (lb) std::memcpy(t->_val + la, b, static_cast<size_t>(lb));
    SQHash h = sqInternHash(t->_val, t->_len, _seed);
    SQString **end;
    if (SQString *found = Find(h, t->_val, t->_len, end)) {
        t->~SQString();
        std::free(t);
        return found;
    }
    Link(t, h, end);
    return t;
}

void SQStringTable::Grow(SQInteger size) {
    // Grown in place: a big block is remapped rather than copied, and only the new part is fresh
    // memory. Each chain splits into its own slot and the one `old` above it, by the hash bit the
    // wider mask adds.
    SQInteger old = _numofslots;
    auto *grown = static_cast<SQString **>(std::realloc(_strings, static_cast<size_t>(size) * sizeof(SQString *)));
    if (!grown) throw std::bad_alloc();
    std::memset(grown + old, 0, static_cast<size_t>(size - old) * sizeof(SQString *));
    SQHash bit = static_cast<SQHash>(old);
    for (SQInteger i = 0; i < old; i++) {
        SQString **stay = &grown[i];
        SQString **moved = &grown[i + old];
        for (SQString *s = grown[i]; s; s = s->_next) {
            SQString **&tail = (s->_internhash & bit) ? moved : stay;
            *tail = s;
            tail = &s->_next;
        }
        *stay = nullptr;
        *moved = nullptr;
    }
    _strings = grown;
    _numofslots = size;
}

bool SQStringTable::KeepTextEnds(const SQString *s, SQInteger first) {
    try {
        _textends[s] = SQTextEnds{first, first, first};
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void SQStringTable::Remove(SQString *bs) {
    if (bs->_textshort) _textends.erase(bs);
    SQHash slot = bs->_internhash & static_cast<SQHash>(_numofslots - 1);
    SQString *prev = nullptr;
    for (SQString *s = _strings[slot]; s; s = s->_next) {
        if (s == bs) {
            if (prev) prev->_next = s->_next;
            else _strings[slot] = s->_next;
            _slotused--;
            s->~SQString();
            std::free(s);
            return;
        }
        prev = s;
    }
}
