// Fuzz target: resource preparation of the kinds the runtime decodes itself
// (raw RGB565 images, raw masks, string-pair tables and BMP files) from
// arbitrary bytes. The first byte picks the kind and how the bytes are held:
// owned by the node, or lent at an even or an odd address; the rest are
// the resource's bytes, in a block of exactly their size, so that any read
// past them shows. Every pixel (and palette entry) of a prepared image is
// then read, the image is drawn onto a small display, and the node is
// destroyed: the allocator must end with no live block.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_allocator.h"
#include "runtime.h"

namespace {

using fuzz::counted_alloc;

const uint16_t kKinds[] = {RES_KIND_RGB565, RES_KIND_MASK, RES_KIND_BMP, RES_KIND_STRING_PAIRS};

// Reads what a drawer may read; the sum keeps the reads from being dropped.
uint32_t touch(const ImageRec *image) {
    uint32_t sum = 0;
    if (image->pixels == nullptr || image->format == PF_RAW) {
        return sum;
    }
    const bool wide = image->format == PF_RGB565;
    for (uint32_t y = 0; y < image->height; ++y) {
        for (uint32_t x = 0; x < image->width; ++x) {
            sum += wide ? rt::image_row<const uint16_t>(image, static_cast<int32_t>(y))[x]
                        : rt::image_row<const uint8_t>(image, static_cast<int32_t>(y))[x];
        }
    }
    for (uint32_t i = 0; image->palette != nullptr && i < image->palette_count; ++i) {
        sum += image->palette[i];
    }
    return sum;
}

void draw(Allocator *allocator, const ImageRec *image) {
    static uint16_t display[32 * 32];
    GfxContext gfx;
    gfx_context_create(&gfx, allocator);
    image_set_format(&gfx.surface, PF_RGB565);
    image_set_pixels(&gfx.surface, 32, 32, 32, display);
    image_set_clip(&gfx.surface, 0, 0, 32, 32);
    gfx_draw_image(&gfx, -3, -3, image);
    gfx_context_destroy(&gfx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzz::CountingAllocator counting = fuzz::counting_allocator();
    Allocator *allocator = &counting.base;

    const uint8_t selector = bytes[0];
    const uint16_t kind = kKinds[selector & 3u];
    const uint32_t holding = (selector >> 2) & 3u;  // 0, 3: owned; 1: lent; 2: lent at an odd address
    const size_t n = size - 1;

    FrameHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    frame_handler_init(&handler, allocator);
    ResourceNode *resource = resource_node_create(nullptr, allocator);
    if (resource == nullptr) {
        std::abort();
    }
    resource_node_set_kind(resource, kind);
    uint8_t *lent = nullptr;
    if (holding == 1 || holding == 2) {
        lent = static_cast<uint8_t *>(std::malloc(n + 1));
        std::memcpy(lent + (holding == 2 ? 1 : 0), bytes + 1, n);
        resource_node_set_raw(resource, static_cast<uint32_t>(n), lent + (holding == 2 ? 1 : 0));
    } else if (n != 0) {
        auto *owned = static_cast<uint8_t *>(counted_alloc(allocator, n));
        std::memcpy(owned, bytes + 1, n);
        resource_node_set_owned(resource);
        resource_node_set_raw(resource, static_cast<uint32_t>(n), owned);
    }

    rt_status status = frame_handler_prepare_resource(&handler.head, resource);
    if (status != STATUS_OK) {
        std::abort();  // with memory to spare, these kinds either decode or are dropped
    }
    if (resource->image != nullptr) {
        volatile uint32_t sum = touch(resource->image);
        (void)sum;
        draw(allocator, resource->image);
    } else if (resource->header.kind != 0 && n != 0) {
        std::abort();  // bytes are prepared or dropped
    }
    resource_node_destroy(resource);
    frame_handler_release(&handler);
    std::free(lent);
    if (counting.live != 0) {
        std::abort();
    }
    return 0;
}
