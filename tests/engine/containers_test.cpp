/*
 * Tests group nodes through their public calls and, where those cannot show enough, through the
 * node's own fields. Blocks come from a TrackingAllocator that counts them and can be made to
 * fail, while ProbeNode children report how many references are held on them. The resize table
 * feeds one parameterised body, which fills a group, resizes it and then compares array, slots and
 * reference counts. The tests after it cover refused and failed resizes, where the old array,
 * count and references have to survive.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <memory>
#include <vector>

#include "engine/containers.h"
#include "support/probe_node.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

TEST(GroupNode, KeyLivesInTheId) {
    TrackingAllocator a;
    GroupNode *group = group_node_create(nullptr, a);
    group_node_set_key(group, 0xDEADBEEF);
    EXPECT_EQ(group_node_key(group), 0xDEADBEEFu);
    EXPECT_EQ(group->header.id, 0xDEADBEEFu);
    // Setting a key on a null group is harmless, and reading one gives 0.
    group_node_set_key(nullptr, 1);
    EXPECT_EQ(group_node_key(nullptr), 0u);
    node_release(RT_NODE(group));
}

TEST(GroupNode, ResourcePairSharesTheChildSlots) {
    TrackingAllocator a;
    GroupNode *group = group_node_create(nullptr, a);
    ProbeNode r(NODE_RESOURCE), other(NODE_PAGE);
    ASSERT_STATUS(group_node_set_child_count(group, 2), STATUS_OK);
    ASSERT_STATUS(group_node_set_resource(group, 0, r.node()), STATUS_OK);
    ASSERT_STATUS(group_node_set_child(group, 1, other.node()), STATUS_OK);
    EXPECT_EQ(group_node_child(group, 0), r.node());
    EXPECT_EQ(group_node_resource(group, 1), other.node());
    // Overwriting slot 0 through the child call drops the reference the resource call took on r
    // and takes another on other. So r goes from 1 to 0, and other, now in both slots, from 1 to
    // 2.
    ASSERT_STATUS(group_node_set_child(group, 0, other.node()), STATUS_OK);
    EXPECT_EQ(group_node_resource(group, 0), other.node());
    EXPECT_EQ(r.held(), 0u);
    EXPECT_EQ(other.held(), 2u);
    EXPECT_STATUS(group_node_set_resource(group, 2, r.node()), STATUS_INDEX);
    EXPECT_STATUS(group_node_set_resource(nullptr, 0, r.node()), STATUS_NULL_NODE);
    node_release(RT_NODE(group));
    EXPECT_EQ(other.held(), 0u);
}

struct ResizeCase {
    const char *name;
    uint32_t from;     // children before
    uint32_t to;       // requested count
    uint8_t release;   // release_dropped
    uint32_t kept;     // children still in slots 0..kept-1 afterwards
    bool array_after;  // whether an array remains
};

// The children of slots kept..from-1 keep their reference when release is 0
// (the caller owns it then) and lose it otherwise.
const ResizeCase kResizeCases[] = {
    {"same count reallocates and keeps all", 3, 3, 1, 3, true},
    {"zero with release drops everything", 3, 0, 1, 0, false},
    {"zero without release hands references over", 3, 0, 0, 0, false},
    {"shrink without release hands references over", 3, 1, 0, 1, true},
    {"shrink with release", 3, 1, 1, 1, true},
    {"grow nulls the new slots", 2, 5, 1, 2, true},
    {"grow from nothing", 0, 4, 0, 0, true},
    {"zero from nothing", 0, 0, 1, 0, false},
};

class GroupResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(GroupResize, ReallocatesToExactlyTheCount) {
    const ResizeCase &c = GetParam();
    TrackingAllocator a;
    GroupNode *group = group_node_create(nullptr, a);
    std::vector<std::unique_ptr<ProbeNode>> kids;
    // The "from nothing" rows skip this, so they resize a group whose slots were never set up.
    if (c.from != 0) {
        ASSERT_STATUS(group_node_set_child_count(group, c.from), STATUS_OK);
    }
    for (uint32_t i = 0; i < c.from; ++i) {
        // The group keeps raw pointers to the probes' nodes, so each probe has its own heap block
        // and stays put when the vector grows.
        kids.push_back(std::make_unique<ProbeNode>(NODE_RESOURCE, i + 1));
        group_node_set_child(group, i, kids.back()->node());
    }
    NodeHeader **before = group->children.slots;
    const uint64_t allocs = a.allocations();

    ASSERT_STATUS(group_node_resize(group, c.to, c.release), STATUS_OK);

    EXPECT_EQ(group_node_child_count(group), c.to);
    EXPECT_EQ(group->children.slots != nullptr, c.array_after);
    // Even 3 to 3 has to give a different address. That needs the old array to live until the new
    // one is allocated, or the same block could come back.
    if (c.to != 0) {
        EXPECT_EQ(a.allocations(), allocs + 1);
        EXPECT_NE(group->children.slots, before);
        EXPECT_EQ(a.block_size(group->children.slots), c.to * sizeof(NodeHeader *));
    }
    // Growing from 2 to 5 leaves kids in slots 0 and 1 and null in 2 to 4; testing kept first also
    // stops kids from being indexed past its end.
    for (uint32_t i = 0; i < c.to; ++i) {
        EXPECT_EQ(group_node_child(group, i), i < c.kept ? kids[i]->node() : nullptr) << i;
    }
    for (uint32_t i = 0; i < c.from; ++i) {
        const bool in_list = i < c.kept;
        // For 3 to 1, kid 0 stays at 1, while kids 1 and 2 fall to 0 with release and stay at 1
        // without it.
        const uint32_t expected = in_list ? 1u : (c.release ? 0u : 1u);
        EXPECT_EQ(kids[i]->held(), expected) << "child " << i;
    }
    EXPECT_EQ(node_error(RT_NODE(group)), 0u);
    node_release(RT_NODE(group));
    EXPECT_EQ(a.live_blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, GroupResize, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<ResizeCase> &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "shrink with release" becomes shrink_with_release.
                             std::string name = info.param.name;
                             for (char &ch : name) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values other than EOF.
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

TEST(GroupResizeErrors, StatusesAndAFailureLeaveTheGroupAsItWas) {
    TrackingAllocator a;
    EXPECT_STATUS(group_node_resize(nullptr, 1, 1), STATUS_NULL_NODE);

    GroupNode *group = group_node_create(nullptr, a);
    ProbeNode kid(NODE_RESOURCE);
    ASSERT_STATUS(group_node_set_child_count(group, 2), STATUS_OK);
    // Slot 1 is the one a resize to a single child would drop, so a count still at 1 afterwards
    // shows that the failed call released nothing.
    group_node_set_child(group, 1, kid.node());
    NodeHeader **array = group->children.slots;

    EXPECT_STATUS(group_node_resize(group, 0x10000, 1), STATUS_RANGE);
    a.fail_at(1);
    EXPECT_STATUS(group_node_resize(group, 1, 1), STATUS_NO_MEMORY);
    // Errors add up in the node: the second failure joins the first instead of replacing it.
    EXPECT_STATUS(node_error(RT_NODE(group)), STATUS_RANGE | STATUS_NO_MEMORY);
    EXPECT_EQ(group->children.slots, array);
    EXPECT_EQ(group_node_child_count(group), 2u);
    EXPECT_EQ(kid.held(), 1u);

    // A count without an array resizes to null slots without reading it.
    group->children.slots = nullptr;
    EXPECT_STATUS(group_node_resize(group, 3, 1), STATUS_OK);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group_node_child(group, i), nullptr);
    }
    EXPECT_EQ(kid.held(), 1u);  // still held by the detached array
    // The group no longer knows this array, so the test gives back the kid's reference and then
    // the block, in that order because the reference is read from the block.
    node_release(array[1]);
    a.get()->ops->free(a.get(), array);
    node_release(RT_NODE(group));
}

TEST(GroupResizeErrors, MissingAllocatorIsRecorded) {
    TrackingAllocator a;
    GroupNode group;
    group_node_create(&group, a);
    // Cleared before any children exist, so there is no array left to free without an allocator.
    group.header.allocator = nullptr;
    EXPECT_STATUS(group_node_resize(&group, 2, 0), STATUS_MISSING);
    EXPECT_STATUS(group_node_set_child_count(&group, 2), STATUS_MISSING);
    EXPECT_STATUS(node_error(RT_NODE(&group)), STATUS_MISSING);
}

}  // namespace
