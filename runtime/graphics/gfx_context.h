/* The graphics context: the software renderer's drawing state, and the fill
 * and image drawing entries.
 *
 * A context holds the destination surface (an embedded ImageRec, RGB565 when
 * software draws), the installed RenderHook, the global alpha, the alpha
 * mode bits, the colour key and the allocator. The engine makes one per
 * instance and points its surface at the display memory; the default frame
 * handler draws every display node through it. The RenderHook receives the
 * context as the last argument of its drawing operations, so the layout is
 * fixed: 100 bytes on the real platform.
 *
 * Every drawing entry first offers its job to the RenderHook: the hook's
 * answer, read as a signed 16-bit status, is 0 when it has drawn (the entry
 * answers 0 at once), exactly STATUS_UNSUPPORTED when it declines (software
 * drawing runs), and anything else a failure that the entry answers
 * unchanged without drawing.
 *
 * Alpha. The mode is flags & 3:
 *
 *   mode  flags set          image alpha    image mask  fill alpha
 *   0     none               255            ignored     255
 *   1     GFX_PIXEL_ALPHA    255            used        the colour's alpha byte
 *   2     GFX_GLOBAL_ALPHA   global_alpha   ignored     global_alpha
 *   3     both               global_alpha   used        (colour alpha x global + 127) / 255
 *
 * The level is alpha >> 4: level 0 draws nothing, level 15 is opaque and
 * levels 1-14 blend with weight level / 16 for the source. A blend spreads
 * each RGB565 pixel into one 32-bit word (red to bits 21-25, green to 10-15,
 * blue to 1-5, then OR 0x100001), forms spread(s) x L + spread(d) x (16 - L)
 * and takes the channels back from bits 14, 9 and 5: per channel red and
 * blue round half up and green truncates. Every blend of the renderer uses
 * exactly this rule.
 *
 * Colour key (color_key): bits 24-31 non-zero switch the key on, bits 0-15
 * are the RGB565 key colour, bits 16-23 are carried unread. Fills ignore the
 * key; how it acts on images is in blit.h.
 *
 * Writes stay inside the surface. The surface's clip rectangle bounds every
 * write; each drawing call first intersects it with the surface's own
 * width x height, so a clip that was stored unchecked can never lead a write
 * outside the pixel buffer. Clip arithmetic is done in 64 bits, so no
 * coordinate near the 32-bit limits wraps.
 *
 * No drawing entry changes the context's state, and a failure leaves the
 * surface untouched. Every entry accepts a null context (status
 * STATUS_BAD_ARGUMENT for the drawing entries, nothing for the others). */
#ifndef RT_GRAPHICS_GFX_CONTEXT_H
#define RT_GRAPHICS_GFX_CONTEXT_H

#include "engine/plugin.h"
#include "engine/status.h"
#include "graphics/image.h"

RT_BEGIN_DECLS

/* GfxContext.flags: the alpha mode bits. */
enum {
    GFX_PIXEL_ALPHA = 0x1, /* masks are used; fills take the colour's own alpha */
    GFX_GLOBAL_ALPHA = 0x2 /* images and fills take global_alpha */
};

/* Colour-key word bits. COLOR_KEY_FIXED marks a key word the host set that
 * the frame handler must leave as it is; COLOR_KEY_ON is the enable byte the
 * frame handler writes itself. Either switches the key on. */
#define COLOR_KEY_ON 0x01000000u
#define COLOR_KEY_FIXED 0x10000000u
#define COLOR_KEY_ENABLE_MASK 0xFF000000u
#define COLOR_KEY_COLOUR_MASK 0x0000FFFFu

typedef struct GfxContext {
    ImageRec surface;        /* the destination; its clip bounds every write */
    PluginHead *render_hook; /* the installed RenderHook, or null */
    uint32_t global_alpha;   /* 0-255: only the low byte is stored */
    uint32_t flags;          /* GFX_PIXEL_ALPHA, GFX_GLOBAL_ALPHA */
    int32_t depth_bias;      /* copied by the frame handler at every page; drawing ignores it */
    void *owned_buffer;      /* freed at destroy; the runtime leaves it null */
    uint32_t color_key;      /* the colour-key word */
    Allocator *allocator;    /* the context's allocator */
    void *self_block;        /* the context's own block when create allocated it */
} GfxContext;

RT_LAYOUT_SIZE(GfxContext, 100);
RT_LAYOUT_OFFSET(GfxContext, surface, 0);
RT_LAYOUT_OFFSET(GfxContext, render_hook, 68);
RT_LAYOUT_OFFSET(GfxContext, global_alpha, 72);
RT_LAYOUT_OFFSET(GfxContext, flags, 76);
RT_LAYOUT_OFFSET(GfxContext, depth_bias, 80);
RT_LAYOUT_OFFSET(GfxContext, owned_buffer, 84);
RT_LAYOUT_OFFSET(GfxContext, color_key, 88);
RT_LAYOUT_OFFSET(GfxContext, allocator, 92);
RT_LAYOUT_OFFSET(GfxContext, self_block, 96);

/* ---- Life cycle and state. -------------------------------------------- */

/* Null allocator: null. Null context: a block of sizeof (GfxContext) from the
 * allocator (null on failure). The context is cleared and reset, allocator
 * and self_block are stored (self_block null for a given context), and the
 * surface becomes an empty image record with the same allocator (its own
 * self_block null). */
RT_API GfxContext *gfx_context_create(GfxContext *context, Allocator *allocator);
/* Re-creates the surface as an empty image with the context's allocator
 * (nothing happens to it when that allocator is null), then zeroes every
 * field from the surface's allocator to the end of the context: the surface's
 * allocator and self block, render_hook, global_alpha, flags, depth_bias,
 * owned_buffer, color_key and the context's own allocator and self_block.
 * The context then no longer knows its block: reset a context that create
 * allocated only through gfx_context_destroy, or its block is lost. */
RT_API GfxContext *gfx_context_reset(GfxContext *context);
/* Frees owned_buffer through the allocator when both are set, resets the
 * context, then frees the context's own block when it and the allocator
 * exist. The surface's pixels are not the context's and stay. */
RT_API void gfx_context_destroy(GfxContext *context);
/* The engine installs its RenderHook plug-in here; null removes it. */
RT_API void gfx_set_render_hook(GfxContext *context, PluginHead *hook);
RT_API void gfx_enable_pixel_alpha(GfxContext *context);
RT_API void gfx_disable_pixel_alpha(GfxContext *context);
RT_API void gfx_enable_global_alpha(GfxContext *context);
RT_API void gfx_disable_global_alpha(GfxContext *context);
/* global_alpha = value & 0xFF. */
RT_API void gfx_set_global_alpha(GfxContext *context, uint32_t value);
RT_API void gfx_set_depth_bias(GfxContext *context, int32_t value);
/* color_key = (enable & 0xFF) << 24 | (value & 0xFFFFFF). */
RT_API void gfx_set_color_key(GfxContext *context, uint32_t enable, uint32_t value);

/* ---- Drawing. ----------------------------------------------------------
 * Statuses: 0 drawn, also when there is nothing to draw (level 0, an empty
 * clip, an image without pixels); STATUS_BAD_ARGUMENT for a null context or
 * image; STATUS_NO_OPERATION (0x22) for a surface without pixels or a
 * PF_INDEX8 image without a palette; STATUS_UNSUPPORTED for a surface that is
 * not PF_RGB565, an image format other than PF_RGB565 and PF_INDEX8 or a mask
 * of a non-mask format; any other value is the RenderHook's own failure. */

/* Fills x <= X < x + w, y <= Y < y + h with the RGB565 form of an ARGB
 * colour, at the fill alpha of the mode (table above); the colour key does
 * not apply. Offered first to RenderHook.fill_rect. */
RT_API rt_status gfx_fill_rect(GfxContext *context, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
/* Draws a PF_RGB565 or PF_INDEX8 image with its top-left corner at x, y,
 * without a mask, honouring its orientation flags and clip rectangle, the
 * alpha mode and the colour key (blit.h has the per-pixel rules). Offered
 * first to RenderHook.draw_image with a null mask and the image alpha. */
RT_API rt_status gfx_draw_image(GfxContext *context, int32_t x, int32_t y, const ImageRec *image);
/* The same with a mask (PF_ALPHA8 coverage, or any other mask format read as
 * binary), which is used in modes 1 and 3 and ignored in modes 0 and 2. A
 * mask without pixels or of width or height 0 is dropped. */
RT_API rt_status gfx_draw_image_masked(GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                       const ImageRec *mask);

/* ---- Other entries. ---------------------------------------------------- */

/* ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F): the alpha
 * byte is dropped. */
RT_API uint16_t argb_to_rgb565(uint32_t colour);
/* n <= 0: 0; n = 1: PF_RGB565, the display format; n = 2-15: bit n - 2 of
 * 0x2FED; n >= 16: 0. The runtime itself never asks. */
RT_API uint32_t gfx_get_capability(int32_t n);
/* STATUS_UNSUPPORTED for a non-null argument, STATUS_BAD_ARGUMENT for null:
 * an operation a render hook can install where it offers none. */
RT_API rt_status gfx_stub_unsupported(void *argument);
/* Does nothing. */
RT_API void gfx_stub_nop(void *argument);

RT_END_DECLS

#endif
