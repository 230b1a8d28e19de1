/* StateNode (6): one part of an item, a small state machine whose current
 * row selects which animations play. Each row is a list of cells; a cell
 * names one of the node's TimelineNodes by child index, keeps that
 * timeline's current time and carries display flags. The header id is the
 * part's id, by which widgets are found.
 *
 * The children (TimelineNodes) follow the standard child-list rules of
 * node.h. Rows: at most 255, each with at most 255 cells; the four per-row
 * tables hold row-count entries and a row's three cell arrays hold at least
 * its cell count. Setters answer a status and getters 0, recording failures
 * in the sticky error bits: STATUS_INDEX for a row or cell beyond its count,
 * STATUS_MISSING for a missing table or array. */
#ifndef RT_ENGINE_STATE_NODE_H
#define RT_ENGINE_STATE_NODE_H

#include "engine/node.h"

RT_BEGIN_DECLS

/* Cell flags. */
#define CELL_HIDDEN 0x01u     /* the frame walk does not draw the cell */
#define CELL_PAUSED 0x02u     /* advancing leaves the cell's time alone */
#define CELL_SEEK_FIXED 0x04u /* a seek with the skip option leaves the cell alone */

/* Rows of a state, and cells of a row, stay below 256: both counts are
 * bytes, and a cell names its timeline by a one-byte child index. */
#define STATE_ROW_MAX 0xFFu
#define STATE_CELL_MAX 0xFFu
#define STATE_CELL_CHILD_MAX 0xFFu

/* Number of 5-bit fields in the packed cell counts. */
#define STATE_PACKED_FIELDS 6u

typedef struct StateNode {
    NodeHeader header;   /* id: the part's id */
    uint8_t current_row; /* read as signed */
    ChildList children;  /* the TimelineNodes */
    uint8_t row_count;
    uint8_t *cell_counts;    /* per row: number of cells */
    uint8_t **cell_children; /* per row: the child index each cell plays */
    uint32_t **cell_times;   /* per row: each cell's time on its timeline */
    uint8_t **cell_flags;    /* per row: each cell's CELL_* flags */
    uint32_t value;          /* what the engine reports for the part */
    uint32_t packed_counts;  /* 5-bit cell counts of rows 0..5 */
} StateNode;

RT_API StateNode *state_node_create(StateNode *node, Allocator *allocator);
RT_API void state_node_clear(StateNode *node);
RT_API void state_node_free_self(StateNode *node);
/* Releases the children and frees the child array, every row's cell
 * arrays and the four row tables, then the self block. */
RT_API void state_node_destroy(StateNode *node);

RT_API rt_status state_node_set_child_count(StateNode *node, uint32_t count);
RT_API uint32_t state_node_child_count(const StateNode *node);
RT_API rt_status state_node_set_child(StateNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *state_node_child(StateNode *node, uint32_t index);

/* The current row, sign-extended; 0 for null. */
RT_API int state_node_current_row(const StateNode *node);
/* Only rows 0 .. row count - 1 are accepted; otherwise STATUS_INDEX. */
RT_API rt_status state_node_set_current_row(StateNode *node, int32_t row);

/* Shrinking frees the cell arrays of the dropped rows and keeps the
 * tables; growth makes new tables, keeps the rows and gives the new rows no
 * cells. 256 rows or more: STATUS_RANGE. A failure changes nothing. */
RT_API rt_status state_node_set_row_count(StateNode *node, uint32_t count);
RT_API uint8_t state_node_row_count(const StateNode *node);

/* Gives row the n cells whose child indices are in indices. A row that
 * grows is rebuilt, its times and flags zero; a row that keeps or reduces
 * its count keeps the times and flags of the cells that remain. An index at
 * or beyond the child count, or above 255, answers STATUS_RANGE; more than
 * 255 cells STATUS_RANGE; n > 0 without indices STATUS_BAD_ARGUMENT. A
 * failure leaves the row as it was. */
RT_API rt_status state_node_set_cells(StateNode *node, uint32_t row, uint32_t n, const uint32_t *indices);
/* As state_node_set_cells, each cell naming the first TimelineNode child
 * whose id is the cell's id. An id that no such child carries answers
 * STATUS_NO_MEMORY, as the content loader expects. */
RT_API rt_status state_node_set_cells_by_id(StateNode *node, uint32_t row, uint32_t n, const uint32_t *ids);

RT_API uint8_t state_node_cell_count(StateNode *node, uint32_t row);
RT_API uint8_t state_node_cell_child(StateNode *node, uint32_t row, uint32_t cell);
RT_API rt_status state_node_set_cell_time(StateNode *node, uint32_t row, uint32_t cell, uint32_t time);
RT_API uint32_t state_node_cell_time(StateNode *node, uint32_t row, uint32_t cell);
/* Stores the low byte; the getter sign-extends it. */
RT_API rt_status state_node_set_cell_flags(StateNode *node, uint32_t row, uint32_t cell, uint32_t flags);
RT_API int state_node_cell_flags(StateNode *node, uint32_t row, uint32_t cell);

/* Nothing for null; the getter answers 0. */
RT_API void state_node_set_value(StateNode *node, uint32_t value);
RT_API uint32_t state_node_value(const StateNode *node);
RT_API void state_node_set_packed_counts(StateNode *node, uint32_t packed);
/* Field i (0..5) of the packed counts; 0 for i > 5 or null. */
RT_API uint32_t state_node_packed_count(const StateNode *node, uint32_t field);
/* Packs the low 5 bits of up to six values, value i at bit 5i; 0 for null
 * values. */
RT_API uint32_t pack_5bit_fields(uint32_t n, const uint32_t *values);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<StateNode> {
    static constexpr int value = NODE_STATE;
};
#endif

#endif
