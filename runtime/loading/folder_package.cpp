// The folder kind: the package bytes are 'D' and a folder path in UTF-8;
// its entries are the files below that folder.
//
// Entry names come from content, so they are untrusted: a name can only
// spell a path below the folder. Names with a ".." component, a leading '/'
// or a backslash are refused, as are folder paths holding a NUL (which would
// cut the path short); invalid UTF-8 fails the conversion, and only regular
// files open. Symbolic links inside the folder are followed wherever they
// point: the folder's own links are trusted as its owner placed them.
// A read of a name whose second byte is ':' (a drive-letter path, which
// names a file outside the folder) is refused too; checks and sizes build
// every name below the folder, so there such a name is a file inside it.

#include "engine/heap.h"
#include "engine/memory.h"
#include "files/files.h"
#include "loading/package_internal.h"

namespace rt {

namespace {

// A package names its folder in 1 to 4095 bytes after the 'D'. Built
// paths are limited to 4096 UTF-16 units and then 4096 bytes in the file
// system's encoding, NUL included, as the Windows file functions that the
// format was made for allow.
constexpr uint32_t kSmallestPackage = 2;
constexpr uint32_t kLargestPackage = 4096;
constexpr int kPathUnits = 4096;
constexpr int kPathBytes = 4096;

// Entries must fit the 32-bit lengths that the package operations hand out.
constexpr uint64_t kLargestEntry = 0xFFFFFFFFu;

bool name_stays_inside(const char *name) {
    if (name[0] == '/') {
        return false;
    }
    for (const char *component = name;;) {
        const char *end = component;
        while (*end != '\0' && *end != '/') {
            if (*end == '\\') {
                return false;
            }
            ++end;
        }
        if (end - component == 2 && component[0] == '.' && component[1] == '.') {
            return false;
        }
        if (*end == '\0') {
            return true;
        }
        component = end + 1;
    }
}

// The path of an entry: folder, '/', name, converted through UTF-16 into
// the file system's encoding in `path`.
int folder_entry_path(PackageReader *reader, const char *name, char (&path)[kPathBytes]) {
    if (!name_stays_inside(name)) {
        return PKG_NOT_FOUND;
    }
    uint32_t size = stream_size(reader->stream);
    if (size < kSmallestPackage || size > kLargestPackage) {
        return PKG_NOT_FOUND;
    }
    // The folder bytes pass through `path` before the path is built there.
    const uint32_t folder_length = size - 1;
    mem_fill(path, 0, folder_length);
    stream_seek(reader->stream, 1, STREAM_FROM_BEGIN);
    stream_read(reader->stream, path, folder_length);
    for (uint32_t i = 0; i < folder_length; ++i) {
        if (path[i] == '\0') {
            return PKG_NOT_FOUND;
        }
    }
    char16_t wide[kPathUnits];
    int units = files::utf8_to_utf16(path, static_cast<int>(folder_length), wide, kPathUnits);
    if (units == 0 || units >= kPathUnits) {
        return PKG_NOT_FOUND;
    }
    // Always appended, also after a folder path that ends in a separator.
    wide[units++] = u'/';
    if (files::utf8_to_utf16(name, -1, wide + units, kPathUnits - units) == 0) {
        return PKG_NOT_FOUND;
    }
    if (files::utf16_to_native(wide, -1, path, kPathBytes) == 0) {
        return PKG_NOT_FOUND;
    }
    return PKG_OK;
}

// Opens the entry's file; its handle, or kInvalidHandle with the status.
files::FileHandle folder_open_entry(PackageReader *reader, const char *name, int *status) {
    char path[kPathBytes];
    *status = folder_entry_path(reader, name, path);
    if (*status != PKG_OK) {
        return files::kInvalidHandle;
    }
    files::FileHandle file = files::open_read(path);
    if (file == files::kInvalidHandle) {
        *status = PKG_NOT_FOUND;
    }
    return file;
}

}  // namespace

PackageReader *folder_open_buffer(Allocator *allocator, const void *bytes, uint32_t length) {
    return bytes != nullptr ? package_reader_create(allocator, PACKAGE_KIND_FOLDER, bytes, length, nullptr) : nullptr;
}

PackageReader *folder_open_stream(Allocator *allocator, Stream *stream) {
    return stream != nullptr ? package_reader_create(allocator, PACKAGE_KIND_FOLDER, nullptr, 0, stream) : nullptr;
}

int folder_read(PackageReader *reader, const char *name, uint8_t **data, uint32_t *length) {
    if (name == nullptr || data == nullptr || length == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    if (name[0] == '\0' || name[1] == ':') {
        return PKG_NOT_FOUND;
    }
    int status = PKG_OK;
    files::FileHandle file = folder_open_entry(reader, name, &status);
    if (file == files::kInvalidHandle) {
        return status;
    }
    uint64_t size = 0;
    if (!files::file_size(file, &size)) {
        files::close(file);
        return PKG_NOT_FOUND;
    }
    if (size > kLargestEntry) {
        files::close(file);
        return PKG_UNSUPPORTED;
    }
    uint8_t *buffer = static_cast<uint8_t *>(heap_alloc(reader->allocator, static_cast<size_t>(size)));
    if (buffer == nullptr) {
        files::close(file);
        return PKG_NO_MEMORY;
    }
    uint32_t done = 0;
    if (!files::read(file, buffer, static_cast<uint32_t>(size), &done)) {
        heap_free(reader->allocator, buffer);
        files::close(file);
        return PKG_NOT_FOUND;
    }
    files::close(file);
    *data = buffer;
    *length = done;
    return PKG_OK;
}

int folder_check(PackageReader *reader, const char *name) {
    if (name == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = PKG_OK;
    files::FileHandle file = folder_open_entry(reader, name, &status);
    files::close(file);
    return status;
}

int folder_entry_size(PackageReader *reader, const char *name, uint32_t *size) {
    if (name == nullptr || size == nullptr) {
        return PKG_BAD_ARGUMENT;
    }
    int status = PKG_OK;
    files::FileHandle file = folder_open_entry(reader, name, &status);
    if (file == files::kInvalidHandle) {
        return status;
    }
    uint64_t bytes = 0;
    bool known = files::file_size(file, &bytes);
    files::close(file);
    if (!known) {
        return PKG_NOT_FOUND;
    }
    if (bytes > kLargestEntry) {
        return PKG_UNSUPPORTED;
    }
    *size = static_cast<uint32_t>(bytes);
    return PKG_OK;
}

}  // namespace rt
