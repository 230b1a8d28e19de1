// The innermost loops of the renderer: one run of pixels along a destination
// row, read from contiguous source (and mask) pixels. The blitters cut every
// drawing job into such runs; a run whose source is walked backwards or down
// a column is first gathered into a small contiguous buffer. Internal to the
// runtime.
#ifndef RT_GRAPHICS_BLIT_SPANS_H
#define RT_GRAPHICS_BLIT_SPANS_H

#include <stddef.h>
#include <stdint.h>

namespace rt {

// What a run does with each pixel c of the source over the destination d.
// "level" is the blend weight 1-14 of the call; mask values m are bytes.
enum SpanRule : uint8_t {
    SPAN_COPY,          // d = c
    SPAN_BLEND,         // d = blend (c, d, level)
    SPAN_KEY_COPY,      // keyed pixels leave d, others d = c
    SPAN_KEY_BLEND,     // keyed pixels leave d, others blend at level
    SPAN_ALPHA_OPAQUE,  // coverage: m <= 15 leaves d, m >= 240 stores, else blend at m >> 4
    SPAN_ALPHA_LEVEL,   // coverage scaled by the level: t = (m * (level + 1)) >> 8; 0 leaves d
    SPAN_BINARY_COPY,   // m = 0 leaves d, else d = c
    SPAN_BINARY_BLEND,  // m = 0 leaves d, else blend at level
    SPAN_RULE_COUNT
};

struct SpanParams {
    uint32_t level;           // 1-14, for the blending rules
    uint16_t key;             // RGB565 sources: the key colour
    bool key_index0;          // index sources: index 0 is keyed
    const uint16_t *palette;  // index sources: 256 RGB565 entries
};

// A run of n pixels: dst and the source (uint16_t RGB565 or uint8_t index
// pixels) and mask (null for the rules without one) advance together.
using SpanFn = void (*)(uint16_t *dst, const void *src, const uint8_t *mask, size_t n, const SpanParams &params);

// The run for a source kind (index8: PF_INDEX8, else PF_RGB565) and rule.
SpanFn span_fn(bool index8, SpanRule rule);

// Stores colour into n pixels.
void fill_span(uint16_t *dst, size_t n, uint16_t colour);
// Blends colour over n pixels at level 1-14.
void fill_span_blend(uint16_t *dst, size_t n, uint16_t colour, uint32_t level);
// dst[k] = src[-k] for k < n: a row copied mirrored.
void copy_span_reversed(uint16_t *dst, const uint16_t *src, size_t n);
// Turns an 8 x 8 block: dst row k, column t = source row t, column k, where
// source row t starts at rows[t] and the destination rows are dst_rows[k].
void transpose_block8(uint16_t *const dst_rows[8], const uint16_t *const rows[8]);

}  // namespace rt

#endif
