// The embedder's queue operations: posting, processing and clearing only
// while playing, and the removal of queued key and key-handler events by
// page.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "runtime.h"
#include "support/play_scene.h"
#include "support/status_names.h"

namespace {

using testkit::PlayScene;
using testkit::TrackingAllocator;
using Events = std::vector<EventId>;

// Events of a layer sit in separate queues, and the expectations below show the top byte picking
// one: 0x40 goes to the key queue, 0x80 to navigation, 0x01 and 0x09 to content.
class EngineQueues : public testing::Test {
protected:
    EngineHandle handle() { return scene.handle(); }
    EngineInstance *instance() { return scene.instance(); }

    // Declared before the scene, which is built on it, so that it also outlives the scene when the
    // members are destroyed in reverse order.
    TrackingAllocator allocator;
    PlayScene scene{allocator};
};

TEST_F(EngineQueues, PostProcessAndClearActOnlyWhilePlaying) {
    const EventId C = 0x01000021u, K = 0x40000021u;
    for (uint32_t state : {PLAY_STOPPED, PLAY_PAUSED, PLAY_ENDED, PLAY_RUNNING}) {
        SCOPED_TRACE(::testing::Message() << "state " << state);
        const bool running = state == PLAY_RUNNING;
        for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
            ASSERT_STATUS(layer_node_queue_clear(scene.layer(0), q), STATUS_OK);
        }
        // K goes straight into the layer, past the play-state test in the engine, so that the
        // states which are not running also have an event that engine_clear_queue must leave
        // alone.
        ASSERT_STATUS(layer_node_queue_push(scene.layer(0), K), STATUS_OK);
        instance()->play_state = state;
        // A post outside PLAY_RUNNING still answers STATUS_OK although nothing is queued, so the
        // queue itself has to be read to tell the two outcomes apart.
        EXPECT_STATUS(engine_post_event(handle(), C), STATUS_OK);
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), running ? Events{C} : Events{});
        EXPECT_STATUS(engine_process_queue(handle(), EVENT_QUEUE_CONTENT), STATUS_OK);
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), Events{}) << "processed, or never queued";
        EXPECT_STATUS(engine_clear_queue(handle(), EVENT_QUEUE_KEY), STATUS_OK);
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_KEY), running ? Events{} : Events{K});
        // Queue 4 is refused only while running: the play state is tested before the queue number,
        // and the other states answer STATUS_OK without looking at it.
        EXPECT_STATUS(engine_process_queue(handle(), 4), running ? STATUS_RANGE : STATUS_OK);
    }
    // A handle is a pointer to an instance pointer, so it can be null itself or point to a null
    // instance.
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(engine_post_event(&empty, C), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_process_queue(nullptr, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_clear_queue(nullptr, 0), STATUS_BAD_ARGUMENT);
    engine_set_pending_key(nullptr, 0, 1);
}

// Page 0 holds two layers with queued events and a third without queues;
// page 1 holds one key event. Events go straight into the queues, so no
// sink reacts to them.
class EngineClearEvents : public EngineQueues {
protected:
    void SetUp() override {
        second = scene.content.add_layer(scene.page(0));
        // This third layer never gets an event, so both clearing calls must step over a layer
        // without queues.
        scene.content.add_layer(scene.page(0));
        for (LayerNode *layer : {scene.layer(0), second}) {
            for (EventId e : {0x40020005u, 0x40010005u, 0x40020000u, 0x40030005u, 0x40120005u, 0x80400001u, 0x80400002u,
                              0x80400102u, 0x80410001u, 0x01120005u, 0x01120002u, 0x09120005u, 0x01130005u}) {
                ASSERT_STATUS(layer_node_queue_push(layer, e), STATUS_OK);
            }
        }
        ASSERT_STATUS(layer_node_queue_push(scene.layer(1), 0x40020009u), STATUS_OK);
    }
    // Copies the raw slots, so an overwritten event shows up as 0 and the length stays what it
    // was.
    Events queue_of(LayerNode *layer, uint32_t q) {
        const EventId *events = layer_node_queue(layer, q);
        return Events(events, events + layer_node_queue_length(layer, q));
    }

    LayerNode *second = nullptr;
};

TEST_F(EngineClearEvents, KeyEventsOfAnyKeyAreOverwritten) {
    // Three matches in each of two layers make 6. Events whose upper half is 0x4001 or 0x4002
    // match whatever their lower half; 0x4003 and 0x4012 do not. Here -1 stands for the player's
    // current page.
    EXPECT_EQ(engine_clear_key_events(handle(), -1), 6);
    for (LayerNode *layer : {scene.layer(0), second}) {
        EXPECT_EQ(queue_of(layer, EVENT_QUEUE_KEY), (Events{0, 0, 0, 0x40030005u, 0x40120005u}));
    }
    EXPECT_EQ(queue_of(scene.layer(1), EVENT_QUEUE_KEY), Events{0x40020009u}) << "another page";
    // Page arguments count from 1, so 2 is the page of scene.layer(1). The call after this one
    // answers 0, not -1, because page 1 exists and its zeroed slots are not counted again.
    EXPECT_EQ(engine_clear_key_events(handle(), 2), 1);
    EXPECT_EQ(engine_clear_key_events(handle(), 1), 0) << "nothing left to clear";
}

TEST_F(EngineClearEvents, HandlerEventsAreOverwrittenButThoseEndingIn2Stay) {
    // Two navigation and two content events in each of two layers make 8. 0x80400102 is cleared
    // although its last digit is 2, so the exemption looks at more than the low byte; 0x80410001
    // and 0x01130005 stay because their upper halves differ.
    EXPECT_EQ(engine_clear_handler_events(handle(), 1), 8);
    for (LayerNode *layer : {scene.layer(0), second}) {
        EXPECT_EQ(queue_of(layer, EVENT_QUEUE_NAVIGATION), (Events{0, 0x80400002u, 0, 0x80410001u}));
        EXPECT_EQ(queue_of(layer, EVENT_QUEUE_CONTENT), (Events{0, 0x01120002u, 0, 0x01130005u}));
        EXPECT_EQ(queue_of(layer, EVENT_QUEUE_KEY).size(), 5u) << "key events stay";
    }
}

TEST_F(EngineClearEvents, PagesThatNameNoPageAnswerMinusOne) {
    // The content has two pages. INT32_MIN is among the values because a plain page - 1 would
    // overflow on it.
    for (int32_t page : {0, -2, 7, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(::testing::Message() << "page " << page);
        EXPECT_EQ(engine_clear_key_events(handle(), page), -1);
        EXPECT_EQ(engine_clear_handler_events(handle(), page), -1);
    }
    // With no current page, -1 names none: it never widens to every page.
    scene.player()->page = 99;
    EXPECT_EQ(engine_clear_key_events(handle(), -1), -1);
    // The full count of 6 also shows that none of the refused calls above had overwritten
    // anything.
    EXPECT_EQ(engine_clear_key_events(handle(), 1), 6) << "page 1 is still there";
    ASSERT_STATUS(player_set_root(scene.player(), nullptr), STATUS_OK);
    EXPECT_EQ(engine_clear_handler_events(handle(), 1), -1);
    EXPECT_EQ(engine_clear_key_events(nullptr, 1), -1);
}

}  // namespace
