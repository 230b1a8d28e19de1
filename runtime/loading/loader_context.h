// The state of one content-stream parse and the steps that work on it: the
// driver of content_stream.cpp, the string-pair tables of string_pairs.cpp
// and the per-kind record readers of object_records.cpp. Internal to the
// runtime; the lazy loader runs the same driver with its own kind-1 reader.
#ifndef RT_LOADING_LOADER_CONTEXT_H
#define RT_LOADING_LOADER_CONTEXT_H

#include "engine/bytes.h"
#include "engine/resource_node.h"
#include "loading/content_stream.h"

namespace rt {

// Resource slot words (LoaderContext.resource_flags).
enum : uint32_t {
    RESOURCE_PENDING = 0x80000000u,  // the data pointer still points into the entry
    RESOURCE_INLINE = 0x40000000u,   // inline bytes (kind not 0): no record can use them
    RESOURCE_TAKEN = 0x20000000u,    // a node owns the resolved buffer
    RESOURCE_PENDING_LENGTH = 0x3FFFFFFFu,
    RESOURCE_RESOLVED_LENGTH = 0x0FFFFFFFu
};

// The scratch buffer every reader reuses (element attributes, part specs,
// state cells) and resource names are copied into.
constexpr uint32_t LOADER_SCRATCH_SIZE = 4096;

// Bytes at the start of the entry, and at the start of every object record.
constexpr uint32_t CONTENT_HEADER_SIZE = 12;
constexpr uint32_t CONTENT_RECORD_START = 5;

struct LoaderContext {
    Allocator *allocator;  // serves every buffer and node of the parse
    PackageReader *package;
    uint32_t kind_mask;
    uint32_t id_filter;
    uint32_t format_filter;
    uint32_t unverified;
    NodeHeader **objects;      // object_count slots, zeroed
    uint8_t **resource_data;   // resource_count pointers, zeroed
    uint32_t *resource_flags;  // resource_count slot words
    uint32_t object_count;
    uint32_t resource_count;
    uint8_t *entry;  // the whole stream, read from the package
    uint32_t entry_length;
    uint8_t *scratch;  // LOADER_SCRATCH_SIZE bytes
    uint32_t cursor;   // read position in entry
    uint32_t slot;     // slot of the record being read
    uint32_t version;
    uint32_t index_width;  // 2 or 4
};

// A reader of one record kind: cursor at the body of length bytes; 0 with
// the node in objects[slot] (or the slot left empty by a filter), or the
// failure status with the node released.
typedef rt_status (*ContentRecordReader)(LoaderContext *ctx, uint32_t length);

// The driver of content_parse with kind-1 records going to kind1 instead of
// content_read_kind1.
rt_status content_parse_with(Allocator *allocator, PackageReader *package, const char *entry_name, uint32_t kind_mask,
                             uint32_t id_filter, uint32_t format_filter, uint32_t unverified, ContentRecordReader kind1,
                             NodeHeader ***objects, uint32_t *count, uint16_t *version);

// Steps of the driver.
rt_status content_read_header(LoaderContext *ctx);
rt_status content_read_resources(LoaderContext *ctx);
// index is 0-based; the slot word must be pending.
rt_status content_resolve_resource(LoaderContext *ctx, uint32_t index);
// Parses the stream form at the cursor into a new block from the parse's
// allocator. Its reads are bounded by the end of the entry, not of the
// record that holds it, so the cursor may end beyond that record.
rt_status string_pairs_parse(LoaderContext *ctx, uint8_t **block, uint32_t *size);

rt_status content_read_kind1(LoaderContext *ctx, uint32_t length);
// The kind-1 reader of a lazy parse: a record that names another entry is
// bound to that entry (by index, or by a kept name) instead of reading it.
rt_status content_read_kind1_lazy(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind2(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind3(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind4(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind5(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind6(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind7(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind8(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind9(LoaderContext *ctx, uint32_t length);
rt_status content_read_kind10(LoaderContext *ctx, uint32_t length);

// Small helpers.
void loader_context_clear(LoaderContext *ctx);
void zero_words(uint32_t *words, uint32_t n);
void node_release_if(NodeHeader *node);
inline uint32_t content_table_count(NodeHeader **table, uint32_t count) {
    (void)table;
    return count;
}

// Reading one record body: every read stays inside the body, which ends at
// `end` in the entry. The cursor may stand beyond the end (a string-pair
// table is bounded by the entry instead); then no bytes are left, so the
// next field the body needs fails.
struct RecordBody {
    LoaderContext *ctx;
    uint32_t end;

    static RecordBody at_cursor(LoaderContext *ctx, uint32_t length) { return RecordBody{ctx, ctx->cursor + length}; }
    uint32_t left() const { return ctx->cursor < end ? end - ctx->cursor : 0; }
    // True when count items of width bytes each are left, computed without
    // wrapping.
    bool has(uint64_t count, uint64_t width = 1) const { return count * width <= left(); }
    const uint8_t *here() const { return ctx->entry + ctx->cursor; }
    void skip(uint32_t n) { ctx->cursor += n; }
    // The readers below are called only after has() allowed them.
    uint8_t u8() { return ctx->entry[ctx->cursor++]; }
    uint16_t u16() {
        uint16_t v = load_le16(here());
        ctx->cursor += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = load_le32(here());
        ctx->cursor += 4;
        return v;
    }
    // A W-byte reference or resource number.
    uint32_t index() { return ctx->index_width == 4 ? u32() : u16(); }
    // An optional u32: read when all four bytes are in the body, otherwise
    // value stays as it is.
    void optional_u32(uint32_t *value) {
        if (has(4)) {
            *value = u32();
        }
    }
};

// What a kind-1 record whose data mode is not 0 does to its new node, with
// the cursor after the mode byte.
typedef rt_status (*ResourceReference)(RecordBody &body, ResourceNode *node, uint8_t mode);

// The kind-1 reader with its referencing modes given: the length check, the
// id and format filters, the node with its kind and id, mode 0's inline
// bytes or string-pair table, then reference for every other mode.
rt_status content_read_kind1_with(LoaderContext *ctx, uint32_t length, ResourceReference reference);

}  // namespace rt

#endif
