/* Content packages: a set of named entries read through one reader.
 *
 * The kind is recognised from the package's first bytes and every operation
 * dispatches on it: ZIP archives (zip_reader.h), ZIP archives behind a
 * 20-byte "DKRL" header (wrapped_zip.h), folders of files, and kind 14,
 * which is recognised and refused. Package statuses are their own small
 * numbers, apart from the runtime's status bits; each caller maps them. */
#ifndef RT_LOADING_PACKAGE_READER_H
#define RT_LOADING_PACKAGE_READER_H

#include "engine/allocator.h"
#include "engine/api.h"
#include "loading/stream.h"

RT_BEGIN_DECLS

enum {
    PACKAGE_KIND_ZIP = 13,         /* 'P', or anything not matched below */
    PACKAGE_KIND_UNSUPPORTED = 14, /* byte 0x84: every operation answers PKG_UNSUPPORTED */
    PACKAGE_KIND_WRAPPED = 114,    /* the first three bytes of "DKRL" */
    PACKAGE_KIND_FOLDER = 999      /* 'D', followed by the folder path in UTF-8 */
};

/* Results of every package operation. Never renumbered. */
enum {
    PKG_OK = 0,
    PKG_NO_ALLOCATOR = 1, /* zip_read_once without an Allocator */
    PKG_BAD_ARGUMENT = 2, /* null name, output pointer or stream */
    PKG_BAD_FORMAT = 3,   /* malformed archive, corrupt compressed data */
    PKG_NO_MEMORY = 5,
    PKG_NOT_FOUND = 6,   /* no such entry; file missing; folder path unusable */
    PKG_UNSUPPORTED = 7, /* encryption, a method other than 0 and 8, an operation the kind lacks */
    PKG_CRC_MISMATCH = 8,
    PKG_BAD_HANDLE = 11 /* null reader, or a kind other than the four */
};

/* PackageReader.flags */
#define PKG_DIRECTORY_LOADED 0x1u

typedef struct ZipEntry ZipEntry;
typedef struct ZipDirectory ZipDirectory;
typedef struct PackageReader PackageReader;

/* One allocation from the Allocator given to the open operation, streams
 * included; never copied (its streams point into it). */
struct PackageReader {
    int16_t kind;
    Allocator *allocator; /* serves the reader, its directory and every buffer it hands out */
    Stream *stream;       /* &memory, or the caller's stream (borrowed) */
    uint32_t flags;       /* PKG_DIRECTORY_LOADED */
    int error;            /* sticky package status; 0 when none */
    union {
        ZipEntry *entries;    /* ZIP: the entry block, names after the entries */
        PackageReader *inner; /* wrapped: the ZIP reader over the window */
    };
    union {
        ZipDirectory *directory; /* ZIP */
        WindowStream *window;    /* wrapped: &window_stream */
    };
    /* ZIP: one block per size class of the extraction cache allocator, kept
     * until zip_close, and each block's size. */
    void *cache_chunk;
    void *cache_large;
    void *cache_small;
    size_t cache_chunk_size;
    size_t cache_large_size;
    size_t cache_small_size;
    MemoryStream memory;        /* when opened over memory */
    WindowStream window_stream; /* wrapped kind */
};

/* Null for a null allocator, null bytes or length 0, no memory, or bytes
 * that begin like a wrapped package but whose header does not parse. The
 * bytes are borrowed until package_close. */
RT_API PackageReader *package_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
/* The same over a caller's stream (borrowed). Only a stream longer than 4
 * bytes is sniffed; a shorter one counts as starting with zeros (ZIP). */
RT_API PackageReader *package_open_stream(Allocator *allocator, Stream *stream);

/* Data handed out belongs to the caller, who releases it through the
 * reader's allocator. Names are NUL-terminated byte strings; indices are
 * 0-based positions in the package's directory. */
RT_API int package_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int package_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int package_check(PackageReader *reader, const char *name);
RT_API int package_check_all(PackageReader *reader);
RT_API int package_entry_size(PackageReader *reader, const char *name, uint32_t *size);
RT_API int package_entry_count(PackageReader *reader, uint32_t *count);
RT_API int package_entry_name(PackageReader *reader, uint32_t index, const char **name);
RT_API int package_entry_index(PackageReader *reader, const char *name, uint32_t *index);
RT_API int package_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
RT_API int package_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
RT_API int package_close(PackageReader *reader);

RT_END_DECLS

#endif
