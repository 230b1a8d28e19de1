// Standalone pages: the copy of a part, its rectangle, a teardown that
// releases everything once, creation failures that leave nothing behind,
// and renders that put the content root back whatever the step did.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime.h"
#include "support/engine_fixture.h"
#include "support/name_blocks.h"
#include "support/oom_sweep.h"
#include "support/play_scene.h"
#include "support/render_rig.h"
#include "support/status_names.h"

namespace {

using testkit::PlayScene;
using testkit::TrackingAllocator;

// Equality covers child, time and flags, so whole tables of cells can be compared with one
// EXPECT_EQ on Rows.
struct Cell {
    uint32_t child;
    uint32_t time;
    int flags;
    bool operator==(const Cell &o) const { return child == o.child && time == o.time && flags == o.flags; }
};
using Rows = std::vector<std::vector<Cell>>;

// Reads the table through the state node accessors and returns it by value. A result taken before
// a step therefore keeps the old numbers, and can be compared after the node has changed.
Rows rows_of(StateNode *part) {
    Rows rows(state_node_row_count(part));
    for (uint32_t r = 0; r < rows.size(); ++r) {
        for (uint32_t c = 0; c < state_node_cell_count(part, r); ++c) {
            rows[r].push_back({state_node_cell_child(part, r, c), state_node_cell_time(part, r, c),
                               state_node_cell_flags(part, r, c)});
        }
    }
    return rows;
}

// Lists the origin first, then position and size. The kind and hit width are not in the list, so
// tests that care about them check them separately.
std::vector<int32_t> box_of(const PartRect &r) {
    return {r.origin_x, r.origin_y, r.x, r.y, r.width, r.height};
}

class StandalonePages : public testing::Test {
protected:
    // The source: a part of page 1 with three timelines, each showing the
    // page's element, in two rows of three cells with their own times and
    // flags, current row 1.
    void SetUp() override {
        // The height of 400 differs from the 320 that the copy's rectangle is expected to have
        // without a display, so a rectangle simply taken over from the part would fail.
        source = scene.content.add_part(scene.item(1), testkit::spec_rect(0, 0, 0, 0, 240, 400, 0), 77);
        ElementNode *element = scene.content.element(ELEM_KIND_IMAGE, testkit::Attr().at(4, 6).bytes());
        for (int t = 0; t < 3; ++t) {
            TimelineNode *timeline = scene.content.add_timeline(source);
            scene.content.add_key(timeline, 0, RT_NODE(element));
            scene.content.add_key(timeline, 100, RT_NODE(element));
        }
        scene.content.set_row(source, 0, {0, 1, 2});
        // Row 1 names the same timelines in reverse, so a copy that confused the two rows would
        // not compare equal.
        scene.content.set_row(source, 1, {2, 1, 0});
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t c = 0; c < 3; ++c) {
                // Gives row 0 the times 1, 2, 3 and row 1 the times 11, 12, 13. No two cells match
                // and none is 0, so a swapped cell or a reset to 0 shows.
                state_node_set_cell_time(source, r, c, 10 * r + c + 1);
                // The middle column is paused, which lets a render test see a paused and a running
                // cell side by side in the same row.
                state_node_set_cell_flags(source, r, c, c == 1 ? CELL_PAUSED : 0);
            }
        }
        // The render tests rely on this: the cells they expect to move are those of row 1.
        ASSERT_STATUS(state_node_set_current_row(source, 1), STATUS_OK);
    }

    // A snapshot of the timelines' reference counts in child order, taken before a creation and
    // compared after the teardown or failure.
    std::vector<uint32_t> timeline_refs() const {
        std::vector<uint32_t> refs;
        for (uint32_t i = 0; i < state_node_child_count(source); ++i) {
            refs.push_back(state_node_child(source, i)->refs);
        }
        return refs;
    }

    // Reads the rectangle back through the page's item, not from a stored field. The check is an
    // EXPECT because a fatal assertion cannot return from a function with a result. The slot must
    // hold a page.
    PartRect rect_of(StandalonePageSlot slot) {
        PartRect rect{};
        EXPECT_STATUS(item_node_read_rect(&(*slot)->item, 0, &rect), STATUS_OK);
        return rect;
    }

    EngineHandle handle() { return scene.handle(); }

    // Must stay declared before the scene: members are destroyed in reverse order, and the scene
    // is built on this allocator.
    TrackingAllocator allocator;
    PlayScene scene{allocator, 2};
    StateNode *source = nullptr;
};

TEST_F(StandalonePages, TheCopySharesTheTimelinesAndKeepsItsOwnCells) {
    const std::vector<uint32_t> refs = timeline_refs();
    const uint32_t source_refs = source->header.refs;
    // The scene already owns blocks here, so the teardown is measured against this count and not
    // against zero.
    const size_t live = allocator.live_blocks();

    // With no slot given, the call supplies one itself, and the page remembers it in its holder
    // field.
    StandalonePageSlot slot = standalone_page_create(handle(), nullptr, nullptr, source);
    ASSERT_NE(slot, nullptr);
    StandalonePage *page = *slot;
    EXPECT_EQ(rows_of(&page->state), rows_of(source));
    EXPECT_EQ(state_node_current_row(&page->state), 1);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state_node_child(&page->state, i), state_node_child(source, i));
        // One more reference per timeline, although two rows of cells name it.
        EXPECT_EQ(state_node_child(source, i)->refs, refs[i] + 1);
    }
    // The page also holds the source part itself, through its part field, until it is destroyed.
    EXPECT_EQ(source->header.refs, source_refs + 1);
    EXPECT_EQ(page->part, source);
    EXPECT_EQ(page->holder, static_cast<void *>(slot));
    // The page, layer, item and state nodes are members of the one StandalonePage struct, linked
    // from page down to state. Their lifetime is that of the struct.
    EXPECT_EQ(page_node_child(&page->page, 0), RT_NODE(&page->layer));
    EXPECT_EQ(layer_node_child(&page->layer, 0), RT_NODE(&page->item));
    EXPECT_EQ(item_node_part(&page->item, 0), RT_NODE(&page->state));
    // No page values and no display.
    EXPECT_EQ(box_of(rect_of(slot)), (std::vector<int32_t>{0, 0, 0, 0, 240, 320}));
    EXPECT_EQ(rect_of(slot).kind, PART_SPEC_RECT);

    // Playing the copy leaves the source's cells alone.
    state_node_set_cell_time(&page->state, 0, 0, 999);
    // Still the value from the setup: 10 * 0 + 0 + 1.
    EXPECT_EQ(state_node_cell_time(source, 0, 0), 1u);

    standalone_page_destroy(handle(), slot);
    EXPECT_EQ(timeline_refs(), refs);
    EXPECT_EQ(source->header.refs, source_refs);
    EXPECT_EQ(allocator.live_blocks(), live);
    EXPECT_TRUE(allocator.misuse().empty());
}

TEST_F(StandalonePages, ACallersSlotIsUsedAndEmptiedButNotFreed) {
    const size_t live = allocator.live_blocks();
    // A second allocator separates the page's blocks from the scene's, so its count can be
    // expected to reach exactly zero.
    TrackingAllocator own;
    StandalonePage *cell = nullptr;
    ASSERT_EQ(standalone_page_create(handle(), own, &cell, source), &cell);
    ASSERT_NE(cell, nullptr);
    // A null holder distinguishes a caller's slot from one the creation supplied, where the field
    // points at the slot.
    EXPECT_EQ(cell->holder, nullptr);
    EXPECT_EQ(cell->allocator, static_cast<Allocator *>(own));
    EXPECT_EQ(allocator.live_blocks(), live) << "everything comes from the given allocator";
    standalone_page_destroy(handle(), &cell);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(own.live_blocks(), 0u);
    // The first destroy set the cell to null, so a repeated call has to accept an empty slot.
    standalone_page_destroy(handle(), &cell);  // nothing left to destroy

    // A missing handle or source part makes the creation return null, even with a valid allocator
    // and slot.
    EXPECT_EQ(standalone_page_create(nullptr, own, &cell, source), nullptr);
    EXPECT_EQ(standalone_page_create(handle(), own, &cell, nullptr), nullptr);
    standalone_page_destroy(nullptr, &cell);
    standalone_page_destroy(handle(), nullptr);
}

TEST_F(StandalonePages, CreationFailuresLeaveNothingBehind) {
    const std::vector<uint32_t> refs = timeline_refs();
    const uint32_t source_refs = source->header.refs;
    // Both ways of getting a slot are swept, since they differ in what a failed creation must do
    // with the caller's pointer.
    for (bool own_slot : {false, true}) {
        SCOPED_TRACE(own_slot ? "caller's slot" : "allocated slot");
        testkit::oom_sweep([&](TrackingAllocator &a) {
            // The cell's own address serves as a value that is certainly not null.
            StandalonePage *cell = reinterpret_cast<StandalonePage *>(&cell);  // garbage the call must clear
            StandalonePageSlot slot = standalone_page_create(handle(), a, own_slot ? &cell : nullptr, source);
            if (a.failures_injected() != 0) {
                EXPECT_EQ(slot, nullptr);
                // Covers both cases at once: a caller's slot must have been cleared by the failed
                // call, while a cell that was never passed in must still hold its garbage.
                EXPECT_EQ(cell == nullptr, own_slot);
                EXPECT_EQ(a.live_blocks(), 0u);
                EXPECT_EQ(timeline_refs(), refs);
                EXPECT_EQ(source->header.refs, source_refs);
            } else {
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(rows_of(&(*slot)->state), rows_of(source));
                // The successful run has to give its page back too, or its references would remain
                // on the source and upset the counts compared in other runs.
                standalone_page_destroy(handle(), slot);
            }
        });
    }
}

TEST_F(StandalonePages, TheRectangleComesFromPageValuesElseTheDisplay) {
    // One 16-bit value per pixel, 80 lines with a stride of 100. The buffer has to outlive its use
    // as the render target.
    std::vector<uint16_t> pixels(100 * 80);
    engine_set_render_target(handle(), PF_RGB565, 100, 80, 100, pixels.data());
    engine_set_clip(handle(), 5, 6, 70, 50);
    engine_set_origin(handle(), -3, -4);
    StandalonePageSlot slot = standalone_page_create(handle(), nullptr, nullptr, source);
    ASSERT_NE(slot, nullptr);
    // With no page values the box joins the engine's origin (-3, -4) to its clip (5, 6, 70, 50),
    // not to the full 100 by 80 target.
    EXPECT_EQ(box_of(rect_of(slot)), (std::vector<int32_t>{-3, -4, 5, 6, 70, 50}));
    standalone_page_destroy(handle(), slot);

    // Values 1-8: origin x, origin y, width, height, top, right, left, bottom.
    // A block of seven values falls back to the display.
    scene.instance()->table_5 = testkit::make_table(
        allocator, testkit::value_table_shape({testkit::page_value_block({11, 12, 300, 200, 20, 150, 30, 90}),
                                               testkit::page_value_block({1, 2, 3, 4, 5, 6, 7})}));
    slot = standalone_page_create(handle(), nullptr, nullptr, source);
    ASSERT_NE(slot, nullptr);
    // The position is left 30 and top 20. The size comes from the edges: 150 - 30 = 120 wide and
    // 90 - 20 = 70 high. The width 300 and height 200 in the block do not enter this box.
    EXPECT_EQ(box_of(rect_of(slot)), (std::vector<int32_t>{11, 12, 30, 20, 120, 70}));

    PartRect rect{};
    // This kind is chosen so that the hit width has to survive the trip as well.
    rect.kind = PART_SPEC_RECT_HIT;
    rect.x = 7;
    rect.width = 9;
    rect.height = 8;
    rect.hit_width = 3;
    ASSERT_STATUS(standalone_page_set_rect(handle(), slot, &rect), STATUS_OK);
    // The new rectangle replaces the old one as a whole: the fields left at zero here overwrite
    // the earlier origin (11, 12) and y of 20.
    EXPECT_EQ(box_of(rect_of(slot)), (std::vector<int32_t>{0, 0, 7, 0, 9, 8}));
    EXPECT_EQ(rect_of(slot).hit_width, 3);
    EXPECT_STATUS(standalone_page_set_rect(handle(), slot, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(standalone_page_set_rect(nullptr, slot, &rect), STATUS_BAD_ARGUMENT);
    standalone_page_destroy(handle(), slot);

    // Page 1 has the block of seven values, so the new copy gets the display's box again. The
    // values are looked up for the page that is current at creation.
    ASSERT_STATUS(engine_set_page(handle(), 1), STATUS_OK);
    slot = standalone_page_create(handle(), nullptr, nullptr, source);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(box_of(rect_of(slot)), (std::vector<int32_t>{-3, -4, 5, 6, 70, 50}));
    standalone_page_destroy(handle(), slot);
    // Detaches the target before the pixel vector goes out of scope at the end of this test,
    // because the engine itself lives on until the fixture is destroyed.
    engine_clear_render_target(handle());
}

class StandaloneRender : public StandalonePages {
protected:
    void SetUp() override {
        StandalonePages::SetUp();
        slot = standalone_page_create(handle(), nullptr, nullptr, source);
        ASSERT_NE(slot, nullptr);
        ASSERT_STATUS(engine_start(handle()), STATUS_OK);
        // Drops what starting the engine recorded, so that a walk found later comes from the
        // render under test.
        scene.journal.clear();
    }
    // Runs before the fixture's members are destroyed, so the scene and source are still there. It
    // also runs when the setup failed, and a null slot is accepted.
    void TearDown() override { standalone_page_destroy(handle(), slot); }

    // Looks for an entry with both this player and this page as arguments, so entering an ordinary
    // page does not count. A negative index means no such entry.
    bool walked(PageNode *page) {
        return scene.journal.find("FrameHandler.enter_page",
                                  {reinterpret_cast<rt_word>(scene.player()), reinterpret_cast<rt_word>(page)}) >= 0;
    }
    // Checks both children of the root, so a page restored to the wrong position fails as well. A
    // reference the root kept on the standalone page would show as a count of 2.
    void expect_root_restored() {
        EXPECT_EQ(root_node_child(scene.player()->root, 0), RT_NODE(scene.page(0)));
        EXPECT_EQ(root_node_child(scene.player()->root, 1), RT_NODE(scene.page(1)));
        EXPECT_EQ((*slot)->page.header.refs, 1u) << "only the page's own reference is left";
    }

    StandalonePageSlot slot = nullptr;
};

TEST_F(StandaloneRender, EachTimeArgumentRunsItsStepAndThePageGoesBack) {
    const Rows source_rows = rows_of(source);
    StateNode *copy = &(*slot)->state;
    ASSERT_STATUS(engine_render_standalone_page(handle(), slot, 0), STATUS_OK);
    EXPECT_TRUE(walked(&(*slot)->page));
    // The render leaves drawing deferred when it returns; the flag is not cleared along with the
    // restored root.
    EXPECT_NE(scene.player()->flags & PLAYER_DEFER_DRAW, 0u);
    EXPECT_EQ(rows_of(copy), source_rows) << "time 0 neither seeks nor advances";
    expect_root_restored();

    ASSERT_STATUS(engine_render_standalone_page(handle(), slot, 5), STATUS_OK);
    // The first cell of row 1 goes from 11 to 16, while the paused one beside it keeps its 12.
    EXPECT_EQ(state_node_cell_time(copy, 1, 0), source_rows[1][0].time + 5);
    EXPECT_EQ(state_node_cell_time(copy, 1, 1), source_rows[1][1].time) << "a paused cell stays";
    EXPECT_EQ(rows_of(source), source_rows);
    expect_root_restored();

    ASSERT_STATUS(engine_render_standalone_page(handle(), slot, -1), STATUS_OK);
    // The argument -1 is not added as a step: the cell goes from 16 to 0, not to 15.
    EXPECT_EQ(state_node_cell_time(copy, 1, 0), 0u);
    EXPECT_EQ(rows_of(source), source_rows);
    expect_root_restored();
}

TEST_F(StandaloneRender, APageSwitchInTheStepStillPutsTheRootBack) {
    // The request is left pending so that it takes effect inside the render's own step. The
    // player's page is then 1 although the render began on page 0, so a restore aimed at the page
    // current afterwards would miss the child that was replaced.
    engine_request_page(handle(), 1);
    ASSERT_STATUS(engine_render_standalone_page(handle(), slot, 5), STATUS_OK);
    EXPECT_EQ(scene.player()->page, 1u);
    expect_root_restored();
}

TEST_F(StandaloneRender, AStoppedEngineListsNothingButDefers) {
    ASSERT_STATUS(engine_stop(handle()), STATUS_OK);
    // A stopped engine is no error: the call succeeds and sets the defer flag, but the page is
    // never entered.
    ASSERT_STATUS(engine_render_standalone_page(handle(), slot, 0), STATUS_OK);
    EXPECT_FALSE(walked(&(*slot)->page));
    EXPECT_NE(scene.player()->flags & PLAYER_DEFER_DRAW, 0u);
    expect_root_restored();
}

TEST_F(StandaloneRender, RefusalsLeaveTheRoot) {
    EXPECT_STATUS(engine_render_standalone_page(nullptr, slot, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_render_standalone_page(handle(), nullptr, 0), STATUS_BAD_ARGUMENT);
    // The scene has two pages, so 2 is one past the last index. The field is written directly and
    // set back to 0 before the root is checked.
    scene.player()->page = 2;  // no page slot there
    EXPECT_STATUS(engine_render_standalone_page(handle(), slot, 0), STATUS_INDEX);
    scene.player()->page = 0;
    expect_root_restored();
    // A refused render must not leave drawing deferred either.
    EXPECT_EQ(scene.player()->flags & PLAYER_DEFER_DRAW, 0u);
    // A nonzero depth stands for an engine in the middle of a call. It is set by hand and must
    // return to 0, or the calls that follow would meet a busy engine.
    scene.instance()->busy_depth = 1;
    EXPECT_STATUS(engine_render_standalone_page(handle(), slot, 0), STATUS_BAD_ARGUMENT);
    scene.instance()->busy_depth = 0;
    RootNode *root = scene.player()->root;
    // Keeps the root alive while the player has none. The release at the end balances this once
    // the player has it back.
    node_addref(RT_NODE(root));
    ASSERT_STATUS(player_set_root(scene.player(), nullptr), STATUS_OK);
    // Handle and slot are valid here, so the absent root is reported as bad data and not as a bad
    // argument.
    EXPECT_STATUS(engine_render_standalone_page(handle(), slot, 0), STATUS_BAD_DATA);
    ASSERT_STATUS(player_set_root(scene.player(), root), STATUS_OK);
    node_release(RT_NODE(root));
}

}  // namespace

namespace {

// In RGB565 red fills the top five bits and blue the lowest five. Both differ from the 0 that the
// tests clear the display to.
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kBlue = 0x001F;

// Real drawing: page 0 shows a red square centred on (0, 0), page 1 a part
// showing a blue one centred on (10, 8); page 0 is current and play runs.
class StandaloneDraw : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ElementNode *red = square(0, 0, kRed);
        ElementNode *blue = square(10, 8, kBlue);
        page0 = content.add_page();
        StateNode *first =
            content.add_part(content.add_item(content.add_layer(page0)), testkit::spec_rect(0, 0, 0, 0, 32, 24, 0));
        content.show(first, red);
        // This part sits on the second page, so its blue square can reach the display from page 0
        // only through a standalone copy.
        part = content.add_part(content.add_item(content.add_layer(content.add_page())),
                                testkit::spec_rect(0, 0, 0, 0, 32, 24, 0));
        content.show(part, blue);
        display.install(instance());
        TableNode *elements = testkit::element_table(allocator, {{red}, {blue}});
        testkit::play_content(handle(), content.root(), 0, elements);
        // Gives up the reference held here once playback has been set up with the table.
        node_release(RT_NODE(elements));
    }

    // Builds a 4 by 4 image, hence 16 pixels of one colour, and an element that places its centre
    // at (x, y).
    ElementNode *square(int32_t x, int32_t y, uint16_t colour) {
        ResourceNode *image = content.raw_image(4, 4, std::vector<uint16_t>(16, colour));
        return content.element(ELEM_KIND_IMAGE, testkit::Attr().at(x, y).bytes(), {image});
    }

    testkit::ContentBuilder content{allocator};
    testkit::Display display{32, 24};
    PageNode *page0 = nullptr;
    StateNode *part = nullptr;
};

TEST_F(StandaloneDraw, TheFlushDrawsThePartAndThePageComesBack) {
    StandalonePageSlot slot = standalone_page_create(handle(), nullptr, nullptr, part);
    ASSERT_NE(slot, nullptr);
    for (int32_t time : {0, 5, -1}) {
        SCOPED_TRACE(::testing::Message() << "time " << time);
        // Wipes the previous pass, whose blue pixels would otherwise satisfy the checks below.
        std::fill(display.pixels.begin(), display.pixels.end(), uint16_t{0});
        ASSERT_STATUS(engine_render_standalone_page(handle(), slot, time), STATUS_OK);
        EXPECT_EQ(display.at(11, 9), 0) << "the list waits for the flush";
        ASSERT_STATUS(engine_flush_draw(handle()), STATUS_OK);
        // Centred on (10, 8), the 4 by 4 square covers x 8 to 11 and y 6 to 9. The three points
        // are its first corner, its last corner and the pixel just outside.
        EXPECT_EQ(display.at(8, 6), kBlue);
        EXPECT_EQ(display.at(11, 9), kBlue);
        EXPECT_EQ(display.at(12, 10), 0);
        // The red square reaches from -2 to 1 on both axes, so (1, 1) would be red if page 0 had
        // been drawn.
        EXPECT_EQ(display.at(1, 1), 0) << "the current page is not drawn";
        // The flush ends the deferral that the render began, so the next frame can draw normally.
        EXPECT_EQ(player()->flags & PLAYER_DEFER_DRAW, 0u);
        EXPECT_EQ(root_node_child(content.root(), 0), RT_NODE(page0));
    }
    // The next ordinary frame shows the page again.
    std::fill(display.pixels.begin(), display.pixels.end(), uint16_t{0});
    // The standalone page still exists during this frame, so the absence of blue shows that it is
    // no longer reached from the root.
    ASSERT_STATUS(engine_idle(handle()), STATUS_OK);
    EXPECT_EQ(display.at(1, 1), kRed);
    EXPECT_EQ(display.at(11, 9), 0);
    standalone_page_destroy(handle(), slot);
}

}  // namespace
