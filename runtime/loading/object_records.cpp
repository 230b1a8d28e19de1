// The object-record readers of the content stream: record kind k builds
// node type k. Each reader checks every count against the bytes left in its
// body before reading what the count covers, checks every setter's status,
// and on any failure releases its node (which drops the references it took
// on earlier nodes) and leaves its slot empty.

#include "engine/containers.h"
#include "engine/element_attr.h"
#include "engine/element_node.h"
#include "engine/heap.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/memory.h"
#include "engine/part_spec.h"
#include "engine/resource_node.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"
#include "loading/loader_context.h"

namespace rt {

namespace {

// Shape shared by the node creators, so that new_node can make any node type. new_node passes null
// as the first argument and the parse's allocator as the second.
template <class T>
using Create = T *(*)(T *, Allocator *);

// A new node from the parse's allocator, holding the one reference that the
// object table will keep.
template <class T>
T *new_node(LoaderContext *ctx, Create<T> create) {
    // A null result is handed on as it is, and the callers turn it into STATUS_NO_MEMORY.
    T *node = create(nullptr, ctx->allocator);
    if (node != nullptr) {
        node_addref(&node->header);
    }
    return node;
}

// Takes no further reference: the one from new_node moves into the slot. An extra addref here
// would leave a count that nobody gives back.
rt_status keep(LoaderContext *ctx, NodeHeader *node) {
    ctx->objects[ctx->slot] = node;
    return STATUS_OK;
}

// Gives up the reference taken in new_node and hands the status through, so that a failure can be
// released and returned in one expression. The node must not be in the object table yet.
rt_status drop(NodeHeader *node, rt_status status) {
    node_release(node);
    return status;
}

// The end of every reader: the node into its slot, or released.
rt_status finish(LoaderContext *ctx, NodeHeader *node, rt_status status) {
    return status != STATUS_OK ? drop(node, status) : keep(ctx, node);
}

// A child reference names an earlier object record whose slot holds a node.
rt_status read_child(RecordBody &body, NodeHeader **child) {
    // Reads index_width bytes without testing that they are there, so callers must have checked
    // them with has().
    const LoaderContext *ctx = body.ctx;
    // Numbers are shared with the resources: 1 to resource_count name resources and the next ones
    // name object slots from 0. With 3 resources and slot 2 being read, 4 and 5 give objects[0]
    // and objects[1], while 6 would be the record itself and is refused. Testing number <=
    // resources first keeps the subtraction from wrapping, and refuses 0 as well.
    const uint32_t number = body.index();
    const uint32_t resources = ctx->resource_count;
    if (number <= resources || number - resources - 1 >= ctx->slot) {
        return STATUS_BAD_DATA;
    }
    *child = ctx->objects[number - resources - 1];
    // A record passed over by a filter stores nothing in its slot, so a later record that refers
    // to it fails here with bad data.
    return *child != nullptr ? STATUS_OK : STATUS_BAD_DATA;
}

// A setter that stores one child at a position. A plain function such as group_store fits too,
// where the right setter depends on the child.
template <class T>
using SetChild = rt_status (*)(T *, uint32_t, NodeHeader *);

// n references, which the caller has checked are in the body, each stored
// through set.
template <class T>
rt_status read_children(RecordBody &body, T *node, uint32_t n, SetChild<T> set) {
    // Stops at the first bad reference. The children stored before it stay with the node and go
    // when the caller's finish releases it.
    for (uint32_t i = 0; i < n; ++i) {
        NodeHeader *child = nullptr;
        rt_status status = read_child(body, &child);
        if (status == STATUS_OK) {
            status = set(node, i, child);
        }
        if (status != STATUS_OK) {
            return status;
        }
    }
    return STATUS_OK;
}

// The count of a list, the bytes of its n references, the count setter and
// the references: the shape most records begin with.
template <class T>
rt_status read_child_list(RecordBody &body, T *node, uint32_t n, rt_status (*set_count)(T *, uint32_t),
                          SetChild<T> set) {
    // The count comes from the stream, so it is held against the bytes left before the count
    // setter sees it.
    if (!body.has(n, body.ctx->index_width)) {
        return STATUS_BAD_DATA;
    }
    rt_status status = set_count(node, n);
    return status != STATUS_OK ? status : read_children(body, node, n, set);
}

// A filter of 0 lets all ids through. With a filter of 7, ids 6 and 0 are both passed over.
// Callers answer STATUS_OK for a filtered record and leave its slot empty, so that is no failure.
bool filtered_by_id(const LoaderContext *ctx, uint32_t id) {
    return ctx->id_filter != 0 && ctx->id_filter != id;
}

// ---- kind 1: ResourceNode ----

rt_status read_inline_data(RecordBody &body, ResourceNode *node, uint32_t length) {
    // length is that of the whole body, not of what is left: 2 bytes of kind, 4 of id, 1 of mode
    // and 4 for the byte count make 11.
    if (length < 11) {
        return STATUS_BAD_DATA;
    }
    const uint32_t n = body.u32();
    if (!body.has(n)) {
        return STATUS_BAD_DATA;
    }
    uint8_t *bytes = nullptr;
    uint32_t size = 0;
    // The node's kind must be set before this call, since it decides between parsing and copying.
    // The parser takes the context instead of the body, and the node's size is then that of the
    // parsed block, not n.
    if (resource_node_kind(node) == RES_KIND_STRING_PAIRS) {
        rt_status status = string_pairs_parse(body.ctx, &bytes, &size);
        if (status != STATUS_OK) {
            return status;
        }
    } else if (n > 0) {
        bytes = static_cast<uint8_t *>(heap_alloc(body.ctx->allocator, n));
        if (bytes == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mem_copy(bytes, body.here(), n);
        size = n;
    }
    // With n = 0 and a kind that is not parsed, this stores a null pointer and size 0, which is a
    // success.
    resource_node_set_raw(node, size, bytes);
    resource_node_set_owned(node);
    return STATUS_OK;
}

// Gives the node the bytes of a numbered resource, resolving the resource first if that is still
// pending. The buffer is handed over once and copied for later users, so two nodes do not own the
// same memory.
rt_status read_referenced_data(RecordBody &body, ResourceNode *node) {
    LoaderContext *ctx = body.ctx;
    if (!body.has(ctx->index_width)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t number = body.index();
    // Resource numbers start at 1. Refusing 0 here keeps number - 1 from wrapping to a huge index.
    if (number == 0 || number > ctx->resource_count) {
        return STATUS_BAD_DATA;
    }
    const uint32_t r = number - 1;
    if ((ctx->resource_flags[r] & RESOURCE_PENDING) != 0) {
        rt_status status = content_resolve_resource(ctx, r);
        if (status != STATUS_OK) {
            return status;
        }
    }
    // Loaded after the resolve step, because the length needed is the resolved one and it shares
    // this word with the flags.
    const uint32_t word = ctx->resource_flags[r];
    const uint32_t size = word & RESOURCE_RESOLVED_LENGTH;
    uint8_t *buffer = ctx->resource_data[r];
    // An empty resource is no error: the node stays without data and the resource is not marked as
    // taken.
    if (buffer == nullptr || size == 0) {
        return STATUS_OK;
    }
    // The first user keeps the buffer; a buffer from another allocator than
    // the node's, or one already taken, is copied.
    const bool take = (word & RESOURCE_TAKEN) == 0 && ctx->package->allocator == ctx->allocator;
    if (!take) {
        uint8_t *copy = static_cast<uint8_t *>(heap_alloc(ctx->allocator, size));
        if (copy == nullptr) {
            return STATUS_NO_MEMORY;
        }
        buffer = static_cast<uint8_t *>(mem_copy(copy, buffer, size));
    }
    resource_node_set_raw(node, size, buffer);
    resource_node_set_owned(node);
    if (take) {
        // Marked once the node has the buffer, so a failed copy or resolve leaves the mark alone.
        // If two records name the same resource, the first takes the buffer and the second copies
        // it through resource_data[r], which still points there.
        ctx->resource_flags[r] = word | RESOURCE_TAKEN;
    }
    return STATUS_OK;
}

// ---- kind 4: ElementNode attributes ----

// The attribute type a record asks for, as the element's kind allows it.
uint32_t element_attr_type(const LoaderContext *ctx, uint32_t requested, uint16_t element_kind) {
    // Older content has its requested type ignored and gets the default for the element's kind. A
    // version of 0x106 asking for 5 on ELEM_KIND_44 ends up with 3.
    if (ctx->version < 0x107) {
        requested = 0;
    }
    if (requested == 1 || requested == 3 || requested == 5) {
        return requested;
    }
    // Reached for 0 and for unknown requests such as 2 or 4, which fall back to a default instead
    // of failing the record.
    const bool extras =
        element_kind == ELEM_KIND_44 || element_kind == ELEM_KIND_C0 || element_kind == ELEM_KIND_08_SINGLE;
    return extras ? 3 : 1;
}

// Reads 28 bytes without a check of its own: content_read_kind4 has already counted them into the
// body length. The six optional fields after them are positional, so a record that gives an angle
// must also give the five fields before it.
rt_status read_element_attr(RecordBody &body, ElementNode *node) {
    const uint8_t *p = body.here();
    const int32_t x = get_i16_le(p);
    const int32_t y = get_i16_le(p + 2);
    const int32_t clip_x = get_i16_le(p + 4);
    const int32_t clip_y = get_i16_le(p + 6);
    const uint32_t clip_width = load_le16(p + 8);
    const uint32_t clip_height = load_le16(p + 10);
    const uint32_t flags = load_le32(p + 12);
    const uint32_t colour1 = load_le32(p + 16);
    const uint32_t colour2 = load_le32(p + 20);
    const int32_t layer = static_cast<int32_t>(load_le32(p + 24));
    body.skip(28);
    // The zeros stand for fields that the body ends before. A type of 0 makes element_attr_type
    // choose by the element's kind.
    uint32_t extra1 = 0, extra2 = 0, type = 0, scale_x = 0, scale_y = 0, angle = 0;
    body.optional_u32(&extra1);
    body.optional_u32(&extra2);
    body.optional_u32(&type);
    body.optional_u32(&scale_x);
    body.optional_u32(&scale_y);
    body.optional_u32(&angle);

    uint8_t *blob = body.ctx->scratch;
    uint32_t size = 0;
    switch (element_attr_type(body.ctx, type, element_node_kind(node))) {
        case 3:
            // The builders take colour2 before colour1, the reverse of the order in the record.
            // Type 3 is the one that uses extra1 and extra2.
            size = element_attr_build_type3(blob, x, y, clip_x, clip_y, clip_width, clip_height, layer, colour2,
                                            colour1, flags, extra1, extra2);
            break;
        case 5:
            // Type 5 takes the scales and the angle, as signed values, and drops the extras,
            // although they were read to reach the fields behind them.
            size = element_attr_build_type5(blob, x, y, clip_x, clip_y, clip_width, clip_height, layer, colour2,
                                            colour1, flags, static_cast<int32_t>(scale_x),
                                            static_cast<int32_t>(scale_y), static_cast<int32_t>(angle));
            break;
        default:
            size = element_attr_build_type1(blob, x, y, clip_x, clip_y, clip_width, clip_height, layer, colour2,
                                            colour1, flags);
            break;
    }
    return element_node_set_attr(node, size, blob);
}

// ---- kind 6: StateNode rows ----

// Mode-0 cells: bits 0-11 a child index, bits 15, 14, 13 the cell flags 1,
// 2 and 4.
uint32_t cell_flags_of(uint32_t cell) {
    // The bit order is turned round: the highest bit becomes the lowest flag. A cell of 0xA005 has
    // bits 15 and 13 set, so it gives flags 1 + 4 = 5 for child 5. Bit 12 is in neither part and
    // is ignored.
    return ((cell >> 15) & 1u) | (((cell >> 14) & 1u) << 1) | (((cell >> 13) & 1u) << 2);
}

// Reads one row: a byte for the row number, a byte for the mode, a u32 cell count and then the
// cells. The row number comes from the stream, while count belongs to the row's place in the
// stream.
rt_status read_state_row(RecordBody &body, StateNode *node, uint32_t rows, uint32_t *count) {
    if (!body.has(6)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t row = body.u8();
    const uint32_t mode = body.u8();
    const uint32_t c = body.u32();
    // The row counts, c 32-bit cells and c flag bytes share the scratch.
    if (4 * uint64_t{rows} + 5 * uint64_t{c} > LOADER_SCRATCH_SIZE) {
        // The sum is taken in 64 bits: with c = 0x33333334, 5 * c would wrap to 4 in 32 bits and
        // pass. The test also comes before the write to *count, which lies in the first 4 * rows
        // bytes of the same scratch.
        return STATUS_BAD_DATA;
    }
    *count = c;
    // Rows of other modes bring no cell bytes and leave the row as it is,
    // whatever their count.
    if (mode != 0 && mode != 1) {
        return STATUS_OK;
    }
    // A row keeps its cell count in a byte: a longer row would lose cells.
    if (c > STATE_CELL_MAX) {
        return STATUS_BAD_DATA;
    }
    // With 3 rows and 4 cells the counts take scratch bytes 0 to 11, the cells 12 to 27 and the
    // flags 28 to 31. The next row reuses the space behind the counts, so nothing there outlasts
    // this call.
    uint32_t *cells = reinterpret_cast<uint32_t *>(body.ctx->scratch + 4 * rows);
    uint8_t *flags = reinterpret_cast<uint8_t *>(cells + c);
    if (mode == 0) {
        if (!body.has(c, 2)) {
            return STATUS_BAD_DATA;
        }
        for (uint32_t i = 0; i < c; ++i) {
            const uint32_t cell = body.u16();
            cells[i] = cell & 0xFFFu;
            flags[i] = static_cast<uint8_t>(cell_flags_of(cell));
            // A cell names its timeline by a one-byte index.
            if (cells[i] > STATE_CELL_CHILD_MAX) {
                return STATUS_BAD_DATA;
            }
        }
        // The node is first touched here, after the whole row has been decoded and tested. Flags
        // follow the cells because they are set on single cells of the row, and cells with flags 0
        // get no call.
        rt_status status = state_node_set_cells(node, row, c, cells);
        for (uint32_t i = 0; status == STATUS_OK && i < c; ++i) {
            if (flags[i] != 0) {
                status = state_node_set_cell_flags(node, row, i, flags[i]);
            }
        }
        return status;
    }
    if (!body.has(c, 4)) {  // mode 1: child ids
        return STATUS_BAD_DATA;
    }
    for (uint32_t i = 0; i < c; ++i) {
        cells[i] = body.u32();
    }
    return state_node_set_cells_by_id(node, row, c, cells);
}

rt_status read_state_rows(RecordBody &body, StateNode *node) {
    if (!body.has(4)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t rows = body.u32();
    // The row count is set before any row is read, because the rows are stored by number. A count
    // that the setter refuses ends the record here.
    rt_status status = state_node_set_row_count(node, rows);
    if (status != STATUS_OK) {
        return status;
    }
    // This array at the start of the scratch must survive until the counts are packed below.
    // read_state_row places its own data behind it for that reason.
    uint32_t *counts = reinterpret_cast<uint32_t *>(body.ctx->scratch);
    for (uint32_t i = 0; i < rows; ++i) {
        status = read_state_row(body, node, rows, &counts[i]);
        if (status != STATUS_OK) {
            return status;
        }
    }
    // Both fields may be missing, and then id and kind are 0. The kind is cut to its low 16 bits.
    uint32_t id = 0, kind = 0;
    body.optional_u32(&id);
    body.optional_u32(&kind);
    node->header.id = id;
    node->header.kind = static_cast<uint16_t>(kind);
    // Rows of modes that were passed over are packed with their stated count too. This has to come
    // before anything else writes to the scratch.
    state_node_set_packed_counts(node, pack_5bit_fields(rows, counts));
    return STATUS_OK;
}

// ---- kind 7: ItemNode part specs ----

// Spec kinds of an item record's parts.
enum : uint8_t { SPEC_NONE = 0, SPEC_RECT = 1, SPEC_STRING_PAIRS = 2, SPEC_RECT_HIT = 3 };
// Six 16-bit fields and the 32-bit z make 16 bytes. The hit form adds four more 16-bit fields,
// giving 24. prescan_item skips by these sizes and read_part_spec reads by them, so a change to
// the fields must change both.
constexpr uint32_t kSpecRectBytes = 16;
constexpr uint32_t kSpecRectHitBytes = 24;

// The outcome of the walk over an item: selected is built, filtered leaves the slot empty with
// STATUS_OK, malformed fails the record. During the walk, filtered also means that no match has
// been found so far.
enum class Prescan { selected, filtered, malformed };

// Skips one stream-form string-pair table whose table id did not match.
bool skip_string_pairs(RecordBody &body) {
    // The caller has already read the 4-byte table id, so that much less of the head is left.
    if (!body.has(STRING_PAIRS_STREAM_HEAD - 4)) {
        return false;
    }
    const uint32_t n = load_le32(body.here() + 12);
    body.skip(STRING_PAIRS_STREAM_HEAD - 4);
    // A pair is two strings, each a u16 length and its bytes. In 32 bits a count of 0x80000000
    // would double to 0 and skip the checks. A huge count still ends soon, since each turn uses up
    // at least 2 bytes or fails.
    for (uint64_t i = 0; i < 2 * uint64_t{n}; ++i) {
        if (!body.has(2)) {
            return false;
        }
        const uint32_t length = body.u16();
        if (!body.has(length)) {
            return false;
        }
        body.skip(length);
    }
    return true;
}

// With a string-table filter, an item is built only when one of its parts
// carries a table with that id. The walk builds nothing and leaves the
// cursor where it found it.
Prescan prescan_item(LoaderContext *ctx, uint32_t length) {
    // Reading through a RecordBody moves the context's cursor, so its start is kept for the way
    // out.
    const uint32_t start = ctx->cursor;
    RecordBody body = RecordBody::at_cursor(ctx, length);
    Prescan result = Prescan::filtered;
    const uint32_t n = body.has(1) ? body.u8() : 0;
    // An empty body gives n = 0, which would pass the second test, hence the separate test of
    // length.
    if (length < 1 || !body.has(n, ctx->index_width)) {
        result = Prescan::malformed;
    } else {
        // The part references are stepped over without being looked up. They are resolved when the
        // item is built.
        body.skip(n * ctx->index_width);
    }
    for (uint32_t i = 0; result == Prescan::filtered && i < n; ++i) {
        if (!body.has(1)) {
            result = Prescan::malformed;
            break;
        }
        const uint8_t spec = body.u8();
        // A skip of 0 covers string pairs, parts without a spec and unknown kinds. The last two
        // are taken as having no bytes after the spec byte.
        const uint32_t skip = spec == SPEC_RECT ? kSpecRectBytes : spec == SPEC_RECT_HIT ? kSpecRectHitBytes : 0;
        if (skip > 0) {
            if (!body.has(skip)) {
                result = Prescan::malformed;
            } else {
                body.skip(skip);
            }
        } else if (spec == SPEC_STRING_PAIRS) {
            if (!body.has(4)) {
                result = Prescan::malformed;
            } else if (body.u32() == ctx->format_filter) {
                // One match is enough and ends the loop. What follows in the record is left for
                // the build to check.
                result = Prescan::selected;
            } else if (!skip_string_pairs(body)) {
                result = Prescan::malformed;
            }
        }
        // Unknown spec kinds are passed over: the build refuses them.
    }
    // Put back on all outcomes, because content_read_kind7 opens a second body at the cursor and
    // must find the record's first byte there.
    ctx->cursor = start;
    return result;
}

rt_status read_part_spec(RecordBody &body, ItemNode *node, uint32_t part) {
    if (!body.has(1)) {
        return STATUS_BAD_DATA;
    }
    const uint8_t spec = body.u8();
    if (spec == SPEC_NONE) {
        // The part stays without a spec, and the next spec byte follows at once.
        return STATUS_OK;
    }
    if (spec == SPEC_RECT || spec == SPEC_RECT_HIT) {
        if (!body.has(spec == SPEC_RECT ? kSpecRectBytes : kSpecRectHitBytes)) {
            return STATUS_BAD_DATA;
        }
        PartRect rect;
        mem_fill(&rect, 0, sizeof(rect));
        rect.kind = spec;
        // The cast to 16 bits restores the sign: 0xFFFE becomes -2. Widths and heights are not
        // cast and so run up to 65535.
        rect.origin_x = static_cast<int16_t>(body.u16());
        rect.origin_y = static_cast<int16_t>(body.u16());
        rect.x = static_cast<int16_t>(body.u16());
        rect.y = static_cast<int16_t>(body.u16());
        rect.width = body.u16();
        rect.height = body.u16();
        rect.z = static_cast<int32_t>(body.u32());
        // The plain rectangle goes through the encoder as a blob, while the form with a hit area
        // is written from the struct, once its last four fields have been read.
        if (spec == SPEC_RECT) {
            uint8_t *blob = body.ctx->scratch;
            const uint32_t size =
                part_spec_encode(blob, rect.origin_x, rect.origin_y, rect.x, rect.y, rect.width, rect.height, rect.z);
            return item_node_set_spec(node, part, size, blob);
        }
        rect.hit_x = static_cast<int16_t>(body.u16());
        rect.hit_y = static_cast<int16_t>(body.u16());
        rect.hit_width = body.u16();
        rect.hit_height = body.u16();
        return item_node_write_rect(node, part, &rect);
    }
    if (spec == SPEC_STRING_PAIRS) {
        uint8_t *block = nullptr;
        uint32_t size = 0;
        rt_status status = string_pairs_parse(body.ctx, &block, &size);
        if (status != STATUS_OK) {
            return status;
        }
        // An item part keeps the parsed block from its byte 8 on; the setter
        // refuses more than 255 bytes.
        status = item_node_set_spec(node, part, size - STRING_PAIRS_SPEC_ORIGIN, block + STRING_PAIRS_SPEC_ORIGIN);
        // Freed whether or not the setter succeeded, and by the start of the block, not by the
        // offset pointer passed above.
        heap_free(body.ctx->allocator, block);
        return status;
    }
    return STATUS_BAD_DATA;
}

// The body is a byte n, n references, n part specs, a u32 m, m rules of 8 bytes and an optional
// id. The references all come before the first spec, which is why the parts are walked twice.
rt_status read_item(RecordBody &body, ItemNode *node) {
    if (!body.has(1)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t n = body.u8();
    rt_status status = item_node_set_part_count(node, n);
    if (status == STATUS_OK && !body.has(n, body.ctx->index_width)) {
        status = STATUS_BAD_DATA;
    }
    if (status == STATUS_OK) {
        status = read_children(body, node, n, item_node_set_part);
    }
    for (uint32_t i = 0; status == STATUS_OK && i < n; ++i) {
        status = read_part_spec(body, node, i);
    }
    if (status != STATUS_OK) {
        return status;
    }
    if (!body.has(4)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t m = body.u32();
    if (!body.has(m, 8)) {
        return STATUS_BAD_DATA;
    }
    status = item_node_set_rule_count(node, m);
    for (uint32_t i = 0; status == STATUS_OK && i < m; ++i) {
        // Read into a local first: C++ leaves the order of evaluating arguments open, so two reads
        // in one call could swap the pattern and the value after it.
        const uint32_t pattern = body.u32();
        status = item_node_set_rule(node, i, pattern, body.u32());
    }
    body.optional_u32(&node->header.id);
    return status;
}

// Like an item without specs: a u32 child count and the references, then the rules and an optional
// id. A rule here is 12 bytes, one u32 more than an item's.
rt_status read_layer(RecordBody &body, LayerNode *node) {
    if (!body.has(4)) {
        return STATUS_BAD_DATA;
    }
    rt_status status = read_child_list(body, node, body.u32(), layer_node_set_child_count, layer_node_set_child);
    if (status != STATUS_OK) {
        return status;
    }
    if (!body.has(4)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t m = body.u32();
    if (!body.has(m, 12)) {
        return STATUS_BAD_DATA;
    }
    status = layer_node_set_rule_count(node, m);
    for (uint32_t i = 0; status == STATUS_OK && i < m; ++i) {
        // Pattern and action get their own statements so that the three reads follow the stream
        // order. A single read is left inside the call.
        const EventId pattern = body.u32();
        const uint32_t action = body.u32();
        status = layer_node_set_rule(node, i, pattern, action, body.u32());
    }
    body.optional_u32(&node->header.id);
    return status;
}

// Groups store ResourceNodes through a different setter from other nodes. This puts both behind
// the one signature that read_children calls.
rt_status group_store(GroupNode *group, uint32_t index, NodeHeader *child) {
    return node_type(child) == NODE_RESOURCE ? group_node_set_resource(group, index, child)
                                             : group_node_set_child(group, index, child);
}

}  // namespace

// Reads the fixed head of 7 bytes, applies the filters and builds the node. Mode 0 data is read
// here, and the other modes go to reference, so a caller can choose how referenced data is
// handled.
rt_status content_read_kind1_with(LoaderContext *ctx, uint32_t length, ResourceReference reference) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    if (length < 7) {
        return STATUS_BAD_DATA;
    }
    const uint16_t kind = body.u16();
    const uint32_t id = body.u32();
    if (filtered_by_id(ctx, id)) {
        return STATUS_OK;
    }
    // When this mask is loaded, format_filter stands for a resource kind, compared by its low 16
    // bits. In content_read_kind7 the same field is matched against string-table ids.
    if (ctx->kind_mask == LOAD_DATA_KINDS && ctx->format_filter != 0 &&
        static_cast<uint16_t>(ctx->format_filter) != kind) {
        return STATUS_OK;
    }
    ResourceNode *node = new_node(ctx, resource_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // Must come before the data is read, because read_inline_data asks the node for its kind to
    // decide how to treat the bytes.
    resource_node_set_kind(node, kind);
    resource_node_set_id(node, id);
    const uint8_t mode = body.u8();
    const rt_status status = mode == 0 ? read_inline_data(body, node, length) : reference(body, node, mode);
    return finish(ctx, &node->header, status);
}

namespace {

// Mode 1 names a resource, read now; other modes leave the node without data.
rt_status read_reference_now(RecordBody &body, ResourceNode *node, uint8_t mode) {
    return mode == 1 ? read_referenced_data(body, node) : rt_status{STATUS_OK};
}

}  // namespace

rt_status content_read_kind1(LoaderContext *ctx, uint32_t length) {
    return content_read_kind1_with(ctx, length, read_reference_now);
}

namespace {

// Groups and tables: a u32 key (a table's id only filters), then a list.
template <class T>
rt_status read_keyed_list(LoaderContext *ctx, uint32_t length, Create<T> create, void (*set_key)(T *, uint32_t),
                          rt_status (*set_count)(T *, uint32_t), SetChild<T> set) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    // Covers the key and the count, 4 bytes each. The references are checked later by
    // read_child_list.
    if (length < 8) {
        return STATUS_BAD_DATA;
    }
    const uint32_t key = body.u32();
    const uint32_t n = body.u32();
    if (filtered_by_id(ctx, key)) {
        return STATUS_OK;
    }
    T *node = new_node(ctx, create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // Tables pass null here, so their id serves the filter and is then dropped.
    if (set_key != nullptr) {
        set_key(node, key);
    }
    // The list is read while the arguments are evaluated, so finish sees the final status and
    // either stores the node or releases it.
    return finish(ctx, &node->header, read_child_list(body, node, n, set_count, set));
}

}  // namespace

rt_status content_read_kind2(LoaderContext *ctx, uint32_t length) {
    return read_keyed_list(ctx, length, group_node_create, group_node_set_key, group_node_set_child_count, group_store);
}

rt_status content_read_kind3(LoaderContext *ctx, uint32_t length) {
    // The type is named because it cannot be deduced from the null passed for set_key.
    return read_keyed_list<TableNode>(ctx, length, table_node_create, nullptr, table_node_set_child_count,
                                      table_node_set_child);
}

rt_status content_read_kind4(LoaderContext *ctx, uint32_t length) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    if (length < 10) {
        return STATUS_BAD_DATA;
    }
    const uint16_t kind = body.u16();
    const uint32_t id = body.u32();
    if (filtered_by_id(ctx, id)) {
        return STATUS_OK;
    }
    ElementNode *node = new_node(ctx, element_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // The kind has to be in place before read_element_attr, which uses it to choose the default
    // attribute type.
    element_node_set_kind(node, kind);
    element_node_set_id(node, id);
    const uint32_t n = body.u32();
    // The references and the 28 bytes of fixed attribute fields.
    rt_status status = STATUS_BAD_DATA;
    // The 10 bytes already read and the 28 fixed bytes make 38. With 3 children and 2-byte
    // references the body needs at least 44. The product is taken in 64 bits, since 0x80000000
    // children of 2 bytes would otherwise wrap to 0.
    if (38 + uint64_t{n} * ctx->index_width <= length) {
        status = read_child_list(body, node, n, element_node_set_child_count, element_node_set_child);
    }
    if (status == STATUS_OK) {
        status = read_element_attr(body, node);
    }
    return finish(ctx, &node->header, status);
}

rt_status content_read_kind5(LoaderContext *ctx, uint32_t length) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    if (length < 6) {
        return STATUS_BAD_DATA;
    }
    const uint32_t id = body.u32();
    if (filtered_by_id(ctx, id)) {
        return STATUS_OK;
    }
    TimelineNode *node = new_node(ctx, timeline_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    timeline_node_set_id(node, id);
    const uint32_t n = body.u16();
    rt_status status = STATUS_BAD_DATA;
    // One check covers the four loops below: a key is a reference and three u32. They are stored
    // as columns, not key by key: for 2 keys with 2-byte references, bytes 0 to 3 are the
    // references, 4 to 11 the times, 12 to 19 the events and 20 to 27 the flags.
    if (body.has(n, ctx->index_width + 12)) {
        status = timeline_node_set_key_count(node, n);
    }
    if (status == STATUS_OK) {
        status = read_children(body, node, n, timeline_node_set_key_object);
    }
    for (uint32_t i = 0; status == STATUS_OK && i < n; ++i) {
        status = timeline_node_set_key_time(node, i, body.u32());
    }
    for (uint32_t i = 0; status == STATUS_OK && i < n; ++i) {
        status = timeline_node_set_key_event(node, i, body.u32());
    }
    for (uint32_t i = 0; status == STATUS_OK && i < n; ++i) {
        status = timeline_node_set_key_flags(node, i, body.u32());
    }
    return finish(ctx, &node->header, status);
}

rt_status content_read_kind6(LoaderContext *ctx, uint32_t length) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    if (length < 4) {
        return STATUS_BAD_DATA;
    }
    // No id filter is applied to this kind, whose id stands at the end of the body, behind the
    // children and rows.
    StateNode *node = new_node(ctx, state_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    const uint32_t n = body.u32();
    rt_status status = read_child_list(body, node, n, state_node_set_child_count, state_node_set_child);
    if (status == STATUS_OK) {
        // The rows come after the children because their cells name those children, by index or by
        // id.
        status = read_state_rows(body, node);
    }
    return finish(ctx, &node->header, status);
}

rt_status content_read_kind7(LoaderContext *ctx, uint32_t length) {
    // The walk runs before a node is created, so an item that is filtered out costs no allocation.
    if (ctx->format_filter != 0) {
        const Prescan scan = prescan_item(ctx, length);
        if (scan != Prescan::selected) {
            return scan == Prescan::filtered ? STATUS_OK : STATUS_BAD_DATA;
        }
    }
    RecordBody body = RecordBody::at_cursor(ctx, length);
    ItemNode *node = new_node(ctx, item_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    rt_status status = read_item(body, node);
    return finish(ctx, &node->header, status);
}

rt_status content_read_kind8(LoaderContext *ctx, uint32_t length) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    LayerNode *node = new_node(ctx, layer_node_create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    rt_status status = read_layer(body, node);
    return finish(ctx, &node->header, status);
}

namespace {

// Pages and roots: children, an optional id and, for roots, an optional
// exclusive flag.
template <class T>
rt_status read_container(LoaderContext *ctx, uint32_t length, Create<T> create, rt_status (*set_count)(T *, uint32_t),
                         SetChild<T> set, bool root) {
    RecordBody body = RecordBody::at_cursor(ctx, length);
    T *node = new_node(ctx, create);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // This status stands if the body is too short to hold even the child count.
    rt_status status = STATUS_BAD_DATA;
    if (body.has(4)) {
        status = read_child_list(body, node, body.u32(), set_count, set);
    }
    if (status != STATUS_OK) {
        return finish(ctx, &node->header, status);
    }
    body.optional_u32(&node->header.id);
    uint32_t exclusive = 0;
    // A page stops after its id, and the flag is looked for in roots alone. Any non-zero value
    // sets it, and the other header flags are preserved.
    if (root) {
        body.optional_u32(&exclusive);
    }
    if (exclusive != 0) {
        node->header.flags = static_cast<uint16_t>(node->header.flags | ROOT_FLAG_EXCLUSIVE);
    }
    // No step after the child list can fail, so the node goes straight into its slot.
    return keep(ctx, &node->header);
}

}  // namespace

rt_status content_read_kind9(LoaderContext *ctx, uint32_t length) {
    return read_container(ctx, length, page_node_create, page_node_set_child_count, page_node_set_child, false);
}

rt_status content_read_kind10(LoaderContext *ctx, uint32_t length) {
    return read_container(ctx, length, root_node_create, root_node_set_child_count, root_node_set_child, true);
}

}  // namespace rt
