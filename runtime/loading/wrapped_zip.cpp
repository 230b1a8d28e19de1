// The wrapped kind: a header test, a window, and a ZIP reader on it.

#include "loading/wrapped_zip.h"

#include "engine/bytes.h"
#include "engine/memory.h"
#include "loading/package_internal.h"
#include "loading/zip_reader.h"

namespace {

// Opens a package whose ZIP archive sits behind a short header, and passes entry operations to an
// ordinary ZIP reader. The outer reader holds the window stream, and the inner reader reads the
// package through it, so the outer must outlive the inner. Opening tests the header alone; the
// archive's directory is loaded by the first operation that needs it, so a damaged archive can
// still open and fail later.
constexpr uint8_t kMagic[4] = {'D', 'K', 'R', 'L'};

// Positions inside the window are reached by 32-bit signed seeks on the
// package, so a window must end within that reach.
constexpr uint64_t kFarthestWindowEnd = 0x7FFFFFFFu;

PackageReader *wrapped_open(Allocator *allocator, const void *bytes, uint32_t length, Stream *stream) {
    PackageReader *reader = rt::package_reader_create(allocator, PACKAGE_KIND_WRAPPED, bytes, length, stream);
    if (reader == nullptr) {
        return nullptr;
    }
    // The window lives inside the reader, so its address stays valid for the inner reader until
    // the outer is freed.
    reader->window = &reader->window_stream;
    if (wrapped_read_header(reader->window, reader->stream)) {
        reader->inner = zip_open_stream(allocator, rt::as_stream(reader->window));
    }
    // One test covers both failures: a refused header leaves inner null, just as a failed ZIP open
    // does.
    if (reader->inner == nullptr) {
        rt::package_reader_free(reader);
        return nullptr;
    }
    return reader;
}

// The ZIP operation on the inner reader of a wrapped reader; PKG_BAD_HANDLE
// for a null reader or one of another kind.
template <class... Params, class... Args>
int on_inner(int (*zip_op)(PackageReader *, Params...), PackageReader *reader, Args... args) {
    // Null names and outputs are left to the ZIP operation, which answers PKG_BAD_ARGUMENT.
    if (reader == nullptr || reader->kind != PACKAGE_KIND_WRAPPED || reader->inner == nullptr) {
        return PKG_BAD_HANDLE;
    }
    return zip_op(reader->inner, args...);
}

}  // namespace

PackageReader *wrapped_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return bytes != nullptr ? wrapped_open(allocator, bytes, length, nullptr) : nullptr;
}

PackageReader *wrapped_open_stream(Allocator *allocator, Stream *stream) {
    return stream != nullptr ? wrapped_open(allocator, nullptr, 0, stream) : nullptr;
}

// On 0 the window must not be used: a range that fails the end test has already been stored in it.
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
    // A stream that fails to deliver leaves these zeros, which the magic test refuses.
    mem_fill(h, 0, sizeof h);
    stream_seek(parent, 0, STREAM_FROM_BEGIN);
    stream_read(parent, h, WRAPPED_HEADER_SIZE);
    if (mem_compare(h, kMagic, 4) != 0 || rt::load_le32(h + 4) < WRAPPED_MIN_HEADER_VALUE) {
        return 0;
    }
    window->offset = rt::load_le32(h + 8);
    window->length = rt::load_le32(h + 16);
    // Summed in 64 bits so it cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010,
    // not 0x10. Offset 20 with length 100 needs a package of at least 120 bytes.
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
    // Closed first, because its stream is the window inside the outer reader.
    if (reader->inner != nullptr) {
        zip_close(reader->inner);
    }
    rt::package_reader_free(reader);
    return PKG_OK;
}

int wrapped_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return on_inner(zip_read, reader, name, data, length);
}

// Skips just the CRC comparison; inflate errors are still reported.
int wrapped_read_unverified(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    return on_inner(zip_read_unverified, reader, name, data, length);
}

int wrapped_check(PackageReader *reader, const char *name) {
    return on_inner(zip_check, reader, name);
}

// Stops at the first failing entry and answers its status; an empty archive passes.
int wrapped_check_all(PackageReader *reader) {
    return on_inner(zip_check_all, reader);
}

int wrapped_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    return on_inner(zip_entry_size, reader, name, size);
}

int wrapped_entry_count(PackageReader *reader, uint32_t *count) {
    return on_inner(zip_entry_count, reader, count);
}

// The name points into the inner reader's entry block and is valid until wrapped_close.
int wrapped_entry_name(PackageReader *reader, uint32_t index, const char **name) {
    return on_inner(zip_entry_name, reader, index, name);
}

int wrapped_entry_index(PackageReader *reader, const char *name, uint32_t *index) {
    return on_inner(zip_entry_index, reader, name, index);
}

// Reaches entries that share a name, where lookup by name finds the first.
int wrapped_read_index(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return on_inner(zip_read_index, reader, index, data, length);
}

int wrapped_read_index_unverified(PackageReader *reader, uint32_t index, uint8_t **data, uint32_t *length) {
    return on_inner(zip_read_index_unverified, reader, index, data, length);
}
