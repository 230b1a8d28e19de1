/*
 * Builds the table from the outside in: its slots first, then one group at a time, filled before
 * it is attached. The statuses are checked with EXPECT, so a failing step is reported and building
 * goes on.
 */
#include "support/node_table.h"

#include <gtest/gtest.h>

#include "support/status_names.h"

namespace testkit {

TableNode *node_table(Allocator *allocator, const std::vector<NodeGroup> &groups) {
    TableNode *table = table_node_create(nullptr, allocator);
    // The one reference the answer carries; nothing below releases it.
    node_addref(RT_NODE(table));
    EXPECT_STATUS(table_node_set_child_count(table, static_cast<uint32_t>(groups.size())), STATUS_OK);
    for (size_t g = 0; g < groups.size(); ++g) {
        GroupNode *group = group_node_create(nullptr, allocator);
        group_node_set_key(group, groups[g].key);
        EXPECT_STATUS(group_node_set_child_count(group, static_cast<uint32_t>(groups[g].nodes.size())), STATUS_OK);
        for (size_t i = 0; i < groups[g].nodes.size(); ++i) {
            EXPECT_STATUS(group_node_set_child(group, static_cast<uint32_t>(i), groups[g].nodes[i]), STATUS_OK);
        }
        EXPECT_STATUS(table_node_set_child(table, static_cast<uint32_t>(g), RT_NODE(group)), STATUS_OK);
    }
    return table;
}

}  // namespace testkit
