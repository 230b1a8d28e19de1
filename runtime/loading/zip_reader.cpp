// The ZIP kind: finding the end record, building the directory with its
// name hash table, and extracting or checking single entries.
//
// Every offset and size comes from the archive as an unsigned 32-bit value
// and is tested against stream_size in 64-bit arithmetic before anything is
// read or allocated from it.

#include "loading/zip_reader.h"

#include "engine/bytes.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/deflate.h"
#include "loading/name_hash.h"
#include "loading/package_internal.h"
#include "loading/stream_internal.h"

namespace {

// Record sizes and signatures of the format.
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint8_t kEndSignature[4] = {'P', 'K', 5, 6};
constexpr uint8_t kCentralSignature[4] = {'P', 'K', 1, 2};
constexpr uint8_t kLocalSignature[4] = {'P', 'K', 3, 4};

// The end record is searched for backwards in windows of this size, no
// further than a record with the longest comment (65535 bytes) can lie.
constexpr uint32_t kSearchWindow = 128;
constexpr int64_t kSearchReach = kEndRecordSize + 65535 + 1;

// Seeks take a 32-bit signed position: beyond this the archive cannot be
// addressed, so larger streams are refused rather than read wrongly.
constexpr uint32_t kLargestStream = 0x7FFFFFFFu;

// Raw deflate turns one compressed byte into at most 1032 output bytes; an
// entry that declares more cannot be real, and its buffer is never made.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Extraction cache size classes: the input chunk, zlib's window, and the
// rest (zlib's inflate state).
constexpr size_t kCacheChunkRequest = 1024;
constexpr size_t kCacheLargeFrom = 0x4000;

bool signature_is(const uint8_t *p, const uint8_t (&signature)[4]) {
    return mem_compare(p, signature, 4) == 0;
}

bool lies_within(uint64_t start, uint64_t length, uint32_t size) {
    return start + length <= size;
}

// Positions the stream at `position` (within the stream, so below 2^31) and
// reads n bytes; the buffer is cleared first so that a stream that fails to
// deliver leaves zeros, never stale bytes.
void read_at(Stream *stream, uint32_t position, uint8_t *buffer, uint32_t n) {
    mem_fill(buffer, 0, n);
    stream_seek(stream, static_cast<int32_t>(position), STREAM_FROM_BEGIN);
    stream_read(stream, buffer, n);
}

bool is_zip(const PackageReader *reader) {
    return reader != nullptr && reader->kind == PACKAGE_KIND_ZIP;
}

// ---- the extraction cache allocator ----

// Built on the stack of every extraction. Each size class keeps one block
// in the reader, reused by the next extraction; its free only marks the
// block idle. A request while its class's block is busy, which the linked
// zlib never makes, is served plainly and freed plainly, so no block is
// ever handed out twice at once; a class block too small for a request is
// replaced.
struct ZipCacheAllocator {
    Allocator base;
    PackageReader *reader;
    bool busy[3];
};

void **cache_block(PackageReader *r, int c) {
    return c == 0 ? &r->cache_chunk : c == 1 ? &r->cache_large : &r->cache_small;
}

size_t *cache_size(PackageReader *r, int c) {
    return c == 0 ? &r->cache_chunk_size : c == 1 ? &r->cache_large_size : &r->cache_small_size;
}

void *zip_cache_alloc(Allocator *self, size_t size) {
    ZipCacheAllocator *cache = reinterpret_cast<ZipCacheAllocator *>(self);
    PackageReader *r = cache->reader;
    int c = size == kCacheChunkRequest ? 0 : size >= kCacheLargeFrom ? 1 : 2;
    if (cache->busy[c]) {
        return rt::heap_alloc(r->allocator, size);
    }
    void **block = cache_block(r, c);
    size_t *held = cache_size(r, c);
    if (*block != nullptr && *held < size) {
        rt::heap_free(r->allocator, *block);
        *block = nullptr;
        *held = 0;
    }
    if (*block == nullptr) {
        *block = rt::heap_alloc(r->allocator, size);
        if (*block == nullptr) {
            return nullptr;
        }
        *held = size;
    }
    cache->busy[c] = true;
    return *block;
}

void zip_cache_free(Allocator *self, void *block) {
    ZipCacheAllocator *cache = reinterpret_cast<ZipCacheAllocator *>(self);
    if (block == nullptr) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        if (*cache_block(cache->reader, c) == block) {
            cache->busy[c] = false;
            return;
        }
    }
    rt::heap_free(cache->reader->allocator, block);
}

constexpr AllocatorOps kCacheOps = {zip_cache_alloc, zip_cache_free};

// ---- the directory ----

int zip_find_eocd(Stream *stream, uint32_t *record) {
    const uint32_t size = stream_size(stream);
    int64_t w = size >= kSearchWindow ? int64_t{size} - kSearchWindow : 0;
    uint32_t m = static_cast<uint32_t>(int64_t{size} - w < kSearchWindow ? int64_t{size} - w : kSearchWindow);
    const int64_t lowest = int64_t{size} - kSearchReach;
    bool restarted = false;
    uint8_t window[kSearchWindow];
    for (;;) {
        if (w < lowest) {
            return PKG_BAD_FORMAT;
        }
        read_at(stream, static_cast<uint32_t>(w), window, m);
        bool restart = false;
        for (int64_t i = restarted ? 0 : int64_t{m} - 1; i >= 0; --i) {
            if (window[i] != 'P') {
                continue;
            }
            if (i + kEndRecordSize <= m) {
                // A record qualifies when the directory it describes ends
                // exactly where the record begins.
                uint32_t directory_end = rt::load_le32(window + i + 16) + rt::load_le32(window + i + 12);
                if (signature_is(window + i, kEndSignature) && directory_end == static_cast<uint32_t>(w + i)) {
                    *record = static_cast<uint32_t>(w + i);
                    return PKG_OK;
                }
            } else if (int64_t{size} - (w + i) >= kEndRecordSize) {
                // A 'P' too close to the window's end to judge: look again
                // with the window starting at it.
                w += i;
                m = static_cast<uint32_t>(int64_t{size} - w < kSearchWindow ? int64_t{size} - w : kSearchWindow);
                restart = true;
                break;
            }
        }
        if (restart) {
            restarted = true;
            continue;
        }
        restarted = false;
        if (w == 0) {
            return PKG_BAD_FORMAT;
        }
        if (w >= kSearchWindow) {
            w -= kSearchWindow;
            m = kSearchWindow;
        } else {
            m = static_cast<uint32_t>(w);
            w = 0;
        }
    }
}

// The slot array follows the record in its allocation, aligned for pointers.
constexpr size_t kSlotsAt =
    (sizeof(ZipDirectory) + alignof(ZipEntry *) - 1) / alignof(ZipEntry *) * alignof(ZipEntry *);

int zip_read_eocd(Allocator *allocator, Stream *stream, uint32_t record, ZipDirectory **out) {
    uint8_t r[kEndRecordSize];
    read_at(stream, record, r, kEndRecordSize);
    uint16_t disk = rt::load_le16(r + 4);
    uint16_t directory_disk = rt::load_le16(r + 6);
    uint16_t entries_here = rt::load_le16(r + 8);
    uint16_t entry_count = rt::load_le16(r + 10);
    if (disk != 0 || directory_disk != 0 || entries_here != entry_count || entry_count > ZIP_MAX_ENTRIES) {
        return PKG_BAD_FORMAT;
    }
    uint32_t slot_count = entry_count != 0 ? 2u * entry_count - 1 : 0;
    ZipDirectory *d =
        static_cast<ZipDirectory *>(rt::heap_alloc(allocator, kSlotsAt + size_t{slot_count} * sizeof(ZipEntry *)));
    if (d == nullptr) {
        return PKG_NO_MEMORY;
    }
    mem_fill(d, 0, kSlotsAt + size_t{slot_count} * sizeof(ZipEntry *));
    d->disk = disk;
    d->directory_disk = directory_disk;
    d->entries_here = entries_here;
    d->entry_count = entry_count;
    d->directory_size = rt::load_le32(r + 12);
    d->directory_offset = rt::load_le32(r + 16);
    d->comment_length = rt::load_le16(r + 20);
    d->slots = slot_count != 0 ? reinterpret_cast<ZipEntry **>(reinterpret_cast<uint8_t *>(d) + kSlotsAt) : nullptr;
    d->slot_count = slot_count;
    *out = d;
    return PKG_OK;
}

// Reads the central header at `at` and answers where the next one begins;
// the whole header with its variable fields must lie within the stream.
int read_central_header(Stream *stream, uint32_t size, uint64_t at, uint8_t (&h)[kCentralHeaderSize], uint64_t *next) {
    if (!lies_within(at, kCentralHeaderSize, size)) {
        return PKG_BAD_FORMAT;
    }
    read_at(stream, static_cast<uint32_t>(at), h, kCentralHeaderSize);
    if (!signature_is(h, kCentralSignature)) {
        return PKG_BAD_FORMAT;
    }
    *next = at + kCentralHeaderSize + rt::load_le16(h + 28) + rt::load_le16(h + 30) + rt::load_le16(h + 32);
    return *next <= size ? PKG_OK : PKG_BAD_FORMAT;
}

void zip_hash_insert(ZipEntry *entry, ZipDirectory *directory) {
    if (directory->slots == nullptr) {
        return;
    }
    entry->hash = name_hash(entry->name);
    uint32_t s = entry->hash % directory->slot_count;
    for (uint32_t k = 0; k < directory->slot_count; ++k) {
        uint32_t slot = s + k < directory->slot_count ? s + k : s + k - directory->slot_count;
        if (directory->slots[slot] == nullptr) {
            directory->slots[slot] = entry;
            return;
        }
    }
}

int zip_read_directory(Allocator *allocator, Stream *stream, ZipDirectory *directory, ZipEntry **out) {
    const uint32_t size = stream_size(stream);
    const uint32_t n = directory->entry_count;
    uint8_t h[kCentralHeaderSize];

    // Pass 1: check every header and total the names.
    uint64_t names = 0;
    uint64_t at = directory->directory_offset;
    for (uint32_t k = 0; k < n; ++k) {
        uint64_t next = 0;
        int status = read_central_header(stream, size, at, h, &next);
        if (status != PKG_OK) {
            return status;
        }
        names += uint64_t{rt::load_le16(h + 28)} + 1;
        at = next;
    }

    uint64_t bytes = uint64_t{n} * sizeof(ZipEntry) + names;
    ZipEntry *entries = static_cast<ZipEntry *>(bytes <= SIZE_MAX ? rt::heap_alloc(allocator, size_t(bytes)) : nullptr);
    if (entries == nullptr) {
        return PKG_NO_MEMORY;
    }
    char *name = reinterpret_cast<char *>(entries + n);
    uint64_t names_left = names;

    // Pass 2: fill the entries. Every header is checked again and every name
    // copy is bounded by what pass 1 counted, should the stream have changed.
    at = directory->directory_offset;
    for (uint32_t k = 0; k < n; ++k) {
        uint64_t next = 0;
        int status = read_central_header(stream, size, at, h, &next);
        uint16_t name_length = rt::load_le16(h + 28);
        if (status == PKG_OK && uint64_t{name_length} + 1 > names_left) {
            status = PKG_BAD_FORMAT;
        }
        if (status != PKG_OK) {
            rt::heap_free(allocator, entries);
            return status;
        }
        ZipEntry *e = &entries[k];
        e->made_by = rt::load_le16(h + 4);
        e->needed = rt::load_le16(h + 6);
        e->flags = rt::load_le16(h + 8);
        e->method = rt::load_le16(h + 10);
        e->mod_time = rt::load_le16(h + 12);
        e->mod_date = rt::load_le16(h + 14);
        e->crc = rt::load_le32(h + 16);
        e->compressed_size = rt::load_le32(h + 20);
        e->uncompressed_size = rt::load_le32(h + 24);
        e->internal_attributes = rt::load_le16(h + 36);
        e->index = k;
        e->local_offset = rt::load_le32(h + 42);
        // The name follows the header: the stream is positioned there.
        mem_fill(name, 0, name_length);
        stream_read(stream, name, name_length);
        name[name_length] = '\0';
        e->name = name;
        e->hash = 0;
        name += name_length + 1;
        names_left -= uint64_t{name_length} + 1;
        zip_hash_insert(e, directory);
        at = next;
    }
    *out = entries;
    return PKG_OK;
}

int zip_load_directory(PackageReader *reader) {
    int status = PKG_OK;
    ZipDirectory *directory = nullptr;
    ZipEntry *entries = nullptr;
    uint32_t record = 0;
    if (reader->stream == nullptr) {
        status = PKG_BAD_ARGUMENT;
    } else if (stream_size(reader->stream) > kLargestStream) {
        status = PKG_BAD_FORMAT;
    } else {
        status = zip_find_eocd(reader->stream, &record);
        if (status == PKG_OK) {
            status = zip_read_eocd(reader->allocator, reader->stream, record, &directory);
        }
        if (status == PKG_OK) {
            status = zip_read_directory(reader->allocator, reader->stream, directory, &entries);
        }
    }
    if (status != PKG_OK) {
        rt::heap_free(reader->allocator, directory);
        reader->error = status;
        return status;
    }
    reader->directory = directory;
    reader->entries = entries;
    reader->flags |= PKG_DIRECTORY_LOADED;
    return PKG_OK;
}

ZipEntry *zip_lookup(ZipEntry *entries, ZipDirectory *directory, const char *name) {
    (void)entries;
    if (directory->slots == nullptr) {
        return nullptr;
    }
    uint32_t h = name_hash(name);
    uint32_t s = h % directory->slot_count;
    for (uint32_t k = 0; k < directory->slot_count; ++k) {
        uint32_t slot = s + k < directory->slot_count ? s + k : s + k - directory->slot_count;
        ZipEntry *e = directory->slots[slot];
        if (e != nullptr && e->hash == h && str_compare(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

// The common prologue of the entry operations, after the argument checks.
int ensure_directory(PackageReader *reader) {
    if (reader->error != PKG_OK) {
        return reader->error;
    }
    if ((reader->flags & PKG_DIRECTORY_LOADED) == 0) {
        return zip_load_directory(reader);
    }
    return PKG_OK;
}

// Steps shared by extraction and checks: refuse what cannot be read, find
// the data through the local header, and leave the stream at it. L is the
// number of bytes the entry occupies there, from `at`.
int zip_locate_data(Stream *stream, const ZipEntry *entry, uint32_t *length, uint32_t *at) {
    if ((entry->flags & kFlagEncrypted) != 0) {
        return PKG_UNSUPPORTED;
    }
    const uint32_t l = entry->method != kMethodStored ? entry->compressed_size : entry->uncompressed_size;
    const uint32_t size = stream_size(stream);
    if (!lies_within(entry->local_offset, kLocalHeaderSize, size)) {
        return PKG_BAD_FORMAT;
    }
    uint8_t h[kLocalHeaderSize];
    read_at(stream, entry->local_offset, h, kLocalHeaderSize);
    if (!signature_is(h, kLocalSignature)) {
        return PKG_BAD_FORMAT;
    }
    uint64_t data = uint64_t{entry->local_offset} + kLocalHeaderSize + rt::load_le16(h + 26) + rt::load_le16(h + 28);
    if (!lies_within(data, l, size)) {
        return PKG_BAD_FORMAT;
    }
    // Sizes that no real entry can have are refused before any buffer is
    // sized from them.
    if (entry->method == kMethodStored && entry->compressed_size != entry->uncompressed_size) {
        return PKG_BAD_FORMAT;
    }
    if (entry->method == kMethodDeflated &&
        entry->uncompressed_size > kMaxDeflateRatio * entry->compressed_size + kDeflateSlack) {
        return PKG_BAD_FORMAT;
    }
    stream_seek(stream, static_cast<int32_t>(data), STREAM_FROM_BEGIN);
    *length = l;
    *at = static_cast<uint32_t>(data);
    return PKG_OK;
}

int inflate_to_package_status(int glue) {
    return glue == INFLATE_OK ? PKG_OK : glue == INFLATE_NO_MEMORY ? PKG_NO_MEMORY : PKG_BAD_FORMAT;
}

int zip_extract(Allocator *allocator, Allocator *cache, Stream *stream, const ZipEntry *entry, uint8_t **data,
                uint32_t *length, bool verify) {
    uint32_t l = 0, at = 0;
    int status = zip_locate_data(stream, entry, &l, &at);
    if (status != PKG_OK) {
        return status;
    }
    if (entry->method != kMethodDeflated && entry->method != kMethodStored) {
        return PKG_UNSUPPORTED;
    }
    const uint32_t out_length = entry->method == kMethodDeflated ? entry->uncompressed_size : l;
    uint8_t *buffer = static_cast<uint8_t *>(rt::heap_alloc(allocator, out_length));
    if (buffer == nullptr) {
        return PKG_NO_MEMORY;
    }
    if (entry->method == kMethodDeflated) {
        // A package in memory is inflated in place, in one pass: through
        // 1024-byte chunks zlib would also copy all its output into its
        // window, chunk by chunk. Statuses are the same either way.
        const uint8_t *in = rt::stream_bytes(stream, at, entry->compressed_size);
        int glue = in != nullptr ? inflate_buffer(cache, in, entry->compressed_size, buffer, out_length)
                                 : inflate_stream(cache, stream, entry->compressed_size, buffer, out_length);
        status = inflate_to_package_status(glue);
    } else {
        stream_read(stream, buffer, l);
    }
    if (status == PKG_OK && verify && crc32_buffer(buffer, out_length) != entry->crc) {
        status = PKG_CRC_MISMATCH;
    }
    if (status != PKG_OK) {
        rt::heap_free(allocator, buffer);
        return status;
    }
    *data = buffer;
    *length = out_length;
    return PKG_OK;
}

// Stored entries are checked through a chunk this small so that a check
// never holds the entry.
constexpr uint32_t kCheckChunk = 30;

int zip_verify_entry(Allocator *allocator, Stream *stream, const ZipEntry *entry) {
    uint32_t l = 0, at = 0;
    int status = zip_locate_data(stream, entry, &l, &at);
    if (status != PKG_OK) {
        return status;
    }
    uint32_t crc = 0;
    if (entry->method == kMethodDeflated) {
        status = inflate_to_package_status(
            inflate_stream_crc(allocator, stream, entry->compressed_size, entry->uncompressed_size, &crc));
        if (status != PKG_OK) {
            return status;
        }
    } else if (entry->method == kMethodStored) {
        uint8_t chunk[kCheckChunk];
        for (uint32_t done = 0; done < l;) {
            uint32_t n = l - done < kCheckChunk ? l - done : kCheckChunk;
            stream_read(stream, chunk, n);
            // The central directory always follows the data, so a chunk
            // that ends the stream means the entry did not fit.
            if (stream_at_end(stream)) {
                return PKG_BAD_FORMAT;
            }
            crc = crc32_update(crc, chunk, n);
            done += n;
        }
    } else {
        return PKG_UNSUPPORTED;
    }
    return crc == entry->crc ? PKG_OK : PKG_CRC_MISMATCH;
}

int zip_read_entry(PackageReader *reader, const ZipEntry *entry, uint8_t **data, uint32_t *length, bool verify) {
    ZipCacheAllocator cache = {{&kCacheOps}, reader, {false, false, false}};
    return zip_extract(reader->allocator, &cache.base, reader->stream, entry, data, length, verify);
}

int zip_read_named(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length, bool verify) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    if (name == nullptr || data == nullptr || length == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = ensure_directory(reader);
    if (status != PKG_OK) {
        return status;
    }
    ZipEntry *entry = zip_lookup(reader->entries, reader->directory, name);
    return entry != nullptr ? zip_read_entry(reader, entry, data, length, verify) : PKG_NOT_FOUND;
}

int zip_read_indexed(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length, bool verify) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    if (data == nullptr || length == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = ensure_directory(reader);
    if (status != PKG_OK) {
        return status;
    }
    if (index >= reader->directory->entry_count) {
        return PKG_NOT_FOUND;
    }
    return zip_read_entry(reader, &reader->entries[index], data, length, verify);
}

// Argument checks, the directory, and the named entry.
int find_named(PackageReader *reader, const char *name, bool outputs_given, ZipEntry **entry) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    if (name == nullptr || !outputs_given) {
        return PKG_BAD_ARGUMENT;
    }
    int status = ensure_directory(reader);
    if (status != PKG_OK) {
        return status;
    }
    *entry = zip_lookup(reader->entries, reader->directory, name);
    return *entry != nullptr ? PKG_OK : PKG_NOT_FOUND;
}

}  // namespace

uint32_t name_hash(const char *name) {
    if (name == nullptr) {
        return 0;
    }
    return rt::name_hash_bytes(reinterpret_cast<const uint8_t *>(name), str_length(name));
}

PackageReader *zip_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return rt::package_reader_create(allocator, PACKAGE_KIND_ZIP, bytes != nullptr ? bytes : "", bytes ? length : 0,
                                     nullptr);
}

PackageReader *zip_open_stream(Allocator *allocator, Stream *stream) {
    if (stream == nullptr) {
        return nullptr;
    }
    return rt::package_reader_create(allocator, PACKAGE_KIND_ZIP, nullptr, 0, stream);
}

int zip_close(PackageReader *reader) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    Allocator *a = reader->allocator;
    rt::heap_free(a, reader->directory);
    rt::heap_free(a, reader->entries);
    rt::heap_free(a, reader->cache_chunk);
    rt::heap_free(a, reader->cache_large);
    rt::heap_free(a, reader->cache_small);
    rt::package_reader_free(reader);
    return PKG_OK;
}

int zip_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return zip_read_named(reader, name, data, length, true);
}

int zip_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return zip_read_named(reader, name, data, length, false);
}

int zip_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return zip_read_indexed(reader, index, data, length, true);
}

int zip_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return zip_read_indexed(reader, index, data, length, false);
}

int zip_check(PackageReader *reader, const char *name) {
    ZipEntry *entry = nullptr;
    int status = find_named(reader, name, true, &entry);
    return status == PKG_OK ? zip_verify_entry(reader->allocator, reader->stream, entry) : status;
}

int zip_check_all(PackageReader *reader) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    int status = ensure_directory(reader);
    for (uint32_t k = 0; status == PKG_OK && k < reader->directory->entry_count; ++k) {
        status = zip_verify_entry(reader->allocator, reader->stream, &reader->entries[k]);
    }
    return status;
}

int zip_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    ZipEntry *entry = nullptr;
    int status = find_named(reader, name, size != nullptr, &entry);
    if (status == PKG_OK) {
        *size = entry->uncompressed_size;
    }
    return status;
}

int zip_entry_count(PackageReader *reader, uint32_t *count) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    if (count == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = ensure_directory(reader);
    if (status == PKG_OK) {
        *count = reader->directory->entry_count;
    }
    return status;
}

int zip_entry_name(PackageReader *reader, uint32_t index, const char **name) {
    if (!is_zip(reader)) {
        return PKG_BAD_HANDLE;
    }
    if (name == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = ensure_directory(reader);
    if (status != PKG_OK) {
        return status;
    }
    if (index >= reader->directory->entry_count) {
        return PKG_NOT_FOUND;
    }
    *name = reader->entries[index].name;
    return PKG_OK;
}

int zip_entry_index(PackageReader *reader, const char *name, uint32_t *index) {
    ZipEntry *entry = nullptr;
    int status = find_named(reader, name, index != nullptr, &entry);
    if (status == PKG_OK) {
        *index = entry->index;
    }
    return status;
}

int zip_read_once(Allocator *allocator, const void *bytes, uint32_t length, const char *name, uint8_t **data,
                  uint32_t *out_length) {
    if (!rt::heap_usable(allocator)) {
        return PKG_NO_ALLOCATOR;
    }
    if (bytes == nullptr || length == 0 || name == nullptr || data == nullptr || out_length == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    PackageReader *reader = zip_open_buffer(allocator, bytes, length);
    if (reader == nullptr) {
        return PKG_NO_MEMORY;
    }
    int status = zip_read(reader, name, data, out_length);
    zip_close(reader);
    return status;
}
