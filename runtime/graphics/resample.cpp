#include "graphics/resample.h"

namespace rt {
namespace {

constexpr int64_t kInt32Limit = int64_t{1} << 31;

int64_t magnitude(int64_t v) {
    return v < 0 ? -v : v;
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
};

// Positions formed in T. The caller picks int32_t only when every
// intermediate of the call provably fits, so both instantiations give the
// same numbers; the narrow one is the fast path on 32-bit machines.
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

// Positions formed in T. The caller picks int32_t only when every
// intermediate of the call provably fits, so both instantiations give the
// same numbers; the narrow one is the fast path on 32-bit machines.
template <class T, class Sampler>
void walk(const Grid &g, const Sampler &sample) {
    using A = typename Unsigned<T>::type;
    const T base_x = static_cast<T>(g.base_x), base_y = static_cast<T>(g.base_y);
    const T sine = static_cast<T>(g.sine), cosine = static_cast<T>(g.cosine);
    for (uint32_t j = 0; j < g.dst_h; ++j) {
        T ay = static_cast<T>((static_cast<uint64_t>(j) * g.step_y) >> 10);
        T v = static_cast<T>(ay - static_cast<T>(g.half_h));
        // The parts of the turned position that only depend on the row.
        T x_row = static_cast<T>(sine * v);
        T y_row = static_cast<T>(cosine * v);
        auto *out = sample.row(j);
        A acc = 0;
        for (uint32_t i = 0; i < g.dst_w; ++i, acc = static_cast<A>(acc + static_cast<A>(g.step_x))) {
            T ax = static_cast<T>(acc >> 10);
            T X, Y;
            if (g.rotate) {
                T u = static_cast<T>(ax - static_cast<T>(g.half_w));
                X = static_cast<T>(base_x + static_cast<T>((cosine * u - x_row) >> 12));
                Y = static_cast<T>(base_y + static_cast<T>((sine * u + y_row) >> 12));
            } else {
                X = static_cast<T>(base_x + ax);
                Y = static_cast<T>(base_y + ay);
            }
            sample.at(X, Y, out + i);
        }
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
    if (rotate) {
        // |cosine| and |sine| are below 2^31 + 1 and u, v below 2^43: check
        // the products in 64 bits with room to spare, else refuse.
        const int64_t limit = int64_t{1} << 61;
        int64_t c = magnitude(cosine), s = magnitude(sine);
        if ((u_max != 0 && c > limit / 2 / u_max) || (v_max != 0 && s > limit / 2 / v_max) ||
            (u_max != 0 && s > limit / 2 / u_max) || (v_max != 0 && c > limit / 2 / v_max)) {
            return false;
        }
        int64_t nx = c * u_max + s * v_max;
        int64_t ny = s * u_max + c * v_max;
        narrow = nx < kInt32Limit && ny < kInt32Limit;
        offset_x = (nx >> 12) + 1;
        offset_y = (ny >> 12) + 1;
    } else {
        narrow = true;
    }
    narrow = narrow && acc_x < static_cast<uint64_t>(kInt32Limit) && acc_y < static_cast<uint64_t>(kInt32Limit) &&
             magnitude(g.base_x) + offset_x < kInt32Limit && magnitude(g.base_y) + offset_y < kInt32Limit &&
             g.half_w < kInt32Limit && g.half_h < kInt32Limit;
    return true;
}

template <class Sampler>
void run_grid(const Grid &g, bool narrow, const Sampler &sample) {
    if (narrow) {
        walk<int32_t>(g, sample);
    } else {
        walk<int64_t>(g, sample);
    }
}

// The neighbourhood of (X >> 10, Y >> 10) and its weights; false when the
// position lies outside the source.
struct Quad {
    ptrdiff_t p00, p10, p01, p11;  // element offsets from the source's top-left
    uint32_t w00, w10, w01, w11;   // weights summing to 2^20
};

template <class T>
inline bool quad_at(T X, T Y, uint32_t w, uint32_t h, ptrdiff_t pitch, Quad &q) {
    if (X < 0 || Y < 0) {
        return false;
    }
    uint64_t xi = static_cast<uint64_t>(X >> 10), yi = static_cast<uint64_t>(Y >> 10);
    if (xi >= w || yi >= h) {
        return false;
    }
    uint32_t fx = static_cast<uint32_t>(X & 1023), fy = static_cast<uint32_t>(Y & 1023);
    ptrdiff_t row0 = static_cast<ptrdiff_t>(yi) * pitch;
    ptrdiff_t row1 = yi + 1 < h ? row0 + pitch : row0;
    ptrdiff_t col1 = xi + 1 < w ? 1 : 0;
    q.p00 = row0 + static_cast<ptrdiff_t>(xi);
    q.p10 = q.p00 + col1;
    q.p01 = row1 + static_cast<ptrdiff_t>(xi);
    q.p11 = q.p01 + col1;
    q.w11 = fx * fy;
    q.w10 = (fx << 10) - q.w11;
    q.w01 = (fy << 10) - q.w11;
    q.w00 = (1u << 20) - q.w10 - q.w01 - q.w11;
    return true;
}

// RGB565 from an RGB565 or an index source. Red and blue are weighted in one
// 64-bit product (each channel sum stays below 2^25, so the two 32-bit
// fields never meet) and green in a 32-bit one.
template <class Source>
struct Sample565 {
    using Pixel = uint16_t;
    const Source *src;
    const uint16_t *palette;
    uint32_t w, h;
    ptrdiff_t pitch;
    uint16_t *dst;
    ptrdiff_t dst_pitch;

    uint16_t *row(uint32_t j) const { return dst + static_cast<ptrdiff_t>(j) * dst_pitch; }
    uint32_t colour(ptrdiff_t k) const;

    static uint64_t red_blue(uint32_t p) { return (static_cast<uint64_t>(p >> 11) << 32) | (p & 0x1Fu); }

    template <class T>
    void at(T X, T Y, uint16_t *out) const {
        Quad q;
        if (!quad_at(X, Y, w, h, pitch, q)) {
            return;
        }
        uint32_t a = colour(q.p00), b = colour(q.p10), c = colour(q.p01), d = colour(q.p11);
        uint64_t rb = red_blue(a) * q.w00 + red_blue(b) * q.w10 + red_blue(c) * q.w01 + red_blue(d) * q.w11;
        uint32_t g = ((a >> 5) & 0x3Fu) * q.w00 + ((b >> 5) & 0x3Fu) * q.w10 + ((c >> 5) & 0x3Fu) * q.w01 +
                     ((d >> 5) & 0x3Fu) * q.w11;
        uint32_t red = static_cast<uint32_t>(rb >> 52);
        uint32_t blue = static_cast<uint32_t>(rb & 0xFFFFFFFFu) >> 20;
        *out = static_cast<uint16_t>((red << 11) | ((g >> 20) << 5) | blue);
    }
};

template <>
uint32_t Sample565<uint16_t>::colour(ptrdiff_t k) const {
    return src[k];
}

template <>
uint32_t Sample565<uint8_t>::colour(ptrdiff_t k) const {
    return palette[src[k]];
}

struct Sample8 {
    using Pixel = uint8_t;
    const uint8_t *src;
    uint32_t w, h;
    ptrdiff_t pitch;
    uint8_t *dst;
    ptrdiff_t dst_pitch;

    uint8_t *row(uint32_t j) const { return dst + static_cast<ptrdiff_t>(j) * dst_pitch; }

    template <class T>
    void at(T X, T Y, uint8_t *out) const {
        Quad q;
        if (!quad_at(X, Y, w, h, pitch, q)) {
            return;
        }
        uint32_t a = src[q.p00], b = src[q.p10], c = src[q.p01], d = src[q.p11];
        // Four equal neighbours give their own value whatever the weights;
        // masks are mostly runs of 0 and 255.
        if (a == b && a == c && a == d) {
            *out = static_cast<uint8_t>(a);
            return;
        }
        *out = static_cast<uint8_t>((a * q.w00 + b * q.w10 + c * q.w01 + d * q.w11) >> 20);
    }
};

bool refused(const void *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h,
             int32_t dst_pitch) {
    return src == nullptr || src_w == 0 || src_h == 0 || src_pitch == 0 || dst_w == 0 || dst_h == 0 ||
           dst_pitch == 0;
}

bool region_refused(uint32_t src_w, uint32_t src_h, int32_t region_x, int32_t region_y, uint32_t region_w,
                    uint32_t region_h) {
    return region_w == 0 || region_h == 0 || region_x >= static_cast<int64_t>(src_w) ||
           region_y >= static_cast<int64_t>(src_h) ||
           static_cast<int64_t>(region_x) + region_w > static_cast<int64_t>(src_w) ||
           static_cast<int64_t>(region_y) + region_h > static_cast<int64_t>(src_h);
}

template <class Sampler>
int resample(const Sampler &sample, uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h,
             int32_t region_x, int32_t region_y, uint32_t region_w, uint32_t region_h, bool rotate, int32_t sine,
             int32_t cosine) {
    Grid grid;
    bool narrow = false;
    if (!make_grid(grid, src_w, src_h, dst_w, dst_h, region_x, region_y, region_w, region_h, rotate, sine, cosine,
                   narrow)) {
        return 1;
    }
    run_grid(grid, narrow, sample);
    return 0;
}

template <class Source>
int resample_565(const Source *src, const uint16_t *palette, uint32_t src_w, uint32_t src_h, int32_t src_pitch,
                 uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch, int32_t region_x, int32_t region_y,
                 uint32_t region_w, uint32_t region_h, int32_t dst_x, int32_t dst_y, bool rotate, int32_t sine,
                 int32_t cosine, uint16_t *dst) {
    uint16_t *origin = dst + static_cast<ptrdiff_t>(dst_y) * dst_pitch + dst_x;
    Sample565<Source> sample{src, palette, src_w, src_h, src_pitch, origin, dst_pitch};
    return resample(sample, src_w, src_h, dst_w, dst_h, region_x, region_y, region_w, region_h, rotate, sine,
                    cosine);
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
    if (rgb565 != nullptr) {
        return resample_565(rgb565, nullptr, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch, region_x, region_y,
                            region_w, region_h, dst_x, dst_y, rotate != 0, sine, cosine, dst);
    }
    return resample_565(index, palette, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch, region_x, region_y,
                        region_w, region_h, dst_x, dst_y, rotate != 0, sine, cosine, dst);
}

int resample_rotate_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, int32_t region_x, int32_t region_y, uint32_t region_w,
                         uint32_t region_h, int32_t dst_x, int32_t dst_y, uint32_t rotate, int32_t sine,
                         int32_t cosine, uint8_t *dst) {
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch) ||
        region_refused(src_w, src_h, region_x, region_y, region_w, region_h)) {
        return 1;
    }
    uint8_t *origin = dst + static_cast<ptrdiff_t>(dst_y) * dst_pitch + dst_x;
    Sample8 sample{src, src_w, src_h, src_pitch, origin, dst_pitch};
    return resample(sample, src_w, src_h, dst_w, dst_h, region_x, region_y, region_w, region_h, rotate != 0, sine,
                    cosine);
}

int resample_resize_rgb565(const uint16_t *rgb565, const uint8_t *index, const uint16_t *palette, uint32_t src_w,
                           uint32_t src_h, int32_t src_pitch, uint32_t dst_w, uint32_t dst_h, int32_t dst_pitch,
                           uint16_t *dst) {
    const void *src = rgb565 != nullptr ? static_cast<const void *>(rgb565) : index;
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch) || (rgb565 == nullptr && palette == nullptr)) {
        return 1;
    }
    if (rgb565 != nullptr) {
        return resample_565(rgb565, nullptr, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch, 0, 0, src_w, src_h,
                            0, 0, false, 0, 0, dst);
    }
    return resample_565(index, palette, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch, 0, 0, src_w, src_h, 0, 0,
                        false, 0, 0, dst);
}

int resample_resize_8bit(const uint8_t *src, uint32_t src_w, uint32_t src_h, int32_t src_pitch, uint32_t dst_w,
                         uint32_t dst_h, int32_t dst_pitch, uint8_t *dst) {
    if (refused(src, src_w, src_h, src_pitch, dst_w, dst_h, dst_pitch)) {
        return 1;
    }
    Sample8 sample{src, src_w, src_h, src_pitch, dst, dst_pitch};
    return resample(sample, src_w, src_h, dst_w, dst_h, 0, 0, src_w, src_h, false, 0, 0);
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
