// Plug-in notices: a plug-in reaches the event sink of each player it is
// attached to, and only of players whose slot of its kind holds it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/event_sink_double.h"
#include "support/frame_handler_double.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Entry;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;

// A plug-in of any type: a table wide enough for each, with no operations.
using AnyPlugin = testkit::PluginDouble<FRAME_HANDLER_SLOT_COUNT>;

// One row of the table: the sink slot expected to be called, the setter for the player's slot of
// that plug-in kind, the call that sends the notice, and the arguments that must arrive.
struct Notice {
    const char *sink_slot;
    // All setters share this signature, so the test body can attach any kind of plug-in without
    // knowing which it is.
    rt_status (*set)(PlayerRec *, PluginHead *);
    std::function<void(PluginHead *)> send;
    std::vector<rt_word> values;
};

const Notice kNotices[] = {
    {"EventSink.key_press", player_set_key_source, [](PluginHead *p) { plugin_notify_key_press(p, 0x1234); }, {0x1234}},
    {"EventSink.key_release", player_set_key_source, [](PluginHead *p) { plugin_notify_key_release(p, 0x35); }, {0x35}},
    {"EventSink.kind08_notice",
     player_set_kind08_handler,
     [](PluginHead *p) { plugin_notify_kind08(p, 1, 2); },
     {1, 2}},
    {"EventSink.kind08_notice3",
     player_set_kind08_handler,
     [](PluginHead *p) { plugin_notify_kind08_3(p, 1, 2, 3); },
     {1, 2, 3}},
    {"EventSink.command_notice",
     player_set_command_sink,
     [](PluginHead *p) { plugin_notify_command(p, 1, 2, 3, 4); },
     {1, 2, 3, 4}},
    {"EventSink.registry_notice",
     player_set_resource_registry,
     [](PluginHead *p) { plugin_notify_registry(p, 5, 6, 7, 8); },
     {5, 6, 7, 8}},
    {"EventSink.frame_notice", player_set_frame_handler, [](PluginHead *p) { plugin_notify_frame(p, 9, 10); }, {9, 10}},
    {"EventSink.frame_notice3",
     player_set_frame_handler,
     [](PluginHead *p) { plugin_notify_frame_3(p, 9, 10, 11); },
     {9, 10, 11}},
};

// The words of the expected call: the player and the plug-in come first, then the notice's own
// values in the order they were sent.
std::vector<rt_word> words_of(PlayerRec *player, PluginHead *plugin, const std::vector<rt_word> &values) {
    std::vector<rt_word> words{word(player), word(plugin)};
    words.insert(words.end(), values.begin(), values.end());
    return words;
}

// Four players cover the conditions for a notice: the plug-in lists the player, the player's slot
// holds that plug-in, a sink is set, and the sink has the slot. Only a meets all of them.
TEST(PluginNotice, ReachesTheSinksOfPlayersWhoseSlotHoldsThePlugin) {
    for (const Notice &n : kNotices) {
        SCOPED_TRACE(n.sink_slot);
        TrackingAllocator allocator;
        Journal journal;
        AnyPlugin plugin(journal);
        AnyPlugin other(journal);
        testkit::RecordingEventSink sink(journal);
        testkit::PlayerHarness a(allocator), b(allocator), c(allocator), d(allocator);
        for (testkit::PlayerHarness *h : {&a, &b, &c, &d}) {
            ASSERT_TRUE(h->ok());
        }
        // a and b hold the plug-in, b without a sink; c is listed by the
        // plug-in but holds another; d holds it and its sink lacks the slot.
        testkit::RecordingEventSink lacking(journal);
        for (PlayerRec *p : {a.player(), b.player(), d.player()}) {
            ASSERT_STATUS(n.set(p, plugin.record()), STATUS_OK);
        }
        ASSERT_STATUS(n.set(c.player(), other.record()), STATUS_OK);
        // The attach puts c on the plug-in's list while c's slot holds the other one, so being
        // listed is not enough to be told.
        ASSERT_STATUS(player_rec_attach(c.player(), plugin.record()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(a.player(), sink.record()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(c.player(), sink.record()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(d.player(), lacking.record()), STATUS_OK);
        // Takes away the slots numbered below EVENT_SINK_ON_EVENT, so the same sink serves each
        // row of the table whichever slot it names.
        for (uint32_t slot = 0; slot < EVENT_SINK_ON_EVENT; ++slot) {
            lacking.withdraw(slot);
        }

        n.send(plugin.record());
        // Comparing the whole journal also proves that b, c and d caused no call.
        EXPECT_EQ(journal.entries(),
                  (std::vector<Entry>{{n.sink_slot, words_of(a.player(), plugin.record(), n.values)}}));
        journal.clear();
        // A notice from a null plug-in is ignored.
        n.send(nullptr);
        EXPECT_TRUE(journal.entries().empty());

        // The attach was made by hand, apart from the setter, so clearing c's slot would not undo
        // it.
        player_rec_detach(c.player(), plugin.record());
        for (PlayerRec *p : {a.player(), b.player(), c.player(), d.player()}) {
            ASSERT_STATUS(n.set(p, nullptr), STATUS_OK);
            // The lacking sink is declared after the players and thus destroyed before them; d
            // must let go of it first.
            ASSERT_STATUS(player_set_event_sink(p, nullptr), STATUS_OK);
        }
    }
}

// The walk over the plug-in's players has to survive a sink that empties the list. It must look at
// the list afresh after each call instead of keeping a pointer into it.
TEST(PluginNotice, ASinkMayDetachPlayersWhileTheNoticeRuns) {
    TrackingAllocator allocator;
    Journal journal;
    AnyPlugin source(journal);
    testkit::RecordingEventSink sink(journal);
    testkit::PlayerHarness a(allocator), b(allocator);
    ASSERT_TRUE(a.ok() && b.ok());
    for (PlayerRec *p : {a.player(), b.player()}) {
        ASSERT_STATUS(player_set_key_source(p, source.record()), STATUS_OK);
        ASSERT_STATUS(player_set_event_sink(p, sink.record()), STATUS_OK);
    }
    // The first player told makes both leave, which frees the list under
    // the walk.
    sink.on_notice = [&](uint32_t, PlayerRec *) {
        // Clearing the key source takes the player off the plug-in's list, and the second call
        // removes the last one.
        player_set_key_source(a.player(), nullptr);
        player_set_key_source(b.player(), nullptr);
    };
    plugin_notify_key_press(source.record(), 7);
    EXPECT_EQ(source.head.players, nullptr);
    // Whichever player is told first removes the other too, so the second is never told.
    EXPECT_EQ(journal.entries().size(), 1u);
    for (PlayerRec *p : {a.player(), b.player()}) {
        ASSERT_STATUS(player_set_event_sink(p, nullptr), STATUS_OK);
    }
}

}  // namespace
