#include "graphics/resample.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RT_RESAMPLE_SSE2 1
#else
#define RT_RESAMPLE_SSE2 0
#endif

namespace rt {
namespace {

constexpr int64_t kInt32Limit = int64_t{1} << 31;

int64_t magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

int64_t floor_shift(int64_t v, int bits) {
    return v >> bits;  // arithmetic: rounds toward minus infinity
}

// Where the samples of one call lie: the steps and the fixed parts of the
// position formulas.
struct Grid {
    uint64_t step_x, step_y;
    int64_t base_x, base_y;  // region origin (plus half the region when turning), 1/1024 pixel
    int64_t half_w, half_h;  // region width and height x 512
    bool rotate;
    int64_t sine, cosine;
    uint32_t dst_w, dst_h;
    int64_t limit_x, limit_y;  // source width and height in 1/1024 pixel
};

// ---- Which columns of a row sample inside the source. ---------------------
// Along a row, X and Y each move one way only (ax grows with i, and the turn
// is linear in it), so each of the four bounds holds on a prefix or a suffix
// of the row, and the columns inside the source form one interval. It is
// found with the exact 64-bit positions; the row's samples then need no
// bounds test.

struct RowLine {
    const Grid *g;
    int64_t ay, v;

    int64_t ax(int64_t i) const { return static_cast<int64_t>((static_cast<uint64_t>(i) * g->step_x) >> 10); }
    int64_t X(int64_t i) const {
        if (!g->rotate) {
            return g->base_x + ax(i);
        }
        return g->base_x + floor_shift(g->cosine * (ax(i) - g->half_w) - g->sine * v, 12);
    }
    int64_t Y(int64_t i) const {
        if (!g->rotate) {
            return g->base_y + ay;
        }
        return g->base_y + floor_shift(g->sine * (ax(i) - g->half_w) + g->cosine * v, 12);
    }
    bool inside(int64_t i) const {
        int64_t x = X(i), y = Y(i);
        return x >= 0 && x < g->limit_x && y >= 0 && y < g->limit_y;
    }
};

// The first i in [0, n] where pred turns true; pred is false, then true.
template <class Pred>
int64_t first_true(int64_t n, Pred pred) {
    int64_t lo = 0, hi = n;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// Narrows [from, to) to where lo <= F(i) < hi, F moving one way along i.
template <class F>
void clamp_run(int64_t n, bool rising, int64_t lo, int64_t hi, F f, int64_t &from, int64_t &to) {
    if (rising) {
        int64_t a = first_true(n, [&](int64_t i) { return f(i) >= lo; });
        int64_t b = first_true(n, [&](int64_t i) { return f(i) >= hi; });
        from = a > from ? a : from;
        to = b < to ? b : to;
    } else {
        int64_t a = first_true(n, [&](int64_t i) { return f(i) < hi; });
        int64_t b = first_true(n, [&](int64_t i) { return f(i) < lo; });
        from = a > from ? a : from;
        to = b < to ? b : to;
    }
}

void inside_run(const RowLine &line, int64_t &from, int64_t &to) {
    const Grid &g = *line.g;
    int64_t n = g.dst_w;
    from = 0;
    to = n;
    if (n < 48) {
        // A short row: step in from both ends.
        while (from < to && !line.inside(from)) {
            ++from;
        }
        while (to > from && !line.inside(to - 1)) {
            --to;
        }
        return;
    }
    bool x_rises = !g.rotate || g.cosine >= 0;
    bool y_rises = !g.rotate || g.sine >= 0;
    clamp_run(
        n, x_rises, 0, g.limit_x, [&](int64_t i) { return line.X(i); }, from, to);
    clamp_run(
        n, y_rises, 0, g.limit_y, [&](int64_t i) { return line.Y(i); }, from, to);
}

template <class T>
struct Unsigned;
template <>
struct Unsigned<int32_t> {
    using type = uint32_t;
};
template <>
struct Unsigned<int64_t> {
    using type = uint64_t;
};

// Positions formed in T, incrementally along each row's inside run. The
// caller picks int32_t only when every intermediate of the call provably
// fits, so both instantiations give the same numbers; the narrow one is the
// fast path on 32-bit machines.
template <class T, class Sampler>
void walk(const Grid &g, Sampler &sample) {
    using A = typename Unsigned<T>::type;
    const T base_x = static_cast<T>(g.base_x), base_y = static_cast<T>(g.base_y);
    const T sine = static_cast<T>(g.sine), cosine = static_cast<T>(g.cosine);
    const A step = static_cast<A>(g.step_x);
    for (uint32_t j = 0; j < g.dst_h; ++j) {
        int64_t ay64 = static_cast<int64_t>((static_cast<uint64_t>(j) * g.step_y) >> 10);
        RowLine line{&g, ay64, ay64 - g.half_h};
        int64_t from = 0, to = 0;
        inside_run(line, from, to);
        if (from >= to) {
            continue;
        }
        T ay = static_cast<T>(ay64);
        T v = static_cast<T>(ay - static_cast<T>(g.half_h));
        // The parts of the turned position that only depend on the row. The
        // grid bounds these products only for a turn: when only scaling, sine
        // and cosine are not read and v reaches the whole source's height, so
        // forming them would overflow T.
        T x_row = g.rotate ? static_cast<T>(sine * v) : T{0};
        T y_row = g.rotate ? static_cast<T>(cosine * v) : T{0};
        sample.begin_row(j, static_cast<uint32_t>(from));
        if constexpr (Sampler::kConstant) {
            sample.fill(static_cast<uint32_t>(to - from));
            continue;
        }
        A acc = static_cast<A>(static_cast<A>(from) * step);
        for (int64_t i = from; i < to; ++i, acc = static_cast<A>(acc + step)) {
            T ax = static_cast<T>(acc >> 10);
            if (g.rotate) {
                T u = static_cast<T>(ax - static_cast<T>(g.half_w));
                sample.put(static_cast<T>(base_x + static_cast<T>((cosine * u - x_row) >> 12)),
                           static_cast<T>(base_y + static_cast<T>((sine * u + y_row) >> 12)));
            } else {
                sample.put(static_cast<T>(base_x + ax), static_cast<T>(base_y + ay));
            }
        }
        sample.end_row();
    }
}

// Sets up the grid; false when the call is refused or its positions would
// not even fit 64 bits (sine and cosine are outside input).
bool make_grid(Grid &g, uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h, int32_t region_x,
               int32_t region_y, uint32_t region_w, uint32_t region_h, bool rotate, int32_t sine, int32_t cosine,
               bool &narrow) {
    g.step_x = (static_cast<uint64_t>(src_w) << 20) / dst_w;
    g.step_y = (static_cast<uint64_t>(src_h) << 20) / dst_h;
    g.rotate = rotate;
    g.sine = sine;
    g.cosine = cosine;
    g.dst_w = dst_w;
    g.dst_h = dst_h;
    g.limit_x = static_cast<int64_t>(src_w) * 1024;
    g.limit_y = static_cast<int64_t>(src_h) * 1024;
    g.half_w = rotate ? static_cast<int64_t>(region_w) * 512 : 0;
    g.half_h = rotate ? static_cast<int64_t>(region_h) * 512 : 0;
    g.base_x = static_cast<int64_t>(region_x) * 1024 + g.half_w;
    g.base_y = static_cast<int64_t>(region_y) * 1024 + g.half_h;

    // Largest accumulator and offset magnitudes of the call.
    uint64_t acc_x = static_cast<uint64_t>(dst_w - 1) * g.step_x;
    uint64_t acc_y = static_cast<uint64_t>(dst_h - 1) * g.step_y;
    int64_t ax_max = static_cast<int64_t>(acc_x >> 10);
    int64_t ay_max = static_cast<int64_t>(acc_y >> 10);
    int64_t u_max = magnitude(g.half_w) > magnitude(ax_max - g.half_w) ? g.half_w : magnitude(ax_max - g.half_w);
    int64_t v_max = magnitude(g.half_h) > magnitude(ay_max - g.half_h) ? g.half_h : magnitude(ay_max - g.half_h);
    int64_t offset_x = ax_max, offset_y = ay_max;
    narrow = true;
    if (rotate) {
        // |cosine| and |sine| are at most 2^31 and u, v below 2^43: check the
        // products in 64 bits with room to spare, else refuse.
        const int64_t limit = int64_t{1} << 60;
        int64_t c = magnitude(cosine), s = magnitude(sine);
        if ((u_max != 0 && (c > limit / u_max || s > limit / u_max)) ||
            (v_max != 0 && (c > limit / v_max || s > limit / v_max))) {
            return false;
        }
        int64_t nx = c * u_max + s * v_max;
        int64_t ny = s * u_max + c * v_max;
        narrow = nx < kInt32Limit && ny < kInt32Limit;
        offset_x = (nx >> 12) + 1;
        offset_y = (ny >> 12) + 1;
    }
    narrow = narrow && acc_x < static_cast<uint64_t>(kInt32Limit) && acc_y < static_cast<uint64_t>(kInt32Limit) &&
             magnitude(g.base_x) + offset_x < kInt32Limit && magnitude(g.base_y) + offset_y < kInt32Limit &&
             g.half_w < kInt32Limit && g.half_h < kInt32Limit;
    return true;
}

// ---- The samplers. ---------------------------------------------------------
// Each receives the positions of one row's inside run in order, between
// begin_row and end_row. Inside the source, the neighbourhood of (X >> 10,
// Y >> 10) repeats its left pair in the last column and its upper pair in the
// last row.

struct Neighbours {
    ptrdiff_t p00, right, down;  // offset of p00; steps to p10 and to p01 (0 at the edges)
    uint32_t fx, fy;
};

template <class T>
inline Neighbours neighbours_at(T X, T Y, uint32_t w, uint32_t h, ptrdiff_t pitch) {
    uint32_t xi = static_cast<uint32_t>(X >> 10), yi = static_cast<uint32_t>(Y >> 10);
    Neighbours n;
    n.p00 = static_cast<ptrdiff_t>(yi) * pitch + static_cast<ptrdiff_t>(xi);
    n.right = xi + 1 < w ? 1 : 0;
    n.down = yi + 1 < h ? pitch : 0;
    n.fx = static_cast<uint32_t>(X & 1023);
    n.fy = static_cast<uint32_t>(Y & 1023);
    return n;
}

// The four weights (1024-fx)(1024-fy), fx (1024-fy), (1024-fx) fy, fx fy,
// summing to 2^20.
struct Weights {
    uint32_t w00, w10, w01, w11;
};

inline Weights weights_of(uint32_t fx, uint32_t fy) {
    uint32_t w11 = fx * fy;
    uint32_t w10 = (fx << 10) - w11;
    uint32_t w01 = (fy << 10) - w11;
    return {(1u << 20) - w10 - w01 - w11, w10, w01, w11};
}

// Only the scalar kernel weighs one sample at a time.
#if !RT_RESAMPLE_SSE2

// One RGB565 sample, the rule as written: per channel
// (p00 (1024-fx)(1024-fy) + p10 fx (1024-fy) + p01 (1024-fx) fy + p11 fx fy) >> 20.
// Red and blue are weighted in one 64-bit product (each channel sum stays
// below 2^25, so the two 32-bit fields never meet), green in a 32-bit one.
inline uint16_t bilinear565(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy) {
    Weights w = weights_of(fx, fy);
    auto red_blue = [](uint32_t p) { return (static_cast<uint64_t>(p >> 11) << 32) | (p & 0x1Fu); };
    uint64_t rb = red_blue(a) * w.w00 + red_blue(b) * w.w10 + red_blue(c) * w.w01 + red_blue(d) * w.w11;
    uint32_t g = ((a >> 5) & 0x3Fu) * w.w00 + ((b >> 5) & 0x3Fu) * w.w10 + ((c >> 5) & 0x3Fu) * w.w01 +
                 ((d >> 5) & 0x3Fu) * w.w11;
    uint32_t red = static_cast<uint32_t>(rb >> 52);
    uint32_t blue = static_cast<uint32_t>(rb & 0xFFFFFFFFu) >> 20;
    return static_cast<uint16_t>((red << 11) | ((g >> 20) << 5) | blue);
}

#endif

#if RT_RESAMPLE_SSE2

// One channel of eight samples, exactly. The horizontal pass fits 16 bits
// (a channel of at most 6 bits times weights summing to 1024 stays below
// 2^16), so it is formed modulo 2^16 with plain 16-bit products. The
// vertical pass is h0 (1024 - fy) + h1 fy < 2^26: with each product split
// into its high and low 16 bits, the sum is (hi0 + hi1 + carry) * 2^16 + the
// low rest, and since the rest stays below 2^16, >> 20 of the sum is
// (hi0 + hi1 + carry) >> 4.
inline __m128i channel8(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wx0, __m128i wx1, __m128i wy0,
                        __m128i wy1) {
    __m128i h0 = _mm_add_epi16(_mm_mullo_epi16(a, wx0), _mm_mullo_epi16(b, wx1));
    __m128i h1 = _mm_add_epi16(_mm_mullo_epi16(c, wx0), _mm_mullo_epi16(d, wx1));
    __m128i lo0 = _mm_mullo_epi16(h0, wy0), hi0 = _mm_mulhi_epu16(h0, wy0);
    __m128i lo1 = _mm_mullo_epi16(h1, wy1), hi1 = _mm_mulhi_epu16(h1, wy1);
    // All ones where the low halves add without a carry, 0 where they carry.
    __m128i no_carry = _mm_cmpeq_epi16(_mm_add_epi16(lo0, lo1), _mm_adds_epu16(lo0, lo1));
    __m128i sum = _mm_add_epi16(_mm_add_epi16(hi0, hi1), _mm_add_epi16(no_carry, _mm_set1_epi16(1)));
    return _mm_srli_epi16(sum, 4);
}

inline __m128i bilinear565x8(const uint16_t q[4][8], const uint16_t *fx, const uint16_t *fy) {
    const __m128i m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F), full = _mm_set1_epi16(1024);
    __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(q[0]));
    __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(q[1]));
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i *>(q[2]));
    __m128i d = _mm_load_si128(reinterpret_cast<const __m128i *>(q[3]));
    __m128i wx1 = _mm_load_si128(reinterpret_cast<const __m128i *>(fx));
    __m128i wy1 = _mm_load_si128(reinterpret_cast<const __m128i *>(fy));
    __m128i wx0 = _mm_sub_epi16(full, wx1), wy0 = _mm_sub_epi16(full, wy1);
    __m128i r = channel8(_mm_srli_epi16(a, 11), _mm_srli_epi16(b, 11), _mm_srli_epi16(c, 11), _mm_srli_epi16(d, 11),
                         wx0, wx1, wy0, wy1);
    __m128i g =
        channel8(_mm_and_si128(_mm_srli_epi16(a, 5), m6), _mm_and_si128(_mm_srli_epi16(b, 5), m6),
                 _mm_and_si128(_mm_srli_epi16(c, 5), m6), _mm_and_si128(_mm_srli_epi16(d, 5), m6), wx0, wx1, wy0, wy1);
    __m128i bl = channel8(_mm_and_si128(a, m5), _mm_and_si128(b, m5), _mm_and_si128(c, m5), _mm_and_si128(d, m5), wx0,
                          wx1, wy0, wy1);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), bl);
}

#endif

// Where a sampler writes: the destination rows, and the next pixel of the
// current run.
template <class P>
struct RowOut {
    P *dst;
    ptrdiff_t dst_pitch;
    P *out = nullptr;

    RowOut(P *d, ptrdiff_t pitch) : dst(d), dst_pitch(pitch) {}
    void begin_row(uint32_t j, uint32_t from) { out = dst + static_cast<ptrdiff_t>(j) * dst_pitch + from; }
    void end_row() {}
    void fill(uint32_t) {}
};

// RGB565 from an RGB565 or an index source, eight samples at a time: the
// neighbourhoods are gathered one by one, the weighting is done for all
// eight together.
template <class Source>
struct Sample565 : RowOut<uint16_t> {
    static constexpr bool kConstant = false;
    const Source *src;
    const uint16_t *palette;
    uint32_t w, h;
    ptrdiff_t pitch;

    int count = 0;
    alignas(16) uint16_t q[4][8];
    alignas(16) uint16_t fx[8];
    alignas(16) uint16_t fy[8];

    Sample565(const Source *s, const uint16_t *p, uint32_t sw, uint32_t sh, ptrdiff_t sp, uint16_t *d, ptrdiff_t dp)
        : RowOut(d, dp), src(s), palette(p), w(sw), h(sh), pitch(sp) {}

    uint16_t colour(ptrdiff_t k) const;

    void begin_row(uint32_t j, uint32_t from) {
        RowOut::begin_row(j, from);
        count = 0;
    }

    template <class T>
    void put(T X, T Y) {
        Neighbours n = neighbours_at(X, Y, w, h, pitch);
        q[0][count] = static_cast<uint16_t>(colour(n.p00));
        q[1][count] = static_cast<uint16_t>(colour(n.p00 + n.right));
        q[2][count] = static_cast<uint16_t>(colour(n.p00 + n.down));
        q[3][count] = static_cast<uint16_t>(colour(n.p00 + n.down + n.right));
        fx[count] = static_cast<uint16_t>(n.fx);
        fy[count] = static_cast<uint16_t>(n.fy);
        if (++count == 8) {
            flush(8);
        }
    }

    void end_row() {
        if (count != 0) {
            flush(count);
        }
    }

    void flush(int n) {
#if RT_RESAMPLE_SSE2
        __m128i v = bilinear565x8(q, fx, fy);
        if (n == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
        } else {
            alignas(16) uint16_t part[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(part), v);
            memcpy(out, part, static_cast<size_t>(n) * sizeof(uint16_t));
        }
#else
        for (int k = 0; k < n; ++k) {
            out[k] = bilinear565(q[0][k], q[1][k], q[2][k], q[3][k], fx[k], fy[k]);
        }
#endif
        out += n;
        count = 0;
    }
};

template <>
uint16_t Sample565<uint16_t>::colour(ptrdiff_t k) const {
    return src[k];
}

template <>
uint16_t Sample565<uint8_t>::colour(ptrdiff_t k) const {
    return palette[src[k]];
}

struct Sample8 : RowOut<uint8_t> {
    static constexpr bool kConstant = false;
    const uint8_t *src;
    uint32_t w, h;
    ptrdiff_t pitch;

    Sample8(const uint8_t *s, uint32_t sw, uint32_t sh, ptrdiff_t sp, uint8_t *d, ptrdiff_t dp)
        : RowOut(d, dp), src(s), w(sw), h(sh), pitch(sp) {}

    template <class T>
    void put(T X, T Y) {
        uint32_t quad[4];
        resample_fetch_quad_clamped(src, static_cast<int32_t>(X >> 10), static_cast<int32_t>(Y >> 10), w, h,
                                    static_cast<int32_t>(pitch), quad);
        uint32_t a = quad[0], b = quad[1], c = quad[2], d = quad[3];
        uint32_t fx = static_cast<uint32_t>(X & 1023), fy = static_cast<uint32_t>(Y & 1023);
        // Four equal neighbours give their own value whatever the weights;
        // masks are mostly runs of 0 and 255.
        if (a == b && a == c && a == d) {
            *out++ = static_cast<uint8_t>(a);
            return;
        }
        Weights w = weights_of(fx, fy);
        *out++ = static_cast<uint8_t>((a * w.w00 + b * w.w10 + c * w.w01 + d * w.w11) >> 20);
    }
};

// A source whose every pixel is one value: the weights of a neighbourhood
// sum to 2^20, so every sample inside the source is that value exactly, and
// each row's inside run is filled with it.
struct SampleConstant : RowOut<uint8_t> {
    static constexpr bool kConstant = true;
    uint8_t value;

    SampleConstant(uint8_t v, uint8_t *d, ptrdiff_t dp) : RowOut(d, dp), value(v) {}
    void fill(uint32_t n) { memset(out, value, n); }
    template <class T>
    void put(T, T) {}
};

// True, with the value, when every pixel of the source is the same byte.
// The first row is compared with itself shifted by one, every other row with
// the first.
bool constant_source(const uint8_t *src, uint32_t w, uint32_t h, int32_t pitch, uint8_t *value) {
    if (w > 1 && memcmp(src, src + 1, w - 1) != 0) {
        return false;
    }
    for (uint32_t row = 1; row < h; ++row) {
        if (memcmp(src + static_cast<ptrdiff_t>(row) * pitch, src, w) != 0) {
            return false;
        }
    }
    *value = src[0];
    return true;
}

bool refused(const void *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h,
             int32_t dst_pitch) {
    return src == nullptr || src_w == 0 || src_h == 0 || src_pitch == 0 || dst_w == 0 || dst_h == 0 || dst_pitch == 0;
}

bool region_refused(uint32_t src_w, uint32_t src_h, int32_t region_x, int32_t region_y, uint32_t region_w,
                    uint32_t region_h) {
    return region_w == 0 || region_h == 0 || region_x < 0 || region_y < 0 || region_x >= static_cast<int64_t>(src_w) ||
           region_y >= static_cast<int64_t>(src_h) ||
           static_cast<int64_t>(region_x) + region_w > static_cast<int64_t>(src_w) ||
           static_cast<int64_t>(region_y) + region_h > static_cast<int64_t>(src_h);
}

// The whole of one call: the source's size, the destination's samples, the
// region and the turn.
struct Call {
    uint32_t src_w, src_h, dst_w, dst_h;
    int32_t region_x, region_y;
    uint32_t region_w, region_h;
    bool rotate;
    int32_t sine, cosine;
};

template <class Sampler>
int resample(const Call &call, Sampler &sample) {
    Grid grid;
    bool narrow = false;
    if (!make_grid(grid, call.src_w, call.src_h, call.dst_w, call.dst_h, call.region_x, call.region_y, call.region_w,
                   call.region_h, call.rotate, call.sine, call.cosine, narrow)) {
        return 1;
    }
    if (narrow) {
        walk<int32_t>(grid, sample);
    } else {
        walk<int64_t>(grid, sample);
    }
    return 0;
}

template <class Source>
int resample_565(const Source *src, const uint16_t *palette, int32_t src_pitch, int32_t dst_pitch, int32_t dst_x,
                 int32_t dst_y, uint16_t *dst, const Call &call) {
    uint16_t *origin = dst + static_cast<ptrdiff_t>(dst_y) * dst_pitch + dst_x;
    Sample565<Source> sample(src, palette, call.src_w, call.src_h, src_pitch, origin, dst_pitch);
    return resample(call, sample);
}

int resample_8(const uint8_t *src, int32_t src_pitch, int32_t dst_pitch, uint8_t *dst, const Call &call) {
    uint8_t value = 0;
    if (constant_source(src, call.src_w, call.src_h, src_pitch, &value)) {
        SampleConstant sample(value, dst, dst_pitch);
        return resample(call, sample);
    }
    Sample8 sample(src, call.src_w, call.src_h, src_pitch, dst, dst_pitch);
    return resample(call, sample);
}

}  // namespace

int resample_rotate_rgb565(const uint16_t *rgb565, const uint8_t *index, const uint16_t *palette, uint32_t src_w,
                           uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch,
                           int32_t region_x, int32_t region_y, uint32_t region_w, uint32_t region_h, int32_t dst_x,
                           int32_t dst_y, uint32_t rotate, int32_t sine, int32_t cosine, uint16_t *dst) {
    const void *src = rgb565 != nullptr ? static_cast<const void *>(rgb565) : index;
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch) || (rgb565 == nullptr && palette == nullptr) ||
        region_refused(src_w, src_h, region_x, region_y, region_w, region_h)) {
        return 1;
    }
    Call call{src_w, src_h, dst_w, dst_h, region_x, region_y, region_w, region_h, rotate != 0, sine, cosine};
    if (rgb565 != nullptr) {
        return resample_565(rgb565, nullptr, src_pitch, dst_pitch, dst_x, dst_y, dst, call);
    }
    return resample_565(index, palette, src_pitch, dst_pitch, dst_x, dst_y, dst, call);
}

int resample_rotate_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, int32_t region_x, int32_t region_y, uint32_t region_w,
                         uint32_t region_h, int32_t dst_x, int32_t dst_y, uint32_t rotate, int32_t sine, int32_t cosine,
                         uint8_t *dst) {
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch) ||
        region_refused(src_w, src_h, region_x, region_y, region_w, region_h)) {
        return 1;
    }
    Call call{src_w, src_h, dst_w, dst_h, region_x, region_y, region_w, region_h, rotate != 0, sine, cosine};
    return resample_8(src, src_pitch, dst_pitch, dst + static_cast<ptrdiff_t>(dst_y) * dst_pitch + dst_x, call);
}

int resample_resize_rgb565(const uint16_t *rgb565, const uint8_t *index, const uint16_t *palette, uint32_t src_w,
                           uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch,
                           uint16_t *dst) {
    const void *src = rgb565 != nullptr ? static_cast<const void *>(rgb565) : index;
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch) || (rgb565 == nullptr && palette == nullptr)) {
        return 1;
    }
    Call call{src_w, src_h, dst_w, dst_h, 0, 0, src_w, src_h, false, 0, 0};
    if (rgb565 != nullptr) {
        return resample_565(rgb565, nullptr, src_pitch, dst_pitch, 0, 0, dst, call);
    }
    return resample_565(index, palette, src_pitch, dst_pitch, 0, 0, dst, call);
}

int resample_resize_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, uint8_t *dst) {
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch)) {
        return 1;
    }
    Call call{src_w, src_h, dst_w, dst_h, 0, 0, src_w, src_h, false, 0, 0};
    return resample_8(src, src_pitch, dst_pitch, dst, call);
}

void resample_fetch_quad_clamped(const uint8_t *src, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                 int32_t pitch, uint32_t out[4]) {
    ptrdiff_t row0 = static_cast<ptrdiff_t>(y) * pitch;
    ptrdiff_t row1 = static_cast<uint32_t>(y) + 1u < height ? row0 + pitch : row0;
    ptrdiff_t col1 = static_cast<uint32_t>(x) + 1u < width ? 1 : 0;
    out[0] = src[row0 + x];
    out[1] = src[row0 + x + col1];
    out[2] = src[row1 + x];
    out[3] = src[row1 + x + col1];
}

void resample_fetch_quad(const uint8_t *src, int32_t x, int32_t y, int32_t pitch, uint32_t out[4]) {
    ptrdiff_t row0 = static_cast<ptrdiff_t>(y) * pitch + x;
    out[0] = src[row0];
    out[1] = src[row0 + 1];
    out[2] = src[row0 + pitch];
    out[3] = src[row0 + pitch + 1];
}

}  // namespace rt
