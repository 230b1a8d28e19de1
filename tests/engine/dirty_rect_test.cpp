// Redraw tracking on its own: the union of dirty boxes, what each drawn node
// marks, which elements repaint where their box stayed, and the per-element
// bits across collections.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dirty_rect.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/render_rig.h"

using testkit::clip_of;
using testkit::Display;

namespace {

using Box = std::vector<int32_t>;
// How an area with nothing marked reads back, in the order x, y, width, height.
const Box kEmpty = {0, 0, 0, 0};

// Gives each test a 100 by 80 display for boxes to be clipped against, and short access to the two
// areas: dirty_a for the coming draw and dirty_b for the one after it.
class DirtyRect : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        display.install(instance());
    }

    Box a() { return clip_of(instance()->dirty_a); }
    Box b() { return clip_of(instance()->dirty_b); }

    // Fields not set here are zero. The record only points to the element and takes no reference,
    // so the element has to outlive it.
    DrawRecord record(ElementNode *element, int32_t x, int32_t y, uint32_t w, uint32_t h, bool tweened = false) {
        DrawRecord r{};
        r.clip_x = x;
        r.clip_y = y;
        r.clip_width = w;
        r.clip_height = h;
        r.node = element;
        r.tweened = tweened ? 1 : 0;
        return r;
    }

    Display display{100, 80};
    // Uses the base fixture's allocator; as a member of the derived class it is destroyed before
    // that allocator.
    testkit::ContentBuilder content{allocator};
};

struct UnionCase {
    const char *name;
    std::vector<Box> boxes;
    Box expected;
};

TEST_F(DirtyRect, UnionTable) {
    // Right and bottom edges are exclusive, so a box at x 100, or one from -10 with width 10,
    // covers nothing. In the first row the edges are left 10, top 5, right 50 and bottom 30, which
    // gives a width of 40 and a height of 25. Boxes are clipped before they join: in "grown past
    // the corner" the second box counts as 0 to 10, and the union runs from 0 to 15.
    const UnionCase cases[] = {
        {"two boxes", {{10, 10, 20, 20}, {40, 5, 10, 10}}, {10, 5, 40, 25}},
        {"wholly above and left", {{-30, -30, 20, 20}}, kEmpty},
        {"over the top-left corner", {{-10, -10, 20, 20}}, {0, 0, 10, 10}},
        {"over the bottom-right corner", {{90, 70, 20, 20}}, {90, 70, 10, 10}},
        {"right of the display", {{100, 0, 5, 5}}, kEmpty},
        {"below the display", {{0, 80, 5, 5}}, kEmpty},
        {"no width", {{0, 0, 0, 5}}, kEmpty},
        {"no height", {{0, 0, 5, 0}}, kEmpty},
        {"touching the left edge from outside", {{-10, 0, 10, 10}}, kEmpty},
        {"grown past the corner", {{5, 5, 10, 10}, {-20, -20, 30, 30}}, {0, 0, 15, 15}},
        {"outside boxes leave the union", {{5, 5, 10, 10}, {200, 200, 5, 5}, {-50, 3, 5, 5}}, {5, 5, 10, 10}},
        {"whole display", {{-1, -1, 102, 82}}, {0, 0, 100, 80}},
    };
    for (const UnionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties both areas, or the boxes of earlier rows would stay in the union.
        image_create(&instance()->dirty_a, allocator);
        image_create(&instance()->dirty_b, allocator);
        for (const Box &box : c.boxes) {
            rt::dirty_union(instance(), box[0], box[1], box[2], box[3], true);
        }
        EXPECT_EQ(a(), c.expected);
        EXPECT_EQ(b(), kEmpty);
    }
}

TEST_F(DirtyRect, UnionIntoTheNextDrawLeavesTheComingOneAlone) {
    // The last argument picks the area: false marks dirty_b, true marks dirty_a.
    rt::dirty_union(instance(), 1, 2, 3, 4, false);
    EXPECT_EQ(b(), (Box{1, 2, 3, 4}));
    EXPECT_EQ(a(), kEmpty);
}

TEST_F(DirtyRect, WithoutADisplayNothingIsDirty) {
    // A surface of size 0 by 0 leaves nothing to clip the box into.
    image_set_pixels(&instance()->gfx_ref->surface, 0, 0, 0, nullptr);
    rt::dirty_union(instance(), 0, 0, 10, 10, true);
    EXPECT_EQ(a(), kEmpty);
}

TEST_F(DirtyRect, InvalidateMovesTheClipByTheOrigin) {
    ImageRec rect;
    image_clear(&rect);
    image_set_origin(&rect, 5, 6);
    // The clip is relative to the origin, so it lands at 5 + 10 and 6 + 10 while its size stays 4
    // by 4.
    image_set_clip(&rect, 10, 10, 4, 4);
    dirty_invalidate(handle(), &rect, 0);
    dirty_invalidate(handle(), &rect, 1);
    EXPECT_EQ(a(), (Box{15, 16, 4, 4}));
    EXPECT_EQ(b(), (Box{15, 16, 4, 4}));
    // A null rectangle or handle is ignored, and what was already marked stays.
    dirty_invalidate(handle(), nullptr, 0);
    dirty_invalidate(nullptr, &rect, 0);
    EXPECT_EQ(a(), (Box{15, 16, 4, 4}));
}

TEST_F(DirtyRect, WhichElementsRepaintWhereTheyStand) {
    // The 0x4402 data is what makes this kind repaint without a tween; the row that has only
    // 0x4401 is its counterpart.
    ElementNode *animated =
        content.element(ELEM_KIND_44, {}, {content.kind_data(0x4401, {1}), content.kind_data(0x4402, {2})});
    struct Case {
        const char *name;
        ElementNode *element;
        bool tweened;
        bool changed;
    };
    // A tween makes an image or a kind 128 element repaint, but changes nothing for a record
    // without an element or with kind 0. Kind 0x1100 repaints even untweened.
    const Case cases[] = {
        {"no element", nullptr, true, false},
        {"kind 0", content.element(0, {}), true, false},
        {"image", content.element(ELEM_KIND_IMAGE, {}), false, false},
        {"tweened image", content.element(ELEM_KIND_IMAGE, {}), true, true},
        {"kind 128 without 0x4402", content.element(ELEM_KIND_44, {}, {content.kind_data(0x4401, {1})}), false, false},
        {"kind 128 with 0x4402", animated, false, true},
        {"tweened kind 128", content.element(ELEM_KIND_44, {}), true, true},
        {"kind 0x1100", content.element(ELEM_KIND_08_SINGLE, {}), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The box is the same in each row, so different answers can come only from the element and
        // the tween flag.
        const DrawRecord r = record(c.element, 0, 0, 1, 1, c.tweened);
        EXPECT_EQ(rt::dirty_node_changed(&r), c.changed);
    }
}

TEST_F(DirtyRect, ANodeMarksItsNewBoxAndTheOneItLeft) {
    ElementNode *e = content.element(ELEM_KIND_IMAGE, {});
    DrawRecord first = record(e, 5, 5, 10, 10);
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &first), STATUS_OK);
    EXPECT_EQ(a(), (Box{5, 5, 10, 10})) << "a first placement differs from the empty box";
    EXPECT_EQ(e->header.flags & ELEM_FLAG_DRAWN, ELEM_FLAG_DRAWN);
    // The callback stores the drawn box in the element; the next call compares against it to tell
    // whether the node moved.
    EXPECT_EQ((Box{e->box_x, e->box_y, e->box_width, e->box_height}), (Box{5, 5, 10, 10}));

    // Empties the area but leaves the element's stored box alone, so the second call sees an
    // unmoved node.
    image_create(&instance()->dirty_a, allocator);
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &first), STATUS_OK);
    EXPECT_EQ(a(), kEmpty) << "the same box again is not dirty";

    DrawRecord moved = record(e, 50, 40, 10, 10);
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &moved), STATUS_OK);
    // The old box ends at 15,15 and the new one at 60,50, so the union from 5,5 is 55 wide and 45
    // high. It also covers the gap between them, since an area is a single rectangle.
    EXPECT_EQ(a(), (Box{5, 5, 55, 45}));
    EXPECT_EQ(b(), kEmpty);
}

TEST_F(DirtyRect, AChangedAttributeRepaintsTheOldBoxOnce) {
    ElementNode *e = content.element(ELEM_KIND_IMAGE, {});
    DrawRecord r = record(e, 5, 5, 10, 10);
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK);
    image_create(&instance()->dirty_a, allocator);
    // The box does not move, so only these bits can cause the repaint. The call uses up
    // ATTR_CHANGED, which keeps the repaint from happening again.
    e->header.flags |= ELEM_FLAG_ATTR_CHANGED | ELEM_FLAG_CHANGED;
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK);
    EXPECT_EQ(a(), (Box{5, 5, 10, 10}));
    EXPECT_EQ(e->header.flags & ELEM_FLAG_ATTR_CHANGED, 0);
    EXPECT_EQ(e->header.flags & ELEM_FLAG_CHANGED, ELEM_FLAG_CHANGED)
        << "the box was not repainted as dirty now, so the change stays for the collection";
}

TEST_F(DirtyRect, TweenedNodesAreDirtyNowAndInTheNextDraw) {
    ElementNode *e = content.element(ELEM_KIND_IMAGE, {});
    DrawRecord r = record(e, 5, 5, 10, 10);
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK);
    image_create(&instance()->dirty_a, allocator);
    // Set by hand to show that a tweened repaint clears it, whereas the attribute change in the
    // previous test leaves it set.
    e->header.flags |= ELEM_FLAG_CHANGED;
    r.tweened = 1;
    ASSERT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK);
    EXPECT_EQ(a(), (Box{5, 5, 10, 10}));
    EXPECT_EQ(b(), (Box{5, 5, 10, 10}));
    EXPECT_EQ(e->header.flags & ELEM_FLAG_CHANGED, 0) << "repainted now, so no longer changed";
}

// The hook is a plain function and cannot capture anything, so the test passes the answer in and
// gets the record back through these globals.
int hook_answer = 0;
const DrawRecord *hook_saw = nullptr;
int dirty_hook(rt_word context, const DrawRecord *r) {
    hook_saw = r;
    // Any context but the registered 7 gives a value found in none of the rows, so a wrongly
    // passed context does not look like the row's answer.
    return context == 7 ? hook_answer : -100;
}

TEST_F(DirtyRect, TheDirtyHookDecidesUnlessItAnswersMinusOne) {
    struct Case {
        int answer;
        bool moved;
        Box a, b;
    };
    // From 0 up, bit 0 of the answer marks the coming draw and bit 1 the one after. A move always
    // marks the old and new boxes now: 5 to 15 joined with 10 to 20 gives x 5 and width 15. The
    // later draw gets only the new box, as the last row shows.
    const Case cases[] = {
        {-1, false, kEmpty, kEmpty},                 // the engine: unmoved, untweened
        {-1, true, {5, 5, 15, 10}, kEmpty},          // the engine: both boxes
        {0, false, kEmpty, kEmpty},                  // neither
        {1, false, {5, 5, 10, 10}, kEmpty},          // now only
        {2, false, kEmpty, {5, 5, 10, 10}},          // only in the next draw
        {3, false, {5, 5, 10, 10}, {5, 5, 10, 10}},  // both
        {2, true, {5, 5, 15, 10}, {10, 5, 10, 10}},  // a move still repaints now
    };
    // Registered once for all rows; only hook_answer changes between them.
    engine_set_dirty_hook(handle(), 7, dirty_hook);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "answer " << c.answer << (c.moved ? ", moved" : ""));
        // A new element for each row keeps flags and boxes from carrying over. Its stored box is
        // written directly, so it counts as already standing at 5,5 without a first draw that
        // would mark the areas.
        ElementNode *e = content.element(ELEM_KIND_IMAGE, {});
        e->box_x = 5;
        e->box_y = 5;
        e->box_width = 10;
        e->box_height = 10;
        image_create(&instance()->dirty_a, allocator);
        image_create(&instance()->dirty_b, allocator);
        hook_answer = c.answer;
        DrawRecord r = record(e, c.moved ? 10 : 5, 5, 10, 10);
        ASSERT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK);
        // The hook receives the caller's own record rather than a copy, and it is asked even in
        // the rows where it leaves the decision to the engine.
        EXPECT_EQ(hook_saw, &r);
        EXPECT_EQ(a(), c.a);
        EXPECT_EQ(b(), c.b);
    }
}

TEST_F(DirtyRect, ACallbackWithoutInstanceOrRecordIsRefused) {
    DrawRecord r = record(nullptr, 0, 0, 1, 1);
    EXPECT_STATUS(rt::dirty_node_callback(nullptr, &r), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(rt::dirty_node_callback(handle(), nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(rt::dirty_node_callback(handle(), &r), STATUS_OK) << "a node without element marks only its box";
}

// Plays a page showing three image elements, so that a collection has nodes to find, and lets the
// tests write and read all their flags at once.
class DirtyTracking : public DirtyRect {
protected:
    void SetUp() override {
        DirtyRect::SetUp();
        for (uint32_t id = 1; id <= 3; ++id) {  // collection counts only ids sharing a bit with its mask
            elements.push_back(content.element(ELEM_KIND_IMAGE, {}, {}, id));
        }
        PageNode *page = content.add_page();
        content.add_layer(page);
        TableNode *table = testkit::element_table(allocator, {elements});
        testkit::play_content(handle(), content.root(), 0, table);
        // Drops the test's own reference once playback is set up; the pointer is not used after
        // this.
        node_release(&table->header);
    }

    // The order is that of the elements' ids, 1 to 3, so expected lists can be written by
    // position.
    std::vector<uint16_t> flags() {
        std::vector<uint16_t> out;
        for (ElementNode *e : elements) {
            out.push_back(e->header.flags);
        }
        return out;
    }
    // Replaces the whole flag word instead of adding bits, which lets the results be compared
    // exactly. It needs at least one value per element.
    void set_flags(std::vector<uint16_t> values) {
        for (size_t i = 0; i < elements.size(); ++i) {
            elements[i]->header.flags = values[i];
        }
    }

    std::vector<ElementNode *> elements;
};

TEST_F(DirtyTracking, ModesSetTheRedrawBits) {
    const uint16_t all = ELEM_FLAG_DRAWN | ELEM_FLAG_WAS_DRAWN | ELEM_FLAG_CHANGED | ELEM_FLAG_ATTR_CHANGED;
    rt::dirty_union(instance(), 1, 1, 1, 1, true);
    rt::dirty_union(instance(), 2, 2, 2, 2, false);
    // Three different starting states, which mode 0 has to bring to zero alike, emptying both
    // areas as well.
    set_flags({all, ELEM_FLAG_DRAWN, ELEM_FLAG_WAS_DRAWN});
    ASSERT_STATUS(dirty_reset_states(handle(), 0), STATUS_OK);
    // Shows that the collection really found all three elements, so the zero flags do not come
    // from a partial pass.
    EXPECT_EQ(instance()->collected_count, 3u);
    EXPECT_EQ(flags(), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(a(), kEmpty);
    EXPECT_EQ(b(), kEmpty);

    set_flags({all, ELEM_FLAG_DRAWN, ELEM_FLAG_WAS_DRAWN | ELEM_FLAG_CHANGED});
    ASSERT_STATUS(rt::dirty_collect_page(handle(), rt::DIRTY_ADVANCE), STATUS_OK);
    // Advancing turns DRAWN into WAS_DRAWN and clears the rest. The third element had only
    // WAS_DRAWN and CHANGED, so it was not drawn this time and ends with 0.
    EXPECT_EQ(flags(), (std::vector<uint16_t>{ELEM_FLAG_WAS_DRAWN, ELEM_FLAG_WAS_DRAWN, 0}));

    rt::dirty_union(instance(), 1, 1, 1, 1, true);
    set_flags({all, all, all});
    ASSERT_STATUS(dirty_reset_states(handle(), 1), STATUS_OK);
    EXPECT_EQ(flags(), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(a(), (Box{1, 1, 1, 1})) << "mode 1 keeps the dirty records";
}

TEST_F(DirtyTracking, RotationMovesTheNextDrawsAreaForward) {
    rt::dirty_union(instance(), 1, 1, 1, 1, true);
    rt::dirty_union(instance(), 2, 3, 4, 5, false);
    ASSERT_STATUS(rt::dirty_rotate(handle()), STATUS_OK);
    // The next draw's area replaces the coming one instead of joining it; a union with the old
    // 1,1,1,1 would have read 1,1,5,7.
    EXPECT_EQ(a(), (Box{2, 3, 4, 5}));
    EXPECT_EQ(b(), kEmpty);
}

TEST_F(DirtyTracking, WithoutTableSixNothingIsTracked) {
    // The instance's reference is released before the pointer is cleared, as the pointer is how
    // the test reaches the table.
    node_release(&instance()->table_6->header);
    instance()->table_6 = nullptr;
    EXPECT_STATUS(dirty_reset_states(handle(), 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(dirty_reset_states(nullptr, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(rt::dirty_rotate(handle()), STATUS_BAD_ARGUMENT);
}

TEST_F(DirtyTracking, AFailedCollectionHoldsNothing) {
    instance()->player_ref->page = 7;  // a page the root does not have: no current page
    EXPECT_STATUS(dirty_reset_states(handle(), 0), STATUS_RANGE);
    // After the failure neither a list nor a count is left, so nothing later can walk or release
    // nodes from a collection that did not finish.
    EXPECT_EQ(instance()->collected_nodes, nullptr);
    EXPECT_EQ(instance()->collected_count, 0u);
}

}  // namespace
