/* A small pseudo-random generator: the linear congruential one of the C
 * standard's example rand(), so that content relying on its sequence plays
 * the same everywhere. */
#ifndef RT_ENGINE_RANDOM_H
#define RT_ENGINE_RANDOM_H

#include "engine/api.h"

RT_BEGIN_DECLS

/* seed := seed x 1103515245 + 12345 (mod 2^32); answers (seed >> 16) &
 * 0x7FFF, 0 to 32767. A seed of 1 gives 16838 first. A null seed answers 0. */
RT_API uint32_t lcg_random(uint32_t *seed);

RT_END_DECLS

#endif
