// Play states and time: start, pause, resume, stop, seek and advance, what
// each plug-in sees around a paused step, calls from inside a step, idle
// frames and their housekeeping, the page getters and setter, and the
// display target with its clip.

#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/output_device_double.h"
#include "support/play_scene.h"
#include "support/plugin_doubles.h"
#include "support/status_names.h"

namespace {

using testkit::Entry;
using testkit::PlayScene;
using testkit::TrackingAllocator;
using testkit::word;

// Stands in for the hook's page-changed slot. It gets from the plug-in head back to the recording
// double and notes both arguments, so tests can check the second one is 0.
rt_status journal_page_changed(PluginHead *hook, rt_word zero) {
    testkit::RecordingRenderHook::self<testkit::RecordingRenderHook>(hook).journal->add("RenderHook.page_changed",
                                                                                        {word(hook), zero});
    return STATUS_OK;
}

// Members are built in this order because each needs an earlier one: the scene takes the
// allocator, and both doubles write to the scene's journal. Destruction runs the other way round,
// so the plug-ins must be detached in TearDown while they still exist.
class EnginePlay : public testing::Test {
protected:
    void SetUp() override {
        StateNode *part = scene.part(0);
        // A last key far ahead, so that advancing moves the cells along.
        auto *timeline = reinterpret_cast<TimelineNode *>(state_node_child(part, 0));
        scene.content.add_key(timeline, 1000, RT_NODE(scene.content.element(ELEM_KIND_IMAGE, testkit::Attr().bytes())));
        // A second cell on the page's timeline that seeks with the skip
        // option leave alone.
        scene.content.add_cell(part, 0, 50);
        ASSERT_STATUS(state_node_set_cell_flags(part, 0, 1, CELL_SEEK_FIXED), STATUS_OK);
        // The slot is filled on the double itself; a test still has to attach the hook with
        // engine_set_plugin.
        hook.offer<rt::op::HookPageChanged>(&journal_page_changed);
    }
    // The doubles go before the scene's instance, which would close them.
    void TearDown() override {
        EXPECT_STATUS(engine_set_plugin(handle(), PLUGIN_OUTPUT_DEVICE, nullptr), STATUS_OK);
        EXPECT_STATUS(engine_set_plugin(handle(), PLUGIN_RENDER_HOOK, nullptr), STATUS_OK);
    }

    EngineHandle handle() { return scene.handle(); }
    EngineInstance *instance() { return scene.instance(); }
    // Time of a cell on the first timeline of page index 0. Cell 0 moves with each seek, and cell
    // 1 is the fixed one.
    uint32_t cell_time(uint32_t cell) { return state_node_cell_time(scene.part(0), 0, cell); }
    // The player's own flag, kept apart from the instance's play_state; the tests check that the
    // two agree.
    bool playing() { return (player_flags(scene.player()) & PLAYER_PLAYING) != 0; }
    // The mode word of each frame begun since the journal was last cleared, in order.
    // FRAME_PREPARE_ONLY marks an advance, and 0 an idle frame.
    std::vector<rt_word> frame_modes() {
        std::vector<rt_word> modes;
        for (const Entry &e : scene.journal.entries()) {
            if (e.what == "FrameHandler.begin_frame") {
                modes.push_back(e.words[0]);
            }
        }
        return modes;
    }

    TrackingAllocator allocator;
    PlayScene scene{allocator};
    testkit::RecordingOutputDevice device{scene.journal};
    testkit::RecordingRenderHook hook{scene.journal};
};

struct StateCase {
    uint32_t from;
    rt_status (*op)(EngineHandle);
    uint32_t to;
};

// Pause acts on a running engine and resume on a paused one; from other states both answer
// STATUS_OK and change nothing. Stop leads to stopped from each state tried. An ended engine
// cannot be resumed.
TEST_F(EnginePlay, PauseResumeAndStopMoveOnlyTheirStates) {
    const StateCase cases[] = {
        {PLAY_RUNNING, engine_pause, PLAY_PAUSED},   {PLAY_PAUSED, engine_pause, PLAY_PAUSED},
        {PLAY_STOPPED, engine_pause, PLAY_STOPPED},  {PLAY_ENDED, engine_pause, PLAY_ENDED},
        {PLAY_PAUSED, engine_resume, PLAY_RUNNING},  {PLAY_RUNNING, engine_resume, PLAY_RUNNING},
        {PLAY_STOPPED, engine_resume, PLAY_STOPPED}, {PLAY_ENDED, engine_resume, PLAY_ENDED},
        {PLAY_RUNNING, engine_stop, PLAY_STOPPED},   {PLAY_PAUSED, engine_stop, PLAY_STOPPED},
        {PLAY_ENDED, engine_stop, PLAY_STOPPED},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " to " << c.to);
        instance()->play_state = c.from;
        // The state is forced by hand, so the player's flag has to be set to match or the check
        // after the call would start from a mixed state.
        player_set_flags(scene.player(), c.from == PLAY_RUNNING ? PLAYER_PLAYING : 0);
        EXPECT_STATUS(c.op(handle()), STATUS_OK);
        EXPECT_EQ(instance()->play_state, c.to);
        EXPECT_EQ(playing(), c.to == PLAY_RUNNING);
        EXPECT_EQ(engine_is_ended(handle()) != 0, c.to == PLAY_ENDED);
    }
}

TEST_F(EnginePlay, StartSeeksToZeroLeavingFixedCellsAndSeekMovesEveryCell) {
    // Moves cell 0 off zero, so that the 0 checked later is the work of the start.
    ASSERT_STATUS(state_node_set_cell_time(scene.part(0), 0, 0, 30), STATUS_OK);
    for (uint32_t from : {PLAY_STOPPED, PLAY_PAUSED, PLAY_ENDED}) {
        instance()->play_state = from;
        ASSERT_STATUS(engine_start(handle()), STATUS_OK);
        EXPECT_EQ(instance()->play_state, uint32_t{PLAY_RUNNING});
        EXPECT_TRUE(playing());
    }
    EXPECT_EQ(cell_time(0), 0u);
    EXPECT_EQ(cell_time(1), 50u) << "a fixed cell is left alone by the start";
    // Unlike the start, a plain seek ignores the fixed option and takes cell 1 from 50 to 7. The
    // advance then adds 5 to both, giving 12.
    EXPECT_STATUS(engine_seek(handle(), 7), STATUS_OK);
    EXPECT_EQ(cell_time(0), 7u);
    EXPECT_EQ(cell_time(1), 7u);
    EXPECT_STATUS(engine_advance(handle(), 5), STATUS_OK);
    EXPECT_EQ(cell_time(0), 12u);
    EXPECT_EQ(cell_time(1), 12u);
}

// A start changes the state and runs a frame. When that frame fails, both the play state and the
// player's flag must return to what they were, including running when the engine already ran.
TEST_F(EnginePlay, AFailedStartPutsTheEarlierStateBack) {
    scene.frames.fail_slot = FRAME_HANDLER_BEGIN_FRAME;
    scene.frames.fail_status = STATUS_BAD_DATA;
    for (uint32_t from : {PLAY_STOPPED, PLAY_PAUSED, PLAY_ENDED, PLAY_RUNNING}) {
        SCOPED_TRACE(::testing::Message() << "from " << from);
        instance()->play_state = from;
        player_set_flags(scene.player(), from == PLAY_RUNNING ? PLAYER_PLAYING : 0);
        // The count starts over for each state, so calls made in an earlier round do not affect
        // which call fails.
        scene.frames.calls[FRAME_HANDLER_BEGIN_FRAME] = 0;
        EXPECT_STATUS(engine_start(handle()), STATUS_BAD_DATA);
        EXPECT_EQ(instance()->play_state, from);
        EXPECT_EQ(playing(), from == PLAY_RUNNING);
    }
}

// What each plug-in sees around a paused step: the paused advance reaches
// none of them and moves no time; the paused idle frame ticks the device and
// walks the page without drawing.
TEST_F(EnginePlay, APausedStepReachesNoPlugInAndMovesNoTime) {
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_OUTPUT_DEVICE, device.record()), STATUS_OK);
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    // The start runs frames of its own, which would mix with those of the advance.
    scene.journal.clear();
    EXPECT_STATUS(engine_advance(handle(), 10), STATUS_OK);
    // An advance prepares a frame without drawing it; drawing is left to engine_idle.
    EXPECT_EQ(frame_modes(), std::vector<rt_word>{FRAME_PREPARE_ONLY});
    EXPECT_EQ(cell_time(0), 10u);

    ASSERT_STATUS(engine_pause(handle()), STATUS_OK);
    scene.journal.clear();
    scene.frames.drawn.clear();
    EXPECT_STATUS(engine_advance(handle(), 10), STATUS_OK);
    // A paused seek is also answered with STATUS_OK and ignored, so the status alone does not tell
    // a caller that time moved.
    EXPECT_STATUS(engine_seek(handle(), 3), STATUS_OK);
    EXPECT_TRUE(scene.journal.entries().empty());
    EXPECT_EQ(cell_time(0), 10u);
    EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
    ASSERT_FALSE(scene.journal.entries().empty());
    // The device is ticked before the page is walked, so its tick is the first entry.
    EXPECT_EQ(scene.journal.entries()[0], (Entry{"OutputDevice.tick", {word(device.record())}}));
    EXPECT_EQ(frame_modes(), std::vector<rt_word>{0});
    EXPECT_EQ(scene.frames.drawn.size(), 0u) << "paused frames draw no element";

    ASSERT_STATUS(engine_resume(handle()), STATUS_OK);
    scene.journal.clear();
    EXPECT_STATUS(engine_advance(handle(), 10), STATUS_OK);
    EXPECT_EQ(frame_modes(), std::vector<rt_word>{FRAME_PREPARE_ONLY});
    // 10 from before the pause and 10 from now: the time asked for while paused is dropped, not
    // made up later.
    EXPECT_EQ(cell_time(0), 20u);
    scene.frames.drawn.clear();
    EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(scene.frames.drawn.size(), 2u) << "both cells show the element";
}

// Calls from inside a step: a callback's advance, seek or start does
// nothing, so the step's own time is all that moves.
std::vector<rt_status> *g_nested = nullptr;
// The callback receives nothing but the handle, so the answers go out through g_nested, which must
// point to a live vector while a step can run.
void nested_steps(EngineHandle handle) {
    g_nested->push_back(engine_advance(handle, 100));
    g_nested->push_back(engine_seek(handle, 100));
    g_nested->push_back(engine_start(handle));
}

TEST_F(EnginePlay, StepsCalledFromInsideAStepDoNothing) {
    std::vector<rt_status> nested;
    g_nested = &nested;
    const EventId C = 0x01000042u;
    // Turns the event on the first layer into user callback 0, which is how nested_steps comes to
    // run inside a step.
    scene.content.add_event_rule(scene.layer(0), C, 0, EVENT_USER_CALLBACK_0);
    engine_set_user_callback(handle(), 0, &nested_steps);
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    // Posting must follow the start, since a stopped engine drops posted events. The event then
    // waits for the next step.
    ASSERT_STATUS(engine_post_event(handle(), C), STATUS_OK);
    EXPECT_STATUS(engine_advance(handle(), 4), STATUS_OK);
    // The vector is local to this test, so the pointer must not outlive it.
    g_nested = nullptr;
    EXPECT_EQ(nested, (std::vector<rt_status>{STATUS_OK, STATUS_OK, STATUS_OK}));
    // A nested advance or seek would have brought in its 100, and a nested start would have gone
    // back to 0.
    EXPECT_EQ(cell_time(0), 4u);
    // Each entry into a step must be matched by a leave; a depth left above 0 would make later
    // steps look nested.
    EXPECT_EQ(instance()->busy_depth, 0u);
}

// idle_ticks counts finished idle frames. It climbs from 1 to 20, and the next frame brings it
// back to 0 instead of 21.
TEST_F(EnginePlay, IdleFramesTickTheDeviceAndCountTowardsHousekeeping) {
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_OUTPUT_DEVICE, device.record()), STATUS_OK);
    EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_TRUE(scene.journal.entries().empty()) << "stopped: no tick, no frame";

    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    scene.journal.clear();
    for (int32_t n = 1; n <= 20; ++n) {
        ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
        ASSERT_EQ(instance()->idle_ticks, n);
    }
    EXPECT_EQ(scene.journal.mentioning(word(device.record())).size(), 20u);
    EXPECT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(instance()->idle_ticks, 0) << "the 21st frame runs the housekeeping";

    // A failing frame is answered and not counted; the device still ticks.
    scene.frames.fail_slot = FRAME_HANDLER_END_FRAME;
    // The double counts calls from its creation, so the next end_frame is the present count + 1.
    scene.frames.fail_on_call = scene.frames.calls[FRAME_HANDLER_END_FRAME] + 1;
    scene.frames.fail_status = STATUS_NO_MEMORY;
    scene.journal.clear();
    EXPECT_STATUS(engine_idle(handle()), STATUS_NO_MEMORY);
    // A counted frame would have made this 1.
    EXPECT_EQ(instance()->idle_ticks, 0);
    EXPECT_EQ(scene.journal.mentioning(word(device.record())).size(), 1u);
}

// Page indexes count from 0 here, unlike the page numbers of the part calls. Setting a page
// directly tells the render hook but leaves no history entry and queues no page-enter event.
TEST_F(EnginePlay, PagesAreCountedReadAndSetDirectly) {
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RENDER_HOOK, hook.record()), STATUS_OK);
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    EXPECT_EQ(engine_page_count(handle()), 6u);
    EXPECT_EQ(engine_current_page(handle()), 0);
    scene.journal.clear();
    EXPECT_STATUS(engine_set_page(handle(), 3), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), 3);
    EXPECT_EQ(scene.journal.entries(), (std::vector<Entry>{{"RenderHook.page_changed", {word(hook.record()), 0}}}));
    EXPECT_EQ(scene.history()[0], 1) << "no history entry";
    EXPECT_EQ(instance()->history_pos, 0);
    EXPECT_TRUE(scene.queued(3, EVENT_QUEUE_NAVIGATION).empty()) << "no page-enter event";

    // Six pages give the indexes 0 to 5. A refused index leaves page 3 current.
    EXPECT_STATUS(engine_set_page(handle(), 6), STATUS_INDEX);
    EXPECT_STATUS(engine_set_page(handle(), -1), STATUS_INDEX);
    EXPECT_EQ(engine_current_page(handle()), 3);

    // A switch in a step tells the hook once.
    scene.journal.clear();
    // The request just notes the page; the switch happens in the next step, and an advance by 0 is
    // enough to run one.
    engine_request_page(handle(), 1);
    ASSERT_STATUS(engine_advance(handle(), 0), STATUS_OK);
    EXPECT_EQ(scene.journal.mentioning(word(hook.record())).size(), 1u);

    ASSERT_STATUS(player_set_root(scene.player(), nullptr), STATUS_OK);
    EXPECT_EQ(engine_current_page(handle()), -1) << "no root, no current page";
    EXPECT_EQ(engine_page_count(handle()), 0u);
    EXPECT_STATUS(engine_set_page(handle(), 0), STATUS_BAD_ARGUMENT);
}

// A handle points to an instance pointer, so it can be empty in two ways: null itself, or pointing
// to a null instance. Both must be caught before the instance is used.
TEST_F(EnginePlay, AnEmptyHandleIsRefusedEverywhere) {
    EngineInstance *empty = nullptr;
    for (EngineHandle h : {static_cast<EngineHandle>(nullptr), &empty}) {
        for (rt_status (*op)(EngineHandle) : {engine_start, engine_pause, engine_resume, engine_stop, engine_idle}) {
            EXPECT_STATUS(op(h), STATUS_BAD_ARGUMENT);
        }
        EXPECT_STATUS(engine_seek(h, 0), STATUS_BAD_ARGUMENT);
        EXPECT_STATUS(engine_advance(h, 1), STATUS_BAD_ARGUMENT);
        EXPECT_STATUS(engine_set_page(h, 0), STATUS_BAD_ARGUMENT);
        // Answering ended lets a loop that plays until the end stop on an empty handle.
        EXPECT_TRUE(engine_is_ended(h));
        EXPECT_EQ(engine_current_page(h), -1);
        EXPECT_EQ(engine_page_count(h), 0u);
        // These calls return nothing, so the check is that they come back without touching an
        // instance.
        engine_set_render_target(h, PF_RGB565, 4, 4, 4, nullptr);
        engine_set_clip(h, 0, 0, 1, 1);
        engine_set_origin(h, 1, 1);
        engine_clear_render_target(h);
        engine_return_to_marked_page(h);
    }
}

// ---- Display target. -------------------------------------------------------

struct Clip {
    int32_t x, y, w, h;
    bool operator==(const Clip &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Lets a failed comparison print the four numbers; it must be in the same namespace as Clip for
// the test library to find it.
std::ostream &operator<<(std::ostream &out, const Clip &c) {
    return out << "(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")";
}
Clip clip_of(const ImageRec &image) {
    return {image.clip_x, image.clip_y, image.clip_w, image.clip_h};
}

// The clip kept is the overlap of the one set with the 20 by 10 image. (-5, -5, 10, 10) ends at 5,
// 5 and leaves (0, 0, 5, 5), and (15, 5, 100, 100) is cut to 5 by 5. With no overlap or a negative
// size all four values become 0. The INT32 limits check that the edge sums do not wrap round.
TEST_F(EnginePlay, TheClipStaysInsideTheDisplayImage) {
    struct Case {
        Clip set, kept;
    };
    const Case cases[] = {
        {{2, 3, 5, 4}, {2, 3, 5, 4}},
        {{-5, -5, 10, 10}, {0, 0, 5, 5}},
        {{15, 5, 100, 100}, {15, 5, 5, 5}},
        {{30, 0, 5, 5}, {0, 0, 0, 0}},
        {{0, 0, -4, 8}, {0, 0, 0, 0}},
        {{INT32_MAX, 0, INT32_MAX, 1}, {0, 0, 0, 0}},
        {{INT32_MIN, INT32_MIN, -1, -1}, {0, 0, 0, 0}},
    };
    std::vector<uint16_t> pixels(20 * 10);
    engine_set_render_target(handle(), PF_RGB565, 20, 10, 20, pixels.data());
    // A reference to the live surface, so each check reads what the last call left there.
    const ImageRec &display = instance()->gfx.surface;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "set " << c.set);
        engine_set_clip(handle(), c.set.x, c.set.y, c.set.w, c.set.h);
        EXPECT_EQ(clip_of(display), c.kept);
    }
    // A smaller target cuts the clip set for the larger one.
    engine_set_clip(handle(), 0, 0, 20, 10);
    // The clip is cut again whenever the target changes, so a clip of the larger image cannot
    // reach past the 8 by 4 one.
    engine_set_render_target(handle(), PF_RGB565, 8, 4, 8, pixels.data());
    EXPECT_EQ(clip_of(display), (Clip{0, 0, 8, 4}));
}

TEST_F(EnginePlay, TheRenderTargetIsSetToldToTheDeviceAndCleared) {
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_OUTPUT_DEVICE, device.record()), STATUS_OK);
    std::vector<uint16_t> pixels(12 * 6);
    scene.journal.clear();
    // The negative pitch is stored as given; no sign or size is derived from the width.
    engine_set_render_target(handle(), PF_RGB565, 12, 6, -12, pixels.data());
    const ImageRec &display = instance()->gfx.surface;
    EXPECT_EQ(display.format, uint32_t{PF_RGB565});
    EXPECT_EQ(display.width, 12u);
    EXPECT_EQ(display.height, 6u);
    EXPECT_EQ(display.pitch, -12);
    EXPECT_EQ(display.pixels, pixels.data());
    // The device hears of the new buffer once, with the same pixel pointer the surface holds.
    EXPECT_EQ(scene.journal.entries(),
              (std::vector<Entry>{{"OutputDevice.set_buffer", {word(device.record()), word(pixels.data())}}}));
    engine_set_origin(handle(), -40, 7);
    EXPECT_EQ(display.origin_x, -40);
    EXPECT_EQ(display.origin_y, 7);
    engine_set_clip(handle(), 1, 1, 4, 4);

    // Clearing empties the image description and the clip but keeps the origin, so a target set
    // afterwards shows the page at the same scroll position.
    engine_clear_render_target(handle());
    EXPECT_EQ(display.format, 0u);
    EXPECT_EQ(display.width, 0u);
    EXPECT_EQ(display.height, 0u);
    EXPECT_EQ(display.pitch, 0);
    EXPECT_EQ(display.pixels, nullptr);
    EXPECT_EQ(clip_of(display), (Clip{0, 0, 0, 0}));
    EXPECT_EQ(display.origin_x, -40) << "the page scroll stays";

    // Without a graphics context nothing is touched.
    GfxContext *gfx = instance()->gfx_ref;
    // The calls reach the surface through gfx_ref, while display refers to the instance's own
    // member and stays readable with the pointer gone.
    instance()->gfx_ref = nullptr;
    engine_set_render_target(handle(), PF_RGB565, 12, 6, 12, pixels.data());
    engine_set_origin(handle(), 1, 1);
    instance()->gfx_ref = gfx;
    EXPECT_EQ(display.width, 0u);
    EXPECT_EQ(display.origin_x, -40);
    // The one entry is from the first target: neither the clear nor the call without a context
    // told the device anything.
    EXPECT_EQ(scene.journal.entries().size(), 1u);
}

}  // namespace
