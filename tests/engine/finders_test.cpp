/*
 * Checks the searches that walk a table's groups and their children: finding one node by type and
 * id, finding a resource by id or handle, and counting or collecting nodes by type and id mask.
 * Each test fills the fixture's table through its helpers, then compares the answers with the
 * probe nodes it put in. The first argument after the table picks a group by key, with 0 meaning
 * all groups, so many checks run the same search both ways. Children are visited in the order they
 * were added, and the expected first matches depend on that order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/containers.h"
#include "support/probe_node.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

// A table of groups filled with probe nodes, built per test.
class Finders : public testing::Test {
protected:
    // Declared before the probes, so it is destroyed after them; TearDown releases the table while
    // both still exist.
    TrackingAllocator alloc;
    TableNode *table = nullptr;
    std::vector<std::unique_ptr<ProbeNode>> probes;

    void SetUp() override { table = table_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(table)); }

    // Each probe has its own heap block, so the returned pointer stays valid when the vector grows
    // and moves its elements.
    ProbeNode *probe(int type, uint32_t id) {
        probes.push_back(std::make_unique<ProbeNode>(type, id));
        return probes.back().get();
    }

    // Appends a group with the key and the children (null entries stay null).
    GroupNode *add_group(uint32_t key, std::vector<NodeHeader *> children) {
        GroupNode *group = group_node_create(nullptr, alloc);
        group_node_set_key(group, key);
        // The count comes first so that index i already lies within it when the child is set.
        group_node_set_child_count(group, static_cast<uint32_t>(children.size()));
        for (uint32_t i = 0; i < children.size(); ++i) {
            group_node_set_child(group, i, children[i]);
        }
        add_child(RT_NODE(group));
        return group;
    }

    // A failed ASSERT here returns from this helper only, and the calling test runs on with the
    // child missing.
    void add_child(NodeHeader *child) {
        const uint32_t n = table_node_child_count(table);
        ASSERT_EQ(table_node_set_child_count(table, n + 1), STATUS_OK);
        ASSERT_EQ(table_node_set_child(table, n, child), STATUS_OK);
    }
};

TEST_F(Finders, KeyedSearchLooksIntoTheFirstGroupWithTheKeyOnly) {
    ProbeNode *in_first = probe(NODE_ELEMENT, 0x10);
    ProbeNode *in_third = probe(NODE_ELEMENT, 0x20);
    ProbeNode *third_res = probe(NODE_RESOURCE, 7);
    add_group(2, {in_first->node()});
    add_group(5, {});
    add_group(2, {in_third->node(), third_res->node()});

    // 0x20 sits in the third group, which also has key 2, but the search ends with the first one.
    // Key 0 reaches it below.
    EXPECT_EQ(table_node_find(table, 2, NODE_ELEMENT, 0x20), nullptr);
    EXPECT_EQ(table_node_find_resource(table, 2, 7), nullptr);
    EXPECT_EQ(table_node_count_nodes(table, 2, NODE_ELEMENT, 0xFFFFFFFF), 1u);
    EXPECT_EQ(table_node_find(table, 0, NODE_ELEMENT, 0x20), in_third->node());
    EXPECT_EQ(table_node_find_resource(table, 0, 7), third_res->node());
    EXPECT_EQ(table_node_count_nodes(table, 0, NODE_ELEMENT, 0xFFFFFFFF), 2u);
    // A key that no group has finds nothing.
    EXPECT_EQ(table_node_find(table, 9, 0, 0), nullptr);
}

TEST_F(Finders, FindWithZerosAnswersTheFirstNonNullChild) {
    ProbeNode *first = probe(NODE_TIMELINE, 0);
    add_group(1, {});
    add_group(3, {nullptr, nullptr});
    add_group(4, {nullptr, first->node(), probe(NODE_PAGE, 1)->node()});
    // The search passes an empty group, two null slots and a leading null before it reaches the
    // node; the page after it must not win.
    EXPECT_EQ(table_node_find(table, 0, 0, 0), first->node());
}

TEST_F(Finders, FindMatchesTypeAndIdWithZeroAsAny) {
    ProbeNode *a = probe(NODE_STATE, 4);
    ProbeNode *b = probe(NODE_ITEM, 4);
    ProbeNode *c = probe(NODE_ITEM, 5);
    add_group(1, {a->node(), b->node(), c->node()});
    // The state node also has id 4 and comes first, so only the type check leads to b.
    EXPECT_EQ(table_node_find(table, 0, NODE_ITEM, 0), b->node());
    EXPECT_EQ(table_node_find(table, 0, 0, 5), c->node());
    EXPECT_EQ(table_node_find(table, 1, NODE_ITEM, 5), c->node());
    EXPECT_EQ(table_node_find(table, 0, NODE_LAYER, 0), nullptr);
}

TEST_F(Finders, FindResourceSkipsOtherTypesAndMatchesIdOrHandle) {
    // Shares id 3 with the first resource and stands before it, so a search that ignored the type
    // would answer this node.
    ProbeNode *not_res = probe(NODE_ELEMENT, 3);
    ProbeNode *r1 = probe(NODE_RESOURCE, 3);
    ProbeNode *r2 = probe(NODE_RESOURCE, 8);
    add_group(6, {not_res->node(), r1->node(), r2->node()});

    EXPECT_EQ(table_node_find_resource(table, 0, 0), r1->node());
    EXPECT_EQ(table_node_find_resource(table, 0, 3), r1->node());
    EXPECT_EQ(table_node_find_resource(table, 6, 8), r2->node());
    EXPECT_EQ(table_node_find_resource_by_handle(table, 0, node_handle(r2->node())), r2->node());
    EXPECT_EQ(table_node_find_resource_by_handle(table, 0, 0), r1->node());
    // An id is not a handle, nor the other way round.
    EXPECT_EQ(table_node_find_resource_by_handle(table, 0, 8), nullptr);
    // Holds only while the low 32 bits of the handle are not 0, which would match any resource,
    // and not 3 or 8, the ids in use.
    EXPECT_EQ(table_node_find_resource(table, 0, static_cast<uint32_t>(node_handle(r2->node()))), nullptr);
    EXPECT_EQ(table_node_find_resource_ex(table, 0, 8, 0), r2->node());
}

TEST_F(Finders, SelectCountsAndCollectsByTypeAndMask) {
    std::vector<NodeHeader *> kids;
    for (uint32_t id : {0x1u, 0x2u, 0x3u, 0x4u, 0x8u}) {
        kids.push_back(probe(NODE_ITEM, id)->node());
    }
    kids.push_back(probe(NODE_ITEM, 0)->node());     // id 0 matches no mask
    kids.push_back(probe(NODE_STATE, 0xF)->node());  // another type
    add_group(1, kids);

    EXPECT_EQ(table_node_count_nodes(table, 0, NODE_ITEM, 0xFFFFFFFF), 5u);
    EXPECT_EQ(table_node_count_nodes(table, 0, NODE_ITEM, 0), 0u);
    // A node matches when its id shares a bit with the mask: 0x2 takes ids 2 and 3, and 0xC below
    // takes 4 and 8.
    EXPECT_EQ(table_node_count_nodes(table, 0, NODE_ITEM, 0x2), 2u);
    EXPECT_EQ(table_node_count_nodes(table, 0, 0, 0xFFFFFFFF), 0u);  // type 0 matches nothing

    NodeHeader *out[8] = {};
    EXPECT_EQ(table_node_select_nodes(table, 0, NODE_ITEM, 0xFFFFFFFF, 2, out), 2u);
    EXPECT_EQ(out[0], kids[0]);
    EXPECT_EQ(out[1], kids[1]);
    EXPECT_EQ(out[2], nullptr);
    // Without an output array the limit of 2 is ignored and the full count comes back, whereas
    // collect answers 0 for a null array.
    EXPECT_EQ(table_node_select_nodes(table, 0, NODE_ITEM, 0xFFFFFFFF, 2, nullptr), 5u);
    EXPECT_EQ(table_node_collect_nodes(table, 0, NODE_ITEM, 0xC, 8, out), 2u);
    EXPECT_EQ(out[0], kids[3]);
    EXPECT_EQ(out[1], kids[4]);
    EXPECT_EQ(table_node_collect_nodes(table, 0, NODE_ITEM, 0xFF, 0, out), 0u);
    EXPECT_EQ(table_node_collect_nodes(table, 0, NODE_ITEM, 0xFF, 4, nullptr), 0u);
    // Collected nodes are borrowed.
    EXPECT_EQ(probes[0]->held(), 1u);
}

TEST_F(Finders, ChildrenOfTheTableThatAreNotGroupsAreSkipped) {
    // Content may put any node into a table; a non-group child must neither
    // be read as a group nor end a keyed search.
    ProbeNode *stray_res = probe(NODE_RESOURCE, 2);
    // Both strays have id 2, the same number as the key searched below, and stand before the real
    // group.
    ProbeNode *stray_page = probe(NODE_PAGE, 2);
    stray_page->header.id = 2;
    add_child(stray_res->node());
    add_child(stray_page->node());
    ProbeNode *target = probe(NODE_RESOURCE, 9);
    add_group(2, {target->node()});

    EXPECT_EQ(table_node_find_resource(table, 2, 9), target->node());
    EXPECT_EQ(table_node_find_resource(table, 0, 0), target->node());
    EXPECT_EQ(table_node_find(table, 0, 0, 0), target->node());
    EXPECT_EQ(table_node_count_nodes(table, 0, NODE_RESOURCE, 0xFFFFFFFF), 1u);
}

TEST_F(Finders, NullTablesAndMissingArraysFindNothing) {
    NodeHeader *out[1];
    EXPECT_EQ(table_node_find(nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(table_node_find_resource(nullptr, 0, 0), nullptr);
    EXPECT_EQ(table_node_count_nodes(nullptr, 0, NODE_ITEM, 1), 0u);
    EXPECT_EQ(table_node_collect_nodes(nullptr, 0, NODE_ITEM, 1, 1, out), 0u);

    GroupNode *group = add_group(1, {probe(NODE_RESOURCE, 1)->node()});
    table->children.count = 1;
    NodeHeader **slots = group->children.slots;
    group->children.slots = nullptr;  // count 1 without an array
    EXPECT_EQ(table_node_find(table, 0, 0, 0), nullptr);
    // Restored before TearDown releases the table. The check above is an EXPECT because a failing
    // ASSERT would return and skip this line.
    group->children.slots = slots;
}

}  // namespace
