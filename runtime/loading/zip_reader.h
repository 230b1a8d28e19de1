/* The ZIP kind of PackageReader.
 *
 * A subset of the published ZIP format: one disk, at most 8191 entries,
 * 32-bit sizes and offsets (no ZIP64), no encryption, methods 0 (stored) and
 * 8 (deflated). Sizes, CRC and method come from the central directory; the
 * local header only locates the data, so entries written with a data
 * descriptor read correctly. The directory is built once, on the first
 * operation that needs it; a failed build is the reader's status for good. */
#ifndef RT_LOADING_ZIP_READER_H
#define RT_LOADING_ZIP_READER_H

#include "loading/package_reader.h"

RT_BEGIN_DECLS

/* Most entries an archive may hold. */
#define ZIP_MAX_ENTRIES 8191u

/* Built from the end-of-central-directory record; one allocation with its
 * hash slots. */
struct ZipDirectory {
    uint16_t disk;           /* always 0 */
    uint16_t directory_disk; /* always 0 */
    uint16_t entries_here;
    uint16_t entry_count; /* n */
    uint32_t directory_size;
    uint32_t directory_offset;
    uint16_t comment_length;
    ZipEntry **slots; /* 2n - 1 slots inside this allocation; null when n = 0 */
    uint32_t slot_count;
};

/* One central directory header; the n entries lie in one block followed by
 * all names. */
struct ZipEntry {
    uint16_t made_by;
    uint16_t needed;
    uint16_t flags; /* general purpose bits; bit 0: encrypted */
    uint16_t method;
    uint16_t mod_time;
    uint16_t mod_date;
    uint32_t crc;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t internal_attributes;
    uint32_t index;        /* 0-based position in the central directory */
    uint32_t local_offset; /* of the local header */
    const char *name;      /* NUL-terminated copy; a NUL inside the stored name ends it */
    uint32_t hash;         /* name_hash (name) */
};

/* Open over memory (borrowed) or a stream (borrowed); they read nothing. */
RT_API PackageReader *zip_open_buffer(Allocator *allocator, const void *bytes, uint32_t length);
RT_API PackageReader *zip_open_stream(Allocator *allocator, Stream *stream);
RT_API int zip_close(PackageReader *reader);

RT_API int zip_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int zip_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length);
RT_API int zip_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
RT_API int zip_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length);
RT_API int zip_check(PackageReader *reader, const char *name);
RT_API int zip_check_all(PackageReader *reader);
RT_API int zip_entry_size(PackageReader *reader, const char *name, uint32_t *size);
RT_API int zip_entry_count(PackageReader *reader, uint32_t *count);
/* The name stays valid until zip_close. */
RT_API int zip_entry_name(PackageReader *reader, uint32_t index, const char **name);
RT_API int zip_entry_index(PackageReader *reader, const char *name, uint32_t *index);

/* Opens a reader over the bytes, reads the named entry verified, closes.
 * PKG_NO_ALLOCATOR without an allocator; PKG_NO_MEMORY when the reader
 * cannot be made. */
RT_API int zip_read_once(Allocator *allocator, const void *bytes, uint32_t length, const char *name, uint8_t **data,
                         uint32_t *out_length);

/* h = h * 65599 + byte, over the name's bytes from the last to the first. */
RT_API uint32_t name_hash(const char *name);

RT_END_DECLS

#endif
