// BMP files: uncompressed 1-, 4- and 8-bit bottom-up bitmaps with a
// BITMAPINFOHEADER or a larger header, into PF_INDEX8 images.
//
// Every size the file gives is checked in 64-bit arithmetic against the
// bytes present before anything is read, and every block is allocated
// before anything is written, so a file that fails, or an allocation that
// fails, leaves the resource's bytes exactly as they were.
#include "engine/bytes.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "graphics/resource_prep.h"
#include "graphics/resource_prep_internal.h"

namespace {

// Where the fields of the file and info headers sit.
constexpr uint32_t kMinimumSize = 64;
constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kPaletteBytes = 512;  // 256 RGB565 entries, kept in place

struct BmpLayout {
    uint32_t offset;   // of the pixel rows
    uint32_t palette;  // of the file's palette: 14 + header size
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t colours;  // file palette entries read
    uint64_t stride;   // bytes of one stored row
};

// The checks in order; the first that fails answers.
rt_status read_layout(const uint8_t *raw, uint64_t size, BmpLayout *out) {
    if (size < kMinimumSize || raw[0] != 'B' || raw[1] != 'M') {
        return STATUS_BAD_DATA;
    }
    const uint64_t offset = rt::load_le32(raw + 10);
    const uint64_t header = rt::load_le32(raw + 14);
    if (offset < kFileHeader + kInfoHeader || header < kInfoHeader || offset < kFileHeader + header) {
        return STATUS_BAD_DATA;
    }
    const int32_t width = rt::load_le32_signed(raw + 18);
    const int32_t height = rt::load_le32_signed(raw + 22);
    if (width <= 0 || height <= 0) {
        return STATUS_BAD_DATA;  // a negative height is a top-down file
    }
    const uint32_t bits = rt::load_le16(raw + 28);
    if ((bits != 1 && bits != 4 && bits != 8) || rt::load_le32(raw + 30) != 0) {
        return STATUS_UNSUPPORTED;
    }
    const uint64_t entries = 1u << bits;
    uint64_t colours = rt::load_le32(raw + 46);
    colours = colours == 0 ? entries : colours;
    if (colours > entries) {
        return STATUS_BAD_DATA;
    }
    const uint64_t room = (offset - kFileHeader - header) / 4;
    if (room < colours) {
        if (room == 0) {
            return STATUS_BAD_DATA;
        }
        colours = room;
    }
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    if (size < offset + stride * static_cast<uint64_t>(height)) {
        return STATUS_BAD_DATA;
    }
    *out = {static_cast<uint32_t>(offset),
            static_cast<uint32_t>(kFileHeader + header),
            static_cast<uint32_t>(width),
            static_cast<uint32_t>(height),
            bits,
            static_cast<uint32_t>(colours),
            stride};
    return STATUS_OK;
}

// The blocks one decode needs, each either allocated here or placed inside
// the raw bytes.
struct BmpBlocks {
    uint16_t *palette = nullptr;
    bool palette_in_place = false;
    uint8_t *indices = nullptr;  // 1 and 4 bits: the unpacked pixels
    ImageRec *record = nullptr;
    bool record_in_place = false;
};

void free_blocks(Allocator *allocator, BmpBlocks *blocks) {
    if (!blocks->palette_in_place) {
        rt::heap_free(allocator, blocks->palette);
    }
    rt::heap_free(allocator, blocks->indices);
    if (!blocks->record_in_place) {
        image_destroy(blocks->record);
    }
}

bool aligned(const void *p, size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// An 8-bit file keeps palette and record in its own header bytes only when
// the node owns them (lent bytes are never written) and the room and the
// alignment are there.
rt_status gather_blocks(ResourceNode *resource, const BmpLayout &bmp, BmpBlocks *blocks) {
    Allocator *allocator = rt::resource_allocator(resource);
    uint8_t *raw = resource->raw_bytes;
    const bool writable = (resource->header.flags & RES_FLAG_OWNED) != 0;
    const uint32_t entries = 1u << bmp.bits;
    if (bmp.bits == 8) {
        blocks->palette_in_place = writable && bmp.offset >= kPaletteBytes && aligned(raw, alignof(uint16_t));
        if (blocks->palette_in_place) {
            blocks->palette = reinterpret_cast<uint16_t *>(raw);
            const size_t misalignment = reinterpret_cast<uintptr_t>(raw + kPaletteBytes) % alignof(ImageRec);
            const size_t at = kPaletteBytes + (misalignment != 0 ? alignof(ImageRec) - misalignment : 0);
            blocks->record_in_place = at + sizeof(ImageRec) <= bmp.offset;
            if (blocks->record_in_place) {
                // Placed, not yet made: the file palette it covers is read first.
                blocks->record = reinterpret_cast<ImageRec *>(raw + at);
            }
        }
    } else {
        blocks->indices =
            static_cast<uint8_t *>(rt::heap_alloc_array(allocator, static_cast<uint64_t>(bmp.width) * bmp.height, 1));
        if (blocks->indices == nullptr) {
            return STATUS_NO_MEMORY;
        }
    }
    if (!blocks->palette_in_place) {
        blocks->palette = static_cast<uint16_t *>(rt::heap_alloc_array(allocator, entries, sizeof(uint16_t)));
        if (blocks->palette == nullptr) {
            free_blocks(allocator, blocks);
            return STATUS_NO_MEMORY;
        }
    }
    if (!blocks->record_in_place) {
        blocks->record = image_create(nullptr, allocator);
        if (blocks->record == nullptr) {
            free_blocks(allocator, blocks);
            return STATUS_NO_MEMORY;
        }
    }
    return STATUS_OK;
}

// Entries in ascending order: entry i is written at bytes 2i and 2i + 1 and
// read from 14 + header size + 4i, at least 54 + 4i, so a palette kept in
// the file's first bytes never overwrites an entry it has still to read.
void convert_palette(const uint8_t *raw, const BmpLayout &bmp, uint16_t *palette) {
    const uint32_t entries = 1u << bmp.bits;
    for (uint32_t i = 0; i < entries; ++i) {
        uint16_t value = 0;
        if (i < bmp.colours) {
            const uint8_t *bgr = raw + bmp.palette + 4u * i;
            value = static_cast<uint16_t>(((bgr[2] & 0xF8u) << 8) | ((bgr[1] & 0xFCu) << 3) | (bgr[0] >> 3));
        }
        palette[i] = value;
    }
}

// Stored rows run bottom-up; the index buffer top-down. The left pixel is
// in the high bits of each byte.
void unpack(const uint8_t *raw, const BmpLayout &bmp, uint8_t *indices) {
    const uint32_t per_byte = 8 / bmp.bits;
    const uint32_t value_mask = (1u << bmp.bits) - 1;
    for (uint32_t y = 0; y < bmp.height; ++y) {
        const uint8_t *row = raw + bmp.offset + static_cast<size_t>(bmp.height - 1 - y) * bmp.stride;
        uint8_t *out = indices + static_cast<size_t>(y) * bmp.width;
        for (uint32_t x = 0; x < bmp.width; ++x) {
            const uint32_t shift = 8 - bmp.bits * (x % per_byte + 1);
            out[x] = static_cast<uint8_t>((row[x / per_byte] >> shift) & value_mask);
        }
    }
}

}  // namespace

rt_status bmp_decode(PluginHead *handler, ResourceNode *resource) {
    if (handler == nullptr || resource == nullptr || resource->header.type != NODE_RESOURCE) {
        return STATUS_BAD_ARGUMENT;
    }
    uint8_t *raw = resource->raw_bytes;
    if (raw == nullptr || resource->raw_size == 0) {
        return STATUS_OK;
    }
    BmpLayout bmp;
    rt_status status = read_layout(raw, resource->raw_size, &bmp);
    if (status != STATUS_OK) {
        return status;
    }
    if (bmp.bits != 8 && static_cast<uint64_t>(bmp.width) * bmp.height > UINT32_MAX) {
        return STATUS_BAD_DATA;  // the unpacked pixels would not fit a raw size
    }
    BmpBlocks blocks;
    status = gather_blocks(resource, bmp, &blocks);
    if (status != STATUS_OK) {
        return status;
    }
    convert_palette(raw, bmp, blocks.palette);
    ImageRec *image = blocks.record;
    if (blocks.record_in_place) {
        image_create(image, rt::resource_allocator(resource));
    }
    image_set_format(image, PF_INDEX8);
    image_set_palette(image, 1u << bmp.bits, blocks.palette);
    image_set_clip(image, 0, 0, static_cast<int32_t>(bmp.width), static_cast<int32_t>(bmp.height));
    if (bmp.bits == 8) {
        // The top picture row is the last one stored.
        uint8_t *top = raw + bmp.offset + static_cast<size_t>(bmp.height - 1) * bmp.stride;
        // The stride is at most 2^31 (a width below 2^31 at 8 bits), so its
        // negative fits 32 bits.
        image_set_pixels(image, bmp.width, bmp.height, static_cast<int32_t>(-static_cast<int64_t>(bmp.stride)), top);
        resource_node_set_image(resource, image);
    } else {
        unpack(raw, bmp, blocks.indices);
        image_set_pixels(image, bmp.width, bmp.height, static_cast<int32_t>(bmp.width), blocks.indices);
        resource_node_set_image(resource, image);
        rt::resource_replace_raw(resource, bmp.width * bmp.height, blocks.indices);
    }
    if (!blocks.palette_in_place) {
        resource_node_set_data(resource, blocks.palette);
    }
    return STATUS_OK;
}
