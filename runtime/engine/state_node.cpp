// StateNode: timeline children, rows of cells and the part's value.
//
// Each row owns three cell arrays (child indices, times, flags). A row keeps
// them while its count drops, even to zero, so whatever drops a row frees
// its arrays by what is there, not by its count.

#include "engine/state_node.h"

#include "engine/heap.h"
#include "engine/node_internal.h"
#include "engine/timeline_node.h"

namespace {

bool row_tables_present(const StateNode *node) {
    return node->cell_counts != nullptr && node->cell_children != nullptr && node->cell_times != nullptr &&
           node->cell_flags != nullptr;
}

// Frees the three cell arrays of a row and leaves it with no cells.
void free_row(StateNode *node, uint32_t row) {
    Allocator *allocator = node->header.allocator;
    if (node->cell_children != nullptr) {
        rt::heap_free(allocator, node->cell_children[row]);
        node->cell_children[row] = nullptr;
    }
    if (node->cell_times != nullptr) {
        rt::heap_free(allocator, node->cell_times[row]);
        node->cell_times[row] = nullptr;
    }
    if (node->cell_flags != nullptr) {
        rt::heap_free(allocator, node->cell_flags[row]);
        node->cell_flags[row] = nullptr;
    }
    if (node->cell_counts != nullptr) {
        node->cell_counts[row] = 0;
    }
}

// Frees the four per-row tables (not the rows' cell arrays).
void free_row_tables(StateNode *node) {
    Allocator *allocator = node->header.allocator;
    rt::heap_free(allocator, node->cell_counts);
    rt::heap_free(allocator, node->cell_children);
    rt::heap_free(allocator, node->cell_times);
    rt::heap_free(allocator, node->cell_flags);
    node->cell_counts = nullptr;
    node->cell_children = nullptr;
    node->cell_times = nullptr;
    node->cell_flags = nullptr;
}

}  // namespace

StateNode *state_node_create(StateNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void state_node_clear(StateNode *node) {
    rt::typed_node_clear(node);
}

void state_node_free_self(StateNode *node) {
    rt::typed_node_free_self(node);
}

void state_node_destroy(StateNode *node) {
    if (node == nullptr) {
        return;
    }
    rt::child_list_destroy(&node->header, &node->children);
    for (uint32_t row = 0; row < node->row_count; ++row) {
        free_row(node, row);
    }
    free_row_tables(node);
    node->row_count = 0;
    node->current_row = 0;
    rt::node_free_self(&node->header);
}

rt_status state_node_set_child_count(StateNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}

uint32_t state_node_child_count(const StateNode *node) {
    return rt::node_list_count(node);
}

rt_status state_node_set_child(StateNode *node, uint32_t index, NodeHeader *child) {
    return rt::node_list_set(node, index, child);
}

NodeHeader *state_node_child(StateNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

int state_node_current_row(const StateNode *node) {
    return node != nullptr ? static_cast<int8_t>(node->current_row) : 0;
}

rt_status state_node_set_current_row(StateNode *node, int32_t row) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    if (row < 0 || row >= node->row_count) {
        return rt::node_fail(&node->header, STATUS_INDEX);
    }
    node->current_row = static_cast<uint8_t>(row);
    return STATUS_OK;
}

rt_status state_node_set_row_count(StateNode *node, uint32_t count) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    const uint32_t old_count = node->row_count;
    if (count == old_count) {
        return STATUS_OK;
    }
    if (count < old_count) {
        for (uint32_t row = count; row < old_count; ++row) {
            free_row(node, row);
        }
        node->row_count = static_cast<uint8_t>(count);
        return STATUS_OK;
    }
    // Counts first, then the three pointer tables; a table missing beside a
    // non-zero count has nothing to carry over.
    rt_status status = rt::node_grow_arrays(&node->header, STATE_ROW_MAX, old_count, count, &node->cell_counts,
                                            &node->cell_children, &node->cell_times, &node->cell_flags);
    if (status == STATUS_OK) {
        node->row_count = static_cast<uint8_t>(count);
    }
    return status;
}

uint8_t state_node_row_count(const StateNode *node) {
    return node != nullptr ? node->row_count : 0;
}

namespace {

// Turns one cell value into the child index the cell stores, or answers
// the status that fails the whole row.
using ResolveCell = rt_status (*)(StateNode *node, uint32_t value, uint8_t *index);

rt_status child_by_index(StateNode *node, uint32_t value, uint8_t *index) {
    // The cell keeps one byte, so a child beyond 255 cannot be named.
    if (value >= node->children.count || value > STATE_CELL_CHILD_MAX) {
        return STATUS_RANGE;
    }
    *index = static_cast<uint8_t>(value);
    return STATUS_OK;
}

rt_status child_by_id(StateNode *node, uint32_t id, uint8_t *index) {
    if (node->children.slots != nullptr) {
        for (uint32_t i = 0; i < node->children.count; ++i) {
            // Only timelines carry the ids cells name; a child of another
            // type counts as an empty slot.
            const TimelineNode *timeline = rt::node_cast<TimelineNode>(node->children.slots[i]);
            if (timeline != nullptr && timeline_node_id(timeline) == id) {
                return child_by_index(node, i, index);
            }
        }
    }
    return STATUS_NO_MEMORY;
}

// A cell array of n entries; zeroed unless the caller fills it.
template <class T>
T *new_cell_array(Allocator *allocator, uint32_t n, bool zero) {
    T *array = static_cast<T *>(rt::heap_alloc_array(allocator, n, sizeof(T)));
    if (array != nullptr && zero) {
        for (uint32_t i = 0; i < n; ++i) {
            array[i] = 0;
        }
    }
    return array;
}

// The procedure both cell setters share. The row is changed only once the
// arrays it needs exist and every value has resolved; its old arrays are
// freed after that, so a failure leaves the row exactly as it was.
rt_status set_cells(StateNode *node, uint32_t row, uint32_t n, const uint32_t *values, ResolveCell resolve) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    if (row >= node->row_count) {
        return rt::node_fail(&node->header, STATUS_INDEX);
    }
    if (!row_tables_present(node)) {
        return rt::node_fail(&node->header, STATUS_MISSING);
    }
    if (n > 0 && values == nullptr) {
        return rt::node_fail(&node->header, STATUS_BAD_ARGUMENT);
    }
    if (n > STATE_CELL_MAX) {
        return rt::node_fail(&node->header, STATUS_RANGE);
    }
    // A row that grows is rebuilt; one that keeps or loses cells reuses its
    // arrays, and the cells that remain keep their times and flags.
    const bool rebuild = n > node->cell_counts[row];
    uint8_t *children = rebuild ? nullptr : node->cell_children[row];
    uint32_t *times = rebuild ? nullptr : node->cell_times[row];
    uint8_t *flags = rebuild ? nullptr : node->cell_flags[row];
    const bool new_children = children == nullptr && n > 0;
    const bool new_times = times == nullptr && n > 0;
    const bool new_flags = flags == nullptr && n > 0;
    Allocator *allocator = node->header.allocator;
    rt_status status = STATUS_OK;
    if (new_children && (children = new_cell_array<uint8_t>(allocator, n, false)) == nullptr) {
        status = STATUS_NO_MEMORY;
    }
    if (status == STATUS_OK && new_times && (times = new_cell_array<uint32_t>(allocator, n, true)) == nullptr) {
        status = STATUS_NO_MEMORY;
    }
    if (status == STATUS_OK && new_flags && (flags = new_cell_array<uint8_t>(allocator, n, true)) == nullptr) {
        status = STATUS_NO_MEMORY;
    }
    uint8_t resolved[STATE_CELL_MAX];
    for (uint32_t i = 0; status == STATUS_OK && i < n; ++i) {
        status = resolve(node, values[i], &resolved[i]);
    }
    if (status != STATUS_OK) {
        // Only what this call made goes; reused arrays stay with the row.
        if (new_children) {
            rt::heap_free(allocator, children);
        }
        if (new_times) {
            rt::heap_free(allocator, times);
        }
        if (new_flags) {
            rt::heap_free(allocator, flags);
        }
        return rt::node_fail(&node->header, status);
    }
    for (uint32_t i = 0; i < n; ++i) {
        children[i] = resolved[i];
    }
    if (rebuild) {
        free_row(node, row);
    }
    node->cell_children[row] = children;
    node->cell_times[row] = times;
    node->cell_flags[row] = flags;
    node->cell_counts[row] = static_cast<uint8_t>(n);
    return STATUS_OK;
}

// The entry of cell (row, cell) in one of the per-row tables, or null with
// STATUS_INDEX or STATUS_MISSING recorded in the node and in *status.
template <class T>
T *cell_entry(StateNode *node, T **StateNode::*table, uint32_t row, uint32_t cell, rt_status *status) {
    T *const *rows = node->*table;
    *status = STATUS_OK;
    if (row >= node->row_count) {
        *status = STATUS_INDEX;
    } else if (node->cell_counts == nullptr || rows == nullptr) {
        *status = STATUS_MISSING;
    } else if (cell >= node->cell_counts[row]) {
        *status = STATUS_INDEX;
    } else if (rows[row] == nullptr) {
        *status = STATUS_MISSING;
    }
    if (*status != STATUS_OK) {
        rt::node_fail(&node->header, *status);
        return nullptr;
    }
    return &rows[row][cell];
}

// The setter and getter every cell field shares.
template <class T>
rt_status store_cell(StateNode *node, T **StateNode::*table, uint32_t row, uint32_t cell, T value) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    rt_status status;
    if (T *entry = cell_entry(node, table, row, cell, &status)) {
        *entry = value;
    }
    return status;
}

template <class T>
T read_cell(StateNode *node, T **StateNode::*table, uint32_t row, uint32_t cell) {
    if (node == nullptr) {
        return 0;
    }
    rt_status status;
    const T *entry = cell_entry(node, table, row, cell, &status);
    return entry != nullptr ? *entry : 0;
}

}  // namespace

rt_status state_node_set_cells(StateNode *node, uint32_t row, uint32_t n, const uint32_t *indices) {
    return set_cells(node, row, n, indices, child_by_index);
}

rt_status state_node_set_cells_by_id(StateNode *node, uint32_t row, uint32_t n, const uint32_t *ids) {
    return set_cells(node, row, n, ids, child_by_id);
}

uint8_t state_node_cell_count(StateNode *node, uint32_t row) {
    if (node == nullptr) {
        return 0;
    }
    if (row >= node->row_count) {
        rt::node_fail(&node->header, STATUS_INDEX);
        return 0;
    }
    if (node->cell_counts == nullptr) {
        rt::node_fail(&node->header, STATUS_MISSING);
        return 0;
    }
    return node->cell_counts[row];
}

uint8_t state_node_cell_child(StateNode *node, uint32_t row, uint32_t cell) {
    return read_cell(node, &StateNode::cell_children, row, cell);
}

rt_status state_node_set_cell_time(StateNode *node, uint32_t row, uint32_t cell, uint32_t time) {
    return store_cell(node, &StateNode::cell_times, row, cell, time);
}

uint32_t state_node_cell_time(StateNode *node, uint32_t row, uint32_t cell) {
    return read_cell(node, &StateNode::cell_times, row, cell);
}

rt_status state_node_set_cell_flags(StateNode *node, uint32_t row, uint32_t cell, uint32_t flags) {
    return store_cell(node, &StateNode::cell_flags, row, cell, static_cast<uint8_t>(flags));
}

int state_node_cell_flags(StateNode *node, uint32_t row, uint32_t cell) {
    return static_cast<int8_t>(read_cell(node, &StateNode::cell_flags, row, cell));
}

void state_node_set_value(StateNode *node, uint32_t value) {
    if (node != nullptr) {
        node->value = value;
    }
}

uint32_t state_node_value(const StateNode *node) {
    return node != nullptr ? node->value : 0;
}

void state_node_set_packed_counts(StateNode *node, uint32_t packed) {
    if (node != nullptr) {
        node->packed_counts = packed;
    }
}

uint32_t state_node_packed_count(const StateNode *node, uint32_t field) {
    if (node == nullptr || field >= STATE_PACKED_FIELDS) {
        return 0;
    }
    return (node->packed_counts >> (5 * field)) & 0x1Fu;
}

uint32_t pack_5bit_fields(uint32_t n, const uint32_t *values) {
    if (values == nullptr) {
        return 0;
    }
    const uint32_t used = n < STATE_PACKED_FIELDS ? n : STATE_PACKED_FIELDS;
    uint32_t packed = 0;
    for (uint32_t i = 0; i < used; ++i) {
        packed |= (values[i] & 0x1Fu) << (5 * i);
    }
    return packed;
}
