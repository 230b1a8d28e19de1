#include "loading/lazy_load.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/content_set_internal.h"
#include "loading/content_stream.h"
#include "loading/loader_context.h"

namespace {

// Names shorter than this are looked up from a copy on the stack, so that
// binding allocates only for long names and for names a node keeps.
constexpr uint32_t kStackName = 128;
// Bits 3-15 of the flag word hold an entry index + 1.
constexpr uint64_t kEntryKeyMax = RES_FLAG_ENTRY_MASK >> RES_FLAG_ENTRY_SHIFT;

// A block for n bytes and a NUL, or null (also when n + 1 does not fit a
// size).
char *name_block(Allocator *allocator, uint32_t n) {
    return static_cast<char *>(rt::heap_alloc_array(allocator, uint64_t{n} + 1, 1));
}

void keep_name(ResourceNode *node, char *name) {
    rt::heap_free(node->header.allocator, node->entry_name);
    node->entry_name = name;
}

// Any data mode but 0 names a resource record, whose slot word tells what
// it is: an entry name still pending (always so in a lazy parse, which
// reads no entry) is bound, inline bytes no record may use.
rt_status bind_reference(rt::RecordBody &body, ResourceNode *node, uint8_t) {
    rt::LoaderContext *ctx = body.ctx;
    if (!body.has(ctx->index_width)) {
        return STATUS_BAD_DATA;
    }
    const uint32_t number = body.index();
    if (number == 0 || number > ctx->resource_count) {
        return STATUS_BAD_DATA;
    }
    const uint32_t word = ctx->resource_flags[number - 1];
    if ((word & rt::RESOURCE_INLINE) != 0) {
        return STATUS_BAD_DATA;
    }
    if ((word & rt::RESOURCE_PENDING) == 0) {
        return STATUS_OK;
    }
    return resource_bind_entry(ctx->package, node, word & rt::RESOURCE_PENDING_LENGTH,
                               reinterpret_cast<const char *>(ctx->resource_data[number - 1]));
}

// A package that the set kept from an earlier load, which only the front
// would otherwise have closed.
void close_kept(ContentSet *set) {
    if (set->package != nullptr) {
        package_close(set->package);
        set->package = nullptr;
    }
}

// The parse of a package the set is to keep: kept on success, closed on
// failure.
rt_status parse_and_keep(ContentSet *set, PackageReader *package, uint32_t unverified, uint32_t kind_mask,
                         uint32_t id_filter, uint32_t format_filter, NodeHeader ***objects, uint32_t *count,
                         uint16_t *version) {
    rt_status status = content_parse_lazy(set->allocator, package, CONTENT_STREAM_ENTRY, kind_mask, id_filter,
                                          format_filter, unverified, objects, count, version);
    if (status != STATUS_OK) {
        package_close(package);
        return status;
    }
    set->package = package;
    return STATUS_OK;
}

}  // namespace

namespace rt {

rt_status content_read_kind1_lazy(LoaderContext *ctx, uint32_t length) {
    return content_read_kind1_with(ctx, length, bind_reference);
}

}  // namespace rt

rt_status resource_bind_entry(PackageReader *package, ResourceNode *node, uint32_t n, const char *name) {
    if (package == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (name == nullptr || n == 0 || name[0] == 0) {
        return STATUS_OK;
    }
    Allocator *allocator = node->header.allocator;
    char stack[kStackName];
    char *heap = nullptr;
    char *copy = stack;
    if (n >= kStackName) {
        heap = name_block(allocator, n);
        if (heap == nullptr) {
            return STATUS_NO_MEMORY;
        }
        copy = heap;
    }
    mem_copy(copy, name, n);
    copy[n] = 0;
    uint32_t index = 0;
    const int found = package_entry_index(package, copy, &index);
    rt_status status = STATUS_OK;
    bool by_name = found == PKG_NOT_FOUND;
    if (found == PKG_OK) {
        // An index whose key would not fit is kept by name: masking it would
        // alias another entry (index 8192 would read entry 0).
        const uint64_t key = uint64_t{index} + 1;
        if (key <= kEntryKeyMax) {
            node->header.flags = static_cast<uint16_t>((key << RES_FLAG_ENTRY_SHIFT) | (node->header.flags & 7u));
        } else {
            by_name = true;
        }
    } else if (found == PKG_NO_MEMORY) {
        status = STATUS_NO_MEMORY;
    } else if (!by_name) {
        status = STATUS_BAD_DATA;
    }
    if (by_name) {
        if (heap == nullptr) {
            heap = name_block(allocator, n);
            if (heap == nullptr) {
                return STATUS_NO_MEMORY;
            }
            mem_copy(heap, copy, size_t{n} + 1);
        }
        keep_name(node, heap);
        heap = nullptr;
    }
    rt::heap_free(allocator, heap);
    return status;
}

rt_status content_parse_lazy(Allocator *allocator, PackageReader *package, const char *entry_name, uint32_t kind_mask,
                             uint32_t id_filter, uint32_t format_filter, uint32_t unverified, NodeHeader ***objects,
                             uint32_t *count, uint16_t *version) {
    return rt::content_parse_with(allocator, package, entry_name, kind_mask, id_filter, format_filter, unverified,
                                  rt::content_read_kind1_lazy, objects, count, version);
}

rt_status content_load_buffer_lazy(ContentSet *set, const void *bytes, uint32_t length, uint32_t kind_mask,
                                   uint32_t id_filter, uint32_t format_filter, uint32_t unverified,
                                   NodeHeader ***objects, uint32_t *count, uint16_t *version) {
    if (set == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    close_kept(set);
    PackageReader *package = package_open_buffer(set->allocator, bytes, length);
    if (package == nullptr) {
        return STATUS_NO_MEMORY;
    }
    return parse_and_keep(set, package, unverified, kind_mask, id_filter, format_filter, objects, count, version);
}

rt_status content_set_load_buffer_lazy(ContentSet *set, uint32_t length, const void *bytes, uint32_t unverified) {
    if (set == nullptr || bytes == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    rt::content_set_release_objects(set);
    return rt::content_set_take_parse(set, [&](NodeHeader ***objects, uint32_t *count, uint16_t *version) {
        return content_load_buffer_lazy(set, bytes, length, LOAD_ALL_KINDS, 0, 0, unverified, objects, count, version);
    });
}

rt_status content_set_load_stream_lazy(ContentSet *set, Stream *stream, uint32_t unverified) {
    if (set == nullptr || stream == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    rt::content_set_release_objects(set);
    close_kept(set);
    PackageReader *package = package_open_stream(set->allocator, stream);
    if (package == nullptr) {
        return STATUS_NO_MEMORY;
    }
    return rt::content_set_take_parse(set, [&](NodeHeader ***objects, uint32_t *count, uint16_t *version) {
        return parse_and_keep(set, package, unverified, LOAD_ALL_KINDS, 0, 0, objects, count, version);
    });
}
