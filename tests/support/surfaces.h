// Pixel buffers for drawing tests: images whose pixels sit inside a guard
// band of known values, so that a write outside the image, or a read that
// strays into the band, shows; and a seeded generator that gives the same
// numbers on every platform and pointer width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/image.h"

namespace testkit {

// splitmix64: small, fast, and the same sequence everywhere (unlike the
// standard distributions, whose results are the library's choice).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t u32() { return static_cast<uint32_t>(next() >> 32); }
    // 0 <= value < n (n > 0).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
    // lo <= value <= hi.
    int32_t range(int32_t lo, int32_t hi) {
        return static_cast<int32_t>(lo + static_cast<int64_t>(below(static_cast<uint32_t>(hi - lo + 1))));
    }
    // True with probability percent / 100.
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T, size_t N>
    T pick(const T (&values)[N]) {
        return values[below(N)];
    }

private:
    uint64_t state_;
};

// An image of width x height pixels of one format (PF_RGB565: 16-bit,
// anything else: 8-bit) inside a guard band of `guard` pixels on every side,
// with `slack` more unused pixels at the end of every row. Bottom-up images
// store their rows upwards: the pixel pointer addresses the top row and the
// pitch is negative. Every pixel, band included, starts with values from
// the given generator; the band's values are remembered. A test may change
// the image's format afterwards; the buffer keeps its element size.
class GuardedImage {
public:
    GuardedImage(uint32_t format, uint32_t width, uint32_t height, Rng &rng, uint32_t slack = 0, bool bottom_up = false,
                 uint32_t guard = 3);
    GuardedImage(const GuardedImage &other);
    GuardedImage &operator=(const GuardedImage &) = delete;

    // The image: format, size, pitch and pixels set; clip rectangle (0, 0,
    // width, height); flags 0.
    ImageRec &image() { return image_; }
    const ImageRec &image() const { return image_; }
    // The whole buffer, band included, as one image: for comparisons.
    ImageRec whole() const;

    uint32_t get(uint32_t col, uint32_t row) const;
    void set(uint32_t col, uint32_t row, uint32_t value);
    // True when no pixel of the band changed since construction.
    bool guard_intact() const;
    // The same pixels (band included) as another buffer of the same shape.
    bool same_buffer(const GuardedImage &other) const { return storage_ == other.storage_; }
    const std::vector<uint16_t> &storage() const { return storage_; }

private:
    size_t element_size() const { return element_size_; }
    uint8_t *element(size_t index);
    const uint8_t *element(size_t index) const;
    size_t index_of(uint32_t col, uint32_t row) const;  // in the buffer, band included
    bool in_window(size_t index) const;
    void point_pixels();

    uint32_t width_, height_, stride_, rows_, guard_;
    size_t element_size_;  // fixed at construction: a test may change the format afterwards
    bool bottom_up_;
    std::vector<uint16_t> storage_;  // 16-bit elements keep the 565 rows aligned
    std::vector<uint16_t> initial_;
    ImageRec image_{};
};

}  // namespace testkit
