// The wrapped kind: a header test, a window, and a ZIP reader on it.

#include "loading/wrapped_zip.h"

#include "engine/bytes.h"
#include "engine/memory.h"
#include "loading/package_internal.h"
#include "loading/zip_reader.h"

namespace {

constexpr uint8_t kMagic[4] = {'D', 'K', 'R', 'L'};

// Positions inside the window are reached by 32-bit signed seeks on the
// package, so a window must end within that reach.
constexpr uint64_t kFarthestWindowEnd = 0x7FFFFFFFu;

PackageReader *wrapped_open(Allocator *allocator, const void *bytes, uint32_t length, Stream *stream) {
    PackageReader *reader = rt::package_reader_create(allocator, PACKAGE_KIND_WRAPPED, bytes, length, stream);
    if (reader == nullptr) {
        return nullptr;
    }
    reader->window = &reader->window_stream;
    if (wrapped_read_header(reader->window, reader->stream)) {
        reader->inner = zip_open_stream(allocator, rt::as_stream(reader->window));
    }
    if (reader->inner == nullptr) {
        rt::package_reader_free(reader);
        return nullptr;
    }
    return reader;
}

// The inner reader of a wrapped reader, or null for a reader of another
// kind: every forwarder answers PKG_BAD_HANDLE then.
PackageReader *inner_of(PackageReader *reader) {
    return reader != nullptr && reader->kind == PACKAGE_KIND_WRAPPED ? reader->inner : nullptr;
}

}  // namespace

PackageReader *wrapped_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return bytes != nullptr ? wrapped_open(allocator, bytes, length, nullptr) : nullptr;
}

PackageReader *wrapped_open_stream(Allocator *allocator, Stream *stream) {
    return stream != nullptr ? wrapped_open(allocator, nullptr, 0, stream) : nullptr;
}

int wrapped_read_header(WindowStream *window, Stream *parent) {
    if (window == nullptr) {
        return 0;
    }
    window_stream_init(window, parent, 0, 0);
    uint32_t size = stream_size(parent);
    if (size < WRAPPED_HEADER_SIZE) {
        return 0;
    }
    uint8_t h[WRAPPED_HEADER_SIZE];
    mem_fill(h, 0, sizeof h);
    stream_seek(parent, 0, STREAM_FROM_BEGIN);
    stream_read(parent, h, WRAPPED_HEADER_SIZE);
    if (mem_compare(h, kMagic, 4) != 0 || rt::load_le32(h + 4) < WRAPPED_MIN_HEADER_VALUE) {
        return 0;
    }
    window->offset = rt::load_le32(h + 8);
    window->length = rt::load_le32(h + 16);
    uint64_t end = uint64_t{window->offset} + window->length;
    if (end > size || end > kFarthestWindowEnd) {
        return 0;
    }
    stream_seek(parent, static_cast<int32_t>(window->offset), STREAM_FROM_BEGIN);
    return 1;
}

int wrapped_close(PackageReader *reader) {
    if (reader == nullptr || reader->kind != PACKAGE_KIND_WRAPPED) {
        return PKG_BAD_HANDLE;
    }
    if (reader->inner != nullptr) {
        zip_close(reader->inner);
    }
    rt::package_reader_free(reader);
    return PKG_OK;
}

int wrapped_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_read(inner, name, data, length) : PKG_BAD_HANDLE;
}

int wrapped_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_read_unverified(inner, name, data, length) : PKG_BAD_HANDLE;
}

int wrapped_check(PackageReader *reader, const char *name) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_check(inner, name) : PKG_BAD_HANDLE;
}

int wrapped_check_all(PackageReader *reader) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_check_all(inner) : PKG_BAD_HANDLE;
}

int wrapped_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_entry_size(inner, name, size) : PKG_BAD_HANDLE;
}

int wrapped_entry_count(PackageReader *reader, uint32_t *count) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_entry_count(inner, count) : PKG_BAD_HANDLE;
}

int wrapped_entry_name(PackageReader *reader, uint32_t index, const char **name) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_entry_name(inner, index, name) : PKG_BAD_HANDLE;
}

int wrapped_entry_index(PackageReader *reader, const char *name, uint32_t *index) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_entry_index(inner, name, index) : PKG_BAD_HANDLE;
}

int wrapped_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_read_index(inner, index, data, length) : PKG_BAD_HANDLE;
}

int wrapped_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    PackageReader *inner = inner_of(reader);
    return inner != nullptr ? zip_read_index_unverified(inner, index, data, length) : PKG_BAD_HANDLE;
}
