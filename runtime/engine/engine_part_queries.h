/* Queries on the part tables of the loaded content: finding a part by id,
 * a part's value, counting and listing the parts of a page, and merging
 * the cell rows of one part into another.
 *
 * Parts are StateNodes named by their 32-bit id. The tables are the
 * instance's well-known ones, groups keyed by the 1-based page number:
 * table_3 (widget parts), table_7 (parts by id) and table_8 (the parts of
 * each page). Pages are 1-based with -1 = the current page; -1 while there
 * is no current page never widens a search to every page. Every operation
 * takes the EngineHandle first. */
#ifndef RT_ENGINE_ENGINE_PART_QUERIES_H
#define RT_ENGINE_ENGINE_PART_QUERIES_H

#include "engine/engine_instance.h"
#include "engine/state_node.h"

RT_BEGIN_DECLS

/* The number of cells the part itself owns in row, the rest having been
 * added by a merge: the row's packed cell count, or when that is 0 its cell
 * count capped at 2 in mapped row 2 and at 1 elsewhere. The mapped row
 * (mapped_row may be null) is row, except that for n = 3 rows 1 and 2 map
 * to 2 and 3. 0 for a null part. */
RT_API uint32_t part_row_span(StateNode *part, uint32_t n, uint32_t row, uint32_t *mapped_row);

/* The first part of type 6 whose id is id in table_7's first group keyed
 * by the page; null for a page of 0 or below -1, no table or no such part. */
RT_API StateNode *engine_find_part_node(EngineHandle handle, int32_t page, uint32_t id);
/* The value of the page's first part with the id in table_3, or its kind
 * code sign-extended from 16 bits when the value is 0; 0 on any failure. */
RT_API int32_t engine_part_value(EngineHandle handle, int32_t page, uint32_t id);
/* The parts with a non-zero id in table_8's group of the page (page 0:
 * every group); 0 on any failure. */
RT_API uint32_t engine_count_state_nodes(EngineHandle handle, int32_t page);
/* Stores the ids of the page's parts with a non-zero id in table_8, in
 * table order, at most capacity of them, and on success their number in
 * *count (0 on failure). Null count or ids: STATUS_NULL_OUTPUT; no table_8:
 * STATUS_NOT_FOUND; page below -1, or -1 without a current page:
 * STATUS_RANGE; -1 without a player: STATUS_BAD_ARGUMENT; the collection
 * array not allocated: STATUS_NO_MEMORY; fewer parts collected than
 * counted: STATUS_MISSING. A page without parts answers 0 with count 0. */
RT_API rt_status engine_list_state_nodes(EngineHandle handle, int32_t page, uint32_t capacity, uint32_t *count,
                                         uint32_t *ids);
/* Merges the rows of part B (id_b, from table_8, else table_3) into part A
 * (id_a, from table_3) of the page: A keeps the first part_row_span cells of
 * each row and its own children, B's children are appended, and each of A's
 * rows gets the cells of B's mapped row after its own, naming B's children
 * by their new indices, with time 0 and B's flags. A's own cells keep their
 * times and flags. id_b 0 takes the merged cells away again. Rows merged: 1
 * or 5 for parts of that many rows, 3 for parts of 6 rows; other row
 * counts: STATUS_MISSING. Then A's rectangle is written back so that its box
 * is redrawn.
 *
 * Null handle: STATUS_BAD_ARGUMENT; page 0 or below -1, -1 without a
 * current page, or id_b = id_a: STATUS_RANGE; no table_3, id_a 0 or a part
 * not found: STATUS_NOT_FOUND; -1 without a player: STATUS_BAD_ARGUMENT;
 * B's cell tables missing: STATUS_BAD_ARGUMENT. A merge whose cells would
 * name a child beyond index 255, or give a row more than 255 cells,
 * answers STATUS_RANGE before anything changes. An error recorded in A's
 * or B's sticky bits while a cell is read ends the merge with those bits. */
RT_API rt_status engine_merge_part_rows(EngineHandle handle, int32_t page, uint32_t id_a, uint32_t id_b);

RT_END_DECLS

#endif
