// LayerNode life cycle, the answers of a null layer, and the rule table.
// The standard item list runs in child_list_test.cpp, the queues in
// event_queue_test.cpp.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/containers.h"
#include "engine/layer_node.h"
#include "support/oom_sweep.h"
#include "support/probe_node.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

// Each part a layer can own is filled before the release: two of three item slots, the rule array
// and a queue of each kind. Item slot 1 stays null, so the teardown also has to pass over an empty
// slot.
TEST(LayerNode, DestroyReleasesItemsAndFreesRulesAndEveryQueue) {
    TrackingAllocator a;
    ProbeNode item0(NODE_ITEM), item1(NODE_ITEM);
    LayerNode *layer = layer_node_create(nullptr, a);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(node_type(RT_NODE(layer)), NODE_LAYER);
    EXPECT_EQ(a.block_size(layer), sizeof(LayerNode));
    ASSERT_STATUS(layer_node_set_child_count(layer, 3), STATUS_OK);
    ASSERT_STATUS(layer_node_set_child(layer, 0, item0.node()), STATUS_OK);
    ASSERT_STATUS(layer_node_set_child(layer, 2, item1.node()), STATUS_OK);
    ASSERT_STATUS(layer_node_set_rule_count(layer, 2), STATUS_OK);
    // event_with_queue builds an id that belongs to queue q, so each push lands in a different
    // queue and makes that queue's own array. Node, items and rules are three blocks, and the four
    // queues bring the total to 7.
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        ASSERT_STATUS(layer_node_queue_push(layer, event_with_queue(q, 0x01000001u)), STATUS_OK);
    }
    EXPECT_EQ(a.live_blocks(), 7u);  // node, items, rules, four queues

    // Reached through the generic release, as holders do.
    node_release(RT_NODE(layer));
    EXPECT_EQ(a.live_blocks(), 0u);
    // The probes do not come from the tracking allocator, so live_blocks would not show a
    // reference the layer forgot to give back; held() does.
    EXPECT_EQ(item0.held(), 0u);
    EXPECT_EQ(item1.held(), 0u);
}

TEST(LayerNode, MadeInPlaceIsLeftEmptyByDestroy) {
    TrackingAllocator a;
    LayerNode layer;
    // Garbage in the record proves that create sets the fields itself. A rule or queue pointer
    // left at 0xEE bytes would be followed by the first growth or by destroy.
    std::memset(&layer, 0xEE, sizeof layer);
    ASSERT_EQ(layer_node_create(&layer, a), &layer);
    EXPECT_EQ(a.allocations(), 0u);
    // A null self_block marks storage supplied by the caller, so destroy frees what the layer owns
    // but not the record, which the test goes on reading.
    EXPECT_EQ(layer.header.self_block, nullptr);
    ASSERT_STATUS(layer_node_set_rule_count(&layer, 1), STATUS_OK);
    ASSERT_STATUS(layer_node_queue_push(&layer, 0x80000001u), STATUS_OK);
    layer_node_destroy(&layer);
    EXPECT_EQ(a.live_blocks(), 0u);
    EXPECT_EQ(layer_node_rule_count(&layer), 0u);
    EXPECT_EQ(layer_node_queue(&layer, EVENT_QUEUE_NAVIGATION), nullptr);
    EXPECT_EQ(layer_node_queue_length(&layer, EVENT_QUEUE_NAVIGATION), 0u);
    layer_node_destroy(&layer);  // nothing left to free twice
    // One free for the rule array and one for the queue. The first destroy resets counts and
    // pointers, so the second adds nothing to the total.
    EXPECT_EQ(a.frees(), 2u);
}

TEST(LayerNode, NullLayerAnswers) {
    // A valid id for queue_append, so that the null layer is what it has to refuse, not a null
    // source.
    EventId id = 1;
    struct Case {
        const char *operation;
        rt_status status;
    };
    // The calls run while this array is being initialised; the loop below merely compares the
    // stored answers and names the operation that differs.
    const Case cases[] = {
        {"set_child_count", layer_node_set_child_count(nullptr, 1)},
        {"set_child", layer_node_set_child(nullptr, 0, nullptr)},
        {"set_rule_count", layer_node_set_rule_count(nullptr, 1)},
        {"queue_push", layer_node_queue_push(nullptr, 1)},
        {"queue_drop_last", layer_node_queue_drop_last(nullptr, 0)},
        {"set_queue_length", layer_node_set_queue_length(nullptr, 0, 1)},
        {"queue_append", layer_node_queue_append(nullptr, 0, 1, &id)},
        {"queue_clear", layer_node_queue_clear(nullptr, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.status, STATUS_BAD_ARGUMENT) << c.operation;
    }
    // Storing a rule into nothing is no failure.
    EXPECT_STATUS(layer_node_set_rule(nullptr, 0, 1, 2, 3), STATUS_OK);
    // The readers have no status to return, so a null layer reads as an empty one: counts and rule
    // words are zero, pointers are null.
    EXPECT_EQ(layer_node_child_count(nullptr), 0u);
    EXPECT_EQ(layer_node_child(nullptr, 0), nullptr);
    EXPECT_EQ(layer_node_rule_count(nullptr), 0u);
    EXPECT_EQ(layer_node_rule_pattern(nullptr, 0), 0u);
    EXPECT_EQ(layer_node_rule_action(nullptr, 0), 0u);
    EXPECT_EQ(layer_node_rule_next(nullptr, 0), 0u);
    EXPECT_EQ(layer_node_queue_length(nullptr, 0), 0u);
    EXPECT_EQ(layer_node_queue(nullptr, 0), nullptr);
}

// Gives each test a fresh layer with no rules. The release happens in TearDown, while the
// allocator member is still alive to take the blocks back.
class LayerRules : public testing::Test {
protected:
    TrackingAllocator alloc;
    LayerNode *layer = nullptr;

    void SetUp() override { layer = layer_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(layer)); }

    // Reads one rule through the three getters. An index at or past the count also reads as zeros
    // but records STATUS_INDEX on the layer, so such a call changes what node_error answers
    // afterwards.
    void expect_rule(uint32_t i, EventId pattern, uint32_t action, EventId next) {
        EXPECT_EQ(layer_node_rule_pattern(layer, i), pattern) << i;
        EXPECT_EQ(layer_node_rule_action(layer, i), action) << i;
        EXPECT_EQ(layer_node_rule_next(layer, i), next) << i;
    }
};

TEST_F(LayerRules, StoredInOrderShrinkKeepsTheArrayGrowthCopiesOnlyCountedRules) {
    ASSERT_STATUS(layer_node_set_rule_count(layer, 3), STATUS_OK);
    EXPECT_EQ(alloc.block_size(layer->rules), 3 * sizeof(EventRule));
    for (uint32_t i = 0; i < 3; ++i) {
        expect_rule(i, 0, 0, 0);  // new rules start zeroed
        // Each field gets its own base plus the index, so a swapped field or a wrong slot would
        // show. Rule 2, for example, becomes 0x0F000002, 0x00020003 and 0x01000012.
        ASSERT_STATUS(layer_node_set_rule(layer, i, 0x0F000000u + i, 0x00020001u + i, 0x01000010u + i), STATUS_OK);
    }
    expect_rule(2, 0x0F000002u, 0x00020003u, 0x01000012u);

    EventRule *array = layer->rules;
    // Taken before the shrink from 3 to 1, which must lower the count without a new allocation and
    // without moving the array.
    const uint64_t allocations = alloc.allocations();
    ASSERT_STATUS(layer_node_set_rule_count(layer, 1), STATUS_OK);
    EXPECT_EQ(layer_node_rule_count(layer), 1u);
    EXPECT_EQ(layer->rules, array);
    EXPECT_EQ(alloc.allocations(), allocations);

    // Growing again makes an array of exactly 2; rule 1 is new, not the
    // rule the shrink dropped.
    ASSERT_STATUS(layer_node_set_rule_count(layer, 2), STATUS_OK);
    EXPECT_EQ(alloc.block_size(layer->rules), 2 * sizeof(EventRule));
    expect_rule(0, 0x0F000000u, 0x00020001u, 0x01000010u);
    // Before the shrink this slot held pattern 0x0F000001. Reading zero shows that growth copied
    // the one counted rule and cleared the rest, although the old array still had room for three.
    expect_rule(1, 0, 0, 0);
    EXPECT_EQ(node_error(RT_NODE(layer)), 0u);
}

TEST_F(LayerRules, CountLimitIs0xFFFF) {
    // 0x10000 is the first count refused. The refusal is both returned and recorded, and the count
    // stays 0; 0xFFFF then succeeds even though the error bit is still set.
    EXPECT_STATUS(layer_node_set_rule_count(layer, 0x10000), STATUS_RANGE);
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_RANGE);
    EXPECT_EQ(layer_node_rule_count(layer), 0u);
    EXPECT_STATUS(layer_node_set_rule_count(layer, 0xFFFF), STATUS_OK);
    // With 0xFFFF rules the last valid index is 0xFFFE, so this store touches the very end of the
    // largest array.
    ASSERT_STATUS(layer_node_set_rule(layer, 0xFFFE, 7, 8, 9), STATUS_OK);
    expect_rule(0xFFFE, 7, 8, 9);
}

TEST_F(LayerRules, IndexAtCountAndMissingArrayAreRecorded) {
    ASSERT_STATUS(layer_node_set_rule_count(layer, 1), STATUS_OK);
    EXPECT_STATUS(layer_node_set_rule(layer, 1, 1, 2, 3), STATUS_INDEX);
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_INDEX);
    expect_rule(0, 0, 0, 0);
    // Cleared so that the next STATUS_INDEX must come from the getters, not from the refused store
    // above.
    node_clear_error(RT_NODE(layer));
    expect_rule(1, 0, 0, 0);
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_INDEX);

    // A count without array, as a damaged record could leave it.
    node_clear_error(RT_NODE(layer));
    EventRule *array = layer->rules;
    // With the count still 1, index 0 passes the range check, and the absent array is what gets
    // reported.
    layer->rules = nullptr;
    EXPECT_STATUS(layer_node_set_rule(layer, 0, 1, 2, 3), STATUS_MISSING);
    expect_rule(0, 0, 0, 0);
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_MISSING);
    // The array goes back so that the release in TearDown can free it.
    layer->rules = array;
}

TEST_F(LayerRules, NoAllocatorIsMissingAndFailedGrowthKeepsTheRules) {
    ASSERT_STATUS(layer_node_set_rule_count(layer, 1), STATUS_OK);
    ASSERT_STATUS(layer_node_set_rule(layer, 0, 5, 6, 7), STATUS_OK);
    EventRule *array = layer->rules;

    // Counting starts at this call, so the next allocation fails although the layer and its first
    // rule array were allocated before.
    alloc.fail_at(1);
    EXPECT_STATUS(layer_node_set_rule_count(layer, 4), STATUS_NO_MEMORY);
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_NO_MEMORY);
    EXPECT_EQ(layer_node_rule_count(layer), 1u);
    // Same pointer, same count and same contents: the old array is given up only once the new one
    // exists.
    EXPECT_EQ(layer->rules, array);
    expect_rule(0, 5, 6, 7);

    Allocator *allocator = layer->header.allocator;
    layer->header.allocator = nullptr;
    EXPECT_STATUS(layer_node_set_rule_count(layer, 4), STATUS_MISSING);
    // Error bits accumulate, so the earlier STATUS_NO_MEMORY is still set beside the new
    // STATUS_MISSING.
    EXPECT_STATUS(node_error(RT_NODE(layer)), STATUS_NO_MEMORY | STATUS_MISSING);
    EXPECT_EQ(layer_node_rule_count(layer), 1u);
    layer->header.allocator = allocator;
}

// Destroying a root destroys its pages, their layers and what the layers
// hold; a layer shared by two pages lives until the second goes.
TEST(LayerNode, DestroyCascadesFromTheRoot) {
    TrackingAllocator a;
    ProbeNode item(NODE_ITEM);
    RootNode *root = root_node_create(nullptr, a);
    // Only the first page goes under the root. The second stays outside with no holder of its own,
    // which lets it keep the shared layer alive after the root is gone.
    PageNode *pages[2] = {page_node_create(nullptr, a), page_node_create(nullptr, a)};
    LayerNode *shared = layer_node_create(nullptr, a);
    ASSERT_STATUS(root_node_set_child_count(root, 1), STATUS_OK);
    ASSERT_STATUS(root_node_set_child(root, 0, RT_NODE(pages[0])), STATUS_OK);
    for (PageNode *page : pages) {
        ASSERT_STATUS(page_node_set_child_count(page, 1), STATUS_OK);
        ASSERT_STATUS(page_node_set_child(page, 0, RT_NODE(shared)), STATUS_OK);
    }
    ASSERT_STATUS(layer_node_set_child_count(shared, 1), STATUS_OK);
    ASSERT_STATUS(layer_node_set_child(shared, 0, item.node()), STATUS_OK);
    ASSERT_STATUS(layer_node_queue_push(shared, 0x0F010101u), STATUS_OK);

    node_release(RT_NODE(root));
    EXPECT_EQ(item.held(), 1u);
    // Two pages held the layer, and the root's cascade took page 0 and one of those references.
    // The layer therefore still holds its item and its queue.
    EXPECT_EQ(shared->header.refs, 1u);
    // This page was never attached, so its first release destroys it and drops the layer's last
    // reference.
    node_release(RT_NODE(pages[1]));
    EXPECT_EQ(item.held(), 0u);
    EXPECT_EQ(a.live_blocks(), 0u);
}

// A layer filled as the content loader fills it, under every allocation
// failure: the failing step answers STATUS_NO_MEMORY and nothing leaks.
TEST(LayerNodeOom, LoaderFillSweep) {
    ProbeNode item(NODE_ITEM);
    uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
        LayerNode *layer = layer_node_create(nullptr, a);
        // When the node itself cannot be allocated there is nothing to fill or release, so this
        // run ends here.
        if (layer == nullptr) {
            return;
        }
        rt_status s = layer_node_set_child_count(layer, 2);
        if (s == STATUS_OK) {
            EXPECT_STATUS(layer_node_set_child(layer, 1, item.node()), STATUS_OK);
            s = layer_node_set_rule_count(layer, 3);
        }
        if (s == STATUS_OK) {
            EXPECT_STATUS(layer_node_set_rule(layer, 2, 1, 2, 3), STATUS_OK);
        }
        EXPECT_STATUS(s, a.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
        // At most one step fails in a run and the later ones are skipped, so the recorded bits
        // equal that single status.
        EXPECT_EQ(node_error(RT_NODE(layer)), s);
        node_release(RT_NODE(layer));
        EXPECT_EQ(item.held(), 0u);
    });
    // The fill makes three allocations: node, item slots and rules. Each fails in one run, and a
    // last run without a failure makes four.
    EXPECT_EQ(runs, 4u);
}

}  // namespace
