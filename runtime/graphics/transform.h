/* Transformed drawing: images scaled and turned, resampled bilinearly at
 * 1/1024-pixel precision; the fixed-point sine and cosine the rotation uses;
 * and next_pow2 for image textures.
 *
 * Units: scale factors are signed 4.12 fixed point (4096 = 1.0; a negative
 * factor mirrors that axis; 0 draws nothing); angles are 4096ths of a full
 * turn, only angle & 0xFFF counting, a positive angle turning the image
 * counterclockwise on the y-down display; sine and cosine are Q12 (4096 =
 * 1.0).
 *
 * Contract for the frame handler, which calls gfx_draw_image_transformed for
 * image nodes that carry a transform: the call draws the image, or answers a
 * status; a status with bit STATUS_UNSUPPORTED (0x80, 0x84) means the
 * transform could not be drawn here, and the caller then draws the image
 * untransformed. The call keeps the image's anchor point where the
 * untransformed image would have it, honours its orientation flags, its clip
 * rectangle and the context's alpha mode, and leaves the context's flags as
 * they were. It builds its temporaries (the transformed image, the
 * transformed mask, a generated mask) through the context's allocator, or
 * takes them from the RenderHook's create_image, and frees every temporary
 * it allocated on every path; what the hook supplied stays the hook's. */
#ifndef RT_GRAPHICS_TRANSFORM_H
#define RT_GRAPHICS_TRANSFORM_H

#include "graphics/gfx_context.h"

RT_BEGIN_DECLS

/* Draws image (and mask, or null) scaled by scale_x, scale_y and turned by
 * angle; x, y is where the untransformed image's top-left corner would be.
 * The job is offered first to RenderHook.draw_transformed, with the global
 * alpha in the top byte of the background word. In software:
 *  - scale 0 on either axis, or a scaled width or height of 0: 0, nothing drawn;
 *  - negative scales fold into IMG_MIRROR_X / IMG_MIRROR_Y of the copy;
 *  - w' = (width x |scale x|) >> 12, h' likewise; a size beyond 0x7FFFFFFF,
 *    or an anchored position outside 32 bits: STATUS_RANGE;
 *  - angle 0 resizes the image into a w' x h' copy; any other angle turns it
 *    about its centre into a w' x h' copy filled first with the background's
 *    RGB565 value, and then, without a mask, generates one (255 over the
 *    image), so that the corners the turned image leaves stay untouched;
 *  - the copy takes the image's clip rectangle, origin and flags and lands
 *    at the anchor: horizontal anchor 0 centres it, ANCHOR_RIGHT aligns the
 *    right edges, ANCHOR_LEFT and 3 keep x; vertically 0 centres,
 *    ANCHOR_BOTTOM aligns the bottom, ANCHOR_TOP and 12 keep y;
 *  - a mask of a mask format is transformed the same way (background 0) and
 *    the copy drawn through it with GFX_PIXEL_ALPHA set for the call; any
 *    other mask is ignored.
 * Statuses: those of the builders below, STATUS_NO_MEMORY for a temporary,
 * STATUS_BAD_ARGUMENT for a null context or image, the hook's failure, or
 * what gfx_draw_image / gfx_draw_image_masked answered. */
RT_API rt_status gfx_draw_image_transformed(GfxContext *context, int32_t x, int32_t y, int32_t scale_x, int32_t scale_y,
                                            int32_t angle, uint32_t background, const ImageRec *image,
                                            const ImageRec *mask);

/* The builders: a width x height copy of source, resampled into target when
 * one is given, else into a new record with a new buffer from allocator
 * (pitch = width). The copy is PF_RGB565 for PF_RGB565 and PF_INDEX8 sources
 * and keeps PF_ALPHA8 or PF_MASK8; its clip becomes (0, 0, width, height).
 * A target is accepted when its format is the copy's, or when both are mask
 * formats; it keeps its own format, size and pitch and only its top-left
 * width x height pixels are resampled.
 *
 * On failure they answer null and write the status: nothing without a
 * status out; STATUS_BAD_ARGUMENT without source or allocator; STATUS_RANGE
 * for a width or height of 0 or beyond 0x7FFFFFFF, or a target without
 * pixels or smaller than width x height; STATUS_UNSUPPORTED | STATUS_RANGE
 * (0x84) for a source format that cannot be drawn or a target of an
 * unsuitable format; STATUS_NO_MEMORY for the record or its buffer (sizes
 * computed in 64 bits); STATUS_NULL_NODE when resampling is refused (a
 * source without pixels or palette, a pitch of 0, a region starting or
 * reaching outside the source, or a sine and cosine so far beyond Q12 that
 * the positions would not fit 64 bits). A copy made here is then freed; a
 * target is left as it is. On success the status is not written.
 *
 * image_create_rotated first fills the copy (a target's whole area) with the
 * background: its RGB565 value for an RGB565 copy, its alpha byte for an
 * 8-bit one. It samples the region (region x, y, width, height of the
 * source), turned about the region's centre when rotate is non-zero. The
 * context is not used. */
RT_API ImageRec *image_create_rotated(GfxContext *context, Allocator *allocator, const ImageRec *source, uint32_t width,
                                      uint32_t height, int32_t region_x, int32_t region_y, uint32_t region_width,
                                      uint32_t region_height, uint32_t rotate, int32_t sine, int32_t cosine,
                                      uint32_t background, ImageRec *target, rt_status *status);
RT_API ImageRec *image_create_resized(GfxContext *context, Allocator *allocator, const ImageRec *source, uint32_t width,
                                      uint32_t height, ImageRec *target, rt_status *status);

/* Q12 sine of an angle in 4096ths of a turn: a polynomial, within 1.5/4096
 * of the true sine; exact 0, 4096, 0, -4096 at the quarter turns. */
RT_API int32_t fx_sin(int32_t angle);
/* fx_sin (angle + 1024). */
RT_API int32_t fx_cos(int32_t angle);
/* a x b / 4096 rounded toward zero, for operands of either sign (the low
 * 32 bits of it when the quotient does not fit). */
RT_API int32_t fx_mul_q12(int32_t a, int32_t b);
/* The same, for b >= 0. */
RT_API int32_t fx_mul_q12_nonneg(int32_t a, int32_t b);
/* The smallest power of two >= n, with 1 giving 2; 0 for n = 0 and for
 * n > 2^31. */
RT_API uint32_t next_pow2(uint32_t n);
/* A create_image that has no image to give: null, and STATUS_UNSUPPORTED
 * into status when one is given. Nothing in the runtime calls it. */
RT_API ImageRec *gfx_stub_create_image(PluginHead *hook, uint32_t format, uint32_t is_mask, uint32_t width,
                                       uint32_t height, rt_status *status);

RT_END_DECLS

#endif
