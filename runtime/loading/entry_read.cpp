/*
 * Reads one named entry out of a package held in memory or in a stream, in a single call that
 * keeps no reader afterwards. The exported functions pack their arguments into an EntryRead, check
 * it, and pass read_entry a lambda that opens the right kind of reader. read_entry then does the
 * shared work in order: clear the outputs, terminate the name, open, read, close, publish. The
 * verified and unverified variants only fix the flag that picks the read function.
 */
#include "loading/entry_read.h"

#include "engine/heap.h"
#include "engine/memory.h"

namespace {

// A named entry read from a reader made over the caller's bytes or stream.
struct EntryRead {
    Allocator *allocator;
    const char *name;
    int32_t name_length;
    uint32_t unverified;
    uint8_t **data;
    uint32_t *data_length;
};

// Several reader codes fold into one here: PKG_UNSUPPORTED and PKG_BAD_ARGUMENT, for example, both
// come out as STATUS_BAD_DATA.
rt_status map_entry_status(int status) {
    switch (status) {
        case PKG_OK:
            return STATUS_OK;
        case PKG_NO_MEMORY:
            return STATUS_NO_MEMORY;
        case PKG_NOT_FOUND:
            return STATUS_NOT_FOUND;
        default:
            return STATUS_BAD_DATA;
    }
}

// Must pass before read_entry runs, which writes through data and data_length at once. A name
// length of 0 is accepted and becomes an empty name.
bool arguments_usable(const EntryRead &r, const void *source) {
    return r.allocator != nullptr && source != nullptr && r.name != nullptr && r.data != nullptr &&
           r.data_length != nullptr && r.name_length >= -1;
}

// Opens the reader with open (after the name copy, which a length other
// than -1 needs), reads, closes, and frees the copy.
template <class Open>
rt_status read_entry(const EntryRead &r, Open open) {
    *r.data = nullptr;
    *r.data_length = 0;
    char *copy = nullptr;
    const char *name = r.name;
    if (r.name_length != -1) {
        const auto n = static_cast<uint32_t>(r.name_length);
        // One byte more than the name, for the NUL: a 5-byte name takes 6.
        copy = static_cast<char *>(rt::heap_alloc(r.allocator, size_t{n} + 1));
        if (copy == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mem_copy(copy, r.name, n);
        // The read functions take no length, so the name has to end in a NUL.
        copy[n] = 0;
        name = copy;
    }
    PackageReader *reader = open();
    if (reader == nullptr) {
        // For a length of -1 copy is still null here, and the caller's own name was used.
        rt::heap_free(r.allocator, copy);
        return STATUS_NO_MEMORY;
    }
    // Results land in locals first, so the caller's outputs stay null and 0 unless the read
    // succeeds.
    uint8_t *data = nullptr;
    uint32_t length = 0;
    const int status = r.unverified != 0 ? package_read_unverified(reader, name, &data, &length)
                                         : package_read(reader, name, &data, &length);
    // Closed before the status is looked at, so success and failure release the reader and the
    // name copy alike.
    package_close(reader);
    rt::heap_free(r.allocator, copy);
    if (status == PKG_OK) {
        *r.data = data;
        *r.data_length = length;
    }
    return map_entry_status(status);
}

}  // namespace

rt_status package_read_entry_from_buffer(Allocator *allocator, const void *bytes, uint32_t length, const char *name,
                                         int32_t name_length, uint32_t unverified, uint8_t **data,
                                         uint32_t *data_length) {
    const EntryRead r{allocator, name, name_length, unverified, data, data_length};
    if (!arguments_usable(r, bytes)) {
        return STATUS_BAD_ARGUMENT;
    }
    // Tested after the arguments, so null bytes with length 0 give STATUS_BAD_ARGUMENT, not
    // STATUS_MISSING.
    if (length == 0) {
        return STATUS_MISSING;
    }
    // Capturing by reference works because read_entry calls the lambda before it returns.
    return read_entry(r, [&] { return package_open_buffer(allocator, bytes, length); });
}

rt_status package_read_entry_from_buffer_verified(Allocator *allocator, const void *bytes, uint32_t length,
                                                  const char *name, int32_t name_length, uint8_t **data,
                                                  uint32_t *data_length) {
    return package_read_entry_from_buffer(allocator, bytes, length, name, name_length, 0, data, data_length);
}

rt_status package_read_entry_from_buffer_unverified(Allocator *allocator, const void *bytes, uint32_t length,
                                                    const char *name, int32_t name_length, uint8_t **data,
                                                    uint32_t *data_length) {
    return package_read_entry_from_buffer(allocator, bytes, length, name, name_length, 1, data, data_length);
}

rt_status package_read_entry_from_stream(Allocator *allocator, Stream *stream, const char *name, int32_t name_length,
                                         uint32_t unverified, uint8_t **data, uint32_t *data_length) {
    const EntryRead r{allocator, name, name_length, unverified, data, data_length};
    if (!arguments_usable(r, stream)) {
        return STATUS_BAD_ARGUMENT;
    }
    // Stream length is not tested here, so an empty stream goes on to the reader, unlike an empty
    // buffer.
    return read_entry(r, [&] { return package_open_stream(allocator, stream); });
}

rt_status package_read_entry_from_stream_verified(Allocator *allocator, Stream *stream, const char *name,
                                                  int32_t name_length, uint8_t **data, uint32_t *data_length) {
    return package_read_entry_from_stream(allocator, stream, name, name_length, 0, data, data_length);
}

rt_status package_read_entry_from_stream_unverified(Allocator *allocator, Stream *stream, const char *name,
                                                    int32_t name_length, uint8_t **data, uint32_t *data_length) {
    return package_read_entry_from_stream(allocator, stream, name, name_length, 1, data, data_length);
}
