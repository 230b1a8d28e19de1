// Package recognition, the table of operations of each kind, the dispatch
// of every operation on the reader's kind, and kind 14.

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

}  // namespace rt

namespace {

// ---- kind 14: recognised and refused ----

// The opens make a reader whose error is PKG_UNSUPPORTED; its table offers
// nothing but close.
PackageReader *unsupported_create(Allocator *allocator, const void *bytes, uint32_t length, Stream *stream) {
    PackageReader *reader = rt::package_reader_create(allocator, PACKAGE_KIND_UNSUPPORTED, bytes, length, stream);
    if (reader != nullptr) {
        reader->error = PKG_UNSUPPORTED;
    }
    return reader;
}

PackageReader *unsupported_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return bytes != nullptr ? unsupported_create(allocator, bytes, length, nullptr) : nullptr;
}

PackageReader *unsupported_open_stream(Allocator *allocator, Stream *stream) {
    return stream != nullptr ? unsupported_create(allocator, nullptr, 0, stream) : nullptr;
}

// A folder has no archive to verify.
int folder_check_all(PackageReader *) {
    return PKG_OK;
}

using rt::PackageKindOps;

// One table per kind, its slots in the order of PackageKindOps: kind,
// argument check, opens and close, then the entry operations from read to
// read_index_unverified; the operations a kind lacks are null.
// clang-format off
constexpr PackageKindOps kZipOps = {
    PACKAGE_KIND_ZIP, true, zip_open_buffer, zip_open_stream, zip_close,
    zip_read, zip_read_unverified, zip_check, zip_check_all, zip_entry_size, zip_entry_count,
    zip_entry_name, zip_entry_index, zip_read_index, zip_read_index_unverified};

constexpr PackageKindOps kWrappedOps = {
    PACKAGE_KIND_WRAPPED, true, wrapped_open_buffer, wrapped_open_stream, wrapped_close,
    wrapped_read, wrapped_read_unverified, wrapped_check, wrapped_check_all, wrapped_entry_size, wrapped_entry_count,
    wrapped_entry_name, wrapped_entry_index, wrapped_read_index, wrapped_read_index_unverified};

// Kind 14 answers PKG_UNSUPPORTED to everything, whatever its arguments.
constexpr PackageKindOps kUnsupportedOps = {
    PACKAGE_KIND_UNSUPPORTED, false, unsupported_open_buffer, unsupported_open_stream, rt::package_reader_release,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};

// The folder kind reads its files unverified and offers no listing or indices.
constexpr PackageKindOps kFolderOps = {
    PACKAGE_KIND_FOLDER, true, rt::folder_open_buffer, rt::folder_open_stream, rt::package_reader_release,
    rt::folder_read, rt::folder_read, rt::folder_check, folder_check_all, rt::folder_entry_size, nullptr,
    nullptr, nullptr, nullptr, nullptr};
// clang-format on

// Kinds are tested in this order.
constexpr const PackageKindOps *kKinds[] = {&kZipOps, &kWrappedOps, &kUnsupportedOps, &kFolderOps};

const PackageKindOps *ops_of_kind(int kind) {
    for (const PackageKindOps *ops : kKinds) {
        if (ops->kind == kind) {
            return ops;
        }
    }
    return nullptr;
}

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

// Runs the operation in slot of the reader's kind. A null reader or another
// kind is a bad handle; arguments_given says whether the name and output
// pointers the operation takes are all there.
template <class Op, class... Args>
int dispatch(PackageReader *reader, Op PackageKindOps::*slot, bool arguments_given, Args... args) {
    const PackageKindOps *ops = reader != nullptr ? ops_of_kind(reader->kind) : nullptr;
    if (ops == nullptr) {
        return PKG_BAD_HANDLE;
    }
    if (Op op = ops->*slot) {
        return op(reader, args...);
    }
    return ops->checks_arguments && !arguments_given ? PKG_BAD_ARGUMENT : PKG_UNSUPPORTED;
}

}  // namespace

PackageReader *package_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    if (!rt::heap_usable(allocator) || bytes == nullptr || length == 0) {
        return nullptr;
    }
    return ops_of_kind(recognise(static_cast<const uint8_t *>(bytes), length))->open_buffer(allocator, bytes, length);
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
    return ops_of_kind(recognise(head, kSniffLength))->open_stream(allocator, stream);
}

int package_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return dispatch(reader, &PackageKindOps::read, name && data && length, name, data, length);
}

int package_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return dispatch(reader, &PackageKindOps::read_unverified, name && data && length, name, data, length);
}

int package_check(PackageReader *reader, const char *name) {
    return dispatch(reader, &PackageKindOps::check, name != nullptr, name);
}

int package_check_all(PackageReader *reader) {
    return dispatch(reader, &PackageKindOps::check_all, true);
}

int package_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    return dispatch(reader, &PackageKindOps::entry_size, name && size, name, size);
}

int package_entry_count(PackageReader *reader, uint32_t *count) {
    return dispatch(reader, &PackageKindOps::entry_count, count != nullptr, count);
}

int package_entry_name(PackageReader *reader, uint32_t index, const char **name) {
    return dispatch(reader, &PackageKindOps::entry_name, name != nullptr, index, name);
}

int package_entry_index(PackageReader *reader, const char *name, uint32_t *index) {
    return dispatch(reader, &PackageKindOps::entry_index, name && index, name, index);
}

int package_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return dispatch(reader, &PackageKindOps::read_index, data && length, index, data, length);
}

int package_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return dispatch(reader, &PackageKindOps::read_index_unverified, data && length, index, data, length);
}

int package_close(PackageReader *reader) {
    return dispatch(reader, &PackageKindOps::close, true);
}
