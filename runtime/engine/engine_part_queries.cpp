#include "engine/engine_part_queries.h"

#include "engine/engine_internal.h"
#include "engine/engine_parts.h"
#include "engine/engine_queries.h"

namespace {

using rt::engine_of;

// Takes the place of a single id in both the count and the collection, so that the two work with
// the same filter and their totals can be compared.
constexpr uint32_t kAllIds = 0xFFFFFFFFu;

// Rows merged at most: the largest of 1, 5 and 3.
constexpr uint32_t kMergedRowsMax = 5;

// The first group of the table keyed key (non-zero).
GroupNode *first_group(TableNode *table, uint32_t key) {
    // A null table ends the loop at once, so callers may pass a table that was never loaded.
    // Children that are not groups are skipped.
    for (uint32_t i = 0; table != nullptr && i < table->children.count; ++i) {
        GroupNode *group = rt::list_child<GroupNode>(table->children, i);
        if (group != nullptr && group_node_key(group) == key) {
            return group;
        }
    }
    return nullptr;
}

StateNode *find_part(TableNode *table, uint32_t key, uint32_t id) {
    return rt::node_cast<StateNode>(table_node_find(table, key, NODE_STATE, id));
}

// The page key of a page argument that must name one page: -1 needs a
// player and a current page, 0 and values below -1 are out of range.
rt_status one_page_key(EngineHandle handle, int32_t page, uint32_t *key) {
    if (page < -1 || page == 0) {
        return STATUS_RANGE;
    }
    // The handle is dereferenced without a test, so callers must have checked it. Asking for the
    // player here keeps a missing player (STATUS_BAD_ARGUMENT) apart from whatever engine_page_key
    // answers.
    if (page == -1 && engine_of(handle)->player_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return rt::engine_page_key(handle, page, key);
}

// Reads cells while watching the sticky error bits: each read starts from
// clear bits, what it records ends the merge, and the node keeps the bits
// it had before as well as the new ones.
class CellReader {
public:
    rt_status status() const { return status_; }

    template <class Read>
    uint32_t read(StateNode *node, Read read) {
        // Old bits are set aside so that an earlier error is not taken for one of this read. With
        // 4 set before and 8 recorded by the read, the node ends with 12 and status_ gains only 8.
        const uint16_t kept = node->header.errors;
        node->header.errors = 0;
        const uint32_t value = read();
        const uint16_t met = node->header.errors;
        node->header.errors = static_cast<uint16_t>(kept | met);
        status_ = static_cast<rt_status>(status_ | met);
        return value;
    }
    uint32_t count(StateNode *node, uint32_t row) {
        return read(node, [=] { return uint32_t{state_node_cell_count(node, row)}; });
    }
    uint32_t child(StateNode *node, uint32_t row, uint32_t cell) {
        return read(node, [=] { return uint32_t{state_node_cell_child(node, row, cell)}; });
    }

private:
    rt_status status_ = STATUS_OK;
};

// What one merged row needs: A's own cells and the row of B it takes.
struct RowPlan {
    // The number of leading cells that belong to A; anything behind them comes from an earlier
    // merge and is dropped.
    uint32_t span;
    uint32_t mapped;
};

// Gives row r of a its first plan.span cells followed by b's cells of the
// mapped row, b's children raised by base. a's own cells keep their times
// and flags; the appended ones get time 0 and b's flags.
rt_status merge_row(StateNode *a, StateNode *b, uint32_t r, const RowPlan &plan, uint32_t base, CellReader &reader) {
    // The row is gathered in local arrays first, because the cells are rewritten in place and the
    // old times and flags are needed afterwards. When b is given, check_fit has already held span
    // plus appended cells to STATE_CELL_MAX.
    uint32_t indices[STATE_CELL_MAX];
    uint32_t times[STATE_CELL_MAX];
    uint8_t flags[STATE_CELL_MAX];
    for (uint32_t c = 0; c < plan.span; ++c) {
        indices[c] = reader.child(a, r, c);
        times[c] = reader.read(a, [=] { return state_node_cell_time(a, r, c); });
        flags[c] = static_cast<uint8_t>(reader.read(a, [=] { return uint32_t(state_node_cell_flags(a, r, c)); }));
    }
    const uint32_t appended = b != nullptr ? reader.count(b, plan.mapped) : 0;
    for (uint32_t c = 0; c < appended; ++c) {
        indices[plan.span + c] = reader.child(b, plan.mapped, c) + base;
        times[plan.span + c] = 0;
        flags[plan.span + c] =
            static_cast<uint8_t>(reader.read(b, [=] { return uint32_t(state_node_cell_flags(b, plan.mapped, c)); }));
    }
    // Read errors are tested once, after all reads and before the first write, so a failed read
    // leaves this row as it was.
    if (reader.status() != STATUS_OK) {
        return reader.status();
    }
    const uint32_t n = plan.span + appended;
    rt_status status = state_node_set_cells(a, r, n, indices);
    for (uint32_t c = 0; status == STATUS_OK && c < n; ++c) {
        status = state_node_set_cell_time(a, r, c, times[c]);
        // The status values combine as bits: the flags are written even if the time failed, both
        // errors are kept, and the loop then stops at this cell.
        status |= state_node_set_cell_flags(a, r, c, flags[c]);
    }
    return status;
}

// STATUS_RANGE when b's cells, moved behind a's own, would give a row more
// than 255 cells or name a child beyond the one-byte index.
rt_status check_fit(StateNode *b, const RowPlan *plans, uint32_t n, uint32_t base, CellReader &reader) {
    // Must run before merge_children, while a is still untouched. The child limit is tested per
    // cell: with base 6, b's child 249 becomes 255 and fits, while child 250 would become 256 and
    // is refused. A range failure is answered ahead of any read error.
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t appended = reader.count(b, plans[r].mapped);
        if (plans[r].span + appended > STATE_CELL_MAX) {
            return STATUS_RANGE;
        }
        for (uint32_t c = 0; c < appended; ++c) {
            if (reader.child(b, plans[r].mapped, c) + base > STATE_CELL_CHILD_MAX) {
                return STATUS_RANGE;
            }
        }
    }
    return reader.status();
}

bool has_cell_tables(const StateNode *part) {
    return part->cell_counts != nullptr && part->cell_children != nullptr && part->cell_times != nullptr &&
           part->cell_flags != nullptr;
}

// Sets a's children to its first span own ones followed by b's.
rt_status merge_children(StateNode *a, StateNode *b, uint32_t span) {
    // Cutting back to span first drops the children of an earlier merge, and with b null that is
    // the whole job. If a has 5 children, span is 3 and b has 4, the list goes to 3, then to 7,
    // and b's child 0 lands at index 3. b's own list is only read.
    rt_status status = state_node_set_child_count(a, span);
    const uint32_t added = b != nullptr ? b->children.count : 0;
    if (status == STATUS_OK && added != 0) {
        status = state_node_set_child_count(a, span + added);
    }
    for (uint32_t i = 0; status == STATUS_OK && i < added && b->children.slots != nullptr; ++i) {
        status = state_node_set_child(a, span + i, b->children.slots[i]);
    }
    return status;
}

rt_status merge(EngineHandle handle, uint32_t key, StateNode *a, StateNode *b) {
    uint32_t n = a->row_count;
    if (n == 6) {
        n = 3;
    } else if (n != 1 && n != 5) {
        return STATUS_MISSING;
    }
    CellReader reader;
    RowPlan plans[kMergedRowsMax];
    uint32_t span = 0;
    for (uint32_t r = 0; r < n; ++r) {
        plans[r].span = reader.read(a, [&] { return part_row_span(a, n, r, &plans[r].mapped); });
        span += plans[r].span;
    }
    if (reader.status() != STATUS_OK) {
        return reader.status();
    }
    const bool rows_of_b = b != nullptr && b->children.count != 0 && b->row_count != 0;
    if (rows_of_b) {
        if (!has_cell_tables(b) || engine_of(handle)->allocator == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        if (rt_status status = check_fit(b, plans, n, span, reader)) {
            return status;
        }
    }
    if (b != nullptr && span + b->children.count > NODE_LIST_MAX) {
        return STATUS_RANGE;
    }
    rt::engine_drop_display_list(engine_of(handle));
    if (rt_status status = merge_children(a, b, span)) {
        return status;
    }
    if (b == nullptr || rows_of_b) {
        for (uint32_t r = 0; r < n; ++r) {
            if (rt_status status = merge_row(a, b, r, plans[r], span, reader)) {
                return status;
            }
        }
    }
    // Writing the rectangle back marks the part's box for redrawing; a part
    // whose box cannot be read is left as it is.
    const int32_t page = static_cast<int32_t>(key);
    PartRect rect{};
    if (engine_get_part_rect(handle, page, static_cast<int32_t>(a->header.id), &rect) == STATUS_OK) {
        engine_set_part_rect(handle, page, static_cast<int32_t>(a->header.id), &rect);
    }
    return STATUS_OK;
}

}  // namespace

uint32_t part_row_span(StateNode *part, uint32_t n, uint32_t row, uint32_t *mapped_row) {
    // For n = 3, row 1 maps to 2 and row 2 to 3. The mapped row is stored even for a null part,
    // and it affects only the cap below; the counts are read from the unmapped row.
    const uint32_t mapped = n == 3 && (row == 1 || row == 2) ? row + 1 : row;
    if (mapped_row != nullptr) {
        *mapped_row = mapped;
    }
    if (part == nullptr) {
        return 0;
    }
    const uint32_t packed = state_node_packed_count(part, row);
    if (packed != 0) {
        return packed;
    }
    const uint32_t cells = state_node_cell_count(part, row);
    // The cap is what hides merged cells when no packed count exists: row 1 of a 3-row merge
    // holding 5 cells still reports 2, and row 0 holding 4 reports 1.
    const uint32_t cap = mapped == 2 ? 2 : 1;
    return cells < cap ? cells : cap;
}

StateNode *engine_find_part_node(EngineHandle handle, int32_t page, uint32_t id) {
    EngineInstance *instance = engine_of(handle);
    uint32_t key = 0;
    // A key of 0 is refused here because this search needs one particular page, not every group.
    if (instance == nullptr || page < -1 || rt::engine_page_key(handle, page, &key) != STATUS_OK || key == 0) {
        return nullptr;
    }
    GroupNode *group = first_group(instance->table_7, key);
    for (uint32_t i = 0; group != nullptr && i < group->children.count; ++i) {
        StateNode *part = rt::list_child<StateNode>(group->children, i);
        if (part != nullptr && part->header.id == id) {
            return part;
        }
    }
    return nullptr;
}

int32_t engine_part_value(EngineHandle handle, int32_t page, uint32_t id) {
    EngineInstance *instance = engine_of(handle);
    uint32_t key = 0;
    if (instance == nullptr || instance->table_3 == nullptr || one_page_key(handle, page, &key) != STATUS_OK) {
        return 0;
    }
    StateNode *part = find_part(instance->table_3, key, id);
    if (part == nullptr) {
        return 0;
    }
    const uint32_t value = state_node_value(part);
    // A kind of 0xFFFE comes back as -2. A result of 0 can therefore mean a failure or a part
    // whose value and kind are both 0.
    return value != 0 ? static_cast<int32_t>(value) : static_cast<int16_t>(part->header.kind);
}

uint32_t engine_count_state_nodes(EngineHandle handle, int32_t page) {
    EngineInstance *instance = engine_of(handle);
    uint32_t key = 0;
    if (instance == nullptr || instance->table_8 == nullptr || page < -1 ||
        (page == -1 && instance->player_ref == nullptr) || rt::engine_page_key(handle, page, &key) != STATUS_OK) {
        return 0;
    }
    return table_node_count_nodes(instance->table_8, key, NODE_STATE, kAllIds);
}

rt_status engine_list_state_nodes(EngineHandle handle, int32_t page, uint32_t capacity, uint32_t *count,
                                  uint32_t *ids) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (count == nullptr || ids == nullptr) {
        return STATUS_NULL_OUTPUT;
    }
    *count = 0;
    TableNode *table = instance->table_8;
    if (table == nullptr) {
        return STATUS_NOT_FOUND;
    }
    if (page < -1) {
        return STATUS_RANGE;
    }
    if (page == -1 && instance->player_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t key = 0;
    if (rt_status status = rt::engine_page_key(handle, page, &key)) {
        return status;
    }
    // The scratch array is sized for all parts of the page, not for capacity, which limits only
    // the copying. With 5 usable parts and capacity 3, the first 3 ids are stored and the count is
    // 3; engine_count_state_nodes can be asked beforehand for a suitable size.
    const uint32_t found = table_node_count_nodes(table, key, NODE_STATE, kAllIds);
    if (found == 0) {
        return STATUS_OK;
    }
    auto **nodes = static_cast<NodeHeader **>(rt::heap_alloc_array(instance->allocator, found, sizeof(NodeHeader *)));
    if (nodes == nullptr) {
        return STATUS_NO_MEMORY;
    }
    rt_status status = STATUS_OK;
    uint32_t written = 0;
    // A collection that disagrees with the count is not copied at all, and control still reaches
    // the release of the array below.
    if (table_node_collect_nodes(table, key, NODE_STATE, kAllIds, found, nodes) != found) {
        status = STATUS_MISSING;
    } else {
        for (uint32_t i = 0; i < found && written < capacity; ++i) {
            if (nodes[i] != nullptr && nodes[i]->id != 0) {
                ids[written++] = nodes[i]->id;
            }
        }
    }
    rt::heap_free(instance->allocator, nodes);
    if (status == STATUS_OK) {
        *count = written;
    }
    return status;
}

rt_status engine_merge_part_rows(EngineHandle handle, int32_t page, uint32_t id_a, uint32_t id_b) {
    // Releasing timelines ends what they show, which a frame may have
    // listed; a timeline's element may hold its handler's data.
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page < -1 || page == 0) {
        return STATUS_RANGE;
    }
    if (instance->table_3 == nullptr) {
        return STATUS_NOT_FOUND;
    }
    uint32_t key = 0;
    if (rt_status status = one_page_key(handle, page, &key)) {
        return status;
    }
    if (id_a == 0) {
        return STATUS_NOT_FOUND;
    }
    StateNode *a = find_part(instance->table_3, key, id_a);
    if (a == nullptr) {
        return STATUS_NOT_FOUND;
    }
    StateNode *b = nullptr;
    if (id_b != 0) {
        if (id_b == id_a) {
            return STATUS_RANGE;
        }
        b = find_part(instance->table_8, key, id_b);
        if (b == nullptr) {
            b = find_part(instance->table_3, key, id_b);
        }
        if (b == nullptr) {
            return STATUS_NOT_FOUND;
        }
    }
    return merge(handle, key, a, b);
}
