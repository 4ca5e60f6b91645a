// Hash table with the reference's exact node layout: N nodes (power of two, at least 4), chained
// through `next`, a free cursor that only moves down, rehash when the cursor reaches node 0.
// Iteration visits nodes 0..N-1, so the order scripts see is the reference's.
#pragma once

#include "sqobject.h"
#include "sqstring.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    // Takes nodes, an array of size nodes all empty, for its own.
    void TakeNodes(_HashNode *nodes, SQInteger size);
    // The size a rehash gives the table; 0 when it keeps its nodes.
    SQInteger RehashSize(bool force) const;
    // Where the free cursor goes once taken holds a key: the first free node from the cursor down, or null.
    _HashNode *FreeNodeAfter(const _HashNode *taken) const;
    // Places a key (of that hash) the table does not hold. Chains finds a node's predecessor in its chain and hears of
    // every link made: NewSlot walks the chain, a filler keeps them.
    template <class Chains> void Insert(const SQObjectPtr &key, const SQObjectPtr &val, SQHash hash, Chains &chains);
    // Insert's rare end, when the key takes the last free node: the table is renewed with the key in it.
    template <class Chains>
    void InsertRenewing(const SQObjectPtr &key, const SQObjectPtr &val, _HashNode *mp, Chains &chains);
    // Puts key in its main position mp, or links it (or mp's occupant) into the free node at the cursor; gives
    // the key's node. The cursor stays.
    template <class Chains> _HashNode *Place(const SQObjectPtr &key, _HashNode *mp, Chains &chains);
    template <class Chains> void Rehash(bool force, Chains &chains);
    // A new node array of size nodes, with the chains' records for it: all a renewal allocates, before it starts.
    template <class Chains> std::unique_ptr<_HashNode[]> RenewalOf(SQInteger size, Chains &chains);
    // Places every key again in nodes (size of them), which the table takes: nothing in it allocates.
    template <class Chains> void Renew(std::unique_ptr<_HashNode[]> nodes, SQInteger size, Chains &chains);
};

// Adds many slots to one table, leaving its nodes exactly as NewSlot one after another would, in time that
// grows with the slots alone however their keys' hashes collide (keys from a file a stranger made), a key
// given again as much as a new one. It walks the chains as NewSlot does while the walks stay short, as they
// do in nearly every table; past a few nodes a slot, it keeps where each key is and each node's predecessor
// in its chain instead of walking for them. Memory running out in a slot leaves the table as it was before
// that slot. Nothing else may change the table while a filler works on it.
class SQTableFiller {
public:
    explicit SQTableFiller(SQTable &table) : _into(table) {}
    // As NewSlot: a key the table holds already takes the new value.
    void NewSlot(const SQObjectPtr &key, const SQObjectPtr &val);
    // The chain nodes walked so far: the work the walking costs, which a test can weigh.
    size_t Walked() const { return _walked; }

    // What SQTable::Insert asks of its chains.
    SQTable::_HashNode *Predecessor(SQTable::_HashNode *node, SQTable::_HashNode *head);
    void Moved(SQTable::_HashNode *from, SQTable::_HashNode *to, SQTable::_HashNode *before);
    void Linked(SQTable::_HashNode *after, SQTable::_HashNode *node);
    void Placed(SQTable::_HashNode *node);
    // Room for the records of a new node array of size nodes, made before the table changes.
    void Reserve(SQInteger size);
    // The table takes that array, its keys to be placed again.
    void Renewed();
    SQTable::_HashNode *Find(const SQObject &key);

private:
    struct Records {
        // Each node's predecessor in its chain.
        std::vector<SQTable::_HashNode *> before;
        // Each key's node, by open addressing under a seeded hash (keys a file picks cannot crowd one slot),
        // twice as many slots as nodes.
        std::vector<SQTable::_HashNode *> where;
    };
    // Empty records for a table of size nodes.
    static Records RecordsFor(SQInteger size);
    size_t IndexOf(const SQTable::_HashNode *node) const { return static_cast<size_t>(node - _into._nodes); }
    // The slot of the records' where that holds node, or the free one where a key goes.
    size_t SlotOf(const SQObject &key, const SQTable::_HashNode *node) const;
    // The nodes walked so far may pass this many a slot (and a start) before records are kept.
    bool OverBudget() const { return _walked > 8 * _slots + 256; }
    // From walking to keeping: every key's node and every node's predecessor, read off the table.
    void Keep();

    SQTable &_into;
    size_t _slots = 0;
    size_t _walked = 0;
    bool _keeping = false;
    // A slot removed from a chain leaves its node linked (as the reference leaves it), and such a node can
    // be taken as free while still linked, so that one node then has two predecessors. Until the next
    // rehash makes new chains, predecessors are found by walking, as NewSlot finds them; only a table that
    // had slots removed starts so, and the walks end with the table's first rehash.
    bool _tangled = false;
    Records _records;
    // Made by Reserve when the new node array's chains are to be kept, taken by Renewed.
    std::optional<Records> _next;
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

