// What the package kinds share inside the runtime: making a reader, the
// table of a kind's operations, and the folder kind, which only the dispatch
// reaches. Not part of the public API.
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

// The operations of one package kind: its opens and close, then the
// entry operations in the order of the package API. A null entry slot is
// an operation the kind does not offer: the dispatch answers
// PKG_UNSUPPORTED, after the argument check (PKG_BAD_ARGUMENT for a null
// name or output pointer) when the kind checks its arguments. Kind 14
// checks none and answers PKG_UNSUPPORTED to everything but close.
struct PackageKindOps {
    int kind;
    bool checks_arguments;
    PackageReader *(*open_buffer)(Allocator *allocator, const void *bytes, uint32_t length);
    PackageReader *(*open_stream)(Allocator *allocator, Stream *stream);
    int (*close)(PackageReader *reader);
    int (*read)(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
    int (*read_unverified)(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
    int (*check)(PackageReader *reader, const char *name);
    int (*check_all)(PackageReader *reader);
    int (*entry_size)(PackageReader *reader, const char *name, uint32_t *size);
    int (*entry_count)(PackageReader *reader, uint32_t *count);
    int (*entry_name)(PackageReader *reader, uint32_t index, const char **name);
    int (*entry_index)(PackageReader *reader, const char *name, uint32_t *index);
    int (*read_index)(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
    int (*read_index_unverified)(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
};

// The folder kind: entries are files in the folder that the package bytes
// name. Each operation opens and closes its own file; reads are always
// unverified, and listing or indices are not offered.
PackageReader *folder_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
PackageReader *folder_open_stream(Allocator *allocator, Stream *stream);
int folder_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
int folder_check(PackageReader *reader, const char *name);
int folder_entry_size(PackageReader *reader, const char *name, uint32_t *size);

}  // namespace rt

#endif
