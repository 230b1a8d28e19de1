/*
 * Builds ZIP archives in memory for tests, well formed by default and wrong in chosen fields on
 * request. Entries are written in the order added, each as a local header and payload, followed by
 * the central directory and the end record. True sizes, checksums and offsets are gathered during
 * the first pass and used in the second unless an override replaces them. The offsets of all these
 * parts are returned with the bytes, and a finished archive can be wrapped in an outer package
 * header.
 */
#include "support/zip_writer.h"

#include "support/byte_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testkit {

namespace {

void put(Bytes &out, const Bytes &b) {
    out.insert(out.end(), b.begin(), b.end());
}

void put(Bytes &out, const std::string &s) {
    out.insert(out.end(), s.begin(), s.end());
}

// Bit 3 of the ZIP general purpose flags: checksum and sizes follow the payload instead of
// standing in the local header.
constexpr uint16_t kDescriptorFlag = 0x0008;
constexpr uint16_t kDosTime = 0x6000;  // 12:00:00
constexpr uint16_t kDosDate = 0x5A21;  // 2025-01-01

}  // namespace

Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

uint32_t crc32_of(const Bytes &data) {
    return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// Negative window bits make zlib emit a bare deflate stream without its own header and trailer,
// which is the form ZIP entries hold.
Bytes deflate_raw(const Bytes &data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the buffer is cut to the real length afterwards.
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    // Runs before the result is checked, so the zlib state is released on the throwing path too.
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    out.resize(z.total_out);
    return out;
}

// The returned reference is to the stored entry, so overrides set through it are seen by build().
ZipEntrySpec &ZipWriter::add(const std::string &name, const Bytes &data, uint16_t method) {
    entries_.push_back(ZipEntrySpec{});
    entries_.back().name = name;
    entries_.back().data = data;
    entries_.back().method = method;
    return entries_.back();
}

ZipArchive ZipWriter::build() const {
    ZipArchive archive;
    Bytes &out = archive.bytes;
    put(out, prefix);
    struct Written {
        uint32_t crc, compressed, uncompressed, local;
    };
    std::vector<Written> written;
    for (const ZipEntrySpec &e : entries_) {
        // An explicit payload wins over the method. Otherwise method 8 is compressed and any other
        // method number stores the data unchanged.
        Bytes payload = e.payload ? *e.payload : e.method == 8 ? deflate_raw(e.data) : e.data;
        // Checksum and uncompressed size come from the data even when a payload is given, so the
        // two can be made to disagree. The local offset counts from the start of the buffer,
        // prefix included.
        Written w{crc32_of(e.data), static_cast<uint32_t>(payload.size()), static_cast<uint32_t>(e.data.size()),
                  static_cast<uint32_t>(out.size())};
        uint16_t flags = e.extra_flags | (e.data_descriptor ? kDescriptorFlag : 0);
        archive.layout.local.push_back(w.local);
        put(out, Bytes{'P', 'K', 3, 4});
        put16(out, 20);
        put16(out, flags);
        put16(out, e.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, e.data_descriptor ? 0 : w.crc);
        put32(out, e.data_descriptor ? 0 : w.compressed);
        put32(out, e.data_descriptor ? 0 : w.uncompressed);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, static_cast<uint32_t>(e.local_extra.size()));
        put(out, e.name);
        put(out, e.local_extra);
        // The fixed header part is 30 bytes: an entry at offset 0 named "a.txt" with no extra
        // field has its data at 35.
        archive.layout.data.push_back(static_cast<uint32_t>(out.size()));
        put(out, payload);
        if (e.data_descriptor) {
            put(out, Bytes{'P', 'K', 7, 8});
            put32(out, w.crc);
            put32(out, w.compressed);
            put32(out, w.uncompressed);
        }
        written.push_back(w);
    }
    const uint32_t directory = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntrySpec &e = entries_[i];
        const Written &w = written[i];
        archive.layout.central.push_back(static_cast<uint32_t>(out.size()));
        put(out, Bytes{'P', 'K', 1, 2});
        put16(out, 0x031E);  // made by: Unix, 3.0
        put16(out, 20);
        put16(out, e.extra_flags | (e.data_descriptor ? kDescriptorFlag : 0));
        put16(out, e.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        // Overrides apply to the directory only; the local header and descriptor keep the values
        // gathered above, so a test can make the two differ.
        put32(out, e.crc.value_or(w.crc));
        put32(out, e.compressed_size.value_or(w.compressed));
        put32(out, e.uncompressed_size.value_or(w.uncompressed));
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, static_cast<uint32_t>(e.central_extra.size()));
        put16(out, static_cast<uint32_t>(e.comment.size()));
        put16(out, 0);            // disk number start
        put16(out, 1);            // internal attributes: text
        put32(out, 0x81A40000u);  // external attributes: a regular file, rw-r--r--
        put32(out, e.local_offset.value_or(w.local));
        put(out, e.name);
        put(out, e.central_extra);
        put(out, e.comment);
    }
    // Taken before the end record is written, so end - directory is exactly the length of the
    // central directory.
    const uint32_t end = static_cast<uint32_t>(out.size());
    archive.layout.end_record = end;
    const uint16_t n = static_cast<uint16_t>(entries_.size());
    put(out, Bytes{'P', 'K', 5, 6});
    put16(out, disk.value_or(0));
    put16(out, directory_disk.value_or(0));
    put16(out, entries_here.value_or(n));
    put16(out, entry_count.value_or(n));
    put32(out, directory_size.value_or(end - directory));
    put32(out, directory_offset.value_or(directory));
    // An override changes only the stated length; the comment itself is still written whole.
    put16(out, comment_length.value_or(static_cast<uint16_t>(comment.size())));
    put(out, comment);
    return archive;
}

Bytes wrap_package(const Bytes &zip, const WrapSpec &spec) {
    Bytes out;
    put(out, Bytes{'D', 'K', 'R', 'L'});
    put32(out, spec.header_value);
    // The header is 20 bytes, a 4-byte tag and four 32-bit values, so a filler of 12 puts the
    // archive at offset 32. Overriding the offset or length changes the claim, not where the
    // archive is placed.
    put32(out, spec.window_offset.value_or(20 + spec.filler));
    put32(out, 0xA5A5A5A5u);  // reserved, never read
    put32(out, spec.window_length.value_or(static_cast<uint32_t>(zip.size())));
    out.resize(out.size() + spec.filler, 0xEE);
    put(out, zip);
    put(out, spec.after);
    return out;
}

}  // namespace testkit
