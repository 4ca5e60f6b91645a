// Hash table with the reference's exact node layout: N nodes (power of two, at least 4), chained
// through `next`, a free cursor that only moves down, rehash when the cursor reaches node 0.
// Iteration visits nodes 0..N-1, so the order scripts see is the reference's.
#pragma once

#include "sqobject.h"
#include "sqstring.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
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
    // Places a key the table does not hold. Chains finds a node's predecessor in its chain and hears of
    // every link made: NewSlot walks the chain, a filler keeps them.
    template <class Chains> void Insert(const SQObjectPtr &key, const SQObjectPtr &val, Chains &chains);
    template <class Chains> void Rehash(bool force, Chains &chains);
};

// Adds many slots to one table, leaving its nodes exactly as NewSlot one after another would, in time that
// grows with the slots alone however their keys' hashes collide: it keeps where each key is and each node's
// predecessor in its chain, where NewSlot walks the chain for both. For keys from a file a stranger made.
// Nothing else may change the table while a filler works on it.
class SQTableFiller {
public:
    explicit SQTableFiller(SQTable &table);
    // As NewSlot: a key the table holds already takes the new value.
    void NewSlot(const SQObjectPtr &key, const SQObjectPtr &val);

    // What SQTable::Insert asks of its chains.
    SQTable::_HashNode *Predecessor(SQTable::_HashNode *node, SQTable::_HashNode *head);
    void Moved(SQTable::_HashNode *from, SQTable::_HashNode *to, SQTable::_HashNode *before);
    void Linked(SQTable::_HashNode *after, SQTable::_HashNode *node);
    void Placed(SQTable::_HashNode *node);
    void Renewed();
    SQTable::_HashNode *Find(const SQObject &key);

private:
    struct KeyHash {
        std::uint64_t seed;
        size_t operator()(const std::pair<SQRawObjectVal, SQObjectType> &key) const;
    };
    static std::pair<SQRawObjectVal, SQObjectType> Identity(const SQObject &key) { return {key._unVal.raw, key._type}; }
    size_t IndexOf(const SQTable::_HashNode *node) const { return static_cast<size_t>(node - _into._nodes); }

    SQTable &_into;
    // A slot removed from a chain leaves its node linked (as the reference leaves it), and such a node can
    // be taken as free while still linked, so that one node then has two predecessors. Until the next
    // rehash makes new chains, predecessors are found by walking, as NewSlot finds them; only a table that
    // had slots removed starts so, and the walks end with the table's first rehash.
    bool _tangled = false;
    std::vector<SQTable::_HashNode *> _before;
    std::unordered_map<std::pair<SQRawObjectVal, SQObjectType>, SQTable::_HashNode *, KeyHash> _where;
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

