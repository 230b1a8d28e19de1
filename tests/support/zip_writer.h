// Writes ZIP archives in memory, also ones that no real tool would write:
// every field of the local headers, the central directory and the end
// record can be set to a lie. The layout of what was written is reported
// so that a test can damage the bytes at a known place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

// Raw deflate (no zlib or gzip wrapper) of the bytes, through zlib.
Bytes deflate_raw(const Bytes &data, int level = 6);
uint32_t crc32_of(const Bytes &data);

struct ZipEntrySpec {
    std::string name;
    Bytes data;                    // the entry's content, before compression
    uint16_t method = 8;           // 8: deflated here; any other: data written as it is
    bool data_descriptor = false;  // local header without CRC and sizes, a descriptor after the data
    uint16_t extra_flags = 0;      // ORed into both headers' general purpose bits (1: encrypted)
    Bytes local_extra;
    Bytes central_extra;
    std::string comment;  // the entry's file comment
    // Lies told by the central directory; by default the truth.
    std::optional<uint32_t> crc;
    std::optional<uint32_t> compressed_size;
    std::optional<uint32_t> uncompressed_size;
    std::optional<uint32_t> local_offset;
    // The payload written after the local header in place of the
    // compressed data.
    std::optional<Bytes> payload;
};

struct ZipLayout {
    std::vector<uint32_t> local;    // each entry's local header
    std::vector<uint32_t> data;     // each entry's data
    std::vector<uint32_t> central;  // each entry's central header
    uint32_t end_record = 0;
};

struct ZipArchive {
    Bytes bytes;
    ZipLayout layout;
};

class ZipWriter {
public:
    ZipEntrySpec &add(const std::string &name, const Bytes &data, uint16_t method = 8);
    ZipEntrySpec &entry(size_t i) { return entries_[i]; }

    std::string comment;
    // Bytes before the first local header; offsets count from the start of
    // the whole, as in an archive with a stub in front.
    Bytes prefix;
    // Lies told by the end record; by default the truth.
    std::optional<uint16_t> disk, directory_disk, entries_here, entry_count, comment_length;
    std::optional<uint32_t> directory_size, directory_offset;

    ZipArchive build() const;

private:
    std::vector<ZipEntrySpec> entries_;
};

// A wrapped package: the 20-byte header, `before` bytes of filler, the
// archive, then `after`. The header's window is the archive unless
// overridden.
struct WrapSpec {
    uint32_t header_value = 8;
    uint32_t filler = 0;  // bytes between the header and the archive
    Bytes after;
    std::optional<uint32_t> window_offset, window_length;
};
Bytes wrap_package(const Bytes &zip, const WrapSpec &spec = {});

Bytes bytes_of(const std::string &text);

}  // namespace testkit
