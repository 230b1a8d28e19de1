/* The runtime's own memory and string routines.
 *
 * Bytes are unsigned values 0..255. None of the routines checks its pointers
 * for null, and ranges passed to the copies must not overlap. Comparisons
 * answer -1, 0 or 1. */
#ifndef RT_ENGINE_MEMORY_H
#define RT_ENGINE_MEMORY_H

#include "engine/api.h"

RT_BEGIN_DECLS

/* Copies count bytes forwards, a 32-bit word at a time when both addresses
 * are 4-aligned; returns dst. */
RT_API void *mem_copy(void *dst, const void *src, size_t count);
/* Copies count bytes one at a time, forwards; returns dst. */
RT_API void *mem_copy_unaligned(void *dst, const void *src, size_t count);
/* Sets count bytes to value; returns dst. */
RT_API void *mem_fill(void *dst, uint8_t value, size_t count);
/* Compares exactly count bytes; count 0 answers 0. */
RT_API int mem_compare(const void *a, const void *b, size_t count);

/* Number of bytes before the NUL. */
RT_API size_t str_length(const char *s);
/* A string that ends first is the smaller. */
RT_API int str_compare(const char *a, const char *b);
/* As str_compare, but compares at most count bytes. */
RT_API int str_compare_n(const char *a, const char *b, size_t count);
/* Copies src with its NUL; returns dst. */
RT_API char *str_copy(char *dst, const char *src);
/* Copies src with its NUL over the NUL of dst; returns dst. */
RT_API char *str_append(char *dst, const char *src);

RT_END_DECLS

#endif
