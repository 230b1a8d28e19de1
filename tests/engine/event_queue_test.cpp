// The four event queues of a layer: growth, push, append, drop, length and
// clear rules, the 0xFFFF limit, and failures that leave a queue as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/layer_node.h"
#include "support/oom_sweep.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::TrackingAllocator;

// Everything a queue holds, to compare before and after a failed step.
struct QueueSnapshot {
    uint16_t length;
    uint16_t capacity;
    const EventId *array;
    std::vector<EventId> entries;  // the whole array, capacity entries

    bool operator==(const QueueSnapshot &o) const {
        return length == o.length && capacity == o.capacity && array == o.array && entries == o.entries;
    }
};

QueueSnapshot snapshot(const LayerNode *layer, uint32_t q) {
    QueueSnapshot s{layer->queue_length[q], layer->queue_capacity[q], layer->queue[q], {}};
    if (s.array != nullptr) {
        s.entries.assign(s.array, s.array + s.capacity);
    }
    return s;
}

class EventQueue : public testing::Test {
protected:
    TrackingAllocator alloc;
    LayerNode *layer = nullptr;

    void SetUp() override { layer = layer_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(layer)); }

    uint16_t capacity(uint32_t q) const { return layer->queue_capacity[q]; }
    uint16_t length(uint32_t q) { return layer_node_queue_length(layer, q); }
    EventId at(uint32_t q, uint32_t i) { return layer_node_queue(layer, q)[i]; }
    // Bytes of the queue's array as the allocator handed it out.
    size_t array_bytes(uint32_t q) const { return alloc.block_size(layer->queue[q]); }

    // Pushes n distinct events into queue q, numbered from first.
    void push(uint32_t q, uint32_t n, uint32_t first = 1) {
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(layer_node_queue_push(layer, event_with_queue(q, first + i)), STATUS_OK);
        }
    }
    // A queue holding n events in an array of exactly n entries.
    void fill_exactly(uint32_t q, uint32_t n) {
        ASSERT_EQ(layer_node_set_queue_length(layer, q, n), STATUS_OK);
        ASSERT_EQ(capacity(q), n);
    }
};

TEST_F(EventQueue, PushGrowsTo16ThenBy8AndKeepsPostingOrder) {
    const uint32_t q = EVENT_QUEUE_KEY;
    EXPECT_EQ(layer_node_queue(layer, q), nullptr);
    struct Step {
        uint32_t pushes;  // total so far
        uint16_t capacity;
    };
    const Step steps[] = {{1, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 32}, {33, 40}};
    uint32_t done = 0;
    for (const Step &step : steps) {
        push(q, step.pushes - done, done + 1);
        done = step.pushes;
        EXPECT_EQ(length(q), step.pushes);
        EXPECT_EQ(capacity(q), step.capacity) << step.pushes;
        EXPECT_EQ(array_bytes(q), step.capacity * sizeof(EventId)) << step.pushes;
    }
    for (uint32_t i = 0; i < done; ++i) {
        ASSERT_EQ(at(q, i), event_with_queue(q, i + 1)) << i;
    }
    // The other queues never saw a thing.
    for (uint32_t other : {0u, 2u, 3u}) {
        EXPECT_EQ(layer_node_queue(layer, other), nullptr);
        EXPECT_EQ(length(other), 0u);
    }
    EXPECT_EQ(node_error(RT_NODE(layer)), 0u);
}

TEST_F(EventQueue, PushLandsInTheQueueOfTheIdsQueueField) {
    struct Case {
        EventId id;
        uint32_t queue;
    };
    const Case cases[] = {
        {0, EVENT_QUEUE_CONTENT},  // an empty id is carried too
        {0x0F010101u, EVENT_QUEUE_CONTENT}, {0x40000005u, EVENT_QUEUE_KEY}, {0x80020004u, EVENT_QUEUE_NAVIGATION},
        {0xC0010001u, EVENT_QUEUE_CONTROL},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(layer_node_queue_push(layer, c.id), STATUS_OK);
    }
    const uint16_t expected_lengths[EVENT_QUEUE_COUNT] = {2, 1, 1, 1};
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        EXPECT_EQ(length(q), expected_lengths[q]) << q;
    }
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(0, 1), 0x0F010101u);
    EXPECT_EQ(at(3, 0), 0xC0010001u);
}

TEST_F(EventQueue, NewArraysAreZeroedBeyondTheirEvents) {
    // Push, length growth, append and the clear swap each allocate; raising
    // the length within the capacity must expose empty events only.
    push(EVENT_QUEUE_CONTENT, 17);  // capacity 24
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 24), STATUS_OK);
    for (uint32_t i = 17; i < 24; ++i) {
        EXPECT_EQ(at(0, i), 0u) << i;
    }

    push(EVENT_QUEUE_KEY, 3);
    ASSERT_EQ(layer_node_set_queue_length(layer, 1, 2), STATUS_OK);
    ASSERT_EQ(layer_node_set_queue_length(layer, 1, 40), STATUS_OK);
    EXPECT_EQ(array_bytes(1), 40 * sizeof(EventId));
    EXPECT_EQ(at(1, 0), event_with_queue(1, 1));
    EXPECT_EQ(at(1, 1), event_with_queue(1, 2));
    for (uint32_t i = 2; i < 40; ++i) {
        EXPECT_EQ(at(1, i), 0u) << i;
    }

    fill_exactly(EVENT_QUEUE_CONTROL, 200);
    ASSERT_EQ(layer_node_queue_clear(layer, 3), STATUS_OK);
    ASSERT_EQ(layer_node_set_queue_length(layer, 3, 64), STATUS_OK);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(at(3, i), 0u) << i;
    }
}

TEST_F(EventQueue, HoldsAtMost0xFFFFEvents) {
    // Growth past 0xFFF7 events is capped at the 16-bit limit.
    struct Case {
        uint32_t length;
        uint16_t grown;
    };
    const Case cases[] = {{0xFFF6, 0xFFFE}, {0xFFF7, 0xFFFF}, {0xFFF8, 0xFFFF}, {0xFFFE, 0xFFFF}};
    for (const Case &c : cases) {
        LayerNode *own = layer_node_create(nullptr, alloc);
        ASSERT_EQ(layer_node_set_queue_length(own, 2, c.length), STATUS_OK);
        ASSERT_EQ(layer_node_queue_push(own, 0x80000001u), STATUS_OK) << c.length;
        EXPECT_EQ(own->queue_capacity[2], c.grown) << c.length;
        EXPECT_EQ(alloc.block_size(own->queue[2]), c.grown * sizeof(EventId)) << c.length;
        EXPECT_EQ(layer_node_queue_length(own, 2), c.length + 1);
        EXPECT_EQ(layer_node_queue(own, 2)[c.length], 0x80000001u);
        node_release(RT_NODE(own));
    }

    // A full queue refuses one more event by any route.
    fill_exactly(2, 0xFFFF);
    const QueueSnapshot full = snapshot(layer, 2);
    EXPECT_EQ(layer_node_queue_push(layer, 0x80000002u), STATUS_RANGE);
    EXPECT_EQ(node_error(RT_NODE(layer)), STATUS_RANGE);
    EXPECT_EQ(layer_node_set_queue_length(layer, 2, 0x10000), STATUS_RANGE);
    EventId one = 1;
    EXPECT_EQ(layer_node_queue_append(layer, 2, 1, &one), STATUS_RANGE);
    EXPECT_TRUE(snapshot(layer, 2) == full);
}

TEST_F(EventQueue, DropLastRemovesTheNewestAndNeverRecordsItsMisses) {
    EXPECT_EQ(layer_node_queue_drop_last(layer, 0), STATUS_NOT_FOUND);
    push(0, 2);
    EXPECT_EQ(layer_node_queue_drop_last(layer, 0), STATUS_OK);
    EXPECT_EQ(length(0), 1u);
    EXPECT_EQ(at(0, 0), 1u);
    EXPECT_EQ(layer_node_queue_drop_last(layer, 0), STATUS_OK);
    EXPECT_EQ(layer_node_queue_drop_last(layer, 0), STATUS_NOT_FOUND);
    // A length without array, as a damaged record could leave it.
    layer->queue_length[1] = 3;
    EXPECT_EQ(layer_node_queue_drop_last(layer, 1), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(length(1), 0u);  // reads as empty
    layer->queue_length[1] = 0;
    EXPECT_EQ(node_error(RT_NODE(layer)), 0u);
}

TEST_F(EventQueue, SetLengthWithinCapacityOrBeyondIt) {
    push(0, 10);
    EventId *array = layer->queue[0];
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 3), STATUS_OK);
    EXPECT_EQ(length(0), 3u);
    EXPECT_EQ(layer->queue[0], array);
    EXPECT_EQ(at(0, 2), 3u);
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 16), STATUS_OK);  // the capacity
    EXPECT_EQ(length(0), 16u);
    EXPECT_EQ(layer->queue[0], array);

    // Beyond the capacity: an array of exactly n, events then zeros.
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 5), STATUS_OK);
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 17), STATUS_OK);
    EXPECT_EQ(capacity(0), 17u);
    EXPECT_EQ(array_bytes(0), 17 * sizeof(EventId));
    for (uint32_t i = 0; i < 17; ++i) {
        EXPECT_EQ(at(0, i), i < 5 ? i + 1 : 0u) << i;
    }

    // An empty queue can be set to 0 without an array appearing.
    ASSERT_EQ(layer_node_set_queue_length(layer, 1, 0), STATUS_OK);
    EXPECT_EQ(layer->queue[1], nullptr);

    Allocator *allocator = layer->header.allocator;
    layer->header.allocator = nullptr;
    EXPECT_EQ(layer_node_set_queue_length(layer, 1, 4), STATUS_MISSING);
    EXPECT_EQ(node_error(RT_NODE(layer)), STATUS_MISSING);
    layer->header.allocator = allocator;
}

TEST_F(EventQueue, AppendWritesInPlaceOrIntoAnArrayOfExactlyTheTotal) {
    std::vector<EventId> ids(20);
    for (uint32_t i = 0; i < 20; ++i) {
        ids[i] = 100 + i;
    }
    ASSERT_EQ(layer_node_queue_append(layer, 0, 20, ids.data()), STATUS_OK);
    EXPECT_EQ(capacity(0), 20u);
    EXPECT_EQ(length(0), 20u);

    // A full queue of 20 and 5 more: exactly 25, the first 20 unchanged.
    const EventId more[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(layer_node_queue_append(layer, 0, 5, more), STATUS_OK);
    EXPECT_EQ(length(0), 25u);
    EXPECT_EQ(array_bytes(0), 25 * sizeof(EventId));
    for (uint32_t i = 0; i < 25; ++i) {
        EXPECT_EQ(at(0, i), i < 20 ? 100 + i : i - 19) << i;
    }

    // Room in the array: written in place.
    ASSERT_EQ(layer_node_set_queue_length(layer, 0, 21), STATUS_OK);
    EventId *array = layer->queue[0];
    ASSERT_EQ(layer_node_queue_append(layer, 0, 4, more), STATUS_OK);
    EXPECT_EQ(layer->queue[0], array);
    EXPECT_EQ(length(0), 25u);
    EXPECT_EQ(at(0, 20), 1u);
    EXPECT_EQ(at(0, 24), 4u);

    EXPECT_EQ(layer_node_queue_append(layer, 0, 0, nullptr), STATUS_OK);
    EXPECT_EQ(node_error(RT_NODE(layer)), 0u);
    EXPECT_EQ(layer_node_queue_append(layer, 0, 1, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(node_error(RT_NODE(layer)), STATUS_BAD_ARGUMENT);
}

TEST_F(EventQueue, AppendTotalIsCheckedBeforeAnythingIsWritten) {
    push(0, 17);  // 17 events, capacity 24
    const QueueSnapshot before = snapshot(layer, 0);
    std::vector<EventId> ids(0xFFFF - 17, 7);
    struct Case {
        uint32_t n;
        rt_status status;
    };
    // A count that would wrap a 32-bit sum, one just past the limit, and one
    // that reaches it exactly.
    const Case cases[] = {{0xFFFFFFFFu, STATUS_RANGE}, {0xFFFFFFF0u, STATUS_RANGE}, {0xFFFF - 16, STATUS_RANGE}};
    for (const Case &c : cases) {
        EXPECT_EQ(layer_node_queue_append(layer, 0, c.n, ids.data()), c.status) << c.n;
        EXPECT_TRUE(snapshot(layer, 0) == before) << c.n;
    }
    EXPECT_EQ(layer_node_queue_append(layer, 0, 0xFFFF - 17, ids.data()), STATUS_OK);
    EXPECT_EQ(length(0), 0xFFFFu);
    EXPECT_EQ(array_bytes(0), 0xFFFF * sizeof(EventId));
    EXPECT_EQ(at(0, 16), 17u);
    EXPECT_EQ(at(0, 0xFFFE), 7u);
}

TEST_F(EventQueue, ClearSwapsArraysAbove128For64) {
    struct Case {
        uint32_t capacity;
        uint16_t after;
    };
    // One queue per case.
    const Case cases[EVENT_QUEUE_COUNT] = {{16, 16}, {128, 128}, {129, 64}, {200, 64}};
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        const Case &c = cases[q];
        fill_exactly(q, c.capacity);
        EventId *array = layer->queue[q];
        EXPECT_EQ(layer_node_queue_clear(layer, q), STATUS_OK);
        EXPECT_EQ(length(q), 0u) << c.capacity;
        EXPECT_EQ(capacity(q), c.after) << c.capacity;
        EXPECT_EQ(array_bytes(q), c.after * sizeof(EventId)) << c.capacity;
        EXPECT_EQ(layer->queue[q] == array, c.after == c.capacity) << c.capacity;
    }
}

// A cleared queue holds no events however its length is raised again:
// within the capacity it kept, or past it into a new array. Queue 1 also
// had events beyond its length when cleared.
TEST_F(EventQueue, AClearedQueueGrowsIntoEmptyEvents) {
    struct Case {
        uint32_t q;
        uint32_t length;
    };
    const Case cases[] = {{0, 16}, {0, 40}, {1, 24}, {1, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "queue " << c.q << " to " << c.length);
        push(c.q, 20);  // capacity 24
        if (c.q == 1) {
            ASSERT_EQ(layer_node_set_queue_length(layer, c.q, 5), STATUS_OK);
        }
        ASSERT_EQ(layer_node_queue_clear(layer, c.q), STATUS_OK);
        ASSERT_EQ(capacity(c.q), 24u);
        ASSERT_EQ(layer_node_set_queue_length(layer, c.q, c.length), STATUS_OK);
        ASSERT_EQ(length(c.q), c.length);
        for (uint32_t i = 0; i < c.length; ++i) {
            EXPECT_EQ(at(c.q, i), 0u) << i;
        }
        ASSERT_EQ(layer_node_queue_clear(layer, c.q), STATUS_OK);
    }
}

TEST_F(EventQueue, FailedClearSwapLeavesAnEmptyQueueThatStillWorks) {
    fill_exactly(1, 200);
    alloc.fail_at(1);
    EXPECT_EQ(layer_node_queue_clear(layer, 1), STATUS_OK);
    EXPECT_EQ(alloc.failures_injected(), 1u);
    EXPECT_EQ(layer->queue[1], nullptr);
    EXPECT_EQ(capacity(1), 0u);
    EXPECT_EQ(length(1), 0u);
    push(1, 1);
    EXPECT_EQ(capacity(1), 16u);
}

TEST_F(EventQueue, QueueNumberAbove3IsARecordedRange) {
    push(0, 1);
    EventId id = 1;
    for (uint32_t q : {4u, 5u, 0xFFFFFFFFu}) {
        struct Case {
            const char *operation;
            std::function<bool()> failed;  // answered as a queue beyond 3 must
        };
        const Case cases[] = {
            {"drop_last", [&] { return layer_node_queue_drop_last(layer, q) == STATUS_RANGE; }},
            {"set_queue_length", [&] { return layer_node_set_queue_length(layer, q, 1) == STATUS_RANGE; }},
            {"append", [&] { return layer_node_queue_append(layer, q, 1, &id) == STATUS_RANGE; }},
            {"clear", [&] { return layer_node_queue_clear(layer, q) == STATUS_RANGE; }},
            {"length", [&] { return layer_node_queue_length(layer, q) == 0; }},
            {"queue", [&] { return layer_node_queue(layer, q) == nullptr; }},
        };
        for (const Case &c : cases) {
            node_clear_error(RT_NODE(layer));
            EXPECT_TRUE(c.failed()) << c.operation << " " << q;
            EXPECT_EQ(node_error(RT_NODE(layer)), STATUS_RANGE) << c.operation << " " << q;
        }
    }
    EXPECT_EQ(length(0), 1u);
}

// Queue operations under every allocation failure, each queue checked after
// each step: a failing step answers STATUS_NO_MEMORY, records it, and leaves
// its queue exactly as it was; the queues keep working afterwards. A clear
// answers 0 either way, and its failed swap leaves the queue without array.
TEST(EventQueueOom, EveryGrowingStepSweep) {
    const EventId ids[6] = {11, 12, 13, 14, 15, 16};
    uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
        LayerNode *layer = layer_node_create(nullptr, a);
        if (layer == nullptr) {
            return;
        }
        struct Step {
            uint32_t queue;
            std::function<rt_status()> run;
            bool is_clear;
        };
        const Step steps[] = {
            {0, [&] { return layer_node_queue_push(layer, 0x0F010101u); }, false},
            {1, [&] { return layer_node_queue_append(layer, 1, 6, ids); }, false},
            {1, [&] { return layer_node_queue_append(layer, 1, 6, ids); }, false},
            {2, [&] { return layer_node_set_queue_length(layer, 2, 130); }, false},
            {2, [&] { return layer_node_queue_clear(layer, 2); }, true},
            {3, [&] { return layer_node_set_queue_length(layer, 3, 16); }, false},
            {3, [&] { return layer_node_queue_push(layer, 0xC0000001u); }, false},
            {0, [&] { return layer_node_set_queue_length(layer, 0, 16); }, false},
            {0, [&] { return layer_node_queue_push(layer, 0x0F010102u); }, false},
        };
        for (const Step &step : steps) {
            const QueueSnapshot before = snapshot(layer, step.queue);
            const uint64_t injected = a.failures_injected();
            node_clear_error(RT_NODE(layer));
            const rt_status s = step.run();
            const bool failed = a.failures_injected() != injected;
            if (step.is_clear) {
                EXPECT_EQ(s, STATUS_OK);
                EXPECT_EQ(layer->queue[step.queue] == nullptr, failed || before.array == nullptr);
                EXPECT_EQ(layer_node_queue_length(layer, step.queue), 0u);
                continue;
            }
            EXPECT_EQ(s, failed ? STATUS_NO_MEMORY : STATUS_OK);
            EXPECT_EQ(node_error(RT_NODE(layer)), s);
            if (failed) {
                EXPECT_TRUE(snapshot(layer, step.queue) == before);
            }
        }
        node_release(RT_NODE(layer));
    });
    EXPECT_EQ(runs, 10u);  // the node and eight growths, then a clean run
}

}  // namespace
