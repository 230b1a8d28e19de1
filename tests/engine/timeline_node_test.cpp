// TimelineNode: keys in three parallel arrays, their growth and shrink, the
// key accessors and their failures.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/timeline_node.h"
#include "support/oom_sweep.h"
#include "support/probe_node.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

// Each test starts with an empty timeline made from the tracking allocator. fill gives it keys
// with recognisable values, and expect_key and expect_filled_key read them back through the
// getters, so a test can change the key count in between and see what survived. TearDown releases
// the timeline before the probes in elements are destroyed.
class Timeline : public testing::Test {
protected:
    TrackingAllocator alloc;
    TimelineNode *timeline = nullptr;
    std::vector<std::unique_ptr<ProbeNode>> elements;

    void SetUp() override { timeline = timeline_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(timeline)); }

    // Keys 0..n-1 at times 100k, events 0x0F000000 + k, flags k, each with a
    // fresh element.
    void fill(uint32_t n) {
        // The count has to be set first, because the key setters refuse an index at or beyond it.
        // An ASSERT_EQ that fails here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(timeline_node_set_key_count(timeline, n), STATUS_OK);
        for (uint32_t k = 0; k < n; ++k) {
            elements.push_back(std::make_unique<ProbeNode>(NODE_ELEMENT, k));
            ASSERT_EQ(timeline_node_set_key_object(timeline, k, elements.back()->node()), STATUS_OK);
            // Key 0 gets time 0 and flags 0, the same as a cleared key, so for those two fields
            // only the later keys can show a difference.
            ASSERT_EQ(timeline_node_set_key_time(timeline, k, 100 * k), STATUS_OK);
            ASSERT_EQ(timeline_node_set_key_event(timeline, k, 0x0F000000u + k), STATUS_OK);
            ASSERT_EQ(timeline_node_set_key_flags(timeline, k, k), STATUS_OK);
        }
    }
    void expect_key(uint32_t k, NodeHeader *object, uint32_t time, EventId event, int flags) {
        EXPECT_EQ(timeline_node_key_object(timeline, k), object) << k;
        EXPECT_EQ(timeline_node_key_time(timeline, k), time) << k;
        EXPECT_EQ(timeline_node_key_event(timeline, k), event) << k;
        EXPECT_EQ(timeline_node_key_flags(timeline, k), flags) << k;
    }
    // Relies on elements[k] belonging to key k, which holds when fill ran once, and on key k not
    // having been changed or dropped since.
    void expect_filled_key(uint32_t k) {
        expect_key(k, elements[k]->node(), 100 * k, 0x0F000000u + k, static_cast<int>(k));
    }
};

TEST_F(Timeline, ShrinkReleasesDroppedObjectsAndKeepsTheArrays) {
    fill(4);
    // The addresses are noted so that the test can show the shrink left the arrays where they
    // were.
    const void *arrays[3] = {timeline->keys.slots, timeline->key_times, timeline->key_flags};
    const uint64_t allocations = alloc.allocations();
    ASSERT_EQ(timeline_node_set_key_count(timeline, 2), STATUS_OK);
    EXPECT_EQ(timeline_node_key_count(timeline), 2u);
    EXPECT_EQ(alloc.allocations(), allocations);
    EXPECT_EQ(arrays[0], timeline->keys.slots);
    EXPECT_EQ(arrays[1], timeline->key_times);
    EXPECT_EQ(arrays[2], timeline->key_flags);
    for (uint32_t k = 0; k < 4; ++k) {
        // Each key holds its element once. Keys 2 and 3 were dropped, so their elements must be
        // let go at the shrink and not only when the timeline is destroyed.
        EXPECT_EQ(elements[k]->held(), k < 2 ? 1u : 0u) << k;
    }
    expect_filled_key(0);
    expect_filled_key(1);
}

TEST_F(Timeline, GrowthAllocatesExactlyKeepsKeysAndZeroesNewOnes) {
    fill(2);
    // This shrink leaves the old contents of key 1 outside the count. The growth that follows must
    // copy the one counted key and not the two for which the arrays have room.
    ASSERT_EQ(timeline_node_set_key_count(timeline, 1), STATUS_OK);
    ASSERT_EQ(timeline_node_set_key_count(timeline, 3), STATUS_OK);
    EXPECT_EQ(alloc.block_size(timeline->keys.slots), 3 * sizeof(NodeHeader *));
    // Three arrays carry four values for each key: the event is kept next to the time in
    // TimelineKeyTime, while flags take one byte each.
    EXPECT_EQ(alloc.block_size(timeline->key_times), 3 * sizeof(TimelineKeyTime));
    EXPECT_EQ(alloc.block_size(timeline->key_flags), 3u);
    EXPECT_EQ(alloc.live_blocks(), 4u);  // the node and three arrays, no old ones
    expect_filled_key(0);
    // Key 1 was dropped by the shrink: it comes back empty.
    expect_key(1, nullptr, 0, 0, 0);
    // Key 2 never existed, so its zeros show that the new memory is cleared. Zeros in key 1 show
    // that its old time of 100 and its event were not carried over.
    expect_key(2, nullptr, 0, 0, 0);
    EXPECT_EQ(elements[0]->held(), 1u);
    EXPECT_EQ(elements[1]->held(), 0u);
    EXPECT_EQ(node_error(RT_NODE(timeline)), 0u);
}

TEST_F(Timeline, KeyCountLimitAndMissingAllocator) {
    // The largest key count is 0xFFFF, and one more is refused before anything changes.
    EXPECT_EQ(timeline_node_set_key_count(timeline, 0x10000), STATUS_RANGE);
    EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_RANGE);
    EXPECT_EQ(timeline_node_set_key_count(timeline, 0xFFFF), STATUS_OK);
    // Uses the last valid index at that limit, to show that the arrays really reach that far.
    ASSERT_EQ(timeline_node_set_key_time(timeline, 0xFFFE, 9), STATUS_OK);
    EXPECT_EQ(timeline_node_key_time(timeline, 0xFFFE), 9u);

    Allocator *allocator = timeline->header.allocator;
    // Taken away only after the large growth, which needed it, and put back at the end because
    // TearDown has to free the arrays.
    timeline->header.allocator = nullptr;
    node_clear_error(RT_NODE(timeline));
    EXPECT_EQ(timeline_node_set_key_count(timeline, 0x10000 - 1), STATUS_OK);  // unchanged
    EXPECT_EQ(timeline_node_set_key_count(timeline, 3), STATUS_OK);            // a shrink needs none
    // The arrays still have room for 0xFFFF keys, but raising the count always builds new ones, so
    // even one more key needs the allocator. The count stays at 3.
    EXPECT_EQ(timeline_node_set_key_count(timeline, 4), STATUS_MISSING);
    EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_MISSING);
    EXPECT_EQ(timeline_node_key_count(timeline), 3u);
    timeline->header.allocator = allocator;
}

TEST_F(Timeline, FlagsKeepTheLowByteAndReadSignExtended) {
    fill(1);
    struct Case {
        uint32_t stored;
        int read;
    };
    // 0x1234 keeps only 0x34 and 0x100 keeps nothing. A set top bit makes the result negative:
    // 0x80 reads as -128 and 0xFF as -1.
    const Case cases[] = {{KEY_STOP | KEY_END_LOOP, 0x31}, {0x80, -128}, {0xFF, -1}, {0x1234, 0x34}, {0x100, 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(timeline_node_set_key_flags(timeline, 0, c.stored), STATUS_OK);
        EXPECT_EQ(timeline_node_key_flags(timeline, 0), c.read) << c.stored;
    }
}

TEST_F(Timeline, StoringTheSameObjectKeepsItsCount) {
    fill(1);
    // Storing what is already there must not change the count. Were the old object released before
    // the new one is held, the count would touch 0 in between, and a node with no other holder
    // would be destroyed while still in use.
    ASSERT_EQ(timeline_node_set_key_object(timeline, 0, elements[0]->node()), STATUS_OK);
    EXPECT_EQ(elements[0]->held(), 1u);
    // Storing null is how a key gives up its object.
    ASSERT_EQ(timeline_node_set_key_object(timeline, 0, nullptr), STATUS_OK);
    EXPECT_EQ(elements[0]->held(), 0u);
}

TEST_F(Timeline, KeyAccessorFailuresAreRecordedAndReadAsZero) {
    fill(2);
    // Offered only to calls that must fail. It is destroyed when the test body ends, before
    // TearDown releases the timeline, so the timeline must not keep it. Its count, checked twice
    // below, shows that a refused store takes no hold.
    ProbeNode extra(NODE_ELEMENT);
    struct Case {
        const char *operation;
        // A setter and a getter of each field are wrapped to look alike, so that the same checks
        // can run over all four.
        std::function<rt_status(uint32_t key)> set;
        std::function<bool(uint32_t key)> reads_zero;
    };
    const Case cases[] = {
        {"object", [&](uint32_t k) { return timeline_node_set_key_object(timeline, k, extra.node()); },
         [&](uint32_t k) { return timeline_node_key_object(timeline, k) == nullptr; }},
        {"time", [&](uint32_t k) { return timeline_node_set_key_time(timeline, k, 5); },
         [&](uint32_t k) { return timeline_node_key_time(timeline, k) == 0; }},
        {"event", [&](uint32_t k) { return timeline_node_set_key_event(timeline, k, 5); },
         [&](uint32_t k) { return timeline_node_key_event(timeline, k) == 0; }},
        {"flags", [&](uint32_t k) { return timeline_node_set_key_flags(timeline, k, 5); },
         [&](uint32_t k) { return timeline_node_key_flags(timeline, k) == 0; }},
    };
    for (const Case &c : cases) {
        node_clear_error(RT_NODE(timeline));
        // There are two keys, so 2 is the first index out of range.
        EXPECT_EQ(c.set(2), STATUS_INDEX) << c.operation;
        EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_INDEX) << c.operation;
        // Cleared again between setter and getter, so that the error found next is the getter's
        // own.
        node_clear_error(RT_NODE(timeline));
        EXPECT_TRUE(c.reads_zero(2)) << c.operation;
        EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_INDEX) << c.operation;
    }
    EXPECT_EQ(extra.held(), 0u);

    // Arrays missing beside a count, as a damaged record could leave them.
    NodeHeader **objects = timeline->keys.slots;
    TimelineKeyTime *times = timeline->key_times;
    uint8_t *flags = timeline->key_flags;
    // The key count stays at 2. Key 1 therefore passes the index check, and the missing array is
    // the only thing left to stop the access.
    timeline->keys.slots = nullptr;
    timeline->key_times = nullptr;
    timeline->key_flags = nullptr;
    for (const Case &c : cases) {
        node_clear_error(RT_NODE(timeline));
        EXPECT_EQ(c.set(1), STATUS_MISSING) << c.operation;
        EXPECT_TRUE(c.reads_zero(1)) << c.operation;
        EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_MISSING) << c.operation;
    }
    EXPECT_EQ(extra.held(), 0u);
    // The arrays must be back before TearDown, or they would not be freed and their elements would
    // stay held.
    timeline->keys.slots = objects;
    timeline->key_times = times;
    timeline->key_flags = flags;
    // Key 1 was the target of the refused setters, and it still has the values from fill.
    expect_filled_key(1);
}

TEST(TimelineNode, NullNodeAnswers) {
    EXPECT_EQ(timeline_node_set_key_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(timeline_node_set_key_object(nullptr, 0, nullptr), STATUS_NULL_NODE);
    EXPECT_EQ(timeline_node_set_key_time(nullptr, 0, 1), STATUS_NULL_NODE);
    EXPECT_EQ(timeline_node_set_key_event(nullptr, 0, 1), STATUS_NULL_NODE);
    EXPECT_EQ(timeline_node_set_key_flags(nullptr, 0, 1), STATUS_NULL_NODE);
    // This setter returns no status, so the only thing to check is that it comes back.
    timeline_node_set_id(nullptr, 5);
    EXPECT_EQ(timeline_node_id(nullptr), 0u);
    EXPECT_EQ(timeline_node_key_count(nullptr), 0u);
    EXPECT_EQ(timeline_node_key_object(nullptr, 0), nullptr);
    EXPECT_EQ(timeline_node_key_time(nullptr, 0), 0u);
    EXPECT_EQ(timeline_node_key_event(nullptr, 0), 0u);
    EXPECT_EQ(timeline_node_key_flags(nullptr, 0), 0);
}

TEST(TimelineNode, IdIsTheHeaderIdAndDestroyFreesEverything) {
    TrackingAllocator a;
    ProbeNode element(NODE_ELEMENT);
    TimelineNode *timeline = timeline_node_create(nullptr, a);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(node_type(RT_NODE(timeline)), NODE_TIMELINE);
    timeline_node_set_id(timeline, 0x1234);
    EXPECT_EQ(timeline->header.id, 0x1234u);
    EXPECT_EQ(timeline_node_id(timeline), 0x1234u);
    ASSERT_EQ(timeline_node_set_key_count(timeline, 3), STATUS_OK);
    ASSERT_EQ(timeline_node_set_key_object(timeline, 0, element.node()), STATUS_OK);
    // The same element is stored in two keys and counted once for each. Key 1 stays empty between
    // them, so the release also has to step over a null slot.
    ASSERT_EQ(timeline_node_set_key_object(timeline, 2, element.node()), STATUS_OK);
    EXPECT_EQ(element.held(), 2u);
    node_release(RT_NODE(timeline));
    EXPECT_EQ(element.held(), 0u);
    EXPECT_EQ(a.live_blocks(), 0u);
}

// Growth under every allocation failure: a failing step answers
// STATUS_NO_MEMORY with the keys as they were, and nothing leaks.
TEST(TimelineNodeOom, GrowthSweep) {
    // Shared by all the runs, so its count must be back at 0 after each one, whichever allocation
    // failed.
    ProbeNode element(NODE_ELEMENT);
    uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
        TimelineNode *timeline = timeline_node_create(nullptr, a);
        if (timeline == nullptr) {
            return;
        }
        // The first growth starts without arrays, and the second replaces existing ones and has a
        // key to preserve, so both ways of growing meet a failure.
        for (uint32_t n = 1; n <= 2; ++n) {
            const uint64_t injected = a.failures_injected();
            const rt_status s = timeline_node_set_key_count(timeline, n);
            // Comparing the injected failures before and after ties the failure to this one call.
            // If none was injected, the call has to succeed.
            if (a.failures_injected() != injected) {
                EXPECT_EQ(s, STATUS_NO_MEMORY);
                EXPECT_EQ(node_error(RT_NODE(timeline)), STATUS_NO_MEMORY);
                // A failed growth to n must leave the n - 1 keys from before, even when one or two
                // of the three new arrays had already been allocated.
                EXPECT_EQ(timeline_node_key_count(timeline), n - 1);
                break;
            }
            ASSERT_EQ(s, STATUS_OK);
            ASSERT_EQ(timeline_node_set_key_object(timeline, n - 1, element.node()), STATUS_OK);
            ASSERT_EQ(timeline_node_set_key_time(timeline, n - 1, 10 * n), STATUS_OK);
        }
        // Runs after a failure as well as after success. The times match because key k was written
        // in round n = k + 1 with 10 * n.
        for (uint32_t k = 0; k < timeline_node_key_count(timeline); ++k) {
            EXPECT_EQ(timeline_node_key_object(timeline, k), element.node());
            EXPECT_EQ(timeline_node_key_time(timeline, k), 10 * (k + 1));
        }
        node_release(RT_NODE(timeline));
        EXPECT_EQ(element.held(), 0u);
    });
    // That is 1 + 3 + 3 allocations that can fail, plus the clean run. Storing objects and times
    // allocates nothing.
    EXPECT_EQ(runs, 8u);  // the node, two growths of three arrays, a clean run
}

}  // namespace
