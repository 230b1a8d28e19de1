/*
 * Draws, fills, copies, mirrors and transposes runs of 16-bit pixels, eight at a time where SSE2
 * is available and one at a time otherwise. A drawing run starts at span_fn, which turns a source
 * kind and a rule into a function pointer; the rule is a template argument, so it is settled
 * before the pixel loop starts. Inside a run, rule8 handles whole groups of eight and pixel
 * handles the rest, so both must give identical results or a seam would show within a row. The
 * fills choose between a library fill and short stores by run length. Nothing here clips or keeps
 * state between calls: the caller supplies valid pointers and counts.
 */
#include "graphics/blit_spans.h"

#include <string.h>
#include <wchar.h>

#include "graphics/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define RT_SPANS_SSE2 1
#else
#define RT_SPANS_SSE2 0
#endif

namespace rt {
namespace {

// ---- One pixel, the rule as written. Every vector path below must agree
// with this bit for bit; it also finishes the runs' last few pixels. --------

template <SpanRule R>
inline void pixel(uint16_t &d, uint32_t c, bool keyed, uint32_t m, uint32_t level) {
    switch (R) {
        case SPAN_COPY:
            d = static_cast<uint16_t>(c);
            break;
        case SPAN_BLEND:
            d = blend565(c, d, level);
            break;
        case SPAN_KEY_COPY:
            if (!keyed) {
                d = static_cast<uint16_t>(c);
            }
            break;
        case SPAN_KEY_BLEND:
            if (!keyed) {
                d = blend565(c, d, level);
            }
            break;
        // With m from 16 to 239 the weight m >> 4 runs from 1 to 14, so the two ends, leave and
        // store, never reach the blend.
        case SPAN_ALPHA_OPAQUE:
            if (m >= 240) {
                d = static_cast<uint16_t>(c);
            } else if (m > 15) {
                d = blend565(c, d, m >> 4);
            }
            break;
        case SPAN_ALPHA_LEVEL: {
            // Full coverage gives back the level itself: m = 255 at level 14 is 3825 >> 8 = 14.
            // Thin coverage can vanish: at level 1, m = 127 gives 254 >> 8 = 0 and leaves d, while
            // m = 128 gives 1.
            uint32_t t = (m * (level + 1)) >> 8;
            if (t != 0) {
                d = blend565(c, d, t);
            }
            break;
        }
        case SPAN_BINARY_COPY:
            if (m != 0) {
                d = static_cast<uint16_t>(c);
            }
            break;
        case SPAN_BINARY_BLEND:
            if (m != 0) {
                d = blend565(c, d, level);
            }
            break;
        default:
            break;
    }
}

// span asks this before it touches the mask pointer, which is null for the rules without a mask. A
// new rule that reads m must be added here, or it would see a null pointer in rule8 and 0 in
// pixel.
constexpr bool uses_mask(SpanRule r) {
    return r == SPAN_ALPHA_OPAQUE || r == SPAN_ALPHA_LEVEL || r == SPAN_BINARY_COPY || r == SPAN_BINARY_BLEND;
}

constexpr bool uses_key(SpanRule r) {
    return r == SPAN_KEY_COPY || r == SPAN_KEY_BLEND;
}

// Sources: how a pixel's colour and its keyed test are read.
struct Rgb565Source {
    using T = uint16_t;
    static uint32_t colour(const T *s, size_t k, const SpanParams &) { return s[k]; }
    static bool keyed(const T *s, size_t k, const SpanParams &p) { return s[k] == p.key; }
};

// The key test looks at the index and not at the colour, so another index whose palette entry
// holds the same colour as entry 0 is still drawn.
struct Index8Source {
    using T = uint8_t;
    static uint32_t colour(const T *s, size_t k, const SpanParams &p) { return p.palette[s[k]]; }
    static bool keyed(const T *s, size_t k, const SpanParams &p) { return p.key_index0 && s[k] == 0; }
};

#if RT_SPANS_SSE2

// ---- Eight pixels at a time. -----------------------------------------------
// A blend at weight w (0-16) per channel is d + (((s - d) * w + round) >> 4)
// with an arithmetic shift, which equals (s * w + d * (16 - w) + round) >> 4:
// round is 8 for red and blue and 0 for green, as in the spread rule. w = 0
// gives d and w = 16 gives s, so a lane that must stay or be stored can go
// through the same arithmetic.
inline __m128i blend8(__m128i s, __m128i d, __m128i w) {
    const __m128i m5 = _mm_set1_epi16(0x1F);
    const __m128i m6 = _mm_set1_epi16(0x3F);
    const __m128i eight = _mm_set1_epi16(8);
    __m128i rs = _mm_srli_epi16(s, 11);
    __m128i rd = _mm_srli_epi16(d, 11);
    __m128i gs = _mm_and_si128(_mm_srli_epi16(s, 5), m6);
    __m128i gd = _mm_and_si128(_mm_srli_epi16(d, 5), m6);
    __m128i bs = _mm_and_si128(s, m5);
    __m128i bd = _mm_and_si128(d, m5);
    // The difference may be negative, so the shift must keep the sign. With s = 0, d = 31, w = 4:
    // (-124 + 8) >> 4 = -8, giving 23, the same as (0 * 4 + 31 * 12 + 8) >> 4. The largest
    // product, 63 * 16 = 1008 for green, is far inside a signed 16-bit lane.
    __m128i r = _mm_add_epi16(rd, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(rs, rd), w), eight), 4));
    __m128i g = _mm_add_epi16(gd, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(gs, gd), w), 4));
    __m128i b = _mm_add_epi16(bd, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(bs, bd), w), eight), 4));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

// keep ? d : c, lane by lane.
inline __m128i select8(__m128i keep, __m128i d, __m128i c) {
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, c));
}

// Reads exactly eight bytes and widens them with zeros, so values stay 0-255 and the signed 16-bit
// compares in rule8 order them correctly.
inline __m128i load_bytes8(const uint8_t *p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

inline __m128i colours8(const uint16_t *s, const SpanParams &) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
}

// SSE2 has no table lookup by lane, so the eight entries are fetched one by one. An index can be
// as high as 255, so the palette must have 256 readable entries whatever the image declares.
inline __m128i colours8(const uint8_t *s, const SpanParams &p) {
    const uint16_t *pal = p.palette;
    return _mm_setr_epi16(static_cast<short>(pal[s[0]]), static_cast<short>(pal[s[1]]), static_cast<short>(pal[s[2]]),
                          static_cast<short>(pal[s[3]]), static_cast<short>(pal[s[4]]), static_cast<short>(pal[s[5]]),
                          static_cast<short>(pal[s[6]]), static_cast<short>(pal[s[7]]));
}

// All-ones lanes where the pixel is keyed.
inline __m128i keyed8(const uint16_t *, __m128i c, const SpanParams &p) {
    return _mm_cmpeq_epi16(c, _mm_set1_epi16(static_cast<short>(p.key)));
}

inline __m128i keyed8(const uint8_t *s, __m128i, const SpanParams &p) {
    if (!p.key_index0) {
        return _mm_setzero_si128();
    }
    return _mm_cmpeq_epi16(load_bytes8(s), _mm_setzero_si128());
}

template <class Source, SpanRule R>
inline __m128i rule8(__m128i d, const typename Source::T *s, const uint8_t *m, const SpanParams &p) {
    __m128i c = colours8(s, p);
    const __m128i level = _mm_set1_epi16(static_cast<short>(p.level));
    switch (R) {
        case SPAN_COPY:
            return c;
        case SPAN_BLEND:
            return blend8(c, d, level);
        case SPAN_KEY_COPY:
            return select8(keyed8(s, c, p), d, c);
        case SPAN_KEY_BLEND:
            // A keyed lane gets weight 0, for which blend8 returns d unchanged, so no separate
            // select is needed.
            return blend8(c, d, _mm_andnot_si128(keyed8(s, c, p), level));
        case SPAN_ALPHA_OPAQUE: {
            // m >> 4 is 0 for m <= 15 and 15 for m >= 240, where one more makes
            // the store: 16.
            __m128i mv = load_bytes8(m);
            // A true compare is an all-ones lane, that is -1, so subtracting it adds one: m = 239
            // gives 14, m = 240 gives 15 + 1 = 16.
            __m128i w = _mm_sub_epi16(_mm_srli_epi16(mv, 4), _mm_cmpgt_epi16(mv, _mm_set1_epi16(239)));
            return blend8(c, d, w);
        }
        case SPAN_ALPHA_LEVEL: {
            __m128i mv = load_bytes8(m);
            __m128i w = _mm_srli_epi16(_mm_mullo_epi16(mv, _mm_add_epi16(level, _mm_set1_epi16(1))), 8);
            return blend8(c, d, w);
        }
        case SPAN_BINARY_COPY:
            return select8(_mm_cmpeq_epi16(load_bytes8(m), _mm_setzero_si128()), d, c);
        case SPAN_BINARY_BLEND:
            return blend8(c, d, _mm_andnot_si128(_mm_cmpeq_epi16(load_bytes8(m), _mm_setzero_si128()), level));
        default:
            return d;
    }
}

#endif

// For n = 21 the vector loop does pixels 0-15 and the single-pixel loop 16-20; below eight only
// the latter runs, and n = 0 touches nothing. Vector steps write all eight lanes back, including
// pixels the rule leaves alone, but never beyond n.
template <class Source, SpanRule R>
void span(uint16_t *dst, const void *src, const uint8_t *mask, size_t n, const SpanParams &p) {
    const auto *s = static_cast<const typename Source::T *>(src);
    size_t k = 0;
#if RT_SPANS_SSE2
    for (; k + 8 <= n; k += 8) {
        __m128i *dp = reinterpret_cast<__m128i *>(dst + k);
        // A plain copy ignores the old pixels, so their load is skipped.
        __m128i d = R == SPAN_COPY ? _mm_setzero_si128() : _mm_loadu_si128(dp);
        _mm_storeu_si128(dp, rule8<Source, R>(d, s + k, uses_mask(R) ? mask + k : nullptr, p));
    }
#endif
    for (; k < n; ++k) {
        bool keyed = uses_key(R) && Source::keyed(s, k, p);
        uint32_t m = uses_mask(R) ? mask[k] : 0u;
        pixel<R>(dst[k], Source::colour(s, k, p), keyed, m, p.level);
    }
}

// An opaque RGB565 run is a plain copy.
void copy565(uint16_t *dst, const void *src, const uint8_t *, size_t n, const SpanParams &) {
    copy_span(dst, static_cast<const uint16_t *>(src), n);
}

// Indexed directly by SpanRule, so the entries must stay in the order of the enumerators.
template <class Source>
constexpr SpanFn kSpans[SPAN_RULE_COUNT] = {
    span<Source, SPAN_COPY>,        span<Source, SPAN_BLEND>,        span<Source, SPAN_KEY_COPY>,
    span<Source, SPAN_KEY_BLEND>,   span<Source, SPAN_ALPHA_OPAQUE>, span<Source, SPAN_ALPHA_LEVEL>,
    span<Source, SPAN_BINARY_COPY>, span<Source, SPAN_BINARY_BLEND>,
};

}  // namespace

SpanFn span_fn(bool index8, SpanRule rule) {
    if (rule >= SPAN_RULE_COUNT) {
        return nullptr;
    }
    if (index8) {
        return kSpans<Index8Source>[rule];
    }
    // Only an RGB565 source can be copied as it stands; index pixels need the palette lookup even
    // for SPAN_COPY.
    return rule == SPAN_COPY ? copy565 : kSpans<Rgb565Source>[rule];
}

namespace {

// Long runs go to the C library's wide-character fill, which uses the
// widest stores the machine has: with a 32-bit wchar_t two pixels at a time
// from a 4-byte boundary, with a 16-bit one pixel by pixel.
constexpr size_t kLibraryFill = 64;

// Relies on fill_span for an even address and at least 64 pixels, so the alignment step below
// cannot take n below zero.
void fill_long(uint16_t *dst, size_t n, uint16_t colour) {
    if (sizeof(wchar_t) == 2) {
        wmemset(reinterpret_cast<wchar_t *>(dst), static_cast<wchar_t>(colour), n);
        return;
    }
    // An even address with bit 1 set is two bytes short of a 4-byte boundary; storing one pixel
    // reaches it. A run of 64 from there becomes one pixel, 31 pairs and one last pixel.
    if ((reinterpret_cast<uintptr_t>(dst) & 2u) != 0) {
        *dst++ = colour;
        --n;
    }
    // Puts the colour in both halves, 0x1234 becoming 0x12341234; as the halves are equal, byte
    // order does not matter.
    uint32_t pair = colour * 0x10001u;
    wchar_t word;
    // Copies the bits rather than converting the value, since wchar_t may be signed.
    memcpy(&word, &pair, sizeof word < sizeof pair ? sizeof word : sizeof pair);
    wmemset(reinterpret_cast<wchar_t *>(dst), word, n / 2);
    if ((n & 1u) != 0) {
        dst[n - 1] = colour;
    }
}

// A short run: overlapping 16-byte stores, or single pixels below eight.
inline void fill_short(uint16_t *dst, size_t n, uint16_t colour) {
#if RT_SPANS_SSE2
    if (n >= 8) {
        const __m128i v = _mm_set1_epi16(static_cast<short>(colour));
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), v);
        }
        // The last store is moved back to end exactly at n: for n = 13 it covers pixels 5-12 after
        // 0-7. This needs n >= 8, and the overlap is harmless because the colour is the same.
        if (k < n) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 8), v);
        }
        return;
    }
#endif
    for (size_t k = 0; k < n; ++k) {
        dst[k] = colour;
    }
}

}  // namespace

void fill_span(uint16_t *dst, size_t n, uint16_t colour) {
    // From an odd address, steps of two bytes never reach a 4-byte boundary, so such a run does
    // not go to fill_long.
    if (n >= kLibraryFill && (reinterpret_cast<uintptr_t>(dst) & 1u) == 0) {
        fill_long(dst, n, colour);
    } else {
        fill_short(dst, n, colour);
    }
}

void fill_rows(uint16_t *row, ptrdiff_t pitch, size_t rows, size_t n, uint16_t colour) {
    if (n >= kLibraryFill) {
        // Alignment is tested again for each row, because an odd pitch moves every other row off
        // the 4-byte boundary.
        for (size_t r = 0; r < rows; ++r, row += pitch) {
            fill_span(row, n, colour);
        }
        return;
    }
    for (size_t r = 0; r < rows; ++r, row += pitch) {
        fill_short(row, n, colour);
    }
}

void fill_rows_blend(uint16_t *row, ptrdiff_t pitch, size_t rows, size_t n, uint16_t colour, uint32_t level) {
#if RT_SPANS_SSE2
    const __m128i c = _mm_set1_epi16(static_cast<short>(colour));
    const __m128i w = _mm_set1_epi16(static_cast<short>(level));
#endif
    // The colour's share of the spread blend is the same for every pixel.
    const uint32_t source = spread565(colour) * level;
    for (size_t r = 0; r < rows; ++r, row += pitch) {
        size_t k = 0;
#if RT_SPANS_SSE2
        for (; k + 8 <= n; k += 8) {
            __m128i *dp = reinterpret_cast<__m128i *>(row + k);
            _mm_storeu_si128(dp, blend8(c, _mm_loadu_si128(dp), w));
        }
#endif
        for (; k < n; ++k) {
            uint32_t t = source + spread565(row[k]) * (16u - level);
            // The weights add up to 16, so each channel in t is 16 times too large; the shifts
            // remove that factor and move the channel to its RGB565 place in one step. The result
            // must match blend8, as an 11-pixel row uses both.
            row[k] = static_cast<uint16_t>(((t >> 14) & 0xF800u) | ((t >> 9) & 0x7E0u) | ((t >> 5) & 0x1Fu));
        }
    }
}

void copy_span_reversed(uint16_t *dst, const uint16_t *src, size_t n) {
    size_t k = 0;
#if RT_SPANS_SSE2
    for (; k + 8 <= n; k += 8) {
        // src is the last pixel of the source run, so the group ends at src - k and starts seven
        // pixels lower. The loop condition keeps the lowest read at src - (n - 1).
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src - k - 7));
        // Lanes 0 1 2 3 4 5 6 7 become 3 2 1 0 4 5 6 7, then 3 2 1 0 7 6 5 4, and swapping the
        // halves gives 7 6 5 4 3 2 1 0.
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), v);
    }
#endif
    for (; k < n; ++k) {
        dst[k] = *(src - k);
    }
}

// Source and destination blocks must not overlap: the SSE2 path loads all rows before storing, but
// the plain loops read and write in turn.
void transpose_block8(uint16_t *const dst_rows[8], const uint16_t *const rows[8]) {
#if RT_SPANS_SSE2
    __m128i r[8];
    for (int t = 0; t < 8; ++t) {
        r[t] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t]));
    }
    // Three rounds of interleaving: a0 pairs rows 0 and 1, b0 holds columns 0 and 1 of rows 0-3,
    // and b4 the same columns of rows 4-7. Joining the low halves of b0 and b4 gives column 0
    // whole, and the high halves column 1.
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i columns[8] = {
        _mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4), _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
        _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6), _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7),
    };
    for (int c = 0; c < 8; ++c) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst_rows[c]), columns[c]);
    }
#else
    for (int c = 0; c < 8; ++c) {
        for (int t = 0; t < 8; ++t) {
            dst_rows[c][t] = rows[t][c];
        }
    }
#endif
}

}  // namespace rt
