// A plain model of the software renderer, for comparison: every per-pixel
// rule of the fills, the blitters and the transformed drawing, and the
// bilinear resampler, written as directly as the rules read, one pixel at a
// time, with 64-bit arithmetic throughout and no attempt at speed. It shares
// no code with the runtime; it works on the same ImageRec descriptions.
//
// The model covers the software path only (no render hook) and includes the
// runtime's guarantees beyond the rules: the surface's clip is met with the
// surface before drawing, palette entries at or beyond palette_count read as
// 0, and scaled sizes that do not fit 32 bits are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/status.h"
#include "graphics/image.h"

namespace ref {

// The drawing state of a context that the rules read.
struct State {
    uint32_t flags = 0;  // bit 0 pixel alpha, bit 1 global alpha
    uint32_t global_alpha = 0;
    uint32_t color_key = 0;
};

uint16_t rgb565(uint32_t argb);
// Per channel: red and blue (s L + d (16 - L) + 8) >> 4, green without the 8.
uint16_t blend(uint32_t s, uint32_t d, uint32_t level);

// Q12 sine and cosine of an angle in 4096ths of a turn.
int32_t sine(int32_t angle);
int32_t cosine(int32_t angle);

rt_status fill_rect(const State &state, ImageRec &surface, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// The common image path (mask null for gfx_draw_image).
rt_status draw_image(const State &state, ImageRec &surface, int32_t x, int32_t y, const ImageRec &image,
                     const ImageRec *mask);

// An image whose pixels the model owns.
struct OwnedImage {
    std::vector<uint16_t> storage;
    ImageRec image{};
};

// The rotation of a rotated build; null for a resize.
struct Turn {
    int32_t region_x, region_y;
    uint32_t region_w, region_h;
    bool rotate;
    int32_t sine, cosine;
    uint32_t background;
};

// A builder's copy: status 0 and the copy, or the builder's failure status.
struct Built {
    rt_status status = 0;
    std::unique_ptr<OwnedImage> copy;
};
Built build(const ImageRec &source, uint32_t width, uint32_t height, const Turn *turn);

// Resampling source into dst (width x height samples at dst's top-left);
// 1 when refused.
int resample(const ImageRec &source, ImageRec &dst, uint32_t width, uint32_t height, const Turn *turn);

// gfx_draw_image_transformed without a render hook.
rt_status draw_transformed(const State &state, ImageRec &surface, int32_t x, int32_t y, int32_t scale_x,
                           int32_t scale_y, int32_t angle, uint32_t background, const ImageRec &image,
                           const ImageRec *mask);

}  // namespace ref
