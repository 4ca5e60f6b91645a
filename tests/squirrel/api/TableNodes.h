// A table's nodes as they lie, for tests that compare two tables' layouts.
#pragma once

#include "sqtable.h"

#include <vector>

namespace OrvaneTest {

// One node: its key and value, and where its chain goes next (-1: nowhere).
struct NodeImage {
    SQObjectType keyType, valueType;
    SQRawObjectVal key, value;
    SQInteger next;
    bool operator==(const NodeImage &) const = default;
};

inline std::vector<NodeImage> Nodes(const SQTable &t) {
    std::vector<NodeImage> nodes;
    for (SQInteger i = 0; i < t._numofnodes; i++) {
        const SQTable::_HashNode &n = t._nodes[i];
        nodes.push_back({n.key._type, n.val._type, n.key._unVal.raw, n.val._unVal.raw, n.next ? static_cast<SQInteger>(n.next - t._nodes) : -1});
    }
    return nodes;
}

}  // namespace OrvaneTest
