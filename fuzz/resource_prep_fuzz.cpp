// Fuzz target: resource preparation from arbitrary bytes, as the default
// frame handler does it the first time an element needs a resource: the
// kinds the runtime decodes itself (raw RGB565 images, raw masks,
// string-pair tables, BMP files), the image kinds of an image decoder and
// the kinds of the three kind handlers (the doubles of play_plugins.h),
// from bytes the node owns, lends at an even or an odd address, or fetches
// through the engine's resolver. Every pixel (and palette entry) of a
// prepared image is then read, the image is drawn onto a small display,
// plainly, through a mask, or scaled and turned, and the node is
// destroyed: the allocator must end with no live block.
//
// Input: a selector byte, in three more bytes of parameters when any of
// bits 3-7 asks for them, then the resource's bytes, in a block of exactly
// their size, so that any read past them shows.
//   bits 0-1  the kind within its group
//   bits 2-3  holding: owned, lent, lent at an odd address, fetched
//   bits 4-5  the kind group: the runtime's own (RGB565, mask, BMP,
//             string pairs), the decoder's (PNG, JPEG, PNG with alpha,
//             PNG2), kind handlers' (0x0801, 0x4401, 0xC101, 0xC004),
//             the rest (0x4480, 0xC180, 0x0808, text)
//   bits 6-7  the draw: plain, masked, transformed, transformed and masked
//   param 0   the resolver's answer (bits 0-1 mode: lent, copied, handed
//             over, copied; bit 2 by entry name; bit 3 not found) and the
//             doubles' quirks (bit 4 decoded images of 32 bits, bit 5
//             kind decodes fail)
//   param 1   scale x and y (4 bits each, -8 to 7 times 1/4)
//   param 2   angle (x 16) and, for masked draws, the mask's pattern
//
// In the failing mode (fuzz_allocator.h) a preparation or draw that met the
// failed allocation must fail; a preparation that ran out of memory leaves
// the resource as it was, so that it prepares once memory is there.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_allocator.h"
#include "play_plugins.h"
#include "runtime.h"

namespace {

using fuzz::CountingAllocator;

constexpr uint16_t kKinds[4][4] = {
    {RES_KIND_RGB565, RES_KIND_MASK, RES_KIND_BMP, RES_KIND_STRING_PAIRS},
    {RES_KIND_PNG, RES_KIND_JPEG, RES_KIND_PNG_ALPHA, RES_KIND_PNG2},
    {0x0801, 0x4401, 0xC101, 0xC004},
    {0x4480, 0xC180, 0x0808, RES_KIND_TEXT_LINE},
};
enum Holding { OWNED = 0, LENT = 1, LENT_ODD = 2, FETCHED = 3 };
enum Draw { PLAIN = 0, MASKED = 1, TRANSFORMED = 2, TRANSFORMED_MASKED = 3 };

struct Options {
    uint16_t kind;
    uint32_t holding;
    bool runtime_kind;  // one the runtime decodes itself
    uint32_t draw;
    uint8_t resolver;
    int32_t scale_x, scale_y, angle;
    uint8_t pattern;
};

// What the resolver serves, and how.
struct Served {
    const uint8_t *bytes;
    uint32_t size;
    uint8_t answer;
    CountingAllocator *counting;
};

rt_status resolve(rt_word context, const char *, uint32_t *size, uint8_t **bytes, uint32_t *mode) {
    auto *served = reinterpret_cast<Served *>(context);
    if ((served->answer & 8u) != 0) {
        return STATUS_NOT_FOUND;
    }
    *mode = served->answer & 3u;
    *size = served->size;
    *bytes = const_cast<uint8_t *>(served->bytes);
    if (*mode == 2) {
        // Handed over: a block of the node's allocator, also for no bytes.
        Allocator *a = &served->counting->base;
        *bytes = static_cast<uint8_t *>(a->ops->alloc(a, served->size));
        if (*bytes == nullptr) {
            return STATUS_NO_MEMORY;
        }
        std::memcpy(*bytes, served->bytes, served->size);
    }
    return STATUS_OK;
}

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

// Draws the image as the options say; in the failing mode a draw that
// met the failed allocation must fail.
void draw(CountingAllocator &counting, const Options &o, const ImageRec *image, const ImageRec *alpha) {
    static uint16_t display[32 * 32];
    GfxContext gfx;
    {
        fuzz::Pause setting_up(counting);
        gfx_context_create(&gfx, &counting.base);
    }
    image_set_format(&gfx.surface, PF_RGB565);
    image_set_pixels(&gfx.surface, 32, 32, 32, display);
    image_set_clip(&gfx.surface, 0, 0, 32, 32);
    // A mask of the image's size: the alpha the decoder gave, or one made
    // from the pattern. Images without pixels (a string-pair table wrapped
    // whole, an empty raw image) may claim any size; they get no mask.
    const bool drawable = image->pixels != nullptr && image->format != PF_RAW;
    std::vector<uint8_t> coverage(drawable ? size_t{image->width} * image->height : 0);
    ImageRec mask;
    image_clear(&mask);
    for (size_t i = 0; i < coverage.size(); ++i) {
        coverage[i] = static_cast<uint8_t>((i * 37 + o.pattern) & (o.pattern & 1u ? 0xFFu : 0x80u));
    }
    image_set_format(&mask, (o.pattern & 1u) != 0 ? PF_ALPHA8 : PF_MASK8);
    image_set_pixels(&mask, image->width, image->height, static_cast<int32_t>(image->width), coverage.data());
    image_set_clip(&mask, 0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
    const ImageRec *through = alpha != nullptr ? alpha : drawable ? &mask : nullptr;
    fuzz::Watch watch(counting);
    rt_status status = STATUS_OK;
    switch (o.draw) {
        case MASKED:
            status = through != nullptr ? gfx_draw_image_masked(&gfx, 2, 3, image, through)
                                        : gfx_draw_image(&gfx, 2, 3, image);
            break;
        case TRANSFORMED:
        case TRANSFORMED_MASKED:
            status = gfx_draw_image_transformed(&gfx, -2, 4, o.scale_x, o.scale_y, o.angle, 0xFF102030u, image,
                                                o.draw == TRANSFORMED_MASKED ? through : nullptr);
            break;
        default:
            status = gfx_draw_image(&gfx, -3, -3, image);
            break;
    }
    watch.reported(status != STATUS_OK);
    gfx_context_destroy(&gfx);
}

void prepare(CountingAllocator &counting, const Options &o, const uint8_t *bytes, size_t n) {
    Allocator *allocator = &counting.base;
    fuzz::play::Plugins plugins(fuzz::play::FIT_DECODER | fuzz::play::FIT_KIND_HANDLERS,
                                ((o.resolver & 0x10u) != 0 ? fuzz::play::QUIRK_DECODE_WRONG_FORMAT : 0u) |
                                    ((o.resolver & 0x20u) != 0 ? fuzz::play::QUIRK_KIND_DECODE_FAILS : 0u));
    EngineInstance *slot = nullptr;
    FrameHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    Served served{bytes, static_cast<uint32_t>(n), o.resolver, &counting};
    ResourceNode *resource = nullptr;
    uint8_t *lent = nullptr;
    {
        // The handler, the engine whose resolver it fetches through and the
        // node are the set-up; the preparation is what is tested.
        fuzz::Pause setting_up(counting);
        frame_handler_init(&handler, allocator);
        handler.image_decoder = &plugins.decoder.head;
        handler.kind_c0_handler = &plugins.kind_c0.head;
        handler.kind44_handler = &plugins.kind_44.head;
        handler.kind08_handler = &plugins.kind_08.head;
        resource = resource_node_create(nullptr, allocator);
        if (resource == nullptr) {
            std::abort();
        }
        resource_node_set_kind(resource, o.kind);
        if (o.holding == FETCHED) {
            if (engine_create(&slot, allocator) != STATUS_OK) {
                std::abort();
            }
            engine_set_resolver(&slot, reinterpret_cast<rt_word>(&served), resolve);
            handler.engine_handle = &slot;
            if ((o.resolver & 4u) != 0) {
                resource->entry_name = static_cast<char *>(allocator->ops->alloc(allocator, 2));
                std::memcpy(resource->entry_name, "e", 2);
            } else {
                resource->header.flags |= 1u << RES_FLAG_ENTRY_SHIFT;  // entry 0
            }
        } else if (o.holding == LENT || o.holding == LENT_ODD) {
            lent = static_cast<uint8_t *>(std::malloc(n + 1));
            std::memcpy(lent + (o.holding == LENT_ODD ? 1 : 0), bytes, n);
            resource_node_set_raw(resource, static_cast<uint32_t>(n), lent + (o.holding == LENT_ODD ? 1 : 0));
        } else if (n != 0) {
            auto *owned = static_cast<uint8_t *>(allocator->ops->alloc(allocator, n));
            std::memcpy(owned, bytes, n);
            resource_node_set_owned(resource);
            resource_node_set_raw(resource, static_cast<uint32_t>(n), owned);
        }
    }

    fuzz::Watch watch(counting);
    rt_status status = frame_handler_prepare_resource(&handler.head, resource);
    watch.reported(status != STATUS_OK);
    if ((status & STATUS_NO_MEMORY) != 0 && watch.met_failure()) {
        // Out of memory leaves the resource to be prepared again, here
        // with memory to spare.
        fuzz::Pause pause(counting);
        status = frame_handler_prepare_resource(&handler.head, resource);
    }
    if (status != STATUS_OK && o.runtime_kind && o.holding != FETCHED && !watch.met_failure()) {
        std::abort();  // with memory to spare, these kinds either decode or are dropped
    }
    if (resource->image != nullptr) {
        volatile uint32_t sum = touch(resource->image);
        (void)sum;
        const auto *alpha = o.kind == RES_KIND_PNG_ALPHA ? static_cast<const ImageRec *>(resource->data) : nullptr;
        draw(counting, o, resource->image, alpha != nullptr && alpha->pixels != nullptr ? alpha : nullptr);
    } else if (status == STATUS_OK && o.runtime_kind && resource->header.kind != 0 && n != 0 && o.holding != FETCHED) {
        std::abort();  // bytes are prepared or dropped
    }
    fuzz::Pause tearing_down(counting);
    resource_node_destroy(resource);
    frame_handler_release(&handler);
    engine_destroy(&slot);
    std::free(lent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = bytes[0];
    Options o{};
    o.holding = (selector >> 2) & 3u;
    const uint32_t group = (selector >> 4) & 3u;
    o.kind = kKinds[group][selector & 3u];
    o.runtime_kind = group == 0;
    o.draw = selector >> 6;
    size_t header = 1;
    if ((selector & 0xF0u) != 0 || o.holding == FETCHED) {
        if (size < 4) {
            return 0;
        }
        o.resolver = bytes[1];
        o.scale_x = (static_cast<int32_t>(bytes[2] & 15u) - 8) * 1024;
        o.scale_y = (static_cast<int32_t>(bytes[2] >> 4) - 8) * 1024;
        o.angle = bytes[3] * 16;
        o.pattern = bytes[3];
        header = 4;
    }
    const uint8_t *data = bytes + header;
    const size_t n = size - header;
    fuzz::run([&](CountingAllocator &counting) { prepare(counting, o, data, n); }, fuzz::input_hash(bytes, size));
    return 0;
}
