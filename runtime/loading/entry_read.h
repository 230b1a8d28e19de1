/* Reading one entry of a package outside a content load.
 *
 * The name is name_length bytes long, or NUL-terminated for a length of -1
 * (any other negative length: STATUS_BAD_ARGUMENT). On success *data is a
 * block from the allocator holding the whole entry, which the caller frees,
 * and *data_length its size; on failure *data is null and *data_length 0.
 *
 * Statuses: STATUS_BAD_ARGUMENT for a null allocator, bytes, stream, name or
 * output; STATUS_MISSING for an empty buffer; STATUS_NO_MEMORY when the
 * name copy or the reader cannot be made, or the read runs out of memory;
 * STATUS_NOT_FOUND for a missing entry; STATUS_BAD_DATA for any other
 * package failure, a CRC mismatch among them. */
#ifndef RT_LOADING_ENTRY_READ_H
#define RT_LOADING_ENTRY_READ_H

#include "engine/status.h"
#include "loading/package_reader.h"

RT_BEGIN_DECLS

RT_API rt_status package_read_entry_from_buffer(Allocator *allocator, const void *bytes, uint32_t length,
                                                const char *name, int32_t name_length, uint32_t unverified,
                                                uint8_t **data, uint32_t *data_length);
RT_API rt_status package_read_entry_from_buffer_verified(Allocator *allocator, const void *bytes, uint32_t length,
                                                         const char *name, int32_t name_length, uint8_t **data,
                                                         uint32_t *data_length);
RT_API rt_status package_read_entry_from_buffer_unverified(Allocator *allocator, const void *bytes, uint32_t length,
                                                           const char *name, int32_t name_length, uint8_t **data,
                                                           uint32_t *data_length);
/* The same over a caller's stream, read during the call only. */
RT_API rt_status package_read_entry_from_stream(Allocator *allocator, Stream *stream, const char *name,
                                                int32_t name_length, uint32_t unverified, uint8_t **data,
                                                uint32_t *data_length);
RT_API rt_status package_read_entry_from_stream_verified(Allocator *allocator, Stream *stream, const char *name,
                                                         int32_t name_length, uint8_t **data, uint32_t *data_length);
RT_API rt_status package_read_entry_from_stream_unverified(Allocator *allocator, Stream *stream, const char *name,
                                                           int32_t name_length, uint8_t **data, uint32_t *data_length);

RT_END_DECLS

#endif
