/*
 * Builds a table of groups for tests and keeps a reference to the nodes it makes or is given. The
 * keep method takes each reference, and the destructor drops them all.
 */
#include "support/group_table.h"

#include <gtest/gtest.h>

#include "support/status_names.h"

namespace testkit {

GroupTable::GroupTable(Allocator *allocator) : allocator_(allocator) {
    table_ = reinterpret_cast<TableNode *>(keep(RT_NODE(table_node_create(nullptr, allocator))));
}

GroupTable::~GroupTable() {
    // Releases in reverse order, so the table, kept first, goes last.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        node_release(*it);
    }
}

NodeHeader *GroupTable::keep(NodeHeader *node) {
    EXPECT_NE(node, nullptr) << "group table: a node could not be made";
    node_addref(node);
    held_.push_back(node);
    return node;
}

GroupNode *GroupTable::add_group(uint32_t key) {
    auto *group = reinterpret_cast<GroupNode *>(keep(RT_NODE(group_node_create(nullptr, allocator_))));
    group_node_set_key(group, key);
    append(RT_NODE(group));
    return group;
}

void GroupTable::append(NodeHeader *child) {
    const uint32_t n = table_node_child_count(table_);
    // The count must grow before the new last slot can be set: with 3 children it becomes 4 and
    // index 3 is filled.
    EXPECT_STATUS(table_node_set_child_count(table_, n + 1), STATUS_OK);
    EXPECT_STATUS(table_node_set_child(table_, n, child), STATUS_OK);
}

void GroupTable::add_node(GroupNode *group, NodeHeader *node) {
    // A null node is allowed: the group still gains a slot, but there is no reference to hold.
    if (node != nullptr) {
        keep(node);
    }
    const uint32_t n = group_node_child_count(group);
    EXPECT_STATUS(group_node_set_child_count(group, n + 1), STATUS_OK);
    EXPECT_STATUS(group_node_set_child(group, n, node), STATUS_OK);
}

StateNode *GroupTable::add_state(GroupNode *group, uint32_t id, uint32_t rows, int32_t row) {
    StateNode *state = state_node_create(nullptr, allocator_);
    EXPECT_NE(state, nullptr);
    state->header.id = id;
    EXPECT_STATUS(state_node_set_row_count(state, rows), STATUS_OK);
    // The row is narrowed to eight bits, so -1 is stored as 255.
    state->current_row = static_cast<uint8_t>(row);
    return add(group, state);
}

}  // namespace testkit
