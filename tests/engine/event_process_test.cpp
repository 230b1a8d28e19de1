// Event processing: posting into every layer with its rollback, the event
// rules with pending states and follow-ups, the item rules' state and cell
// actions, the compaction of a processed queue, re-entrant sinks, and
// processing under failing allocations.

#include <gtest/gtest.h>

#include <vector>

#include "engine/node_internal.h"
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

constexpr EventId content_event(uint32_t n) {
    return 0x01000000u | n;
}
// Content events that cell-action patterns (class bit 0x02000000) match.
constexpr EventId cell_event(uint32_t n) {
    return 0x02000000u | n;
}
// n must fit below EVENT_QUEUE_SHIFT; the bits above it are the queue number, which is how a post
// finds the queue from the id alone.
constexpr EventId queue_event(uint32_t q, uint32_t n) {
    return (q << EVENT_QUEUE_SHIFT) | n;
}
const EventId E = content_event(1), F = content_event(2), G = content_event(3);

Events queued(LayerNode *layer, uint32_t q) {
    const EventId *queue = layer_node_queue(layer, q);
    return queue != nullptr ? Events(queue, queue + layer_node_queue_length(layer, q)) : Events{};
}

std::vector<int32_t> states(LayerNode *layer) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < layer_node_child_count(layer); ++i) {
        if (auto *item = rt::node_cast<ItemNode>(layer_node_child(layer, i))) {
            out.push_back(item_node_state(item));
        }
    }
    return out;
}

class EventProcess : public testing::Test {
protected:
    // Members are destroyed in reverse order: the harness with its player goes before the sink and
    // the content that the player was given, and the allocator handed to content and harness goes
    // last.
    TrackingAllocator allocator;
    Journal journal;
    testkit::ContentBuilder content{allocator};
    testkit::RecordingEventSink sink{journal};
    testkit::PlayerHarness harness{allocator};
    PlayerRec *player = harness.player();

    void SetUp() override {
        ASSERT_TRUE(harness.ok());
        content.root();
        ASSERT_STATUS(player_set_root(player, content.root()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(player, sink.record()), STATUS_OK);
    }

    // A new current page of n layers.
    std::vector<LayerNode *> page_of(uint32_t n) {
        // The page is added before the root's children are counted, so count - 1 is its index.
        // Status checks in this helper and the next are EXPECT, as a fatal gtest assertion cannot
        // be used in a function that returns a value.
        PageNode *page = content.add_page();
        std::vector<LayerNode *> layers;
        for (uint32_t l = 0; l < n; ++l) {
            layers.push_back(content.add_layer(page));
        }
        EXPECT_STATUS(player_set_page(player, static_cast<int32_t>(root_node_child_count(content.root()) - 1)),
                      STATUS_OK);
        return layers;
    }
    // Items in the given states.
    std::vector<ItemNode *> items(LayerNode *layer, const std::vector<int32_t> &in_states) {
        std::vector<ItemNode *> out;
        for (int32_t s : in_states) {
            out.push_back(content.add_item(layer));
            EXPECT_STATUS(item_node_set_state(out.back(), s), STATUS_OK);
        }
        return out;
    }
};

// An action's upper 16 bits hold the required state plus 1 and the lower 16 the new state plus 1;
// 0 means any state, or no new one. 0x00020003 on states 1, 0, 1 matches the first and third item,
// gives both state 2 and posts F twice. In the case with 0x00010003 and 0x00030005 the first rule
// takes the item from 0 to 2, yet the second, which requires 2, is tested against the old 0 and
// does not fire.
TEST_F(EventProcess, EventRulesSetStatesAndPostFollowUps) {
    struct Case {
        const char *what;
        std::vector<int32_t> before;
        std::vector<std::pair<uint32_t, EventId>> rules;  // action, follow-up; all on E
        std::vector<int32_t> after;
        size_t follow_ups;
    } cases[] = {
        {"a new state for every item", {0, 1, 5}, {{0x00000003, 0}}, {2, 2, 2}, 0},
        {"only items in the required state", {1, 0, 1}, {{0x00020003, F}}, {2, 0, 2}, 2},
        {"no new state: a follow-up per item", {0, 1, 2, 3}, {{0, F}}, {0, 1, 2, 3}, 4},
        {"the later of two rules wins", {0, 1}, {{0x00010003, 0}, {0x00010004, 0}}, {3, 1}, 0},
        {"rules test the state from before the event", {0}, {{0x00010003, 0}, {0x00030005, 0}}, {2}, 0},
        {"a state of 0x8000 never meets a requirement", {0x8000}, {{0x80010005, F}}, {-0x8000}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayerNode *layer = page_of(1)[0];
        items(layer, c.before);
        for (const auto &rule : c.rules) {
            content.add_event_rule(layer, E, rule.first, rule.second);
        }
        ASSERT_STATUS(layer_node_queue_push(layer, E), STATUS_OK);
        ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
        // State 0x8000 reads back as -0x8000, as states are kept in 16 signed bits. Its rule asks
        // for 0x8001 - 1 = 0x8000 and still does not match.
        EXPECT_EQ(states(layer), c.after);
        // Builds that many copies of F. E itself is gone: processing removes the events it started
        // with and keeps those posted meanwhile.
        EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), Events(c.follow_ups, F)) << "only the follow-ups stay";
    }
}

TEST_F(EventProcess, OtherQueuesCompareIdsWhole) {
    LayerNode *layer = page_of(1)[0];
    items(layer, {0});
    const EventId key = queue_event(EVENT_QUEUE_KEY, 0x01000005);
    // The three rules would leave states 8, 3 and 6, so the result tells which one ran. Only the
    // second may fire: the first differs in its last digit, and an event whose number is 0 does
    // not match even the pattern with number 0.
    content.add_event_rule(layer, queue_event(EVENT_QUEUE_KEY, 0x01000006), 0x00000009);
    content.add_event_rule(layer, key, 0x00000004);
    content.add_event_rule(layer, queue_event(EVENT_QUEUE_KEY, 0), 0x00000007);  // empty pattern
    ASSERT_STATUS(layer_node_queue_push(layer, key), STATUS_OK);
    ASSERT_STATUS(layer_node_queue_push(layer, queue_event(EVENT_QUEUE_KEY, 0)), STATUS_OK);  // empty event
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_KEY), STATUS_OK);
    EXPECT_EQ(states(layer), std::vector<int32_t>{3});
    EXPECT_TRUE(queued(layer, EVENT_QUEUE_KEY).empty());
}

TEST_F(EventProcess, ProcessingKeepsWhatItPostedAtTheFrontInOrder) {
    LayerNode *layer = page_of(1)[0];
    items(layer, {0});
    content.add_event_rule(layer, content_event(0x12), 0, F);
    content.add_event_rule(layer, content_event(0x14), 0, G);
    // Five events go in, and 0x12 and 0x14 append F and G behind them, which makes seven. The
    // first five are then dropped, and F and G move to places 0 and 1.
    for (uint32_t n = 0x11; n <= 0x15; ++n) {
        ASSERT_STATUS(layer_node_queue_push(layer, content_event(n)), STATUS_OK);
    }
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), (Events{F, G}));
    EXPECT_EQ(layer_node_queue(layer, EVENT_QUEUE_CONTENT)[2], 0u) << "nothing stale past the length";

    // More follow-ups than processed events: the moved ranges overlap.
    content.add_event_rule(layer, F, 0, content_event(0x21));
    content.add_event_rule(layer, F, 0, content_event(0x22));
    content.add_event_rule(layer, F, 0, content_event(0x23));
    // Processing F and G appends three events, so three entries move down by two, from places 2 to
    // 4 onto 0 to 2. Place 2 is both source and target, which a copy in the wrong order would
    // spoil.
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT),
              (Events{content_event(0x21), content_event(0x22), content_event(0x23)}));
}

TEST_F(EventProcess, ATwoLayerPageWithRulesAndFollowUps) {
    std::vector<LayerNode *> layers = page_of(2);
    ItemNode *front = items(layers[0], {0})[0];
    ItemNode *back = items(layers[1], {0})[0];
    StateNode *part = content.add_part(back);
    content.set_row(part, 1, {});
    // Layer 0 answers E with state 1 and the follow-up F; layer 1 answers F
    // with state 7, and its item's rule moves its part to row 1 on F.
    content.add_event_rule(layers[0], E, 0x00000002, F);
    content.add_event_rule(layers[1], F, 0x00000008);
    content.add_rule(back, F, 0x00000002);
    // The post puts E into both queues. Layer 0 goes first, and its rule posts F to both, behind
    // E. Layer 0 handles only what was queued when its turn began, so its F stays; layer 1 has yet
    // to start and finds E and F waiting.
    ASSERT_STATUS(event_post(player, E), STATUS_OK);

    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(item_node_state(front), 1);
    EXPECT_EQ(item_node_state(back), 7) << "the later layer processes F in the same call";
    EXPECT_EQ(state_node_current_row(part), 1);
    EXPECT_EQ(queued(layers[0], EVENT_QUEUE_CONTENT), Events{F}) << "F waits on the layer that posted it";
    EXPECT_TRUE(queued(layers[1], EVENT_QUEUE_CONTENT).empty());

    // The next processing runs F on layer 0, which has no rule for it.
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_TRUE(queued(layers[0], EVENT_QUEUE_CONTENT).empty());
    EXPECT_EQ(item_node_state(front), 1);
}

TEST_F(EventProcess, TheStepsQueueOrderCarriesFollowUpsAcrossQueues) {
    LayerNode *layer = page_of(1)[0];
    ItemNode *item = items(layer, {0})[0];
    const EventId T = queue_event(EVENT_QUEUE_CONTROL, 0x31);
    const EventId N = queue_event(EVENT_QUEUE_NAVIGATION, 0x21);
    const EventId K = queue_event(EVENT_QUEUE_KEY, 0x11);
    content.add_event_rule(layer, E, 0x00000002, T);
    content.add_event_rule(layer, T, 0x00000003, N);
    content.add_event_rule(layer, N, 0x00000004, K);
    content.add_event_rule(layer, K, 0x00000005, F);
    content.add_event_rule(layer, F, 0x00000006);
    ASSERT_STATUS(layer_node_queue_push(layer, E), STATUS_OK);
    // Each rule posts into the queue processed next: E in 0 posts T for 3, T posts N for 2, N
    // posts K for 1, and K posts F for 0 again. Without the second pass over queue 0, F would
    // still be waiting and the item would be left in state 4 instead of 5.
    for (uint32_t q : {0u, 3u, 2u, 1u, 0u}) {
        ASSERT_STATUS(event_process_queue(player, q), STATUS_OK);
    }
    EXPECT_EQ(item_node_state(item), 5);
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        EXPECT_TRUE(queued(layer, q).empty()) << q;
    }
    // E is missing because it was pushed straight into the layer's queue: the sink hears of posts,
    // not of pushes.
    EXPECT_EQ(sink.ids("EventSink.on_event"), (Events{T, N, K, F}));
    EXPECT_EQ(sink.ids("EventSink.on_control_event"), Events{T});
    EXPECT_EQ(sink.ids("EventSink.on_content_event"), Events{F});
}

TEST_F(EventProcess, ReentrantSinksPostAndDropWhileAQueueIsProcessed) {
    LayerNode *layer = page_of(1)[0];
    ItemNode *item = items(layer, {0})[0];
    content.add_event_rule(layer, E, 0, F);
    content.add_event_rule(layer, G, 0x00000009);
    // Hearing F, the sink posts G; then, told of F's queue, it drops the
    // newest event (G), which nobody processes.
    sink.react = [&](uint32_t slot, PlayerRec *p, LayerNode *l, EventId id) {
        if (id == F && slot == EVENT_SINK_ON_EVENT) {
            EXPECT_STATUS(event_post(p, G), STATUS_OK);
        } else if (id == F && slot == EVENT_SINK_ON_CONTENT_EVENT) {
            EXPECT_STATUS(layer_node_queue_drop_last(l, EVENT_QUEUE_CONTENT), STATUS_OK);
        }
    };
    // The queue starts as E, 0x40; E's rule adds F, and the sink adds G from inside on_event. F's
    // content notice follows and drops the last entry, G, before the pass ends. G's rule, which
    // would set state 8, therefore never runs, and F alone is kept.
    ASSERT_STATUS(layer_node_queue_push(layer, E), STATUS_OK);
    ASSERT_STATUS(layer_node_queue_push(layer, content_event(0x40)), STATUS_OK);
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), Events{F});
    EXPECT_EQ(item_node_state(item), 0);
    EXPECT_EQ(sink.ids("EventSink.on_event"), (Events{F, G}));

    // A sink that clears the queue ends the processing of its events.
    content.add_event_rule(layer, content_event(0x41), 0x00000004);
    // E's rule posts F, and the notice empties the queue in the middle of the pass. 0x41 must then
    // count as gone; handled from the old contents, it would have put the item in state 3.
    sink.react = [&](uint32_t slot, PlayerRec *, LayerNode *l, EventId) {
        if (slot == EVENT_SINK_ON_EVENT) {
            layer_node_queue_clear(l, EVENT_QUEUE_CONTENT);
        }
    };
    ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    for (EventId id : {E, content_event(0x41)}) {
        ASSERT_STATUS(layer_node_queue_push(layer, id), STATUS_OK);
    }
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(item_node_state(item), 0) << "the cleared event was not processed";
    EXPECT_TRUE(queued(layer, EVENT_QUEUE_CONTENT).empty());
}

TEST_F(EventProcess, ItemRulesRunOnlyOnTheContentQueueOfLayersWithEventRules) {
    std::vector<LayerNode *> layers = page_of(2);
    ItemNode *with_rules = items(layers[0], {0})[0];
    ItemNode *without = items(layers[1], {0})[0];
    for (ItemNode *item : {with_rules, without}) {
        content.set_row(content.add_part(item), 2, {});
        content.add_rule(item, E, 0x00000003);  // every part to row 2
    }
    // No G is ever sent here. The mere presence of this rule makes layer 0 run its item rules,
    // while layer 1, with a like item but no event rule, leaves its part at row 0.
    content.add_event_rule(layers[0], G, 0x00000005);
    ASSERT_STATUS(event_post(player, E), STATUS_OK);
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(state_node_current_row(rt::node_cast<StateNode>(item_node_part(with_rules, 0))), 2);
    EXPECT_EQ(state_node_current_row(rt::node_cast<StateNode>(item_node_part(without, 0))), 0);
    EXPECT_TRUE(queued(layers[1], EVENT_QUEUE_CONTENT).empty()) << "its queue is simply cleared";

    // Item rules with the cell class bit act on cells.
    StateNode *part = rt::node_cast<StateNode>(item_node_part(with_rules, 0));
    ASSERT_STATUS(state_node_set_current_row(part, 0), STATUS_OK);
    TimelineNode *timeline = content.add_timeline(part);
    content.add_key(timeline, 40, nullptr);
    content.add_cell(part, state_node_child_count(part) - 1, 0);
    content.add_rule(with_rules, cell_event(9), 0x00000009);  // first key's time, hidden
    ASSERT_STATUS(layer_node_queue_push(layers[0], cell_event(9)), STATUS_OK);
    ASSERT_STATUS(event_process_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_EQ(state_node_cell_time(part, 0, 0), 40u);
    EXPECT_EQ(state_node_cell_flags(part, 0, 0), static_cast<int>(CELL_HIDDEN));
}

// An item of three parts, each with rows 0-3 of two cells playing
// timelines with keys at 10 and 90 (the last cell of part 2 has no keys).
class CellActions : public EventProcess {
protected:
    ItemNode *item = nullptr;
    StateNode *parts[3] = {};

    void SetUp() override {
        EventProcess::SetUp();
        item = content.add_item(page_of(1)[0]);
        for (StateNode *&part : parts) {
            part = content.add_part(item);
            TimelineNode *timeline = content.add_timeline(part);
            content.add_key(timeline, 10, nullptr);
            content.add_key(timeline, 90, nullptr);
            content.add_timeline(part);
            for (uint32_t row = 0; row < 4; ++row) {
                content.set_row(part, row, {0, 1});
            }
        }
        // Only parts 0 and 1 get a key, at 5, in their second timeline. Part 2's stays without
        // keys for the case that has to give time 0.
        content.add_key(rt::node_cast<TimelineNode>(state_node_child(parts[0], 1)), 5, nullptr);
        content.add_key(rt::node_cast<TimelineNode>(state_node_child(parts[1], 1)), 5, nullptr);
    }
    std::vector<int> rows() {
        return {state_node_current_row(parts[0]), state_node_current_row(parts[1]), state_node_current_row(parts[2])};
    }
    // Puts each cell in a known state before an action, so a cell the action should not reach is
    // recognised by its old time and flags. A failed assertion here leaves only this helper; the
    // calling test goes on.
    void set_all_cells(uint32_t time, uint32_t flags) {
        for (StateNode *part : parts) {
            for (uint32_t row = 0; row < 4; ++row) {
                for (uint32_t cell = 0; cell < 2; ++cell) {
                    ASSERT_STATUS(state_node_set_cell_time(part, row, cell, time), STATUS_OK);
                    ASSERT_STATUS(state_node_set_cell_flags(part, row, cell, flags), STATUS_OK);
                }
            }
        }
    }
};

// The action's four bytes, from the top, are condition part, condition row, target part and new
// row, each plus 1, with 0 for no condition, any row, every part and no new row. 0x01020304
// therefore reads: if part 0 is at row 1, move part 2 to row 3. In 0x000001FF the new row is 0xFF
// - 1 = 254, which comes back from 8 signed bits as -2.
TEST_F(CellActions, StateActionsWriteRowsAsTheyAre) {
    struct Case {
        uint32_t action;
        int part0_row;
        std::vector<int> rows;
    } cases[] = {
        {0x01020304, 1, {1, 0, 3}},   // part 0 at row 1: part 2 to row 3
        {0x01020304, 0, {0, 0, 0}},   // condition not met
        {0x01000203, 2, {2, 2, 0}},   // any row of part 0
        {0x00000002, 0, {1, 1, 1}},   // every part
        {0x00000300, 0, {0, 0, 0}},   // no new row
        {0x06000001, 0, {0, 0, 0}},   // no part 5
        {0x000006FF, 0, {0, 0, 0}},   // target part 5 does not exist
        {0x000001FF, 0, {-2, 0, 0}},  // row 254, past the rows, read signed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.action);
        for (StateNode *part : parts) {
            ASSERT_STATUS(state_node_set_current_row(part, 0), STATUS_OK);
        }
        ASSERT_STATUS(state_node_set_current_row(parts[0], c.part0_row), STATUS_OK);
        event_action_state(c.action, item);
        EXPECT_EQ(rows(), c.rows);
    }
    event_action_state(0x00000002, nullptr);
}

// The upper three bytes pick part, row and cell, each plus 1, with 0 for any; a named row counts
// only while it is the part's current one. In the low byte, bits 0-1 set the time (1 first key, 2
// zero, 3 last key), bits 2-3 show (1) or hide (2), and bits 4-5 pause (1) or resume (2). 0x25 is
// 10 01 01 in pairs: resumed, shown, time of the first key.
TEST_F(CellActions, CellActionsSetTimesThenFlagsOverTheirScope) {
    auto cell = [&](int p, uint32_t row, uint32_t c) {
        return std::make_pair(state_node_cell_time(parts[p], row, c), state_node_cell_flags(parts[p], row, c));
    };
    const int H = CELL_HIDDEN;
    const int P = CELL_PAUSED;

    set_all_cells(50, CELL_SEEK_FIXED);
    event_action_cells(0x0000000A, item);  // every cell: time 0, hidden
    for (int p = 0; p < 3; ++p) {
        for (uint32_t row = 0; row < 4; ++row) {
            EXPECT_EQ(cell(p, row, 1), std::make_pair(0u, H | static_cast<int>(CELL_SEEK_FIXED)));
        }
    }

    set_all_cells(50, H | P);
    event_action_cells(0x02020025, item);  // part 1, row 1 is not current: nothing
    EXPECT_EQ(cell(1, 1, 0), std::make_pair(50u, H | P));
    ASSERT_STATUS(state_node_set_current_row(parts[1], 1), STATUS_OK);
    event_action_cells(0x02020025, item);  // part 1, row 1: first key's time, shown, resumed
    EXPECT_EQ(cell(1, 1, 0), std::make_pair(10u, 0));
    EXPECT_EQ(cell(1, 1, 1), std::make_pair(5u, 0));
    EXPECT_EQ(cell(1, 0, 0), std::make_pair(50u, H | P)) << "another row";
    EXPECT_EQ(cell(0, 1, 0), std::make_pair(50u, H | P)) << "another part";

    set_all_cells(50, 0);
    event_action_cells(0x03000213, item);  // part 2, row any, cell given only with a row: every cell
    // 0x13 has time bits 3, the last key, and pause bits 1. The cell byte 2 would name cell 1, but
    // with a row byte of 0 it is not used, so cell 0 is reached too.
    EXPECT_EQ(cell(2, 0, 0), std::make_pair(90u, P));
    EXPECT_EQ(cell(2, 3, 1), std::make_pair(0u, P)) << "a timeline without keys gives 0";
    EXPECT_EQ(cell(1, 0, 0), std::make_pair(50u, 0));

    set_all_cells(50, H);
    event_action_cells(0x000102FC, item);  // row 0, cell 1 of every part: times unchanged, 0xC and 0x30 keep flags
    EXPECT_EQ(cell(0, 0, 1), std::make_pair(50u, H));
    event_action_cells(0x00010206, item);  // row 0, cell 1: time 0, shown
    EXPECT_EQ(cell(0, 0, 1), std::make_pair(0u, 0));
    EXPECT_EQ(cell(0, 0, 0), std::make_pair(50u, H));

    set_all_cells(50, 0);
    event_action_cells(0x0600000A, item);  // no part 5
    EXPECT_EQ(cell(2, 0, 0), std::make_pair(50u, 0));
}

TEST_F(CellActions, ACellPastTheRowIsLeftAloneAndOnlyTheTimeSetterComplains) {
    node_clear_error(RT_NODE(parts[0]));
    event_action_cells(0x01010908, item);  // part 0, row 0, cell 8: hide only
    EXPECT_STATUS(node_error(RT_NODE(parts[0])), STATUS_OK);
    // 0x08 only hides, and 0x0A also sets time 0. The cell byte 9 names cell 8, past a row of two:
    // the flag step skips it quietly, while the time setter leaves STATUS_INDEX on the part.
    event_action_cells(0x0101090A, item);  // with a time operation
    EXPECT_STATUS(node_error(RT_NODE(parts[0])), STATUS_INDEX);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(state_node_cell_flags(parts[0], 0, c), 0);
    }
    event_set_cell_flags(parts[0], 7, 0, 0x08);
    event_set_cell_flags(nullptr, 0, 0, 0x08);
    event_action_cells(0x0000000A, nullptr);
}

TEST_F(EventProcess, PostingReachesEveryLayerOrNone) {
    std::vector<LayerNode *> layers = page_of(3);
    items(layers[0], {0});  // posting does not need items
    ASSERT_STATUS(event_post(player, E), STATUS_OK);
    std::vector<Entry> expected;
    for (LayerNode *layer : layers) {
        EXPECT_EQ(queued(layer, EVENT_QUEUE_CONTENT), Events{E});
        expected.push_back({"EventSink.on_event", {word(player), word(layer), word(E)}});
        expected.push_back({"EventSink.on_content_event", {word(player), word(layer), word(E)}});
    }
    EXPECT_EQ(journal.entries(), expected);

    journal.clear();
    // A full queue on the last layer makes the post fail after the first two layers could take F,
    // so they show that it does not stay there. Notices can start only once every layer has taken
    // the event, as the empty journal proves.
    ASSERT_STATUS(layer_node_set_queue_length(layers[2], EVENT_QUEUE_CONTENT, EVENT_QUEUE_MAX), STATUS_OK);
    EXPECT_STATUS(event_post(player, F), STATUS_RANGE);
    EXPECT_EQ(queued(layers[0], EVENT_QUEUE_CONTENT), Events{E});
    EXPECT_EQ(queued(layers[1], EVENT_QUEUE_CONTENT), Events{E});
    EXPECT_TRUE(journal.entries().empty()) << "nobody is told of a failed post";

    // The sink hears only the slots it offers.
    sink.withdraw(EVENT_SINK_ON_EVENT);
    event_notify(player, layers[0], queue_event(EVENT_QUEUE_NAVIGATION, 4));
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{{"EventSink.on_navigation_event",
                                   {word(player), word(layers[0]), word(queue_event(EVENT_QUEUE_NAVIGATION, 4))}}}));
    event_notify(nullptr, layers[0], E);
    ASSERT_STATUS(player_set_event_sink(player, nullptr), STATUS_OK);
    event_notify(player, layers[0], E);
    EXPECT_EQ(journal.entries().size(), 1u);
}

TEST_F(EventProcess, QueueNumbersAndMissingPages) {
    std::vector<LayerNode *> layers = page_of(2);
    items(layers[1], {0});
    // Valid queue numbers are 0 to 3. layers[0] has no items and is passed over, so the error has
    // to come from layers[1].
    EXPECT_STATUS(event_process_queue(player, 4), STATUS_RANGE) << "from the first layer with items";
    EXPECT_STATUS(event_clear_queue(player, 4), STATUS_RANGE);
    ASSERT_STATUS(event_post(player, E), STATUS_OK);
    EXPECT_STATUS(event_clear_queue(player, EVENT_QUEUE_CONTENT), STATUS_OK);
    EXPECT_TRUE(queued(layers[0], EVENT_QUEUE_CONTENT).empty()) << "clearing does not need items";

    EXPECT_STATUS(event_post(nullptr, E), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(event_process_queue(nullptr, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(event_clear_queue(nullptr, 0), STATUS_BAD_ARGUMENT);
    // Without a root there is no current page: nothing is done, STATUS_OK is returned, and even
    // queue number 4 goes unchecked.
    ASSERT_STATUS(player_set_root(player, nullptr), STATUS_OK);
    EXPECT_STATUS(event_post(player, E), STATUS_OK);
    EXPECT_STATUS(event_process_queue(player, 4), STATUS_OK);
    EXPECT_STATUS(event_clear_queue(player, 4), STATUS_OK);
}

// A layer of 24 items whose rule answers E with a follow-up per item, so
// that processing grows the queue, with a second layer that takes every
// post too.
struct FollowUpPage {
    testkit::ContentBuilder content;
    testkit::PlayerHarness harness;
    std::vector<LayerNode *> layers;

    explicit FollowUpPage(TrackingAllocator &allocator) : content(allocator), harness(allocator) {
        PageNode *page = content.add_page();
        for (int l = 0; l < 2; ++l) {
            layers.push_back(content.add_layer(page));
        }
        for (int i = 0; i < 24; ++i) {
            content.add_item(layers[0]);
        }
        content.add_event_rule(layers[0], E, 0x00000002, F);
        player_set_root(harness.player(), content.root());
        // Pushed into layers[0] alone; layers[1] starts empty and fills only through posts.
        layer_node_queue_push(layers[0], E);
    }
};

TEST(EventProcessMemory, ProcessingAQueueThatGrows) {
    uint64_t runs = testkit::oom_sweep_after<FollowUpPage>([](FollowUpPage &scene, TrackingAllocator &allocator) {
        // Follow-ups that fail are not reported; the pass completes.
        EXPECT_STATUS(event_process_queue(scene.harness.player(), EVENT_QUEUE_CONTENT), STATUS_OK);
        // layers[1] has no items, so processing passes it by and leaves its queue as posted.
        // layers[0] drops the processed E, which takes it from 25 entries to 24 if no allocation
        // fails; both then hold the same number of events.
        const uint32_t kept = layer_node_queue_length(scene.layers[0], EVENT_QUEUE_CONTENT);
        const uint32_t second = layer_node_queue_length(scene.layers[1], EVENT_QUEUE_CONTENT);
        EXPECT_EQ(kept, second) << "a post reaches both layers or neither";
        if (allocator.failures_injected() == 0) {
            EXPECT_EQ(kept, 24u);
        }
        for (EventId id : queued(scene.layers[0], EVENT_QUEUE_CONTENT)) {
            EXPECT_EQ(id, F);
        }
    });
    EXPECT_GT(runs, 2u);
}

TEST(EventProcessMemory, PostingUnderFailingAllocations) {
    testkit::oom_sweep_after<FollowUpPage>([](FollowUpPage &scene, TrackingAllocator &allocator) {
        rt_status status = STATUS_OK;
        // The loop stops at the first failed post, so status is that of the failure and not of a
        // later post that found memory again.
        for (int n = 0; n < 20 && status == STATUS_OK; ++n) {
            status = event_post(scene.harness.player(), G);
        }
        EXPECT_STATUS(status, allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
        // A post that finds memory for layers[0] but not for layers[1] is undone on the first,
        // which keeps the difference at the one E pushed by the constructor.
        EXPECT_EQ(layer_node_queue_length(scene.layers[0], EVENT_QUEUE_CONTENT),
                  layer_node_queue_length(scene.layers[1], EVENT_QUEUE_CONTENT) + 1u);
    });
}

}  // namespace
