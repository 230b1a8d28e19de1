/* Stand-alone content loads: parse a package into nodes and hand them to
 * the caller, without a content set.
 *
 * Each reads package entries with their CRC check. A null allocator, bytes,
 * package, name or required output answers STATUS_BAD_ARGUMENT before
 * anything else. Nodes handed out carry one reference for the caller, and
 * object tables pass to the caller as content_parse hands them out
 * (loading/content_stream.h: release the slots last first, then free the
 * table through the allocator, or call content_table_release). */
#ifndef RT_LOADING_CONTENT_LOADS_H
#define RT_LOADING_CONTENT_LOADS_H

#include "engine/containers.h"
#include "engine/item_node.h"
#include "loading/package_reader.h"

RT_BEGIN_DECLS

/* Record kinds 1, 4, 5, 6 and 7: an item with its parts, timelines, elements
 * and resources. */
#define LOAD_ITEM_KINDS 0x79u

/* Every record kind. *last receives the last slot's node (null when that
 * slot is empty). With tables non-null, *tables receives the grouping of
 * the load's TableNodes (content_group_tables; reference count 0); when
 * that fails both outputs are null and its status is answered. Every other
 * node is released. */
RT_API rt_status content_load_all(Allocator *allocator, const void *bytes, uint32_t length, NodeHeader **last,
                                  TableNode **tables);
/* The same, parsing the named entry of an open package. */
RT_API rt_status content_load_all_from_package(Allocator *allocator, PackageReader *package, const char *entry_name,
                                               NodeHeader **last, TableNode **tables);
/* Data objects (record kind 1) only: the object table and its slot count. */
RT_API rt_status content_load_data(Allocator *allocator, const void *bytes, uint32_t length, NodeHeader ***table,
                                   uint32_t *count);
/* Data objects of one resource kind code (0: any). */
RT_API rt_status content_load_data_format(Allocator *allocator, const void *bytes, uint32_t length, uint16_t kind,
                                          NodeHeader ***table, uint32_t *count);
/* Data objects with one id (0: any). */
RT_API rt_status content_load_data_id(Allocator *allocator, const void *bytes, uint32_t length, uint32_t id,
                                      NodeHeader ***table, uint32_t *count);
/* LOAD_ITEM_KINDS, with item records that carry no string-pair table of
 * table_id skipped (0: none skipped). *item receives the last slot's node
 * when it is an ItemNode, otherwise null, and the answer is 0; a failed
 * parse answers its status with *item null. Every other node is released. */
RT_API rt_status content_load_item(Allocator *allocator, const void *bytes, uint32_t length, uint32_t table_id,
                                   ItemNode **item);
/* The raw bytes of the named (NUL-terminated) entry, CRC-checked: the
 * verified package_read_entry_from_buffer (loading/entry_read.h). */
RT_API rt_status content_read_raw_entry(Allocator *allocator, const void *bytes, uint32_t length, const char *name,
                                        uint8_t **data, uint32_t *data_length);

/* Loads from a source given by two words instead of bytes. No source can be
 * fetched yet: once the arguments pass (source non-zero and the checks
 * above), each answers STATUS_UNSUPPORTED and allocates nothing. */
RT_API rt_status content_fetch_stub(Allocator *allocator, rt_word source, rt_word source2, uint8_t **bytes,
                                    uint32_t *length);
RT_API rt_status content_load_all_fetched(Allocator *allocator, rt_word source, rt_word source2, NodeHeader **last,
                                          TableNode **tables);
RT_API rt_status content_load_data_fetched(Allocator *allocator, rt_word source, rt_word source2, NodeHeader ***table,
                                           uint32_t *count);
RT_API rt_status content_load_data_format_fetched(Allocator *allocator, rt_word source, rt_word source2, uint16_t kind,
                                                  NodeHeader ***table, uint32_t *count);
RT_API rt_status content_load_data_id_fetched(Allocator *allocator, rt_word source, rt_word source2, uint32_t id,
                                              NodeHeader ***table, uint32_t *count);
RT_API rt_status content_load_item_fetched(Allocator *allocator, rt_word source, rt_word source2, uint32_t table_id,
                                           ItemNode **item);

/* Wraps the TableNodes among count slots of objects in one new TableNode
 * whose only child is a GroupNode (key 0) holding them, the last slot's
 * first, each with a reference of the group's. *table is null (status 0)
 * when there is none. The new TableNode has reference count 0: the caller's
 * first node_addref owns it. A failure destroys what was made and answers
 * the node operation's status. */
RT_API rt_status content_group_tables(Allocator *allocator, NodeHeader **objects, uint32_t count, TableNode **table);

RT_END_DECLS

#endif
