// Hash table with the reference's exact node layout: N nodes (power of two, at least 4), chained
// through `next`, a free cursor that only moves down, rehash when the cursor reaches node 0.
// Iteration visits nodes 0..N-1, so the order scripts see is the reference's.
#pragma once

#include "sqobject.h"
#include "sqstring.h"

#include <cstdint>
#include <vector>

// Hash of a key as the table uses it (README "Tables").
inline SQHash sqHashKey(const SQObject &key) {
    switch (key._type) {
    case OT_STRING: return key._unVal.pString->Hash();
    case OT_INTEGER:
    case OT_BOOL: return static_cast<SQHash>(key._unVal.nInteger);
    case OT_FLOAT: return static_cast<SQHash>(sqFloatToInteger(key._unVal.fFloat));
    default: return static_cast<SQHash>(static_cast<std::uintptr_t>(key._unVal.raw) >> 3);
    }
}

struct SQTable : public SQDelegable {
    struct _HashNode {
        SQObjectPtr val;
        SQObjectPtr key;
        _HashNode *next = nullptr;
    };
    _HashNode *_firstfree = nullptr;
    _HashNode *_nodes = nullptr;
    SQInteger _numofnodes = 0;
    SQInteger _usednodes = 0;

    // New table sized for nInitialSize slots (4 nodes, doubled while the hint exceeds them).
    static SQTable *Create(SQSharedState *ss, SQInteger nInitialSize);
    SQTable(SQSharedState *ss, SQInteger nInitialSize);
    ~SQTable() override;
    void Release() override;
    void Finalize() override;
    void Mark(SQGCMarker &marker) override;

    SQTable *Clone();
    // Own slot lookup; the value is returned as stored (weak references not read through).
    bool Get(const SQObjectPtr &key, SQObjectPtr &val) const;
    // Assigns an existing slot only.
    bool Set(const SQObjectPtr &key, const SQObjectPtr &val);
    // Creates or overwrites the slot; returns true when the key was new.
    bool NewSlot(const SQObjectPtr &key, const SQObjectPtr &val);
    void Remove(const SQObjectPtr &key);
    void Clear();
    // Next occupied node at or after the iterator index; returns the new iterator (index + 1)
    // or -1 at the end. Weak references among values are read through.
    SQInteger Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) const;
    SQInteger CountUsed() const { return _usednodes; }

    _HashNode *_Get(const SQObject &key, SQHash hash) const {
        _HashNode *n = &_nodes[hash & (_numofnodes - 1)];
        do {
            if (sqRawEqual(n->key, key)) return n;
        } while ((n = n->next) != nullptr);
        return nullptr;
    }

private:
    friend class SQTableFiller;
    void AllocNodes(SQInteger nSize);
    // Places a key (of that hash) the table does not hold. Chains finds a node's predecessor in its chain and hears of
    // every link made: NewSlot walks the chain, a filler keeps them.
    template <class Chains> void Insert(const SQObjectPtr &key, const SQObjectPtr &val, SQHash hash, Chains &chains);
    template <class Chains> void Rehash(bool force, Chains &chains);
};

// Adds many slots to one table, leaving its nodes exactly as NewSlot one after another would, in time that
// grows with the slots alone however their keys' hashes collide (keys from a file a stranger made). It walks
// the chains as NewSlot does while the walks stay short, as they do in nearly every table; past a few nodes
// a slot, it keeps where each key is and each node's predecessor in its chain instead of walking for them.
// Nothing else may change the table while a filler works on it.
class SQTableFiller {
public:
    explicit SQTableFiller(SQTable &table) : _into(table) {}
    // As NewSlot: a key the table holds already takes the new value.
    void NewSlot(const SQObjectPtr &key, const SQObjectPtr &val);

    // What SQTable::Insert asks of its chains.
    SQTable::_HashNode *Predecessor(SQTable::_HashNode *node, SQTable::_HashNode *head);
    void Moved(SQTable::_HashNode *from, SQTable::_HashNode *to, SQTable::_HashNode *before);
    void Linked(SQTable::_HashNode *after, SQTable::_HashNode *node);
    void Placed(SQTable::_HashNode *node);
    // The table takes a new node array of size nodes, its keys to be placed again.
    void Renewed(SQInteger size);
    SQTable::_HashNode *Find(const SQObject &key);

private:
    size_t IndexOf(const SQTable::_HashNode *node) const { return static_cast<size_t>(node - _into._nodes); }
    // The slot of _where that holds node, or the free one where a key goes.
    size_t SlotOf(const SQObject &key, const SQTable::_HashNode *node) const;
    // Room in _before and _where for a table of size nodes, made before the table changes: no step of
    // the filling allocates, so memory running out leaves the table as it was.
    void Prepare(SQInteger size);
    // The nodes walked so far may pass this many a slot (and a start) before records are kept.
    bool OverBudget() const { return _walked > 8 * _added + 256; }
    // From walking to keeping: every key's node and every node's predecessor, read off the table.
    void Keep();

    SQTable &_into;
    size_t _added = 0;
    size_t _walked = 0;
    bool _keeping = false;
    // A slot removed from a chain leaves its node linked (as the reference leaves it), and such a node can
    // be taken as free while still linked, so that one node then has two predecessors. Until the next
    // rehash makes new chains, predecessors are found by walking, as NewSlot finds them; only a table that
    // had slots removed starts so, and the walks end with the table's first rehash.
    bool _tangled = false;
    std::vector<SQTable::_HashNode *> _before;
    // Each key's node, by open addressing under a seeded hash (keys a file picks cannot crowd one slot),
    // twice as many slots as nodes.
    std::vector<SQTable::_HashNode *> _where;
    const std::uint64_t _seed = sqHashSeed();
};

// Inline: these are the lookups of globals, members and methods.
inline bool SQTable::Get(const SQObjectPtr &key, SQObjectPtr &val) const {
    if (sq_type(key) == OT_NULL) return false;
    _HashNode *n = _Get(key, sqHashKey(key));
    if (n) {
        val = n->val;
        return true;
    }
    return false;
}

inline bool SQTable::Set(const SQObjectPtr &key, const SQObjectPtr &val) {
    _HashNode *n = _Get(key, sqHashKey(key));
    if (n) {
        n->val = val;
        return true;
    }
    return false;
}

