// The wrapped kind: the header test, the window over the package, and the
// inner reader's statuses passed through.

#include <gtest/gtest.h>

#include <algorithm>

#include "loading/package_helpers.h"
#include "loading/wrapped_zip.h"
#include "loading/zip_reader.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"

namespace {

using loading_test::Bytes;
using testkit::WrapSpec;

Bytes fixture(const char *name) {
    return loading_test::read_file(loading_test::fixture_path(name));
}

// Goes through the general opener, so each test also proves that the package is recognised as
// wrapped. The reader works over b's own memory, so b has to outlive it.
PackageReader *open(testkit::TrackingAllocator &a, const Bytes &b) {
    return package_open_buffer(a, b.data(), static_cast<uint32_t>(b.size()));
}

TEST(WrappedZip, ReadsTheFixturesBehindAHeader) {
    for (const char *archive : loading_test::kFixtureArchives) {
        SCOPED_TRACE(archive);
        WrapSpec spec;
        // The header takes 20 bytes, so 13 bytes of filler put the window at 20 + 13 = 33, the
        // offset expected below.
        spec.filler = 13;
        // Whatever lies after the window is never looked at, not even a
        // second archive with an end record of its own.
        spec.after = fixture("infozip.zip");
        const Bytes package = testkit::wrap_package(fixture(archive), spec);
        testkit::TrackingAllocator a;
        PackageReader *reader = open(a, package);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->kind, PACKAGE_KIND_WRAPPED);
        // The window is a stream embedded in the reader itself, not a separate block.
        EXPECT_EQ(reader->window, &reader->window_stream);
        EXPECT_EQ(reader->window->offset, 33u);
        loading_test::expect_fixture_entries(reader);
        // A window over memory is inflated in place: no input chunk.
        EXPECT_EQ(reader->inner->cache_chunk, nullptr);
        // Reading entries loads the inner reader's directory and leaves no trace in the outer
        // reader's flags or error.
        EXPECT_EQ(reader->flags, 0u);
        EXPECT_PKG(reader->error, PKG_OK);
        EXPECT_PKG(package_close(reader), PKG_OK);
    }
}

TEST(WrappedZip, OpensOverACallersStream) {
    const Bytes package = testkit::wrap_package(fixture("zipfile.zip"));
    testkit::TestStream stream(package);
    testkit::TrackingAllocator a;
    PackageReader *reader = package_open_stream(a, stream);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->kind, PACKAGE_KIND_WRAPPED);
    EXPECT_EQ(reader->stream, stream.get());
    // Without filler the window follows the 20-byte header directly.
    EXPECT_EQ(stream.position(), 20u) << "left at the window's start";
    loading_test::expect_fixture_entries(reader);
    EXPECT_NE(reader->inner->cache_chunk, nullptr) << "a caller's stream is read through chunks";
    package_close(reader);
}

TEST(WrappedZip, HeaderTests) {
    const Bytes zip = fixture("zipfile.zip");
    const uint32_t n = static_cast<uint32_t>(zip.size());
    struct Case {
        const char *what;
        Bytes package;
        bool opens;
    };
    // Wraps the same archive under a varied header, so a case differs from the plain one only in
    // the fields its spec sets.
    auto wrapped = [&](WrapSpec spec) { return testkit::wrap_package(zip, spec); };
    WrapSpec value7;
    value7.header_value = 7;
    WrapSpec one_byte_long;
    // The window would run from 20 to 20 + n + 1, while the package ends at 20 + n.
    one_byte_long.window_length = n + 1;
    WrapSpec exact_end;
    // Five zero bytes follow the archive inside the window, so the inner search also has to step
    // back over them to the end record.
    exact_end.after = Bytes(5, 0);
    exact_end.window_length = n + 5;  // the archive and its tail: the window ends at the package's end
    WrapSpec wrapping;
    wrapping.window_offset = 0xFFFFFFF0u;
    // 0xFFFFFFF0 + 0x20 is 0x10 modulo 2^32, which lies inside the package. Comparing only the
    // 32-bit sum with the package's size would accept this window.
    wrapping.window_length = 0x20;  // the sum wraps to a small value
    // A window from offset 0 holds the header too; the archive's offsets
    // then count from the header's first byte.
    testkit::ZipWriter stubbed;
    // The prefix keeps 20 bytes free for the header, and six entries match the count that the loop
    // below expects of every package that opens.
    stubbed.prefix = Bytes(20, 0);
    for (int k = 0; k < 6; ++k) {
        stubbed.add("e" + std::to_string(k), Bytes(10, static_cast<uint8_t>(k)), 0);
    }
    Bytes from_zero = stubbed.build().bytes;
    WrapSpec zero;
    zero.window_offset = 0;
    zero.window_length = static_cast<uint32_t>(from_zero.size());
    // Wrapping an empty archive yields just the header. It overwrites the zero prefix in place, so
    // the offsets the writer has recorded stay valid.
    std::copy_n(testkit::wrap_package(Bytes{}, zero).begin(), 20, from_zero.begin());
    Bytes nineteen = testkit::wrap_package(zip);
    // One byte short of a whole header.
    nineteen.resize(19);
    Bytes wrong_fourth = testkit::wrap_package(zip);
    // The first three magic bytes stay right, so a comparison that stops early would let this
    // through.
    wrong_fourth[3] = 'X';
    const Case cases[] = {
        {"plain", wrapped({}), true},
        {"19 bytes", nineteen, false},
        {"header value 7", wrapped(value7), false},
        {"header value 8", wrapped({}), true},
        {"window one byte beyond the package", wrapped(one_byte_long), false},
        {"window ending at the package's end", wrapped(exact_end), true},
        {"window whose end wraps around", wrapped(wrapping), false},
        {"window from offset 0", from_zero, true},
        {"fourth magic byte differs", wrong_fourth, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TrackingAllocator a;
        PackageReader *reader = open(a, c.package);
        EXPECT_EQ(reader != nullptr, c.opens);
        if (reader != nullptr) {
            uint32_t count = 0;
            // An accepted header says nothing about the window's place. Counting the entries makes
            // the inner reader find its directory there, which fails if the window is off.
            EXPECT_PKG(package_entry_count(reader, &count), PKG_OK);
            EXPECT_EQ(count, 6u);
            package_close(reader);
        }
        // Holds for both outcomes: a refused open must give back whatever it allocated, just as a
        // close does.
        EXPECT_EQ(a.live_blocks(), 0u);
    }
}

TEST(WrappedZip, TheSearchStartsAtTheWindowsEnd) {
    // The first window read lies 128 bytes before the window's end, in the
    // package's coordinates; the 'P's after the window are never read.
    const Bytes zip = fixture("zipfile.zip");
    WrapSpec spec;
    // The window now starts at 20 + 100 = 120.
    spec.filler = 100;
    // 'P' is the first byte of the end record's signature, so a search that strayed past the
    // window would meet false candidates here.
    spec.after = Bytes(500, 'P');
    const Bytes package = testkit::wrap_package(zip, spec);
    testkit::TestStream stream(package);
    testkit::TrackingAllocator a;
    PackageReader *reader = package_open_stream(a, stream);
    ASSERT_NE(reader, nullptr);
    // Drops the reads made while opening, so that entry 0 of the lists below is the first read of
    // the search.
    stream.reset_counters();
    uint32_t count = 0;
    EXPECT_PKG(package_entry_count(reader, &count), PKG_OK);
    ASSERT_GE(stream.read_sizes().size(), 1u);
    EXPECT_EQ(stream.read_sizes()[0], 128u);
    EXPECT_EQ(stream.read_positions()[0], 20 + 100 + zip.size() - 128);
    // Checks the end of each read, not only its start: a read that begins in the window could
    // still run over into the 'P's.
    for (size_t k = 0; k < stream.read_sizes().size(); ++k) {
        EXPECT_LE(stream.read_positions()[k] + stream.read_sizes()[k], 20 + 100 + zip.size());
    }
    package_close(reader);
}

TEST(WrappedZip, ADamagedInnerArchiveAnswersItsStatusEveryTime) {
    Bytes zip = fixture("zipfile.zip");
    // The archive is cut before it is wrapped, so the header describes the shortened window
    // correctly. Opening succeeds and the damage shows only when the directory is needed.
    zip.resize(zip.size() - 30);  // the end record is gone
    const Bytes package = testkit::wrap_package(zip);
    testkit::TrackingAllocator a;
    PackageReader *reader = open(a, package);
    ASSERT_NE(reader, nullptr);
    uint32_t n = 0;
    const char *name = nullptr;
    // The second round asks again after the load has failed: each call must repeat the status, not
    // answer from a half-loaded directory.
    for (int round = 0; round < 2; ++round) {
        EXPECT_PKG(package_entry_count(reader, &n), PKG_BAD_FORMAT);
        EXPECT_PKG(loading_test::read_named(reader, "SERIDATA.KRL").status, PKG_BAD_FORMAT);
        EXPECT_PKG(loading_test::read_indexed(reader, 0, false).status, PKG_BAD_FORMAT);
        EXPECT_PKG(package_check(reader, "SERIDATA.KRL"), PKG_BAD_FORMAT);
        EXPECT_PKG(package_check_all(reader), PKG_BAD_FORMAT);
        EXPECT_PKG(package_entry_size(reader, "SERIDATA.KRL", &n), PKG_BAD_FORMAT);
        EXPECT_PKG(package_entry_name(reader, 0, &name), PKG_BAD_FORMAT);
        EXPECT_PKG(package_entry_index(reader, "SERIDATA.KRL", &n), PKG_BAD_FORMAT);
    }
    EXPECT_EQ(reader->error, PKG_OK) << "the sticky status is the inner reader's";
    EXPECT_PKG(reader->inner->error, PKG_BAD_FORMAT);
    package_close(reader);
}

TEST(WrappedZip, HandlesAndArguments) {
    const Bytes package = testkit::wrap_package(fixture("zipfile.zip"));
    testkit::TrackingAllocator a;
    EXPECT_EQ(wrapped_open_buffer(nullptr, package.data(), 100), nullptr);
    EXPECT_EQ(wrapped_open_stream(a, nullptr), nullptr);
    // This one answers 0 for a bad call, not a package status.
    EXPECT_EQ(wrapped_read_header(nullptr, nullptr), 0);
    EXPECT_PKG(wrapped_close(nullptr), PKG_BAD_HANDLE);
    uint32_t n = 0;
    EXPECT_PKG(wrapped_entry_count(nullptr, &n), PKG_BAD_HANDLE);
    // Ten bytes are no archive, but opening a ZIP reader reads nothing. All that is wanted here is
    // a live handle of the other kind.
    PackageReader *zip = zip_open_buffer(a, package.data(), 10);
    EXPECT_EQ(wrapped_entry_count(zip, &n), PKG_BAD_HANDLE) << "not a wrapped reader";
    // The refused close must leave the reader alone, since zip_close still has to release it.
    EXPECT_PKG(wrapped_close(zip), PKG_BAD_HANDLE);
    zip_close(zip);
    PackageReader *reader = wrapped_open_buffer(a, package.data(), static_cast<uint32_t>(package.size()));
    ASSERT_NE(reader, nullptr);
    EXPECT_PKG(wrapped_read(reader, nullptr, nullptr, nullptr), PKG_BAD_ARGUMENT);
    EXPECT_PKG(wrapped_close(reader), PKG_OK);
}

TEST(WrappedZip, EveryAllocationFailureOnOpenAndReadIsNoMemory) {
    const Bytes package = testkit::wrap_package(fixture("infozip_streamed.zip"));
    const Bytes expected = loading_test::fixture_content("text/readme.txt");
    testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
        PackageReader *reader = open(a, package);
        // Opening has no status to return, so a null reader is accepted only if an allocation
        // really failed.
        if (reader == nullptr) {
            EXPECT_GT(a.failures_injected(), 0u);
            return;
        }
        loading_test::ReadResult r = loading_test::read_named(reader, "text/readme.txt");
        // The expected status follows from the allocator's own count, so a failure that was
        // swallowed and reported as success is caught too.
        EXPECT_PKG(r.status, a.failures_injected() ? PKG_NO_MEMORY : PKG_OK);
        if (r.status == PKG_OK) {
            EXPECT_EQ(r.bytes, expected);
        }
        // Closing succeeds even after a read that ran out of memory.
        EXPECT_PKG(package_close(reader), PKG_OK);
    });
}

}  // namespace
