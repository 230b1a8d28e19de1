#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine_internal.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/engine_plugins.h"
#include "support/status_names.h"

using testkit::Entry;
using testkit::word;

namespace {

// The event hook has no context word; the test reaches its record here.
struct HookRecord {
    std::vector<EventId> told;
    // 0 lets the listener go on and act on the event; 1 tells it that the hook has dealt with the
    // event, and no request follows.
    int answer = 0;
};
// Points at the running fixture's record. recording_hook follows it without a check, so the hook
// may be called only between SetUp and TearDown.
HookRecord *g_hook = nullptr;

int recording_hook(EngineHandle, EventId event) {
    g_hook->told.push_back(event);
    return g_hook->answer;
}

// User callback n leaves 100 + n as the user value.
template <int N>
void mark_callback(EngineHandle handle) {
    engine_set_user_value(handle, 100 + N);
}

// An instance with plug-ins applied and content of three pages: page 0 with
// two layers, page 1 whose first slot is empty, page 2 whose first slot
// holds a page instead of a layer.
class Listener : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The plug-ins have to be set before engine_apply_plugins is called. The journal is
        // emptied at the end of SetUp, so calls logged on the way do not turn up among a test's
        // expected entries.
        plugins.set_all(handle());
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        PageNode *page0 = content.add_page();
        first = content.add_layer(page0);
        second = content.add_layer(page0);
        PageNode *page1 = content.add_page();
        // One child slot exists and stays empty, so add_layer puts the layer behind it. The
        // listener has to step over slot 0 to find it.
        ASSERT_STATUS(page_node_set_child_count(page1, 1), STATUS_OK);
        after_empty = content.add_layer(page1);
        PageNode *page2 = content.add_page();
        ASSERT_STATUS(page_node_set_child_count(page2, 1), STATUS_OK);
        ASSERT_STATUS(page_node_set_child(page2, 0, RT_NODE(page0)), STATUS_OK);
        after_wrong_type = content.add_layer(page2);
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        g_hook = &hook;
        journal.clear();
    }
    void TearDown() override {
        g_hook = nullptr;
        EngineFixture::TearDown();
    }

    PluginHead *sink() { return &instance()->listener.head; }
    template <class Op>
    void deliver(LayerNode *layer, EventId event) {
        // Going through the table also shows that the op is offered; a missing one ends the
        // delivery here, before a null function could be called. An ignored event still returns
        // STATUS_OK, so a test has to look at the instance to tell whether the listener acted.
        auto fn = rt::plugin_fn<Op>(sink());
        ASSERT_NE(fn, nullptr);
        EXPECT_STATUS(fn(sink(), player(), layer, event), STATUS_OK);
    }
    void control(EventId event, LayerNode *layer = nullptr) {
        deliver<rt::op::SinkOnControlEvent>(layer != nullptr ? layer : first, event);
    }
    void navigation(EventId event) { deliver<rt::op::SinkOnNavigationEvent>(first, event); }

    testkit::ContentBuilder content{allocator};
    testkit::EnginePlugins plugins{journal, allocator};
    // control falls back to first, and navigation sends each event to it. A test that switches the
    // page has to point first at that page's owning layer, or its events are ignored.
    LayerNode *first = nullptr, *second = nullptr, *after_empty = nullptr, *after_wrong_type = nullptr;
    HookRecord hook;
};

}  // namespace

TEST(ListenerInit, FillsItsOwnTableAndClearsTheRest) {
    EventListener listener;
    // The nonzero fill makes a field that the init misses stand out: count would read 0x5A5A5A5A
    // instead of 0.
    std::memset(&listener, 0x5A, sizeof(listener));
    event_listener_init(&listener);
    EXPECT_EQ(listener.head.count, 0u);
    EXPECT_EQ(listener.head.players, nullptr);
    EXPECT_EQ(listener.head.ops, listener.ops);
    EXPECT_EQ(listener.handle, nullptr);
    for (uint32_t k = 0; k < EVENT_SINK_SLOT_COUNT; ++k) {
        const bool offered = k == 0 || k == 1 || k == 9 || k == 10 || k == 11;
        EXPECT_EQ(listener.ops[k] != nullptr, offered) << "slot " << k;
    }
    event_listener_init(nullptr);
}

// One translation and the event it must give. A low byte of 0 means no key; otherwise the low 16
// bits less one become the index, under 0x4002 for a press and 0x4001 for a release. So 0x00123401
// pressed loses its upper half, 0x3401 becomes 0x3400, and the event is 0x40023400. 0x0100 gives 0
// although its second byte is set.
struct KeyCase {
    uint32_t translated;
    bool press;
    EventId event;  // 0: no key
};

TEST_F(Listener, KeysBecomeKeyEventsOfTheTranslatedIndex) {
    const KeyCase cases[] = {
        {0x0105, true, 0x40020104u},
        {0x0105, false, 0x40010104u},
        {0x0100, true, 0},
        {0x0000, false, 0},
        {0x0001, true, 0x40020000u},
        {0x00123401u, true, 0x40023400u},
        {0xFFFF00FFu, false, 0x400100FEu},
    };
    PluginHead *source = plugins.key_source.record();
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.translated << (c.press ? " press" : " release"));
        plugins.key_source.otherwise = c.translated;
        journal.clear();
        EXPECT_EQ(rt::event_listener_key_event(source, 0x1234, c.press), c.event);
        // The 16-bit code reaches the source as two bytes, the high one first: 0x1234 becomes 0x12
        // and 0x34. Exactly one call is expected, also when the answer turns out to be no key.
        const std::vector<Entry> translated = {{"KeySource.translate_key", {word(source), 0x12, 0x34}}};
        EXPECT_EQ(journal.entries(), translated);
    }
    plugins.key_source.withdraw(KEY_SOURCE_TRANSLATE_KEY);
    EXPECT_EQ(rt::event_listener_key_event(source, 0x1234, true), 0u) << "a source that cannot translate";
    EXPECT_EQ(rt::event_listener_key_event(nullptr, 0x1234, true), 0u);
}

// Posted keys reach the current page's layers only while playing: the post
// is dropped in every other state.
TEST_F(Listener, PostedKeysReachThePostOnlyWhenTranslatedAndPlaying) {
    EngineInstance *e = instance();
    plugins.key_source.answers[0x0035] = 0x0105;
    plugins.key_source.answers[0x0036] = 0x0100;
    const auto key_queue = [&] {
        const EventId *queue = layer_node_queue(first, EVENT_QUEUE_KEY);
        const uint16_t length = layer_node_queue_length(first, EVENT_QUEUE_KEY);
        return queue != nullptr ? std::vector<EventId>(queue, queue + length) : std::vector<EventId>{};
    };
    e->play_state = PLAY_PAUSED;
    engine_key_click_code(handle(), 0x35);
    EXPECT_STATUS(e->listener_status, STATUS_OK);
    EXPECT_TRUE(key_queue().empty()) << "a post while paused is dropped";
    e->play_state = PLAY_RUNNING;
    engine_key_click_code(handle(), 0x36);
    EXPECT_TRUE(key_queue().empty()) << "no key";
    engine_key_press(handle(), 0, 0x35);
    EXPECT_STATUS(e->listener_status, STATUS_OK);
    EXPECT_EQ(key_queue(), std::vector<EventId>{0x40020104u});

    // Without a source the key sink does nothing.
    e->listener_status = 0;
    journal.clear();
    auto press = rt::plugin_fn<rt::op::SinkKeyPress>(sink());
    EXPECT_STATUS(press(sink(), nullptr, nullptr, 0x35), STATUS_OK);
    EXPECT_STATUS(press(nullptr, nullptr, plugins.key_source.record(), 0x35), STATUS_OK);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_STATUS(e->listener_status, STATUS_OK);
}

// Ownership goes to the first child of the current page that really is a layer; empty slots and
// children of another type are passed over. On page 2 the page in slot 0 is skipped, and
// after_wrong_type owns the events.
TEST_F(Listener, OnlyTheFirstLayerOfTheCurrentPageOwnsItsEvents) {
    EXPECT_TRUE(rt::event_listener_owns_layer(player(), first));
    EXPECT_FALSE(rt::event_listener_owns_layer(player(), second));
    EXPECT_FALSE(rt::event_listener_owns_layer(player(), after_empty)) << "not the current page";
    EXPECT_FALSE(rt::event_listener_owns_layer(player(), nullptr));
    ASSERT_STATUS(player_set_page(player(), 1), STATUS_OK);
    EXPECT_TRUE(rt::event_listener_owns_layer(player(), after_empty)) << "after an empty slot";
    ASSERT_STATUS(player_set_page(player(), 2), STATUS_OK);
    EXPECT_TRUE(rt::event_listener_owns_layer(player(), after_wrong_type)) << "after a child of another type";
    EXPECT_FALSE(rt::event_listener_owns_layer(nullptr, first));
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    EXPECT_FALSE(rt::event_listener_owns_layer(player(), after_wrong_type)) << "no page";

    // The queue notices follow the rule: a second layer's events are ignored.
    ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
    // Page 0 has to be current again once the root is back, or first would not own its event and
    // the last check would still read 0.
    engine_set_user_callback(handle(), 0, &mark_callback<0>);
    control(EVENT_USER_CALLBACK_0, second);
    EXPECT_EQ(engine_user_value(handle()), 0u);
    control(EVENT_USER_CALLBACK_0, first);
    EXPECT_EQ(engine_user_value(handle()), 100u);
}

struct ControlCase {
    EventId event;
    bool reset;          // ResourceRegistry.reset called
    uint32_t quit;       // quit_request after
    rt_word user_value;  // 100 + the callback that ran, 0 for none
};

// EVENT_QUIT and EVENT_RESET share the registry reset and the zeroed idle count; of the cases
// here, EVENT_QUIT alone also raises quit_request to 1. A user callback event runs the callback of
// its number if one is set. The last case strips the top two bits, which mark the control class,
// and must have no effect.
TEST_F(Listener, ControlEventsResetQuitAndRunUserCallbacks) {
    const ControlCase cases[] = {
        {EVENT_QUIT, true, 1, 0},
        {EVENT_RESET, true, 0, 0},
        {EVENT_USER_CALLBACK_0, false, 0, 100},
        {EVENT_USER_CALLBACK_1, false, 0, 101},
        {EVENT_USER_CALLBACK_2, false, 0, 0},  // no callback 2 set
        {EVENT_USER_CALLBACK_3, false, 0, 103},
        {0xC0020010u, false, 0, 0},
        {0xC0010002u, false, 0, 0},
        {EVENT_QUIT & 0x3FFFFFFFu, false, 0, 0},
    };
    plugins.registry.offer<rt::op::RegistryReset>([](PluginHead *registry, rt_word zero) -> rt_status {
        testkit::RecordingRegistry::self<testkit::RecordingRegistry>(registry).journal->add("ResourceRegistry.reset",
                                                                                            {word(registry), zero});
        return STATUS_OK;
    });
    engine_set_user_callback(handle(), 0, &mark_callback<0>);
    engine_set_user_callback(handle(), 1, &mark_callback<1>);
    engine_set_user_callback(handle(), 3, &mark_callback<3>);
    EngineInstance *e = instance();
    for (const ControlCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.event);
        e->quit_request = 0;
        e->user_value = 0;
        e->idle_ticks = 9;
        journal.clear();
        control(c.event);
        EXPECT_EQ(journal.find("ResourceRegistry.reset", {word(plugins.registry.record()), 0}) != -1, c.reset);
        EXPECT_EQ(e->idle_ticks, c.reset ? 0 : 9);
        EXPECT_EQ(e->quit_request, c.quit);
        EXPECT_EQ(e->user_value, c.user_value);
    }
}

// One event and the instance fields after it. page_request and marked_page count pages from 1,
// with 0 for none: 0x80060003 requests 4, that is page 3, and 0x80260005 requests 6 and marks 3
// for the current page 2.
struct NavCase {
    EventId event;
    bool told;  // the event hook hears of it
    int32_t page_request, transition, marked_page, history_move, pending_focus;
    rt_status listener_status, pending_status;
    int32_t device_command;  // -1: none
};

// A 7 in a row means untouched, except in page_request of the two return events: there the mark of
// 7 moves into the request, and the result is the same number.
constexpr int32_t kUnchanged = 7;  // every request field starts here

TEST_F(Listener, NavigationEventsBecomeRequests) {
    const NavCase cases[] = {
        {EVENT_NAV_BACK, true, 7, 7, 7, -1, 7, 0, 0, -1},
        {EVENT_NAV_FORWARD, true, 7, 7, 7, 1, 7, 0, 0, -1},
        // A return requests the marked page (7) and forgets the mark.
        {EVENT_NAV_RETURN, true, 7, 0, 0, 7, 7, 0, 0, -1},
        {EVENT_NAV_RETURN_TRANSITION, true, 7, 1, 0, 7, 7, 0, 0, -1},
        {0x80260005u, true, 6, 0, 3, 7, 7, 0, 0, -1},
        {EVENT_NAV_MARK_GO_TRANSITION, true, 1, 1, 3, 7, 7, 0, 0, -1},
        {0x80060003u, true, 4, 0, 7, 7, 7, 0, 0, -1},
        {0x800A0007u, true, 8, 1, 7, 7, 7, 0, 0, -1},
        {0x80101234u, true, 7, 7, 7, 7, 7, 0, 0, 0x1234},
        {0x80400009u, true, 7, 7, 7, 7, 7, 0, 0, -1},  // no name table: no key handler runs
        {0x8090000Cu, true, 7, 7, 7, 7, 12, 0, 0, -1},
        {EVENT_PAGE_ENTER_TRANSITION, true, 7, 7, 7, 7, 7, 0, 0, -1},
        {EVENT_PAGE_ENTER, true, 7, 7, 7, 7, 7, 0, 0, -1},
        {EVENT_NAV_INFO_1, true, 7, 7, 7, 7, 7, 0, 0, -1},
        {EVENT_NAV_INFO_2, true, 7, 7, 7, 7, 7, 0, 0, -1},
        {0x80020040u, false, 7, 7, 7, 7, 7, 0, 0, -1},
        {0x80070001u, false, 7, 7, 7, 7, 7, 0, 0, -1},
        {0x00060003u, false, 7, 7, 7, 7, 7, 0, 0, -1},
    };
    ASSERT_STATUS(player_set_page(player(), 2), STATUS_OK);  // marking records page 2 + 1
    first = after_wrong_type;
    engine_set_event_hook(handle(), &recording_hook);
    EngineInstance *e = instance();
    // The table runs twice. With answer 0 the requests must appear; with 1 the hook is told of the
    // same events, yet the request fields have to keep their 7.
    for (int answer : {0, 1}) {
        hook.answer = answer;
        for (const NavCase &c : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.event << " hook answers " << answer);
            e->page_request = e->marked_page = e->history_move = e->pending_focus = kUnchanged;
            e->transition = kUnchanged;
            e->listener_status = e->pending_status = 0;
            hook.told.clear();
            journal.clear();
            navigation(c.event);
            EXPECT_EQ(hook.told, c.told ? std::vector<EventId>{c.event} : std::vector<EventId>{});
            // A handled event changes nothing; a told one never does.
            const bool acts = answer == 0;
            EXPECT_EQ(e->page_request, acts ? c.page_request : kUnchanged);
            EXPECT_EQ(static_cast<int32_t>(e->transition), acts ? c.transition : kUnchanged);
            EXPECT_EQ(e->marked_page, acts ? c.marked_page : kUnchanged);
            EXPECT_EQ(e->history_move, acts ? c.history_move : kUnchanged);
            EXPECT_EQ(e->pending_focus, acts ? c.pending_focus : kUnchanged);
            EXPECT_STATUS(e->listener_status, acts ? c.listener_status : rt_status{STATUS_OK});
            EXPECT_STATUS(e->pending_status, acts ? c.pending_status : rt_status{STATUS_OK});
            // Other plug-in calls may be logged as well, so only entries that name the command
            // sink are compared. 0x80101234 must log one command with 0x1234, its low 16 bits.
            const std::vector<Entry> commands = journal.mentioning(word(plugins.command_sink.record()));
            if (acts && c.device_command >= 0) {
                EXPECT_EQ(commands, (std::vector<Entry>{{"CommandSink.device_command",
                                                         {word(plugins.command_sink.record()),
                                                          static_cast<rt_word>(c.device_command), 0}}}));
            } else {
                EXPECT_TRUE(commands.empty());
            }
        }
    }
}

TEST_F(Listener, NavigationWithoutAHookActsAndWithoutAHandleDoesNothing) {
    navigation(EVENT_NAV_BACK);
    EXPECT_EQ(instance()->history_move, -1);
    instance()->history_move = 0;
    instance()->listener.handle = nullptr;
    navigation(EVENT_NAV_BACK);
    control(EVENT_QUIT);
    EXPECT_EQ(instance()->history_move, 0);
    EXPECT_EQ(instance()->quit_request, 0u);
    instance()->listener.handle = handle();
}

TEST_F(Listener, TheReleaseOfKey29PostsQuit) {
    EngineInstance *e = instance();
    e->play_state = PLAY_RUNNING;
    // Near misses: the press of key 29 (0x1D), the release of key 28 and a control event. None of
    // them may post, nor may the right event on a layer that does not own it.
    for (EventId other : {0x4002001Du, 0x4001001Cu, EVENT_QUIT}) {
        deliver<rt::op::SinkOnKeyEvent>(first, other);
    }
    deliver<rt::op::SinkOnKeyEvent>(second, EVENT_KEY_QUIT_RELEASE);
    EXPECT_EQ(layer_node_queue_length(first, EVENT_QUEUE_CONTROL), 0u) << "nothing posted";
    deliver<rt::op::SinkOnKeyEvent>(first, EVENT_KEY_QUIT_RELEASE);
    EXPECT_STATUS(e->listener_status, STATUS_OK);
    ASSERT_EQ(layer_node_queue_length(first, EVENT_QUEUE_CONTROL), 1u);
    EXPECT_EQ(layer_node_queue(first, EVENT_QUEUE_CONTROL)[0], EVENT_QUIT);
}

// User callbacks run while the engine is busy: destroying from one is
// refused, everything else works.
TEST_F(Listener, AUserCallbackCannotDestroyTheInstance) {
    engine_set_user_callback(handle(), 1, [](EngineHandle h) {
        EXPECT_NE((*h)->busy_depth, 0u) << "the guard is held";
        engine_destroy(h);
        EXPECT_NE(*h, nullptr);
        EXPECT_STATUS(engine_unload(h), STATUS_BAD_ARGUMENT);
        engine_request_quit(h, 2);
    });
    control(EVENT_USER_CALLBACK_1);
    ASSERT_NE(instance(), nullptr);
    EXPECT_EQ(instance()->quit_request, 2u);
    EXPECT_EQ(instance()->busy_depth, 0u);
}
