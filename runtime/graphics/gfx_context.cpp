/*
 * Keeps the software renderer's drawing state and carries out its fill and image calls. The
 * setters only change fields that later drawing calls read, so flags, alpha and colour key must be
 * set before the draw they are meant for. A drawing call offers its job to the render hook, and if
 * that declines, checks the surface, reduces alpha to a level from 0 to 15 and passes the work to
 * the blit or raster helpers. Create and destroy both go through reset, which wipes the allocator
 * and block pointers, so they store or save those around it.
 */
#include "graphics/gfx_context.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "graphics/blit.h"
#include "graphics/blit_spans.h"
#include "graphics/gfx_hook.h"
#include "graphics/raster.h"

namespace {

uint32_t alpha_mode(const GfxContext *context) {
    return context->flags & (GFX_PIXEL_ALPHA | GFX_GLOBAL_ALPHA);
}

// The fill alpha of each mode. Both flags set is a combination the runtime's
// own callers never use: the colour's alpha scaled by the global alpha,
// rounded, so that either being 0 gives 0 and both being 255 gives 255.
uint32_t fill_alpha(const GfxContext *context, uint32_t colour) {
    uint32_t colour_alpha = colour >> 24;
    uint32_t global = context->global_alpha & 0xFFu;
    switch (alpha_mode(context)) {
        case GFX_PIXEL_ALPHA:
            return colour_alpha;
        case GFX_GLOBAL_ALPHA:
            return global;
        case GFX_PIXEL_ALPHA | GFX_GLOBAL_ALPHA:
            // Adding 127 before dividing rounds to nearest: 100 and 101 give 10227 / 255 = 40,
            // where the exact value is about 39.6.
            return (colour_alpha * global + 127u) / 255u;
        default:
            // With neither flag set the colour's alpha byte is ignored, so 0x00FF0000 fills solid
            // red.
            return 255u;
    }
}

// The common image path of gfx_draw_image and gfx_draw_image_masked.
rt_status draw_image_common(GfxContext *context, int32_t x, int32_t y, const ImageRec *image, const ImageRec *mask) {
    if (context == nullptr || image == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // An image without pixels ends here, before the hook is asked.
    if (image->pixels == nullptr) {
        return STATUS_OK;
    }
    uint32_t mode = alpha_mode(context);
    uint32_t alpha = (mode & GFX_GLOBAL_ALPHA) != 0 ? (context->global_alpha & 0xFFu) : 255u;
    // Dropped before the hook call, so the hook too sees no mask unless pixel alpha is on.
    if ((mode & GFX_PIXEL_ALPHA) == 0) {
        mask = nullptr;
    }
    rt_status answer = 0;
    // True means the answer is final, either drawn or failed. The surface is checked only
    // afterwards, so a hook can take a job on a surface that the software path refuses.
    if (rt::hook_draw_image(context, x, y, image, mask, alpha, &answer)) {
        return answer;
    }
    const ImageRec *surface = &context->surface;
    if (surface->format != PF_RGB565) {
        return STATUS_UNSUPPORTED;
    }
    // Sixteen alpha values share a level: 100 gives 6, 0 to 15 draw nothing and 240 to 255 are
    // opaque. The zero test must stay ahead of the change of 15 to 0 below, after which 0 means
    // opaque.
    uint32_t level = alpha >> 4;
    if (level == 0) {
        return STATUS_OK;
    }
    if (mask != nullptr) {
        // The format is tested before emptiness, so an empty mask of a wrong format still fails.
        if (!image_format_is_mask(mask->format)) {
            return STATUS_UNSUPPORTED;
        }
        if (mask->pixels == nullptr || mask->width == 0 || mask->height == 0) {
            mask = nullptr;
        }
    }
    // The blitters take 0 for an opaque copy.
    if (level == 15) {
        level = 0;
    }
    bool mirror_x = (image->flags & IMG_MIRROR_X) != 0;
    bool mirror_y = (image->flags & IMG_MIRROR_Y) != 0;
    // A half turn equals mirroring both axes, so it toggles each flag: IMG_MIRROR_X with
    // IMG_ROTATE_180 leaves only the vertical mirror.
    if ((image->flags & IMG_ROTATE_180) != 0) {
        mirror_x = !mirror_x;
        mirror_y = !mirror_y;
    }
    if (surface->pixels == nullptr) {
        return STATUS_NO_OPERATION;
    }
    switch (image->format) {
        case PF_INDEX8:
            if (image->palette == nullptr) {
                return STATUS_NO_OPERATION;
            }
            return rt::blit_index8_to_rgb565(context, x, y, image, mask, mirror_x, mirror_y, level);
        case PF_RGB565:
            return rt::blit_rgb565_to_rgb565(context, x, y, image, mask, mirror_x, mirror_y, level);
        default:
            return STATUS_UNSUPPORTED;
    }
}

}  // namespace

GfxContext *gfx_context_create(GfxContext *context, Allocator *allocator) {
    if (allocator == nullptr) {
        return nullptr;
    }
    void *self_block = nullptr;
    if (context == nullptr) {
        self_block = rt::heap_alloc(allocator, sizeof(GfxContext));
        if (self_block == nullptr) {
            return nullptr;
        }
        context = static_cast<GfxContext *>(self_block);
    }
    // A fresh block holds garbage, and the reset reads the context's
    // allocator to re-create the surface: clear it first.
    mem_fill(context, 0, sizeof(GfxContext));
    // Reset zeroes the allocator and self_block, so both are stored after it, and the surface is
    // created again now that an allocator is known.
    gfx_context_reset(context);
    context->allocator = allocator;
    context->self_block = self_block;
    image_create(&context->surface, allocator);
    return context;
}

GfxContext *gfx_context_reset(GfxContext *context) {
    if (context == nullptr) {
        return nullptr;
    }
    // Must run before the fill, which erases the context's allocator.
    image_create(&context->surface, context->allocator);
    // Relies on field order: everything from the surface's allocator to the end of the context is
    // zeroed, including any field added there, while the surface fields before it stay as
    // image_create left them.
    size_t from = offsetof(GfxContext, surface) + offsetof(ImageRec, allocator);
    mem_fill(reinterpret_cast<unsigned char *>(context) + from, 0, sizeof(GfxContext) - from);
    return context;
}

void gfx_context_destroy(GfxContext *context) {
    if (context == nullptr) {
        return;
    }
    // Both pointers are saved because the reset erases them. The context's own block is freed
    // last, since the reset still writes into it.
    Allocator *allocator = context->allocator;
    void *self_block = context->self_block;
    if (allocator != nullptr && context->owned_buffer != nullptr) {
        rt::heap_free(allocator, context->owned_buffer);
    }
    gfx_context_reset(context);
    if (self_block != nullptr && allocator != nullptr) {
        rt::heap_free(allocator, self_block);
    }
}

void gfx_set_render_hook(GfxContext *context, PluginHead *hook) {
    if (context != nullptr) {
        context->render_hook = hook;
    }
}

void gfx_enable_pixel_alpha(GfxContext *context) {
    if (context != nullptr) {
        context->flags |= GFX_PIXEL_ALPHA;
    }
}

void gfx_disable_pixel_alpha(GfxContext *context) {
    if (context != nullptr) {
        // Clears this bit alone, so the global alpha setting survives.
        context->flags &= ~static_cast<uint32_t>(GFX_PIXEL_ALPHA);
    }
}

void gfx_enable_global_alpha(GfxContext *context) {
    if (context != nullptr) {
        context->flags |= GFX_GLOBAL_ALPHA;
    }
}

void gfx_disable_global_alpha(GfxContext *context) {
    if (context != nullptr) {
        context->flags &= ~static_cast<uint32_t>(GFX_GLOBAL_ALPHA);
    }
}

void gfx_set_global_alpha(GfxContext *context, uint32_t value) {
    if (context != nullptr) {
        context->global_alpha = value & 0xFFu;
    }
}

void gfx_set_depth_bias(GfxContext *context, int32_t value) {
    if (context != nullptr) {
        context->depth_bias = value;
    }
}

void gfx_set_color_key(GfxContext *context, uint32_t enable, uint32_t value) {
    if (context != nullptr) {
        // Enable 1 with value 0xFF00F81F gives 0x0100F81F. Only the low byte of enable counts, so
        // 0x100 leaves the key off.
        context->color_key = ((enable & 0xFFu) << 24) | (value & 0xFFFFFFu);
    }
}

rt_status gfx_fill_rect(GfxContext *context, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (context == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    rt_status answer = 0;
    if (rt::hook_fill_rect(context, x, y, w, h, colour, &answer)) {
        return answer;
    }
    const ImageRec *surface = &context->surface;
    if (surface->format != PF_RGB565) {
        return STATUS_UNSUPPORTED;
    }
    if (surface->pixels == nullptr) {
        return STATUS_NO_OPERATION;
    }
    uint32_t level = fill_alpha(context, colour) >> 4;
    if (level == 0) {
        return STATUS_OK;
    }
    // With x = -5 and w = 20 on a 100-pixel-wide surface whose clip covers it all, columns 0 to 14
    // remain. The empty test must come before the row pointer and the unsigned sizes are formed
    // from the box.
    rt::Box box = rt::box_of(x, y, w, h).meet(rt::surface_box(surface));
    if (box.empty()) {
        return STATUS_OK;
    }
    uint16_t pixel = rt::rgb565_of(colour);
    size_t n = static_cast<size_t>(box.x1 - box.x0);
    int64_t rows = box.y1 - box.y0;
    uint16_t *row = rt::image_row<uint16_t>(surface, static_cast<int32_t>(box.y0)) + box.x0;
    // Rows that lie back to back are one run.
    if (surface->pitch == static_cast<int64_t>(n)) {
        // A box 100 pixels wide and 50 rows high on a pitch of 100 becomes one run of 5000 pixels.
        n *= static_cast<size_t>(rows);
        rows = 1;
    }
    if (level == 15) {
        rt::fill_rows(row, surface->pitch, static_cast<size_t>(rows), n, pixel);
    } else {
        rt::fill_rows_blend(row, surface->pitch, static_cast<size_t>(rows), n, pixel, level);
    }
    return STATUS_OK;
}

rt_status gfx_draw_image(GfxContext *context, int32_t x, int32_t y, const ImageRec *image) {
    return draw_image_common(context, x, y, image, nullptr);
}

rt_status gfx_draw_image_masked(GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask) {
    return draw_image_common(context, x, y, image, mask);
}

uint16_t argb_to_rgb565(uint32_t colour) {
    return rt::rgb565_of(colour);
}

uint32_t gfx_get_capability(int32_t n) {
    if (n <= 0 || n >= 16) {
        return 0;
    }
    if (n == 1) {
        return PF_RGB565;
    }
    // The range check above keeps the shift between 0 and 13. For n = 2 bit 0 is set and the
    // answer is 1; for n = 3 bit 1 is clear and it is 0.
    return (0x2FEDu >> (n - 2)) & 1u;
}

rt_status gfx_stub_unsupported(void *argument) {
    // The pointer is only compared with null, never read through.
    return argument != nullptr ? STATUS_UNSUPPORTED : STATUS_BAD_ARGUMENT;
}

void gfx_stub_nop(void *) {}
