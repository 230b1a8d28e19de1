// The step of play control: the queue order and quit requests, the page
// history, page switches with their enter events, queue clearing and nested
// steps, the nesting limit, the statuses a step takes over from the
// instance, the script poll, the pending key and focus, and out-of-memory
// sweeps over start, the first steps and a page change.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "runtime.h"
#include "support/event_sink_double.h"
#include "support/oom_sweep_after.h"
#include "support/play_scene.h"
#include "support/script_engine_double.h"
#include "support/status_names.h"

namespace {

using testkit::PlayScene;
using testkit::TrackingAllocator;
using testkit::word;
using Events = std::vector<EventId>;

constexpr EventId content_event(uint32_t n) {
    return 0x01000000u | n;
}
constexpr EventId queue_event(uint32_t q, uint32_t n) {
    return (q << EVENT_QUEUE_SHIFT) | n;
}

// The page-enter events the listener tells the event hook, with the page
// current at that moment.
struct Told {
    EventId event;
    int32_t page;
    bool operator==(const Told &o) const { return event == o.event && page == o.page; }
};
std::ostream &operator<<(std::ostream &out, const Told &t) {
    return out << std::hex << t.event << std::dec << " on page " << t.page;
}
std::vector<Told> *g_told = nullptr;

int recording_hook(EngineHandle handle, EventId event) {
    if (g_told != nullptr && (event == EVENT_PAGE_ENTER || event == EVENT_PAGE_ENTER_TRANSITION)) {
        g_told->push_back({event, engine_current_page(handle)});
    }
    return 0;
}

// A started scene whose event hook records the page-enter events.
class EngineStep : public testing::Test {
protected:
    void SetUp() override {
        g_told = &told;
        engine_set_event_hook(handle(), &recording_hook);
        ASSERT_STATUS(engine_start(handle()), STATUS_OK);
        told.clear();
        scene.journal.clear();
    }
    void TearDown() override { g_told = nullptr; }

    EngineHandle handle() { return scene.handle(); }
    EngineInstance *instance() { return scene.instance(); }
    rt_status go(int32_t page) {
        engine_request_page(handle(), page);
        return engine_advance(handle(), 0);
    }
    // Rules on pages 1 .. n - 1 that jump on to the next page as soon as the
    // page is entered, so a jump to page 1 chains n switches in one step.
    void chain_pages(uint32_t n) {
        for (uint32_t p = 1; p < n; ++p) {
            scene.content.add_event_rule(scene.layer(p), EVENT_PAGE_ENTER, 0, EVENT_NAV_GO | (p + 1));
        }
    }

    TrackingAllocator allocator;
    PlayScene scene{allocator};
    std::vector<Told> told;
};

// ---- History. ------------------------------------------------------------

enum class Nav { go, back, forward, mark, return_marked };
struct NavStep {
    Nav nav;
    int32_t page = 0;
};
const NavStep B{Nav::back}, F{Nav::forward}, M{Nav::mark}, R{Nav::return_marked};
NavStep G(int32_t page) {
    return {Nav::go, page};
}

struct HistoryCase {
    const char *name;
    std::vector<NavStep> steps;
    std::vector<int32_t> entries;  // the first entries; the rest are 0
    int32_t position;
    int32_t current;
};

std::vector<NavStep> jumps(std::initializer_list<int32_t> pages, std::vector<NavStep> then = {}) {
    std::vector<NavStep> steps;
    for (int32_t p : pages) {
        steps.push_back(G(p));
    }
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

TEST(EngineHistory, RequestSequencesGiveEntriesPositionAndPage) {
    const HistoryCase cases[] = {
        {"a jump to page 2", jumps({2}), {1, 3}, 1, 2},
        {"back at position 0", {B}, {1}, 0, 0},
        {"forward at the newest entry", jumps({1}, {F}), {1, 2}, 1, 1},
        {"back after two jumps", jumps({1, 2}, {B}), {1, 2, 3}, 1, 1},
        {"forward after back", jumps({1, 2}, {B, F}), {1, 2, 3}, 2, 2},
        {"a jump after going back drops the later entries", jumps({1, 2}, {B, B, G(3)}), {1, 4}, 1, 3},
        {"nine jumps fill the history", jumps({1, 2, 3, 4, 5, 1, 2, 3, 4}), {1, 2, 3, 4, 5, 6, 2, 3, 4, 5}, 9, 4},
        {"the tenth jump drops the oldest entry",
         jumps({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}),
         {2, 3, 4, 5, 6, 2, 3, 4, 5, 6},
         9,
         5},
        {"back from a full history", jumps({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, {B}), {2, 3, 4, 5, 6, 2, 3, 4, 5, 6}, 8, 4},
        {"return to a mark found at entry 2", jumps({1, 2}, {M, G(3), G(4), G(5), R}), {1, 2, 3}, 2, 2},
        {"return to a mark that is not in the history", {M, G(1), G(2), R}, {0, 1}, 1, 0},
        {"a return without a mark changes nothing", jumps({1}, {B, R}), {1, 2}, 0, 0},
        {"back onto the emptied entry 0 does not switch", {M, G(1), G(2), R, B}, {0, 1}, 0, 0},
        {"a page beyond the content is recorded, not shown", jumps({9}), {1, 10}, 1, 0},
        {"a negative request names page |r - 1|", jumps({-3}), {1, -2}, 1, 3},
        {"page INT32_MAX wraps without a switch", jumps({INT32_MAX}), {1, INT32_MIN}, 1, 0},
    };
    for (const HistoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        TrackingAllocator allocator;
        PlayScene scene(allocator);
        EngineHandle h = scene.handle();
        ASSERT_STATUS(engine_start(h), STATUS_OK);
        for (const NavStep &step : c.steps) {
            switch (step.nav) {
                case Nav::go:
                    engine_request_page(h, step.page);
                    break;
                case Nav::back:
                    engine_request_back(h);
                    break;
                case Nav::forward:
                    engine_request_forward(h);
                    break;
                case Nav::mark:
                    engine_mark_page(h);
                    continue;
                case Nav::return_marked:
                    engine_return_to_marked_page(h);
                    break;
            }
            ASSERT_STATUS(engine_advance(h, 0), STATUS_OK);
        }
        std::vector<int32_t> entries = c.entries;
        entries.resize(ENGINE_HISTORY_SIZE, 0);
        EXPECT_EQ(scene.history(), entries);
        EXPECT_EQ(scene.instance()->history_pos, c.position);
        EXPECT_EQ(engine_current_page(h), c.current);
        EXPECT_EQ(scene.instance()->page_request, 0);
        EXPECT_EQ(scene.instance()->history_move, 0);
    }
}

TEST_F(EngineStep, AMoveWinsOverAPageRequestOfTheSameStep) {
    ASSERT_STATUS(go(1), STATUS_OK);
    engine_request_back(handle());
    engine_request_page(handle(), 3);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), 0);
    EXPECT_EQ(instance()->history_pos, 0);
    EXPECT_EQ(scene.history()[1], 2) << "the dropped request leaves the history alone";
    EXPECT_EQ(instance()->page_request, 0) << "and is forgotten";
}

TEST_F(EngineStep, ASwitchPostsTheEnterEventTheTransitionAsks) {
    ASSERT_STATUS(go(2), STATUS_OK);
    engine_set_transition(handle(), 1);
    ASSERT_STATUS(go(3), STATUS_OK);
    ASSERT_STATUS(go(4), STATUS_OK);
    EXPECT_EQ(told,
              (std::vector<Told>{{EVENT_PAGE_ENTER, 2}, {EVENT_PAGE_ENTER_TRANSITION, 3}, {EVENT_PAGE_ENTER, 4}}));
    EXPECT_EQ(instance()->transition, 0u);
}

// A jump that content asks for during the queues: the old page's queue 0 is
// processed once more and its four queues are emptied before the switch, so
// what the jump's own step posted there is dropped.
TEST_F(EngineStep, AJumpFromContentEmptiesTheOldPagesQueues) {
    const EventId C = content_event(0xC1), K = queue_event(EVENT_QUEUE_KEY, 0x31);
    scene.content.add_event_rule(scene.layer(0), C, 0, EVENT_NAV_GO | 2);
    scene.content.add_event_rule(scene.layer(0), C, 0, K);
    ASSERT_STATUS(engine_post_event(handle(), C), STATUS_OK);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), 2);
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        EXPECT_EQ(scene.queued(0, q), Events{}) << "queue " << q;
    }
    EXPECT_EQ(told, (std::vector<Told>{{EVENT_PAGE_ENTER, 2}}));
}

// ---- Queue order and quit. ------------------------------------------------

// Page 0 answers an event in each queue with a content follow-up, and the
// follow-up of queue 1 with one more, which only the second pass over queue
// 0 can post. A recording sink sees the follow-ups in processing order.
class EngineStepOrder : public EngineStep {
protected:
    void SetUp() override {
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_EVENT_SINK, sink.record()), STATUS_OK);
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        EngineStep::SetUp();
        LayerNode *layer = scene.layer(0);
        for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
            scene.content.add_event_rule(layer, trigger(q), 0, follow_up(q));
        }
        scene.content.add_event_rule(layer, follow_up(1), 0, content_event(0xF5));
        for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
            ASSERT_STATUS(engine_post_event(handle(), trigger(q)), STATUS_OK);
        }
        scene.journal.clear();
    }
    static EventId trigger(uint32_t q) { return q == 0 ? content_event(0xA0) : queue_event(q, 0xA0 + q); }
    static EventId follow_up(uint32_t q) { return content_event(0xF0 + q); }

    testkit::RecordingEventSink sink{scene.journal};
};

TEST_F(EngineStepOrder, QueuesRunInTheOrder0321Then0Again) {
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(sink.ids("EventSink.on_event"),
              (Events{follow_up(0), follow_up(3), follow_up(2), follow_up(1), content_event(0xF5)}));
}

TEST_F(EngineStepOrder, AQuitWithoutBit0OnlyEndsTheSequence) {
    engine_request_quit(handle(), 2);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(sink.ids("EventSink.on_event"), Events{follow_up(0)});
    EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTROL), Events{trigger(3)});
    EXPECT_EQ(instance()->play_state, uint32_t{PLAY_RUNNING});
    EXPECT_EQ(instance()->quit_request, 0u);
}

TEST_F(EngineStep, AQuitEventEndsPlay) {
    ASSERT_STATUS(engine_post_event(handle(), EVENT_QUIT), STATUS_OK);
    EXPECT_FALSE(engine_is_ended(handle()));
    EXPECT_STATUS(engine_advance(handle(), 5), STATUS_OK);
    EXPECT_TRUE(engine_is_ended(handle()));
    EXPECT_EQ(instance()->play_state, uint32_t{PLAY_ENDED});
    EXPECT_EQ(player_flags(scene.player()) & PLAYER_PLAYING, 0u);
    EXPECT_EQ(instance()->quit_request, 0u);

    scene.journal.clear();
    EXPECT_STATUS(engine_advance(handle(), 5), STATUS_OK);
    EXPECT_STATUS(engine_post_event(handle(), content_event(1)), STATUS_OK);
    EXPECT_TRUE(scene.journal.entries().empty()) << "no time moved, no frame";
    EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), Events{});
}

// ---- The nesting limit. ----------------------------------------------------

TEST(EngineStepNesting, ThreeChainedSwitchesPassAndAFourthNestedStepIsRefused) {
    struct Case {
        uint32_t switches;
        rt_status status;
    };
    for (const Case &c : {Case{3, STATUS_OK}, Case{4, STATUS_BAD_DATA}}) {
        SCOPED_TRACE(::testing::Message() << c.switches << " switches");
        TrackingAllocator a;
        PlayScene s(a);
        for (uint32_t p = 1; p < c.switches; ++p) {
            s.content.add_event_rule(s.layer(p), EVENT_PAGE_ENTER, 0, EVENT_NAV_GO | (p + 1));
        }
        ASSERT_STATUS(engine_start(s.handle()), STATUS_OK);
        engine_request_page(s.handle(), 1);
        EXPECT_STATUS(engine_advance(s.handle(), 0), c.status);
        // The pages switched so far stay switched and recorded.
        EXPECT_EQ(engine_current_page(s.handle()), static_cast<int32_t>(c.switches));
        EXPECT_EQ(s.instance()->history_pos, static_cast<int32_t>(c.switches));
        EXPECT_EQ(s.history()[c.switches], static_cast<int32_t>(c.switches + 1));
    }
}

TEST_F(EngineStep, TheRefusedChainLeavesTheLastPagesEventsForTheNextStep) {
    chain_pages(5);
    EXPECT_STATUS(go(1), STATUS_BAD_DATA);
    EXPECT_EQ(told, (std::vector<Told>{
                        {EVENT_PAGE_ENTER, 1}, {EVENT_PAGE_ENTER, 2}, {EVENT_PAGE_ENTER, 3}, {EVENT_PAGE_ENTER, 4}}));
    // Page 4 was entered but its step refused: its enter event waits, and
    // the next step follows its rule to page 5.
    EXPECT_EQ(scene.queued(4, EVENT_QUEUE_NAVIGATION), Events{EVENT_PAGE_ENTER});
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), 5);
}

// ---- Statuses the step takes over. -----------------------------------------

TEST_F(EngineStep, KeptStatusesEndTheStepBeforeTheQueues) {
    struct Case {
        rt_status EngineInstance::*field;
        rt_status status;
    };
    const EventId C = content_event(0x77);
    for (const Case &c : {Case{&EngineInstance::pending_status, STATUS_BAD_DATA},
                          Case{&EngineInstance::listener_status, STATUS_NO_MEMORY}}) {
        ASSERT_STATUS(engine_clear_queue(handle(), EVENT_QUEUE_CONTENT), STATUS_OK);
        ASSERT_STATUS(engine_post_event(handle(), C), STATUS_OK);
        engine_request_page(handle(), 2);
        instance()->*c.field = c.status;
        EXPECT_STATUS(engine_advance(handle(), 0), c.status);
        EXPECT_STATUS(instance()->*c.field, STATUS_OK) << "taken";
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), Events{C}) << "no queue was processed";
        EXPECT_EQ(instance()->page_request, 3) << "the request waits";
        EXPECT_EQ(engine_current_page(handle()), 0);
    }
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), 2);
}

void fail_pending(EngineHandle handle) {
    (*handle)->pending_status |= STATUS_BAD_DATA;
}

// A key handler or callback failing while a queue runs ends the step after
// that queue; a request made before stays for the next step.
TEST_F(EngineStep, AFailureDuringAQueueEndsTheStepAndKeepsTheRequest) {
    const EventId C = content_event(0x78);
    scene.content.add_event_rule(scene.layer(0), C, 0, EVENT_USER_CALLBACK_0);
    engine_set_user_callback(handle(), 0, &fail_pending);
    engine_request_page(handle(), 2);
    ASSERT_STATUS(engine_post_event(handle(), C), STATUS_OK);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_BAD_DATA);
    EXPECT_EQ(instance()->pending_status, 0u);
    EXPECT_EQ(instance()->page_request, 3);
    EXPECT_EQ(engine_current_page(handle()), 0);
}

struct PollCase {
    bool table;
    bool poll;
    rt_status answer;
    rt_status status;
};

TEST_F(EngineStep, TheScriptPollRunsWithANameTableAndMapsItsAnswer) {
    const PollCase cases[] = {
        {true, true, STATUS_OK, STATUS_OK},
        {true, true, 1, STATUS_NO_MEMORY},
        {true, true, 3, STATUS_NO_MEMORY},
        {true, true, 2, STATUS_BAD_DATA},
        {true, true, STATUS_UNSUPPORTED, STATUS_BAD_DATA},
        {false, true, 2, STATUS_OK},
        {true, false, 2, STATUS_OK},
    };
    testkit::RecordingScriptEngine script(scene.journal);
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, script.record()), STATUS_OK);
    TableNode *names = table_node_create(nullptr, allocator);
    ASSERT_NE(names, nullptr);
    node_addref(RT_NODE(names));
    const EventId C = content_event(0x79);
    for (const PollCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " poll " << c.poll << " answer " << c.answer);
        instance()->table_4 = c.table ? names : nullptr;
        script.poll_answer = c.answer;
        if (c.poll) {
            script.offer<rt::op::ScriptPoll>(&testkit::RecordingScriptEngine::poll);
        } else {
            script.withdraw(SCRIPT_ENGINE_POLL);
        }
        ASSERT_STATUS(engine_clear_queue(handle(), EVENT_QUEUE_CONTENT), STATUS_OK);
        ASSERT_STATUS(engine_post_event(handle(), C), STATUS_OK);
        scene.journal.clear();
        EXPECT_STATUS(engine_advance(handle(), 0), c.status);
        const std::vector<testkit::Entry> calls = scene.journal.mentioning(word(script.record()));
        if (c.table && c.poll) {
            EXPECT_EQ(calls,
                      (std::vector<testkit::Entry>{{"ScriptEngine.bind", {word(script.record()), word(handle())}},
                                                   {"ScriptEngine.poll", {word(script.record())}}}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT).size(), c.status != STATUS_OK ? 1u : 0u);
    }
    instance()->table_4 = names;                                                           // unload releases it
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, nullptr), STATUS_OK);  // it goes first
}

// ---- Pending key and focus. ------------------------------------------------

TEST_F(EngineStep, ThePendingKeyIsPostedAtTheStartOfTheNextStep) {
    struct Case {
        int32_t mode;
        EventId event;
    };
    const Case cases[] = {{0, 0x40100035u}, {1, 0x40200035u}, {2, 0x40300035u}, {7, 0x40100035u}, {-1, 0x40100035u}};
    ItemNode *item = scene.item(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        // The key's rule sets the item's state, which shows that it was
        // posted and processed.
        scene.content.add_event_rule(scene.layer(0), c.event, 5, 0);
        ASSERT_STATUS(item_node_set_state(item, 0), STATUS_OK);
        engine_set_pending_key(handle(), c.mode, 0x1235);
        EXPECT_EQ(instance()->pending_key, c.event) << "only the key's low byte";
        EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
        EXPECT_EQ(item_node_state(item), 4);
        EXPECT_EQ(instance()->pending_key, 0u);
        ASSERT_STATUS(layer_node_set_rule_count(scene.layer(0), 0), STATUS_OK);
    }

    // Stored in any state; posted by the first step that runs.
    scene.content.add_event_rule(scene.layer(0), 0x40200001u, 3, 0);
    ASSERT_STATUS(engine_pause(handle()), STATUS_OK);
    engine_set_pending_key(handle(), 1, 1);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(instance()->pending_key, 0x40200001u);
    ASSERT_STATUS(engine_resume(handle()), STATUS_OK);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(item_node_state(item), 2);
}

// A focus request that no page change overrides is applied at the end of
// the step through engine_focus_part, whose status becomes the step's.
TEST_F(EngineStep, APendingFocusIsAppliedWhenNoRequestEndsTheStep) {
    // A part the page does not hold: the focus request's failure is the
    // step's, and it is not tried again.
    engine_request_focus(handle(), 7);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_NOT_FOUND);
    EXPECT_EQ(instance()->pending_focus, 0);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK) << "applied once";

    // A part it holds: the step ends by queuing the unfocus of the old part
    // and the focus of the new one (its slot + 1) for the next step.
    scene.part(0)->header.id = 7;
    engine_request_focus(handle(), 7);
    EXPECT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(instance()->pending_focus, 0);
    EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), (Events{EVENT_WIDGET_UNFOCUS, EVENT_WIDGET_FOCUS | 1u}));
}

// ---- Out of memory. --------------------------------------------------------

// A started scene whose frames list display nodes, whose first page queues
// a keyframe event at time 0 and whose pages post follow-ups on entry.
struct SweepScene : PlayScene {
    explicit SweepScene(TrackingAllocator &allocator) : PlayScene(allocator) {
        frames.build_nodes = true;
        StateNode *part = this->part(0);
        TimelineNode *timeline = content.add_timeline(part);
        content.add_key(timeline, 0, RT_NODE(content.element(ELEM_KIND_IMAGE, testkit::Attr().bytes())),
                        content_event(0x51));
        content.add_cell(part, state_node_child_count(part) - 1, 0);
        for (uint32_t p = 0; p < 3; ++p) {
            content.add_event_rule(layer(p), EVENT_PAGE_ENTER, 0, content_event(0x60 + p));
        }
    }
};

rt_status expected(const TrackingAllocator &allocator) {
    return allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK;
}

TEST(EngineStepMemory, StartTheFirstStepsAndAPageChangeUnderFailingAllocations) {
    const uint64_t runs = testkit::oom_sweep_after<SweepScene>([](SweepScene &s, TrackingAllocator &a) {
        EngineHandle h = s.handle();
        rt_status status = engine_start(h);
        if (status != STATUS_OK) {
            EXPECT_STATUS(status, expected(a));
            EXPECT_EQ(s.instance()->play_state, uint32_t{PLAY_STOPPED}) << "a failed start restores the state";
            return;
        }
        status = engine_advance(h, 10);
        status = static_cast<rt_status>(status | engine_advance(h, 10));
        engine_request_page(h, 1);
        status = static_cast<rt_status>(status | engine_advance(h, 10));
        engine_request_back(h);
        status = static_cast<rt_status>(status | engine_advance(h, 10));
        EXPECT_STATUS(status, expected(a));
    });
    EXPECT_GT(runs, 3u);
}

}  // namespace
