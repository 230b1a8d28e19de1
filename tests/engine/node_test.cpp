/*
 * Checks the life of engine nodes: creation on the heap or in the caller's record, reference
 * counting, destruction and recorded errors. Heap nodes are followed through a tracking allocator,
 * whose live blocks and frees show what a release gave back, while probe nodes take any type
 * number for the generic calls. A new node starts with no references and its first release
 * destroys it; when it goes, it gives up its hold on its children, so a whole tree can fall with
 * its root. Most calls are tried with a null node too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/containers.h"
#include "support/probe_node.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

TEST(NodeLifeCycle, CreateWithoutAllocatorMakesNothing) {
    PageNode storage;
    std::memset(&storage, 0x77, sizeof storage);
    EXPECT_EQ(page_node_create(nullptr, nullptr), nullptr);
    EXPECT_EQ(page_node_create(&storage, nullptr), nullptr);
    // The supplied record is not touched either.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&storage);
    // The whole record is scanned, so even a single header field written before the allocator
    // check would be found.
    for (size_t i = 0; i < sizeof storage; ++i) {
        ASSERT_EQ(bytes[i], 0x77) << i;
    }
}

TEST(NodeLifeCycle, CreateAllocatesOneClearedBlockAndDestroyFreesIt) {
    TrackingAllocator a;
    PageNode *page = page_node_create(nullptr, a);
    ASSERT_NE(page, nullptr);
    // A childless node is a single block; the slot array appears only when a child count is set.
    EXPECT_EQ(a.live_blocks(), 1u);
    EXPECT_EQ(a.block_size(page), sizeof(PageNode));
    EXPECT_EQ(node_type(RT_NODE(page)), NODE_PAGE);
    // self_block pointing at the node itself marks it as allocated, and that is what makes destroy
    // free the block.
    EXPECT_EQ(page->header.self_block, page);
    EXPECT_EQ(page->header.allocator, a.get());
    EXPECT_EQ(node_handle(RT_NODE(page)), reinterpret_cast<rt_word>(page));
    EXPECT_EQ(page->header.refs, 0u);
    EXPECT_EQ(page->header.errors, 0u);
    EXPECT_EQ(page->header.id, 0u);
    EXPECT_EQ(page->header.kind, 0u);
    EXPECT_EQ(page->header.flags, 0u);
    EXPECT_EQ(page->children.count, 0u);
    EXPECT_EQ(page->children.slots, nullptr);
    page_node_destroy(page);
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(NodeLifeCycle, CreateInPlaceNeverAllocatesAndDestroyLeavesTheRecord) {
    TrackingAllocator a;
    RootNode root;
    std::memset(&root, 0xEE, sizeof root);
    ASSERT_EQ(root_node_create(&root, a), &root);
    EXPECT_EQ(a.allocations(), 0u);
    EXPECT_EQ(root.header.self_block, nullptr);
    EXPECT_EQ(root.header.type, NODE_ROOT);

    // What the node owns is freed; the node itself stays, empty.
    ASSERT_EQ(root_node_set_child_count(&root, 3), STATUS_OK);
    // The one live block is the slot array for three children, since the root itself lies on the
    // stack.
    EXPECT_EQ(a.live_blocks(), 1u);
    root_node_destroy(&root);
    EXPECT_EQ(a.live_blocks(), 0u);
    EXPECT_EQ(root.children.count, 0u);
    EXPECT_EQ(root.children.slots, nullptr);
    root_node_destroy(&root);  // a second destroy finds nothing to free
    // The first destroy resets the count and the slot pointer, so the second finds nothing and the
    // total stays at 1.
    EXPECT_EQ(a.frees(), 1u);
}

TEST(NodeLifeCycle, FailedAllocationAnswersNull) {
    TrackingAllocator a;
    a.fail_at(1);
    EXPECT_EQ(table_node_create(nullptr, a), nullptr);
    EXPECT_EQ(a.failures_injected(), 1u);
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(NodeLifeCycle, ClearZeroesAndFreeSelfFreesOnlyAnAllocatedBlock) {
    TrackingAllocator a;
    GroupNode *group = group_node_create(nullptr, a);
    group_node_set_key(group, 9);
    // Freeing the node's own block is enough here because the group never received a slot array.
    group_node_free_self(group);
    EXPECT_EQ(a.live_blocks(), 0u);

    GroupNode local;
    group_node_create(&local, a);
    group_node_set_key(&local, 9);
    group_node_free_self(&local);  // nothing to free: made in place
    // The single free belongs to the first group. The second has a null self_block, so free_self
    // left it alone and it can still be read below.
    EXPECT_EQ(a.frees(), 1u);
    group_node_clear(&local);
    EXPECT_EQ(local.header.id, 0u);
    // After a clear even the type and the allocator are gone, so the record has to be created
    // again before it can serve as a node.
    EXPECT_EQ(local.header.type, 0);
    EXPECT_EQ(local.header.allocator, nullptr);
    group_node_clear(nullptr);
    group_node_free_self(nullptr);
}

TEST(NodeRefs, NewNodeIsDestroyedByItsFirstRelease) {
    TrackingAllocator a;
    TableNode *table = table_node_create(nullptr, a);
    // The count is still 0 here. Release destroys at 0 as well as at 1, so a node that was never
    // attached needs no addref first.
    node_release(RT_NODE(table));
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(NodeRefs, TwoReferencesSurviveOneRelease) {
    TrackingAllocator a;
    TableNode *table = table_node_create(nullptr, a);
    node_addref(RT_NODE(table));
    node_addref(RT_NODE(table));
    // Takes the count from 2 to 1, and the table stays alive for its other holder.
    node_release(RT_NODE(table));
    EXPECT_EQ(a.live_blocks(), 1u);
    EXPECT_EQ(table->header.refs, 1u);
    node_release(RT_NODE(table));  // count 1: destroyed, not decremented first
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(NodeRefs, NullIsIgnoredEverywhere) {
    node_addref(nullptr);
    node_release(nullptr);
    node_destroy(nullptr);
    node_clear_error(nullptr);
    EXPECT_EQ(node_type(nullptr), 0);
    EXPECT_EQ(node_handle(nullptr), 0u);
    EXPECT_EQ(node_error(nullptr), 0u);
    EXPECT_EQ(node_as(nullptr, NODE_PAGE), nullptr);
}

TEST(NodeDestroy, TypesOutsideTheTableAreIgnored) {
    // Values on either side of the table, a negative one included, must be turned away before the
    // type is used to pick a destroy function.
    for (int type : {0, 11, -1, 0x7FFF}) {
        ProbeNode probe(type);
        // With a count of 0, node_release takes its destroy path instead of merely decrementing,
        // so both calls below meet the unknown type.
        probe.header.refs = 0;
        node_destroy(probe.node());
        node_release(probe.node());
        EXPECT_EQ(probe.header.type, type);
    }
}

TEST(NodeHeader, TypeIsSignExtended) {
    ProbeNode probe(-2);
    // A zero-extended read of the stored type would give a large positive number here instead of
    // -2.
    EXPECT_EQ(node_type(probe.node()), -2);
}

TEST(NodeAs, AnswersTheNodeOnlyForItsOwnType) {
    ProbeNode page(NODE_PAGE);
    EXPECT_EQ(node_as(page.node(), NODE_PAGE), page.node());
    EXPECT_EQ(node_as(page.node(), NODE_ROOT), nullptr);
    EXPECT_EQ(node_as(page.node(), 0), nullptr);
}

TEST(NodeErrors, BitsAccumulateUntilCleared) {
    TrackingAllocator a;
    PageNode *page = page_node_create(nullptr, a);
    EXPECT_EQ(page_node_child(page, 0), nullptr);  // index at count
    EXPECT_EQ(node_error(RT_NODE(page)), STATUS_INDEX);
    EXPECT_EQ(page_node_set_child_count(page, 0x10000), STATUS_RANGE);
    // The second failure adds its bit to the first, so the value tells which kinds of error
    // happened, not how many or in what order.
    EXPECT_EQ(node_error(RT_NODE(page)), STATUS_INDEX | STATUS_RANGE);
    // A success leaves the bits alone.
    EXPECT_EQ(page_node_set_child_count(page, 1), STATUS_OK);
    EXPECT_EQ(node_error(RT_NODE(page)), STATUS_INDEX | STATUS_RANGE);
    node_clear_error(RT_NODE(page));
    EXPECT_EQ(node_error(RT_NODE(page)), 0u);
    node_release(RT_NODE(page));
}

TEST(NodeErrors, NullNodeStatusIsReturnedButNeverRecorded) {
    // With no node to record it in, the returned status is the only trace of the mistake. The
    // getters below answer null or zero.
    EXPECT_EQ(page_node_set_child_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(page_node_set_child(nullptr, 0, nullptr), STATUS_NULL_NODE);
    EXPECT_EQ(page_node_child(nullptr, 0), nullptr);
    EXPECT_EQ(page_node_child_count(nullptr), 0u);
    page_node_destroy(nullptr);
}

TEST(NodeDestroy, CascadeFreesEveryBlockOnce) {
    TrackingAllocator a;
    RootNode *root = root_node_create(nullptr, a);
    ASSERT_EQ(root_node_set_child_count(root, 3), STATUS_OK);
    TableNode *shared = table_node_create(nullptr, a);
    for (uint32_t p = 0; p < 3; ++p) {
        PageNode *page = page_node_create(nullptr, a);
        ASSERT_EQ(page_node_set_child_count(page, 2), STATUS_OK);
        GroupNode *group = group_node_create(nullptr, a);
        ASSERT_EQ(group_node_set_child_count(group, 1), STATUS_OK);
        ASSERT_EQ(page_node_set_child(page, 0, RT_NODE(group)), STATUS_OK);
        // The same table hangs under every page: it dies with the last one.
        ASSERT_EQ(page_node_set_child(page, 1, RT_NODE(shared)), STATUS_OK);
        ASSERT_EQ(root_node_set_child(root, p, RT_NODE(page)), STATUS_OK);
    }
    // One reference from each page. The table loses one as each page goes and is freed with the
    // third.
    EXPECT_EQ(shared->header.refs, 3u);
    const uint64_t made = a.allocations();
    node_release(RT_NODE(root));
    EXPECT_EQ(a.live_blocks(), 0u);
    // Root, its slots and the shared table make three blocks; each of the three pages adds itself,
    // its slots, a group and the group's slots. All 15 must be freed, and a block freed twice
    // would push the count above that.
    EXPECT_EQ(a.frees(), made);
}

}  // namespace
