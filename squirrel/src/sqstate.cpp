/*
 * Keeps the state every thread of a VM shares. Init builds the string table, the metamethod name
 * map and the empty host-reference, registry, constant and default-delegate tables, and the
 * destructor and FinalizeAll take these down again. Collectable objects form a doubly linked list
 * headed by _gc_chain. CollectGarbage walks that list to mark from the roots and finalize what
 * stays unmarked, and FinalizeAll walks it to finalize everything. Host references are counted per
 * object in _refs_table, the last index error is kept for later reporting, and one scratch buffer
 * grows and shrinks on request.
 */
#include "sqstate.h"

#include <cstdlib>

#include "sqinternal.h"
#include "sqsave.h"

// Init gives the name at position i the index i, so this order decides each metamethod's index.
static const SQChar *const kMetaMethodNames[MT_LAST] = {
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof",
    "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited",
};

SQSharedState::SQSharedState() = default;

void SQSharedState::Init() {
    _stringtable = new SQStringTable(this);
    _metamethodsmap = SQTable::Create(this, MT_LAST - 1);
    for (SQInteger i = 0; i < MT_LAST; i++) {
        SQObjectPtr name(SQString::Create(this, kMetaMethodNames[i], -1));
        _metamethods.push_back(name);
        _table(_metamethodsmap)->NewSlot(name, SQObjectPtr(i));
    }
    _refs_table = SQTable::Create(this, 0);
    _registry = SQTable::Create(this, 0);
    _consts = SQTable::Create(this, 0);
    _constructoridx = SQString::Create(this, "constructor", -1);
    _notenoughmemory = SQString::Create(this, "not enough memory", -1);
    SQObjectPtr *delegates[] = {&_table_default_delegate,     &_array_default_delegate,    &_string_default_delegate,
                                &_number_default_delegate,    &_generator_default_delegate, &_closure_default_delegate,
                                &_thread_default_delegate,    &_class_default_delegate,    &_instance_default_delegate,
                                &_weakref_default_delegate};
    for (SQObjectPtr *d : delegates) *d = SQTable::Create(this, 0);
}

SQSharedState::~SQSharedState() {
    // The index error and the cached strings are dropped before the string table is deleted.
    ForgetIndexError();
    _constructoridx.Null();
    _notenoughmemory.Null();
    _metamethods.clear();
    delete _stringtable;
    std::free(_scratchpad);
}

void SQSharedState::RememberIndexError(const SQObjectPtr &message, const SQObject &key, const SQObject &self) {
    _idxerror_message = message;
    // Only a string key is kept; a key of any other type is stored as null.
    _idxerror_key = sq_type(key) == OT_STRING ? SQObjectPtr(key) : SQObjectPtr();
    // Holding the object itself would keep it alive past the script's last reference.
    if (ISREFCOUNTED(sq_type(self))) _idxerror_self = SQObjectPtr(_refcounted(self)->GetWeakRef(sq_type(self)));
    else _idxerror_self = self;
}

void SQSharedState::ForgetIndexError() {
    _idxerror_message.Null();
    _idxerror_key.Null();
    _idxerror_self.Null();
}

void SQSharedState::AddToChain(SQCollectable *c) {
    // c goes in at the head; a null _prev marks the head.
    c->_prev = nullptr;
    c->_next = _gc_chain;
    if (_gc_chain) _gc_chain->_prev = c;
    _gc_chain = c;
}

void SQSharedState::RemoveFromChain(SQCollectable *c) {
    // A node with no _prev is unlinked as the head only if it is the head. One already off the
    // chain (both links null) is left as it is, so removing it twice changes nothing.
    if (c->_prev) c->_prev->_next = c->_next;
    else if (_gc_chain == c) _gc_chain = c->_next;
    if (c->_next) c->_next->_prev = c->_prev;
    c->_next = c->_prev = nullptr;
}

SQInteger SQSharedState::GetMetaMethodIdxByName(const SQObjectPtr &name) {
    // -1 for a name that is not a string or is no metamethod; otherwise the index Init stored.
    if (sq_type(name) != OT_STRING) return -1;
    SQObjectPtr ret;
    if (_table(_metamethodsmap)->Get(name, ret)) return _integer(ret);
    return -1;
}

SQChar *SQSharedState::GetScratchPad(SQInteger size) {
    if (size > 0 && size > _scratchpadsize) {
        // Growth takes half again as much: a request for 1000 bytes allocates 1500, and later
        // requests up to 1500 reuse it. If the allocation fails, null is returned and the old
        // buffer and size stay.
        SQInteger newsize = size + (size >> 1);
        SQChar *p = static_cast<SQChar *>(std::realloc(_scratchpad, static_cast<size_t>(newsize)));
        if (!p) return nullptr;
        _scratchpad = p;
        _scratchpadsize = newsize;
    } else if (size > 0 && size < (_scratchpadsize >> 5) && _scratchpadsize > 1024) {
        SQInteger newsize = _scratchpadsize >> 1;
        SQChar *p = static_cast<SQChar *>(std::realloc(_scratchpad, static_cast<size_t>(newsize)));
        if (p) {
            _scratchpad = p;
            _scratchpadsize = newsize;
        }
    }
    return _scratchpad;
}

void SQSharedState::AddRef(SQObject &obj) {
    if (!ISREFCOUNTED(sq_type(obj))) return;
    SQObjectPtr key(obj), count;
    // The first addref stores 1; each further one adds one.
    SQInteger n = _table(_refs_table)->Get(key, count) ? _integer(count) : 0;
    _table(_refs_table)->NewSlot(key, SQObjectPtr(n + 1));
}

bool SQSharedState::ReleaseRef(SQObject &obj) {
    // True means no host reference remains: the value is not refcounted, it was never added, or
    // this was its last reference, whose entry is then removed.
    if (!ISREFCOUNTED(sq_type(obj))) return true;
    SQObjectPtr key(obj), count;
    if (!_table(_refs_table)->Get(key, count)) return true;
    if (_integer(count) <= 1) {
        _table(_refs_table)->Remove(key);
        return true;
    }
    _table(_refs_table)->Set(key, SQObjectPtr(_integer(count) - 1));
    return false;
}

static SQInteger FinalizeObjects(std::vector<SQCollectable *> &objs) {
    // Keep every object alive while the group drops its references, then let them go.
    for (SQCollectable *c : objs) c->_uiRef++;
    for (SQCollectable *c : objs) c->Finalize();
    for (SQCollectable *c : objs) {
        // The group's own extra count is undone. Release is called on an object whose count falls
        // to zero here, because nothing else held it.
        if (--c->_uiRef == 0) c->Release();
    }
    // The count includes the objects that something else still holds and that therefore stay
    // alive.
    return static_cast<SQInteger>(objs.size());
}

SQInteger SQSharedState::CollectGarbage(SQVM *) {
    // Every mark is cleared first, so only what this pass reaches counts as live.
    for (SQCollectable *c = _gc_chain; c; c = c->_next) c->_marked = false;
    SQGCMarker marker;
    marker.MarkObject(_root_vm);
    marker.MarkObject(_refs_table);
    marker.MarkObject(_registry);
    marker.MarkObject(_consts);
    marker.MarkObject(_metamethodsmap);
    // Objects held only by a host root, such as a state reader's images, survive the collection.
    for (SQGCRoots *roots : _hostroots) roots->MarkRoots(marker);
    const SQObjectPtr *delegates[] = {&_table_default_delegate,     &_array_default_delegate,    &_string_default_delegate,
                                      &_number_default_delegate,    &_generator_default_delegate, &_closure_default_delegate,
                                      &_thread_default_delegate,    &_class_default_delegate,    &_instance_default_delegate,
                                      &_weakref_default_delegate};
    for (const SQObjectPtr *d : delegates) marker.MarkObject(*d);
    marker.Drain();
    std::vector<SQCollectable *> dead;
    for (SQCollectable *c = _gc_chain; c; c = c->_next) {
        // A count of zero means the object is already queued to be freed.
        if (!c->_marked && c->_uiRef > 0) dead.push_back(c);
    }
    // Marks are cleared again, so the flags read false between collections.
    for (SQCollectable *c = _gc_chain; c; c = c->_next) c->_marked = false;
    return FinalizeObjects(dead);
}

void SQSharedState::FinalizeAll() {
    std::vector<SQCollectable *> all;
    // The chain is copied into a vector first, because finalizing and releasing may change the
    // chain while the group is being walked.
    for (SQCollectable *c = _gc_chain; c; c = c->_next) all.push_back(c);
    FinalizeObjects(all);
    ForgetIndexError();
    _refs_table.Null();
    _registry.Null();
    _consts.Null();
    _metamethodsmap.Null();
    SQObjectPtr *delegates[] = {&_table_default_delegate,     &_array_default_delegate,    &_string_default_delegate,
                                &_number_default_delegate,    &_generator_default_delegate, &_closure_default_delegate,
                                &_thread_default_delegate,    &_class_default_delegate,    &_instance_default_delegate,
                                &_weakref_default_delegate};
    for (SQObjectPtr *d : delegates) d->Null();
    _root_vm.Null();
    // Objects made while finalizing (release hooks) are finalized and freed in further rounds.
    // What a round cannot free is held from outside the state: it is unlinked and left to its
    // holder (or to the leak checker).
    while (_gc_chain) {
        std::vector<SQCollectable *> rest;
        for (SQCollectable *c = _gc_chain; c; c = c->_next) rest.push_back(c);
        FinalizeObjects(rest);
        std::vector<SQCollectable *> held;
        for (SQCollectable *c = _gc_chain; c; c = c->_next) held.push_back(c);
        // A round that freed anything runs again for what finalizing made. When a round frees
        // nothing, what remains is held from outside: it is unlinked, which empties the chain and
        // ends the loop.
        if (held.size() < rest.size()) continue;
        for (SQCollectable *c : held) RemoveFromChain(c);
        for (SQCollectable *c : held) c->_sharedstate = nullptr;
    }
}
