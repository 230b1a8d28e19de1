/* The wrapped kind: a ZIP archive inside a larger package behind a 20-byte
 * header that says where the archive lies.
 *
 * Header, little-endian, at offset 0 of the package:
 *    0  4 bytes  "DKRL"
 *    4  u32      header value: at least 8, otherwise unused
 *    8  u32      window offset: package position of the archive's first byte
 *   12  u32      reserved, not read
 *   16  u32      window length: the archive's length
 * The window must lie within the package. An ordinary ZIP reader runs on a
 * WindowStream over it, so the archive's own offsets count from the window's
 * start and nothing outside the window is ever examined. */
#ifndef RT_LOADING_WRAPPED_ZIP_H
#define RT_LOADING_WRAPPED_ZIP_H

#include "loading/package_reader.h"

RT_BEGIN_DECLS

#define WRAPPED_HEADER_SIZE 20u
#define WRAPPED_MIN_HEADER_VALUE 8u

/* Null without an allocator or memory, or when the header does not parse
 * or the inner ZIP reader cannot be made. */
RT_API PackageReader *wrapped_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
RT_API PackageReader *wrapped_open_stream(Allocator *allocator, Stream *stream);
/* Fills the window over parent from the header and leaves parent at the
 * window's start; 0 when the header is unusable. */
RT_API int wrapped_read_header(WindowStream *window, Stream *parent);
RT_API int wrapped_close(PackageReader *reader);

/* The ZIP operations of the same names on the inner reader. */
RT_API int wrapped_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int wrapped_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int wrapped_check(PackageReader *reader, const char *name);
RT_API int wrapped_check_all(PackageReader *reader);
RT_API int wrapped_entry_size(PackageReader *reader, const char *name, uint32_t *size);
RT_API int wrapped_entry_count(PackageReader *reader, uint32_t *count);
RT_API int wrapped_entry_name(PackageReader *reader, uint32_t index, const char **name);
RT_API int wrapped_entry_index(PackageReader *reader, const char *name, uint32_t *index);
RT_API int wrapped_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
RT_API int wrapped_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);

RT_END_DECLS

#endif
