// The file layer on POSIX.

#include "files/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Bytes after the first in a UTF-8 sequence have the form 10xxxxxx.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one code point at src[i] of an input of n bytes; answers the
// sequence length, 0 for an invalid sequence.
int decode_utf8(const unsigned char *src, size_t i, size_t n, uint32_t *cp) {
    unsigned char c = src[i];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    int length;
    uint32_t value;
    uint32_t lowest;
    // The lead byte gives the length and the top bits of the value; lowest is the smallest value
    // that needs this length, kept for the overlong check below.
    if ((c & 0xE0) == 0xC0) {
        length = 2, value = c & 0x1F, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, value = c & 0x0F, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, value = c & 0x07, lowest = 0x10000;
    } else {
        // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
        return 0;
    }
    // Checked before any following byte is read; the caller keeps i below n, so the subtraction
    // cannot wrap.
    if (n - i < static_cast<size_t>(length)) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (!is_continuation(src[i + k])) {
            return 0;
        }
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (src[i + k] & 0x3F);
    }
    // C0 80 would decode to 0, below the 0x80 a two-byte form needs, and is refused here.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *cp = value;
    return length;
}

}  // namespace

// Fixes the input length first, then decodes and writes one code point at a time. Units written
// before a failure stay in dst, so only the result tells whether they count. A count of 0 also
// answers 0, the same as a failure.
int utf8_to_utf16(const char *src, int count, char16_t *dst, int room) {
    if (src == nullptr || dst == nullptr || room <= 0) {
        return 0;
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(src);
    size_t n = 0;
    if (count < 0) {
        while (s[n] != 0) {
            ++n;
        }
        ++n;  // the NUL converts too
    } else {
        n = static_cast<size_t>(count);
    }
    int written = 0;
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        int length = decode_utf8(s, i, n, &cp);
        if (length == 0) {
            return 0;
        }
        i += static_cast<size_t>(length);
        if (cp >= 0x10000) {
            // Room for both halves is checked before either is written, so a pair is never split.
            if (room - written < 2) {
                return 0;
            }
            // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            dst[written++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            dst[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (room - written < 1) {
                return 0;
            }
            dst[written++] = static_cast<char16_t>(cp);
        }
    }
    return written;
}

int utf16_to_native(const char16_t *src, int count, char *dst, int room) {
    if (src == nullptr || dst == nullptr || room <= 0) {
        return 0;
    }
    size_t n = 0;
    if (count < 0) {
        while (src[n] != 0) {
            ++n;
        }
        ++n;
    } else {
        n = static_cast<size_t>(count);
    }
    int written = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = src[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The bound is tested first, so a high surrogate in the last unit fails without a read
            // past the input.
            if (i + 1 >= n || src[i + 1] < 0xDC00 || src[i + 1] > 0xDFFF) {
                return 0;
            }
            // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment then skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return 0;
        }
        unsigned char bytes[4];
        int length;
        if (cp < 0x80) {
            bytes[0] = static_cast<unsigned char>(cp), length = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            length = 4;
        }
        // The character is built in bytes first, so dst receives either all of it or none.
        if (room - written < length) {
            return 0;
        }
        for (int k = 0; k < length; ++k) {
            dst[written++] = static_cast<char>(bytes[k]);
        }
    }
    return written;
}

FileHandle open_read(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        return kInvalidHandle;
    }
    // Non-blocking so that opening a pipe never waits; what is not a
    // regular file is closed again at once.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return kInvalidHandle;
    }
    struct stat st;
    // The test is made on the open descriptor, not the path, so it concerns the very file that
    // later reads use.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kInvalidHandle;
    }
    return fd;
}

bool file_size(FileHandle file, uint64_t *size) {
    struct stat st;
    if (file < 0 || size == nullptr || ::fstat(static_cast<int>(file), &st) != 0 || st.st_size < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// A true result with *done below n means the end of the file was reached. On an error *done stays
// 0, even if earlier rounds already put bytes into the buffer.
bool read(FileHandle file, void *buffer, uint32_t n, uint32_t *done) {
    uint32_t total = 0;
    if (done != nullptr) {
        *done = 0;
    }
    if (file < 0 || (buffer == nullptr && n != 0)) {
        return false;
    }
    // Reads stay below what a signed size can report, also in 32-bit builds.
    constexpr uint32_t kLargestRead = 1u << 30;
    while (total < n) {
        // A request of 2.5 GiB, for example, is split into reads of at most 1, 1 and 0.5 GiB.
        uint32_t want = n - total < kLargestRead ? n - total : kLargestRead;
        ssize_t got = ::read(static_cast<int>(file), static_cast<char *>(buffer) + total, want);
        if (got < 0) {
            if (errno == EINTR) {
                // A signal interrupted the call before it transferred anything, so the same read
                // is repeated with total unchanged.
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    if (done != nullptr) {
        *done = total;
    }
    return true;
}

void close(FileHandle file) {
    if (file >= 0) {
        ::close(static_cast<int>(file));
    }
}

}  // namespace files
