/* Raw-deflate decompression and CRC-32 checks over zlib.
 *
 * Input comes from memory or from a stream in 1024-byte chunks; output goes
 * into a buffer of exactly the expected size or is folded straight into a
 * CRC-32 through a 32-byte scratch. Every allocation, zlib's own included,
 * goes through the Allocator passed in and is given back within the call. */
#ifndef RT_LOADING_DEFLATE_H
#define RT_LOADING_DEFLATE_H

#include "engine/allocator.h"
#include "engine/api.h"
#include "loading/stream.h"

RT_BEGIN_DECLS

/* Results of the inflate operations; the ZIP reader maps them onto package
 * statuses. */
enum {
    INFLATE_OK = 0,
    INFLATE_FAILED = 1,     /* any other zlib result, e.g. no progress with the output full */
    INFLATE_BAD_DATA = 2,   /* corrupt data, or an output length other than the expected one */
    INFLATE_NO_MEMORY = 3,  /* zlib or the input chunk could not get memory */
    INFLATE_BAD_VERSION = 4 /* the linked zlib refused our version */
};

/* Compressed input is read from a stream in chunks of this size. */
#define INFLATE_CHUNK_SIZE 1024u
/* The CRC-only operations inflate through a scratch of this size. */
#define INFLATE_SCRATCH_SIZE 32u

RT_API uint32_t crc32_update(uint32_t crc, const void *data, uint32_t length);
RT_API uint32_t crc32_buffer(const void *data, uint32_t length);

/* zlib's allocation hooks; opaque is the Allocator. items x size is computed
 * without wrapping: a product that does not fit gets null. */
RT_API void *zlib_alloc(void *opaque, unsigned items, unsigned size);
RT_API void zlib_free(void *opaque, void *block);
/* 0 -> INFLATE_OK, -6 -> BAD_VERSION, -4 -> NO_MEMORY, -3 -> BAD_DATA,
 * anything else -> FAILED. */
RT_API int zlib_status(int result);

RT_API int inflate_buffer(Allocator *allocator, const void *input, uint32_t input_length, void *output,
                          uint32_t output_length);
RT_API int inflate_stream(Allocator *allocator, Stream *stream, uint32_t input_length, void *output,
                          uint32_t output_length);
RT_API int inflate_buffer_crc(Allocator *allocator, const void *input, uint32_t input_length, uint32_t expected_length,
                              uint32_t *crc);
RT_API int inflate_stream_crc(Allocator *allocator, Stream *stream, uint32_t input_length, uint32_t expected_length,
                              uint32_t *crc);

RT_END_DECLS

#endif
