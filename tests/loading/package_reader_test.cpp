// Package recognition, the dispatch on the reader's kind, kind 14, and the
// folder kind over a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "loading/package_helpers.h"
#include "loading/zip_reader.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"

namespace {

namespace fs = std::filesystem;
using loading_test::Bytes;
using loading_test::read_named;
using testkit::bytes_of;

// Reads the archive again on each call and returns a fresh copy, so a test can alter its own
// bytes, as the 'Q' case does, without affecting another test.
Bytes zip_bytes() {
    return loading_test::read_file(loading_test::fixture_path("zipfile.zip"));
}

// ---- recognition ----

TEST(PackageReader, RecognisesTheKindFromTheFirstBytes) {
    // The wrapped package starts with "DKRL". Changing its fourth byte gives "DKRX", which must be
    // refused outright and not fall back to the folder kind, although it also starts with 'D'.
    Bytes wrapped = testkit::wrap_package(zip_bytes());
    Bytes wrapped_bad = wrapped;
    wrapped_bad[3] = 'X';
    Bytes other = zip_bytes();
    other[0] = 'Q';  // anything unrecognised is a ZIP archive
    struct Case {
        const char *what;
        Bytes bytes;
        int kind;  // 0: no reader
    };
    // A leading 'D' is ambiguous: "DKR" with a fourth byte is judged as a header, while any other
    // 'D' input here names a folder. "DKR" alone has no fourth byte to judge, so it counts as the
    // folder "KR".
    const Case cases[] = {
        {"'P'", zip_bytes(), PACKAGE_KIND_ZIP},
        {"'Q'", other, PACKAGE_KIND_ZIP},
        {"0x84", Bytes{0x84, 1, 2}, PACKAGE_KIND_UNSUPPORTED},
        {"\"DKRL\" header", wrapped, PACKAGE_KIND_WRAPPED},
        {"\"DKR\" then another byte", wrapped_bad, 0},
        {"\"DKR\" alone is a folder", bytes_of("DKR"), PACKAGE_KIND_FOLDER},
        {"'D' and a path", bytes_of("D/tmp"), PACKAGE_KIND_FOLDER},
        {"'D' alone", bytes_of("D"), PACKAGE_KIND_FOLDER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TrackingAllocator a;
        PackageReader *reader = package_open_buffer(a, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(reader != nullptr ? reader->kind : 0, c.kind);
        if (reader != nullptr) {
            EXPECT_EQ(reader->allocator, a.get());
            // A reader opened on a buffer reads through the memory stream embedded in itself, so
            // its stream pointer points into the reader. A bytewise copy of the reader would still
            // refer to the first one's stream.
            EXPECT_EQ(reader->stream, reinterpret_cast<Stream *>(&reader->memory));
            EXPECT_PKG(package_close(reader), PKG_OK);
        }
    }
    testkit::TrackingAllocator a;
    const Bytes z = zip_bytes();
    // An empty buffer, a null buffer and a null allocator each give no reader, and so does an
    // allocation failure on a valid archive. Opening has no status to return, so null stands for
    // all of these.
    EXPECT_EQ(package_open_buffer(a, z.data(), 0), nullptr);
    EXPECT_EQ(package_open_buffer(a, nullptr, 10), nullptr);
    EXPECT_EQ(package_open_buffer(nullptr, z.data(), 10), nullptr);
    a.fail_at(1);
    EXPECT_EQ(package_open_buffer(a, z.data(), static_cast<uint32_t>(z.size())), nullptr);
}

// A stream is sniffed by reading its first four bytes, and this happens just when it holds more
// than four. Shorter streams are taken as ZIP without being read, which is why their position
// stays 0. This differs from buffers, where three bytes starting with 'D' are already a folder.
TEST(PackageReader, SniffsOnlyStreamsLongerThanFourBytes) {
    struct Case {
        const char *what;
        Bytes bytes;
        int kind;
        uint32_t position;  // where the stream is left
    };
    const Case cases[] = {
        {"3-byte 'D' stream", bytes_of("Dab"), PACKAGE_KIND_ZIP, 0},
        {"4-byte \"DKRL\" stream counts as zeros", bytes_of("DKRL"), PACKAGE_KIND_ZIP, 0},
        {"5-byte 'D' stream", bytes_of("D/tmp"), PACKAGE_KIND_FOLDER, 4},
        {"0x84 stream", Bytes{0x84, 0, 0, 0, 0}, PACKAGE_KIND_UNSUPPORTED, 4},
        {"ZIP stream", zip_bytes(), PACKAGE_KIND_ZIP, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TestStream stream(c.bytes);
        testkit::TrackingAllocator a;
        PackageReader *reader = package_open_stream(a, stream);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->kind, c.kind);
        EXPECT_EQ(reader->stream, stream.get());
        // Sniffing does not rewind: after it the stream stands at 4, so later operations cannot
        // assume that it is at its beginning.
        EXPECT_EQ(stream.position(), c.position);
        // This applies to the 3-byte and 4-byte cases. Opening them succeeds because nothing has
        // been parsed yet, and the bad format shows up at the first operation that needs the
        // archive's structure.
        if (c.kind == PACKAGE_KIND_ZIP && c.bytes.size() < 22) {
            uint32_t n = 0;
            EXPECT_PKG(package_entry_count(reader, &n), PKG_BAD_FORMAT);
        }
        package_close(reader);
    }
    testkit::TrackingAllocator a;
    EXPECT_EQ(package_open_stream(a, nullptr), nullptr);
    testkit::TestStream stream(zip_bytes());
    EXPECT_EQ(package_open_stream(nullptr, stream), nullptr);
}

// ---- dispatch ----

// Every operation on one reader, with usable arguments or with nulls.
std::vector<int> all_operations(PackageReader *reader, bool with_arguments) {
    // The returned statuses keep the order of the calls below, and the expected vectors in the
    // dispatch test are matched by position. A new operation needs a new element in each of them
    // and a new count where they are filled with one value. The null check at the end means this
    // helper suits readers whose reads all fail, because a successful read would hand out a buffer
    // that nobody frees.
    uint8_t *data = nullptr;
    uint32_t n = 0;
    const char *name = nullptr;
    uint8_t **d = with_arguments ? &data : nullptr;
    uint32_t *l = with_arguments ? &n : nullptr;
    const char *entry = with_arguments ? "SERIDATA.KRL" : nullptr;
    std::vector<int> r = {
        package_read(reader, entry, d, l),
        package_read_unverified(reader, entry, d, l),
        package_check(reader, entry),
        package_check_all(reader),
        package_entry_size(reader, entry, l),
        package_entry_count(reader, l),
        package_entry_name(reader, 0, with_arguments ? &name : nullptr),
        package_entry_index(reader, entry, l),
        package_read_index(reader, 0, d, l),
        package_read_index_unverified(reader, 0, d, l),
    };
    EXPECT_EQ(data, nullptr);
    return r;
}

TEST(PackageReader, DispatchAnswersForEachKind) {
    const int H = PKG_BAD_HANDLE, U = PKG_UNSUPPORTED, A = PKG_BAD_ARGUMENT, OK = PKG_OK;
    // A null reader is answered before anything else is looked at, so all ten operations and the
    // close report a bad handle.
    EXPECT_EQ(all_operations(nullptr, true), std::vector<int>(10, H));
    EXPECT_EQ(package_close(nullptr), H);

    testkit::TrackingAllocator a;
    const Bytes z = zip_bytes();
    PackageReader *reader = package_open_buffer(a, z.data(), static_cast<uint32_t>(z.size()));
    // An unknown kind is treated like a bad handle, even by close, which must then leave the
    // reader allocated. The test depends on that: it goes on using the same reader and puts the
    // ZIP kind back so that the second close can release it.
    reader->kind = 15;
    EXPECT_EQ(all_operations(reader, true), std::vector<int>(10, H));
    EXPECT_EQ(package_close(reader), H);
    reader->kind = PACKAGE_KIND_ZIP;
    // The fourth answer is OK because package_check_all takes no arguments that could be null, so
    // it really checks the archive. The other nine refuse their null arguments.
    EXPECT_EQ(all_operations(reader, false), std::vector<int>({A, A, A, OK, A, A, A, A, A, A}));
    package_close(reader);

    // Kind 14 refuses everything, whatever the arguments, and closes.
    const Bytes refused = {0x84, 'P', 'K'};
    reader = package_open_buffer(a, refused.data(), 3);
    // The refusal is already recorded in the reader when it is opened, before any operation is
    // tried.
    EXPECT_EQ(reader->error, U);
    EXPECT_EQ(all_operations(reader, true), std::vector<int>(10, U));
    EXPECT_EQ(all_operations(reader, false), std::vector<int>(10, U));
    EXPECT_EQ(package_close(reader), OK);

    // The folder kind offers no listing or indices.
    const Bytes folder = bytes_of("D/nonexistent-folder");
    // Opening does not look for the folder, so a path that does not exist still gives a reader,
    // and the absence shows up as "not found" on each lookup by name.
    reader = package_open_buffer(a, folder.data(), static_cast<uint32_t>(folder.size()));
    const int N = PKG_NOT_FOUND;
    // package_check_all answers OK even for a missing folder. The last five operations, which
    // count, name or index entries, are unsupported.
    EXPECT_EQ(all_operations(reader, true), std::vector<int>({N, N, N, OK, N, U, U, U, U, U}));
    // Null arguments are detected before the lack of support, so the five listing operations
    // answer "bad argument" here and not "unsupported" as above.
    EXPECT_EQ(all_operations(reader, false), std::vector<int>({A, A, A, OK, A, A, A, A, A, A}));
    EXPECT_EQ(package_close(reader), OK);
    // Three readers were opened on this allocator. A balance of zero shows that each was released,
    // including the one whose first close was refused.
    EXPECT_EQ(a.live_blocks(), 0u);
}

// ---- the folder kind ----

class FolderPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/loading-tests-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The package is one level below the temporary root. This leaves room for outside.txt, a
        // file that really exists just above the package, so refusing "../outside.txt" cannot be
        // mistaken for a file that is merely missing.
        folder_ = root_ / "package";
        fs::create_directories(folder_ / "img");
        fs::create_directories(folder_ / "C:" / "other");
        write(folder_ / "SERIDATA.KRL", "KQ content stream");
        write(folder_ / "img" / "a.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
        write(folder_ / "empty.dat", "");
        write(folder_ / "a..b", "dots inside a name");
        write(folder_ / "C:" / "other" / "b.png", "inside, below a folder named C:");
        write(folder_ / "\xff.txt", "a name that is not UTF-8");
        write(root_ / "outside.txt", "outside the package");
        // A pipe without a writer blocks a plain open for reading, so a reader that opened it that
        // way would hang the test instead of failing it.
        ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    }
    // Removes the whole tree, including files that single tests add, such as big.bin.
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the content is on hand for whatever reads it next.
    static void write(const fs::path &p, const std::string &content) { std::ofstream(p, std::ios::binary) << content; }

    // A folder package is the byte 'D' followed directly by the path, with no terminating NUL. The
    // path's length comes from the package size.
    Bytes package(const std::string &folder) const { return bytes_of("D" + folder); }

    fs::path root_;
    fs::path folder_;
};

TEST_F(FolderPackage, ReadsFilesBelowTheFolderOnly) {
    struct Case {
        const char *name;
        int read;   // package_read
        int check;  // package_check; package_entry_size answers alike
    };
    const int OK = PKG_OK, N = PKG_NOT_FOUND;
    const Case cases[] = {
        {"SERIDATA.KRL", OK, OK},
        {"img/a.png", OK, OK},
        {"empty.dat", OK, OK},
        {"a..b", OK, OK},
        {"missing.txt", N, N},
        {"seridata.krl", N, N},  // names are case-sensitive
        {"img", N, N},           // a folder is not an entry
        {"", N, N},              // the package folder itself
        {"pipe", N, N},          // nor is a pipe, and opening one does not wait
        {"../outside.txt", N, N},
        {"img/../../outside.txt", N, N},
        {"img/../SERIDATA.KRL", N, N},  // every ".." is refused, also one that stays inside
        {"..", N, N},
        {"/etc/hostname", N, N},
        {"img\\a.png", N, N},
        {"\xff.txt", N, N},  // not UTF-8
        // A drive-letter name would name a file outside the folder: reads
        // refuse it; checks and sizes look for it below the folder.
        {"C:/other/b.png", N, OK},
        {"C:", N, N},
    };
    testkit::TrackingAllocator a;
    const Bytes bytes = package(folder_.string());
    PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->kind, PACKAGE_KIND_FOLDER);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Verified and unverified reads must agree for a folder, so one expected status serves
        // both.
        for (bool verify : {true, false}) {
            loading_test::ReadResult r = read_named(reader, c.name, verify);
            EXPECT_EQ(r.status, c.read);
            if (r.status == OK) {
                // Joining an absolute name to folder_ would discard the folder, but just the cases
                // that read successfully get here, and their names are relative.
                EXPECT_EQ(r.bytes, loading_test::read_file((folder_ / c.name).string()));
            }
        }
        EXPECT_EQ(package_check(reader, c.name), c.check);
        // The starting value is not the size of any fixture file, so an operation that reported OK
        // without storing a size would fail the comparison below.
        uint32_t size = 0xFFFFFFFF;
        EXPECT_EQ(package_entry_size(reader, c.name, &size), c.check);
        if (c.check == OK) {
            EXPECT_EQ(size, fs::file_size(folder_ / c.name));
        }
    }
    // The folder holds a pipe and a name that is not UTF-8, neither of which can be read as an
    // entry, yet the check of the whole package still answers OK.
    EXPECT_EQ(package_check_all(reader), OK);
    EXPECT_EQ(package_close(reader), OK);
}

TEST_F(FolderPackage, ThePathMayEndInASeparatorAndComeFromAStream) {
    const Bytes bytes = package(folder_.string() + "/");
    testkit::TestStream stream(bytes);
    testkit::TrackingAllocator a;
    PackageReader *reader = package_open_stream(a, stream);
    ASSERT_EQ(reader->kind, PACKAGE_KIND_FOLDER);
    EXPECT_PKG(read_named(reader, "img/a.png").status, PKG_OK);
    // Each operation reads the folder path again from the stream.
    stream.reset_counters();
    EXPECT_PKG(package_check(reader, "SERIDATA.KRL"), PKG_OK);
    // The check fetches the path in one read that starts at offset 1, just past the 'D', and takes
    // all the remaining bytes.
    EXPECT_EQ(stream.read_positions(), std::vector<uint32_t>{1});
    EXPECT_EQ(stream.read_sizes(), std::vector<uint32_t>{static_cast<uint32_t>(bytes.size() - 1)});
    package_close(reader);
}

TEST_F(FolderPackage, PathLimits) {
    // Extra separators lengthen the folder path without changing the folder.
    const std::string base = folder_.string();
    // Builds a package of exactly package_size bytes: the 'D', the base path, and slashes for the
    // rest. The size must be at least one more than the base path's length, or the unsigned
    // subtraction wraps.
    auto padded = [&](size_t package_size) {
        return bytes_of("D" + base + std::string(package_size - 1 - base.size(), '/'));
    };
    struct Case {
        const char *what;
        Bytes bytes;
        const char *name;
        int status;
    };
    const std::string name = "SERIDATA.KRL";
    // Folder, '/', name and NUL: exactly 4096 bytes, then one more.
    const size_t fits = 4096 - 1 - name.size() - 1;
    const Case cases[] = {
        {"path of 4096 bytes with its NUL", padded(fits + 1), "SERIDATA.KRL", PKG_OK},
        {"path of 4097 bytes with its NUL", padded(fits + 2), "SERIDATA.KRL", PKG_NOT_FOUND},
        {"package of 4096 bytes", padded(4096), "x", PKG_NOT_FOUND},
        {"package of 4097 bytes", padded(4097), "x", PKG_NOT_FOUND},
        {"an empty folder path", bytes_of("D"), "SERIDATA.KRL", PKG_NOT_FOUND},
        {"folder path not UTF-8", bytes_of("D" + base + "\xc0\xaf"), "SERIDATA.KRL", PKG_NOT_FOUND},
        // Cut at the NUL, the path would name img/a.png itself.
        {"folder path holding a NUL", bytes_of("D" + base + "/img/a.png" + std::string(1, '\0') + "zz"), "q",
         PKG_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TrackingAllocator a;
        PackageReader *reader = package_open_buffer(a, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Each of these packages opens, even those with an unusable path. The limits take effect
        // when a name is looked up, and read and check must apply them alike.
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(read_named(reader, c.name).status, c.status);
        EXPECT_EQ(package_check(reader, c.name), c.status);
        package_close(reader);
    }
}

TEST_F(FolderPackage, FilesBeyondThirtyTwoBitSizesAreRefused) {
    const fs::path big = folder_ / "big.bin";
    write(big, "");
    // The size is 2^32 + 1, which would become 1 if cut to 32 bits. An unchecked conversion would
    // thus pass for a tiny valid file instead of failing visibly.
    fs::resize_file(big, 0x100000001ull);  // sparse: nothing is written
    testkit::TrackingAllocator a;
    const Bytes bytes = package(folder_.string());
    PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t size = 0;
    EXPECT_PKG(read_named(reader, "big.bin").status, PKG_UNSUPPORTED);
    EXPECT_PKG(package_entry_size(reader, "big.bin", &size), PKG_UNSUPPORTED);
    // A check reports no size, so the file's length does not matter to it.
    EXPECT_PKG(package_check(reader, "big.bin"), PKG_OK);
    // The largest request is the reader itself, so the size was refused before a buffer for the
    // content was requested.
    EXPECT_EQ(a.largest_request(), sizeof(PackageReader)) << "no buffer was asked for";
    package_close(reader);
}

TEST_F(FolderPackage, EveryAllocationFailureOnOpenAndReadIsNoMemory) {
    const Bytes bytes = package(folder_.string());
    const Bytes expected = loading_test::read_file((folder_ / "img" / "a.png").string());
    // The expected bytes are loaded before the sweep, so the body allocates from the failing
    // allocator just for the package under test.
    testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
        PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (reader == nullptr) {
            // A null reader is acceptable only if an allocation was made to fail. There is nothing
            // to close then, so the body returns.
            EXPECT_GT(a.failures_injected(), 0u);
            return;
        }
        loading_test::ReadResult r = read_named(reader, "img/a.png");
        // An injected failure must surface as "no memory", neither hidden nor turned into another
        // status such as "not found".
        EXPECT_PKG(r.status, a.failures_injected() ? PKG_NO_MEMORY : PKG_OK);
        if (r.status == PKG_OK) {
            EXPECT_EQ(r.bytes, expected);
        }
        // The reader must still close normally after a read that failed for lack of memory.
        EXPECT_PKG(package_close(reader), PKG_OK);
    });
}

}  // namespace
