// Bilinear resampling at 1/1024-pixel precision: the inner work of the
// transformed-image builders. Internal to the runtime.
//
// For destination column i and row j (i < destination width, j <
// destination height):
//   step x = (source width << 20) / destination width, step y likewise,
//   ax = (i * step x) >> 10, ay = (j * step y) >> 10   (1/1024 pixel; the grid
//   starts at the source's top-left corner, no half-pixel offset; the steps
//   use the whole source's size also when a region is given)
//   no rotation: X = region x * 1024 + ax, Y = region y * 1024 + ay
//   rotation:    u = ax - region width * 512, v = ay - region height * 512,
//                X = region x * 1024 + region width * 512 + ((cosine * u - sine * v) >> 12),
//                Y = region y * 1024 + region height * 512 + ((sine * u + cosine * v) >> 12)
//   X or Y negative, or X >> 10 or Y >> 10 outside the source: the
//   destination pixel keeps what it had;
//   otherwise the 2 x 2 neighbourhood at (X >> 10, Y >> 10), the right pair
//   repeating the left in the last column and the lower pair the upper in the
//   last row, is weighted per channel by fx = X & 1023, fy = Y & 1023:
//   (p00 (1024 - fx)(1024 - fy) + p10 fx (1024 - fy) + p01 (1024 - fx) fy
//    + p11 fx fy) >> 20, truncated, and stored at (i + x offset, j + y offset).
//
// The arithmetic is exact everywhere: positions are formed in 64 bits where
// 32 would not hold them, and in 32 bits (the same values) where they do,
// which covers every source below 2048 pixels a side when scaling and every
// rotation while width + height stays below 1024.
//
// Each answers 0 when done and 1, with nothing written, when refused: a
// source without pixels, a source width, height or pitch of 0, a destination
// width, height or pitch of 0; the rotating ones also for a region of width
// or height 0, or one that starts or reaches outside the source.
#ifndef RT_GRAPHICS_RESAMPLE_H
#define RT_GRAPHICS_RESAMPLE_H

#include <stddef.h>
#include <stdint.h>

namespace rt {

// Exactly one of rgb565 and index is given; an index source is read through
// palette, which must hold 256 entries.
int resample_rotate_rgb565(const uint16_t *rgb565, const uint8_t *index, const uint16_t *palette, uint32_t src_w,
                           uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch,
                           int32_t region_x, int32_t region_y, uint32_t region_w, uint32_t region_h, int32_t dst_x,
                           int32_t dst_y, uint32_t rotate, int32_t sine, int32_t cosine, uint16_t *dst);
int resample_rotate_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, int32_t region_x, int32_t region_y, uint32_t region_w,
                         uint32_t region_h, int32_t dst_x, int32_t dst_y, uint32_t rotate, int32_t sine, int32_t cosine,
                         uint8_t *dst);
int resample_resize_rgb565(const uint16_t *rgb565, const uint8_t *index, const uint16_t *palette, uint32_t src_w,
                           uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch,
                           uint16_t *dst);
int resample_resize_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, uint8_t *dst);

// The 2 x 2 neighbourhood of an 8-bit sample at column x, row y: p00, p10,
// p01, p11, with the repeats in the last column and row.
void resample_fetch_quad_clamped(const uint8_t *src, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                 int32_t pitch, uint32_t out[4]);
// The same without the edge tests, for samples known to lie before the last
// column and row.
void resample_fetch_quad(const uint8_t *src, int32_t x, int32_t y, int32_t pitch, uint32_t out[4]);

}  // namespace rt

#endif
