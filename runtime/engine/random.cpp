#include "engine/random.h"

uint32_t lcg_random(uint32_t *seed) {
    if (seed == nullptr) {
        return 0;
    }
    // Unsigned arithmetic wraps modulo 2^32, as the generator requires.
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 16) & 0x7FFFu;
}
