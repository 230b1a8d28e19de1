// A well-known table of the engine (a TableNode of keyed GroupNodes) made of
// nodes a test already has, for instance from the content builder:
//
//     instance->table_6 = node_table(allocator, {{1, {RT_NODE(e1), RT_NODE(e2)}}, {2, {RT_NODE(e3)}}});
//
// Group g of the list is the table's child g, with its key and its nodes in
// order (null entries stay empty slots). The answer carries one reference,
// which a table stored in an engine's field hands to the engine; otherwise
// release it with node_release.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime.h"

namespace testkit {

struct NodeGroup {
    uint32_t key = 0;
    std::vector<NodeHeader *> nodes;
};

TableNode *node_table(Allocator *allocator, const std::vector<NodeGroup> &groups);

}  // namespace testkit
