/* Queries on what loaded content holds beside its pages: the instance's
 * well-known tables, data items (ResourceNodes of kind 0x2000 whose raw
 * bytes serve the content's logic), page names and name-table keys, and the
 * element searches of the element operations.
 *
 * Tables are TableNodes of GroupNodes keyed by the 1-based page number.
 * Item-table selector of the item operations: 1 = table 3, 2 = table 4 (the
 * name table), any other value = table 1.
 *
 * Page argument of the item and element searches: -1 = the current page,
 * 0 = every page, p >= 1 = page p; values below -1, and -1 while there is no
 * current page, are STATUS_RANGE. The name queries take -1 or the 1-based
 * page number, where 0, values below -1 and -1 without a current page mean
 * no page.
 *
 * Nodes and bytes answered are borrowed from the content, which keeps them
 * until it is unloaded. Collected arrays are allocated through the
 * instance's allocator and belong to the caller, who frees them with
 * engine_free; a failing collection frees its array itself. Names are
 * length-counted and not terminated. */
#ifndef RT_ENGINE_ENGINE_TABLES_H
#define RT_ENGINE_ENGINE_TABLES_H

#include "engine/element_node.h"
#include "engine/engine_instance.h"
#include "engine/resource_node.h"

RT_BEGIN_DECLS

/* The kind of data items. */
#define ENGINE_DATA_KIND 0x2000u

/* Selector 0: the player's content root (null without a player); 1-10:
 * table_1 ... table_10; anything else null. No reference is added. */
RT_API NodeHeader *engine_get_table(EngineHandle handle, int32_t selector);
/* Table 3, the widget table, when it is a TableNode; else null. */
RT_API TableNode *engine_widget_table(EngineHandle handle);
/* Table 4, the name table, when it is a TableNode; else null. */
RT_API TableNode *engine_name_table(EngineHandle handle);

/* The ResourceNodes of the page's group (every group for page 0) whose id
 * shares a bit with id_mask, whose kind shares a bit with kind_mask and,
 * for a non-zero id, whose id is id, in table order; *count of them.
 * Without a status pointer: null and nothing else. Null count, handle or
 * instance, or no table: STATUS_BAD_ARGUMENT; no match: STATUS_NOT_FOUND;
 * STATUS_NO_MEMORY; the table changing between counting and collecting:
 * STATUS_MISSING. On failure *count is 0 and the answer null. */
RT_API ResourceNode **engine_collect_items(EngineHandle handle, int32_t page, uint32_t id_mask, uint32_t id,
                                           uint32_t kind_mask, int32_t selector, uint32_t *count, rt_status *status);
/* The first ResourceNode of the page's group (every group for page 0) with
 * the id (0: any); STATUS_NOT_FOUND when there is none or its kind shares no
 * bit with kind_mask (a later node of the same id is not looked at). Null
 * out: STATUS_BAD_ARGUMENT; *out is null on every failure. */
RT_API rt_status engine_find_item(EngineHandle handle, int32_t page, uint32_t id, uint32_t kind_mask, int32_t selector,
                                  ResourceNode **out);
/* The raw bytes of the data item engine_find_item finds, and in *length
 * (when given) their size; null and 0 when there is none. */
RT_API uint8_t *engine_get_data_in(EngineHandle handle, int32_t page, uint32_t id, uint32_t *length, int32_t selector);
/* engine_get_data_in on table 1. */
RT_API uint8_t *engine_get_data(EngineHandle handle, int32_t page, uint32_t id, uint32_t *length);
/* The number of data items of table 3 on the page with the id (0: any); 0
 * on any failure. */
RT_API uint32_t engine_count_data_items_at(EngineHandle handle, int32_t page, uint32_t id);
RT_API uint32_t engine_count_data_items(EngineHandle handle, int32_t page, uint32_t id);
/* The id of the n-th (from 0) of those data items; 0 when n is not below
 * their number. */
RT_API uint32_t engine_data_item_id(EngineHandle handle, int32_t page, uint32_t id, uint32_t n);
/* Reserved: answers 0. */
RT_API uint32_t engine_data_reserved(EngineHandle handle, rt_word a, rt_word b, rt_word c);

/* The name of the page (-1 current, p >= 1 page p - 1) and in *length its
 * length; null and 0 when it has none, on a page out of range, or without a
 * name table. A null length answers null. */
RT_API const char *engine_page_name(EngineHandle handle, int32_t page, uint32_t *length);
/* The 0-based index of the first page so named; -1 when none, for an empty
 * or null name, or without a name table. */
RT_API int32_t engine_find_page(EngineHandle handle, uint32_t length, const char *name);
/* The id of the page's first name-table entry with that name; 0 when none. */
RT_API uint32_t engine_find_name_id(EngineHandle handle, int32_t page, rt_word reserved, uint32_t length,
                                    const char *name);
/* The name of the page's entry with id key, and in *length (when given)
 * its length; null when there is none. */
RT_API const char *engine_key_name(EngineHandle handle, int32_t page, rt_word reserved, uint32_t key, uint32_t *length);
/* Reserved: answers 0. */
RT_API uint32_t engine_name_reserved(EngineHandle handle, rt_word a, rt_word b, rt_word c);

/* The ElementNodes of the page's group of the table (every group for page
 * 0) whose id shares a bit with id_mask and, when non-zero, whose kind is
 * element_kind and whose id is element_id, in table order; *count of them.
 * The failures of engine_collect_items, a null table being
 * STATUS_BAD_ARGUMENT. */
RT_API ElementNode **engine_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                             uint32_t element_id, uint32_t element_kind, uint32_t *count,
                                             rt_status *status);

RT_END_DECLS

#endif
