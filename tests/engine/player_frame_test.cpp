// The frame walk of the timeline player: which key objects a cell shows,
// the order of the frame handler's calls, what ends a frame, the abort poll,
// the draw callback and its record, and the player's small operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/page_walk.h"
#include "runtime.h"
#include "support/abort_counter.h"
#include "support/content_builder.h"
#include "support/frame_handler_double.h"
#include "support/registry_double.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Attr;
using testkit::Entry;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;

// One key of a test timeline: its time, flags, and whether it holds an
// element. Key k's element has id k + 1 and x = its time, so a linear tween
// shows its time as x.
struct Key {
    // Signed, because a key may lie before time zero. The time is also used as the element's x,
    // which makes tween results readable.
    int32_t time;
    uint32_t flags = 0;
    bool object = true;
};

// Plays built content through a real player whose frame handler records each call instead of
// drawing. Tests add pages, run frames and then compare either the list of drawn elements or the
// whole journal.
class PlayerFrame : public testing::Test {
protected:
    TrackingAllocator allocator;
    Journal journal;
    testkit::ContentBuilder content{allocator};
    testkit::RecordingFrameHandler handler{journal};
    testkit::PlayerHarness harness{allocator};
    PlayerRec *player = harness.player();

    void SetUp() override {
        ASSERT_TRUE(harness.ok());
        content.root();
        ASSERT_STATUS(player_set_root(player, content.root()), STATUS_OK);
        ASSERT_STATUS(player_set_frame_handler(player, handler.record()), STATUS_OK);
    }

    // A page of its own with one layer, item and part, made current.
    StateNode *fresh_part(ItemNode **item_out = nullptr) {
        // A new page for each call keeps earlier cases out of the frame, so a table of cases can
        // share one player. The page just added is the root's last child, hence the index count -
        // 1.
        PageNode *page = content.add_page();
        ItemNode *item = content.add_item(content.add_layer(page));
        EXPECT_STATUS(player_set_page(player, static_cast<int32_t>(root_node_child_count(content.root()) - 1)),
                      STATUS_OK);
        if (item_out != nullptr) {
            *item_out = item;
        }
        return content.add_part(item);
    }

    // A timeline of the keys, played by a new cell of row 0 at time t.
    TimelineNode *cell(StateNode *part, const std::vector<Key> &keys, int32_t t) {
        TimelineNode *timeline = content.add_timeline(part);
        for (size_t k = 0; k < keys.size(); ++k) {
            ElementNode *element = keys[k].object ? content.element(ELEM_KIND_IMAGE, Attr().at(keys[k].time, 0).bytes(),
                                                                    {}, static_cast<uint32_t>(k + 1))
                                                  : nullptr;
            // The time is passed as an unsigned word, so -10 travels as 0xFFFFFFF6 and has to be
            // read back as signed by the walk.
            content.add_key(timeline, static_cast<uint32_t>(keys[k].time), element ? RT_NODE(element) : nullptr, 0,
                            keys[k].flags);
        }
        // The timeline was added last, so its child index is the count minus one. The cell refers
        // to it by that index and starts at time t.
        content.add_cell(part, state_node_child_count(part) - 1, static_cast<uint32_t>(t));
        return timeline;
    }

    // What the frame drew: "key k" for a key object as it is, "tween k x=X"
    // for a tween of key k.
    std::vector<std::string> drawn(TimelineNode *timeline) {
        std::vector<std::string> out;
        for (const auto &d : handler.drawn) {
            // Undoes the k + 1 numbering of the elements. A tween carries the id of the key it
            // starts from, so the index is right for both kinds.
            const uint32_t k = d.id - 1;
            // Compared by address: a key drawn as it is hands over the very object in the
            // timeline, while a tween is a separate element.
            if (RT_NODE(d.element) == timeline_node_key_object(timeline, k)) {
                out.push_back("key " + std::to_string(k));
            } else {
                out.push_back("tween " + std::to_string(k) + " x=" + std::to_string(d.attr.x));
            }
        }
        return out;
    }
};

// Each row places one cell at time t over a few keys. Keys exactly at t are drawn as they are;
// otherwise the latest earlier key that may be held is shown, tweened if it has KEY_TWEEN and a
// next key with an object. In the exact-only row, the key at 50 still serves as the tween's
// target, so time 70 is 1.4 times the span and x comes out as 69, just under 70.
TEST_F(PlayerFrame, ACellShowsItsKeysAtItsTimeOrTheKeyItHolds) {
    using S = std::vector<std::string>;
    const uint32_t T = KEY_TWEEN;
    const uint32_t E = KEY_EXACT_ONLY;
    struct Case {
        const char *what;
        std::vector<Key> keys;
        int32_t t;
        S expected;
    } cases[] = {
        {"a key at the time is drawn untweened", {{0, T}, {100}}, 0, {"key 0"}},
        {"between keys the held key tweens", {{0, T}, {100}}, 25, {"tween 0 x=25"}},
        {"without KEY_TWEEN it is drawn as it is", {{0}, {100}}, 25, {"key 0"}},
        {"the last frame is the next key itself", {{0, T}, {100}}, 100, {"key 1"}},
        {"past the last key it is held untweened", {{0, T}, {100, T}}, 150, {"key 1"}},
        {"an exact-only key is never held", {{0, T}, {50, E}, {100}}, 70, {"tween 0 x=69"}},
        {"every key at the time is drawn", {{0}, {50}, {50}}, 50, {"key 1", "key 2"}},
        {"a key without object changes nothing", {{0}, {50, 0, false}}, 50, {"key 0"}},
        {"a held key before an empty key is untweened", {{0, T}, {100, 0, false}}, 50, {"key 0"}},
        {"the later of two earlier keys is held", {{0, T}, {0}, {100}}, 50, {"key 1"}},
        {"before the first key nothing shows", {{10}}, 5, {}},
        {"an exact-only key is shown only on its time", {{0, E}}, 10, {}},
        {"times are signed", {{-10, T}, {10}}, 0, {"tween 0 x=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimelineNode *timeline = cell(fresh_part(), c.keys, c.t);
        // The handler keeps adding to this list, so elements of the previous case would otherwise
        // be counted in.
        handler.drawn.clear();
        ASSERT_STATUS(player_run_frame(player, 0), STATUS_OK);
        EXPECT_EQ(drawn(timeline), c.expected);
    }
}

TEST_F(PlayerFrame, OldContentScalesExtraWordOneItsOwnWay) {
    StateNode *part = fresh_part();
    TimelineNode *timeline = content.add_timeline(part);
    content.add_key(timeline, 0, RT_NODE(content.element(ELEM_KIND_IMAGE, Attr().type(3).bytes())), 0, KEY_TWEEN);
    // An exact-only next key lets the tween run on to twice the span.
    content.add_key(timeline, 10, RT_NODE(content.element(ELEM_KIND_IMAGE, Attr().type(3).extra(0x50000, 0).bytes())),
                    0, KEY_EXACT_ONLY);
    content.set_row(part, 0, {0});
    // Time 20 is twice the distance between the keys at 0 and 10. The extra word therefore grows
    // from 0 past 0x50000 to 0xA0000.
    ASSERT_STATUS(state_node_set_cell_time(part, 0, 0, 20), STATUS_OK);
    for (bool old : {false, true}) {
        // The call replaces the whole flag word, so PLAYER_PLAYING must be given again or nothing
        // would be drawn.
        player_set_flags(player, PLAYER_PLAYING | (old ? uint32_t{PLAYER_OLD_CONTENT} : 0u));
        handler.drawn.clear();
        ASSERT_STATUS(player_step(player), STATUS_OK);
        ASSERT_EQ(handler.drawn.size(), 1u);
        // 0xA0000 is 655360. Old content divides it by 1996, which gives 328 in whole numbers;
        // other content keeps it as it is.
        EXPECT_EQ(handler.drawn[0].attr.extra1, old ? 0xA0000u / 1996 : 0xA0000u);
    }
}

// A page that exercises every skip of the walk, with the journal the walk
// must produce.
class PlayerFrameWalk : public PlayerFrame {
protected:
    std::vector<Entry> expected;

    void SetUp() override {
        PlayerFrame::SetUp();
        PageNode *page = content.add_page();
        ASSERT_STATUS(player_set_page(player, 0), STATUS_OK);
        LayerNode *a = content.add_layer(page);
        ItemNode *a1 = content.add_item(a);
        StateNode *shown = content.add_part(a1);
        ElementNode *e1 = content.show(shown, content.element(ELEM_KIND_IMAGE, {}));
        StateNode *beyond = content.add_part(a1);  // its row is past its rows
        content.show(beyond, content.element(ELEM_KIND_IMAGE, {}));
        rt::state_node_set_current_row_raw(beyond, 1);
        content.add_part(a1);                                        // a part without rows
        ASSERT_STATUS(item_node_set_part_count(a1, 4), STATUS_OK);   // an empty part slot
        ItemNode *a2 = content.add_item(a);                          // no parts: not entered
        ASSERT_STATUS(layer_node_set_child_count(a, 3), STATUS_OK);  // an empty item slot
        content.add_layer(page);                                     // no items
        ASSERT_STATUS(page_node_set_child_count(page, 4), STATUS_OK);
        // The item already hangs in the first layer, so it is a sound node in the wrong place: the
        // page walk must check the type and pass it by.
        ASSERT_STATUS(page_node_set_child(page, 3, RT_NODE(a2)), STATUS_OK);  // not a layer
        LayerNode *c = content.add_layer(page);
        ItemNode *c1 = content.add_item(c);
        ASSERT_STATUS(item_node_set_part_count(c1, 2), STATUS_OK);
        // Slot 0 now holds an element where a part is expected and slot 1 is empty, so the part
        // added next takes slot 2.
        ASSERT_STATUS(item_node_set_part(c1, 0, RT_NODE(content.element(ELEM_KIND_IMAGE, {}))), STATUS_OK);
        StateNode *cells = content.add_part(c1);
        ElementNode *e2 = content.show(cells, content.element(ELEM_KIND_IMAGE, {}));
        content.show(cells, content.element(ELEM_KIND_IMAGE, {}));  // hidden below
        content.show(cells, content.raw_image(1, 1, {0}));          // not an element
        ElementNode *e3 = content.show(cells, content.element(ELEM_KIND_IMAGE, {}));
        // Row 0, cell 1 is the second element shown in this part. It is the one missing between e2
        // and e3 in the expected journal.
        ASSERT_STATUS(state_node_set_cell_flags(cells, 0, 1, CELL_HIDDEN), STATUS_OK);

        // What remains after the skips is two items, two parts and three draws. enter_part reports
        // the slot in the item, not a running number, so the second part appears as 2. Layers make
        // no call of their own.
        expected = {
            {"FrameHandler.begin_frame", {0}},
            {"FrameHandler.enter_root", {word(player), word(content.root())}},
            {"FrameHandler.enter_page", {word(player), word(page)}},
            {"FrameHandler.enter_item", {word(player), word(a1)}},
            {"FrameHandler.enter_part", {word(player), word(a1), 0, word(shown)}},
            {"FrameHandler.draw_node", {word(player), word(a1), word(e1)}},
            {"FrameHandler.enter_item", {word(player), word(c1)}},
            {"FrameHandler.enter_part", {word(player), word(c1), 2, word(cells)}},
            {"FrameHandler.draw_node", {word(player), word(c1), word(e2)}},
            {"FrameHandler.draw_node", {word(player), word(c1), word(e3)}},
            {"FrameHandler.end_frame", {word(player)}},
        };
    }
};

TEST_F(PlayerFrameWalk, VisitsEveryItemAndPartInPlayInOrder) {
    ASSERT_STATUS(player_run_frame(player, 0), STATUS_OK);
    EXPECT_EQ(journal.entries(), expected);
}

TEST_F(PlayerFrameWalk, WithPlayOffEverythingButTheDrawingIsCalled) {
    // Clearing PLAYER_PLAYING leaves the walk itself alone, so the expected journal is the full
    // one with the draw calls taken out, in the same order.
    player_set_flags(player, 0);
    ASSERT_STATUS(player_run_frame(player, 0), STATUS_OK);
    std::vector<Entry> without_draws;
    for (const Entry &e : expected) {
        if (e.what != "FrameHandler.draw_node") {
            without_draws.push_back(e);
        }
    }
    EXPECT_EQ(journal.entries(), without_draws);
}

TEST_F(PlayerFrameWalk, TheFirstFailureEndsTheFrameBeforeEndFrame) {
    // This array and the names below run in parallel: names[s] is what the journal shows for
    // slots[s].
    const uint32_t slots[] = {FRAME_HANDLER_BEGIN_FRAME, FRAME_HANDLER_ENTER_ROOT, FRAME_HANDLER_ENTER_PAGE,
                              FRAME_HANDLER_ENTER_ITEM,  FRAME_HANDLER_ENTER_PART, FRAME_HANDLER_DRAW_NODE,
                              FRAME_HANDLER_END_FRAME};
    const char *names[] = {"begin_frame", "enter_root", "enter_page", "enter_item",
                           "enter_part",  "draw_node",  "end_frame"};
    for (size_t s = 0; s < 7; ++s) {
        for (uint32_t call : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << names[s] << " call " << call);
            journal.clear();
            handler.fail_slot = slots[s];
            handler.fail_on_call = call;
            handler.fail_status = STATUS_BAD_DATA;
            // fail_on_call counts calls per slot, so counts left from the previous run would make
            // the failure come too early.
            std::fill(std::begin(handler.calls), std::end(handler.calls), 0u);
            rt_status status = player_run_frame(player, 0);
            std::vector<std::string> walk = handler.walk();
            // Slots called once per frame never meet a second call.
            const bool once = slots[s] != FRAME_HANDLER_ENTER_ITEM && slots[s] != FRAME_HANDLER_ENTER_PART &&
                              slots[s] != FRAME_HANDLER_DRAW_NODE;
            // The page makes two item calls, two part calls and three draws, so those slots reach
            // a second call. For the others the planned failure never comes and the frame
            // succeeds.
            if (once && call == 2) {
                EXPECT_STATUS(status, STATUS_OK);
                continue;
            }
            EXPECT_STATUS(status, STATUS_BAD_DATA);
            ASSERT_FALSE(walk.empty());
            EXPECT_EQ(walk.back(), names[s]) << "nothing runs after the failing call";
            // The failing call is journalled itself. With enter_item failing on call 2, for
            // example, the walk holds two enter_item entries and ends there.
            EXPECT_EQ(std::count(walk.begin(), walk.end(), std::string(names[s])), static_cast<long>(call));
        }
    }
}

TEST_F(PlayerFrameWalk, FramesNeedAPlayerAContextAndAPage) {
    EXPECT_STATUS(player_run_frame(nullptr, 0), STATUS_BAD_ARGUMENT);
    GfxContext *gfx = player->gfx;
    player->gfx = nullptr;
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_BAD_ARGUMENT);
    // The missing context is noticed before begin_frame, so the handler hears nothing of the
    // refused frame.
    EXPECT_TRUE(journal.entries().empty());
    player->gfx = gfx;

    ASSERT_STATUS(player_set_root(player, nullptr), STATUS_OK);
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_BAD_ARGUMENT);
    // A missing root is found later than a missing context: the handler has already had
    // begin_frame and enter_root when the walk fails for want of a page, and end_frame is not
    // called.
    EXPECT_EQ(handler.walk(), (std::vector<std::string>{"begin_frame", "enter_root"}));
}

TEST_F(PlayerFrameWalk, DrawingNeedsAFrameHandlerWithDrawNode) {
    handler.withdraw(FRAME_HANDLER_DRAW_NODE);
    // The missing slot matters only when a node is to be drawn, and it answers differently from a
    // missing handler, which gives STATUS_BAD_ARGUMENT below.
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_UNSUPPORTED);
    ASSERT_STATUS(player_set_frame_handler(player, nullptr), STATUS_OK);
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_BAD_ARGUMENT);
    player_set_flags(player, 0);
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_OK) << "nothing to draw with play off";
}

TEST_F(PlayerFrameWalk, TheAbortPollRunsBeforeEachNodeDrawn) {
    testkit::AbortCounter counter;
    counter.stop_at = 2;
    harness.instance()->abort_fn = &testkit::AbortCounter::poll;
    harness.instance()->abort_context = word(&counter);
    harness.instance()->abort_argument = 0x77;
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_ABORTED);
    EXPECT_EQ(counter.polls, 2u);
    EXPECT_EQ(counter.last_argument, 0x77u);
    EXPECT_EQ(handler.calls[FRAME_HANDLER_DRAW_NODE], 1u);
    EXPECT_EQ(handler.calls[FRAME_HANDLER_END_FRAME], 0u);

    // Play off polls nothing; a player without an engine is never aborted.
    counter.polls = 0;
    player_set_flags(player, 0);
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_OK);
    EXPECT_EQ(counter.polls, 0u);
    player_set_flags(player, PLAYER_PLAYING);
    rt::player_set_owner(player, nullptr);
    EXPECT_STATUS(player_run_frame(player, 0), STATUS_OK);
    EXPECT_EQ(counter.polls, 0u);
    rt::player_set_owner(player, harness.instance());
}

TEST_F(PlayerFrameWalk, StepsPassTheirModes) {
    ASSERT_STATUS(player_step(player), STATUS_OK);
    ASSERT_STATUS(player_step_mode(player, 0x1FE), STATUS_OK);
    ASSERT_STATUS(player_run_frame(player, 0x102), STATUS_OK);
    std::vector<rt_word> modes;
    for (const Entry &e : journal.entries()) {
        if (e.what == "FrameHandler.begin_frame") {
            modes.push_back(e.words[0]);
        }
    }
    // player_step runs mode 0 and player_step_mode passes on the low byte, so 0x1FE arrives as
    // 0xFE. player_run_frame hands its mode over whole.
    EXPECT_EQ(modes, (std::vector<rt_word>{0, 0xFE, 0x102}));
}

// What a draw callback saw, copied while the record lived.
struct Reported {
    DrawRecord record;
    ElementAttrInfo attr;
};

struct DrawLog {
    std::vector<Reported> seen;
    rt_status answer = STATUS_OK;
    // The context word is the address of the log itself, so the log must outlive its registration
    // with the player. The stored answer is returned after logging, so a failing call is still
    // counted in seen.
    static rt_status callback(rt_word context, const DrawRecord *record) {
        auto *self = reinterpret_cast<DrawLog *>(context);
        Reported r{*record, {}};
        element_attr_decode(record->node, &r.attr);
        self->seen.push_back(r);
        return self->answer;
    }
};

TEST_F(PlayerFrame, RedrawFramesTellTheDrawCallbackOfEveryNodeAdded) {
    StateNode *part = fresh_part();
    ElementNode *plain = content.show(
        part, content.element(ELEM_KIND_IMAGE,
                              Attr().type(3).at(3, -4).clip(0, 0, 20, 10).layer(-5).flags(0x1234).extra(9, 0).bytes()));
    // Halfway between the keys at 0 and 100, so the drawn element is a tween with x = 50 and not
    // one of the two key objects.
    TimelineNode *timeline = cell(part, {{0, KEY_TWEEN}, {100}}, 50);
    // The callback reports nodes added to the draw list, not draw calls. Unless the recording
    // handler builds a node, nothing is reported even in a redraw frame.
    handler.build_nodes = true;
    DrawLog log;
    player_set_draw_callback(player, word(&log), &DrawLog::callback);

    ASSERT_STATUS(player_run_frame(player, FRAME_SKIP_DRAW), STATUS_OK);
    ASSERT_EQ(log.seen.size(), 2u);
    const DrawRecord &first = log.seen[0].record;
    // The clip rectangle is moved by the element's position: clip (0, 0) at (3, -4) gives (3, -4),
    // and the size stays 20 by 10.
    EXPECT_EQ(first.clip_x, 3);
    EXPECT_EQ(first.clip_y, -4);
    EXPECT_EQ(first.clip_width, 20u);
    EXPECT_EQ(first.clip_height, 10u);
    EXPECT_EQ(first.depth, -5);
    EXPECT_EQ(first.extra1, 9u);
    EXPECT_EQ(first.flags, 0x1234u);
    EXPECT_EQ(first.node, plain);
    EXPECT_EQ(first.tweened, 0);
    const Reported &second = log.seen[1];
    EXPECT_EQ(second.record.tweened, 1);
    // The record points at the tweened element, not at the key object in the timeline, so its
    // address cannot be used to recognise the key.
    EXPECT_NE(RT_NODE(second.record.node), timeline_node_key_object(timeline, 0));
    EXPECT_EQ(second.attr.x, 50);
    EXPECT_EQ(second.record.clip_x, 50);

    // Frames that do not collect redraw areas, and draws that add no node,
    // report nothing.
    log.seen.clear();
    ASSERT_STATUS(player_run_frame(player, 0), STATUS_OK);
    // Neither an ordinary frame nor a prepare-only frame reports, although the handler still
    // builds its nodes in both.
    ASSERT_STATUS(player_run_frame(player, FRAME_PREPARE_ONLY), STATUS_OK);
    handler.build_nodes = false;
    ASSERT_STATUS(player_run_frame(player, FRAME_SKIP_DRAW), STATUS_OK);
    EXPECT_TRUE(log.seen.empty());

    // The callback's failure ends the frame.
    handler.build_nodes = true;
    log.answer = STATUS_BAD_DATA;
    journal.clear();
    EXPECT_STATUS(player_run_frame(player, FRAME_SKIP_DRAW), STATUS_BAD_DATA);
    // Two nodes would be reported in a full frame. The first failing answer stops the walk, so the
    // second is never drawn and draw_node is the last call made.
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(handler.walk().back(), "draw_node");

    // Setting a null callback ends the reports. The handler still builds nodes, so the empty log
    // is due to the callback alone.
    player_set_draw_callback(player, 0, nullptr);
    log.seen.clear();
    ASSERT_STATUS(player_run_frame(player, FRAME_SKIP_DRAW), STATUS_OK);
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(PlayerFrame, TheDefaultHandlerLaysOutARedrawFrame) {
    testkit::LayoutHandler layout(player, journal);
    ASSERT_STATUS(player_set_frame_handler(player, &rt::player_own_frame_handler(player)->head), STATUS_OK);
    ItemNode *item = nullptr;
    fresh_part(&item);
    StateNode *part = content.add_part(item, testkit::spec_rect(0, 0, 10, 20, 100, 50, 3));
    ElementNode *element = content.show(
        part,
        content.element(ELEM_KIND_IMAGE, Attr().at(5, 6).clip(0, 0, 30, 30).layer(2).colours(0, 0xFF00FF00).bytes()));
    DrawLog log;
    player_set_draw_callback(player, word(&log), &DrawLog::callback);

    ASSERT_STATUS(player_step_mode(player, FRAME_SKIP_DRAW), STATUS_OK);
    EXPECT_EQ(journal.entries().back().what, "FrameHandler.end_frame");
    ASSERT_EQ(log.seen.size(), 1u);
    const DrawRecord &r = log.seen[0].record;
    EXPECT_EQ(r.node, element);
    // The element at (5, 6) clipped to 30 x 30, inside the part's box at
    // (10, 20) of 100 x 50; depth = part z + element layer.
    EXPECT_EQ(r.clip_x, 10);
    EXPECT_EQ(r.clip_y, 20);
    EXPECT_EQ(r.clip_width, 25u);
    EXPECT_EQ(r.clip_height, 16u);
    EXPECT_EQ(r.depth, 5);
    EXPECT_EQ(player->node_count, 1u);
}

TEST_F(PlayerFrame, CleanupHandsRegisteredIdsBackOnlyFromTheRuntimesHandlers) {
    testkit::RecordingRegistry registry(journal);
    ASSERT_STATUS(player_set_resource_registry(player, registry.record()), STATUS_OK);
    FrameHandler *own = rt::player_own_frame_handler(player);
    own->registered_ids[0] = 5;

    // A handler of the embedder's keeps its own records.
    ASSERT_STATUS(player_cleanup(player), STATUS_OK);
    EXPECT_EQ(journal.find("ResourceRegistry.release", {5}), -1);
    EXPECT_EQ(own->registered_ids[0], 5);

    ASSERT_STATUS(player_set_frame_handler(player, &own->head), STATUS_OK);
    registry.withdraw(RESOURCE_REGISTRY_RELEASE);
    ASSERT_STATUS(player_cleanup(player), STATUS_OK);
    EXPECT_EQ(own->registered_ids[0], 5) << "a registry without release keeps the ids";
    registry.offer<rt::op::RegistryRelease>(&testkit::RecordingRegistry::release);
    ASSERT_STATUS(player_cleanup(player), STATUS_OK);
    EXPECT_NE(journal.find("ResourceRegistry.release", {5}), -1);
    EXPECT_EQ(own->registered_ids[0], 0);

    EXPECT_STATUS(player_cleanup(nullptr), STATUS_BAD_ARGUMENT);
    ASSERT_STATUS(player_set_resource_registry(player, nullptr), STATUS_OK);
}

TEST_F(PlayerFrame, SmallOperationsOfThePlayer) {
    EXPECT_STATUS(player_unsupported(nullptr), STATUS_BAD_ARGUMENT);
    // Without a registry the call is a bad argument. With one attached the same call answers
    // STATUS_UNSUPPORTED, so the two cases can be told apart.
    EXPECT_STATUS(player_unsupported(player), STATUS_BAD_ARGUMENT) << "no resource registry";
    testkit::RecordingRegistry registry(journal);
    ASSERT_STATUS(player_set_resource_registry(player, registry.record()), STATUS_OK);
    EXPECT_STATUS(player_unsupported(player), STATUS_UNSUPPORTED);
    ASSERT_STATUS(player_set_resource_registry(player, nullptr), STATUS_OK);

    player_set_flags(player, 0x1003);
    // The flag word is stored as given, with nothing masked off or added, and the getter returns
    // the same word as the field.
    EXPECT_EQ(player_flags(player), 0x1003u);
    EXPECT_EQ(player->flags, 0x1003u);
    player_set_flags(nullptr, 1);
    EXPECT_EQ(player_flags(nullptr), 0u);

    DrawLog log;
    player_set_draw_callback(player, word(&log), &DrawLog::callback);
    // Context and callback are stored together, so the pair always comes from the same call. A
    // null player is ignored, as the last line shows.
    EXPECT_EQ(player->draw_context, word(&log));
    EXPECT_EQ(player->draw_callback, &DrawLog::callback);
    player_set_draw_callback(nullptr, 0, nullptr);
}

}  // namespace
