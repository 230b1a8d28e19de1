// Package recognition, the dispatch of every operation on the reader's
// kind, and kind 14.

#include "loading/package_reader.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/package_internal.h"
#include "loading/wrapped_zip.h"
#include "loading/zip_reader.h"

namespace rt {

PackageReader *package_reader_create(Allocator *allocator, int kind, const void *bytes, uint32_t length,
                                     Stream *stream) {
    if (!heap_usable(allocator)) {
        return nullptr;
    }
    PackageReader *reader = static_cast<PackageReader *>(heap_alloc(allocator, sizeof(PackageReader)));
    if (reader == nullptr) {
        return nullptr;
    }
    mem_fill(reader, 0, sizeof *reader);
    reader->kind = static_cast<int16_t>(kind);
    reader->allocator = allocator;
    if (bytes != nullptr) {
        memory_stream_init(&reader->memory, bytes, length);
        reader->stream = as_stream(&reader->memory);
    } else {
        reader->stream = stream;
    }
    return reader;
}

void package_reader_free(PackageReader *reader) {
    if (reader != nullptr) {
        heap_free(reader->allocator, reader);
    }
}

int package_reader_release(PackageReader *reader) {
    if (reader == nullptr) {
        return PKG_BAD_HANDLE;
    }
    package_reader_free(reader);
    return PKG_OK;
}

// ---- kind 14 ----

namespace {

PackageReader *unsupported_create(Allocator *allocator, const void *bytes, uint32_t length, Stream *stream) {
    PackageReader *reader = package_reader_create(allocator, PACKAGE_KIND_UNSUPPORTED, bytes, length, stream);
    if (reader != nullptr) {
        reader->error = PKG_UNSUPPORTED;
    }
    return reader;
}

}  // namespace

PackageReader *unsupported_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return bytes != nullptr ? unsupported_create(allocator, bytes, length, nullptr) : nullptr;
}

PackageReader *unsupported_open_stream(Allocator *allocator, Stream *stream) {
    return stream != nullptr ? unsupported_create(allocator, nullptr, 0, stream) : nullptr;
}

int unsupported_read(PackageReader *, const char *, uint8_t **, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_read_unverified(PackageReader *, const char *, uint8_t **, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_check(PackageReader *, const char *) {
    return PKG_UNSUPPORTED;
}
int unsupported_check_all(PackageReader *) {
    return PKG_UNSUPPORTED;
}
int unsupported_entry_size(PackageReader *, const char *, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_entry_count(PackageReader *, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_entry_name(PackageReader *, uint32_t, const char **) {
    return PKG_UNSUPPORTED;
}
int unsupported_entry_index(PackageReader *, const char *, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_read_index(PackageReader *, uint32_t, uint8_t **, uint32_t *) {
    return PKG_UNSUPPORTED;
}
int unsupported_read_index_unverified(PackageReader *, uint32_t, uint8_t **, uint32_t *) {
    return PKG_UNSUPPORTED;
}

int unsupported_close(PackageReader *reader) {
    return package_reader_release(reader);
}

}  // namespace rt

namespace {

// What the first bytes say. `length` counts the bytes given; a stream is
// sniffed over 4 bytes (zeros when it is not longer than that).
int recognise(const uint8_t *head, uint32_t length) {
    if (head[0] == 'P') {
        return PACKAGE_KIND_ZIP;
    }
    if (length > 3 && head[0] == 'D' && head[1] == 'K' && head[2] == 'R') {
        return PACKAGE_KIND_WRAPPED;
    }
    if (head[0] == 0x84) {
        return PACKAGE_KIND_UNSUPPORTED;
    }
    if (head[0] == 'D') {
        return PACKAGE_KIND_FOLDER;
    }
    return PACKAGE_KIND_ZIP;
}

constexpr uint32_t kSniffLength = 4;

// Each operation tested on the kind: ZIP, wrapped, 14, folder. A null
// reader or another kind is a bad handle.
template <class Zip, class Wrapped, class Unsupported, class Folder>
int dispatch(PackageReader *reader, Zip zip, Wrapped wrapped, Unsupported unsupported, Folder folder) {
    if (reader == nullptr) {
        return PKG_BAD_HANDLE;
    }
    switch (reader->kind) {
        case PACKAGE_KIND_ZIP:
            return zip();
        case PACKAGE_KIND_WRAPPED:
            return wrapped();
        case PACKAGE_KIND_UNSUPPORTED:
            return unsupported();
        case PACKAGE_KIND_FOLDER:
            return folder();
        default:
            return PKG_BAD_HANDLE;
    }
}

// The folder kind's answer to an operation it does not offer: its
// arguments are still checked first.
int folder_lacks(bool arguments_given) {
    return arguments_given ? PKG_UNSUPPORTED : PKG_BAD_ARGUMENT;
}

}  // namespace

PackageReader *package_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    if (!rt::heap_usable(allocator) || bytes == nullptr || length == 0) {
        return nullptr;
    }
    switch (recognise(static_cast<const uint8_t *>(bytes), length)) {
        case PACKAGE_KIND_WRAPPED:
            return wrapped_open_buffer(allocator, bytes, length);
        case PACKAGE_KIND_UNSUPPORTED:
            return rt::unsupported_open_buffer(allocator, bytes, length);
        case PACKAGE_KIND_FOLDER:
            return rt::folder_open_buffer(allocator, bytes, length);
        default:
            return zip_open_buffer(allocator, bytes, length);
    }
}

PackageReader *package_open_stream(Allocator *allocator, Stream *stream) {
    if (!rt::heap_usable(allocator) || stream == nullptr) {
        return nullptr;
    }
    // Cleared first: a stream that fails to deliver counts as zeros.
    uint8_t head[kSniffLength] = {0, 0, 0, 0};
    if (stream_size(stream) > kSniffLength) {
        stream_seek(stream, 0, STREAM_FROM_BEGIN);
        stream_read(stream, head, kSniffLength);
    }
    switch (recognise(head, kSniffLength)) {
        case PACKAGE_KIND_WRAPPED:
            return wrapped_open_stream(allocator, stream);
        case PACKAGE_KIND_UNSUPPORTED:
            return rt::unsupported_open_stream(allocator, stream);
        case PACKAGE_KIND_FOLDER:
            return rt::folder_open_stream(allocator, stream);
        default:
            return zip_open_stream(allocator, stream);
    }
}

int package_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return dispatch(
        reader, [&] { return zip_read(reader, name, data, length); },
        [&] { return wrapped_read(reader, name, data, length); },
        [&] { return rt::unsupported_read(reader, name, data, length); },
        [&] { return rt::folder_read(reader, name, data, length); });
}

int package_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return dispatch(
        reader, [&] { return zip_read_unverified(reader, name, data, length); },
        [&] { return wrapped_read_unverified(reader, name, data, length); },
        [&] { return rt::unsupported_read_unverified(reader, name, data, length); },
        [&] { return rt::folder_read(reader, name, data, length); });
}

int package_check(PackageReader *reader, const char *name) {
    return dispatch(
        reader, [&] { return zip_check(reader, name); }, [&] { return wrapped_check(reader, name); },
        [&] { return rt::unsupported_check(reader, name); }, [&] { return rt::folder_check(reader, name); });
}

int package_check_all(PackageReader *reader) {
    return dispatch(
        reader, [&] { return zip_check_all(reader); }, [&] { return wrapped_check_all(reader); },
        [&] { return rt::unsupported_check_all(reader); }, [] { return int{PKG_OK}; });
}

int package_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    return dispatch(
        reader, [&] { return zip_entry_size(reader, name, size); },
        [&] { return wrapped_entry_size(reader, name, size); },
        [&] { return rt::unsupported_entry_size(reader, name, size); },
        [&] { return rt::folder_entry_size(reader, name, size); });
}

int package_entry_count(PackageReader *reader, uint32_t *count) {
    return dispatch(
        reader, [&] { return zip_entry_count(reader, count); }, [&] { return wrapped_entry_count(reader, count); },
        [&] { return rt::unsupported_entry_count(reader, count); }, [&] { return folder_lacks(count != nullptr); });
}

int package_entry_name(PackageReader *reader, uint32_t index, const char **name) {
    return dispatch(
        reader, [&] { return zip_entry_name(reader, index, name); },
        [&] { return wrapped_entry_name(reader, index, name); },
        [&] { return rt::unsupported_entry_name(reader, index, name); }, [&] { return folder_lacks(name != nullptr); });
}

int package_entry_index(PackageReader *reader, const char *name, uint32_t *index) {
    return dispatch(
        reader, [&] { return zip_entry_index(reader, name, index); },
        [&] { return wrapped_entry_index(reader, name, index); },
        [&] { return rt::unsupported_entry_index(reader, name, index); },
        [&] { return folder_lacks(name != nullptr && index != nullptr); });
}

int package_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return dispatch(
        reader, [&] { return zip_read_index(reader, index, data, length); },
        [&] { return wrapped_read_index(reader, index, data, length); },
        [&] { return rt::unsupported_read_index(reader, index, data, length); },
        [&] { return folder_lacks(data != nullptr && length != nullptr); });
}

int package_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return dispatch(
        reader, [&] { return zip_read_index_unverified(reader, index, data, length); },
        [&] { return wrapped_read_index_unverified(reader, index, data, length); },
        [&] { return rt::unsupported_read_index_unverified(reader, index, data, length); },
        [&] { return folder_lacks(data != nullptr && length != nullptr); });
}

int package_close(PackageReader *reader) {
    return dispatch(
        reader, [&] { return zip_close(reader); }, [&] { return wrapped_close(reader); },
        [&] { return rt::unsupported_close(reader); }, [&] { return rt::folder_close(reader); });
}
