/*
 * Copies, fills and compares raw bytes and NUL-terminated strings with plain loops, and keeps no
 * state between calls. Larger copies between aligned addresses, and fills once they reach an
 * aligned address, move whole words and finish the remainder byte by byte. The comparisons stop at
 * the first differing pair and let one helper turn it into the sign of the answer. Appending is a
 * length scan followed by a string copy.
 */
#include "engine/memory.h"

#include <string.h>

namespace {

// Word moves go through memcpy of four bytes, which the compiler turns into
// one load or store: a cast to uint32_t * would break the aliasing rules on
// byte buffers of other types.
inline uint32_t load_word(const unsigned char *p) {
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

inline void store_word(unsigned char *p, uint32_t w) {
    memcpy(p, &w, sizeof w);
}

inline int order(unsigned char a, unsigned char b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

void *mem_copy_unaligned(void *dst, const void *src, size_t count) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    for (size_t i = 0; i < count; ++i) {
        d[i] = s[i];
    }
    return dst;
}

void *mem_copy(void *dst, const void *src, size_t count) {
    // ORing the addresses tests both at once: a low bit set in either one survives. Below 16 bytes
    // there is not even one full block, so the byte loop does the work.
    if (((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 3u) != 0 || count < 16) {
        return mem_copy_unaligned(dst, src, count);
    }
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    for (size_t blocks = count >> 4; blocks != 0; --blocks) {
        uint32_t w0 = load_word(s);
        uint32_t w1 = load_word(s + 4);
        uint32_t w2 = load_word(s + 8);
        uint32_t w3 = load_word(s + 12);
        store_word(d, w0);
        store_word(d + 4, w1);
        store_word(d + 8, w2);
        store_word(d + 12, w3);
        d += 16;
        s += 16;
    }
    // What the blocks left is under 16 bytes, so at most three words and three bytes follow. For
    // count 47: two blocks (32), (47 >> 2) & 3 = 3 words (12) and 3 bytes.
    for (size_t words = (count >> 2) & 3u; words != 0; --words) {
        store_word(d, load_word(s));
        d += 4;
        s += 4;
    }
    for (size_t tail = count & 3u; tail != 0; --tail) {
        *d++ = *s++;
    }
    return dst;
}

void *mem_fill(void *dst, uint8_t value, size_t count) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    // At most three bytes are written before d is aligned. The count test comes before each write,
    // so a short fill that ends before the boundary stays within its range.
    while ((reinterpret_cast<uintptr_t>(d) & 3u) != 0) {
        if (count == 0) {
            return dst;
        }
        *d++ = value;
        --count;
    }
    // The multiplication repeats the byte in all four positions: 0xAB becomes 0xABABABAB, which
    // reads the same in either byte order.
    const uint32_t word = value * 0x01010101u;
    for (size_t blocks = count >> 5; blocks != 0; --blocks) {
        for (int k = 0; k < 8; ++k) {
            store_word(d + 4 * k, word);
        }
        d += 32;
    }
    for (size_t words = (count >> 2) & 7u; words != 0; --words) {
        store_word(d, word);
        d += 4;
    }
    for (size_t tail = count & 3u; tail != 0; --tail) {
        *d++ = value;
    }
    return dst;
}

int mem_compare(const void *a, const void *b, size_t count) {
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) {
            return order(x[i], y[i]);
        }
    }
    return 0;
}

size_t str_length(const char *s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

int str_compare(const char *a, const char *b) {
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    // Testing only x for NUL is enough: if y ends first, the bytes differ and the loop stops there
    // too.
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    // A string that ended first has a NUL here, the smallest byte there is.
    return order(*x, *y);
}

int str_compare_n(const char *a, const char *b, size_t count) {
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    for (; count != 0; --count, ++x, ++y) {
        // Equal NULs must stop the loop as well, or it would read past both strings. "ab" against
        // "abc" answers 0 for count 2 and -1 for count 3.
        if (*x == 0 || *x != *y) {
            return order(*x, *y);
        }
    }
    return 0;
}

char *str_copy(char *dst, const char *src) {
    // The test runs after the store, so the NUL itself is copied, even for an empty src. The
    // caller must provide room for it.
    size_t i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++] != '\0');
    return dst;
}

char *str_append(char *dst, const char *src) {
    str_copy(dst + str_length(dst), src);
    return dst;
}
