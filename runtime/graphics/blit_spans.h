// The innermost loops of the renderer: one run of pixels along a destination
// row, read from contiguous source (and mask) pixels. The blitters cut every
// drawing job into such runs; a run whose source is walked backwards or down
// a column is first gathered into a small contiguous buffer. Internal to the
// runtime.
#ifndef RT_GRAPHICS_BLIT_SPANS_H
#define RT_GRAPHICS_BLIT_SPANS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies n pixels: runs of 8 to 64 pixels in 16-byte pieces (the last one
// overlapping the one before), inline, since a call costs as much as a
// short row; others through memcpy.
inline void copy_span(uint16_t *dst, const uint16_t *src, size_t n) {
#if defined(__SSE2__)
    if (n >= 8 && n <= 64) {
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k)));
        }
        if (k < n) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 8),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + n - 8)));
        }
        return;
    }
#endif
    memcpy(dst, src, n * sizeof(uint16_t));
}

// A run of n pixels: dst and the source (uint16_t RGB565 or uint8_t index
// pixels) and mask (null for the rules without one) advance together.
using SpanFn = void (*)(uint16_t *dst, const void *src, const uint8_t *mask, size_t n, const SpanParams &params);

// The run for a source kind (index8: PF_INDEX8, else PF_RGB565) and rule.
SpanFn span_fn(bool index8, SpanRule rule);

// Stores colour into n pixels.
void fill_span(uint16_t *dst, size_t n, uint16_t colour);
// n pixels of each of `rows` rows, pitch pixels apart: colour stored, or
// blended at level 1-14.
void fill_rows(uint16_t *row, ptrdiff_t pitch, size_t rows, size_t n, uint16_t colour);
void fill_rows_blend(uint16_t *row, ptrdiff_t pitch, size_t rows, size_t n, uint16_t colour, uint32_t level);
// dst[k] = src[-k] for k < n: a row copied mirrored.
void copy_span_reversed(uint16_t *dst, const uint16_t *src, size_t n);
// Turns an 8 x 8 block: dst row k, column t = source row t, column k, where
// source row t starts at rows[t] and the destination rows are dst_rows[k].
void transpose_block8(uint16_t *const dst_rows[8], const uint16_t *const rows[8]);

}  // namespace rt

#endif
