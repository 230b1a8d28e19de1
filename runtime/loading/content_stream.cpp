// The content-stream driver: header, resource table, framing of the object
// records, resolution of resources on first use, and the clean-up that
// makes a parse all or nothing.

#include "loading/content_stream.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/loader_context.h"

namespace rt {

namespace {

// Package statuses inside a content load: only a lack of memory keeps its
// meaning; a missing or unreadable entry is bad content.
rt_status map_package_status(int status) {
    if (status == PKG_OK) {
        return STATUS_OK;
    }
    return status == PKG_NO_MEMORY ? STATUS_NO_MEMORY : STATUS_BAD_DATA;
}

// Both the content entry and the entries that resources name are read through here, so one
// unverified flag governs the whole parse. The result is a raw package status, which callers pass
// through map_package_status.
int read_entry(LoaderContext *ctx, const char *name, uint8_t **data, uint32_t *length) {
    return ctx->unverified != 0 ? package_read_unverified(ctx->package, name, data, length)
                                : package_read(ctx->package, name, data, length);
}

// Entry buffers come from the package's allocator, which may differ from
// the parse's.
void free_package_buffer(LoaderContext *ctx, void *block) {
    heap_free(ctx->package->allocator, block);
}

// Indexed by kind - 1, so the order of the readers must follow the kind numbers.
const ContentRecordReader kReaders[10] = {
    content_read_kind1, content_read_kind2, content_read_kind3, content_read_kind4, content_read_kind5,
    content_read_kind6, content_read_kind7, content_read_kind8, content_read_kind9, content_read_kind10,
};

// Expects the cursor just past the last resource record. The current position and slot reach the
// reader through ctx; a record that is not selected leaves its slot null from the zero fill in
// content_read_header.
rt_status read_records(LoaderContext *ctx, ContentRecordReader kind1) {
    const uint32_t width = ctx->index_width;
    for (uint32_t slot = 0; slot < ctx->object_count; ++slot) {
        ctx->slot = slot;
        if (ctx->entry_length - ctx->cursor < CONTENT_RECORD_START) {
            return STATUS_BAD_DATA;
        }
        const uint8_t *p = ctx->entry + ctx->cursor;
        const uint32_t kind = p[0];
        // At version 0x102 the width is 2 and the body starts 3 bytes after the kind byte's
        // offset; at 0x103 the width is 4 and it starts 5 bytes after.
        const uint32_t length = width == 4 ? load_le32(p + 1) : load_le16(p + 1);
        ctx->cursor += 1 + width;
        const uint32_t body = ctx->cursor;
        if (length > ctx->entry_length - body) {
            return STATUS_BAD_DATA;
        }
        // The range test must come before the shift: kind 0 would otherwise shift by a wrapped,
        // undefined amount. Kind 3, for example, is selected by mask bit 2, value 4.
        const bool selected = kind >= 1 && kind <= 10 && (ctx->kind_mask & (1u << (kind - 1))) != 0;
        if (selected) {
            ContentRecordReader reader = kind == 1 && kind1 != nullptr ? kind1 : kReaders[kind - 1];
            rt_status status = reader(ctx, length);
            if (status != STATUS_OK) {
                return status;
            }
        }
        // The framing length decides where the next record starts, however much of the body the
        // reader consumed, so skipped and built records advance alike.
        ctx->cursor = body + length;
    }
    return STATUS_OK;
}

// The single clean-up for success and failure. It copes with a context that is only partly built,
// because every pointer and count starts at zero. With keep_objects the table and its references
// pass to the caller.
void release_context(LoaderContext *ctx, bool keep_objects) {
    Allocator *a = ctx->allocator;
    if (!keep_objects) {
        content_table_release(a, ctx->objects, ctx->object_count);
    }
    heap_free(a, ctx->scratch);
    if (ctx->entry != nullptr) {
        free_package_buffer(ctx, ctx->entry);
    }
    // A resolved buffer nobody took goes back; pending pointers point into
    // the entry and taken buffers belong to their node.
    for (uint32_t i = 0; ctx->resource_data != nullptr && i < ctx->resource_count; ++i) {
        const uint32_t word = ctx->resource_flags[i];
        if (ctx->resource_data[i] != nullptr && (word & (RESOURCE_PENDING | RESOURCE_TAKEN)) == 0) {
            free_package_buffer(ctx, ctx->resource_data[i]);
        }
    }
    heap_free(a, ctx->resource_data);
    heap_free(a, ctx->resource_flags);
    // Freed last, since returning the package buffers above still reads the package and the tables
    // through it.
    heap_free(a, ctx);
}

}  // namespace

// Null pointers and zero counts are the state release_context relies on when a parse stops early.
void loader_context_clear(LoaderContext *ctx) {
    if (ctx != nullptr) {
        mem_fill(ctx, 0, sizeof(*ctx));
    }
}

void zero_words(uint32_t *words, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        words[i] = 0;
    }
}

void node_release_if(NodeHeader *node) {
    if (node != nullptr) {
        node_release(node);
    }
}

// Checks the header, sizes both tables and leaves the cursor on the first resource record. On
// failure, tables already allocated stay in ctx for release_context to free.
rt_status content_read_header(LoaderContext *ctx) {
    const uint8_t *p = ctx->entry;
    if (ctx->entry_length < CONTENT_HEADER_SIZE) {
        return STATUS_BAD_DATA;
    }
    if (p[0] != 'K' || p[1] != 'Q') {
        return STATUS_BAD_DATA;
    }
    const uint32_t version = load_le16(p + 2);
    if (version < 0x100 || version > 0x1FF) {
        return STATUS_UNSUPPORTED;
    }
    ctx->version = version;
    ctx->index_width = version >= 0x103 ? 4 : 2;
    const uint32_t resources = load_le32(p + 4);
    const uint32_t records = load_le32(p + 8);
    // Demands at least one object record, and also keeps the subtraction below from wrapping.
    if (records <= resources) {
        return STATUS_BAD_DATA;
    }
    // Every resource record takes at least 3 bytes and every object record
    // 1 + W, so counts the entry cannot hold are refused before the tables
    // are allocated (a table sized from them would wrap or be absurd).
    const uint64_t objects = uint64_t{records} - resources;
    // Worked in 64 bits so that large counts cannot wrap. At version 0x103 with 2 resources and 5
    // records there are 3 objects, so the entry needs at least 12 + 6 + 15 = 33 bytes.
    const uint64_t least = CONTENT_HEADER_SIZE + 3 * uint64_t{resources} + (1 + ctx->index_width) * objects;
    if (least > ctx->entry_length) {
        return STATUS_BAD_DATA;
    }
    ctx->object_count = static_cast<uint32_t>(objects);
    ctx->objects = static_cast<NodeHeader **>(heap_alloc_array(ctx->allocator, objects, sizeof(NodeHeader *)));
    if (ctx->objects == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // A null slot means empty, both for skipped records and for a clean-up that runs before every
    // slot is filled.
    mem_fill(ctx->objects, 0, ctx->object_count * sizeof(NodeHeader *));
    if (resources > 0) {
        ctx->resource_data = static_cast<uint8_t **>(heap_alloc_array(ctx->allocator, resources, sizeof(uint8_t *)));
        if (ctx->resource_data == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mem_fill(ctx->resource_data, 0, resources * sizeof(uint8_t *));
        ctx->resource_flags = static_cast<uint32_t *>(heap_alloc_array(ctx->allocator, resources, sizeof(uint32_t)));
        if (ctx->resource_flags == nullptr) {
            return STATUS_NO_MEMORY;
        }
        zero_words(ctx->resource_flags, resources);
        // Counted only once both arrays exist: the clean-up walks them.
        ctx->resource_count = resources;
    }
    ctx->cursor = CONTENT_HEADER_SIZE;
    return STATUS_OK;
}

// Only notes where each resource lies; no other package entry is opened until
// content_resolve_resource is called for it.
rt_status content_read_resources(LoaderContext *ctx) {
    for (uint32_t i = 0; i < ctx->resource_count; ++i) {
        if (ctx->entry_length - ctx->cursor < 3) {
            return STATUS_BAD_DATA;
        }
        const uint8_t *p = ctx->entry + ctx->cursor;
        const uint32_t kind = p[0];
        const uint32_t length = load_le16(p + 1);
        ctx->cursor += 3;
        // The cursor is within the entry after the 3-byte check, so this subtraction cannot wrap,
        // while cursor + length might.
        if (length > ctx->entry_length - ctx->cursor) {
            return STATUS_BAD_DATA;
        }
        // Points into the entry buffer, which therefore has to stay allocated until the parse
        // ends.
        ctx->resource_data[i] = ctx->entry + ctx->cursor;
        ctx->resource_flags[i] = length | RESOURCE_PENDING | (kind != 0 ? RESOURCE_INLINE : 0u);
        ctx->cursor += length;
    }
    return STATUS_OK;
}

// Swaps a pending name for the contents of the entry it names. Index counts from 0 and must be
// below resource_count, and the word must still be pending. On failure the word and pointer are
// unchanged, so the clean-up still sees a pending resource.
rt_status content_resolve_resource(LoaderContext *ctx, uint32_t index) {
    const uint32_t word = ctx->resource_flags[index];
    if ((word & RESOURCE_INLINE) != 0) {
        return STATUS_BAD_DATA;
    }
    // The name must fit the scratch with its NUL.
    const uint32_t length = word & RESOURCE_PENDING_LENGTH;
    if (length >= LOADER_SCRATCH_SIZE) {
        return STATUS_BAD_DATA;
    }
    // The name in the stream has no NUL, and writing one in place would overwrite the first byte
    // of the record after it, hence the copy.
    mem_copy(ctx->scratch, ctx->resource_data[index], length);
    ctx->scratch[length] = 0;
    uint8_t *data = nullptr;
    uint32_t size = 0;
    rt_status status = map_package_status(read_entry(ctx, reinterpret_cast<const char *>(ctx->scratch), &data, &size));
    if (status != STATUS_OK) {
        return status;
    }
    // The size shares its word with the flag bits, so it has to fit the length mask. The buffer is
    // not yet in the table, so release_context would miss it and it is freed here.
    if ((size & ~RESOURCE_RESOLVED_LENGTH) != 0) {
        free_package_buffer(ctx, data);
        return STATUS_UNSUPPORTED;
    }
    ctx->resource_data[index] = data;
    // A bare size carries neither the pending nor the taken bit, which makes release_context free
    // the buffer unless the taken bit is set later.
    ctx->resource_flags[index] = size;
    return STATUS_OK;
}

// Runs the stages in order, each only if the ones before it succeeded, so every outcome after the
// context exists meets at one release_context call. A non-null kind1 replaces the standard reader
// for kind 1 records only.
rt_status content_parse_with(Allocator *allocator, PackageReader *package, const char *entry_name, uint32_t kind_mask,
                             uint32_t id_filter, uint32_t format_filter, uint32_t unverified, ContentRecordReader kind1,
                             NodeHeader ***objects, uint32_t *count, uint16_t *version) {
    if (!heap_usable(allocator) || package == nullptr || entry_name == nullptr || objects == nullptr ||
        count == nullptr || version == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    LoaderContext *ctx = static_cast<LoaderContext *>(heap_alloc(allocator, sizeof(LoaderContext)));
    if (ctx == nullptr) {
        return STATUS_NO_MEMORY;
    }
    loader_context_clear(ctx);
    ctx->allocator = allocator;
    ctx->package = package;
    ctx->kind_mask = kind_mask;
    ctx->id_filter = id_filter;
    ctx->format_filter = format_filter;
    ctx->unverified = unverified;

    rt_status status = STATUS_OK;
    ctx->scratch = static_cast<uint8_t *>(heap_alloc(allocator, LOADER_SCRATCH_SIZE));
    if (ctx->scratch == nullptr) {
        status = STATUS_NO_MEMORY;
    }
    if (status == STATUS_OK) {
        status = map_package_status(read_entry(ctx, entry_name, &ctx->entry, &ctx->entry_length));
        if (status != STATUS_OK) {
            // Whatever a failed read left in the pointer must not be freed as an entry buffer.
            ctx->entry = nullptr;
        }
    }
    if (status == STATUS_OK) {
        ctx->cursor = 0;
        status = content_read_header(ctx);
    }
    if (status == STATUS_OK) {
        status = content_read_resources(ctx);
    }
    if (status == STATUS_OK) {
        status = read_records(ctx, kind1);
    }
    // The caller's outputs are written only here, once nothing can fail any more. The version is
    // at most 0x1FF, so the cast to 16 bits loses nothing.
    if (status == STATUS_OK) {
        *objects = ctx->objects;
        *count = content_table_count(ctx->objects, ctx->object_count);
        *version = static_cast<uint16_t>(ctx->version);
    }
    release_context(ctx, status == STATUS_OK);
    return status;
}

}  // namespace rt

using namespace rt;

rt_status content_parse(Allocator *allocator, PackageReader *package, const char *entry_name, uint32_t kind_mask,
                        uint32_t id_filter, uint32_t format_filter, uint32_t unverified, NodeHeader ***objects,
                        uint32_t *count, uint16_t *version) {
    return content_parse_with(allocator, package, entry_name, kind_mask, id_filter, format_filter, unverified, nullptr,
                              objects, count, version);
}

rt_status content_load_buffer(Allocator *allocator, const void *bytes, uint32_t length, uint32_t kind_mask,
                              uint32_t id_filter, uint32_t format_filter, uint32_t unverified, NodeHeader ***objects,
                              uint32_t *count, uint16_t *version) {
    // Checked before the package is opened, so a bad argument costs no open and close.
    if (!heap_usable(allocator) || objects == nullptr || count == nullptr || version == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PackageReader *package = package_open_buffer(allocator, bytes, length);
    if (package == nullptr) {
        return STATUS_NO_MEMORY;
    }
    rt_status status = content_parse(allocator, package, CONTENT_STREAM_ENTRY, kind_mask, id_filter, format_filter,
                                     unverified, objects, count, version);
    // The package has to stay open until the parse returns: resources are read from it on first
    // use, and the clean-up frees entry buffers through its allocator.
    package_close(package);
    return status;
}

void content_table_release(Allocator *allocator, NodeHeader **objects, uint32_t count) {
    if (objects == nullptr) {
        return;
    }
    // Counting from count down to 1 lets the unsigned index stop without wrapping; a count of 0
    // goes straight to freeing the table.
    for (uint32_t i = count; i > 0; --i) {
        NodeHeader *node = objects[i - 1];
        // Emptied before the release, so the table never holds a pointer to a node whose reference
        // has been given up.
        objects[i - 1] = nullptr;
        node_release_if(node);
    }
    heap_free(allocator, objects);
}
