// Seek and advance: the keyframe events they queue, the cell times they
// leave, the end modes and reposts, the sink's notices of new events, the
// rollback of a failed push, and both under failing allocations.

#include <gtest/gtest.h>

#include <vector>

#include "engine/page_walk.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/event_sink_double.h"
#include "support/frame_handler_double.h"
#include "support/oom_sweep_after.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Entry;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;
using Events = std::vector<EventId>;

// Events of the four queues: content ids carry class bit 0x01000000.
constexpr EventId content_event(uint32_t n) {
    return 0x01000000u | n;
}
constexpr EventId queue_event(uint32_t q, uint32_t n) {
    // The queue number sits in the bits from EVENT_QUEUE_SHIFT up, so the id alone decides which
    // queue of the layer an event joins. The event with q EVENT_QUEUE_KEY and n 1 is later
    // expected in the key queue and in no other.
    return (q << EVENT_QUEUE_SHIFT) | 0x00100000u | n;
}
const EventId E0 = content_event(0xE0), E1 = content_event(0xE1), E2 = content_event(0xE2), E3 = content_event(0xE3);

// The event the player makes up itself when a cell reaches its timeline's first key. It is told
// apart by part, row and cell index, so expected lists can name the cell that caused it.
EventId first_of(int32_t part, int32_t row, int32_t cell) {
    return event_id_make(EVENT_CLASS_KEYFRAME, EVENT_SUBCLASS_KEYFRAME_FIRST, part, row, cell);
}
// The counterpart for the last key. A timeline with one key gets both, as that key is first and
// last at once.
EventId last_of(int32_t part, int32_t row, int32_t cell) {
    return event_id_make(EVENT_CLASS_KEYFRAME, EVENT_SUBCLASS_KEYFRAME_LAST, part, row, cell);
}

// Copies the queue, so the result can still be compared after a later push moves the buffer or a
// clear empties it.
Events queued(LayerNode *layer, uint32_t q) {
    const EventId *queue = layer_node_queue(layer, q);
    // A layer with no buffer for the queue gives null; that counts as an empty list rather than as
    // an error.
    return queue != nullptr ? Events(queue, queue + layer_node_queue_length(layer, q)) : Events{};
}

// Event 0 means that the key has no event of its own: such keys add nothing to the queues but may
// still cause a first or last event.
struct TKey {
    int32_t time;
    EventId event = 0;
    uint32_t flags = 0;
};

// One page of layers, items and parts, its player, a recording frame
// handler and sink.
class PlayerTime : public testing::Test {
protected:
    // Members are built top down and destroyed bottom up. The allocator and journal come first
    // because the builder, doubles and harness below are constructed from them.
    TrackingAllocator allocator;
    Journal journal;
    testkit::ContentBuilder content{allocator};
    testkit::RecordingFrameHandler handler{journal};
    testkit::RecordingEventSink sink{journal};
    testkit::PlayerHarness harness{allocator};
    PlayerRec *player = harness.player();
    PageNode *page = content.add_page();
    LayerNode *layer = content.add_layer(page);
    StateNode *part = content.add_part(content.add_item(layer));

    void SetUp() override {
        ASSERT_TRUE(harness.ok());
        ASSERT_STATUS(player_set_root(player, content.root()), STATUS_OK);
        ASSERT_STATUS(player_set_frame_handler(player, handler.record()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(player, sink.record()), STATUS_OK);
    }

    // A timeline of the keys, played by a new cell of the part's row 0;
    // answers the cell's index. Times and flags of earlier cells are kept.
    uint32_t cell(StateNode *in, const std::vector<TKey> &keys, int32_t t) {
        TimelineNode *timeline = content.add_timeline(in);
        for (const TKey &k : keys) {
            content.add_key(timeline, static_cast<uint32_t>(k.time), nullptr, k.event, k.flags);
        }
        return content.add_cell(in, state_node_child_count(in) - 1, static_cast<uint32_t>(t));
    }
    // Cell times are stored unsigned. The cast back lets a time that wrapped be compared with a
    // negative number.
    int32_t time_of(StateNode *in, uint32_t c) { return static_cast<int32_t>(state_node_cell_time(in, 0, c)); }
    // Counts begin_frame calls; 0 shows that a failed or refused call stopped before the frame
    // pass.
    size_t frames() const { return static_cast<size_t>(handler.calls[FRAME_HANDLER_BEGIN_FRAME]); }
};

// Each row starts one cell at d and advances it by dt. "Loop past the last key" goes 190 + 30 =
// 220, beyond the last key at 200, posts the last-key event and then E2, and ends at 220 - 200 =
// 20. "Loop, then repost where it lands" goes to 300, wraps to 100 and so posts E1 of the key
// there as well.
TEST_F(PlayerTime, AdvanceWalksKeysAndAppliesEndModes) {
    // Each case has a page of its own with one layer, item and part, so the indices in these two
    // ids are 0 every time.
    const EventId F = first_of(0, 0, 0);
    const EventId L = last_of(0, 0, 0);
    struct Case {
        const char *what;
        std::vector<TKey> keys;
        int32_t d;
        // A negative step moves back without posting: 50 - 30 = 20. The sum is taken modulo 2^32,
        // so INT32_MAX - 5 plus 10 becomes INT32_MIN + 4, which lies before both keys and is not
        // pulled back to the last one.
        int32_t dt;
        // The order matters: events come in key order, and at one key the first and last events
        // come before the key's own. Passing a single key at 10 therefore gives F, L, E0.
        Events posted;
        // A stop key holds the cell at its own time: 90 + 30 would be 120 but the key at 100 keeps
        // it there. A cell that starts beyond the last key, 250 with a last key at 200, is set to
        // 200 and posts nothing.
        int32_t time;
    } cases[] = {
        {"loop past the last key", {{0}, {100}, {200, E2, KEY_END_LOOP}}, 190, 30, {L, E2}, 20},
        {"stop at a key", {{0}, {100, E1, KEY_STOP}, {200}}, 90, 30, {E1}, 100},
        {"already past the last key", {{0}, {100}, {200}}, 250, 10, {}, 200},
        {"rewind and repost", {{0, E0}, {100, E1, KEY_END_REWIND | KEY_REPOST}}, 90, 20, {L, E1, E0}, 0},
        {"landing on an exact-only key", {{0}, {50, E1, KEY_EXACT_ONLY}, {100}}, 40, 10, {E1}, 50},
        {"passing an exact-only key", {{0}, {50, E1, KEY_EXACT_ONLY}, {100}}, 40, 20, {}, 60},
        {"reaching the first key", {{10, E0}, {100}}, 0, 10, {F, E0}, 10},
        {"passing a single key", {{10, E0}}, 0, 20, {F, L, E0}, 20},
        {"back to the first key", {{10}, {100, 0, KEY_END_FIRST}}, 90, 20, {L}, 10},
        {"an end mode on a stop key", {{0}, {50, 0, KEY_STOP | KEY_END_LAST}, {100}}, 40, 20, {}, 100},
        {"an end mode on a passed key is forgotten", {{0}, {50, 0, KEY_END_LAST}, {100}}, 40, 20, {}, 60},
        {"landing on a looping last key", {{0}, {100, 0, KEY_END_LOOP}}, 90, 10, {L}, 0},
        {"a single looping key", {{0, 0, KEY_END_LOOP}}, 0, 5, {}, 0},
        {"loop, then repost where it lands",
         {{0, E0}, {100, E1}, {200, E2, KEY_END_LOOP | KEY_REPOST}},
         190,
         110,
         {L, E2, E1},
         100},
        {"no repost from an exact-only key",
         {{0, E0, KEY_EXACT_ONLY}, {100, 0, KEY_END_REWIND | KEY_REPOST}},
         90,
         20,
         {L},
         0},
        {"backwards", {{0}, {100}}, 50, -30, {}, 20},
        {"times wrap at 32 bits", {{0}, {100}}, INT32_MAX - 5, 10, {}, INT32_MIN + 4},
        {"no keys", {}, 7, 5, {}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page keeps the queues and cells of earlier cases out of this one.
        StateNode *one = content.add_part(content.add_item(content.add_layer(content.add_page())));
        // The page just added is the root's last child, so its index is the child count minus one.
        ASSERT_STATUS(player_set_page(player, static_cast<int32_t>(root_node_child_count(content.root()) - 1)),
                      STATUS_OK);
        // Taken from the player's current page, which also ties the check to the page that the
        // advance will walk.
        LayerNode *where = rt::node_cast<LayerNode>(page_node_child(player_current_page(player), 0));
        cell(one, c.keys, c.d);
        ASSERT_STATUS(player_advance(player, c.dt), STATUS_OK);
        EXPECT_EQ(queued(where, EVENT_QUEUE_CONTENT), c.posted);
        EXPECT_EQ(time_of(one, 0), c.time);
        // The same player runs all the cases, yet the count stays 1: it does not add up from one
        // advance to the next. A timeline without keys counts as well, since its cell moved from 7
        // to 12.
        EXPECT_EQ(player->cell_count, 1u);
    }
}

// Four cells start at 10, and only the first may move. The others are held back by the paused
// flag, by a child of the wrong type and by a current row that does not exist; none of these makes
// the advance fail.
TEST_F(PlayerTime, AdvanceLeavesPausedCellsAndCountsTheCellsItMoves) {
    cell(part, {{0}, {100}}, 10);
    cell(part, {{0}, {100}}, 10);
    ASSERT_STATUS(state_node_set_cell_flags(part, 0, 1, CELL_PAUSED | CELL_HIDDEN), STATUS_OK);
    // A cell naming a child that is not a timeline.
    cell(part, {{0}}, 10);
    // Index 2 is the third cell's timeline, as the two cells before it took children 0 and 1.
    // Replacing the child leaves the cell in place but with nothing to play.
    ASSERT_STATUS(state_node_set_child(part, 2, RT_NODE(content.element(ELEM_KIND_IMAGE, {}))), STATUS_OK);
    // A part whose row is past its rows.
    StateNode *beyond = content.add_part(content.add_item(layer));
    cell(beyond, {{0}, {100}}, 10);
    rt::state_node_set_current_row_raw(beyond, 1);

    ASSERT_STATUS(player_advance(player, 5), STATUS_OK);
    EXPECT_EQ(time_of(part, 0), 15);
    EXPECT_EQ(time_of(part, 1), 10);
    EXPECT_EQ(time_of(part, 2), 10);
    EXPECT_EQ(time_of(beyond, 0), 10);
    // Cells that were skipped are not counted, only the one that went from 10 to 15.
    EXPECT_EQ(player->cell_count, 1u);
    // The pass ends with a frame that only lays out.
    EXPECT_NE(journal.find("FrameHandler.begin_frame", {FRAME_PREPARE_ONLY}), -1);
}

// Seek differs from advance: it sets the time outright and posts only keys lying exactly on that
// time, not the ones in between. E0 at time 0 is therefore absent after seeking from 3 to 10.
TEST_F(PlayerTime, SeekPostsTheKeysAtItsTimeAndHonoursFixedCells) {
    cell(part, {{0, E0}, {10, E1}, {10, E2}}, 3);
    // This cell has no key at 10, so it posts nothing but still takes the new time and is counted.
    cell(part, {{5}}, 3);
    cell(part, {{10, E3}}, 3);
    ASSERT_STATUS(state_node_set_cell_flags(part, 0, 2, CELL_SEEK_FIXED), STATUS_OK);
    cell(part, {{10}}, 3);  // hidden and paused still seek
    ASSERT_STATUS(state_node_set_cell_flags(part, 0, 3, CELL_HIDDEN | CELL_PAUSED), STATUS_OK);

    // The last argument asks the seek to skip cells flagged CELL_SEEK_FIXED, here cell 2.
    ASSERT_STATUS(player_seek(player, 10, 1), STATUS_OK);
    // Cell 0 has two keys at 10. The earlier one posts E1; the later one is the timeline's last,
    // so its last event comes before E2. Cell 3 has one key, which is first and last.
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT),
              (Events{E1, last_of(0, 0, 0), E2, first_of(0, 0, 3), last_of(0, 0, 3)}));
    EXPECT_EQ(time_of(part, 0), 10);
    EXPECT_EQ(time_of(part, 1), 10);
    EXPECT_EQ(time_of(part, 2), 3) << "fixed";
    EXPECT_EQ(time_of(part, 3), 10);
    EXPECT_EQ(player->cell_count, 3u);
    EXPECT_NE(journal.find("FrameHandler.begin_frame", {FRAME_PREPARE_ONLY}), -1);

    // Emptied so that the next length covers one seek alone.
    ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    ASSERT_STATUS(player_seek_to(player, 10), STATUS_OK);
    EXPECT_EQ(time_of(part, 2), 10) << "without skip fixed cells move";
    // The five events from before plus three from cell 2, which now moves too: its first event,
    // its last event and E3.
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT).size(), 8u);
    EXPECT_EQ(player->cell_count, 4u);

    // A time no key has posts nothing and every cell takes it.
    ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    ASSERT_STATUS(player_seek_layers(player, 7, 0), STATUS_OK);
    EXPECT_TRUE(queued(layer, EVENT_QUEUE_CONTENT).empty());
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(time_of(part, c), 7);
    }
}

// Without a page the two calls differ: seek has nothing to do and succeeds, while advance refuses.
// Neither starts a frame or touches a cell.
TEST_F(PlayerTime, SeekAndAdvanceNeedAPage) {
    cell(part, {{0, E0}}, 3);
    EXPECT_STATUS(player_seek(nullptr, 0, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(player_advance(nullptr, 1), STATUS_BAD_ARGUMENT);
    // Taking the root away leaves the player without a page; the part itself remains, so its time
    // can be read at the end.
    ASSERT_STATUS(player_set_root(player, nullptr), STATUS_OK);
    EXPECT_STATUS(player_seek(player, 0, 0), STATUS_OK);
    EXPECT_STATUS(player_advance(player, 1), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(frames(), 0u);
    EXPECT_EQ(time_of(part, 0), 3);
}

// Notices go queue by queue from control down to content. Within a queue, on_event is called for
// each new event before the queue's own slot is called for any, as E1, E2, E1, E2 at the end of
// the list shows.
TEST_F(PlayerTime, KeyEventsGoToTheirQueuesAndTheSinkHearsQueueThreeFirst) {
    const EventId K = queue_event(EVENT_QUEUE_KEY, 1);
    const EventId N = queue_event(EVENT_QUEUE_NAVIGATION, 2);
    const EventId T = queue_event(EVENT_QUEUE_CONTROL, 3);
    // The event key is the middle one of three. Cells start on the first key and stop short of the
    // one at 20, so no first or last events mix with the five under test.
    for (EventId id : {E1, K, N, T, E2}) {
        cell(part, {{0}, {10, id}, {20}}, 0);
    }
    ASSERT_STATUS(player_advance(player, 10), STATUS_OK);
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), (Events{E1, E2}));
    EXPECT_EQ(queued(layer, EVENT_QUEUE_KEY), (Events{K}));
    EXPECT_EQ(queued(layer, EVENT_QUEUE_NAVIGATION), (Events{N}));
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTROL), (Events{T}));

    std::vector<Entry> heard;
    for (const Entry &e : journal.entries()) {
        // The frame handler writes to the same journal; the prefix test keeps only the sink's
        // calls and leaves their order as it was.
        if (e.what.rfind("EventSink.", 0) == 0) {
            heard.push_back(e);
        }
    }
    auto call = [&](const char *what, EventId id) { return Entry{what, {word(player), word(layer), word(id)}}; };
    EXPECT_EQ(heard, (std::vector<Entry>{
                         call("EventSink.on_event", T),
                         call("EventSink.on_control_event", T),
                         call("EventSink.on_event", N),
                         call("EventSink.on_navigation_event", N),
                         call("EventSink.on_event", K),
                         call("EventSink.on_key_event", K),
                         call("EventSink.on_event", E1),
                         call("EventSink.on_event", E2),
                         call("EventSink.on_content_event", E1),
                         call("EventSink.on_content_event", E2),
                     }));
}

// The sink changes the queue from inside its own notices. The walk must therefore look up each
// event by position when its turn comes, and must not hold a pointer into the buffer or trust the
// old length.
TEST_F(PlayerTime, NoticesReadEachEventWhenItsCallComes) {
    // Old events fill the queue's exact-size array, so the sink's first push
    // moves the buffer while the notices are under way.
    ASSERT_STATUS(layer_node_set_queue_length(layer, EVENT_QUEUE_CONTENT, 10), STATUS_OK);
    for (uint32_t n = 0; n < 8; ++n) {
        cell(part, {{0}, {10, content_event(n + 1)}, {20}}, 0);
    }
    sink.react = [&](uint32_t slot, PlayerRec *, LayerNode *l, EventId id) {
        if (slot == EVENT_SINK_ON_EVENT) {
            // The added 0x100 gives the sink's events ids of their own: 0x01000001 leads to
            // 0x01000101. Pushing from the on_event slot alone limits them to eight.
            layer_node_queue_push(l, content_event(0x100 | id));
        }
    };
    ASSERT_STATUS(player_advance(player, 10), STATUS_OK);
    Events expected;
    for (uint32_t n = 0; n < 8; ++n) {
        expected.push_back(content_event(n + 1));
    }
    EXPECT_EQ(sink.ids("EventSink.on_event"), expected) << "the sink's own events are not part of the notice";
    EXPECT_EQ(sink.ids("EventSink.on_content_event"), expected);
    // Ten old events, eight from the keys and eight from the sink.
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT).size(), 10u + 8u + 8u);

    // A sink that clears the queue cuts the notices short.
    journal.clear();
    ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    // Back to time 0, so that the same step of 10 lands on the eight keys again.
    for (uint32_t c = 0; c < 8; ++c) {
        ASSERT_STATUS(state_node_set_cell_time(part, 0, c, 0), STATUS_OK);
    }
    sink.react = [&](uint32_t, PlayerRec *, LayerNode *l, EventId) { layer_node_queue_clear(l, EVENT_QUEUE_CONTENT); };
    ASSERT_STATUS(player_advance(player, 10), STATUS_OK);
    // After the first call the queue is empty, so neither the other seven events nor the second
    // round of notices has anything to read.
    EXPECT_EQ(sink.ids("EventSink.on_event"), Events{content_event(1)});
    EXPECT_TRUE(sink.ids("EventSink.on_content_event").empty());
}

// Rollback works per layer. What an earlier layer posted and announced stays, while the failing
// layer loses its new events in all its queues, not just in the one that was full. Cell times are
// not rolled back.
TEST_F(PlayerTime, AFailedPushTakesBackOnlyTheFailingLayersEvents) {
    // Layer 1 posts E1; layer 2's first item posts into the key queue, its
    // second into a full content queue.
    cell(part, {{0}, {10, E1}, {20}}, 0);
    LayerNode *second = content.add_layer(page);
    StateNode *a = content.add_part(content.add_item(second));
    StateNode *b = content.add_part(content.add_item(second));
    cell(a, {{0}, {10, queue_event(EVENT_QUEUE_KEY, 1)}, {20}}, 0);
    cell(b, {{0}, {10, E2}, {20}}, 0);
    // At EVENT_QUEUE_MAX the queue takes no further event, so E2 is refused with STATUS_RANGE
    // without any allocation having to fail.
    ASSERT_STATUS(layer_node_set_queue_length(second, EVENT_QUEUE_CONTENT, EVENT_QUEUE_MAX), STATUS_OK);
    // A value no pass over three cells could give; finding it afterwards shows that a failed
    // advance does not write the count.
    player->cell_count = 99;

    EXPECT_STATUS(player_advance(player, 10), STATUS_RANGE);
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), Events{E1});
    EXPECT_EQ(sink.ids("EventSink.on_event"), Events{E1}) << "the first layer was notified";
    EXPECT_TRUE(queued(second, EVENT_QUEUE_KEY).empty());
    EXPECT_EQ(layer_node_queue_length(second, EVENT_QUEUE_CONTENT), EVENT_QUEUE_MAX);
    EXPECT_EQ(time_of(part, 0), 10);
    EXPECT_EQ(time_of(a, 0), 10) << "an earlier item of the failing layer keeps its time";
    // The refused event belongs to this cell, and its time was not moved to 10.
    EXPECT_EQ(time_of(b, 0), 0);
    EXPECT_EQ(player->cell_count, 99u);
    EXPECT_EQ(frames(), 0u);

    // Seek meets the same full queue and must also take back the event that the first item put
    // into the key queue.
    EXPECT_STATUS(player_seek(player, 10, 0), STATUS_RANGE);
    EXPECT_TRUE(queued(second, EVENT_QUEUE_KEY).empty());
}

// Two layers whose cells hold 20 keys at time 0, which post 22 events (the
// queues grow twice), laid out by the default frame handler, which makes
// its node pool.
struct BusyPage {
    Journal journal;
    testkit::ContentBuilder content;
    testkit::PlayerHarness harness;
    testkit::LayoutHandler layout;
    std::vector<LayerNode *> layers;
    std::vector<StateNode *> parts;

    explicit BusyPage(TrackingAllocator &allocator)
        : content(allocator), harness(allocator), layout(harness.player(), journal) {
        PageNode *page = content.add_page();
        for (int l = 0; l < 2; ++l) {
            layers.push_back(content.add_layer(page));
            StateNode *part = content.add_part(content.add_item(layers.back()));
            TimelineNode *timeline = content.add_timeline(part);
            for (uint32_t k = 0; k < 20; ++k) {
                // All keys share time 0, so one step over that time posts all 20 events together
                // with the first and last events, 22 in a single layer.
                content.add_key(timeline, 0, RT_NODE(content.element(ELEM_KIND_IMAGE, {})), content_event(k + 1));
            }
            content.set_row(part, 0, {0});
            parts.push_back(part);
        }
        player_set_root(harness.player(), content.root());
    }
    PlayerRec *player() { return harness.player(); }
    // Every layer's content queue holds all of its events or none.
    void expect_whole_layers() {
        for (LayerNode *layer : layers) {
            const uint32_t n = layer_node_queue_length(layer, EVENT_QUEUE_CONTENT);
            // Any number in between would mean that a failed push left part of the layer's events
            // behind.
            EXPECT_TRUE(n == 0 || n == 22u) << n;
        }
    }
};

// Runs the same seek while allocations fail. Whatever allocation is hit, in a queue or in the
// frame pass, the status must be STATUS_NO_MEMORY and each layer must be whole.
TEST(PlayerTimeMemory, SeekUnderFailingAllocations) {
    uint64_t runs = testkit::oom_sweep_after<BusyPage>([](BusyPage &scene, TrackingAllocator &allocator) {
        rt_status status = player_seek(scene.player(), 0, 0);
        EXPECT_STATUS(status, allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
        scene.expect_whole_layers();
        if (status == STATUS_OK) {
            // On success the second layer must be full as well, since the check above would also
            // accept an empty one.
            EXPECT_EQ(layer_node_queue_length(scene.layers[1], EVENT_QUEUE_CONTENT), 22u);
        }
    });
    // A lower bound on the runs, so the test cannot pass with the callback hardly used.
    EXPECT_GT(runs, 4u);
}

TEST(PlayerTimeMemory, AdvanceUnderFailingAllocations) {
    uint64_t runs = testkit::oom_sweep_after<BusyPage>([](BusyPage &scene, TrackingAllocator &allocator) {
        for (StateNode *part : scene.parts) {
            // Starting at -1 makes the advance cross the keys at time 0 instead of starting on
            // them.
            state_node_set_cell_time(part, 0, 0, static_cast<uint32_t>(-1));
        }
        rt_status status = player_advance(scene.player(), 25);
        EXPECT_STATUS(status, allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
        scene.expect_whole_layers();
        if (status == STATUS_OK) {
            // -1 + 25 = 24: the last key has no end mode, so the cell runs on past it.
            EXPECT_EQ(state_node_cell_time(scene.parts[1], 0, 0), 24u);
        }
    });
    EXPECT_GT(runs, 4u);
}

}  // namespace
