// The two blitters: one image onto the RGB565 surface of a graphics context.
// They are the inner end of the common image path of gfx_draw_image and
// gfx_draw_image_masked, which has already settled the alpha mode, the level,
// the mask and the mirror flags. Internal to the runtime.
//
// Footprint. W x H is the image's width x height, or height x width when
// IMG_ROTATE_90 is set; the image covers the surface pixels (x + i, y + j),
// 0 <= i < W, 0 <= j < H. A pixel is drawn only inside the surface's clip
// (met with the surface itself) and the image's clip rectangle; clipping
// only removes pixels.
//
// Source pixel of footprint pixel (i, j): u = mirror x ? W - 1 - i : i,
// v = mirror y ? H - 1 - j : j; then (column u, row v), or with
// IMG_ROTATE_90 (column v, row height - 1 - u): a quarter turn clockwise,
// the image's bottom-left pixel at the footprint's top-left. Rows go through
// the signed pitch.
//
// Mask: in use when given with pixels and a non-zero size. It is read at
// (column u, row v), or (column v, row mask height - 1 - u) when turned,
// through its own pitch, and covers the pixel when that position lies inside
// it: it is anchored at the footprint's top-left before mirroring. Only
// PF_ALPHA8 is coverage; any other mask format is binary (0 = hole). A mask
// in use turns the colour key off for the whole call.
//
// Decision for each visible pixel c over d, in order:
//  1. mask covering, value m: PF_ALPHA8 at level 0: m <= 15 leaves d,
//     m >= 240 stores c, else blend at m >> 4; PF_ALPHA8 at level L:
//     t = (m * (L + 1)) >> 8, 0 leaves d, else blend at t; binary: 0 leaves
//     d, else go on to 3.
//  2. no mask in use and the key on: a keyed pixel leaves d. RGB565: c equals
//     the key colour. PF_INDEX8: the index is 0 and palette[0] equals the key
//     colour; no other index is ever keyed.
//  3. level 0 stores c, else blend at L.
//
// Palette reads are bounded: entries at or beyond palette_count (and beyond
// 256) read as 0 rather than past the palette.
#ifndef RT_GRAPHICS_BLIT_H
#define RT_GRAPHICS_BLIT_H

#include "graphics/gfx_context.h"

namespace rt {

// The caller guarantees a PF_RGB565 surface with pixels, an image with
// pixels (and a palette for PF_INDEX8), a mask that is null or of a mask
// format, and level 0-14, where 0 is an opaque copy. Both answer 0.
rt_status blit_rgb565_to_rgb565(const GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask, bool mirror_x, bool mirror_y, uint32_t level);
rt_status blit_index8_to_rgb565(const GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask, bool mirror_x, bool mirror_y, uint32_t level);

}  // namespace rt

#endif
