/* Single entries of a package file or stream, read outside the content
 * load: an embedder's own files kept in the package.
 *
 * Names are passed with their length in bytes, 1 or more. Entry names of
 * content files (ending in ".krl" or ".bin", in any letter case) are
 * refused with STATUS_BAD_DATA before the package is touched. A
 * ResourceReader plug-in (type 11) must be set whichever path is taken.
 *
 * On success *data is a block from the allocator used (the given one, or
 * the instance's when null) that belongs to the caller, and *size its size.
 * On failure *data is null and *size 0. Statuses: STATUS_BAD_ARGUMENT for a
 * null handle, name or output, a name length below 1, or no allocator or
 * ResourceReader; STATUS_BAD_DATA for a refused name; the file read's status
 * (engine/engine_load.h); STATUS_NO_MEMORY, or STATUS_BAD_DATA for any
 * failure of the entry read, a missing entry and a CRC mismatch among them. */
#ifndef RT_ENGINE_ENGINE_ENTRIES_H
#define RT_ENGINE_ENGINE_ENTRIES_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* The entry from the package on the stream (stream non-null), or else from
 * the package file read whole through the ResourceReader; CRC-checked. */
RT_API rt_status engine_read_entry(EngineHandle handle, Allocator *allocator, Stream *stream, int32_t file_name_length,
                                   const char *file_name, const char *entry_name, int32_t entry_name_length,
                                   uint8_t **data, uint32_t *size);
/* From a package file: STATUS_BAD_ARGUMENT for a file name length below 1 or
 * a null file name. */
RT_API rt_status engine_read_entry_from_file(EngineHandle handle, Allocator *allocator, int32_t file_name_length,
                                             const char *file_name, const char *entry_name, int32_t entry_name_length,
                                             uint8_t **data, uint32_t *size);
/* From a package on a stream: STATUS_BAD_ARGUMENT for a null stream. */
RT_API rt_status engine_read_entry_from_stream(EngineHandle handle, Allocator *allocator, Stream *stream,
                                               const char *entry_name, int32_t entry_name_length, uint8_t **data,
                                               uint32_t *size);

RT_END_DECLS

#endif
