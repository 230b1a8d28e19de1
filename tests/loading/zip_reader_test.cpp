// The ZIP kind: archives of real producers read back byte-exact, the end
// record search, malformed archives, the directory's hash table, the
// extraction cache and memory failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "loading/package_helpers.h"
#include "loading/zip_reader.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"

namespace {

using loading_test::Bytes;
using loading_test::read_indexed;
using loading_test::read_named;
using loading_test::ReadResult;
using testkit::ZipWriter;

// Repeatable text of 26 consecutive characters from seed on. Since 7 * 26 is a multiple of 26, i *
// 7 alone would repeat every 26 bytes; i / 13 shifts the pattern, so byte 26 is (182 + 2) % 26 =
// 2, a 'c', where byte 0 is an 'a'. Different seeds give different bytes at each position, which
// shows when one entry's data is returned for another's.
Bytes text(size_t n, char seed = 'a') {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + (i * 7 + i / 13) % 26);
    }
    return b;
}

// Two entries, one deflated and one stored.
ZipWriter two_entries() {
    // The order matters to the callers: entry 0 is the deflated one and entry 1 the stored one.
    // Tests that need the stored entry first swap the two.
    ZipWriter w;
    w.add("deflated.txt", text(3000), 8);
    w.add("stored.bin", text(500, 'A'), 0);
    return w;
}

TEST(ZipReader, ReadsArchivesOfRealProducersByteExact) {
    for (const char *archive : loading_test::kFixtureArchives) {
        SCOPED_TRACE(archive);
        const Bytes bytes = loading_test::read_file(loading_test::fixture_path(archive));
        testkit::TrackingAllocator a;
        PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->kind, PACKAGE_KIND_ZIP);
        loading_test::expect_fixture_entries(reader);
        EXPECT_PKG(package_close(reader), PKG_OK);
    }
}

TEST(ZipReader, ReadsOverACallersStream) {
    const Bytes bytes = loading_test::read_file(loading_test::fixture_path("infozip.zip"));
    testkit::TestStream stream(bytes);
    testkit::TrackingAllocator a;
    PackageReader *reader = package_open_stream(a, stream);
    ASSERT_NE(reader, nullptr);
    // The reader keeps the caller's stream itself, not a wrapper around it.
    EXPECT_EQ(reader->stream, stream.get());
    loading_test::expect_fixture_entries(reader);
    EXPECT_PKG(package_close(reader), PKG_OK);
}

TEST(ZipReader, KeepsTheCentralDirectorysFields) {
    ZipWriter w = two_entries();
    // An extra field and a comment lengthen the last directory header. The directory size checked
    // below has to include both.
    w.entry(1).central_extra = Bytes(7, 0x11);
    w.entry(1).comment = "file comment";
    testkit::ZipArchive z = w.build();
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, z.bytes.data(), static_cast<uint32_t>(z.bytes.size()));
    uint32_t count = 0;
    // Counting the entries is what loads the directory. It is asserted because the pointers read
    // below depend on it.
    ASSERT_PKG(zip_entry_count(reader, &count), PKG_OK);
    ASSERT_EQ(count, 2u);
    const ZipDirectory *d = reader->directory;
    EXPECT_EQ(d->entry_count, 2);
    EXPECT_EQ(d->entries_here, 2);
    EXPECT_EQ(d->directory_offset, z.layout.central[0]);
    EXPECT_EQ(d->directory_size, z.layout.end_record - z.layout.central[0]);
    // Two entries get three slots, so the table keeps a free one.
    EXPECT_EQ(d->slot_count, 3u);
    const ZipEntry &e = reader->entries[1];
    EXPECT_EQ(e.made_by, 0x031E);
    EXPECT_EQ(e.needed, 20);
    EXPECT_EQ(e.method, 0);
    EXPECT_EQ(e.mod_time, 0x6000);
    EXPECT_EQ(e.mod_date, 0x5A21);
    // The checksum is that of the uncompressed data; for a stored entry both forms are the same
    // bytes.
    EXPECT_EQ(e.crc, testkit::crc32_of(text(500, 'A')));
    EXPECT_EQ(e.compressed_size, 500u);
    EXPECT_EQ(e.uncompressed_size, 500u);
    EXPECT_EQ(e.internal_attributes, 1);
    EXPECT_EQ(e.index, 1u);
    EXPECT_EQ(e.local_offset, z.layout.local[1]);
    EXPECT_STREQ(e.name, "stored.bin");
    // The hash is computed once at load time and kept with the entry, by the same function that
    // callers can use.
    EXPECT_EQ(e.hash, name_hash("stored.bin"));
    zip_close(reader);
}

TEST(ZipReader, NameHashRunsFromTheLastByte) {
    EXPECT_EQ(name_hash(""), 0u);
    EXPECT_EQ(name_hash("a"), 97u);
    // The last byte goes in first and each step multiplies by 65599 before adding the next byte to
    // the left: 'b' is 98, then 98 * 65599 + 97 for 'a'.
    EXPECT_EQ(name_hash("ab"), 98u * 65599u + 97u);
    // Wraps modulo 2^32, bytes taken unsigned.
    EXPECT_EQ(name_hash("\xff\xff\xff"), static_cast<uint32_t>((255ull * 65599 + 255) * 65599 + 255));
}

// ---- the end record search ----

struct EndRecordCase {
    // One stream and what the search must do with it. The read sizes are compared as a prefix of
    // the reads made, so an empty list leaves them unchecked.
    const char *what;
    std::function<Bytes()> make;
    int status;
    std::vector<uint32_t> first_reads;  // sizes of the search's reads, then the record's 22
};

TEST(ZipReader, FindsTheEndRecordBackwards) {
    auto with_comment = [](std::string comment) {
        // The comment is captured by value, because the returned function runs long after the
        // argument is gone.
        return [comment] {
            ZipWriter w = two_entries();
            w.comment = comment;
            return w.build().bytes;
        };
    };
    // The record is 22 bytes long, so a comment of c bytes puts its start c + 22 bytes before the
    // end. With 118 that is 140, which is 12 bytes before the first 128-byte window. With 65514 it
    // is 65536, the furthest the search reaches; 65515 is refused although the comment's length
    // field could hold it. The false record lies 38 bytes from the end and declares no comment,
    // yet 16 bytes follow it.
    const EndRecordCase cases[] = {
        {"no comment: the first window", with_comment(""), PKG_OK, {128, 22}},
        {"a 118-byte comment: a restart in the second window",
         with_comment(std::string(118, 'x')),
         PKG_OK,
         {128, 128, 128, 22}},
        {"a false record inside the comment",
         with_comment(std::string("PK\x05\x06", 4) + std::string(30, '\0') + "tail"),
         PKG_OK,
         {}},
        {"a 'P' nearer than 22 bytes to the end", with_comment("PK\x05\x06PK"), PKG_OK, {}},
        {"the longest comment that is found", with_comment(std::string(65514, 'x')), PKG_OK, {}},
        {"one byte of comment too many", with_comment(std::string(65515, 'x')), PKG_BAD_FORMAT, {}},
        {"a stream of 21 bytes", [] { return Bytes(21, 'P'); }, PKG_BAD_FORMAT, {21}},
        {"no record at all", [] { return text(5000); }, PKG_BAD_FORMAT, {}},
        {"an archive of exactly 100 bytes",
         [] {
             // A local header of 30 bytes and a directory header of 46, each with a one-byte name,
             // plus the end record of 22 make 100. The stream is shorter than a window, so the
             // first read takes all of it.
             ZipWriter w;
             w.add("a", {}, 0);
             Bytes b = w.build().bytes;
             EXPECT_EQ(b.size(), 100u);
             return b;
         },
         PKG_OK,
         {100, 22}},
    };
    for (const EndRecordCase &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TestStream stream(c.make());
        testkit::TrackingAllocator a;
        PackageReader *reader = zip_open_stream(a, stream);
        ASSERT_NE(reader, nullptr);
        // Finding the archive damaged is left to the first call that needs the directory, which is
        // why even the bad streams open.
        EXPECT_EQ(stream.total_calls(), 0u) << "opening reads nothing";
        uint32_t count = 0;
        EXPECT_EQ(zip_entry_count(reader, &count), c.status);
        if (c.status == PKG_OK) {
            // The false record in the comment is all zeros after its signature, so accepting it
            // would give a count of 0 with status PKG_OK. This line catches that.
            EXPECT_GE(count, 1u);
        }
        const std::vector<uint32_t> &reads = stream.read_sizes();
        // Asserted, not just expected: the iterator range below would run past the end if fewer
        // reads had been made.
        ASSERT_GE(reads.size(), c.first_reads.size());
        EXPECT_EQ(std::vector<uint32_t>(reads.begin(), reads.begin() + c.first_reads.size()), c.first_reads);
        zip_close(reader);
    }
}

// ---- malformed archives ----

// What the directory load, a verified and an unverified read of entry 0 and
// a check of every entry answer.
struct Expected {
    // The four calls are made in this order on one reader. A load that fails is remembered, so a
    // bad load makes all four the same.
    int load, verified, unverified, check_all;
};

// A fault usually sits in entry 0; cases whose second entry is the interesting one set the index
// to 1.
struct MalformedCase {
    const char *what;
    std::function<Bytes()> make;
    Expected expected;
    uint32_t index = 0;  // the entry read
};

// Changes the finished bytes, using the layout to find a header. The writer does not recompute
// anything afterwards, so exactly the patched field is wrong.
Bytes patched(const ZipWriter &w, std::function<void(testkit::ZipArchive &)> patch) {
    testkit::ZipArchive z = w.build();
    patch(z);
    return z.bytes;
}

// Stores v in little-endian order, as ZIP fields are: 0x12345678 becomes 78 56 34 12. All four
// bytes from at on must lie inside b.
void put32(Bytes &b, uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

template <class Edit>
std::function<Bytes()> edited(Edit edit) {
    // Holds a copy of the edit and starts from a fresh writer on every call, so no case sees
    // another's changes. The edit comes before the build, so the layout follows from it.
    return [edit] {
        ZipWriter w = two_entries();
        edit(w);
        return w.build().bytes;
    };
}

TEST(ZipReader, MalformedArchivesGetTheirStatus) {
    constexpr int OK = PKG_OK, BAD = PKG_BAD_FORMAT, CRC = PKG_CRC_MISMATCH, UNS = PKG_UNSUPPORTED;
    const MalformedCase cases[] = {
        {"well formed", edited([](ZipWriter &) {}), {OK, OK, OK, OK}},
        {"bad CRC, deflated", edited([](ZipWriter &w) { w.entry(0).crc = 0x1234; }), {OK, CRC, OK, CRC}},
        {"bad CRC, stored",
         edited([](ZipWriter &w) {
             // Brings the stored entry to index 0, the one read, so the checksum test is also
             // covered on the path without inflating.
             std::swap(w.entry(0), w.entry(1));
             w.entry(0).crc = 0x1234;
         }),
         {OK, CRC, OK, CRC}},
        {"the end record counts more entries than the directory holds",
         edited([](ZipWriter &w) { w.entries_here = w.entry_count = 3; }),
         {BAD, BAD, BAD, BAD}},
        {"the directory is cut short",
         [] {
             // Byte 28 of a directory header is the low byte of the name length. The name then
             // claims 255 bytes where only 32 remain before the end of the stream: its own 10 and
             // the 22 of the end record.
             return patched(two_entries(), [](testkit::ZipArchive &z) {
                 // The second header moves past the end: its name length grows.
                 z.bytes[z.layout.central[1] + 28] = 0xFF;
             });
         },
         {BAD, BAD, BAD, BAD}},
        {"a directory header lies outside the stream",
         [] {
             return patched(two_entries(), [](testkit::ZipArchive &z) {
                 // One past the end record, with a size that wraps the sum
                 // back to the record's position.
                 put32(z.bytes, z.layout.end_record + 16, z.layout.end_record + 1);
                 // Offsets 12 and 16 of the end record hold the directory's size and position.
                 // With the record at r this gives (r + 1) + 0xFFFFFFFF = r modulo 2^32, so
                 // testing the sum alone would accept it.
                 put32(z.bytes, z.layout.end_record + 12, 0xFFFFFFFFu);
             });
         },
         {BAD, BAD, BAD, BAD}},
        {"wrong directory signature",
         [] { return patched(two_entries(), [](testkit::ZipArchive &z) { z.bytes[z.layout.central[0] + 2] = 9; }); },
         {BAD, BAD, BAD, BAD}},
        {"multi-disk archive", edited([](ZipWriter &w) { w.disk = 1; }), {BAD, BAD, BAD, BAD}},
        {"directory on another disk", edited([](ZipWriter &w) { w.directory_disk = 1; }), {BAD, BAD, BAD, BAD}},
        {"entry counts differ", edited([](ZipWriter &w) { w.entries_here = 1; }), {BAD, BAD, BAD, BAD}},
        {"8192 entries", edited([](ZipWriter &w) { w.entries_here = w.entry_count = 8192; }), {BAD, BAD, BAD, BAD}},
        {"declared size one byte longer",
         edited([](ZipWriter &w) { w.entry(0).uncompressed_size = 3001; }),
         {OK, BAD, BAD, BAD}},
        // All input is consumed as the output fills, so the extraction
        // succeeds short by one byte; only the CRC tells. A check inflates
        // past the declared size and finds the length wrong.
        {"declared size one byte shorter",
         edited([](ZipWriter &w) { w.entry(0).uncompressed_size = 2999; }),
         {OK, CRC, OK, BAD}},
        {"declared size beyond what deflate can expand to",
         edited([](ZipWriter &w) { w.entry(0).uncompressed_size = 0xFFFFFF00u; }),
         {OK, BAD, BAD, BAD}},
        {"compressed size beyond the stream",
         edited([](ZipWriter &w) { w.entry(0).compressed_size = 0x7FFFFFF0u; }),
         {OK, BAD, BAD, BAD}},
        {"stored entry whose two sizes differ",
         edited([](ZipWriter &w) {
             std::swap(w.entry(0), w.entry(1));
             // A stored entry is copied as it is, so 400 bytes of data cannot make up the declared
             // 500.
             w.entry(0).compressed_size = 400;
         }),
         {OK, BAD, BAD, BAD}},
        {"stored entry running into the end record",
         edited([](ZipWriter &w) {
             std::swap(w.entry(0), w.entry(1));
             // Both sizes are raised together so that the comparison of the two passes and only
             // the bound on the data can refuse the entry.
             w.entry(0).compressed_size = w.entry(0).uncompressed_size = 20000;
         }),
         {OK, BAD, BAD, BAD}},
        {"local header offset far beyond the stream",
         edited([](ZipWriter &w) { w.entry(0).local_offset = 0xFFFFFFF0u; }),
         {OK, BAD, BAD, BAD}},
        {"local header offset into the other entry's data",
         edited([](ZipWriter &w) { w.entry(0).local_offset = 100; }),
         {OK, BAD, BAD, BAD}},
        // Overlap itself is not refused: each read is bounded by its own
        // extents, and the CRC tells whose bytes they were.
        {"two entries share one local header",
         edited([](ZipWriter &w) {
             // The copied entry keeps its sizes and checksum but gets another name. Reading it
             // succeeds although the local header at offset 0 still says "deflated.txt": the
             // directory's name is the one that counts.
             w.entry(1) = w.entry(0);
             w.entry(1).name = "copy.txt";
             w.entry(1).local_offset = 0;
         }),
         {OK, OK, OK, OK},
         1},
        {"an entry lies over another's data",
         [] {
             ZipWriter w;
             w.add("a", text(500, 'A'), 0);
             w.add("b", text(500, 'B'), 0);
             // Offset 42 of a directory header is the local header's position. Entry b now points
             // at a's header, and since names and sizes are equally long everything fits. The
             // bytes read are a's, so only a read that verifies notices.
             return patched(w, [](testkit::ZipArchive &z) { put32(z.bytes, z.layout.central[1] + 42, 0); });
         },
         {OK, CRC, OK, CRC},
         1},
        {"encrypted entry", edited([](ZipWriter &w) { w.entry(0).extra_flags = 1; }), {OK, UNS, UNS, UNS}},
        {"unknown method",
         edited([](ZipWriter &w) {
             // The directory still loads, because the method matters only once the entry's data is
             // wanted.
             w.entry(0).method = 12;
             w.entry(0).payload = Bytes(100, 0x42);
         }),
         {OK, UNS, UNS, UNS}},
        {"unknown method with a bad local header",
         [] {
             // Two faults in one entry settle the order of the checks: the broken local signature
             // is reported ahead of the unknown method.
             ZipWriter w = two_entries();
             w.entry(0).method = 12;
             w.entry(0).payload = Bytes(100, 0x42);
             return patched(w, [](testkit::ZipArchive &z) { z.bytes[z.layout.local[0] + 3] = 0; });
         },
         {OK, BAD, BAD, BAD}},
        {"corrupt deflate data",
         [] { return patched(two_entries(), [](testkit::ZipArchive &z) { z.bytes[z.layout.data[0]] ^= 0x06; }); },
         {OK, BAD, BAD, BAD}},
        {"local extra field longer than the central one",
         edited([](ZipWriter &w) {
             // The data starts after the local header's own extra field. Taking the length from
             // the directory would start 33 - 4 = 29 bytes too early, inside the extra field.
             w.entry(0).local_extra = Bytes(33, 0x55);
             w.entry(0).central_extra = Bytes(4, 0x66);
         }),
         {OK, OK, OK, OK}},
        {"data descriptor: sizes only in the directory",
         edited([](ZipWriter &w) { w.entry(0).data_descriptor = true; }),
         {OK, OK, OK, OK}},
    };
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.make();
        // In memory entries are inflated in place, over a caller's stream
        // through chunks: the statuses are the same.
        for (bool over_memory : {true, false}) {
            SCOPED_TRACE(over_memory ? "over memory" : "over a stream");
            // A fresh allocator per pass keeps the largest request and the live blocks from mixing
            // between the two ways of reading.
            testkit::TrackingAllocator a;
            testkit::TestStream stream(bytes);
            PackageReader *reader = over_memory ? zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()))
                                                : zip_open_stream(a, stream);
            ASSERT_NE(reader, nullptr);
            uint32_t count = 0;
            EXPECT_EQ(zip_entry_count(reader, &count), c.expected.load);
            // The verified read comes before the unverified one, so a checksum mismatch must not
            // stick to the reader: the next read of the same entry can still answer PKG_OK.
            EXPECT_EQ(read_indexed(reader, c.index, true).status, c.expected.verified);
            EXPECT_EQ(read_indexed(reader, c.index, false).status, c.expected.unverified);
            EXPECT_EQ(zip_check_all(reader), c.expected.check_all);
            // No buffer was ever sized from a lie: the largest block held
            // the directory, zlib's window or a real entry.
            EXPECT_LT(a.largest_request(), 64u * 1024u);
            zip_close(reader);
            // No path, failed or not, may leave an inflate state, a chunk or a partial output
            // behind.
            EXPECT_EQ(a.live_blocks(), 0u);
        }
    }
}

TEST(ZipReader, AFailedLoadIsStickyAndReadsNothingMore) {
    ZipWriter w = two_entries();
    w.disk = 3;
    testkit::TestStream stream(w.build().bytes);
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_stream(a, stream);
    uint32_t count = 0;
    EXPECT_PKG(zip_entry_count(reader, &count), PKG_BAD_FORMAT);
    EXPECT_PKG(reader->error, PKG_BAD_FORMAT);
    EXPECT_EQ(reader->flags & PKG_DIRECTORY_LOADED, 0u);
    // The blocks taken while loading are released at the point of failure, not only on close.
    EXPECT_EQ(a.live_blocks(), 1u) << "only the reader itself";
    // From here on every stream call counts, so the zero below shows that later calls answer from
    // the remembered status.
    stream.reset_counters();
    EXPECT_PKG(zip_entry_count(reader, &count), PKG_BAD_FORMAT);
    EXPECT_PKG(read_named(reader, "stored.bin").status, PKG_BAD_FORMAT);
    EXPECT_PKG(zip_check_all(reader), PKG_BAD_FORMAT);
    EXPECT_EQ(stream.total_calls(), 0u);
    // The close reports its own success, not the status the reader has remembered.
    EXPECT_PKG(zip_close(reader), PKG_OK);
}

TEST(ZipReader, RepeatedExtractionsAllocateOnlyTheirOutput) {
    ZipWriter w;
    for (int k = 0; k < 4; ++k) {
        // The entries grow from 20000 to 23000 bytes, so the output size differs each time while
        // the cached blocks are reused.
        w.add("entry" + std::to_string(k), text(20000 + 1000 * k, static_cast<char>('a' + k)), 8);
    }
    const Bytes bytes = w.build().bytes;
    // Over memory the data is inflated in place; over a caller's stream it
    // comes through the input chunk, which is cached too.
    for (bool over_memory : {true, false}) {
        SCOPED_TRACE(over_memory ? "over memory" : "over a stream");
        testkit::TrackingAllocator a;
        testkit::TestStream stream(bytes);
        PackageReader *reader = over_memory ? zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()))
                                            : zip_open_stream(a, stream);
        // The first read loads the directory and fills the cache; only after it is the number of
        // held blocks steady.
        ASSERT_PKG(read_indexed(reader, 0).status, PKG_OK);
        // The reader, its directory and entries, and the cache blocks.
        const size_t held = a.live_blocks();
        // Three blocks for the reader, its directory and entries, plus the large and the small
        // cache block make five. The input chunk is the sixth and exists only over a caller's
        // stream.
        EXPECT_EQ(held, over_memory ? 5u : 6u);
        EXPECT_EQ(reader->cache_chunk != nullptr, !over_memory);
        EXPECT_NE(reader->cache_large, nullptr);
        EXPECT_NE(reader->cache_small, nullptr);
        for (uint32_t k = 1; k < 4; ++k) {
            a.reset_counters();
            ReadResult r = read_indexed(reader, k);
            EXPECT_PKG(r.status, PKG_OK);
            EXPECT_EQ(r.bytes, text(20000 + 1000 * k, static_cast<char>('a' + k)));
            // The single allocation is the output handed to the caller; a second one would mean
            // that a cached block was not reused.
            EXPECT_EQ(a.allocations(), 1u) << "entry " << k;
            EXPECT_EQ(a.live_blocks(), held);
        }
        zip_close(reader);
        EXPECT_EQ(a.live_blocks(), 0u);
    }
}

TEST(ZipReader, EmptyArchiveLoads) {
    const Bytes bytes = ZipWriter().build().bytes;
    ASSERT_EQ(bytes.size(), 22u);
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, bytes.data(), 22);
    // The count starts at 99 so that the 0 below must have been written by the call.
    uint32_t count = 99, index = 0;
    const char *name = nullptr;
    EXPECT_PKG(zip_entry_count(reader, &count), PKG_OK);
    EXPECT_EQ(count, 0u);
    // With no slots there is nothing to reduce a hash by, so a lookup by name has to answer
    // without the table.
    EXPECT_EQ(reader->directory->slots, nullptr);
    EXPECT_PKG(read_named(reader, "a").status, PKG_NOT_FOUND);
    EXPECT_PKG(read_indexed(reader, 0).status, PKG_NOT_FOUND);
    EXPECT_PKG(zip_entry_name(reader, 0, &name), PKG_NOT_FOUND);
    EXPECT_PKG(zip_entry_index(reader, "a", &index), PKG_NOT_FOUND);
    EXPECT_PKG(zip_check(reader, "a"), PKG_NOT_FOUND);
    EXPECT_PKG(zip_check_all(reader), PKG_OK);
    zip_close(reader);
}

TEST(ZipReader, LooksNamesUpExactlyThroughTheHashTable) {
    // Two names whose hashes meet in one of the three slots of a
    // two-entry directory.
    std::string first = "n0", second;
    // Stops at the first name whose hash leaves the same remainder as that of "n0". 65599 leaves 1
    // when divided by 3, so the remainder is that of the two character codes' sum: "n0" gives 158
    // % 3 = 2, "n1" 0, "n2" 1 and "n3" 2 again, which makes it the second name.
    for (int k = 1; second.empty(); ++k) {
        std::string candidate = "n" + std::to_string(k);
        if (name_hash(candidate.c_str()) % 3 == name_hash(first.c_str()) % 3) {
            second = candidate;
        }
    }
    ZipWriter w;
    w.add(first, text(10, 'a'), 0);
    w.add(second, text(10, 'b'), 0);
    w.add("SERIDATA.KRL", text(10, 'c'), 0);
    w.add("SERIDATA.KRL", text(10, 'd'), 0);  // a duplicate: the first in directory order wins
    // The explicit length of 8 keeps the bytes after the embedded zero in the archive. Names are
    // handled as C strings, so the entry is found and reported as "cut".
    w.add(std::string("cut\0here", 8), text(10, 'e'), 0);
    const Bytes bytes = w.build().bytes;
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(read_named(reader, first).bytes, text(10, 'a'));
    EXPECT_EQ(read_named(reader, second).bytes, text(10, 'b'));
    EXPECT_EQ(read_named(reader, "SERIDATA.KRL").bytes, text(10, 'c'));
    // Names are compared byte by byte: another case does not match, and neither does a mere
    // beginning of the name.
    EXPECT_PKG(read_named(reader, "seridata.krl").status, PKG_NOT_FOUND);
    EXPECT_PKG(read_named(reader, "SERIDATA.KR").status, PKG_NOT_FOUND);
    EXPECT_EQ(read_named(reader, "cut").bytes, text(10, 'e'));
    const char *name = nullptr;
    // The duplicate keeps its own place in the directory, so this last entry has index 4, not 3.
    EXPECT_PKG(zip_entry_name(reader, 4, &name), PKG_OK);
    EXPECT_STREQ(name, "cut");
    uint32_t index = 0;
    EXPECT_PKG(zip_entry_index(reader, second.c_str(), &index), PKG_OK);
    EXPECT_EQ(index, 1u);
    zip_close(reader);
}

TEST(ZipReader, HoldsUpTo8191Entries) {
    ZipWriter w;
    // One entry below the 8192 that the malformed cases see refused. Each entry holds the low byte
    // of its number.
    for (int k = 0; k < 8191; ++k) {
        w.add(std::to_string(k), {static_cast<uint8_t>(k)}, 0);
    }
    const Bytes bytes = w.build().bytes;
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t count = 0, index = 0;
    EXPECT_PKG(zip_entry_count(reader, &count), PKG_OK);
    EXPECT_EQ(count, 8191u);
    EXPECT_PKG(zip_entry_index(reader, "8190", &index), PKG_OK);
    EXPECT_EQ(index, 8190u);
    // 4097 is 0x1001, so the expected content is the single byte 1.
    EXPECT_EQ(read_named(reader, "4097").bytes, Bytes{static_cast<uint8_t>(4097)});
    zip_close(reader);
}

TEST(ZipReader, AnEmptyStoredEntryIsAZeroByteBlock) {
    ZipWriter w;
    w.add("empty", {}, 0);
    const Bytes bytes = w.build().bytes;
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t count = 0;
    // Loads the directory beforehand, so that the allocation made to fail below is the output
    // block and not part of the load.
    ASSERT_PKG(zip_entry_count(reader, &count), PKG_OK);
    uint8_t *data = nullptr;
    uint32_t length = 7;
    a.fail_at(1);
    EXPECT_PKG(zip_read(reader, "empty", &data, &length), PKG_NO_MEMORY);
    // The same call succeeds straight after the failure: running out of memory in an extraction is
    // not remembered.
    EXPECT_PKG(zip_read(reader, "empty", &data, &length), PKG_OK);
    EXPECT_EQ(length, 0u);
    // Even an empty entry yields a real block, so callers can free the result without looking at
    // the length.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(a.block_size(data), 0u);
    // The data belongs to the caller and goes back through the allocator the reader was opened
    // with.
    a.get()->ops->free(a.get(), data);
    zip_close(reader);
}

TEST(ZipReader, ArgumentsAndHandles) {
    const Bytes bytes = two_entries().build().bytes;
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t *data = nullptr;
    uint32_t n = 0;
    const char *name = nullptr;
    EXPECT_PKG(zip_read(nullptr, "x", &data, &n), PKG_BAD_HANDLE);
    EXPECT_PKG(zip_read(reader, nullptr, &data, &n), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_read(reader, "x", nullptr, &n), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_read_index(reader, 0, &data, nullptr), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_entry_count(reader, nullptr), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_entry_name(reader, 0, nullptr), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_entry_size(reader, "stored.bin", nullptr), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_check(reader, nullptr), PKG_BAD_ARGUMENT);
    EXPECT_EQ(a.live_blocks(), 1u) << "argument checks come before the directory";
    // The first call here with valid arguments, so it is the one that loads the directory. Index 2
    // is one past the last entry.
    EXPECT_PKG(zip_entry_name(reader, 2, &name), PKG_NOT_FOUND);
    EXPECT_PKG(zip_check_all(nullptr), PKG_BAD_HANDLE);
    EXPECT_PKG(zip_close(nullptr), PKG_BAD_HANDLE);
    EXPECT_EQ(zip_open_buffer(nullptr, bytes.data(), 10), nullptr);
    EXPECT_EQ(zip_open_stream(a, nullptr), nullptr);
    // A reader of another kind is not a ZIP reader.
    int16_t kind = reader->kind;
    reader->kind = PACKAGE_KIND_FOLDER;
    EXPECT_PKG(zip_entry_count(reader, &n), PKG_BAD_HANDLE);
    // The kind has to be restored before closing, or zip_close would refuse the handle and the
    // reader would stay allocated.
    reader->kind = kind;
    zip_close(reader);
}

TEST(ZipReader, ReadOnce) {
    const Bytes bytes = two_entries().build().bytes;
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    testkit::TrackingAllocator a;
    uint8_t *data = nullptr;
    uint32_t length = 0;
    // A missing allocator has a status of its own here, whereas the open functions can only return
    // null.
    EXPECT_PKG(zip_read_once(nullptr, bytes.data(), n, "stored.bin", &data, &length), PKG_NO_ALLOCATOR);
    EXPECT_PKG(zip_read_once(a, nullptr, n, "stored.bin", &data, &length), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_read_once(a, bytes.data(), 0, "stored.bin", &data, &length), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_read_once(a, bytes.data(), n, nullptr, &data, &length), PKG_BAD_ARGUMENT);
    EXPECT_PKG(zip_read_once(a, bytes.data(), n, "stored.bin", nullptr, &length), PKG_BAD_ARGUMENT);
    // The very first allocation of the call fails.
    a.fail_at(1);
    EXPECT_PKG(zip_read_once(a, bytes.data(), n, "stored.bin", &data, &length), PKG_NO_MEMORY);
    EXPECT_PKG(zip_read_once(a, bytes.data(), n, "missing", &data, &length), PKG_NOT_FOUND);
    ASSERT_PKG(zip_read_once(a, bytes.data(), n, "deflated.txt", &data, &length), PKG_OK);
    EXPECT_EQ(Bytes(data, data + length), text(3000));
    // The reader, directory and cache built for the call are gone, and so is everything from the
    // failed calls above.
    EXPECT_EQ(a.live_blocks(), 1u) << "only the data handed out";
    a.get()->ops->free(a.get(), data);
}

TEST(ZipReader, StreamsBeyondSignedReachAreRefused) {
    testkit::TestStream stream(two_entries().build().bytes);
    // Only the reported size is changed, to 2^31, one more than a signed 32-bit offset can hold.
    // The bytes are a valid archive, so the refusal comes from the size alone.
    stream.report_size(0x80000000u);
    testkit::TrackingAllocator a;
    PackageReader *reader = zip_open_stream(a, stream);
    uint32_t count = 0;
    EXPECT_PKG(zip_entry_count(reader, &count), PKG_BAD_FORMAT);
    zip_close(reader);
}

TEST(ZipReader, EveryAllocationFailureOnOpenAndReadIsNoMemory) {
    const Bytes bytes = loading_test::read_file(loading_test::fixture_path("zipfile.zip"));
    const Bytes expected = loading_test::fixture_content("text/readme.txt");
    // Both ways of reading are swept, with and without the checksum test.
    for (bool verify : {true, false}) {
        testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
            PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (reader == nullptr) {
                EXPECT_GT(a.failures_injected(), 0u);
                return;
            }
            ReadResult r = read_named(reader, "text/readme.txt", verify);
            // The allocator's count also covers failures while opening and loading, so a reader
            // that opened in spite of one would have to report it here.
            EXPECT_PKG(r.status, a.failures_injected() ? PKG_NO_MEMORY : PKG_OK);
            if (r.status == PKG_OK) {
                EXPECT_EQ(r.bytes, expected);
            }
            // A failure inside an extraction leaves the reader usable.
            if (a.failures_injected() && reader->error == PKG_OK) {
                // A failed directory load is remembered in the reader's error, so a clear error
                // means that the extraction itself ran out of memory. The retry must then return
                // the whole entry.
                EXPECT_EQ(read_named(reader, "text/readme.txt", verify).bytes, expected);
            }
            EXPECT_PKG(package_close(reader), PKG_OK);
        });
    }
}

}  // namespace
