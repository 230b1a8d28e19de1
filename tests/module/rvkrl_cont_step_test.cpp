// The controller around each step: scroll clamps and arrows, the cursor
// parts, page changes, hover focus and keeping the focused part in view.
#include "cont_fixture.h"

namespace {

using padtest::ContTest;
using padtest::kPointerParts;
using padtest::kScreenH;
using padtest::kScreenW;
using padtest::var;
using testkit::spec_rect;
using testkit::spec_rect_hit;

using Writes = std::vector<std::pair<std::string, int32_t>>;

constexpr int32_t kCentreX = kScreenW / 2;
constexpr int32_t kCentreY = kScreenH / 2;
constexpr int32_t kArrows[] = {PART_ID_ARROW_LEFT, PART_ID_ARROW_RIGHT, PART_ID_ARROW_UP, PART_ID_ARROW_DOWN};

class ContStep : public ContTest {
protected:
    // The parts of page p that are not hidden.
    std::vector<int32_t> shown(int p = 0) {
        std::vector<int32_t> ids;
        for (int32_t id : kPointerParts) {
            if (!hidden(id, p)) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

TEST_F(ContStep, EdgeStepsMoveTheOriginWithinThePageAndShowTheirArrow) {
    struct Case {
        int32_t page;   // page width (or height, for the vertical cases)
        int32_t start;  // origin before
        int32_t step;   // -1, 0 or 1 toward the trailing edge
        bool vertical;
        int32_t expected;  // origin after
        int32_t arrow;     // shown, 0 when the origin did not move
    };
    const Case cases[] = {
        {480, 0, 1, false, -50, PART_ID_ARROW_RIGHT},
        {480, -230, 1, false, -240, PART_ID_ARROW_RIGHT},  // stops at the right edge
        {480, -20, -1, false, 0, PART_ID_ARROW_LEFT},      // stops at the left edge
        {480, 0, -1, false, 0, 0},
        {240, 0, 1, false, 0, 0},                    // a page as wide as the screen never scrolls
        {200, 0, 1, false, 40, PART_ID_ARROW_LEFT},  // a narrower one sits at screen - page
        {200, 0, -1, false, 0, 0},
        {200, 40, 1, false, 40, 0},
        {800, 0, 1, true, -50, PART_ID_ARROW_DOWN},
        {800, -380, 1, true, -400, PART_ID_ARROW_DOWN},  // stops at the bottom edge
        {800, -10, -1, true, 0, PART_ID_ARROW_UP},
        {300, 0, 1, true, 100, PART_ID_ARROW_UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.start << " " << c.step << " " << c.vertical);
        cont.ResetState();
        begin();
        scene.script.variables[var("SCR_DX")] = 50;
        scene.script.variables[var("SCR_DY")] = 50;
        cont.page_w = c.vertical ? kScreenW : c.page;
        cont.page_h = c.vertical ? c.page : kScreenH;
        engine_set_origin(scene.handle(), c.vertical ? 0 : c.start, c.vertical ? c.start : 0);
        cont.SetTouchMode(1);
        cont.Scroll(c.vertical ? 0 : c.step, c.vertical ? c.step : 0);
        cont.SetTouchMode(1);  // as auto-scroll does after its step
        ASSERT_STATUS(cont.Flush(), STATUS_OK);

        const int32_t x = c.vertical ? 0 : c.expected;
        const int32_t y = c.vertical ? c.expected : 0;
        EXPECT_EQ(scene.origin(), std::make_pair(x, y));
        const bool moved = c.expected != c.start;
        EXPECT_EQ(scene.script.written(var("SCR_X")), moved ? std::vector<int32_t>{x} : std::vector<int32_t>{});
        EXPECT_EQ(scene.script.written(var("SCR_Y")), moved ? std::vector<int32_t>{y} : std::vector<int32_t>{});
        EXPECT_EQ(scene.script.written(var("SCR_EX")), std::vector<int32_t>{c.vertical ? 0 : c.step});
        EXPECT_EQ(scene.script.written(var("SCR_EY")), std::vector<int32_t>{c.vertical ? c.step : 0});
        if (moved) {
            EXPECT_EQ(shown(), std::vector<int32_t>{c.arrow});
            // At the pointer, in the coordinates of the scrolled page.
            EXPECT_EQ(at(c.arrow), std::make_pair(kCentreX - x, kCentreY - y));
        } else {
            EXPECT_EQ(shown(), std::vector<int32_t>{PART_ID_CURSOR});
        }
    }
}

TEST_F(ContStep, InitialScrollIsClampedToThePage) {
    struct Case {
        int32_t page_w;
        int32_t target;
        int32_t expected;
    };
    const Case cases[] = {
        {480, 30, 0},
        {480, -100, -100},
        {480, -240, -240},
        {480, -300, -240},
        // A narrower page: the queued target is screen - page, which the
        // publishing turns to 0, and 0 turns to screen - page.
        {200, -10, 0},
        {200, 30, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_w << " " << c.target);
        // From the content's own scroll, whatever the origin is.
        begin(-20, 0);
        cont.page_w = c.page_w;
        cont.SetInitialScroll(c.target, 0);
        ASSERT_STATUS(cont.Flush(), STATUS_OK);
        EXPECT_EQ(scene.origin().first, c.expected);
    }
}

TEST_F(ContStep, ArrowsStayAfterAnEdgeStepUntilTheTouchModeIsSetAgain) {
    begin();
    cont.page_w = 1000;
    cont.SetScrollStep(32, 32);
    cont.SetTouchMode(1);
    // SCR_DX reads 0: the default step is written and used, and not read again.
    cont.Scroll(1, 0);
    cont.Scroll(1, 0);
    EXPECT_EQ(scene.script.written(var("SCR_DX")), std::vector<int32_t>{32});
    size_t reads = 0;
    for (const std::string &name : scene.script.names) {
        reads += name == var("SCR_DX");
    }
    EXPECT_EQ(reads, 2u);  // one read, one write
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.origin().first, -64);
    EXPECT_EQ(scene.script.written(var("SCR_EX")), std::vector<int32_t>{2});
    EXPECT_EQ(shown(), std::vector<int32_t>{PART_ID_ARROW_RIGHT});
    const auto arrow = at(PART_ID_ARROW_RIGHT);

    // The pointer moves, but the parts stay as they are.
    cont.SetPointer(30, 60);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(shown(), std::vector<int32_t>{PART_ID_ARROW_RIGHT});
    EXPECT_EQ(at(PART_ID_ARROW_RIGHT), arrow);
    EXPECT_EQ(scene.script.written(var("SCR_EX")), (std::vector<int32_t>{2, 0}));

    cont.SetTouchMode(1);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(shown(), std::vector<int32_t>{PART_ID_CURSOR});
    EXPECT_EQ(at(PART_ID_CURSOR), std::make_pair(30 + 64, 60));
}

TEST_F(ContStep, WithoutTouchAnEdgeStepShowsNoArrow) {
    begin();
    cont.page_w = 1000;
    scene.script.variables[var("SCR_DX")] = 10;
    cont.Scroll(1, 0);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.origin().first, -10);
    EXPECT_TRUE(shown().empty());
}

TEST_F(ContStep, TheCursorFollowsThePointerAndTheHover) {
    struct Case {
        int32_t support;
        int32_t mode;
        bool over;       // the pointer over a widget
        int32_t cursor;  // the part shown, 0 for none
        int32_t published_mode;
    };
    const Case cases[] = {
        {1, 1, false, PART_ID_CURSOR, 1},
        {1, 1, true, PART_ID_CURSOR_HOVER, 1},
        {1, 0, false, 0, 0},
        {0, 1, false, 0, 0},  // a page without pad support gets no pointer
    };
    // On the screen at (80, 140) - (140, 180) once scrolled by (-20, -30).
    scene.widget(0, 20, 5, 0, spec_rect(0, 0, 100, 170, 60, 40, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.support << c.mode << c.over);
        cont.ResetState();
        begin(-20, -30);
        scene.script.variables[var("PD_SUP")] = c.support;
        // Whatever the content left there.
        scene.script.variables[var("PD_MODE")] = 7;
        scene.script.variables[var("PD_X")] = -1;
        scene.script.variables[var("PD_Y")] = -1;
        cont.SetTouchMode(c.mode);
        cont.SetPointer(c.over ? 100 : 60, c.over ? 160 : 70);
        if (c.over) {
            ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
        }
        ASSERT_STATUS(cont.Flush(), STATUS_OK);
        EXPECT_EQ(cont.TouchMode(), c.published_mode);
        EXPECT_EQ(scene.script.written(var("PD_MODE")), std::vector<int32_t>{c.published_mode});
        EXPECT_EQ(scene.script.written(var("PD_X")), std::vector<int32_t>{cont.PointerX()});
        EXPECT_EQ(scene.script.written(var("PD_Y")), std::vector<int32_t>{cont.PointerY()});
        EXPECT_EQ(shown(), c.cursor != 0 ? std::vector<int32_t>{c.cursor} : std::vector<int32_t>{});
        if (c.cursor != 0) {
            // Origin at the pointer in page coordinates; the box moved with it.
            const PartRect rect = scene.rect(0, c.cursor);
            EXPECT_EQ(std::make_pair(rect.origin_x, rect.origin_y),
                      std::make_pair(cont.PointerX() + 20, cont.PointerY() + 30));
            EXPECT_EQ(std::make_pair(rect.x, rect.y), std::make_pair(rect.origin_x, rect.origin_y));
            EXPECT_EQ(std::make_pair(rect.width, rect.height), std::make_pair(16, 16));
        }
        // What the content already holds is not written again.
        scene.script.writes.clear();
        ASSERT_STATUS(cont.Flush(), STATUS_OK);
        EXPECT_EQ(scene.script.writes, (Writes{{var("SCR_EX"), 0}, {var("SCR_EY"), 0}}));
    }
}

TEST_F(ContStep, HiddenPartsKeepTheirHeightAndTheirBoxOffset) {
    // A part whose box lies off its origin keeps that offset when hidden.
    PartRect placed = scene.rect(1, PART_ID_CURSOR);
    placed.origin_x = 5;
    placed.origin_y = 7;
    placed.x = 25;
    placed.y = 47;
    ASSERT_STATUS(engine_set_part_rect(scene.handle(), 2, PART_ID_CURSOR, &placed), STATUS_OK);
    ASSERT_STATUS(cont.HideAllParts(2), STATUS_OK);  // page index 1
    const PartRect rect = scene.rect(1, PART_ID_CURSOR);
    EXPECT_EQ(rect.origin_x, PART_HIDDEN_X);
    EXPECT_EQ(rect.x, PART_HIDDEN_X + 20);
    EXPECT_EQ(rect.origin_y, 7);
    EXPECT_EQ(rect.y, 47);
    EXPECT_EQ(shown(1).size(), 0u);
}

TEST_F(ContStep, HoverMovesTheFocusToWidgetsOfFiveOrEightRows) {
    struct Case {
        uint32_t rows;
        int32_t row;
        size_t queued;  // events asked of the engine
        bool over;
    };
    const Case cases[] = {
        {5, 0, 2, true},  // unfocus the old, focus the new
        {5, 1, 0, true},  // already focused
        {8, 0, 2, true},
        {6, 0, 0, false},  // not a part the pointer hovers
    };
    begin();
    int32_t id = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        // Each case's widget apart from the others.
        const int32_t left = (id - 30) * 50;
        scene.widget(0, ++id, c.rows, c.row, spec_rect(0, 0, left, 100, 40, 40, 0));
        cont.SetTouchMode(1);
        cont.SetPointer(left + 20, 120);
        const size_t before = scene.focus_queue(0).size();
        ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
        EXPECT_EQ(scene.focus_queue(0).size() - before, c.queued);
        ASSERT_STATUS(cont.Flush(), STATUS_OK);
        EXPECT_EQ(shown(), std::vector<int32_t>{c.over ? PART_ID_CURSOR_HOVER : PART_ID_CURSOR});
    }
}

TEST_F(ContStep, APageChangeHidesBothPagesPartsAndStartsFromTheNewPagesScroll) {
    begin(-5, -6);
    cont.SetTouchMode(1);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    ASSERT_EQ(shown(0), std::vector<int32_t>{PART_ID_CURSOR});
    // The new page's parts, as the content left them, shown.
    EXPECT_EQ(shown(1).size(), 6u);
    scene.script.variables[var("SCR_X", 1)] = -10;
    scene.script.variables[var("SCR_Y", 1)] = -20;
    scene.script.writes.clear();

    ASSERT_STATUS(engine_set_page(scene.handle(), 1), STATUS_OK);  // inside the host's step
    ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
    EXPECT_TRUE(shown(0).empty());
    EXPECT_TRUE(shown(1).empty());
    EXPECT_STREQ(cont.VarName(VAR_PD_SUP), "menu.pdta_PD_SUP_1");
    EXPECT_EQ(scene.origin(), std::make_pair(-10, -20));
    EXPECT_EQ(scene.script.writes, (Writes{{var("pageW", 1), kScreenW}, {var("pageH", 1), kScreenH}}));

    // The next publishing goes to the new page's variables.
    scene.script.writes.clear();
    scene.script.variables[var("PD_SUP", 1)] = 1;
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.script.written(var("PD_X", 1)), std::vector<int32_t>{kCentreX});
    EXPECT_TRUE(scene.script.written(var("PD_X", 0)).empty());
    EXPECT_EQ(shown(1), std::vector<int32_t>{PART_ID_CURSOR});
    EXPECT_EQ(at(PART_ID_CURSOR, 1), std::make_pair(kCentreX + 10, kCentreY + 20));
}

TEST_F(ContStep, APageChangeOutsideTheBracketIsSeenByTheNextTracking) {
    begin();
    ASSERT_STATUS(engine_set_page(scene.handle(), 1), STATUS_OK);
    // Flush notes the page but does not rename: it still writes page 0's names.
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.script.written(var("SCR_EX", 0)), std::vector<int32_t>{0});
    ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
    EXPECT_STREQ(cont.VarName(VAR_SCR_EX), "menu.pdta_SCR_EX_0");
}

TEST_F(ContStep, TheFocusedPartIsKeptInViewInsideTheMargins) {
    struct Case {
        int32_t x, y, w, h;  // the focused box, screen coordinates
        int32_t dx, dy;      // the origin's move
    };
    const Case cases[] = {
        {20, 100, 50, 50, 0, 0},      {-30, 100, 50, 50, 30, 0},
        {200, 100, 60, 50, -20, 0},   {10, 100, 300, 50, -10, 0},  // wider than the screen: its left edge stays in view
        {-10, 100, 300, 50, 10, 0},   {20, 10, 50, 50, 0, 30},
        {20, 330, 50, 50, 0, -20},    {20, 100, 50, 500, 0, -60},  // taller than the room: its top goes to the margin
        {230, 380, 20, 30, -10, -50},
    };
    constexpr int32_t kStart = -500;
    scene.widget(0, 20, 5, 1, spec_rect(0, 0, 0, 0, 1, 1, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
        cont.ResetState();
        begin();
        cont.page_w = 2000;
        cont.page_h = 2000;
        engine_set_origin(scene.handle(), kStart, kStart);
        PartRect box{};
        box.kind = 1;
        box.x = c.x - kStart;  // page coordinates
        box.y = c.y - kStart;
        box.width = c.w;
        box.height = c.h;
        ASSERT_STATUS(engine_set_part_rect(scene.handle(), 1, 20, &box), STATUS_OK);
        ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
        ASSERT_STATUS(cont.Flush(), STATUS_OK);
        EXPECT_EQ(scene.origin(), std::make_pair(kStart + c.dx, kStart + c.dy));
    }
}

TEST_F(ContStep, AKind3PartIsKeptInViewByItsHitBox) {
    scene.widget(0, 20, 5, 1, spec_rect_hit(0, 0, 0, 0, 240, 400, 0, 100, 380, 20, 20));
    begin();
    cont.page_h = 2000;
    ASSERT_STATUS(cont.TrackPage(), STATUS_OK);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.origin(), std::make_pair(0, -40));
}

TEST_F(ContStep, ARefusedWriteEndsThePublishingButTheEdgeStepsAreCounted) {
    begin();
    cont.page_w = 1000;
    scene.script.variables[var("SCR_DX")] = 10;
    cont.SetTouchMode(1);
    cont.Scroll(1, 0);
    scene.script.writes.clear();
    scene.script.set_answer = STATUS_NO_MEMORY;
    EXPECT_STATUS(cont.Flush(), STATUS_NO_MEMORY);
    // The origin moved before the write failed; nothing after it ran.
    EXPECT_EQ(scene.origin().first, -10);
    EXPECT_EQ(shown().size(), 6u);
    const Writes expected = {{var("SCR_X"), -10}, {var("SCR_EX"), 1}};
    EXPECT_EQ(scene.script.writes, expected);
    // The counters start again from 0.
    scene.script.set_answer = STATUS_OK;
    scene.script.writes.clear();
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(scene.script.written(var("SCR_EX")), std::vector<int32_t>{0});
}

}  // namespace
