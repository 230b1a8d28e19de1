/*
 * Drives the engine's part and widget calls against a small two-page content and checks status,
 * outputs and side effects together. Parts are added to a page's item with an id, a row count, a
 * current row and spec bytes, and the calls then find them by page and id. Focus changes show up
 * as events in a layer's content queue, and rectangle changes as rewritten spec bytes plus a dirty
 * box. Refused calls are checked for leaving queues and dirty box alone. The last tests cover the
 * widget bit translation and the copy of the display record.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/engine_queries.h"
#include "runtime.h"
#include "support/parts_fixture.h"

using testkit::Bytes;
using testkit::spec_rect;
using testkit::spec_rect_hit;

namespace {

// Goes in front of each focus event, and stands alone when id 0 takes the focus away.
constexpr EventId kUnfocus = 0x01020003u;
// The low bits carry the part's slot + 1, so the part in slot 3 is focused by kFocus | 4.
constexpr EventId kFocus = 0x01100000u;

class EngineParts : public testkit::PartsFixture {};

// What a case removes from the content before its calls: the player's root, or the item on the
// second page's layer.
enum class Take { nothing, root, second_item };

struct PageCase {
    const char *name;
    int32_t page;
    Take take;
    rt_status status;
};

}  // namespace

// Page numbers count from 1 and -1 means the current page. Numbers below -1 and 0 are
// STATUS_RANGE, while a positive number that leads to no item is STATUS_BAD_ARGUMENT. A missing
// root gives either answer: range for -1, bad argument for page 1.
TEST_F(EngineParts, PagesOutOfRangeOrMissingAreRefusedByEveryOperation) {
    const PageCase cases[] = {
        {"page 0", 0, Take::nothing, STATUS_RANGE},
        {"below -1", -2, Take::nothing, STATUS_RANGE},
        {"lowest", INT32_MIN, Take::nothing, STATUS_RANGE},
        {"no current page", -1, Take::root, STATUS_RANGE},
        {"beyond the pages", 3, Take::nothing, STATUS_BAD_ARGUMENT},
        {"highest", INT32_MAX, Take::nothing, STATUS_BAD_ARGUMENT},
        {"a layer without items", 2, Take::second_item, STATUS_BAD_ARGUMENT},
        {"no root for a page number", 1, Take::root, STATUS_BAD_ARGUMENT},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (ItemNode *i : {pages[0].item, pages[1].item}) {
            // Row 1 of 5 is a focused row, so a 0 from engine_focused_part below comes from the
            // refused page and not from a lack of focus.
            part(i, 4, 5, 1);
        }
        if (c.take == Take::root) {
            ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
        } else if (c.take == Take::second_item) {
            ASSERT_STATUS(layer_node_set_child_count(pages[1].layer, 0), STATUS_OK);
        }
        int32_t ids[4] = {};
        // Starts away from 0 to show that a refused listing still writes its count.
        uint32_t count = 9;
        PartRect rect{};
        // A box with an area, so that a write wrongly let through would leave a visible dirty
        // width.
        rect.width = rect.height = 5;
        EXPECT_STATUS(engine_list_parts(handle(), c.page, 0, 4, &count, ids), c.status);
        EXPECT_EQ(count, 0u);
        EXPECT_STATUS(engine_get_part_rect(handle(), c.page, 4, &rect), c.status);
        EXPECT_STATUS(engine_set_part_rect(handle(), c.page, 4, &rect), c.status);
        EXPECT_STATUS(engine_focus_part(handle(), c.page, 0, 4), c.status);
        EXPECT_EQ(engine_focused_part(handle(), c.page, 0), 0);
        EXPECT_EQ(engine_hit_test(handle(), c.page, 0, 0, 0, 1), 0);
        for (const auto &p : pages) {
            // Not even the unfocus event may stay behind when the page is refused.
            EXPECT_EQ(content_queue(p.layer), std::vector<EventId>{});
        }
        EXPECT_EQ(dirty().clip_w, 0);
        // Put the content back as it was.
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        // The count has to grow back to 1 before the item can be put at index 0.
        ASSERT_STATUS(layer_node_set_child_count(pages[1].layer, 1), STATUS_OK);
        ASSERT_STATUS(layer_node_set_child(pages[1].layer, 0, RT_NODE(pages[1].item)), STATUS_OK);
        // Without this each round would add one more part 4 to the same item.
        clear(pages[0].item);
        clear(pages[1].item);
    }
    // The handle is checked before the outputs: with both missing the answer is
    // STATUS_BAD_ARGUMENT, not STATUS_NULL_OUTPUT.
    EXPECT_STATUS(engine_list_parts(nullptr, 1, 0, 4, nullptr, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_focus_part(nullptr, 1, 0, 4), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_focused_part(nullptr, 1, 0), 0);
}

struct FocusRow {
    uint32_t rows;
    int32_t row;
    bool focused;
};

// Focus is not stored as a flag but follows from the row count and the current row together: row 2
// counts as focused among 5 rows but not among 6.
TEST_F(EngineParts, FocusIsReadFromTheRowsOfFiveAndEightRowWidgets) {
    const FocusRow cases[] = {
        {5, 0, false}, {5, 1, true},  {5, 2, true},  {5, 3, false}, {5, 4, true},  {8, 1, true},
        {8, 7, true},  {8, 6, false}, {8, 0, false}, {6, 1, false}, {6, 2, false}, {3, 1, false},
    };
    for (const FocusRow &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows at row " << c.row);
        clear(item);
        part(item, 7, c.rows, c.row);
        EXPECT_EQ(engine_focused_part(handle(), -1, 0), c.focused ? 7 : 0);
        // Page 1 is the current page here, so its number and -1 must agree.
        EXPECT_EQ(engine_focused_part(handle(), 1, 0), c.focused ? 7 : 0);
    }
    clear(item);
    part(item, 1, 5, 1);        // never addressable
    part(item, 8, 5, 0);        // not focused
    part(item, 0x10009, 8, 3);  // the first focused part: its id is its low 16 bits
    // Also focused, but it comes after 0x10009, and the search ends at the first hit: 0x10009 &
    // 0xFFFF = 9.
    part(item, 10, 5, 1);
    EXPECT_EQ(engine_focused_part(handle(), -1, 0), 9);
    EXPECT_EQ(engine_focused_part(handle(), 2, 0), 0) << "the other page has no parts";
}

struct FocusCase {
    const char *name;
    int32_t id;
    bool old_content;
    rt_status status;
    std::vector<EventId> queued;
};

// The parts fill slots 0 to 3 with ids 4, 5, 1 and 6. Id 1 cannot be focused yet still takes up
// slot 2, so id 6 is sent as kFocus | 4 and id 5 as kFocus | 2. An id that is not found leaves no
// unfocus event behind.
TEST_F(EngineParts, FocusChangesAreQueuedOnTheFirstLayerAndWithdrawnOnFailure) {
    part(item, 4);
    part(item, 5);
    part(item, 1);
    part(item, 6);
    const FocusCase cases[] = {
        {"id 0 only unfocuses", 0, false, STATUS_OK, {kUnfocus}},
        {"the event names the slot + 1", 6, false, STATUS_OK, {kUnfocus, kFocus | 4}},
        {"the low 16 bits of the id count", 0x10005, false, STATUS_OK, {kUnfocus, kFocus | 2}},
        {"id 1 is never a part", 1, false, STATUS_NOT_FOUND, {}},
        {"an unknown id", 77, false, STATUS_NOT_FOUND, {}},
        {"id 0 on old content", 0, true, STATUS_UNSUPPORTED, {}},
        {"old content focuses by id", 5, true, STATUS_OK, {kUnfocus, kFocus | 2}},
    };
    for (const FocusCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t page : {-1, 1}) {
            // Events pile up across calls, so the queue is emptied to compare just this call's
            // events.
            ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
            // Content without the V104 flag counts as old. It can still focus by id but has no
            // plain unfocus, so id 0 is unsupported there.
            player()->flags = c.old_content ? 0u : uint32_t{PLAYER_CONTENT_V104};
            EXPECT_STATUS(engine_focus_part(handle(), page, 0, c.id), c.status);
            EXPECT_EQ(content_queue(layer), c.queued);
        }
        // The call queues events and leaves the part's row as it is; a row change would have to
        // come from handling them.
        EXPECT_EQ(state_node_current_row(reinterpret_cast<StateNode *>(item_node_part(item, 0))), 0);
    }
}

// Id -1 asks for focus by key instead of naming a part. It works for -1 or the current page's own
// number, and another page is STATUS_RANGE even though it exists.
TEST_F(EngineParts, FocusByKeyIsPostedOnlyForTheCurrentPage) {
    part(item, 4);
    // A stopped engine drops the post and answers 0, as posting does.
    EXPECT_STATUS(engine_focus_part(handle(), -1, 0, -1), STATUS_OK);
    EXPECT_STATUS(engine_focus_part(handle(), 1, 0, -1), STATUS_OK);
    EXPECT_STATUS(engine_focus_part(handle(), 2, 0, -1), STATUS_RANGE);
    // player_set_page counts from 0, so 1 makes page 2 the current one and the two answers swap.
    ASSERT_STATUS(player_set_page(player(), 1), STATUS_OK);
    EXPECT_STATUS(engine_focus_part(handle(), 1, 0, -1), STATUS_RANGE);
    EXPECT_STATUS(engine_focus_part(handle(), 2, 0, -1), STATUS_OK);
    for (const auto &p : pages) {
        EXPECT_EQ(content_queue(p.layer), std::vector<EventId>{}) << "the key event goes to the key queue";
    }
}

// Unfocus and focus go in as a pair. If the second does not fit, the first is taken out again, so
// a failed call cannot drop the old focus without giving a new one.
TEST_F(EngineParts, AFailedFocusPushLeavesTheQueueAsItWas) {
    part(item, 4);
    // Room for the unfocus event alone.
    ASSERT_STATUS(layer_node_set_queue_length(layer, EVENT_QUEUE_CONTENT, EVENT_QUEUE_MAX - 1), STATUS_OK);
    EXPECT_STATUS(engine_focus_part(handle(), -1, 0, 4), STATUS_RANGE);
    // The unfocus event had filled the last place, so a length of EVENT_QUEUE_MAX here would mean
    // it was not withdrawn.
    EXPECT_EQ(layer_node_queue_length(layer, EVENT_QUEUE_CONTENT), EVENT_QUEUE_MAX - 1);
    ASSERT_STATUS(layer_node_queue_clear(layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    // No room at all for the first event.
    ASSERT_STATUS(layer_node_set_queue_length(layer, EVENT_QUEUE_CONTENT, 0), STATUS_OK);
    ASSERT_STATUS(layer_node_queue_clear(pages[1].layer, EVENT_QUEUE_CONTENT), STATUS_OK);
    // The next allocation fails, which is the one needed to push the unfocus event onto page 2's
    // empty queue.
    allocator.fail_at(1);
    EXPECT_STATUS(engine_focus_part(handle(), 2, 0, 4), STATUS_NO_MEMORY);
    allocator.fail_never();
    EXPECT_EQ(content_queue(pages[1].layer), std::vector<EventId>{});
}

// A kinds mask of 0 selects parts of any row count except 0.
struct ListCase {
    uint32_t kinds, capacity;
    std::vector<int32_t> ids;
};

// Repeats are dropped among the selected parts, not among all parts. With the 6-row kind the first
// part 4 has 5 rows and is passed over, so the later part 4 is listed after 5, giving {5, 4}. With
// mask 0 the first one is listed and the later one skipped.
TEST_F(EngineParts, PartsAreListedOnceEachBySelectedKindUpToTheCapacity) {
    part(item, 4, 5);
    part(item, 5, 6);
    part(item, 6, 8);
    part(item, 7, 3);
    part(item, 8, 0);  // not a widget
    part(item, 1, 5);
    part(item, 0, 5);
    part(item, 4, 6);        // listed already
    part(item, 0x10009, 5);  // id 9
    const ListCase cases[] = {
        {0, 16, {4, 5, 6, 7, 9}},
        {ENGINE_PARTS_5_ROWS, 16, {4, 9}},
        {ENGINE_PARTS_6_ROWS, 16, {5, 4}},
        {ENGINE_PARTS_8_ROWS, 16, {6}},
        {ENGINE_PARTS_5_ROWS | ENGINE_PARTS_6_ROWS | ENGINE_PARTS_8_ROWS, 16, {4, 5, 6, 9}},
        {0, 2, {4, 5}},
        {0, 1, {4}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kinds " << c.kinds << " capacity " << c.capacity);
        // One element more than the capacity, filled with a mark that shows a write past the end.
        std::vector<int32_t> ids(c.capacity + 1, -5);
        uint32_t count = 0;
        ASSERT_STATUS(engine_list_parts(handle(), -1, c.kinds, c.capacity, &count, ids.data()), STATUS_OK);
        // A full list is not an error: with capacity 2 the count is 2 and the remaining ids are
        // left out without notice.
        ASSERT_EQ(count, c.ids.size());
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + count), c.ids);
        EXPECT_EQ(ids[c.capacity], -5) << "nothing is written beyond the capacity";
    }
    int32_t ids[2];
    uint32_t count = 0;
    // A capacity of 0 is refused, so a caller cannot ask for the count alone.
    EXPECT_STATUS(engine_list_parts(handle(), -1, 0, 0, &count, ids), STATUS_RANGE);
    EXPECT_STATUS(engine_list_parts(handle(), -1, 0, 2, nullptr, ids), STATUS_NULL_OUTPUT);
    EXPECT_STATUS(engine_list_parts(handle(), -1, 0, 2, &count, nullptr), STATUS_NULL_OUTPUT);
}

// A spec holds a kind, an origin, a box and a z value, and kind 3 adds a separate hit box. The
// reader takes the first part with the id that has rows, so the first part 6 is passed over and x
// is read as 3 from the second.
TEST_F(EngineParts, RectanglesAreReadFromTheFirstMatchingPartWithRows) {
    part(item, 6, 0, 0, spec_rect(9, 9, 9, 9, 9, 9, 9));  // no rows: skipped
    part(item, 4, 5, 0, spec_rect(1, 2, 10, 20, 30, 40, 5));
    part(item, 5, 8, 0, spec_rect_hit(1, 2, 10, 20, 30, 40, -5, 11, 21, 31, 41));
    part(item, 1, 5, 0, spec_rect(1, 1, 1, 1, 1, 1, 1));
    part(item, 6, 5, 0, spec_rect(3, 3, 3, 3, 3, 3, 3));
    part(item, 7, 5, 0, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // no rectangle
    PartRect rect;
    ASSERT_STATUS(engine_get_part_rect(handle(), -1, 4, &rect), STATUS_OK);
    // Kind 1 has no hit box of its own, so the hit fields repeat the box: 10, 20, 30, 40.
    EXPECT_EQ(rect.kind, 1);
    EXPECT_EQ((std::vector<int32_t>{rect.origin_x, rect.origin_y, rect.x, rect.y, rect.width, rect.height, rect.z,
                                    rect.hit_x, rect.hit_y, rect.hit_width, rect.hit_height}),
              (std::vector<int32_t>{1, 2, 10, 20, 30, 40, 5, 10, 20, 30, 40}));
    ASSERT_STATUS(engine_get_part_rect(handle(), 1, 5, &rect), STATUS_OK);
    EXPECT_EQ(rect.kind, 3);
    EXPECT_EQ((std::vector<int32_t>{rect.z, rect.hit_x, rect.hit_y, rect.hit_width, rect.hit_height}),
              (std::vector<int32_t>{-5, 11, 21, 31, 41}));
    ASSERT_STATUS(engine_get_part_rect(handle(), -1, 6, &rect), STATUS_OK);
    EXPECT_EQ(rect.x, 3);
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 1, &rect), STATUS_NOT_FOUND);
    // The id is compared whole here, unlike in engine_focus_part, where 0x10005 finds part 5.
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 0x10004, &rect), STATUS_NOT_FOUND);
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 99, &rect), STATUS_NOT_FOUND);
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 0, &rect), STATUS_RANGE);
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 4, nullptr), STATUS_BAD_ARGUMENT);
    // A leftover value that must be gone after the failed read.
    rect.x = 77;
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 7, &rect), STATUS_BAD_DATA);
    EXPECT_EQ(rect.x, 0) << "the record is zeroed first";
}

TEST_F(EngineParts, ARectangleWrittenIsReadBackAndItsOldAndNewBoxesRedrawn) {
    part(item, 4, 5, 0, spec_rect(1, 2, 10, 20, 30, 40, 5));
    display().origin_x = -5;
    display().origin_y = 10;
    PartRect rect{};
    rect.kind = 3;
    rect.x = 100;
    rect.y = 200;
    rect.width = rect.height = 20;
    rect.z = -3;
    rect.hit_x = 90;
    rect.hit_y = 190;
    rect.hit_width = rect.hit_height = 40;
    // The old box moved by the display origin is (5, 30, 30, 40) and the new one (95, 210, 20,
    // 20). Their union runs from (5, 30) to (115, 230), which gives a width of 110 and a height of
    // 200. The hit box would reach x 125 and is not part of the redraw.
    ASSERT_STATUS(engine_set_part_rect(handle(), -1, 4, &rect), STATUS_OK);
    const Bytes written(item_node_spec(item, 0), item_node_spec(item, 0) + item_node_spec_size(item, 0));
    // The origin comes from the record as well: the old 1, 2 is replaced by the zeros in rect.
    EXPECT_EQ(written, spec_rect_hit(0, 0, 100, 200, 20, 20, -3, 90, 190, 40, 40));
    PartRect back;
    ASSERT_STATUS(engine_get_part_rect(handle(), -1, 4, &back), STATUS_OK);
    EXPECT_EQ(back.hit_width, 40);
    // (10, 20, 30, 40) and (100, 200, 20, 20), each moved by (-5, 10).
    EXPECT_EQ((std::vector<int32_t>{dirty().clip_x, dirty().clip_y, dirty().clip_w, dirty().clip_h}),
              (std::vector<int32_t>{5, 30, 110, 200}));
    EXPECT_EQ(instance()->dirty_b.clip_w, 0);
}

// The old spec is too short to give a box, so there is nothing old to redraw. The dirty box is the
// new (0, 0, 8, 8) moved by (5, 10).
TEST_F(EngineParts, AnUndecodableOldSpecStillTakesTheNewRectangle) {
    part(item, 7, 5, 0, Bytes{2, 1, 2, 3});
    display().origin_x = 5;
    display().origin_y = 10;
    PartRect rect{};
    rect.kind = 1;
    rect.width = rect.height = 8;
    ASSERT_STATUS(engine_set_part_rect(handle(), -1, 7, &rect), STATUS_OK);
    EXPECT_EQ((std::vector<int32_t>{dirty().clip_x, dirty().clip_y, dirty().clip_w, dirty().clip_h}),
              (std::vector<int32_t>{5, 10, 8, 8}));
    // The whole spec was replaced, so the part can be decoded from now on.
    EXPECT_STATUS(engine_get_part_rect(handle(), -1, 7, &rect), STATUS_OK);
    EXPECT_STATUS(engine_set_part_rect(handle(), -1, 7, nullptr), STATUS_BAD_ARGUMENT);
}

// The display origin is reached through the player's graphics context. Without one the box stays
// at x 10 instead of moving to 60, and the write still succeeds.
TEST_F(EngineParts, WithoutAGraphicsContextBoxesAreNotMoved) {
    part(item, 4, 5, 0, spec_rect(0, 0, 10, 20, 30, 40, 0));
    display().origin_x = 50;
    GfxContext *gfx = player()->gfx;
    player()->gfx = nullptr;
    PartRect rect{};
    ASSERT_STATUS(engine_get_part_rect(handle(), -1, 4, &rect), STATUS_OK);
    // The same rectangle goes back in, so the old and new boxes coincide and the union is that
    // box.
    ASSERT_STATUS(engine_set_part_rect(handle(), -1, 4, &rect), STATUS_OK);
    player()->gfx = gfx;
    EXPECT_EQ((std::vector<int32_t>{dirty().clip_x, dirty().clip_y, dirty().clip_w, dirty().clip_h}),
              (std::vector<int32_t>{10, 20, 30, 40}));
}

struct RequestCase {
    uint32_t mask, values, request;
};

// Each public bit has one request bit to set it and another to clear it, picked by the value under
// the mask. With mask 7 and flags 1 and 5 given, focus is in the mask but not in the values, so it
// is cleared: 0x02 | 0x04 | 0x20.
TEST(EngineWidgetBits, PublicBitsBecomeRequestsWithFocusAndFlagOneSwapped) {
    const RequestCase cases[] = {
        {ENGINE_WIDGET_FLAG_1, ENGINE_WIDGET_FLAG_1, 0x02},
        {ENGINE_WIDGET_FLAG_1, 0, 0x08},
        {ENGINE_WIDGET_FOCUSED, ENGINE_WIDGET_FOCUSED, 0x01},
        {ENGINE_WIDGET_FOCUSED, 0, 0x04},
        {ENGINE_WIDGET_FLAG_5, ENGINE_WIDGET_FLAG_5, 0x20},
        {ENGINE_WIDGET_FLAG_5, 0, 0x10},
        {7, ENGINE_WIDGET_FLAG_1 | ENGINE_WIDGET_FLAG_5, 0x02 | 0x04 | 0x20},
        {ENGINE_WIDGET_FOCUSED, 7, 0x01},  // unmasked values do nothing
    };
    for (const RequestCase &c : cases) {
        EXPECT_EQ(rt::engine_widget_request(c.mask, c.values), c.request) << c.mask << " " << c.values;
    }
    // Widget state flags: 0x01 focused, 0x02 flag 1, 0x20 flag 5.
    EXPECT_EQ(rt::engine_widget_bits(0x01, 7), uint32_t{ENGINE_WIDGET_FOCUSED});
    EXPECT_EQ(rt::engine_widget_bits(0x02, 7), uint32_t{ENGINE_WIDGET_FLAG_1});
    EXPECT_EQ(rt::engine_widget_bits(0x23, 7), 7u);
    // The state 0x23 holds all three flags, and the mask then drops flag 1, leaving 6.
    EXPECT_EQ(rt::engine_widget_bits(0x23, ENGINE_WIDGET_FOCUSED | ENGINE_WIDGET_FLAG_5), 6u);
}

// An empty mask or a page of 0 is refused with STATUS_RANGE before the widget table is looked at,
// as the missing table would give STATUS_BAD_ARGUMENT. The getter has no status to return and
// answers 0 instead.
TEST_F(EngineParts, WidgetStateChecksItsArgumentsFirst) {
    EXPECT_STATUS(engine_set_widget_state(nullptr, -1, 4, 1, 1), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_set_widget_state(handle(), -1, 4, 0, 1), STATUS_RANGE);
    EXPECT_STATUS(engine_set_widget_state(handle(), 0, 4, 1, 1), STATUS_RANGE);
    EXPECT_STATUS(engine_set_widget_state(handle(), -1, 4, 1, 1), STATUS_BAD_ARGUMENT) << "no widget table";
    EXPECT_EQ(engine_get_widget_state(handle(), -1, 4, 7), 0u);
    // With a widget table the request is handed on: a widget the table does
    // not hold is not found, and reads as no state.
    instance()->table_3 = table_node_create(nullptr, allocator);
    EXPECT_STATUS(engine_set_widget_state(handle(), 2, 4, 1, 1), STATUS_NOT_FOUND);
    EXPECT_EQ(engine_get_widget_state(handle(), 2, 4, 7), 0u);
}

// The copy covers what describes the picture. The reference count, flags and allocator belong to
// the caller's record and must survive it, since overwriting them would upset that record's own
// lifetime.
TEST_F(EngineParts, TheDisplayDescriptorIsCopiedFieldByField) {
    uint16_t pixels[4] = {};
    const uint16_t palette[2] = {1, 2};
    ImageRec &d = display();
    d.format = PF_RGB565;
    // A negative pitch must come through with its sign, which is why the values are compared as
    // int64_t next to the unsigned ones.
    d.pitch = -2;
    d.pixels = pixels;
    d.origin_x = -30;
    d.origin_y = 40;
    image_set_clip(&d, 1, 2, 3, 4);
    d.palette_count = 2;
    d.palette = palette;
    ImageRec out;
    ASSERT_EQ(image_create(&out, allocator), &out);
    out.ref_count = 3;
    out.flags = IMG_MIRROR_X;
    ASSERT_STATUS(engine_get_display(handle(), &out), STATUS_OK);
    EXPECT_EQ(out.format, uint32_t{PF_RGB565});
    EXPECT_EQ((std::vector<int64_t>{out.width, out.height, out.pitch, out.origin_x, out.origin_y, out.clip_x,
                                    out.clip_y, out.clip_w, out.clip_h, out.palette_count}),
              (std::vector<int64_t>{240, 400, -2, -30, 40, 1, 2, 3, 4, 2}));
    // The pointers are copied, not the pixels or the palette, so out refers to the same memory as
    // the display.
    EXPECT_EQ(out.pixels, pixels);
    EXPECT_EQ(out.palette, palette);
    EXPECT_EQ((std::vector<int64_t>{out.ref_count, out.flags}), (std::vector<int64_t>{3, IMG_MIRROR_X}));
    EXPECT_EQ(out.allocator, static_cast<Allocator *>(allocator));
    // Without a graphics context the caller still reads a defined record.
    GfxContext *gfx = player()->gfx;
    player()->gfx = nullptr;
    ASSERT_STATUS(engine_get_display(handle(), &out), STATUS_OK);
    player()->gfx = gfx;
    EXPECT_EQ((std::vector<int64_t>{out.format, out.width, out.height, out.origin_x, out.origin_y, out.clip_w}),
              (std::vector<int64_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out.pixels, nullptr);
    // The zeroed record still keeps the caller's own fields.
    EXPECT_EQ(out.ref_count, 3);
    EXPECT_STATUS(engine_get_display(handle(), nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_get_display(nullptr, &out), STATUS_BAD_ARGUMENT);
}
