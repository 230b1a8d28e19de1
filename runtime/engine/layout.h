/* Byte-layout checks for records shared with plug-ins and the host.
 *
 * The real platform is 32-bit, and records whose byte layout is fixed must
 * match it there to the byte. Each such record states its size and offsets
 * next to its declaration with these macros; they compile to checks only
 * when pointers are 32 bits wide and to nothing otherwise, since 64-bit
 * builds are naturally wider. */
#ifndef RT_ENGINE_LAYOUT_H
#define RT_ENGINE_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define RT_LAYOUT_CHECKED 1
#define RT_LAYOUT_SIZE(type, bytes) RT_STATIC_ASSERT(sizeof(type) == (bytes), #type " must be " #bytes " bytes")
#define RT_LAYOUT_OFFSET(type, field, bytes) \
    RT_STATIC_ASSERT(offsetof(type, field) == (bytes), #type "." #field " must be at byte " #bytes)
#else
#define RT_LAYOUT_CHECKED 0
#define RT_LAYOUT_SIZE(type, bytes) RT_STATIC_ASSERT(1, "")
#define RT_LAYOUT_OFFSET(type, field, bytes) RT_STATIC_ASSERT(1, "")
#endif

#endif
