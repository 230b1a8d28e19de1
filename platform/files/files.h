// Reading whole files named by a path: what folder packages need of the
// file system, in the shape of the Windows file functions the runtime was
// written against.
//
//  - The path conversions: UTF-8 to UTF-16, as MultiByteToWideChar with
//    code page CP_UTF8 (65001) refusing invalid input; and UTF-16 to the
//    file system's own encoding, as WideCharToMultiByte with CP_OEMCP (1).
//    Here the file system's encoding is UTF-8: the conversion back is
//    exact, and the room limits (counted in UTF-16 units, then in bytes)
//    are those the caller gives.
//  - open_read: CreateFileA with GENERIC_READ, read sharing, OPEN_EXISTING
//    and FILE_ATTRIBUTE_NORMAL. As there, only an existing regular file
//    opens: a folder, a device or a pipe does not.
//  - file_size (GetFileSize with its high word), read (ReadFile), close
//    (CloseHandle).
//
// Nothing here allocates: every buffer is the caller's.
#ifndef PLATFORM_FILES_FILES_H
#define PLATFORM_FILES_FILES_H

#include <cstddef>
#include <cstdint>

namespace files {

// The value of an unusable handle, as INVALID_HANDLE_VALUE.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidHandle = -1;

// Converts `count` bytes of UTF-8 into UTF-16 units at dst, which has room
// for `room` units. A count of -1 converts up to and including the NUL.
// Answers the number of units written (the NUL included when converted), or
// 0 when the input is not valid UTF-8 (overlong forms, surrogates, values
// above U+10FFFF, cut sequences) or does not fit; dst then holds nothing
// that counts.
int utf8_to_utf16(const char *src, int count, char16_t *dst, int room);

// Converts `count` UTF-16 units (-1: up to and including the NUL) into the
// file system's encoding at dst, with room for `room` bytes. Answers the
// bytes written, or 0 for unpaired surrogates or a result that does not fit.
int utf16_to_native(const char16_t *src, int count, char *dst, int room);

// Opens an existing regular file for reading; kInvalidHandle on failure.
FileHandle open_read(const char *path);
// The file's size in bytes; false when it cannot be learnt.
bool file_size(FileHandle file, uint64_t *size);
// Reads up to n bytes at the file's position, retrying short reads until
// n bytes or the end; answers false on an error. *done is what was read.
bool read(FileHandle file, void *buffer, uint32_t n, uint32_t *done);
// Closes the handle; an invalid handle is ignored.
void close(FileHandle file);

}  // namespace files

#endif
