// Fixed-point helpers of transformed drawing and image textures.
#include "graphics/transform.h"

int32_t fx_mul_q12(int32_t a, int32_t b) {
    // The product of the magnitudes, shifted, with the sign of the true
    // product: rounding toward zero for either sign. 64 bits hold any
    // product of two 32-bit magnitudes.
    uint64_t ma = a < 0 ? 0u - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t mb = b < 0 ? 0u - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t q = (ma * mb) >> 12;
    if ((a < 0) != (b < 0)) {
        q = 0u - q;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(q));
}

int32_t fx_mul_q12_nonneg(int32_t a, int32_t b) {
    return fx_mul_q12(a, b);
}

int32_t fx_sin(int32_t angle) {
    int32_t a = static_cast<int32_t>(static_cast<uint32_t>(angle) & 0xFFFu);
    int32_t quadrant = a >> 10;
    int32_t b = a * 4;  // 4096 = a quarter turn
    if (quadrant == 1 || quadrant == 2) {
        b = 8192 - b;
    } else if (quadrant == 3) {
        b = b - 16384;
    }
    // Now -4096 <= b <= 4096: an odd polynomial in b, evaluated in Q12.
    int32_t m = b < 0 ? -b : b;
    int32_t c = (m * m) >> 12;
    int32_t p = fx_mul_q12_nonneg(-18, c) + 326;
    p = fx_mul_q12_nonneg(p, c) - 2646;
    p = fx_mul_q12_nonneg(p, c) + 6434;
    return fx_mul_q12(p, b);
}

int32_t fx_cos(int32_t angle) {
    return fx_sin(static_cast<int32_t>(static_cast<uint32_t>(angle) + 1024u));
}

uint32_t next_pow2(uint32_t n) {
    if (n == 1) {
        return 2;
    }
    uint32_t v = n - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}

ImageRec *gfx_stub_create_image(PluginHead *, uint32_t, uint32_t, uint32_t, uint32_t, rt_status *status) {
    if (status != nullptr) {
        *status = STATUS_UNSUPPORTED;
    }
    return nullptr;
}
