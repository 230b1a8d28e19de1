/* The content stream: the package entry "SERIDATA.KRL" that holds the
 * content of a package, and the parse that turns it into a table of content
 * nodes.
 *
 * Layout (little-endian, offsets from the start of the entry):
 *
 *   0   2 bytes "KQ"
 *   2   u16     version, 0x100 to 0x1FF
 *   4   u32     resource count R
 *   8   u32     record count T, more than R
 *   12          R resource records, then T - R object records
 *
 * A resource record is a kind byte, a u16 length L and L bytes. Kind 0
 * names another entry of the package, whose whole contents become the
 * resource on first use; any other kind holds its bytes inline, and no
 * record can use it. An object record is a kind byte (1 to 10 build node
 * types 1 to 10), a length L and a body of L bytes. Lengths of object
 * records and every reference inside their bodies are W bytes wide: 2 below
 * version 0x103, 4 from it on.
 *
 * Records are numbered from 1 in stream order, resources first. A body
 * names a resource by its number 1..R and a child by the number of an
 * earlier object record that built a node, so references only point
 * backwards and never at a record that was skipped or filtered out.
 *
 * A parse is all or nothing: on failure every node built so far is released,
 * every buffer freed and the caller's outputs are left alone. */
#ifndef RT_LOADING_CONTENT_STREAM_H
#define RT_LOADING_CONTENT_STREAM_H

#include "engine/allocator.h"
#include "engine/layout.h"
#include "engine/node.h"
#include "engine/status.h"
#include "loading/package_reader.h"

RT_BEGIN_DECLS

/* The entry a package keeps its content in. */
#define CONTENT_STREAM_ENTRY "SERIDATA.KRL"

/* Kind masks: bit k - 1 selects record kind k. */
#define LOAD_ALL_KINDS 0x3FFu
#define LOAD_DATA_KINDS 0x1u /* ResourceNodes only */

/* Parses the content stream in the entry entry_name of package.
 *  - kind_mask selects the record kinds to build; records of other kinds,
 *    and of kinds outside 1 to 10, leave their slot empty.
 *  - id_filter (0: none) leaves empty the slots of records of kinds 1 to 5
 *    whose id (a group's key) differs.
 *  - format_filter (0: none) keeps, when kind_mask is exactly 1, only
 *    ResourceNodes of that resource kind, and in every case only ItemNodes
 *    that carry a string-pair table with that table id.
 *  - unverified reads package entries without their CRC check.
 * On success *objects receives the table (one slot per object record, each
 * non-empty slot holding one reference; free the table through allocator
 * after releasing the slots last first), *count its slot count (at least 1)
 * and *version the stream version.
 *
 * Statuses: STATUS_BAD_ARGUMENT for a null allocator, package, name or
 * output; STATUS_NO_MEMORY; STATUS_BAD_DATA for a malformed stream, a
 * missing entry or an entry the package cannot read; STATUS_UNSUPPORTED for
 * a version outside 0x100-0x1FF or a resource of 0x10000000 bytes or more;
 * the status of a node setter that refuses a value. */
RT_API rt_status content_parse(Allocator *allocator, PackageReader *package, const char *entry_name, uint32_t kind_mask,
                               uint32_t id_filter, uint32_t format_filter, uint32_t unverified, NodeHeader ***objects,
                               uint32_t *count, uint16_t *version);

/* Opens a package over the bytes (borrowed for the call), parses its entry
 * "SERIDATA.KRL" as content_parse does and closes the package whatever the
 * outcome. A package that cannot be opened (no memory, no bytes) gives
 * STATUS_NO_MEMORY. */
RT_API rt_status content_load_buffer(Allocator *allocator, const void *bytes, uint32_t length, uint32_t kind_mask,
                                     uint32_t id_filter, uint32_t format_filter, uint32_t unverified,
                                     NodeHeader ***objects, uint32_t *count, uint16_t *version);

/* Releases every node of a table the parse handed out, last slot first (a
 * node then never destroys a long chain of earlier ones beneath it), and
 * frees the table through allocator. Null is ignored. */
RT_API void content_table_release(Allocator *allocator, NodeHeader **objects, uint32_t count);

/* The parsed string-pair table.
 *
 * A resource of kind RES_KIND_STRING_PAIRS held inline in the stream, and
 * an item part's spec of kind 2, arrive as a string-pair table: u32 table
 * id, four u16 and one u32 head values, u32 pair count n, then n pairs of
 * length-prefixed (u16) key and value strings. The parse turns it into one
 * zero-filled block of 34 + 8n + (the length + 1 of every string) bytes,
 * laid out as below and followed by the pair table (n entries) and the
 * strings in pair order, key then value, each followed by a NUL. Other code
 * reads the block as raw resource bytes, so the layout is fixed; the field
 * at byte 30 is not aligned.
 *
 * Fields that locate the pair table and the strings are 32 bits wide. The
 * 32-bit build stores addresses there; wider builds store the offset from
 * the block's start instead, so the block has the same size in every build.
 * Read them through string_pairs_entry, which decodes either form. */
#define STRING_PAIRS_STREAM_HEAD 20u /* bytes before the first pair in the stream form */
#define STRING_PAIRS_BLOCK_HEAD 34u  /* bytes before the pair table in the parsed block */
#define STRING_PAIRS_SPEC_ORIGIN 8u  /* an item part spec keeps the block from this byte on */

typedef struct __attribute__((packed)) StringPairTable {
    uint32_t zero_0;
    uint16_t head_value_3_copy;
    uint16_t head_value_4_copy;
    uint32_t zero_8;
    uint32_t table_id;
    uint16_t head_value_1;
    uint16_t head_value_2;
    uint16_t head_value_3;
    uint16_t head_value_4;
    uint32_t head_value_5;
    uint16_t pair_count; /* the stream's count, cut to 16 bits */
    uint32_t pair_table; /* locates the pair table, which starts at byte 34 */
} StringPairTable;

/* One entry of the pair table: where its key and value copies start. */
typedef struct StringPairEntry {
    uint32_t key;
    uint32_t value;
} StringPairEntry;

/* The sizes hold in every build; the fields are 32-bit words in all. */
RT_STATIC_ASSERT(sizeof(StringPairTable) == 34, "StringPairTable must be 34 bytes");
RT_STATIC_ASSERT(sizeof(StringPairEntry) == 8, "StringPairEntry must be 8 bytes");
RT_LAYOUT_SIZE(StringPairTable, 34);
RT_LAYOUT_OFFSET(StringPairTable, zero_0, 0);
RT_LAYOUT_OFFSET(StringPairTable, head_value_3_copy, 4);
RT_LAYOUT_OFFSET(StringPairTable, head_value_4_copy, 6);
RT_LAYOUT_OFFSET(StringPairTable, zero_8, 8);
RT_LAYOUT_OFFSET(StringPairTable, table_id, 12);
RT_LAYOUT_OFFSET(StringPairTable, head_value_1, 16);
RT_LAYOUT_OFFSET(StringPairTable, head_value_2, 18);
RT_LAYOUT_OFFSET(StringPairTable, head_value_3, 20);
RT_LAYOUT_OFFSET(StringPairTable, head_value_4, 22);
RT_LAYOUT_OFFSET(StringPairTable, head_value_5, 24);
RT_LAYOUT_OFFSET(StringPairTable, pair_count, 28);
RT_LAYOUT_OFFSET(StringPairTable, pair_table, 30);
RT_LAYOUT_SIZE(StringPairEntry, 8);
RT_LAYOUT_OFFSET(StringPairEntry, key, 0);
RT_LAYOUT_OFFSET(StringPairEntry, value, 4);

/* The pair count of a parsed table. bytes holds size bytes of the block
 * from its byte origin on: 0 for a resource's raw bytes, or
 * STRING_PAIRS_SPEC_ORIGIN for the copy an item part spec keeps. 0 when the
 * bytes are too short or null. */
RT_API uint32_t string_pairs_count(const uint8_t *bytes, uint32_t size, uint32_t origin);

/* Pair index of a parsed table (bytes, size and origin as above): the key
 * and value strings, NUL-terminated within the bytes, and their lengths.
 * STATUS_BAD_ARGUMENT for null pointers, STATUS_INDEX for an index at or
 * beyond the count, STATUS_BAD_DATA when the block is too short or a field
 * locates nothing inside it. The outputs are written only on success. */
RT_API rt_status string_pairs_entry(const uint8_t *bytes, uint32_t size, uint32_t origin, uint32_t index,
                                    const char **key, uint32_t *key_length, const char **value, uint32_t *value_length);

RT_END_DECLS

#endif
