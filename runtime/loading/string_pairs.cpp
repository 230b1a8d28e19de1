// String-pair tables: the parse of the stream form into the fixed-layout
// block, and the accessor that reads a block back in every build.

#include <stddef.h>

#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/loader_context.h"

namespace rt {

namespace {

constexpr uint32_t kPairTableField = offsetof(StringPairTable, pair_table);
constexpr uint32_t kPairCountField = offsetof(StringPairTable, pair_count);

// What the block's locating fields hold for a place at offset bytes from the
// block's start: its address where addresses are 32 bits wide, otherwise
// the offset itself.
uint32_t locator(const uint8_t *block, uint32_t offset) {
#if UINTPTR_MAX == 0xFFFFFFFFu
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block + offset));
#else
    (void)block;
    return offset;
#endif
}

// Walks the n pairs of the stream form from pos, bounded by the entry's end,
// and answers the bytes their copies need, or STATUS_BAD_DATA.
rt_status measure_pairs(const LoaderContext *ctx, uint32_t pos, uint32_t n, uint64_t *strings, uint32_t *end) {
    uint64_t total = 0;
    for (uint64_t i = 0; i < 2 * uint64_t{n}; ++i) {
        if (ctx->entry_length - pos < 2) {
            return STATUS_BAD_DATA;
        }
        const uint32_t length = load_le16(ctx->entry + pos);
        pos += 2;
        if (ctx->entry_length - pos < length) {
            return STATUS_BAD_DATA;
        }
        pos += length;
        total += uint64_t{length} + 1;
    }
    *strings = total;
    *end = pos;
    return STATUS_OK;
}

}  // namespace

rt_status string_pairs_parse(LoaderContext *ctx, uint8_t **block, uint32_t *size) {
    if (ctx->cursor > ctx->entry_length || ctx->entry_length - ctx->cursor < STRING_PAIRS_STREAM_HEAD) {
        return STATUS_BAD_DATA;
    }
    const uint8_t *head = ctx->entry + ctx->cursor;
    const uint32_t n = load_le32(head + 16);
    const uint32_t first_pair = ctx->cursor + STRING_PAIRS_STREAM_HEAD;
    uint64_t strings = 0;
    uint32_t end = 0;
    rt_status status = measure_pairs(ctx, first_pair, n, &strings, &end);
    if (status != STATUS_OK) {
        return status;
    }
    const uint64_t total = STRING_PAIRS_BLOCK_HEAD + 8 * uint64_t{n} + strings;
    if (total > UINT32_MAX || total > SIZE_MAX) {
        return STATUS_NO_MEMORY;
    }
    uint8_t *out = static_cast<uint8_t *>(heap_alloc(ctx->allocator, static_cast<size_t>(total)));
    if (out == nullptr) {
        return STATUS_NO_MEMORY;
    }
    mem_fill(out, 0, static_cast<size_t>(total));
    // The head: values 3 and 4 twice, as readers of the raw bytes expect.
    mem_copy_unaligned(out + offsetof(StringPairTable, head_value_3_copy), head + 8, 4);
    mem_copy_unaligned(out + offsetof(StringPairTable, table_id), head, 16);
    store_le16(out + kPairCountField, static_cast<uint16_t>(n));
    store_le32(out + kPairTableField, locator(out, STRING_PAIRS_BLOCK_HEAD));

    uint32_t pos = first_pair;
    uint32_t copy = STRING_PAIRS_BLOCK_HEAD + 8 * n;
    for (uint32_t i = 0; i < 2 * n; ++i) {
        const uint32_t length = load_le16(ctx->entry + pos);
        store_le32(out + STRING_PAIRS_BLOCK_HEAD + 4 * i, locator(out, copy));
        mem_copy_unaligned(out + copy, ctx->entry + pos + 2, length);
        copy += length + 1;  // the NUL is already there
        pos += 2 + length;
    }
    ctx->cursor = end;
    *block = out;
    *size = static_cast<uint32_t>(total);
    return STATUS_OK;
}

}  // namespace rt

using namespace rt;

uint32_t string_pairs_count(const uint8_t *bytes, uint32_t size, uint32_t origin) {
    if (bytes == nullptr || origin > kPairCountField || size < kPairCountField + 2 - origin) {
        return 0;
    }
    return load_le16(bytes + kPairCountField - origin);
}

rt_status string_pairs_entry(const uint8_t *bytes, uint32_t size, uint32_t origin, uint32_t index, const char **key,
                             uint32_t *key_length, const char **value, uint32_t *value_length) {
    if (bytes == nullptr || key == nullptr || key_length == nullptr || value == nullptr || value_length == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (origin > kPairTableField || size < STRING_PAIRS_BLOCK_HEAD - origin) {
        return STATUS_BAD_DATA;
    }
    if (index >= string_pairs_count(bytes, size, origin)) {
        return STATUS_INDEX;
    }
    // The pair-table field locates byte 34 of the block, so it also tells
    // where the block began when the fields were written; every other field
    // is read relative to that, whether it holds an address or an offset.
    // Nothing is dereferenced through a stored value.
    const uint32_t start = load_le32(bytes + kPairTableField - origin) - STRING_PAIRS_BLOCK_HEAD;
    const uint64_t entry = STRING_PAIRS_BLOCK_HEAD + 8 * uint64_t{index} - origin;
    if (entry + 8 > size) {
        return STATUS_BAD_DATA;
    }
    const char *found[2];
    uint32_t lengths[2];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t offset = load_le32(bytes + entry + 4 * k) - start;
        if (offset < origin || offset - origin >= size) {
            return STATUS_BAD_DATA;
        }
        const uint32_t at = offset - origin;
        uint32_t n = 0;
        while (at + n < size && bytes[at + n] != 0) {
            ++n;
        }
        if (at + n == size) {
            return STATUS_BAD_DATA;  // no NUL inside the bytes
        }
        found[k] = reinterpret_cast<const char *>(bytes + at);
        lengths[k] = n;
    }
    *key = found[0];
    *key_length = lengths[0];
    *value = found[1];
    *value_length = lengths[1];
    return STATUS_OK;
}
