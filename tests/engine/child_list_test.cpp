// The standard child-list rules, checked on each container type.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/containers.h"
#include "engine/layer_node.h"
#include "engine/state_node.h"
#include "support/oom_sweep.h"
#include "support/probe_node.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

// The operations of one type with a standard child list, so one suite runs
// over all of them.
template <class T>
struct ListOps;

// Pastes the prefix onto the function names, so one line adapts a type's C functions. list()
// reaches the raw ChildList, which lets a test compare the array or set the count directly. The
// expansions have to come before the fixture, whose name hides the engine's ChildList from there
// on.
#define LIST_OPS(Type, prefix, field)                                                                    \
    template <>                                                                                          \
    struct ListOps<Type> {                                                                               \
        static ChildList &list(Type *n) { return n->field; }                                             \
        static Type *create(Allocator *a) { return prefix##_create(nullptr, a); }                        \
        static rt_status set_count(Type *n, uint32_t c) { return prefix##_set_child_count(n, c); }       \
        static uint32_t count(const Type *n) { return prefix##_child_count(n); }                         \
        static rt_status set(Type *n, uint32_t i, NodeHeader *c) { return prefix##_set_child(n, i, c); } \
        static NodeHeader *get(Type *n, uint32_t i) { return prefix##_child(n, i); }                     \
    };
LIST_OPS(TableNode, table_node, children)
LIST_OPS(GroupNode, group_node, children)
LIST_OPS(PageNode, page_node, children)
LIST_OPS(RootNode, root_node, children)
LIST_OPS(LayerNode, layer_node, items)
LIST_OPS(StateNode, state_node, children)
#undef LIST_OPS

template <class T>
class ChildList : public testing::Test {
protected:
    using Ops = ListOps<T>;
    TrackingAllocator alloc;
    T *node = nullptr;
    // Held by pointer so that a probe keeps its address when the vector grows; the node's slots
    // point at the probes.
    std::vector<std::unique_ptr<ProbeNode>> probes;

    void SetUp() override { node = Ops::create(alloc); }
    // Runs before the members are destroyed, so the probes and the allocator still exist when the
    // node lets go of them. A test that releases the node itself must put a new one in its place.
    void TearDown() override { node_release(&node->header); }

    // Fills slots 0..n-1 with fresh probe children.
    void fill(uint32_t n) {
        ASSERT_STATUS(Ops::set_count(node, n), STATUS_OK);
        for (uint32_t i = 0; i < n; ++i) {
            probes.push_back(std::make_unique<ProbeNode>(NODE_RESOURCE, i + 1));
            ASSERT_STATUS(Ops::set(node, i, probes.back()->node()), STATUS_OK);
        }
    }
};

using StandardListTypes = testing::Types<TableNode, GroupNode, PageNode, RootNode, LayerNode, StateNode>;
// Each TYPED_TEST below runs once for each of these six types. The base class depends on the type,
// hence this-> on the fixture's members.
TYPED_TEST_SUITE(ChildList, StandardListTypes);

// Shrinking from 5 to 2 must drop probes 2 to 4 without touching the allocator.
TYPED_TEST(ChildList, ShrinkReleasesDroppedChildrenAndKeepsTheArray) {
    using Ops = typename TestFixture::Ops;
    this->fill(5);
    NodeHeader **array = Ops::list(this->node).slots;
    const uint64_t allocs = this->alloc.allocations();

    ASSERT_STATUS(Ops::set_count(this->node, 2), STATUS_OK);
    EXPECT_EQ(Ops::count(this->node), 2u);
    EXPECT_EQ(Ops::list(this->node).slots, array);
    EXPECT_EQ(this->alloc.allocations(), allocs);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(this->probes[i]->held(), i < 2 ? 1u : 0u) << i;
    }

    // Growing again allocates exactly 4 slots; the old children of slots 2
    // and 3 do not come back.
    ASSERT_STATUS(Ops::set_count(this->node, 4), STATUS_OK);
    // The first array had room for 5, yet going from 2 to 4 moves to a new one: growth is judged
    // by the count, not by what the array could hold.
    EXPECT_NE(Ops::list(this->node).slots, array);
    EXPECT_EQ(this->alloc.block_size(Ops::list(this->node).slots), 4 * sizeof(NodeHeader *));
    EXPECT_EQ(Ops::get(this->node, 0), this->probes[0]->node());
    EXPECT_EQ(Ops::get(this->node, 1), this->probes[1]->node());
    EXPECT_EQ(Ops::get(this->node, 2), nullptr);
    EXPECT_EQ(Ops::get(this->node, 3), nullptr);
    EXPECT_EQ(node_error(&this->node->header), 0u);
}

// 0x10000 is refused and leaves the count at 0, while 0xFFFF is accepted and makes 0xFFFE the last
// valid index.
TYPED_TEST(ChildList, CountLimitIs0xFFFF) {
    using Ops = typename TestFixture::Ops;
    EXPECT_STATUS(Ops::set_count(this->node, 0x10000), STATUS_RANGE);
    EXPECT_STATUS(node_error(&this->node->header), STATUS_RANGE);
    EXPECT_EQ(Ops::count(this->node), 0u);
    EXPECT_STATUS(Ops::set_count(this->node, 0xFFFF), STATUS_OK);
    EXPECT_EQ(Ops::count(this->node), 0xFFFFu);
    EXPECT_EQ(Ops::get(this->node, 0xFFFE), nullptr);
    // The refusal stays on record: neither the successful call nor the read of an empty slot
    // clears it.
    EXPECT_STATUS(node_error(&this->node->header), STATUS_RANGE);
}

TYPED_TEST(ChildList, FailedGrowthLeavesTheListAsItWas) {
    using Ops = typename TestFixture::Ops;
    this->fill(2);
    NodeHeader **array = Ops::list(this->node).slots;
    // Fails the next allocation, the one that growth from 2 to 3 needs. The old array has to stay
    // in place until the new one is obtained, or the list would be lost here.
    this->alloc.fail_at(1);
    EXPECT_STATUS(Ops::set_count(this->node, 3), STATUS_NO_MEMORY);
    EXPECT_STATUS(node_error(&this->node->header), STATUS_NO_MEMORY);
    EXPECT_EQ(Ops::count(this->node), 2u);
    EXPECT_EQ(Ops::list(this->node).slots, array);
    EXPECT_EQ(Ops::get(this->node, 1), this->probes[1]->node());
    EXPECT_EQ(this->probes[1]->held(), 1u);
}

TYPED_TEST(ChildList, IndexAtCountIsRecordedAndAnswersNull) {
    using Ops = typename TestFixture::Ops;
    this->fill(1);
    ProbeNode extra(NODE_GROUP);
    EXPECT_EQ(Ops::get(this->node, 1), nullptr);
    EXPECT_STATUS(node_error(&this->node->header), STATUS_INDEX);
    // Cleared so that the next check sees the error recorded by set, not the one left by get.
    node_clear_error(&this->node->header);
    EXPECT_STATUS(Ops::set(this->node, 1, extra.node()), STATUS_INDEX);
    EXPECT_STATUS(node_error(&this->node->header), STATUS_INDEX);
    // A refused store must not take a hold on the child.
    EXPECT_EQ(extra.held(), 0u);
}

TYPED_TEST(ChildList, CountWithoutArrayIsMissingAndGrowthCopesWithIt) {
    using Ops = typename TestFixture::Ops;
    // Content can leave this state behind; nothing may read the null array.
    Ops::list(this->node).count = 3;
    ProbeNode child(NODE_PAGE);
    EXPECT_EQ(Ops::get(this->node, 0), nullptr);
    EXPECT_STATUS(node_error(&this->node->header), STATUS_MISSING);
    EXPECT_STATUS(Ops::set(this->node, 0, child.node()), STATUS_MISSING);
    EXPECT_EQ(child.held(), 0u);
    // Growth from 3 to 5 has no old slots to copy, so all five must come up null.
    ASSERT_STATUS(Ops::set_count(this->node, 5), STATUS_OK);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Ops::get(this->node, i), nullptr);
    }
    // Destroying from the same state releases nothing and does not crash.
    ASSERT_STATUS(Ops::set_count(this->node, 2), STATUS_OK);
    node_release(&this->node->header);
    this->node = Ops::create(this->alloc);
    // Leaves the fresh node with a count and no array for TearDown, whose release is the
    // destruction being tested.
    Ops::list(this->node).count = 2;
}

TYPED_TEST(ChildList, StoringTheSameChildKeepsItsCount) {
    using Ops = typename TestFixture::Ops;
    this->fill(1);
    ProbeNode &child = *this->probes[0];
    ASSERT_STATUS(Ops::set(this->node, 0, child.node()), STATUS_OK);
    EXPECT_EQ(child.held(), 1u);

    // A node holding the only reference survives being stored over itself.
    TrackingAllocator &a = this->alloc;
    PageNode *page = page_node_create(nullptr, a);
    ASSERT_STATUS(Ops::set(this->node, 0, RT_NODE(page)), STATUS_OK);
    EXPECT_EQ(child.held(), 0u);
    // The page has just one reference. Releasing the old child before retaining the new one would
    // take it to 0 and destroy the page while it is being stored.
    ASSERT_STATUS(Ops::set(this->node, 0, RT_NODE(page)), STATUS_OK);
    EXPECT_EQ(page->header.refs, 1u);
    EXPECT_EQ(a.block_size(page), sizeof(PageNode));

    // A null child empties the slot and releases the old one.
    ASSERT_STATUS(Ops::set(this->node, 0, nullptr), STATUS_OK);
    EXPECT_EQ(a.block_size(page), 0u);
}

// References are counted per slot, so one child in two slots has 2, and the parent must release it
// once for each.
TYPED_TEST(ChildList, SameChildInTwoSlotsIsReleasedTwiceWithTheParent) {
    using Ops = typename TestFixture::Ops;
    TrackingAllocator &a = this->alloc;
    ASSERT_STATUS(Ops::set_count(this->node, 2), STATUS_OK);
    GroupNode *child = group_node_create(nullptr, a);
    ASSERT_STATUS(Ops::set(this->node, 0, RT_NODE(child)), STATUS_OK);
    ASSERT_STATUS(Ops::set(this->node, 1, RT_NODE(child)), STATUS_OK);
    EXPECT_EQ(child->header.refs, 2u);
    node_release(&this->node->header);
    this->node = Ops::create(a);     // for TearDown
    EXPECT_EQ(a.live_blocks(), 1u);  // only the new parent
}

// A root grown page by page under every possible allocation failure: the
// failing step answers STATUS_NO_MEMORY (growth) or null (create), what was
// built before it is intact, and every run ends with nothing live.
TEST(ChildListOom, GrowthSweep) {
    // Each run fails a later allocation than the one before, until one run gets through with none
    // failed.
    uint64_t runs = testkit::oom_sweep([](TrackingAllocator &a) {
        RootNode *root = root_node_create(nullptr, a);
        if (root == nullptr) {
            EXPECT_EQ(a.failures_injected(), 1u);
            return;
        }
        std::vector<PageNode *> pages;
        for (uint32_t k = 1; k <= 4; ++k) {
            rt_status s = root_node_set_child_count(root, k);
            if (s != STATUS_OK) {
                EXPECT_STATUS(s, STATUS_NO_MEMORY);
                EXPECT_EQ(root_node_child_count(root), k - 1);
                break;
            }
            // The list has already grown to k here. If this create fails, slot k - 1 stays null
            // and pages holds one entry fewer than the count.
            PageNode *page = page_node_create(nullptr, a);
            if (page == nullptr) {
                break;
            }
            ASSERT_STATUS(root_node_set_child(root, k - 1, RT_NODE(page)), STATUS_OK);
            pages.push_back(page);
        }
        EXPECT_EQ(a.failures_injected() != 0, pages.size() < 4);
        for (uint32_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(root_node_child(root, i), RT_NODE(pages[i]));
            EXPECT_EQ(pages[i]->header.refs, 1u);
        }
        node_release(RT_NODE(root));
    });
    // These make 9 allocations, each failed once, and the tenth run has no failure. Growing by one
    // allocates each time because the array is sized exactly to the count.
    EXPECT_EQ(runs, 10u);  // the root, then four growths and four pages
}

}  // namespace
