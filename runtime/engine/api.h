/* Declaration helpers shared by every public header of the runtime. */
#ifndef RT_ENGINE_API_H
#define RT_ENGINE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RT_BEGIN_DECLS extern "C" {
#define RT_END_DECLS }
#else
#define RT_BEGIN_DECLS
#define RT_END_DECLS
#endif

/* Public functions are the only symbols the shared library exports; the
 * build compiles everything else with hidden visibility. */
#define RT_API __attribute__((visibility("default")))

/* A word that may carry an address: user values, callback contexts, handles
 * and the words passed through plug-in calls. 32 bits on the real platform. */
typedef uintptr_t rt_word;

#endif
