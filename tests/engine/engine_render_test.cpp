// Render frames on an engine playing a page whose elements move by
// keyframes: what each frame marks dirty, that only those pixels change,
// and that the picture always equals a full redraw of the same frame. Then
// the clipped draw, the flush, page geometry and the extra plug-in.
#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/frame_handler_double.h"
#include "support/image_compare.h"
#include "support/name_blocks.h"
#include "support/oom_sweep_after.h"
#include "support/render_rig.h"
#include "support/status_names.h"

using testkit::Attr;
using testkit::clip_of;
using testkit::Display;
using testkit::TrackingAllocator;

namespace {

using Box = std::vector<int32_t>;
const Box kEmpty = {0, 0, 0, 0};
// These must be constant expressions: Box{0, 0, kW, kH} puts unsigned values into a list of
// int32_t, which the language allows in braces only for constants that fit.
constexpr uint32_t kW = 64, kH = 48;
// The starting colour of each display, which the background fill paints over; a pixel that still
// has it was not drawn.
constexpr uint16_t kUnpainted = 0x1234;

std::vector<uint16_t> solid(uint32_t n, uint16_t colour) {
    return std::vector<uint16_t>(n, colour);
}

// Two pages on a 64 x 48 display. Page 0: a background fill, a still sprite
// at (40, 30), a sprite that moves at time 10 from (2, 2) to (20, 12) (two
// key objects), and one at (50, 2) that stops being shown when its cell is
// hidden. Page 1: one sprite at (10, 30). Table 6 lists every element by page.
struct Scene {
    explicit Scene(TrackingAllocator &a) : content(a) {
        // The engine comes first because display.install works on the instance that this call puts
        // into slot. The members slot and display already have their initial values when the body
        // runs.
        EXPECT_STATUS(engine_create(handle(), a), STATUS_OK);
        display.install(slot);
        using testkit::spec_rect;
        const uint32_t left_top = ANCHOR_LEFT | ANCHOR_TOP;
        // A sprite's clip is its own box: the box the redraw tracking sees.
        auto at = [&](int32_t x, int32_t y, uint32_t side) {
            return Attr().at(x, y).clip(0, 0, side, side).layer(1).flags(left_top).bytes();
        };

        PageNode *page = content.add_page();
        StateNode *part = content.add_part(content.add_item(content.add_layer(page)), spec_rect(0, 0, 0, 0, kW, kH, 0));
        background = content.show(
            part, content.element(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFF203040u).bytes(), {}, 1));
        still = content.show(
            part, content.element(ELEM_KIND_IMAGE, at(40, 30, 6), {content.raw_image(6, 6, solid(36, 0x07E0))}, 2));
        from = content.element(ELEM_KIND_IMAGE, at(2, 2, 8), {content.raw_image(8, 8, solid(64, 0xF800))}, 3);
        to = content.element(ELEM_KIND_IMAGE, at(20, 12, 8), {content.raw_image(8, 8, solid(64, 0xF81F))}, 4);
        // Both sprites belong to one timeline, so they take turns: the first from time 0, the
        // second from time 10. Tests move the sprite by seeking the player to 10.
        keyed(part, {{0, &from->header}, {10, &to->header}});
        vanishing = content.show(
            part, content.element(ELEM_KIND_IMAGE, at(50, 2, 5), {content.raw_image(5, 5, solid(25, 0xFFE0))}, 5));
        main_part = part;
        // Taken right after the sprite is shown, while its cell is still the last one of the part;
        // a later cell would shift what count - 1 names.
        vanishing_cell = state_node_cell_count(part, 0) - 1;

        PageNode *second = content.add_page();
        StateNode *part2 =
            content.add_part(content.add_item(content.add_layer(second)), spec_rect(0, 0, 0, 0, kW, kH, 0));
        other = content.show(
            part2, content.element(ELEM_KIND_IMAGE, at(10, 30, 4), {content.raw_image(4, 4, solid(16, 0x001F))}, 6));

        // Both key objects are listed, whichever is on show, so page 0 has five elements and page
        // 1 has one. The tests expect these numbers in collected_count.
        TableNode *table = testkit::element_table(a, {{background, still, from, to, vanishing}, {other}});
        testkit::play_content(handle(), content.root(), 0, table);
        node_release(&table->header);
    }
    // The destructor body runs before the members are destroyed, so the engine is gone before the
    // display and the content it works with.
    ~Scene() { engine_destroy(handle()); }

    void keyed(StateNode *part, std::vector<std::pair<uint32_t, NodeHeader *>> keys) {
        TimelineNode *timeline = content.add_timeline(part);
        for (auto &[t, object] : keys) {
            content.add_key(timeline, t, object);
        }
        // The cell refers to its child by index, and the timeline just added is the last child.
        content.add_cell(part, state_node_child_count(part) - 1, 0);
    }

    EngineHandle handle() { return &slot; }
    PlayerRec *player() { return slot->player_ref; }

    // The same frame drawn whole into a display of its own.
    Display full_redraw() {
        // Stepping the player draws without going through engine_render_frame, so the result can
        // serve as the reference for the tracked picture. The scene's own display has to be
        // installed again afterwards, or later frames would go to the temporary one.
        Display whole(kW, kH, kUnpainted);
        whole.install(slot);
        EXPECT_STATUS(player_step(player()), STATUS_OK);
        display.install(slot);
        return whole;
    }

    EngineInstance *slot = nullptr;
    testkit::ContentBuilder content;
    Display display{kW, kH, kUnpainted};
    ElementNode *background, *still, *from, *to, *vanishing, *other;
    StateNode *main_part;
    uint32_t vanishing_cell;
};

class EngineRender : public ::testing::Test {
protected:
    // The pixels that differ between two displays lie inside the box.
    void expect_changes_inside(const Display &before, const Display &after, const Box &box) {
        for (uint32_t y = 0; y < kH; ++y) {
            for (uint32_t x = 0; x < kW; ++x) {
                // The coordinates are cast because box entries are signed; a mixed comparison
                // would turn a negative entry into a huge unsigned one. The right and bottom edges
                // are exclusive.
                const bool inside = static_cast<int32_t>(x) >= box[0] && static_cast<int32_t>(x) < box[0] + box[2] &&
                                    static_cast<int32_t>(y) >= box[1] && static_cast<int32_t>(y) < box[1] + box[3];
                if (!inside) {
                    ASSERT_EQ(before.at(x, y), after.at(x, y)) << "pixel (" << x << ", " << y << ") outside the box";
                }
            }
        }
    }
    void expect_full_redraw() {
        Display whole = scene.full_redraw();
        ImageRec expected = whole.image(), actual = scene.display.image();
        EXPECT_TRUE(
            testkit::same_pixels(::testing::UnitTest::GetInstance()->current_test_info()->name(), expected, actual));
    }
    // Answers the frame's status and, on request, the area it repainted, which engine_render_frame
    // leaves as one bounding box in the clip of the record.
    rt_status render(Box *repainted = nullptr) {
        ImageRec rect;
        image_clear(&rect);
        const rt_status status = engine_render_frame(scene.handle(), &rect);
        if (repainted != nullptr) {
            *repainted = clip_of(rect);
        }
        return status;
    }

    TrackingAllocator allocator;
    Scene scene{allocator};
};

TEST_F(EngineRender, TheFirstFrameOfAPageDrawsItWhole) {
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, (Box{0, 0, kW, kH}));
    // last_page counts from 1, so page 0 is noted as 1, and 0 means that no page has been tracked
    // yet.
    EXPECT_EQ(scene.slot->last_page, 1);
    EXPECT_EQ(scene.slot->collected_count, 5u);
    expect_full_redraw();
}

TEST_F(EngineRender, AMovedElementRepaintsOnlyItsOldAndNewBoxes) {
    ASSERT_STATUS(render(), STATUS_OK);
    const Display before = scene.display;
    ASSERT_STATUS(player_seek(scene.player(), 10, 0), STATUS_OK);
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    // The repainted area is the box around both places: x runs from 2 to 20 + 8 = 28 and y from 2
    // to 12 + 8 = 20, which gives 26 x 18.
    EXPECT_EQ(box, (Box{2, 2, 26, 18})) << "(2, 2, 8, 8) and (20, 12, 8, 8) in the same frame";
    expect_changes_inside(before, scene.display, box);
    expect_full_redraw();
    EXPECT_NE(scene.display.at(3, 3), before.at(3, 3)) << "the old place shows the background again";
}

TEST_F(EngineRender, AnElementNoLongerShownIsRepaintedInTheNextFrame) {
    ASSERT_STATUS(render(), STATUS_OK);
    ASSERT_STATUS(player_seek(scene.player(), 10, 0), STATUS_OK);
    // The move is rendered first so that its boxes are used up. The hidden cell is then the sole
    // change left for the next frame.
    ASSERT_STATUS(render(), STATUS_OK);
    const Display before = scene.display;
    ASSERT_STATUS(state_node_set_cell_flags(scene.main_part, 0, scene.vanishing_cell, CELL_HIDDEN), STATUS_OK);
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, (Box{50, 2, 5, 5}));
    expect_changes_inside(before, scene.display, box);
    expect_full_redraw();
}

TEST_F(EngineRender, AnUnchangedFrameDrawsNothing) {
    ASSERT_STATUS(render(), STATUS_OK);
    scene.display.pixels[0] = kUnpainted;  // a frame that drew would paint it over
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, kEmpty);
    // The pixel altered by hand is still there, so the empty box is true of the display too and
    // not just of the record.
    EXPECT_EQ(scene.display.at(0, 0), kUnpainted);
    EXPECT_STATUS(engine_render_frame(scene.handle(), nullptr), STATUS_OK) << "a null record is a local one";
}

int answer_two(rt_word, const DrawRecord *) {
    return 2;
}

TEST_F(EngineRender, AHookAnsweringTwoRepaintsOnlyInTheNextDraw) {
    ASSERT_STATUS(render(), STATUS_OK);
    engine_set_dirty_hook(scene.handle(), 0, answer_two);
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, kEmpty);
    engine_set_dirty_hook(scene.handle(), 0, nullptr);
    // Nothing has moved since the first frame, and such a frame would normally give an empty box.
    // The full box therefore comes from what was held back while the hook answered 2.
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, (Box{0, 0, kW, kH})) << "every box the hook deferred, the background's among them";
}

TEST_F(EngineRender, APageChangeStartsTheTrackingAfresh) {
    ASSERT_STATUS(render(), STATUS_OK);
    ASSERT_STATUS(player_seek(scene.player(), 10, 0), STATUS_OK);  // a move left behind on page 0
    ASSERT_STATUS(player_set_page(scene.player(), 1), STATUS_OK);
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    // The sprite's own box and nothing more: the move at (2, 2) to (20, 12) belongs to page 0 and
    // must not widen the first frame of page 1.
    EXPECT_EQ(box, (Box{10, 30, 4, 4}));
    EXPECT_EQ(scene.slot->last_page, 2);
    EXPECT_EQ(scene.slot->collected_count, 1u);
}

TEST_F(EngineRender, APageWithoutElementsAnswersNotFound) {
    // The table lists one page without elements while the content still shows its sprites, so the
    // answer depends on the table and not on what the page contains.
    TableNode *empty = testkit::element_table(allocator, {{}});
    testkit::play_content(scene.handle(), scene.content.root(), 0, empty);
    node_release(&empty->header);
    EXPECT_STATUS(render(), STATUS_NOT_FOUND);
    EXPECT_STATUS(render(), STATUS_NOT_FOUND) << "the rotation collects again and finds nothing";
}

// A visit to a page without elements lets go of the page tracked before;
// back there, the tracking starts afresh, so a change the elements' boxes do
// not show (a new image in the still sprite) is painted too.
TEST_F(EngineRender, APageWithoutElementsBetweenTwoFrames) {
    scene.content.add_layer(scene.content.add_page());  // page 2: in no group of table 6
    ASSERT_STATUS(render(), STATUS_OK);
    ASSERT_STATUS(player_set_page(scene.player(), 2), STATUS_OK);
    EXPECT_STATUS(render(), STATUS_NOT_FOUND);
    ASSERT_STATUS(player_set_page(scene.player(), 0), STATUS_OK);
    ResourceNode *blue = scene.content.raw_image(6, 6, solid(36, 0x001F));
    ASSERT_STATUS(element_node_set_child(scene.still, 0, RT_NODE(blue)), STATUS_OK);
    Box box;
    ASSERT_STATUS(render(&box), STATUS_OK);
    EXPECT_EQ(box, (Box{0, 0, kW, kH}));
    EXPECT_EQ(scene.slot->last_page, 1);
    EXPECT_EQ(scene.display.at(42, 32), 0x001F);
    expect_full_redraw();
}

TEST_F(EngineRender, RefusedWithoutInstanceAndInsideAFrame) {
    EXPECT_STATUS(engine_render_frame(nullptr, nullptr), STATUS_BAD_ARGUMENT);
    // A nonzero depth marks the engine as being inside a frame. The call is refused before any
    // tracking starts, so last_page keeps its initial 0.
    scene.slot->busy_depth = 1;
    EXPECT_STATUS(render(), STATUS_BAD_ARGUMENT);
    scene.slot->busy_depth = 0;
    EXPECT_EQ(scene.slot->last_page, 0) << "nothing was tracked";
}

// A first frame under failing allocations answers the failure; the next
// frame, with memory back, still gives the full picture.
TEST(EngineRenderMemory, AFailedFrameIsMadeGoodByTheNext) {
    testkit::oom_sweep_after<Scene>([](Scene &scene, TrackingAllocator &a) {
        const rt_status status = engine_render_frame(scene.handle(), nullptr);
        // A run in which no allocation failed is the ordinary case and has to succeed; there is
        // nothing to recover from.
        if (a.failures_injected() == 0) {
            EXPECT_STATUS(status, STATUS_OK);
            return;
        }
        // Tested as a bit and not for equality, so the status may carry other bits beside
        // STATUS_NO_MEMORY.
        EXPECT_NE(status & STATUS_NO_MEMORY, 0) << testkit::status_name(status);
        a.fail_never();
        ImageRec rect;
        image_clear(&rect);
        ASSERT_STATUS(engine_render_frame(scene.handle(), &rect), STATUS_OK);
        // The failed frame must not count as drawn: the next one repaints the whole page, as a
        // first frame does, and not just what changed since.
        EXPECT_EQ(clip_of(rect), (Box{0, 0, kW, kH}));
        Display whole = scene.full_redraw();
        ImageRec expected = whole.image(), actual = scene.display.image();
        EXPECT_TRUE(testkit::same_pixels("render_after_oom", expected, actual));
    });
}

}  // namespace
