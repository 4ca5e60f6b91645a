#include "sqtable.h"

#include "sqstate.h"

SQTable *SQTable::Create(SQSharedState *ss, SQInteger nInitialSize) { return new SQTable(ss, nInitialSize); }

SQTable::SQTable(SQSharedState *ss, SQInteger nInitialSize) : SQDelegable(ss) {
    SQInteger pow2size = 4;
    // A size hint only: past a million slots the table grows as it fills.
    while (nInitialSize > pow2size && pow2size < (1 << 20)) pow2size <<= 1;
    TakeNodes(new _HashNode[static_cast<size_t>(pow2size)], pow2size);
}

SQTable::~SQTable() {
    SetDelegate(nullptr);
    delete[] _nodes;
}

void SQTable::TakeNodes(_HashNode *nodes, SQInteger size) {
    _nodes = nodes;
    _numofnodes = size;
    _firstfree = &_nodes[_numofnodes - 1];
    _usednodes = 0;
}

void SQTable::Release() { delete this; }

void SQTable::Finalize() {
    // Drop every value (keys too: an object key can close a cycle).
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
    }
    SetDelegate(nullptr);
}

void SQTable::Mark(SQGCMarker &marker) {
    if (_delegate) marker.MarkCollectable(_delegate);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        marker.MarkObject(_nodes[i].key);
        marker.MarkObject(_nodes[i].val);
    }
}

SQTable *SQTable::Clone() {
    SQTable *nt = Create(_sharedstate, _numofnodes);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        if (sq_type(_nodes[i].key) != OT_NULL) nt->NewSlot(_nodes[i].key, _nodes[i].val);
    }
    nt->SetDelegate(_delegate);
    return nt;
}

namespace {
// The node before node in the chain from head, and the nodes passed on the way.
SQTable::_HashNode *WalkToPredecessor(SQTable::_HashNode *node, SQTable::_HashNode *head, size_t &steps) {
    for (; head->next != node; head = head->next) steps++;
    return head;
}

// The node holding key, and the nodes passed on the way: what _Get does.
SQTable::_HashNode *WalkToKey(const SQTable &table, const SQObject &key, size_t &steps) {
    SQTable::_HashNode *n = &table._nodes[sqHashKey(key) & (table._numofnodes - 1)];
    for (; n; n = n->next) {
        steps++;
        if (sqRawEqual(n->key, key)) return n;
    }
    return nullptr;
}

// NewSlot's chains: a node's predecessor is found by walking its chain, and nothing is kept.
struct WalkedChains {
    SQTable &table;
    size_t steps = 0;
    SQTable::_HashNode *Predecessor(SQTable::_HashNode *node, SQTable::_HashNode *head) {
        return WalkToPredecessor(node, head, steps);
    }
    void Moved(SQTable::_HashNode *, SQTable::_HashNode *, SQTable::_HashNode *) {}
    void Linked(SQTable::_HashNode *, SQTable::_HashNode *) {}
    void Placed(SQTable::_HashNode *) {}
    void Reserve(SQInteger) {}
    void Renewed() {}
    SQTable::_HashNode *Find(const SQObject &key) { return table._Get(key, sqHashKey(key)); }
};
}  // namespace

SQInteger SQTable::RehashSize(bool force) const {
    const SQInteger oldsize = _numofnodes;
    if (_usednodes >= oldsize - oldsize / 4) return oldsize * 2;
    if (_usednodes <= oldsize / 4 && oldsize > 4) return oldsize / 2;
    return force ? oldsize : 0;
}

SQTable::_HashNode *SQTable::FreeNodeAfter(const _HashNode *taken) const {
    // The cursor's node is free: the cursor stops only at a free node, and nothing but an insertion takes one.
    _HashNode *n = _firstfree;
    if (n != taken) return n;
    while (n != _nodes) {
        --n;
        if (sq_type(n->key) == OT_NULL && n->next == nullptr) return n;
    }
    return nullptr;
}

template <class Chains> void SQTable::Rehash(bool force, Chains &chains) {
    const SQInteger newsize = RehashSize(force);
    if (newsize) Renew(RenewalOf(newsize, chains), newsize, chains);
}

template <class Chains> std::unique_ptr<SQTable::_HashNode[]> SQTable::RenewalOf(SQInteger size, Chains &chains) {
    std::unique_ptr<_HashNode[]> nodes(new _HashNode[static_cast<size_t>(size)]);
    chains.Reserve(size);
    return nodes;
}

template <class Chains> void SQTable::Renew(std::unique_ptr<_HashNode[]> nodes, SQInteger size, Chains &chains) {
    _HashNode *nold = _nodes;
    const SQInteger oldsize = _numofnodes;
    chains.Renewed();
    TakeNodes(nodes.release(), size);
    // The keys are distinct and fewer than the nodes: each goes in without a lookup, and finds a free node
    // after it.
    for (SQInteger i = 0; i < oldsize; i++) {
        _HashNode *old = nold + i;
        if (sq_type(old->key) != OT_NULL) Insert(old->key, old->val, sqHashKey(old->key), chains);
    }
    delete[] nold;
}

template <class Chains>
void SQTable::Insert(const SQObjectPtr &key, const SQObjectPtr &val, SQHash hash, Chains &chains) {
    _HashNode *mp = &_nodes[hash & (_numofnodes - 1)];
    // The node the key (or the occupant it moves) takes is the only one whose freedom changes, so the cursor's
    // next stop is known before anything changes.
    _HashNode *nextfree = FreeNodeAfter(sq_type(mp->key) != OT_NULL ? _firstfree : mp);
    if (!nextfree) {
        InsertRenewing(key, val, mp, chains);
        return;
    }
    _HashNode *node = Place(key, mp, chains);
    _firstfree = nextfree;
    node->val = val;
    _usednodes++;
}

template <class Chains>
[[gnu::noinline]] void SQTable::InsertRenewing(const SQObjectPtr &key, const SQObjectPtr &val, _HashNode *mp,
                                               Chains &chains) {
    // All the renewal needs is allocated first: memory running out leaves the table as it was.
    const SQInteger newsize = RehashSize(true);
    std::unique_ptr<_HashNode[]> renewal = RenewalOf(newsize, chains);
    // The renewal takes the new key along, its value still null, as the reference's rehash does, so the key
    // lands where it would there; the value follows.
    Place(key, mp, chains);
    Renew(std::move(renewal), newsize, chains);
    chains.Find(key)->val = val;
}

template <class Chains>
[[gnu::always_inline]] inline SQTable::_HashNode *SQTable::Place(const SQObjectPtr &key, _HashNode *mp,
                                                                 Chains &chains) {
    if (sq_type(mp->key) != OT_NULL) {
        _HashNode *f = _firstfree;
        _HashNode *othern = &_nodes[sqHashKey(mp->key) & (_numofnodes - 1)];
        if (mp > f && othern != mp) {
            // The occupant is not in its main position: move it to the free node.
            _HashNode *before = chains.Predecessor(mp, othern);
            before->next = f;
            *f = *mp;
            mp->next = nullptr;
            mp->key.Null();
            mp->val.Null();
            chains.Moved(mp, f, before);
        } else {
            f->next = mp->next;
            mp->next = f;
            chains.Linked(mp, f);
            mp = f;
        }
    }
    mp->key = key;
    chains.Placed(mp);
    return mp;
}

bool SQTable::NewSlot(const SQObjectPtr &key, const SQObjectPtr &val) {
    SQHash h = sqHashKey(key);
    _HashNode *n = _Get(key, h);
    if (n) {
        n->val = val;
        return false;
    }
    WalkedChains chains{*this};
    Insert(key, val, h, chains);
    return true;
}

void SQTable::Remove(const SQObjectPtr &key) {
    if (sq_type(key) == OT_NULL) return;
    _HashNode *n = _Get(key, sqHashKey(key));
    if (n) {
        n->val.Null();
        n->key.Null();
        _usednodes--;
        WalkedChains chains{*this};
        Rehash(false, chains);
    }
}

void SQTable::Clear() {
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
    }
    _usednodes = 0;
    WalkedChains chains{*this};
    Rehash(true, chains);
}

SQInteger SQTable::Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) const {
    SQInteger idx = sq_type(refpos) == OT_NULL ? 0 : sqToInteger(refpos);
    if (idx < 0) return -1;
    for (; idx < _numofnodes; idx++) {
        const _HashNode &n = _nodes[idx];
        if (sq_type(n.key) != OT_NULL) {
            outkey = n.key;
            outval = sqDerefWeak(n.val);
            return idx + 1;
        }
    }
    return -1;
}

void SQTableFiller::NewSlot(const SQObjectPtr &key, const SQObjectPtr &val) {
    // Weighed before every slot, a key given again as well as a new one: a repeat walks as far as a new key,
    // and the switch allocates, which must come before the table changes.
    if (!_keeping && OverBudget()) Keep();
    _slots++;
    if (SQTable::_HashNode *held = Find(key)) {
        held->val = val;
        return;
    }
    _into.Insert(key, val, sqHashKey(key), *this);
}

void SQTableFiller::Keep() {
    _records = RecordsFor(_into._numofnodes);
    _keeping = true;
    for (SQInteger i = 0; i < _into._numofnodes; i++) {
        SQTable::_HashNode *node = &_into._nodes[i];
        if (sq_type(node->key) != OT_NULL) Placed(node);
        if (!node->next) continue;
        if (sq_type(node->key) == OT_NULL || sq_type(node->next->key) == OT_NULL) _tangled = true;
        _records.before[IndexOf(node->next)] = node;
    }
}

SQTableFiller::Records SQTableFiller::RecordsFor(SQInteger size) {
    size_t slots = 1;
    while (slots < 2 * static_cast<size_t>(size)) slots <<= 1;
    return {std::vector<SQTable::_HashNode *>(static_cast<size_t>(size)), std::vector<SQTable::_HashNode *>(slots)};
}

size_t SQTableFiller::SlotOf(const SQObject &key, const SQTable::_HashNode *node) const {
    // A seeded mix (SplitMix64's finaliser) of the key's raw word and type.
    std::uint64_t x = static_cast<std::uint64_t>(key._unVal.raw) ^ _seed ^ (static_cast<std::uint64_t>(key._type) << 56);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    const std::vector<SQTable::_HashNode *> &where = _records.where;
    const size_t mask = where.size() - 1;
    size_t slot = static_cast<size_t>(x ^ (x >> 31)) & mask;
    while (where[slot] && where[slot] != node && !sqRawEqual(where[slot]->key, key)) slot = (slot + 1) & mask;
    return slot;
}

SQTable::_HashNode *SQTableFiller::Predecessor(SQTable::_HashNode *node, SQTable::_HashNode *head) {
    if (!_keeping || _tangled) return WalkToPredecessor(node, head, _walked);
    return _records.before[IndexOf(node)];
}

void SQTableFiller::Moved(SQTable::_HashNode *from, SQTable::_HashNode *to, SQTable::_HashNode *before) {
    if (!_keeping) return;
    _records.where[SlotOf(to->key, from)] = to;
    _records.before[IndexOf(from)] = nullptr;
    _records.before[IndexOf(to)] = before;
    if (to->next) _records.before[IndexOf(to->next)] = to;
}

void SQTableFiller::Linked(SQTable::_HashNode *after, SQTable::_HashNode *node) {
    if (!_keeping) return;
    _records.before[IndexOf(node)] = after;
    if (node->next) _records.before[IndexOf(node->next)] = node;
}

void SQTableFiller::Placed(SQTable::_HashNode *node) {
    if (_keeping) _records.where[SlotOf(node->key, node)] = node;
}

void SQTableFiller::Reserve(SQInteger size) {
    _next.reset();
    if (_keeping || OverBudget()) _next = RecordsFor(size);
}

void SQTableFiller::Renewed() {
    if (!_next) return;
    // New chains, built by insertions alone: every node has one predecessor at most, and every key is
    // placed again.
    _records = std::move(*_next);
    _next.reset();
    _keeping = true;
    _tangled = false;
}

SQTable::_HashNode *SQTableFiller::Find(const SQObject &key) {
    if (!_keeping) return WalkToKey(_into, key, _walked);
    return _records.where[SlotOf(key, nullptr)];
}
