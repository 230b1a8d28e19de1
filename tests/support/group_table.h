// A TableNode of keyed GroupNodes, the shape of the engine's well-known
// tables (widgets per page, page image lists): groups are appended with
// their keys and any node can be appended to a group. It keeps one
// reference to every node it is given or makes and releases them all when
// it goes, so a test may hand its table to an instance that holds its own.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime.h"

namespace testkit {

class GroupTable {
public:
    explicit GroupTable(Allocator *allocator);
    ~GroupTable();
    GroupTable(const GroupTable &) = delete;
    GroupTable &operator=(const GroupTable &) = delete;

    TableNode *table() const { return table_; }
    // A new group with the key (GroupNode keeps it as its id), appended to
    // the table.
    GroupNode *add_group(uint32_t key);
    // Appends a node of any type to the table's child list.
    void append(NodeHeader *child);
    // Appends a node (null: an empty slot) to the group; answers it.
    template <class Node>
    Node *add(GroupNode *group, Node *node) {
        add_node(group, node != nullptr ? &node->header : nullptr);
        return node;
    }
    // A StateNode with the id, row count and current row, appended.
    StateNode *add_state(GroupNode *group, uint32_t id, uint32_t rows, int32_t row);

private:
    void add_node(GroupNode *group, NodeHeader *node);
    NodeHeader *keep(NodeHeader *node);

    Allocator *allocator_;
    TableNode *table_ = nullptr;
    std::vector<NodeHeader *> held_;
};

}  // namespace testkit
