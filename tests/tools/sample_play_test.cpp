// The sample package played on a player: entering a page asks for its
// first widget's focus, the content's rules move rows with the focus and
// with SELECT, and the animations tween and loop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime.h"
#include "sample_fixture.h"
#include "support/frame_handler_double.h"
#include "support/journal.h"
#include "support/status_names.h"

namespace {

namespace sample = host::sample;
using sampletest::kWidgetFocus;
using sampletest::kWidgetUnfocus;
using sampletest::widget_number;

class SamplePlay : public sampletest::SamplePackage {
protected:
    testkit::Journal journal;
    // Members are built in the order they are declared. The handler takes the journal and the
    // player pointer comes from the harness, so those must stay above their users.
    testkit::RecordingFrameHandler handler{journal};
    testkit::PlayerHarness harness{allocator};
    PlayerRec *player = harness.player();

    void SetUp() override {
        SamplePackage::SetUp();
        // Stops here when the package did not load, since root would be null in the calls below.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(harness.ok());
        ASSERT_STATUS(player_set_root(player, root), STATUS_OK);
        ASSERT_STATUS(player_set_frame_handler(player, handler.record()), STATUS_OK);
    }

    // Makes page p current and seeks it to its start, as a page switch does.
    void enter(size_t p) {
        ASSERT_STATUS(player_set_page(player, static_cast<int32_t>(p)), STATUS_OK);
        // The seek puts the page back at time 0, so a test can enter a page again and start from
        // the same point.
        ASSERT_STATUS(player_seek(player, 0, 1), STATUS_OK);
    }

    // Returns a copy, so the result can be compared after later processing has changed the queue
    // itself.
    std::vector<EventId> queued(size_t p, uint32_t q) {
        LayerNode *first = layer(p, 0);
        const EventId *events = layer_node_queue(first, q);
        return std::vector<EventId>(events, events + layer_node_queue_length(first, q));
    }

    // What the engine's focus operation queues, then the step's processing.
    void focus(size_t p, uint32_t n) {
        // The unfocus event goes in first, so the old widget leaves its focused row before the new
        // one enters its own. The widget number is put in the low bits: the first widget has
        // number 2, which gives 0x01100002.
        ASSERT_STATUS(layer_node_queue_push(layer(p, 0), kWidgetUnfocus), STATUS_OK);
        ASSERT_STATUS(layer_node_queue_push(layer(p, 0), kWidgetFocus | n), STATUS_OK);
        ASSERT_STATUS(event_process_queue(player, 0), STATUS_OK);
    }

    // The key press the listener posts for SELECT, then the step's queues.
    void select() {
        // A key press needs both queues, where focus() gets by with queue 0 alone. The order 1,
        // then 0 lets anything that the key's rules add to queue 0 be handled in the same call.
        ASSERT_STATUS(event_post(player, EVENT_KEY_PRESS | sample::kSelectKey), STATUS_OK);
        ASSERT_STATUS(event_process_queue(player, 1), STATUS_OK);
        ASSERT_STATUS(event_process_queue(player, 0), STATUS_OK);
    }

    std::vector<int> widget_rows(size_t p) {
        std::vector<int> rows;
        for (size_t i = 0; i < sample::pages()[p].widgets.size(); ++i) {
            rows.push_back(state_node_current_row(part(p, static_cast<uint32_t>(i + 1))));
        }
        return rows;
    }
};

TEST_F(SamplePlay, EnteringAPageAsksToFocusItsFirstWidget) {
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        SCOPED_TRACE(p);
        enter(p);
        const std::vector<EventId> navigation = queued(p, EVENT_QUEUE_NAVIGATION);
        // The whole queue is compared, so a second event would fail too. The request carries the
        // part id, not the widget number that focus() takes.
        EXPECT_EQ(navigation, std::vector<EventId>{EVENT_REQUEST_FOCUS | sample::pages()[p].initial_focus});
        EXPECT_EQ(sample::pages()[p].initial_focus, sample::pages()[p].widgets[0].id);
    }
}

TEST_F(SamplePlay, SelectTogglesTheFocusedCheckboxOnly) {
    enter(0);
    using Rows = std::vector<int>;
    // The steps form one sequence on the same page, and each starts from the rows the last one
    // left. Rows read as follows: 0 is plain, 1 focused, 3 checked, 4 checked and focused. Select
    // switches the focused checkbox between 1 and 4, and losing the focus takes 4 to 3 and 1 to 0.
    struct Step {
        const char *what;
        uint32_t focus;  // widget number to focus first, 0 for none
        bool select;
        Rows rows;  // rows of the five widgets of the first page afterwards
    } steps[] = {
        {"focus A", widget_number(0), false, {1, 0, 0, 0, 0}},
        {"select checks A", 0, true, {4, 0, 0, 0, 0}},
        {"focus moves to B, A stays checked", widget_number(1), false, {3, 1, 0, 0, 0}},
        {"select checks B", 0, true, {3, 4, 0, 0, 0}},
        {"select again unchecks B", 0, true, {3, 1, 0, 0, 0}},
        {"back on A, checked and focused", widget_number(0), false, {4, 0, 0, 0, 0}},
        {"the page button is no checkbox", widget_number(4), true, {3, 0, 0, 0, 1}},
    };
    // The row lists above have five entries, so a changed layout stops here with a clear message.
    ASSERT_EQ(sample::pages()[0].widgets.size(), 5u);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.focus != 0) {
            focus(0, s.focus);
            EXPECT_EQ(item_node_state(first_item(0)), static_cast<int32_t>(s.focus)) << "the item keeps the focus";
        }
        if (s.select) {
            select();
        }
        EXPECT_EQ(widget_rows(0), s.rows);
    }
}

TEST_F(SamplePlay, SelectOnAPageButtonGoesThereAndEverySelectRunsTheKeyHandler) {
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        enter(p);
        const std::vector<sample::Widget> &widgets = sample::pages()[p].widgets;
        for (size_t i = 0; i < widgets.size(); ++i) {
            SCOPED_TRACE(widgets[i].name);
            focus(p, widget_number(i));
            // Entering the page left a focus request in this queue. It is cleared so that what
            // remains after the select comes from the select alone.
            ASSERT_STATUS(event_clear_queue(player, EVENT_QUEUE_NAVIGATION), STATUS_OK);
            select();
            std::vector<EventId> expected;
            if (widgets[i].action == sample::WidgetAction::GoToPage) {
                // A page button adds its jump ahead of the key handler event, and the comparison
                // below checks that order. The jump is just queued, so page p stays current for
                // the next widget.
                expected.push_back(EVENT_NAV_GO | static_cast<uint32_t>(widgets[i].target_page));
            }
            expected.push_back(EVENT_RUN_KEY_HANDLER | sample::kSelectKey);
            EXPECT_EQ(queued(p, EVENT_QUEUE_NAVIGATION), expected);
        }
    }
}

TEST_F(SamplePlay, TheAnimationsTweenAndLoop) {
    // The ball goes from 16 to 440 in half a period and back in the other half. An eighth of a
    // period is a quarter of one way: 16 + 106 = 122 going out and 440 - 106 = 334 coming back.
    // The cases one period later expect the same values, which shows the loop.
    struct Case {
        const char *what;
        size_t page;
        int32_t time;
        int32_t x;         // the ball's, or -1
        uint32_t colour2;  // the bar's, or 0
    } cases[] = {
        {"a quarter of the way out", 0, sample::kBallPeriod / 8, 16 + (440 - 16) / 4, 0},
        {"a quarter of the way back", 0, sample::kBallPeriod / 2 + sample::kBallPeriod / 8, 440 - (440 - 16) / 4, 0},
        {"one loop later, the same", 0, sample::kBallPeriod + sample::kBallPeriod / 8, 16 + (440 - 16) / 4, 0},
        {"the bar half faded in", 1, sample::kPulsePeriod / 4, -1, 0x974A3B6B},
        {"and after a loop", 1, sample::kPulsePeriod + sample::kPulsePeriod / 4, -1, 0x974A3B6B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Entering again resets the time to 0, so each case's time counts from the page's start
        // and not from the case before.
        enter(c.page);
        // Drops what was recorded while entering, which could include the animated element at its
        // starting position.
        handler.drawn.clear();
        ASSERT_STATUS(player_advance(player, c.time), STATUS_OK);
        const testkit::RecordingFrameHandler::Drawn *moving = nullptr;
        for (const auto &d : handler.drawn) {
            if (d.id == sample::kPartAnimation) {
                EXPECT_EQ(moving, nullptr) << "one animated element";
                // The pointer refers into handler.drawn, so nothing may be drawn before the checks
                // below have used it.
                moving = &d;
            }
        }
        ASSERT_NE(moving, nullptr);
        // An x of -1 marks a case for the bar, where the tweened colour is compared and the
        // position is not.
        if (c.x >= 0) {
            EXPECT_EQ(moving->attr.x, c.x);
            EXPECT_EQ(moving->kind, ELEM_KIND_IMAGE);
        } else {
            EXPECT_EQ(moving->attr.colour2, c.colour2);
        }
    }
}

}  // namespace
