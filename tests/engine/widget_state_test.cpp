// Widget state requests: the flags a widget's row encodes, the row
// transitions on pages that are not playing, the events posted on the page
// that is, and the lookup through the widget table.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime.h"
#include "support/group_table.h"
#include "support/play_scene.h"
#include "support/status_names.h"

namespace {

using testkit::PlayScene;
using testkit::TrackingAllocator;
using Events = std::vector<EventId>;

// Each test builds its own widget table and passes it to the widget calls beside the engine
// handle, then reads back the returned flags, the widget's current row or the content queue of
// page 0's layer. Groups are keyed by page index plus one, so `add_group(1)` serves page 0 and
// `add_group(3)` page 2. `engine_start` decides which path a request takes: without it, or with
// another page's index, no event is expected.
class WidgetState : public testing::Test {
protected:
    EngineHandle handle() { return scene.handle(); }

    // Declared before the scene and the table because both are constructed with it; members are
    // destroyed in reverse order, so it also outlives them.
    TrackingAllocator allocator;
    PlayScene scene{allocator};
    testkit::GroupTable widgets{allocator};
};

// The row is signed so that a case can place a widget before its first row (-1) as well as past
// its last.
struct FlagCase {
    uint32_t rows;
    int32_t row;
    uint32_t flags;
};

// Five rows encode 0, 0x01, 0x03, 0x20 and 0x21; six rows use only 0x02 and 0x20. With eight rows
// the row number is a bit set: row 6 is binary 110, giving 0x20 | 0x02 = 0x22. These three counts
// yield 0 for a row out of range. Other counts keep the low two bits of the row without a range
// check, so row 6 of 2 gives 0x02 and row -1 gives 0x03.
TEST_F(WidgetState, FlagsFollowTheRowCountAndRow) {
    const FlagCase cases[] = {
        {5, 0, 0},    {5, 1, 0x01}, {5, 2, 0x03}, {5, 3, 0x20}, {5, 4, 0x21}, {5, 5, 0},     {5, -1, 0},
        {6, 0, 0},    {6, 1, 0x02}, {6, 2, 0x20}, {6, 3, 0},    {6, 5, 0},    {6, 6, 0},     {8, 0, 0},
        {8, 1, 0x01}, {8, 2, 0x02}, {8, 3, 0x03}, {8, 4, 0x20}, {8, 5, 0x21}, {8, 6, 0x22},  {8, 7, 0x23},
        {8, 8, 0},    {3, 2, 0x02}, {3, 3, 0x03}, {0, 1, 0x01}, {2, 6, 0x02}, {7, -1, 0x03},
    };
    GroupNode *group = widgets.add_group(1);
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows at row " << c.row);
        StateNode *widget = widgets.add_state(group, 40, c.rows, c.row);
        EXPECT_EQ(widget_state_flags(widget), c.flags);
    }
    EXPECT_EQ(widget_state_flags(nullptr), 0u);

    // A non-zero start value shows that the call really writes the 0 expected below.
    uint32_t flags = 0xDEAD;
    EXPECT_STATUS(widget_get_state(widgets.table(), 0, 40, &flags), STATUS_OK);
    EXPECT_EQ(flags, 0u) << "the first widget with the id: 5 rows at row 0";
}

// `after` is checked even when `status` is an error, so a refused request must leave the row where
// it was.
struct RowCase {
    uint32_t rows;
    int32_t row;
    uint32_t request;
    int32_t after;
    rt_status status;
};

// On a page that is not playing the row moves at once.
TEST_F(WidgetState, RequestsOnAnotherPageMoveTheRow) {
    const uint32_t FOCUS = WIDGET_REQ_FOCUS, UNFOCUS = WIDGET_REQ_UNFOCUS, SET_1 = WIDGET_REQ_SET_1,
                   CLEAR_1 = WIDGET_REQ_CLEAR_1, SET_5 = WIDGET_REQ_SET_5, CLEAR_5 = WIDGET_REQ_CLEAR_5;
    // When both are asked for, focus beats unfocus and set 1 beats clear 1, but clear 5 beats set
    // 5. With five rows focus comes before set 1, so row 0 goes through 1 to 2. Six rows have no
    // focused row, so focus changes nothing. With three rows, set 1 on row 1 would give 1 | 2 = 3,
    // past the last row: the status is `STATUS_INDEX` and the row stays 1.
    const RowCase cases[] = {
        {5, 3, FOCUS | SET_1, 4, STATUS_OK},
        {5, 2, UNFOCUS, 0, STATUS_OK},
        {5, 0, FOCUS, 1, STATUS_OK},
        {5, 4, UNFOCUS, 3, STATUS_OK},
        {5, 0, FOCUS | UNFOCUS, 1, STATUS_OK},
        {5, 0, FOCUS | SET_1, 2, STATUS_OK},
        {5, 2, CLEAR_1, 1, STATUS_OK},
        {5, 2, SET_1 | CLEAR_1, 2, STATUS_OK},
        {5, 4, CLEAR_5, 1, STATUS_OK},
        {5, 1, SET_5, 4, STATUS_OK},
        {5, 2, SET_5, 4, STATUS_OK},
        {5, 0, SET_5 | CLEAR_5, 0, STATUS_OK},
        {5, 0, 0xC0 | FOCUS, 1, STATUS_OK},
        {6, 0, FOCUS, 0, STATUS_OK},
        {6, 0, SET_1, 1, STATUS_OK},
        {6, 1, CLEAR_1, 0, STATUS_OK},
        {6, 2, CLEAR_5, 0, STATUS_OK},
        {6, 1, SET_5, 2, STATUS_OK},
        {6, 2, SET_1 | CLEAR_5, 0, STATUS_OK},
        {8, 5, 0x34, 0, STATUS_OK},
        {8, 0, FOCUS | SET_1 | SET_5, 7, STATUS_OK},
        {8, 7, UNFOCUS | CLEAR_1 | CLEAR_5, 0, STATUS_OK},
        {8, 2, FOCUS | UNFOCUS, 3, STATUS_OK},
        {3, 0, FOCUS, 1, STATUS_OK},
        {3, 1, SET_1, 1, STATUS_INDEX},
        {3, 2, SET_5, 2, STATUS_OK},
    };
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);  // page 0 plays; the table is of page 2
    GroupNode *group = widgets.add_group(3);
    for (const RowCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rows << " rows at row " << c.row << ", request " << std::hex << c.request);
        StateNode *widget = widgets.add_state(group, 0, c.rows, c.row);
        // The group keeps the widgets of earlier cases and the lookup takes the first match, so
        // each widget needs an id of its own.
        widget->header.id = 1000 + group_node_child_count(group);
        EXPECT_STATUS(widget_set_state(handle(), widgets.table(), 2, widget->header.id, c.request), c.status);
        EXPECT_EQ(state_node_current_row(widget), c.after);
    }
    EXPECT_TRUE(scene.queued(0, EVENT_QUEUE_CONTENT).empty()) << "nothing posted";
}

// `posted` is compared in order, so it also fixes the sequence in which one request's events enter
// the queue.
struct EventCase {
    uint32_t rows;
    int32_t row;
    uint32_t request;
    Events posted;
};

// On the playing page the request only posts events; n is the widget's
// position in its group + 1 (3 here), and the row stays.
TEST_F(WidgetState, RequestsOnThePlayingPagePostEvents) {
    // Events go out in the order 5, focus, 1: request 0x3F posts 0x07002F03, 0x01100003, then
    // 0x01100403. Unfocus and clear 1 post only if the current row has that flag, so clear 1 is
    // silent at row 1 of 5 (flags 0x01) but posts at row 2 (0x03).
    const EventCase cases[] = {
        {5, 0, 0x05, {0x01100003u}},
        {5, 0, WIDGET_REQ_UNFOCUS, {}},
        {5, 1, WIDGET_REQ_UNFOCUS, {EVENT_WIDGET_UNFOCUS}},
        {5, 1, WIDGET_REQ_CLEAR_1, {}},
        {5, 2, WIDGET_REQ_CLEAR_1, {0x01100503u}},
        {6, 0, WIDGET_REQ_SET_5, {0x07003003u}},
        {8, 3, 0x3F, {0x07002F03u, 0x01100003u, 0x01100403u}},
        {8, 3, 0x1C, {0x07002F03u, EVENT_WIDGET_UNFOCUS, 0x01100503u}},
    };
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    GroupNode *group = widgets.add_group(1);
    widgets.add_state(group, 7, 5, 0);
    // A child that is not a state node still counts towards the position, which makes the widget
    // under test the third child.
    widgets.add(group, group_node_create(nullptr, allocator))->header.id = 8;
    for (const EventCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rows << " rows at row " << c.row << ", request " << std::hex << c.request);
        StateNode *widget = widgets.add_state(group, 0, c.rows, c.row);
        ASSERT_EQ(group_node_child_count(group), 3u);
        widget->header.id = 9;
        EXPECT_STATUS(widget_set_state(handle(), widgets.table(), 0, 9, c.request), STATUS_OK);
        EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), c.posted);
        EXPECT_EQ(state_node_current_row(widget), c.row);
        // The queue must be emptied and the group cut back to its two fillers, or the next case
        // would see old events and a widget at position 4.
        ASSERT_STATUS(layer_node_queue_clear(scene.layer(0), EVENT_QUEUE_CONTENT), STATUS_OK);
        ASSERT_STATUS(group_node_set_child_count(group, 2), STATUS_OK);
    }

    // A stopped engine posts nothing for its current page.
    widgets.add_state(group, 9, 5, 0);
    ASSERT_STATUS(engine_stop(handle()), STATUS_OK);
    EXPECT_STATUS(widget_set_state(handle(), widgets.table(), 0, 9, WIDGET_REQ_FOCUS), STATUS_OK);
    EXPECT_TRUE(scene.queued(0, EVENT_QUEUE_CONTENT).empty());
}

// A failed post ends the request; the events posted before it stay.
TEST_F(WidgetState, AFailedPostEndsTheRequest) {
    ASSERT_STATUS(engine_start(handle()), STATUS_OK);
    // The widget is the group's first child, so its events end in 1.
    widgets.add_state(widgets.add_group(1), 9, 8, 0);
    // One free slot in the queue: the second post must grow it.
    LayerNode *layer = scene.layer(0);
    ASSERT_STATUS(layer_node_set_queue_length(layer, EVENT_QUEUE_CONTENT, 15), STATUS_OK);
    // The room is taken from the capacity actually allocated, so the test does not depend on how
    // the queue rounds its growth.
    const uint16_t room = layer->queue_capacity[EVENT_QUEUE_CONTENT] - 1u;
    ASSERT_STATUS(layer_node_set_queue_length(layer, EVENT_QUEUE_CONTENT, room), STATUS_OK);
    // Known values in the filled part let the whole queue be compared below.
    std::fill_n(layer_node_queue(layer, EVENT_QUEUE_CONTENT), room, 0u);
    // Set only once the queue is prepared, so the allocation that fails is the one made while the
    // request grows the queue.
    allocator.fail_at(1);
    EXPECT_STATUS(widget_set_state(handle(), widgets.table(), 0, 9, 0x23), STATUS_NO_MEMORY);
    allocator.fail_never();
    Events expected(room, 0);
    // Request 0x23 asks for three events; the first takes the free slot, the second fails and the
    // third is never tried.
    expected.push_back(0x07003001u);
    EXPECT_EQ(scene.queued(0, EVENT_QUEUE_CONTENT), expected);
}

// The two widgets with id 5 encode different flags, 0x03 for row 2 of 5 and 0x02 for row 1 of 6,
// so the result tells which one was found. Id 6 exists only in the second group with the same key,
// which the lookup must not reach.
TEST_F(WidgetState, TheLookupTakesTheFirstKeyedGroupAndItsFirstStateNode) {
    GroupNode *first = widgets.add_group(2);
    widgets.add(first, group_node_create(nullptr, allocator))->header.id = 5;
    widgets.add_state(first, 5, 5, 2);
    widgets.add_state(first, 5, 6, 1);
    GroupNode *second = widgets.add_group(2);
    widgets.add_state(second, 6, 5, 1);
    uint32_t flags = 0xDEAD;
    EXPECT_STATUS(widget_get_state(widgets.table(), 1, 5, &flags), STATUS_OK);
    EXPECT_EQ(flags, 0x03u) << "the group child of another type is passed over";
    EXPECT_STATUS(widget_get_state(widgets.table(), 1, 6, &flags), STATUS_NOT_FOUND) << "only the first group counts";
    EXPECT_STATUS(widget_get_state(widgets.table(), 4, 5, &flags), STATUS_NOT_FOUND) << "no group for the page";
    EXPECT_STATUS(widget_get_state(widgets.table(), -1, 5, &flags), STATUS_NOT_FOUND) << "no page";
    EXPECT_EQ(flags, 0x03u) << "left alone by the failures";
    EXPECT_STATUS(widget_get_state(nullptr, 1, 5, &flags), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(widget_get_state(widgets.table(), 1, 5, nullptr), STATUS_BAD_ARGUMENT);

    EXPECT_STATUS(widget_set_state(handle(), widgets.table(), 1, 7, WIDGET_REQ_FOCUS), STATUS_NOT_FOUND);
    EXPECT_STATUS(widget_set_state(handle(), nullptr, 1, 5, WIDGET_REQ_FOCUS), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(widget_set_state(nullptr, widgets.table(), 1, 5, WIDGET_REQ_FOCUS), STATUS_BAD_ARGUMENT);
    // A valid handle that holds no engine is refused just like a null handle.
    EngineInstance *empty = nullptr;
    EXPECT_STATUS(widget_set_state(&empty, widgets.table(), 1, 5, WIDGET_REQ_FOCUS), STATUS_BAD_ARGUMENT);
}

}  // namespace
