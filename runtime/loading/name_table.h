/* Name tables, page values and the name index.
 *
 * Content carries a directory of names as ordinary loaded nodes: small
 * self-describing blocks in the raw bytes of ResourceNodes, held by two of
 * the engine's tables. Pages are numbered from 0 in every operation here.
 *
 * The name table is a TableNode:
 *  - its group at position 0 holds the shared blocks by child position:
 *    child 0 the string pool ("SR"), child 1 the page index ("PI"), child 3
 *    the index slot, a ResourceNode with id 0 whose raw bytes receive the
 *    run-time NameIndex;
 *  - page p has a GroupNode with key p + 1, whose ResourceNode with id 1
 *    holds the page's data block ("PD").
 * The page-value table has the same shape, its page groups holding value
 * blocks ("PQ").
 *
 * Blocks are little-endian byte formats beginning with two magic letters
 * and a u16 version of 256:
 *  - "SR": 4 bytes not read, then the string area from byte 8: a string at
 *    offset o is a u16 length n at 8 + o and n bytes. It is valid when
 *    o + 10 < size and o + n + 11 <= size. Offset 0xFFFFFFFF means no name.
 *  - "PI": u32 page count n, then n u32 string offsets of the page names.
 *  - "PD": u32 entry count E, u32 key count K, E entries of 16 bytes (id,
 *    name offset, value, parent id with 0 for the top level), K key rows of
 *    12 bytes (u16 key, 2 bytes not compared, values a and b), then a result
 *    area of E u32 that name searches write their ids into.
 *  - "PQ": u32 value count n, 4 bytes not read, n u32 values.
 *
 * A block is checked in this order: missing, under 4 bytes or wrong magic
 * STATUS_MISSING; version not 256 STATUS_UNSUPPORTED (the page count
 * answers STATUS_MISSING); shorter than its fixed head STATUS_MISSING;
 * counted parts beyond the block STATUS_BAD_DATA (sizes computed without
 * wrapping). Getters that answer a value answer 0 or null instead.
 *
 * Children of the wrong node type count as missing wherever a block or
 * group is taken by position. Searches write into the data blocks' result
 * areas, so those raw bytes must be writable and 4-byte aligned, as the
 * loader's buffers are. */
#ifndef RT_LOADING_NAME_TABLE_H
#define RT_LOADING_NAME_TABLE_H

#include "engine/containers.h"
#include "engine/resource_node.h"

RT_BEGIN_DECLS

struct EngineInstance;

#define NAMES_BLOCK_VERSION 256u
#define NAMES_NO_NAME 0xFFFFFFFFu
/* Buckets of every page record of the index. */
#define NAMES_BUCKET_COUNT 997u

/* Page GroupNode flag: the group's first child is its id-1 block, put there
 * by the first lookup. */
#define NAMES_GROUP_CACHED 0x0001u
/* Name TableNode flag: its index slot holds an index this runtime built.
 * No content record carries a table's flag word. */
#define NAMES_TABLE_INDEXED 0x8000u

/* Build modes of names_build_index. */
enum { NAMES_INDEX_ALL_PAGES = 0, NAMES_INDEX_ONE_PAGE = 1 };

/* The run-time index: private layout, reached only through this header. */
typedef struct NameIndex NameIndex;

/* ---- Block access ---- */

/* The ResourceNode of the group with key key whose id is id; callers pass
 * key = page + 1 and id = 1. Key 0 or id 0 search the whole table (the
 * finder of containers.h). The group at position key is taken when its key
 * matches, otherwise the first group with that key. The first hit moves the
 * block to the group's child 0 and sets NAMES_GROUP_CACHED, after which the
 * group answers its child 0 without looking at the id; a miss leaves the
 * group as it is. Null for a null table or no such node. */
RT_API ResourceNode *names_page_block(TableNode *table, uint32_t key, uint32_t id);
/* The bytes and length of the string at offset in the string pool. */
RT_API rt_status names_string_at(TableNode *table, uint32_t offset, const uint8_t **text, uint32_t *length);
/* The start of the string pool's string area (its byte 8). */
RT_API rt_status names_string_base(TableNode *table, const uint8_t **base);
RT_API rt_status names_page_count(TableNode *table, uint32_t *count);
/* The page's result area, entry count and entries (16 bytes each). */
RT_API rt_status names_page_entries(TableNode *table, uint32_t page, uint32_t **results, uint32_t *entry_count,
                                    const uint8_t **entries);
/* The page's result area and entry count, and the index's bucket count. */
RT_API rt_status names_page_sizes(TableNode *table, uint32_t page, uint32_t **results, uint32_t *entry_count,
                                  uint32_t *bucket_count);
/* The index slot (child 3 of the group at position 0), whatever its id. */
RT_API rt_status names_index_slot(TableNode *table, ResourceNode **node);
/* The index the runtime built in the index slot; STATUS_MISSING when there
 * is none (bytes that merely look like one included). */
RT_API rt_status names_index_data(TableNode *table, const NameIndex **index);

/* ---- Queries ---- */

/* Whether the string at offset equals the length bytes of name. An empty
 * query (null or length 0) equals only "no name" (offset 0xFFFFFFFF), and
 * "no name" equals only an empty query; both answer 0 without reading the
 * pool. */
RT_API rt_status names_name_equals(TableNode *table, uint32_t offset, const uint8_t *name, uint32_t length, int *equal);
/* The first page whose name is the given bytes: STATUS_BAD_ARGUMENT for a
 * null table, name or output, STATUS_RANGE for length 0, STATUS_NOT_FOUND. */
RT_API rt_status names_page_index(TableNode *table, const uint8_t *name, uint32_t length, uint32_t *index);
/* The name of page index and its length; null when there is none. */
RT_API const uint8_t *names_page_name(TableNode *table, uint32_t index, uint32_t *length);
/* The ids of the page's entries named by the given bytes, in the result
 * area of the page (or of the index), valid until the next search of that
 * page. With an index covering the page the search is hashed and the ids
 * come last entry first, an empty query matching every entry whose name is
 * empty or missing; otherwise it is linear, the ids in table order and an
 * empty query matching entries without a name. *count and *ids are 0 and
 * null on failure. */
RT_API rt_status names_find(TableNode *table, uint32_t page, const uint8_t *name, uint32_t length, uint32_t *count,
                            const uint32_t **ids);
/* The name of the page's first entry with id key; STATUS_BAD_DATA for an
 * entry without a name, STATUS_NOT_FOUND when there is no such entry. */
RT_API rt_status names_key_string(TableNode *table, uint32_t page, uint32_t key, const uint8_t **text,
                                  uint32_t *length);
/* Value and parent of the page's first entry with id key. */
RT_API rt_status names_key_value(TableNode *table, uint32_t page, uint32_t key, uint32_t *value, uint32_t *parent);
/* As names_key_value and, when count is given, the ids of the other entries
 * whose parent is key: at most *count of them are stored into children,
 * and *count receives how many there are. A non-zero *count without
 * children is STATUS_BAD_ARGUMENT. */
RT_API rt_status names_lookup_key(TableNode *table, uint32_t page, uint32_t key, uint32_t *value, uint32_t *parent,
                                  uint32_t *children, uint32_t *count);
/* The id of the page's first top-level entry; 0 when there is none or on
 * any failure. */
RT_API uint32_t names_root_id(TableNode *table, uint32_t page);
/* Values a and b of the page's first key row whose key is the low 16 bits
 * of key. */
RT_API rt_status names_aux_lookup(TableNode *table, uint32_t page, uint32_t key, uint32_t *a, uint32_t *b);
/* Value number index (from 1) of the page's value block in the engine's
 * page-value table (table 5): STATUS_BAD_ARGUMENT for a null engine or
 * output, STATUS_UNSUPPORTED without that table, STATUS_INDEX for index 0
 * or beyond the count. */
RT_API rt_status names_pq_value(struct EngineInstance *engine, uint32_t page, uint32_t index, uint32_t *value);
/* The same on a page-value table given directly (null: STATUS_UNSUPPORTED). */
RT_API rt_status names_table_pq_value(TableNode *table, uint32_t page, uint32_t index, uint32_t *value);

/* ---- The name index ---- */

/* Builds an index into the index slot, replacing an earlier one: mode
 * NAMES_INDEX_ALL_PAGES covers every page, NAMES_INDEX_ONE_PAGE holds one
 * page at a time (page 0 first) in memory for the largest page. No slot:
 * STATUS_MISSING; a slot whose id is not 0 or another mode:
 * STATUS_UNSUPPORTED; a page whose block fails fails the build;
 * STATUS_NO_MEMORY. A failed build leaves the slot as it was. */
RT_API rt_status names_build_index(TableNode *table, uint32_t mode);
/* Refills the index for page (a one-page index moves to it). No index
 * built by the runtime: STATUS_MISSING; a page with more entries than the
 * index holds: STATUS_MISSING. A failed refill leaves a one-page index
 * covering no page. */
RT_API rt_status names_rebuild_page(TableNode *table, uint32_t page);

RT_END_DECLS

#endif
