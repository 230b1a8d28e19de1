// What the package kinds share inside the runtime: making a reader, and the
// operations of the two kinds that only the dispatch reaches (kind 14 and
// the folder kind). Not part of the public API.
#ifndef RT_LOADING_PACKAGE_INTERNAL_H
#define RT_LOADING_PACKAGE_INTERNAL_H

#include "loading/package_reader.h"

namespace rt {

// A cleared reader of the given kind from one allocation. With bytes, its
// stream is the embedded MemoryStream over them; otherwise the caller's
// stream. Null without an allocator or memory.
PackageReader *package_reader_create(Allocator *allocator, int kind, const void *bytes, uint32_t length,
                                     Stream *stream);
// Gives the reader's own block back.
void package_reader_free(PackageReader *reader);
// The close of the kinds that hold nothing but the reader: PKG_BAD_HANDLE
// for null, else the block goes back and PKG_OK.
int package_reader_release(PackageReader *reader);

// The reader's stream as a Stream: the embedded MemoryStream is one.
inline Stream *as_stream(MemoryStream *m) {
    return reinterpret_cast<Stream *>(m);
}
inline Stream *as_stream(WindowStream *w) {
    return reinterpret_cast<Stream *>(w);
}

// Kind 14: recognised and refused. The opens make a reader whose error is
// PKG_UNSUPPORTED; every operation answers PKG_UNSUPPORTED; close releases.
PackageReader *unsupported_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
PackageReader *unsupported_open_stream(Allocator *allocator, Stream *stream);
int unsupported_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
int unsupported_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
int unsupported_check(PackageReader *reader, const char *name);
int unsupported_check_all(PackageReader *reader);
int unsupported_entry_size(PackageReader *reader, const char *name, uint32_t *size);
int unsupported_entry_count(PackageReader *reader, uint32_t *count);
int unsupported_entry_name(PackageReader *reader, uint32_t index, const char **name);
int unsupported_entry_index(PackageReader *reader, const char *name, uint32_t *index);
int unsupported_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
int unsupported_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
int unsupported_close(PackageReader *reader);

// The folder kind: entries are files in the folder that the package bytes
// name. Each operation opens and closes its own file.
PackageReader *folder_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
PackageReader *folder_open_stream(Allocator *allocator, Stream *stream);
int folder_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
int folder_check(PackageReader *reader, const char *name);
int folder_entry_size(PackageReader *reader, const char *name, uint32_t *size);
int folder_close(PackageReader *reader);

}  // namespace rt

#endif
