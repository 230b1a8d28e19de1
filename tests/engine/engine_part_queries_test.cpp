// Queries on the part tables: finding a part, its value, counting and
// listing the parts of a page, and merging the rows of one part into
// another.

#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/group_table.h"
#include "support/parts_fixture.h"
#include "support/status_names.h"

namespace {

using testkit::GroupTable;
using Rows = std::vector<std::vector<uint32_t>>;

// Puts three empty part tables into the instance for the tests to fill. In these tests finding a
// part reads table_7, its value comes from table_3, and counting and listing use table_8. A merge
// takes part A from table_3 and looks for part B in table_8 before table_3.
class PartQueries : public testkit::PartsFixture {
protected:
    void SetUp() override {
        PartsFixture::SetUp();
        for (TableNode **field : {&instance()->table_3, &instance()->table_7, &instance()->table_8}) {
            GroupTable &table = field == &instance()->table_3 ? t3 : field == &instance()->table_7 ? t7 : t8;
            // The instance's field holds a reference of its own, so the engine can release the
            // table without taking it from the GroupTable that built it.
            node_addref(RT_NODE(table.table()));
            *field = table.table();
        }
    }

    // A part with `children` timelines whose rows play the given cells.
    StateNode *part_with(GroupTable &table, GroupNode *group, uint32_t id, uint32_t children, const Rows &rows) {
        // The row count is fixed when the part is made, and the timelines are added before the
        // rows because a cell is the zero-based number of one of the part's children. {2, 3} thus
        // plays the third and the fourth timeline.
        StateNode *part = table.add_state(group, id, static_cast<uint32_t>(rows.size()), 0);
        for (uint32_t i = 0; i < children; ++i) {
            content.add_timeline(part);
        }
        for (uint32_t r = 0; r < rows.size(); ++r) {
            content.set_row(part, r, rows[r]);
        }
        return part;
    }

    // Reads the rows back through the accessors in the shape part_with takes, so a whole part can
    // be compared with one literal. Rows may differ in length, which is why each is asked for its
    // own cell count.
    static Rows cells(StateNode *part) {
        Rows rows(state_node_row_count(part));
        for (uint32_t r = 0; r < rows.size(); ++r) {
            for (uint32_t c = 0; c < state_node_cell_count(part, r); ++c) {
                rows[r].push_back(state_node_cell_child(part, r, c));
            }
        }
        return rows;
    }

    GroupTable t3{allocator};
    GroupTable t7{allocator};
    GroupTable t8{allocator};
};

TEST_F(PartQueries, FindTakesTheFirstGroupOfThePageAndMatchesTheWholeId) {
    GroupNode *page1 = t7.add_group(1);
    // Carries the wanted id and stands ahead of the real part, so a search that looked at ids
    // without checking the node's kind would stop here.
    timeline_node_set_id(t7.add(page1, timeline_node_create(nullptr, allocator)), 7);  // not a part
    StateNode *zero = t7.add_state(page1, 0, 0, 0);
    // The low 16 bits of 0x10007 are 7, and this part comes before the one with id 7. A comparison
    // cut to 16 bits would return it for both ids.
    StateNode *wide = t7.add_state(page1, 0x10007, 0, 0);
    StateNode *seven = t7.add_state(page1, 7, 0, 0);
    GroupNode *page2 = t7.add_group(2);
    StateNode *other = t7.add_state(page2, 7, 0, 0);
    t7.add_state(t7.add_group(1), 9, 0, 0);  // a second group of page 1 is never searched

    // Page -1 means the current page, which is page 1 here. Page 0, which counting and listing
    // take as all pages, finds nothing, and neither does -2 or a page without a group.
    struct Case {
        int32_t page;
        uint32_t id;
        StateNode *expected;
    } cases[] = {
        {1, 7, seven},   {-1, 7, seven},  {2, 7, other},    {1, 0x10007, wide}, {1, 0, zero},
        {1, 9, nullptr}, {0, 7, nullptr}, {-2, 7, nullptr}, {3, 7, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << ", id " << c.id);
        EXPECT_EQ(engine_find_part_node(handle(), c.page, c.id), c.expected);
    }
    player()->page = 5;  // no current page: -1 finds nothing
    EXPECT_EQ(engine_find_part_node(handle(), -1, 7), nullptr);
    EXPECT_EQ(engine_find_part_node(nullptr, 1, 7), nullptr);
}

TEST_F(PartQueries, ValueIsTheValueElseTheKindSignExtended) {
    GroupNode *group = t3.add_group(1);
    StateNode *valued = t3.add_state(group, 5, 0, 0);
    // Needs more than 16 bits, so the value has to come back whole and not cut to the width of the
    // kind.
    state_node_set_value(valued, 0x12345);
    StateNode *kinded = t3.add_state(group, 6, 0, 0);
    // This part is given no value, so its 16-bit kind answers instead: 0xFFFE with its sign
    // extended is -2.
    kinded->header.kind = 0xFFFE;
    EXPECT_EQ(engine_part_value(handle(), 1, 5), 0x12345);
    EXPECT_EQ(engine_part_value(handle(), -1, 6), -2);
    // An unknown id, page 0, page -2 and a page without a group all give 0, so a caller cannot
    // tell these apart from a part whose value is 0.
    EXPECT_EQ(engine_part_value(handle(), 1, 8), 0);
    EXPECT_EQ(engine_part_value(handle(), 0, 5), 0);
    EXPECT_EQ(engine_part_value(handle(), -2, 5), 0);
    EXPECT_EQ(engine_part_value(handle(), 2, 5), 0);
}

TEST_F(PartQueries, CountAndListTakeThePartsWithAnId) {
    GroupNode *page1 = t8.add_group(1);
    // One of the six ids is 0, and such a part is neither counted nor listed. That leaves five for
    // page 1.
    for (uint32_t id : {11u, 0u, 12u, 13u, 14u, 15u}) {
        t8.add_state(page1, id, 0, 0);
    }
    timeline_node_set_id(t8.add(page1, timeline_node_create(nullptr, allocator)), 16);  // not a part
    t8.add_state(t8.add_group(2), 21, 0, 0);
    EXPECT_EQ(engine_count_state_nodes(handle(), 1), 5u);
    EXPECT_EQ(engine_count_state_nodes(handle(), -1), 5u);
    EXPECT_EQ(engine_count_state_nodes(handle(), 2), 1u);
    // Page 0 takes all pages together: five parts from page 1 and one from page 2.
    EXPECT_EQ(engine_count_state_nodes(handle(), 0), 6u);
    EXPECT_EQ(engine_count_state_nodes(handle(), -2), 0u);

    uint32_t ids[8] = {};
    uint32_t count = 99;
    // The limit of 2 cuts the list short without an error, and count tells how many ids were
    // written, not that five exist. The third slot keeps its initial 0, so nothing was written
    // past the limit.
    ASSERT_STATUS(engine_list_state_nodes(handle(), 1, 2, &count, ids), STATUS_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t>{11, 12, 0}));
    ASSERT_STATUS(engine_list_state_nodes(handle(), 0, 8, &count, ids), STATUS_OK);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{11, 12, 13, 14, 15, 21}));
    // A page without a group is an empty list and not a failure.
    ASSERT_STATUS(engine_list_state_nodes(handle(), 3, 8, &count, ids), STATUS_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(PartQueries, ListAnswersEachFailure) {
    t8.add_state(t8.add_group(1), 11, 0, 0);
    uint32_t ids[4];
    uint32_t count = 99;
    EXPECT_STATUS(engine_list_state_nodes(nullptr, 1, 4, &count, ids), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_list_state_nodes(handle(), 1, 4, nullptr, ids), STATUS_NULL_OUTPUT);
    EXPECT_STATUS(engine_list_state_nodes(handle(), 1, 4, &count, nullptr), STATUS_NULL_OUTPUT);
    EXPECT_STATUS(engine_list_state_nodes(handle(), -2, 4, &count, ids), STATUS_RANGE);
    // The failed calls leave count at 0 and not at the 99 it started with, so a caller who ignores
    // the status still reads no ids.
    EXPECT_EQ(count, 0u);
    const size_t live = allocator.live_blocks();
    // Listing needs memory for its own work, so it can fail even though the caller supplies the
    // array. The block count shows that the failure leaves nothing behind.
    allocator.fail_at(1);
    EXPECT_STATUS(engine_list_state_nodes(handle(), 1, 4, &count, ids), STATUS_NO_MEMORY);
    EXPECT_EQ(allocator.live_blocks(), live);
    allocator.fail_never();
    // Page 5 has no current page behind it, so -1 is out of range, whereas page 3 given outright
    // was merely empty in the test above.
    player()->page = 5;
    EXPECT_STATUS(engine_list_state_nodes(handle(), -1, 4, &count, ids), STATUS_RANGE);
    // Gives back the instance's reference before the field is cleared, since the pointer is the
    // only record of it there.
    node_release(RT_NODE(instance()->table_8));
    instance()->table_8 = nullptr;
    EXPECT_STATUS(engine_list_state_nodes(handle(), 1, 4, &count, ids), STATUS_NOT_FOUND);
}

// Part A: five rows whose packed counts 1, 1, 2, 1, 1 give it six own
// timelines; part B: two timelines, every row playing both.
class PartMerge : public PartQueries {
protected:
    void SetUp() override {
        PartQueries::SetUp();
        group = t3.add_group(1);
        a = part_with(t3, group, 40, 6, {{0}, {1}, {2, 3}, {4}, {5}});
        const uint32_t packed[] = {1, 1, 2, 1, 1};
        // The counts tell how many cells at the front of each row are A's own. A merge relies on
        // them to know where the cells of an earlier merge begin.
        state_node_set_packed_counts(a, pack_5bit_fields(5, packed));
        b = part_with(t3, group, 41, 2, Rows(5, {0, 1}));
        // Gives B's two cells different flags and the second one a time, so that a merge shows
        // what is carried over: the flags are, the time of 70 is not.
        for (uint32_t r = 0; r < 5; ++r) {
            state_node_set_cell_flags(b, r, 0, CELL_HIDDEN);
            state_node_set_cell_flags(b, r, 1, CELL_PAUSED);
            state_node_set_cell_time(b, r, 1, 70);
        }
    }

    GroupNode *group = nullptr;
    StateNode *a = nullptr;
    StateNode *b = nullptr;
};

TEST_F(PartMerge, BAppendsItsCellsAndZeroTakesThemAway) {
    state_node_set_cell_time(a, 2, 1, 33);
    state_node_set_cell_flags(a, 2, 1, CELL_SEEK_FIXED);
    // Kept so that the merged part can be shown to hold this very node and not a copy of it.
    NodeHeader *b_child = state_node_child(b, 1);

    ASSERT_STATUS(engine_merge_part_rows(handle(), 1, 40, 41), STATUS_OK);
    // A has six timelines, so B's children 0 and 1 become 6 and 7, and every row of A gets both
    // behind its own cells. Row 2 has two cells of its own and ends with four.
    EXPECT_EQ(cells(a), (Rows{{0, 6, 7}, {1, 6, 7}, {2, 3, 6, 7}, {4, 6, 7}, {5, 6, 7}}));
    EXPECT_EQ(state_node_child_count(a), 8u);
    EXPECT_EQ(state_node_child(a, 7), b_child);
    EXPECT_EQ(state_node_cell_time(a, 2, 1), 33u) << "A's own cells keep their times";
    EXPECT_EQ(state_node_cell_flags(a, 2, 1), static_cast<int>(CELL_SEEK_FIXED));
    EXPECT_EQ(state_node_cell_flags(a, 2, 2), static_cast<int>(CELL_HIDDEN));
    EXPECT_EQ(state_node_cell_flags(a, 2, 3), static_cast<int>(CELL_PAUSED));
    EXPECT_EQ(state_node_cell_time(a, 2, 3), 0u) << "appended cells start at time 0";

    // A second merge replaces the first one's cells instead of adding more.
    ASSERT_STATUS(engine_merge_part_rows(handle(), -1, 40, 41), STATUS_OK);
    EXPECT_EQ(cells(a)[2], (std::vector<uint32_t>{2, 3, 6, 7}));

    // An id of 0 for B means no second part: each row is cut back to its own cells, and the
    // timelines that came from B are taken off again.
    ASSERT_STATUS(engine_merge_part_rows(handle(), 1, 40, 0), STATUS_OK);
    EXPECT_EQ(cells(a), (Rows{{0}, {1}, {2, 3}, {4}, {5}}));
    EXPECT_EQ(state_node_child_count(a), 6u);
    EXPECT_EQ(state_node_cell_time(a, 2, 1), 33u);
    EXPECT_EQ(cells(b), Rows(5, {0, 1})) << "B is left alone";
}

TEST_F(PartMerge, SixRowsMergeThreeMappedRowsWithUnpackedSpans) {
    // Without packed counts a row owns one cell, two in mapped row 2.
    StateNode *six = part_with(t3, t3.add_group(2), 50, 4, {{0}, {1, 2}, {3}, {0}, {0}, {0}});
    part_with(t8, t8.add_group(2), 51, 4, {{0}, {1}, {2}, {3}});
    uint32_t mapped = 0;
    // With 3 as the second argument, row 1 stands for mapped row 2 and row 2 for mapped row 3.
    // With 5, row 1 stays row 1 and owns a single cell.
    EXPECT_EQ(part_row_span(six, 3, 1, &mapped), 2u);
    EXPECT_EQ(mapped, 2u);
    EXPECT_EQ(part_row_span(six, 3, 2, &mapped), 1u);
    EXPECT_EQ(mapped, 3u);
    EXPECT_EQ(part_row_span(six, 5, 1, &mapped), 1u);
    EXPECT_EQ(mapped, 1u);

    ASSERT_STATUS(engine_merge_part_rows(handle(), 2, 50, 51), STATUS_OK);
    // B's children come after A's four, so its child n becomes 4 + n. Row 0 takes B's row 0 and
    // gets 4, row 1 takes B's row 2 and gets 6, and row 2 takes B's row 3 and gets 7. B's row 1 is
    // not used, and the last three rows stay as they were.
    EXPECT_EQ(cells(six), (Rows{{0, 4}, {1, 2, 6}, {3, 7}, {0}, {0}, {0}}));
}

TEST_F(PartMerge, BComesFromTheTableOfPagePartsFirst) {
    // Id 41 now exists in both tables. This one has a single timeline, so {0, 6} shows that it was
    // chosen; the part from the setup would have given {0, 6, 7}.
    part_with(t8, t8.add_group(1), 41, 1, Rows(5, {0}));
    ASSERT_STATUS(engine_merge_part_rows(handle(), 1, 40, 41), STATUS_OK);
    EXPECT_EQ(cells(a)[0], (std::vector<uint32_t>{0, 6}));
}

TEST_F(PartMerge, RefusalsChangeNothing) {
    t3.add_state(group, 42, 4, 0);
    // 251 timelines, the last one played: behind A's six it would be child 256.
    part_with(t3, group, 43, 251, Rows(5, {250}));
    // A row of 255 cells: behind A's own cell it would hold 256.
    part_with(t3, group, 44, 1, Rows(5, std::vector<uint32_t>(255, 0)));
    // A merge needs one definite page, so 0 and -2 are refused, as is merging a part with itself.
    // An id of 0 is allowed for B but not for A.
    struct Case {
        int32_t page;
        uint32_t id_a;
        uint32_t id_b;
        rt_status status;
    } cases[] = {
        {1, 40, 40, STATUS_RANGE},     {0, 40, 41, STATUS_RANGE},     {-2, 40, 41, STATUS_RANGE},
        {1, 0, 41, STATUS_NOT_FOUND},  {1, 39, 41, STATUS_NOT_FOUND}, {1, 40, 39, STATUS_NOT_FOUND},
        {2, 40, 41, STATUS_NOT_FOUND}, {1, 42, 41, STATUS_MISSING},   {1, 40, 43, STATUS_RANGE},
        {1, 40, 44, STATUS_RANGE},
    };
    const Rows before = cells(a);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << ", " << c.id_a << " with " << c.id_b);
        EXPECT_STATUS(engine_merge_part_rows(handle(), c.page, c.id_a, c.id_b), c.status);
        // Checked after each refusal, because a limit found only halfway through the rows would
        // leave the first ones already extended.
        EXPECT_EQ(cells(a), before);
        EXPECT_EQ(state_node_child_count(a), 6u);
    }
    EXPECT_STATUS(engine_merge_part_rows(nullptr, 1, 40, 41), STATUS_BAD_ARGUMENT);
    player()->page = 5;
    EXPECT_STATUS(engine_merge_part_rows(handle(), -1, 40, 41), STATUS_RANGE);
}

TEST_F(PartMerge, ACellErrorEndsTheMergeAndKeepsEarlierBits) {
    // Row 2 claims two own cells but holds one.
    content.set_row(a, 2, {2});
    // Starts the part from one known error bit, so the final check can tell the old bit from the
    // one the merge adds.
    node_clear_error(RT_NODE(a));
    a->header.errors = STATUS_MISSING;
    // Cutting row 2 back means stepping over two own cells, and the second is not there. The merge
    // stops with STATUS_INDEX, and that bit joins STATUS_MISSING in the node instead of replacing
    // it.
    EXPECT_STATUS(engine_merge_part_rows(handle(), 1, 40, 0), STATUS_INDEX);
    EXPECT_STATUS(node_error(RT_NODE(a)), STATUS_MISSING | STATUS_INDEX);
}

TEST_F(PartMerge, TheMergedPartsBoxIsRedrawn) {
    // The rectangle lives in the page's item, where the part queries find it.
    part(item, 40, 5, 0, testkit::spec_rect(0, 0, 12, 14, 30, 20, 0));
    // The merge finds part 40's rectangle in the item and marks it for redrawing, so the dirty
    // area is exactly its position 12, 14 and its size 30 by 20.
    ASSERT_STATUS(engine_merge_part_rows(handle(), 1, 40, 41), STATUS_OK);
    EXPECT_EQ(dirty().clip_x, 12);
    EXPECT_EQ(dirty().clip_y, 14);
    EXPECT_EQ(dirty().clip_w, 30);
    EXPECT_EQ(dirty().clip_h, 20);
}

}  // namespace
