// StateNode: rows and cells with their limits, the current row, the packed
// cell counts, and destroy cascades down to the keys of its timelines. The
// standard child list runs in child_list_test.cpp.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/containers.h"
#include "engine/element_node.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"
#include "support/oom_sweep.h"
#include "support/probe_node.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;

// Everything one row holds, to compare before and after a step.
struct RowSnapshot {
    uint8_t count;
    // The addresses are kept as well as the values, so that a comparison also shows whether a row
    // still uses the same arrays.
    const void *children, *times, *flags;
    std::vector<uint32_t> cells;  // child, time, flags of each counted cell

    // A row rebuilt with equal values in new arrays compares as different, because the three
    // addresses take part. Tests that expect an untouched row rely on this.
    bool operator==(const RowSnapshot &o) const {
        return count == o.count && children == o.children && times == o.times && flags == o.flags && cells == o.cells;
    }
};

// Each test gets its own StateNode, made in memory from the tracking allocator, and TearDown
// releases it. The helpers build on one another: add_children supplies the timelines, fill_row
// points cells at them, and row reads a row back for comparison.
class State : public testing::Test {
protected:
    TrackingAllocator alloc;
    StateNode *state = nullptr;
    // The state counts its children but does not own these probes. TearDown runs before the
    // fixture's members are destroyed, so the probes are still there when the state lets go of
    // them.
    std::vector<std::unique_ptr<ProbeNode>> probes;  // outlive the state

    // The probes sit behind unique_ptr, so a NodeHeader pointer handed out earlier stays valid
    // when the vector grows and moves its elements.
    NodeHeader *probe(int type, uint32_t id) {
        probes.push_back(std::make_unique<ProbeNode>(type, id));
        return probes.back()->node();
    }

    void SetUp() override { state = state_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(state)); }

    // n timeline children with ids 100, 101, ...
    void add_children(uint32_t n) {
        // The child count comes first: it makes the slots that the loop then fills by index.
        ASSERT_STATUS(state_node_set_child_count(state, n), STATUS_OK);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_STATUS(state_node_set_child(state, i, probe(NODE_TIMELINE, 100 + i)), STATUS_OK);
        }
    }
    // Row gets n cells playing children n-1 .. 0, cell c at time 10 * (c + 1)
    // with flags c + 1.
    void fill_row(uint32_t row, uint32_t n) {
        std::vector<uint32_t> indices;
        for (uint32_t c = 0; c < n; ++c) {
            // The order is reversed so that a cell's number and its child differ, except in the
            // middle of an odd row. With n = 4 the cells play 3, 2, 1, 0, and a setter that stored
            // c instead of the index would be noticed.
            indices.push_back(n - 1 - c);
        }
        // This call gives the row its cell count, so it has to precede the loop below: the time
        // and flag setters refuse a cell at or beyond that count.
        ASSERT_STATUS(state_node_set_cells(state, row, n, indices.data()), STATUS_OK);
        for (uint32_t c = 0; c < n; ++c) {
            ASSERT_STATUS(state_node_set_cell_time(state, row, c, 10 * (c + 1)), STATUS_OK);
            ASSERT_STATUS(state_node_set_cell_flags(state, row, c, c + 1), STATUS_OK);
        }
    }
    // The tables are indexed directly, without a check, so r must be below the row count and the
    // tables must be present. The cell values go through the accessors instead.
    RowSnapshot row(uint32_t r) {
        RowSnapshot s{state->cell_counts[r], state->cell_children[r], state->cell_times[r], state->cell_flags[r], {}};
        for (uint32_t c = 0; c < s.count; ++c) {
            s.cells.push_back(state_node_cell_child(state, r, c));
            s.cells.push_back(state_node_cell_time(state, r, c));
            // Flags read back signed, so a stored 0x80 becomes 0xFFFFFF80 here. That does no harm,
            // since the values are only compared with others converted the same way.
            s.cells.push_back(static_cast<uint32_t>(state_node_cell_flags(state, r, c)));
        }
        return s;
    }
};

TEST_F(State, GrowingRowsKeepsOldRowsAndGivesNewOnesNoCells) {
    add_children(5);
    ASSERT_STATUS(state_node_set_row_count(state, 2), STATUS_OK);
    fill_row(0, 2);
    fill_row(1, 3);
    // The two rows get different cell counts, so rows exchanged or shifted during the growth would
    // not match their snapshots.
    const RowSnapshot rows[2] = {row(0), row(1)};

    ASSERT_STATUS(state_node_set_row_count(state, 3), STATUS_OK);
    EXPECT_EQ(state_node_row_count(state), 3u);
    // The snapshots include the array addresses, so growing must carry each old row's pointers
    // over into the new tables rather than copy its cells.
    EXPECT_TRUE(row(0) == rows[0]);
    EXPECT_TRUE(row(1) == rows[1]);
    EXPECT_EQ(state_node_cell_count(state, 2), 0u);
    // A new row owns no arrays yet, so its pointer must be null and not whatever the fresh table
    // memory held.
    EXPECT_EQ(state->cell_children[2], nullptr);
    // The count table has one byte for each row, and the tables grow to exactly the requested
    // size: three rows give three bytes here and three pointers in the time table.
    EXPECT_EQ(alloc.block_size(state->cell_counts), 3u);
    EXPECT_EQ(alloc.block_size(state->cell_times), 3 * sizeof(uint32_t *));
    EXPECT_EQ(node_error(RT_NODE(state)), 0u);
}

TEST_F(State, DroppedRowsFreeTheirArraysEvenWhenTheyHoldNoCells) {
    add_children(3);
    ASSERT_STATUS(state_node_set_row_count(state, 3), STATUS_OK);
    fill_row(0, 1);
    fill_row(1, 3);
    fill_row(2, 3);
    // A row set to no cells keeps its arrays for reuse.
    ASSERT_STATUS(state_node_set_cells(state, 2, 0, nullptr), STATUS_OK);
    EXPECT_NE(state->cell_children[2], nullptr);
    // Taken after row 2 was emptied, so the number still includes the three arrays which that row
    // keeps.
    const size_t blocks = alloc.live_blocks();

    void *tables = state->cell_counts;
    ASSERT_STATUS(state_node_set_row_count(state, 1), STATUS_OK);
    // Freeing must go by the array pointers and not by the cell count. Row 2 counts no cells, and
    // skipping it for that reason would give blocks - 3.
    EXPECT_EQ(alloc.live_blocks(), blocks - 6);  // rows 1 and 2, three arrays each
    EXPECT_EQ(state->cell_counts, tables);       // the tables stay
    EXPECT_EQ(state_node_cell_count(state, 0), 1u);

    // Growing back gives rows without cells, not the dropped ones.
    ASSERT_STATUS(state_node_set_row_count(state, 3), STATUS_OK);
    // Row 1 had three cells before it was dropped, so a count left over in the kept table would
    // show here as 3.
    EXPECT_EQ(state_node_cell_count(state, 1), 0u);
    EXPECT_EQ(state_node_cell_count(state, 2), 0u);
}

TEST_F(State, RowCountLimitAndMissingAllocator) {
    // The largest row count is 255. A refused count is also recorded on the node and leaves the
    // old count, here 0, in place.
    EXPECT_STATUS(state_node_set_row_count(state, 256), STATUS_RANGE);
    EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_RANGE);
    EXPECT_EQ(state_node_row_count(state), 0u);
    ASSERT_STATUS(state_node_set_row_count(state, 255), STATUS_OK);
    EXPECT_EQ(state_node_row_count(state), 255u);
    // Row 254 is the last one at the limit, and reading it must still find a count of zero.
    EXPECT_EQ(state_node_cell_count(state, 254), 0u);

    // The allocator is saved and put back at the end, because TearDown still has to free the node
    // and its tables.
    Allocator *allocator = state->header.allocator;
    state->header.allocator = nullptr;
    node_clear_error(RT_NODE(state));
    // Going from 255 rows to 2 keeps the tables, and the dropped rows own no arrays, so there is
    // nothing to allocate or free.
    EXPECT_EQ(state_node_set_row_count(state, 2), STATUS_OK);  // shrinking needs none
    // Growing asks for an allocator even though the kept tables once had room for 255 rows: a row
    // count above the current one means new tables. The refusal leaves the count at 2.
    EXPECT_STATUS(state_node_set_row_count(state, 3), STATUS_MISSING);
    EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_MISSING);
    EXPECT_EQ(state_node_row_count(state), 2u);
    state->header.allocator = allocator;
}

TEST_F(State, FewerCellsReuseTheRowMoreCellsRebuildIt) {
    add_children(6);
    ASSERT_STATUS(state_node_set_row_count(state, 1), STATUS_OK);
    fill_row(0, 5);
    // At this point the cells play children 4, 3, 2, 1, 0 at times 10 to 50 with flags 1 to 5.
    const RowSnapshot five = row(0);

    const uint32_t three[3] = {4, 5, 0};
    ASSERT_STATUS(state_node_set_cells(state, 0, 3, three), STATUS_OK);
    const RowSnapshot reused = row(0);
    EXPECT_EQ(reused.count, 3u);
    // Three cells fit where five were, so the same three arrays must be used again and only the
    // count and the child indices change.
    EXPECT_EQ(reused.children, five.children);
    EXPECT_EQ(reused.times, five.times);
    EXPECT_EQ(reused.flags, five.flags);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(state_node_cell_child(state, 0, c), three[c]);
        // Setting fewer cells does not reset the remaining ones: cells 0 to 2 keep times 10, 20,
        // 30 and flags 1, 2, 3 although they now play other children. A caller that wants fresh
        // cells has to set both.
        EXPECT_EQ(state_node_cell_time(state, 0, c), 10 * (c + 1));  // kept
        EXPECT_EQ(state_node_cell_flags(state, 0, c), static_cast<int>(c + 1));
    }

    const uint32_t six[6] = {0, 1, 2, 3, 4, 5};
    // Six cells exceed the three now counted as well as the five the arrays were made for, so the
    // row gets new arrays.
    ASSERT_STATUS(state_node_set_cells(state, 0, 6, six), STATUS_OK);
    EXPECT_EQ(state_node_cell_count(state, 0), 6u);
    // The new arrays are sized for exactly the requested cells, with no spare room.
    EXPECT_EQ(alloc.block_size(state->cell_times[0]), 6 * sizeof(uint32_t));
    EXPECT_EQ(alloc.block_size(five.times), 0u);  // the old arrays are gone
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(state_node_cell_child(state, 0, c), six[c]);
        // Unlike the reuse above, a rebuild carries nothing over: times and flags start at zero
        // even for the cells that existed before, so they have to be set again after a row grows.
        EXPECT_EQ(state_node_cell_time(state, 0, c), 0u);
        EXPECT_EQ(state_node_cell_flags(state, 0, c), 0);
    }
    EXPECT_EQ(node_error(RT_NODE(state)), 0u);
}

TEST_F(State, CellsByIdNameTheFirstTimelineChildCarryingTheId) {
    // Child 1 carries the id but is no timeline.
    NodeHeader *children[5] = {probe(NODE_TIMELINE, 7), probe(NODE_ELEMENT, 9), probe(NODE_TIMELINE, 9), nullptr,
                               probe(NODE_TIMELINE, 7)};
    ASSERT_STATUS(state_node_set_child_count(state, 5), STATUS_OK);
    for (uint32_t i = 0; i < 5; ++i) {
        // A null child is accepted, which leaves slot 3 empty. The search by id must step over it.
        ASSERT_STATUS(state_node_set_child(state, i, children[i]), STATUS_OK);
    }
    ASSERT_STATUS(state_node_set_row_count(state, 1), STATUS_OK);
    // Id 9 passes over child 1, which is an element, and finds child 2. Id 7 is carried by
    // children 0 and 4, and the lower index wins. The repeated 9 shows that two cells of a row may
    // play the same child.
    const uint32_t ids[3] = {9, 7, 9};
    ASSERT_STATUS(state_node_set_cells_by_id(state, 0, 3, ids), STATUS_OK);
    EXPECT_EQ(state_node_cell_child(state, 0, 0), 2u);
    EXPECT_EQ(state_node_cell_child(state, 0, 1), 0u);
    EXPECT_EQ(state_node_cell_child(state, 0, 2), 2u);
}

// Every refusal of the two cell setters: its status, recorded, and the row
// exactly as it was.
TEST_F(State, CellSetterRefusalsLeaveTheRowAsItWas) {
    // The children get ids 100 to 399, so child 256 exists and has an id, although its index does
    // not fit the byte in which a cell keeps it.
    add_children(300);  // more children than a cell can name
    ASSERT_STATUS(state_node_set_row_count(state, 2), STATUS_OK);
    fill_row(0, 4);
    // As indices these zeros are valid, so only the number of cells can be the reason for the
    // refusal. As ids they match no child, yet STATUS_RANGE is expected, so the count is checked
    // before any id is looked up.
    std::vector<uint32_t> many(256, 0);
    // The first value is good and the second is the first index past the children, so a setter
    // that stored values while checking them would leave a changed cell behind. The same values
    // serve the bad-row case, where STATUS_INDEX shows that the row is checked before them.
    const uint32_t at_count[2] = {0, 300};
    // Index 256 names a real child here. Cut to a byte it would become 0 and silently play another
    // child, so it has to be refused.
    const uint32_t beyond_byte[2] = {1, 256};
    // No child carries id 7. The setter answers STATUS_NO_MEMORY for it, the same status as for a
    // failed allocation.
    const uint32_t unknown_id[2] = {100, 7};
    // Id 356 is found, at child 256, and is then refused for its index. That is why its status
    // differs from that of an unknown id.
    const uint32_t id_beyond_byte[2] = {100, 100 + 256};
    // Five cells are more than the four in row 0, so this would need new arrays. The refusal must
    // leave neither the old arrays replaced nor new ones behind.
    const uint32_t grow_at_count[5] = {0, 1, 2, 3, 300};
    const uint32_t grow_unknown_id[5] = {100, 101, 102, 103, 7};
    struct Case {
        const char *what;
        bool by_id;
        uint32_t row, n;
        const uint32_t *values;
        rt_status status;
    };
    const Case cases[] = {
        {"row at row count", false, 2, 2, at_count, STATUS_INDEX},
        {"cells without values", false, 0, 2, nullptr, STATUS_BAD_ARGUMENT},
        {"ids without values", true, 0, 2, nullptr, STATUS_BAD_ARGUMENT},
        {"256 cells", false, 0, 256, many.data(), STATUS_RANGE},
        {"256 ids", true, 0, 256, many.data(), STATUS_RANGE},
        {"index at child count", false, 0, 2, at_count, STATUS_RANGE},
        {"index beyond a byte", false, 0, 2, beyond_byte, STATUS_RANGE},
        {"id no timeline carries", true, 0, 2, unknown_id, STATUS_NO_MEMORY},
        {"id of child 256", true, 0, 2, id_beyond_byte, STATUS_RANGE},
        // The same failures on a row that would grow and be rebuilt.
        {"growing: index at child count", false, 0, 5, grow_at_count, STATUS_RANGE},
        {"growing: unknown id", true, 0, 5, grow_unknown_id, STATUS_NO_MEMORY},
    };
    for (const Case &c : cases) {
        const RowSnapshot before = row(0);
        const size_t blocks = alloc.live_blocks();
        // Cleared in each pass, so that the recorded status checked below comes from this call and
        // not from an earlier case.
        node_clear_error(RT_NODE(state));
        const rt_status s = c.by_id ? state_node_set_cells_by_id(state, c.row, c.n, c.values)
                                    : state_node_set_cells(state, c.row, c.n, c.values);
        EXPECT_EQ(s, c.status) << c.what;
        EXPECT_EQ(node_error(RT_NODE(state)), c.status) << c.what;
        EXPECT_TRUE(row(0) == before) << c.what;
        // An equal number of blocks shows that a refused growth gave back whatever it had
        // allocated.
        EXPECT_EQ(alloc.live_blocks(), blocks) << c.what;
    }
    // 255 cells are accepted.
    std::vector<uint32_t> most(255, 255);
    ASSERT_STATUS(state_node_set_cells(state, 1, 255, most.data()), STATUS_OK);
    EXPECT_EQ(state_node_cell_count(state, 1), 255u);
    EXPECT_EQ(state_node_cell_child(state, 1, 254), 255u);
}

TEST_F(State, CellAccessorsCheckRowCellAndArrays) {
    add_children(2);
    ASSERT_STATUS(state_node_set_row_count(state, 2), STATUS_OK);
    fill_row(0, 2);
    struct Case {
        const char *what;
        uint32_t row, cell;
        rt_status status;
    };
    // Row 1 has no arrays at all, yet its case expects STATUS_INDEX and not STATUS_MISSING: the
    // cell is compared with the count before the arrays are looked at.
    const Case cases[] = {
        {"row at row count", 2, 0, STATUS_INDEX},
        {"cell at cell count", 0, 2, STATUS_INDEX},
        {"row without cells", 1, 0, STATUS_INDEX},
    };
    for (const Case &c : cases) {
        node_clear_error(RT_NODE(state));
        EXPECT_EQ(state_node_set_cell_time(state, c.row, c.cell, 1), c.status) << c.what;
        EXPECT_EQ(state_node_set_cell_flags(state, c.row, c.cell, 1), c.status) << c.what;
        // The getters return plain values, so a 0 from a failure looks like a stored 0. Only the
        // error recorded on the node tells them apart.
        EXPECT_EQ(state_node_cell_child(state, c.row, c.cell), 0u) << c.what;
        EXPECT_EQ(state_node_cell_time(state, c.row, c.cell), 0u) << c.what;
        EXPECT_EQ(state_node_cell_flags(state, c.row, c.cell), 0) << c.what;
        EXPECT_EQ(node_error(RT_NODE(state)), c.status) << c.what;
    }
    node_clear_error(RT_NODE(state));
    EXPECT_EQ(state_node_cell_count(state, 2), 0u);
    EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_INDEX);

    // A row array or table missing beside a count, as a damaged record could
    // leave them.
    uint32_t *times = state->cell_times[0];
    // Only the time array is taken away. The count still says two cells, so cell 1 passes the
    // index check and the missing array is what stops the access.
    state->cell_times[0] = nullptr;
    node_clear_error(RT_NODE(state));
    EXPECT_STATUS(state_node_set_cell_time(state, 0, 1, 5), STATUS_MISSING);
    EXPECT_EQ(state_node_cell_time(state, 0, 1), 0u);
    EXPECT_EQ(state_node_cell_child(state, 0, 1), 0u);  // its own array is there
    // The successful child read in between does not clear the error. It stays until
    // node_clear_error is called.
    EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_MISSING);
    // The pointer has to be back before TearDown, or the array could not be freed with the node.
    state->cell_times[0] = times;

    uint8_t *counts = state->cell_counts;
    state->cell_counts = nullptr;
    node_clear_error(RT_NODE(state));
    // Without the count table even a valid row reads as having no cells, and the cell getter
    // answers 0 instead of following a null table.
    EXPECT_EQ(state_node_cell_count(state, 0), 0u);
    EXPECT_EQ(state_node_cell_child(state, 0, 0), 0u);
    const uint32_t one[1] = {0};
    EXPECT_STATUS(state_node_set_cells(state, 0, 1, one), STATUS_MISSING);
    EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_MISSING);
    state->cell_counts = counts;

    // Only the low byte of 0x180 is stored, which is 0x80, and it reads back sign-extended as
    // -128.
    ASSERT_EQ(state_node_set_cell_flags(state, 0, 0, 0x180), STATUS_OK);  // the low byte
    EXPECT_EQ(state_node_cell_flags(state, 0, 0), -128);
    ASSERT_STATUS(state_node_set_cell_flags(state, 0, 0, CELL_HIDDEN | CELL_SEEK_FIXED), STATUS_OK);
    // The expected value is written as a number, so a change to either flag constant would show
    // here.
    EXPECT_EQ(state_node_cell_flags(state, 0, 0), 5);
}

TEST_F(State, CurrentRowStaysWithinTheRowsAndReadsSigned) {
    ASSERT_STATUS(state_node_set_row_count(state, 3), STATUS_OK);
    ASSERT_STATUS(state_node_set_current_row(state, 2), STATUS_OK);
    EXPECT_EQ(state_node_current_row(state), 2);
    // The check must be made on the full value: 256 cut to a byte would be 0 and -1 would be 255.
    // Row 3 is the first past the end.
    for (int32_t bad : {3, -1, 256, INT32_MIN}) {
        node_clear_error(RT_NODE(state));
        EXPECT_EQ(state_node_set_current_row(state, bad), STATUS_INDEX) << bad;
        EXPECT_EQ(node_error(RT_NODE(state)), STATUS_INDEX) << bad;
        EXPECT_EQ(state_node_current_row(state), 2) << bad;
    }
    // Writing the field directly passes by the setter's check. The getter does not check either:
    // it takes the byte as signed, so 200 reads as 200 - 256 = -56.
    state->current_row = 200;  // as event actions may write it
    EXPECT_EQ(state_node_current_row(state), -56);
}

TEST(StateNode, PackedCellCounts) {
    const uint32_t counts[3] = {1, 0, 31};
    const uint32_t packed = pack_5bit_fields(3, counts);
    // Value i sits at bit 5 * i: 1 at bit 0, 0 at bit 5, and 31 << 10 = 0x7C00, which together
    // give 0x7C01.
    EXPECT_EQ(packed, 0x7C01u);
    StateNode state;
    TrackingAllocator a;
    ASSERT_EQ(state_node_create(&state, a), &state);
    state_node_set_packed_counts(&state, packed);
    // Six fields take 30 bits, so index 6 is already out of range and reads 0.
    const uint32_t fields[7] = {1, 0, 31, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(state_node_packed_count(&state, i), fields[i]) << i;
    }
    state_node_set_packed_counts(&state, 0xFFFFFFFFu);
    EXPECT_EQ(state_node_packed_count(&state, 5), 0x1Fu);
    // The top two bits are set as well, but they belong to no field. Reading them as a seventh
    // would give 3.
    EXPECT_EQ(state_node_packed_count(&state, 6), 0u);
    // The index must be checked before it is multiplied into a shift, because 5 * 0xFFFFFFFF wraps
    // around in 32 bits.
    EXPECT_EQ(state_node_packed_count(&state, 0xFFFFFFFFu), 0u);

    // Only six values count, each by its low five bits.
    const uint32_t seven[7] = {33, 2, 3, 4, 5, 6, 7};
    // 33 is binary 100001, so its low five bits give 1 and the sixth bit must not spill into the
    // next field. The seventh value is ignored.
    EXPECT_EQ(pack_5bit_fields(7, seven), 1u | 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20 | 6u << 25);
    EXPECT_EQ(pack_5bit_fields(0, seven), 0u);
    EXPECT_EQ(pack_5bit_fields(3, nullptr), 0u);

    state_node_set_value(&state, 0xABCD);
    EXPECT_EQ(state_node_value(&state), 0xABCDu);
    state_node_destroy(&state);
}

TEST(StateNode, NullNodeAnswers) {
    const uint32_t one[1] = {0};
    EXPECT_STATUS(state_node_set_child_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_child(nullptr, 0, nullptr), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_current_row(nullptr, 0), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_row_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_cells(nullptr, 0, 1, one), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_cells_by_id(nullptr, 0, 1, one), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_cell_time(nullptr, 0, 0, 1), STATUS_NULL_NODE);
    EXPECT_STATUS(state_node_set_cell_flags(nullptr, 0, 0, 1), STATUS_NULL_NODE);
    // These two setters return no status, so the test is only that they come back without touching
    // the null node.
    state_node_set_value(nullptr, 1);
    state_node_set_packed_counts(nullptr, 1);
    EXPECT_EQ(state_node_child_count(nullptr), 0u);
    EXPECT_EQ(state_node_child(nullptr, 0), nullptr);
    EXPECT_EQ(state_node_current_row(nullptr), 0);
    EXPECT_EQ(state_node_row_count(nullptr), 0u);
    EXPECT_EQ(state_node_cell_count(nullptr, 0), 0u);
    EXPECT_EQ(state_node_cell_child(nullptr, 0, 0), 0u);
    EXPECT_EQ(state_node_cell_time(nullptr, 0, 0), 0u);
    EXPECT_EQ(state_node_cell_flags(nullptr, 0, 0), 0);
    EXPECT_EQ(state_node_value(nullptr), 0u);
    EXPECT_EQ(state_node_packed_count(nullptr, 0), 0u);
}

// The walk a page makes, from the root down to the keys' resources, torn
// down from the root: every node is destroyed through the generic release,
// a resource shared by two keys is let go twice, and nothing stays live.
TEST(StateNode, DestroyCascadesFromRootToKeys) {
    TrackingAllocator a;
    // The probe lives on the stack and is declared before the nodes are made. It must still exist
    // when the release at the end reaches it.
    ProbeNode resource(NODE_RESOURCE);
    RootNode *root = root_node_create(nullptr, a);
    PageNode *page = page_node_create(nullptr, a);
    LayerNode *layer = layer_node_create(nullptr, a);
    ItemNode *item = item_node_create(nullptr, a);
    StateNode *state = state_node_create(nullptr, a);
    ElementNode *element = element_node_create(nullptr, a);
    TimelineNode *timelines[2] = {timeline_node_create(nullptr, a), timeline_node_create(nullptr, a)};
    ASSERT_STATUS(root_node_set_child_count(root, 1), STATUS_OK);
    ASSERT_STATUS(root_node_set_child(root, 0, RT_NODE(page)), STATUS_OK);
    ASSERT_STATUS(page_node_set_child_count(page, 1), STATUS_OK);
    ASSERT_STATUS(page_node_set_child(page, 0, RT_NODE(layer)), STATUS_OK);
    ASSERT_STATUS(layer_node_set_child_count(layer, 1), STATUS_OK);
    ASSERT_STATUS(layer_node_set_child(layer, 0, RT_NODE(item)), STATUS_OK);
    ASSERT_STATUS(layer_node_set_rule_count(layer, 1), STATUS_OK);
    // A rule and a queue entry give the layer contents besides its children, so the final block
    // count covers those too.
    ASSERT_STATUS(layer_node_queue_push(layer, 0x0F010101u), STATUS_OK);
    ASSERT_STATUS(item_node_set_part_count(item, 1), STATUS_OK);
    ASSERT_STATUS(item_node_set_part(item, 0, RT_NODE(state)), STATUS_OK);
    ASSERT_STATUS(element_node_set_child_count(element, 1), STATUS_OK);
    // The element is the only holder of the resource. What two keys share is the element itself,
    // through key 1 of each timeline below.
    ASSERT_STATUS(element_node_set_child(element, 0, resource.node()), STATUS_OK);
    ASSERT_STATUS(state_node_set_child_count(state, 2), STATUS_OK);
    for (uint32_t i = 0; i < 2; ++i) {
        timeline_node_set_id(timelines[i], 50 + i);
        ASSERT_STATUS(state_node_set_child(state, i, RT_NODE(timelines[i])), STATUS_OK);
        // Key 0 keeps no object, so the teardown also meets an empty slot in each timeline.
        ASSERT_STATUS(timeline_node_set_key_count(timelines[i], 2), STATUS_OK);
        ASSERT_STATUS(timeline_node_set_key_object(timelines[i], 1, RT_NODE(element)), STATUS_OK);
    }
    ASSERT_STATUS(state_node_set_row_count(state, 2), STATUS_OK);
    const uint32_t ids[2] = {51, 50};
    ASSERT_STATUS(state_node_set_cells_by_id(state, 0, 2, ids), STATUS_OK);
    // With n = 1 only ids[0] is used, so row 1 gets a single cell for id 51.
    ASSERT_STATUS(state_node_set_cells_by_id(state, 1, 1, ids), STATUS_OK);
    ASSERT_EQ(state_node_set_cells(state, 1, 0, nullptr), STATUS_OK);  // arrays kept, no cells
    // Two keys hold the element and the count is exactly 2, so creating a node adds no count of
    // its own. The element goes away when the second timeline lets go.
    EXPECT_EQ(element->header.refs, 2u);

    // This one call has to take down the whole tree. The test releases none of the other nodes
    // itself.
    node_release(RT_NODE(root));
    EXPECT_EQ(resource.held(), 0u);
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(StateNode, MadeInPlaceIsLeftEmptyByDestroy) {
    TrackingAllocator a;
    StateNode state;
    // The storage is filled with garbage first, so a field which create forgot to set would not
    // happen to be zero.
    std::memset(&state, 0xEE, sizeof state);
    ASSERT_EQ(state_node_create(&state, a), &state);
    // Given storage by the caller, create must not allocate anything. The tables come only with
    // the row count below.
    EXPECT_EQ(a.allocations(), 0u);
    EXPECT_EQ(node_type(RT_NODE(&state)), NODE_STATE);
    ASSERT_STATUS(state_node_set_row_count(&state, 2), STATUS_OK);
    const uint32_t none[1] = {0};
    EXPECT_EQ(state_node_set_cells(&state, 0, 1, none), STATUS_RANGE);  // no children to name
    state_node_destroy(&state);
    EXPECT_EQ(a.live_blocks(), 0u);
    EXPECT_EQ(state_node_row_count(&state), 0u);
    // A second destroy is allowed: the first one left the counts at zero and nothing to free
    // again.
    state_node_destroy(&state);
}

// A state built as the content loader builds it, under every allocation
// failure: the failing step answers STATUS_NO_MEMORY, the row it worked on
// is as it was, and nothing leaks.
TEST(StateNodeOom, LoaderBuildSweep) {
    // One probe serves all the runs, so a run that failed to give back its hold would disturb the
    // next ones. Its count is checked at the end of each run for that reason.
    ProbeNode timeline(NODE_TIMELINE, 42);
    uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
        StateNode *state = state_node_create(nullptr, a);
        if (state == nullptr) {
            // When the node itself could not be made, there is nothing to check or release.
            return;
        }
        bool failed = false;
        // Returns whether the step succeeded, so the && chain below stops at the first failure and
        // later steps never run on a half-built state.
        auto step = [&](rt_status s) {
            if (s != STATUS_OK) {
                EXPECT_STATUS(s, STATUS_NO_MEMORY);
                EXPECT_STATUS(node_error(RT_NODE(state)), STATUS_NO_MEMORY);
                failed = true;
            }
            return s == STATUS_OK;
        };
        const uint32_t ids[3] = {42, 42, 42};
        const uint32_t indices[3] = {0, 0, 0};
        if (step(state_node_set_child_count(state, 1)) && step(state_node_set_child(state, 0, timeline.node())) &&
            step(state_node_set_row_count(state, 2)) && step(state_node_set_cells(state, 0, 2, indices))) {
            // Row 0 holds two cells; regrowing it to three may fail.
            ASSERT_STATUS(state_node_set_cell_time(state, 0, 1, 77), STATUS_OK);
            // The address is taken before the regrowth. Finding it unchanged afterwards shows that
            // the old arrays are replaced only once all three new ones have been allocated.
            const uint8_t *children = state->cell_children[0];
            if (!step(state_node_set_cells_by_id(state, 0, 3, ids))) {
                EXPECT_EQ(state_node_cell_count(state, 0), 2u);
                EXPECT_EQ(state->cell_children[0], children);
                EXPECT_EQ(state_node_cell_time(state, 0, 1), 77u);
            } else if (step(state_node_set_row_count(state, 3))) {
                EXPECT_EQ(state_node_cell_count(state, 0), 3u);
                // The time of 77 set above is gone, because a rebuilt row starts with zero times.
                EXPECT_EQ(state_node_cell_time(state, 0, 1), 0u);  // rebuilt
            }
        }
        // The two must agree in both directions: a failed allocation may not pass unnoticed, and
        // no step may fail without one.
        EXPECT_EQ(failed, a.failures_injected() != 0);
        node_release(RT_NODE(state));
        EXPECT_EQ(timeline.held(), 0u);
    });
    // The node, the child array, four row tables, three arrays for row 0,
    // three for its rebuild, four tables again, then a clean run.
    EXPECT_EQ(runs, 17u);
}

}  // namespace
