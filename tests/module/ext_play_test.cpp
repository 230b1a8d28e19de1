// The module while content plays, driven as a host drives it: pad input on
// the dialog, then pre-step, the host's engine step and post-step. What the
// module does shows in the content's variables, the pointer parts, the
// debugger output and the host window's key messages.
#include <cstdio>

#include "ext_host.h"
#include "support/name_blocks.h"
#include "support/status_names.h"

namespace {

using padtest::kScreenH;
using padtest::kScreenW;
using padtest::var;
using testkit::spec_rect;
using testkit::spec_rect_hit;

constexpr int32_t kCentreX = kScreenW / 2;
constexpr int32_t kCentreY = kScreenH / 2;
constexpr int32_t kWidget = 20;
constexpr int32_t kArrowRight = 3541;

class ExtPlay : public exthost::ExtHost {
protected:
    // The pointer as the content sees it.
    std::pair<int32_t, int32_t> published_pointer() const {
        return {scene.script.value(var("PD_X")), scene.script.value(var("PD_Y"))};
    }
    // Moves the pad and lets the module take the motion in one step and
    // publish it in the next.
    void move_and_publish(int dx, int dy) {
        move(dx, dy);
        step();
        step();
    }
    // The snapped point of the one debug line since the last call, or
    // (-1, -1) when there was none.
    std::pair<int, int> take_snap() {
        const auto lines = w32test::debug_lines();
        std::pair<int, int> snapped{-1, -1};
        for (size_t i = seen_lines; i < lines.size(); ++i) {
            int current_x = 0;
            int current_y = 0;
            EXPECT_EQ(std::sscanf(lines[i].c_str(), "currentX=%d currentY=%d x=%d y=%d", &current_x, &current_y,
                                  &snapped.first, &snapped.second),
                      4)
                << lines[i];
        }
        EXPECT_LE(lines.size(), seen_lines + 1);
        seen_lines = lines.size();
        return snapped;
    }
    size_t seen_lines = 0;
};

TEST_F(ExtPlay, TheStartOfPlayPublishesTheScreenAndDisablesTheFocusIdEdit) {
    desc->extCreateWindow(host);
    scene.script.variables[var("PD_SUP")] = 1;
    ASSERT_EQ(desc->extAttachEngine(scene.handle(), kScreenW, kScreenH), 0);
    const HWND edit = GetDlgItem(dialog_window(), 4004);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(IsWindowEnabled(edit));
    scene.script.variables["menu.i_skip"] = 7;
    EXPECT_EQ(desc->extStartPlay(), 0);
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_EQ(scene.script.value("menu.i_vramW"), kScreenW);
    EXPECT_EQ(scene.script.value("menu.i_vramH"), kScreenH);
    EXPECT_EQ(scene.script.written("menu.i_skip"), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(scene.script.value(var("pageW")), kScreenW);  // a page without geometry
    EXPECT_EQ(scene.script.value(var("pageH")), kScreenH);
    EXPECT_EQ(desc->extStopPlay(), 0);
    EXPECT_TRUE(IsWindowEnabled(edit));

    // The first step publishes the pointer at the screen's centre, not
    // touching.
    EXPECT_EQ(step().pre, 0);
    EXPECT_EQ(published_pointer(), std::make_pair(kCentreX, kCentreY));
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 0);
}

TEST_F(ExtPlay, AHeldDoubleClickSendsSelectOnceAndAReleasedOneNothing) {
    start_play();
    ASSERT_NE(msg_key, 0u);

    // Held: sent in the first pre-step, once.
    touch(true, true);
    step();
    EXPECT_EQ(take_keys(), std::vector<std::u16string>{u"SELECT"});
    step();
    EXPECT_TRUE(take_keys().empty());
    touch(false);

    // Released before the pre-step: the release cleared the flag.
    touch(true, true);
    touch(false);
    step();
    EXPECT_TRUE(take_keys().empty());

    // A single press sends nothing.
    touch(true);
    step();
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(ExtPlay, ASelectForANullOrClosedHostWindowGoesNowhere) {
    start_play();
    const HWND closed = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(DestroyWindow(closed));
    for (HWND window : {static_cast<HWND>(nullptr), closed}) {
        desc->hostWindow = window;
        touch(true, true);
        EXPECT_EQ(step().pre, 0);
        touch(false);
    }
    EXPECT_TRUE(take_keys().empty());
    // The flag was cleared all the same: nothing is sent once the host is back.
    desc->hostWindow = host;
    step();
    EXPECT_TRUE(take_keys().empty());
}

// A host may answer the select key by closing the emulation, even twice,
// or by opening it again at once: the pre-step that sent the key then ends
// without touching the dialog it sent from, and no later step sends it again.
TEST_F(ExtPlay, AHostThatClosesTheEmulationOnSelect) {
    struct Case {
        const char *name;
        void (*react)(ExtModuleDesc *desc, HWND host);
        size_t dialogs_after;
    };
    const Case cases[] = {
        {"extDestroyWindow",
         [](ExtModuleDesc *d, HWND) {
             d->extDestroyWindow();
             d->extDestroyWindow();
         },
         0},
        {"extFinalize",
         [](ExtModuleDesc *d, HWND) {
             d->extFinalize();
             d->extFinalize();
         },
         0},
        {"extFinalize, then extCreateWindow",
         [](ExtModuleDesc *d, HWND h) {
             d->extFinalize();
             d->extCreateWindow(h);
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_play();
        on_key([this, &c] { c.react(desc, host); });
        touch(true, true);
        move(10, 5);
        EXPECT_EQ(step().pre, 0);
        EXPECT_EQ(take_keys(), std::vector<std::u16string>{u"SELECT"});
        EXPECT_EQ(module_windows().size(), c.dialogs_after);
        on_key(nullptr);
        EXPECT_EQ(step().pre, 0);
        EXPECT_TRUE(take_keys().empty());
        desc->extFinalize();
    }
}

TEST_F(ExtPlay, MotionDuringASelectWaitsForTheNextStep) {
    scene.widget(0, kWidget, 5, 1, spec_rect(0, 0, 60, 100, 40, 20, 0));
    start_play();
    touch(true, true);
    move(10, 5);
    step();
    EXPECT_EQ(take_keys(), std::vector<std::u16string>{u"SELECT"});
    EXPECT_EQ(take_snap(), std::make_pair(-1, -1));
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 0);
    // The next step takes the motion: the first of the tracking period
    // puts the pointer on the focused part.
    step();
    EXPECT_TRUE(take_keys().empty());
    EXPECT_EQ(take_snap(), std::make_pair(80, 110));
}

TEST_F(ExtPlay, TheFirstMotionSnapsToTheFocusedPartWithItsDebugLine) {
    scene.widget(0, kWidget, 5, 1, spec_rect(0, 0, 60, 100, 40, 20, 0));
    start_play();
    touch(true);
    move(10, 5);
    step();
    // The accumulated pointer (already moved, vertical motion doubled),
    // then the part's centre.
    ASSERT_EQ(w32test::debug_lines(), std::vector<std::string>{"currentX=130 currentY=210 x=80 y=110\n"});
    seen_lines = 1;
    step();
    EXPECT_EQ(published_pointer(), std::make_pair(80, 110));
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 1);
    // Later motion moves on from the snapped point.
    move_and_publish(5, 5);
    EXPECT_EQ(published_pointer(), std::make_pair(85, 120));
    EXPECT_EQ(take_snap(), std::make_pair(-1, -1));
}

TEST_F(ExtPlay, TheSnappedPointIsTheBoxCentreBoundToTheHandsetScreen) {
    struct Case {
        PartRect rect;
        std::pair<int32_t, int32_t> origin;  // the display origin
        std::pair<int, int> snapped;
    };
    auto box = [](int32_t x, int32_t y, int32_t w, int32_t h) {
        PartRect rect{};
        rect.kind = 1;
        rect.x = x;
        rect.y = y;
        rect.width = w;
        rect.height = h;
        return rect;
    };
    PartRect hit = box(0, 0, 240, 400);
    hit.kind = 3;
    hit.hit_x = 10;
    hit.hit_y = 300;
    hit.hit_width = 20;
    hit.hit_height = 30;
    const Case cases[] = {
        {box(60, 100, 40, 20), {0, 0}, {80, 110}},      {box(60, 100, 41, 21), {0, 0}, {80, 110}},  // halves round down
        {box(100, 100, 40, 40), {-20, -30}, {100, 90}},                                             // the page scrolled
        {box(-100, 0, 40, 20), {0, 0}, {0, 40}},                                   // bound at the left and top
        {box(300, 500, 10, 10), {0, 0}, {239, 359}},                               // and at the right and bottom
        {box(200, 350, 100, 100), {0, 0}, {239, 359}},  {hit, {0, 0}, {20, 315}},  // a kind-3 part by its hit box
    };
    scene.widget(0, kWidget, 5, 1, spec_rect(0, 0, 0, 0, 1, 1, 0));
    start_play();
    touch(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.snapped.first << " " << c.snapped.second);
        ASSERT_STATUS(engine_set_part_rect(scene.handle(), 1, kWidget, &c.rect), STATUS_OK);
        engine_set_origin(scene.handle(), c.origin.first, c.origin.second);
        desc->extReleaseTouch();  // a new tracking period
        move(1, 0);
        step();
        EXPECT_EQ(take_snap(), c.snapped);
    }
}

TEST_F(ExtPlay, WithoutAFocusedPartTheFirstMotionOnlyAccumulates) {
    start_play();
    touch(true);
    move_and_publish(10, 5);
    EXPECT_EQ(take_snap(), std::make_pair(-1, -1));
    EXPECT_EQ(published_pointer(), std::make_pair(kCentreX, kCentreY));
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 1);
    // Tracking is on now: the next motion moves from the accumulated point.
    move_and_publish(5, 5);
    EXPECT_EQ(published_pointer(), std::make_pair(kCentreX + 15, kCentreY + 20));
}

TEST_F(ExtPlay, MotionIsDoubledVerticallyAndKeptInsideTheMargins) {
    struct Case {
        int dx, dy;
        int32_t x, y;  // published pointer after
    };
    const Case cases[] = {
        {10, 5, 130, 210}, {200, 0, 230, 210}, {1, 0, 230, 210},    {-500, 0, 10, 210},       {0, 100, 10, 360},
        {0, -300, 10, 40}, {-1, -1, 10, 40},   {115, 80, 125, 200}, {-32768, 32767, 10, 360},
    };
    start_play();
    touch(true);
    move_and_publish(1, 0);  // starts tracking; no focused part, so nothing snaps
    move_and_publish(-1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
        move_and_publish(c.dx, c.dy);
        EXPECT_EQ(published_pointer(), std::make_pair(c.x, c.y));
    }
}

// Whatever screen size the host attaches, pad motion keeps the pointer
// inside the margins worked out for it, or at the upper bound when the
// screen is too small to have an inside; the controller holds the pointer
// it publishes within -2047 .. 2047. Edge scrolling runs on the same bounds.
TEST_F(ExtPlay, AnyScreenSizeBoundsTheMotion) {
    struct Case {
        int32_t width, height;
        int32_t x, y;  // published pointer after the motion
    };
    const Case cases[] = {
        {INT32_MIN, 400, -2047, 360},
        {INT32_MAX, 400, 2047, 360},
        {240, INT32_MIN, 230, -2047},
        {240, INT32_MAX, 230, 2047},
        {0, 0, -10, -40},
        {-240, -400, -250, -440},
        {INT32_MIN, INT32_MIN, -2047, -2047},
        {INT32_MAX, INT32_MAX, 2047, 2047},
    };
    desc->extCreateWindow(host);
    const HWND dialog = dialog_window();
    scene.script.variables[var("PD_SUP")] = 1;
    DWORD now = exthost::kStartTicks;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        w32test::set_tick_count(now);
        ASSERT_EQ(desc->extAttachEngine(scene.handle(), c.width, c.height), 0);
        ASSERT_EQ(desc->extStartPlay(), 0);
        touch(true);
        move(1, 0);  // starts tracking; no focused part, so nothing snaps
        step();
        // Far more motion than one step brings, gathered by the dialog, so
        // that the pointer's sum passes the range of int on a large screen.
        for (int i = 0; i < 40000; ++i) {
            SendMessageW(dialog, msg_touch_move, 0x7FFF7FFFu, 0);  // (32767, 32767)
        }
        step();
        w32test::set_tick_count(now + 300);
        step();  // publishes the pointer, and scrolls at the right edge it is held at
        EXPECT_EQ(published_pointer(), std::make_pair(c.x, c.y));
        step();
        EXPECT_EQ(scene.script.value(var("SCR_EX")), 1);
        touch(false);
        now += 1000;
    }
}

TEST_F(ExtPlay, NoMotionNeitherTouchesNorStartsTracking) {
    scene.widget(0, kWidget, 5, 1, spec_rect(0, 0, 60, 100, 40, 20, 0));
    start_play();
    touch(true);
    move_and_publish(0, 0);
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 0);
    EXPECT_EQ(take_snap(), std::make_pair(-1, -1));
    // The first real motion still snaps.
    move(3, 0);
    step();
    EXPECT_EQ(take_snap(), std::make_pair(80, 110));
}

TEST_F(ExtPlay, AutoScrollWaitsThreeHundredMillisecondsThenStepsEveryTwoHundred) {
    start_play();
    touch(true);
    move(200, 0);  // into the right edge zone
    // Ticks after the start of the touch at which the host steps.
    const DWORD ticks[] = {0, 299, 300, 499, 500, 600, 700, 700};
    for (DWORD t : ticks) {
        w32test::set_tick_count(exthost::kStartTicks + t);
        step();
    }
    // Each pre-step publishes the edge steps of the step before it.
    EXPECT_EQ(scene.script.written(var("SCR_EX")), (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(scene.script.written(var("SCR_EY")), (std::vector<int32_t>(8, 0)));
    // The content gave no step: the default is written, once.
    EXPECT_EQ(scene.script.written(var("SCR_DX")), std::vector<int32_t>{32});

    // A step without the touch restarts the delay.
    scene.script.writes.clear();
    touch(false);
    w32test::set_tick_count(exthost::kStartTicks + 800);
    step();
    touch(true);
    for (DWORD t : {1000u, 1099u, 1100u, 1100u}) {
        w32test::set_tick_count(exthost::kStartTicks + t);
        step();
    }
    EXPECT_EQ(scene.script.written(var("SCR_EX")), (std::vector<int32_t>{0, 0, 0, 0, 1}));
}

TEST_F(ExtPlay, TheAutoScrollTimerCountsAcrossTheWrapOfTheTickCount) {
    w32test::set_tick_count(0xFFFFFF00u);
    start_play();
    touch(true);
    move(-200, 0);  // the left edge zone
    step();
    w32test::set_tick_count(0xFFFFFF00u + 300);  // wrapped past 0
    step();
    step();
    EXPECT_EQ(scene.script.written(var("SCR_EX")), (std::vector<int32_t>{0, 0, -1}));
}

TEST_F(ExtPlay, OneAxisScrollsPerStepHorizontalFirst) {
    struct Case {
        int dx, dy;
        int32_t ex, ey;
    };
    const Case cases[] = {
        {200, 0, 1, 0},   {-200, 0, -1, 0},    {0, 200, 0, 1}, {0, -200, 0, -1},
        {200, 200, 1, 0}, {-200, -200, -1, 0}, {0, 78, 0, 1},   // y = 356: within 5 of 360
        {0, 77, 0, 0},    {105, 0, 0, 0},      {106, 0, 1, 0},  // x = 225 is not in the zone, 226 is
        {1, 0, 0, 0},
    };
    start_play();
    DWORD now = exthost::kStartTicks;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
        w32test::set_tick_count(now);
        ASSERT_EQ(desc->extStartPlay(), 0);  // the pointer back at the centre
        touch(true);
        move(c.dx, c.dy);
        step();
        w32test::set_tick_count(now + 300);
        step();
        scene.script.writes.clear();
        step();
        EXPECT_EQ(scene.script.written(var("SCR_EX")), std::vector<int32_t>{c.ex});
        EXPECT_EQ(scene.script.written(var("SCR_EY")), std::vector<int32_t>{c.ey});
        touch(false);
        now += 1000;
    }
}

TEST_F(ExtPlay, ALargePageStartsAtItsInitialScrollAndEdgeStepsMoveItWithTheirArrow) {
    ASSERT_EQ(scene.instance()->table_5, nullptr);
    // 480 x 800, its clip the whole page; the engine releases the table.
    scene.instance()->table_5 = testkit::make_table(
        allocator, testkit::value_table_shape({testkit::page_value_block({0, 0, 480, 800, 0, 480, 0, 800})}));
    scene.script.variables[var("SCR_IX")] = -100;
    scene.script.variables[var("SCR_IY")] = -1000;  // past the bottom edge
    start_play();
    EXPECT_EQ(scene.script.value(var("pageW")), 480);
    EXPECT_EQ(scene.script.value(var("pageH")), 800);
    step();
    EXPECT_EQ(scene.origin(), std::make_pair(-100, -400));
    EXPECT_EQ(scene.script.value(var("SCR_X")), -100);
    EXPECT_EQ(scene.script.value(var("SCR_Y")), -400);

    touch(true);
    move(200, 0);  // the right edge zone; the pointer itself stays at the centre
    step();
    w32test::set_tick_count(exthost::kStartTicks + 300);
    step();
    step();
    EXPECT_EQ(scene.origin(), std::make_pair(-132, -400));
    EXPECT_EQ(scene.script.value(var("SCR_X")), -132);
    // Only the arrow toward the right edge shows, at the pointer in page
    // coordinates.
    for (int32_t id : padtest::kPointerParts) {
        EXPECT_EQ(scene.rect(0, id).origin_x == -100, id != kArrowRight) << id;
    }
    const PartRect arrow = scene.rect(0, kArrowRight);
    EXPECT_EQ(std::make_pair(arrow.origin_x, arrow.origin_y), std::make_pair(kCentreX + 132, kCentreY + 400));
}

TEST_F(ExtPlay, ThePostStepPassesAFailedStepThroughAndTracksOtherwise) {
    // A widget under the pointer that is not focused: tracking moves the
    // focus there through the page's queue.
    scene.widget(0, kWidget, 5, 0, spec_rect(0, 0, 100, 180, 40, 40, 0));
    start_play();
    touch(true);
    move(1, 0);
    EXPECT_EQ(desc->extPreStep(), 0);
    EXPECT_EQ(desc->extPostStep(static_cast<int16_t>(STATUS_NO_MEMORY)), static_cast<int32_t>(STATUS_NO_MEMORY));
    EXPECT_TRUE(scene.focus_queue(0).empty());
    EXPECT_EQ(desc->extPostStep(0), 0);
    EXPECT_FALSE(scene.focus_queue(0).empty());
}

TEST_F(ExtPlay, WithoutACurrentPageThePostStepAnswersTheStatusAsItCame) {
    padtest::PadEngine idle{allocator};  // never started: no current page
    ASSERT_EQ(desc->extAttachEngine(idle.handle(), kScreenW, kScreenH), 0);
    EXPECT_EQ(desc->extPostStep(0), 0);
    EXPECT_EQ(desc->extPostStep(static_cast<int16_t>(0x8001)), -0x7FFF);
}

TEST_F(ExtPlay, APageChangeInTheHostsStepMovesThePointerToTheNewPage) {
    start_play();
    touch(true);
    move_and_publish(10, 0);
    scene.script.variables[var("PD_SUP", 1)] = 1;
    scene.script.variables[var("SCR_X", 1)] = 0;
    scene.script.writes.clear();

    EXPECT_EQ(desc->extPreStep(), 0);
    engine_request_page(scene.handle(), 1);
    const rt_status status = engine_advance(scene.handle(), 1);
    ASSERT_STATUS(status, STATUS_OK);
    ASSERT_EQ(engine_current_page(scene.handle()), 1);
    EXPECT_EQ(desc->extPostStep(static_cast<int16_t>(status)), 0);
    // The new page's size is published under its own names, and the next
    // publishing goes there too.
    EXPECT_EQ(scene.script.written(var("pageW", 1)), std::vector<int32_t>{kScreenW});
    EXPECT_EQ(scene.script.written(var("pageH", 1)), std::vector<int32_t>{kScreenH});
    step();
    EXPECT_EQ(scene.script.value(var("PD_X", 1)), kCentreX);
    EXPECT_EQ(scene.script.value(var("PD_MODE", 1)), 1);
}

TEST_F(ExtPlay, PadSupportBringsBackADisabledDialog) {
    struct Case {
        int32_t support;
        bool enabled;  // after the step
    };
    const Case cases[] = {{1, true}, {0, false}};
    start_play();
    const HWND dialog = dialog_window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.support);
        scene.script.variables[var("PD_SUP")] = c.support;
        EnableWindow(dialog, FALSE);
        ShowWindow(dialog, SW_HIDE);
        step();
        EXPECT_EQ(IsWindowEnabled(dialog) != 0, c.enabled);
        EXPECT_EQ(IsWindowVisible(dialog) != 0, c.enabled);
    }
}

TEST_F(ExtPlay, APageWithoutPadSupportGetsNoPointer) {
    start_play();
    touch(true);
    move_and_publish(10, 0);
    ASSERT_EQ(scene.script.value(var("PD_MODE")), 1);
    scene.script.variables[var("PD_SUP")] = 0;
    step();
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 0);
    for (int32_t id : padtest::kPointerParts) {
        EXPECT_EQ(scene.rect(0, id).origin_x, -100) << id;
    }
}

TEST_F(ExtPlay, PadMotionOnAPageWithoutSupportStillMovesTheFocus) {
    // Publishing forces the touch off, but the motion of the same pre-step
    // turns it on for the tracking after the step: the hover focus runs
    // while the pointer parts stay hidden.
    scene.widget(0, kWidget, 5, 0, spec_rect(0, 0, 100, 180, 40, 40, 0));
    start_play();
    scene.script.variables[var("PD_SUP")] = 0;
    touch(true);
    move(1, 0);
    step();
    EXPECT_EQ(scene.script.value(var("PD_MODE")), 0);
    EXPECT_FALSE(scene.focus_queue(0).empty());
    for (int32_t id : padtest::kPointerParts) {
        EXPECT_EQ(scene.rect(0, id).origin_x, -100) << id;
    }
}

}  // namespace
