// Single package entries read outside a content load, and the rule that
// refuses the names of content files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_load_internal.h"
#include "runtime.h"
#include "support/engine_fixture.h"
#include "support/oom_sweep.h"
#include "support/reader_double.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/zip_writer.h"

using testkit::Bytes;

// Pins down a suffix check on .krl and .bin that ignores case and runs twice: at the given length
// and at the length up to the first zero byte. "x.krl\0junk" with length 10 ends in "junk", yet
// its terminated form "x.krl" is refused. "ab\0.krl" with length 7 is refused the other way round,
// by its full length. "a.k\0rl" passes both: its last four bytes don't match, and "a.k" is too
// short to test.
TEST(ContentNameRule, ContentFileNamesAreRefusedAtEitherLength) {
    const struct {
        std::string name;
        // Kept apart from name.size() so that a row can pass fewer bytes than the name holds, as
        // "a.krl" with 3 does.
        uint32_t length;
        rt_status status;
    } cases[] = {
        {"a.krl", 5, STATUS_BAD_DATA},
        {"SERIDATA.KRL", 12, STATUS_BAD_DATA},
        {"x.Bin", 5, STATUS_BAD_DATA},
        {".krl", 4, STATUS_BAD_DATA},
        {"a.txt", 5, STATUS_OK},
        {"xkrl", 4, STATUS_OK},
        {"a.krl", 3, STATUS_OK},  // 3 bytes or fewer: no test
        {"abc", 3, STATUS_OK},
        {"ab", 2, STATUS_OK},
        {std::string("x.krl\0junk", 10), 10, STATUS_BAD_DATA},  // again at the terminated length
        {std::string("a.krl\0", 6), 6, STATUS_BAD_DATA},
        {std::string("a.k\0rl", 6), 6, STATUS_OK},
        {std::string("ab\0.krl", 7), 7, STATUS_BAD_DATA},
    };
    for (const auto &c : cases) {
        EXPECT_STATUS(rt::engine_reject_content_name(c.length, c.name.data()), c.status)
            << testing::PrintToString(c.name) << " / " << c.length;
    }
    // A null name passes here even with a nonzero length, so callers have to refuse null
    // themselves, as the entry reads below do.
    EXPECT_STATUS(rt::engine_reject_content_name(5, nullptr), STATUS_OK);
    // An unterminated name is read only within its length.
    const std::vector<char> unterminated = {'p', 'i', 'c', '.', 'p', 'n', 'g'};
    // A vector, unlike std::string, puts no zero after its last byte, so a search for the
    // terminator beyond these 7 bytes would leave the buffer.
    EXPECT_STATUS(rt::engine_reject_content_name(static_cast<uint32_t>(unterminated.size()), unterminated.data()),
                  STATUS_OK);
}

namespace {

// Serves one small package both as the file "pkg" and as a stream, so that each test can demand
// the same outcome from both routes through read().
class EngineReadEntry : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        testkit::ZipWriter zip;
        zip.add("SERIDATA.KRL", {1, 2, 3});
        zip.add("notes/readme.txt", testkit::bytes_of("embedder's own file"));
        // Overwriting the recorded checksum leaves the entry findable by name, so reading it fails
        // on its data and not on the lookup.
        zip.add("damaged.txt", testkit::bytes_of("bad crc"), 0).crc = 5;
        package = zip.build().bytes;
        reader.files["pkg"] = package;
        stream.bytes() = package;
        // Stream reads need this plugin too: without it they end in STATUS_BAD_ARGUMENT.
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, reader.record()), STATUS_OK);
    }

    // The bytes are a copy and stay empty unless the status is STATUS_OK, so a test never has an
    // engine block to free.
    struct Read {
        rt_status status;
        Bytes bytes;
    };

    // From the file "pkg" or from a stream over the same bytes.
    Read read(bool from_stream, const std::string &entry, Allocator *a = nullptr) {
        // Both outputs start with junk, a non-null address and 77, so that the checks after a
        // failure prove the call itself cleared them.
        uint8_t *data = reinterpret_cast<uint8_t *>(this);
        uint32_t size = 77;
        rt_status status = from_stream ? engine_read_entry_from_stream(handle(), a, stream, entry.data(),
                                                                       static_cast<int32_t>(entry.size()), &data, &size)
                                       : engine_read_entry_from_file(handle(), a, 3, "pkg", entry.data(),
                                                                     static_cast<int32_t>(entry.size()), &data, &size);
        Read r{status, {}};
        if (status == STATUS_OK) {
            r.bytes.assign(data, data + size);
            // The block must go back to the allocator it came from: the one passed in, or the
            // fixture's when none was given.
            Allocator *owner = a != nullptr ? a : allocator.get();
            owner->ops->free(owner, data);
        } else if (status != STATUS_BAD_ARGUMENT) {
            // STATUS_BAD_ARGUMENT is left out of this check, so nothing is required of the outputs
            // after it. Any other failure must have reset both.
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
        }
        return r;
    }

    // The intact copy from which the out-of-memory test refills the stream.
    Bytes package;
    testkit::MemoryReader reader{journal};
    testkit::TestStream stream{{}};
};

}  // namespace

TEST_F(EngineReadEntry, FromAFileOrAStreamTheCallerOwnsTheBytes) {
    for (bool from_stream : {false, true}) {
        SCOPED_TRACE(from_stream ? "from a stream" : "from a file");
        Read r = read(from_stream, "notes/readme.txt");
        ASSERT_STATUS(r.status, STATUS_OK);
        EXPECT_EQ(r.bytes, testkit::bytes_of("embedder's own file"));
        testkit::TrackingAllocator mine;
        r = read(from_stream, "notes/readme.txt", mine);
        ASSERT_STATUS(r.status, STATUS_OK) << "the block comes from the given allocator";
        // read() has already freed the result through this allocator, so a block still live here
        // would be a leftover of the read itself.
        EXPECT_EQ(mine.live_blocks(), 0u);
        EXPECT_EQ(reader.open_count, 0u);
    }
}

TEST_F(EngineReadEntry, ContentNamesAreRefusedBeforeThePackageIsTouched) {
    for (const char *name : {"SERIDATA.KRL", "other.krl", "DATA.BIN", "x.bIn"}) {
        for (bool from_stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (from_stream ? " from a stream" : " from a file"));
            // A name missing from the package also gives STATUS_BAD_DATA, so for "other.krl" the
            // status alone proves little. The emptied journal and call counters show that the
            // refusal came before any access.
            journal.clear();
            stream.reset_counters();
            EXPECT_STATUS(read(from_stream, name).status, STATUS_BAD_DATA);
            EXPECT_TRUE(journal.entries().empty()) << "no file opened";
            EXPECT_EQ(stream.total_calls(), 0u);
        }
    }
}

TEST_F(EngineReadEntry, FailuresHandOutNothing) {
    const struct {
        const char *entry;
        rt_status status;
    } cases[] = {{"damaged.txt", STATUS_BAD_DATA}, {"notes/missing.txt", STATUS_BAD_DATA}};
    for (const auto &c : cases) {
        for (bool from_stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.entry << (from_stream ? " from a stream" : " from a file"));
            EXPECT_STATUS(read(from_stream, c.entry).status, c.status);
        }
    }
    uint8_t *data = nullptr;
    uint32_t size = 0;
    // A missing package file keeps STATUS_NOT_FOUND, whereas a missing entry inside a readable
    // package is STATUS_BAD_DATA.
    EXPECT_STATUS(engine_read_entry_from_file(handle(), nullptr, 7, "missing", "a.txt", 5, &data, &size),
                  STATUS_NOT_FOUND)
        << "the file read's own status";
    EXPECT_EQ(data, nullptr);
}

TEST_F(EngineReadEntry, ArgumentsAndTheReaderComeFirst) {
    uint8_t *data = nullptr;
    uint32_t size = 0;
    const char *e = "notes/readme.txt";
    // Each call up to the reader's removal has exactly one bad argument, so no other fault can
    // account for the status. The 16 is the full length of "notes/readme.txt".
    EXPECT_STATUS(engine_read_entry(nullptr, nullptr, stream, 0, nullptr, e, 16, &data, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry(handle(), nullptr, stream, 0, nullptr, nullptr, 16, &data, &size),
                  STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry(handle(), nullptr, stream, 0, nullptr, e, 0, &data, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry(handle(), nullptr, stream, 0, nullptr, e, -1, &data, &size), STATUS_BAD_ARGUMENT)
        << "a negative length is refused, not read as terminated";
    EXPECT_STATUS(engine_read_entry(handle(), nullptr, stream, 0, nullptr, e, 16, nullptr, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry(handle(), nullptr, stream, 0, nullptr, e, 16, &data, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry_from_file(handle(), nullptr, 0, "pkg", e, 16, &data, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry_from_file(handle(), nullptr, 3, nullptr, e, 16, &data, &size), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_read_entry_from_stream(handle(), nullptr, nullptr, e, 16, &data, &size), STATUS_BAD_ARGUMENT);
    // Done last, because without a reader the calls above would return the same status for a
    // different reason.
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, nullptr), STATUS_OK);
    EXPECT_STATUS(read(true, e).status, STATUS_BAD_ARGUMENT) << "a reader is needed even for a stream";
}

TEST_F(EngineReadEntry, OutOfMemoryLeavesNothing) {
    testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
        for (bool from_stream : {false, true}) {
            // The stream outlives each run of the sweep, so its content is put back before every
            // read.
            stream.bytes() = package;
            Read r = read(from_stream, "notes/readme.txt", a);
            EXPECT_STATUS(r.status, a.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
            // The failure count stays nonzero once an allocation has failed. Going on to the
            // stream read would then expect STATUS_NO_MEMORY from a call that may well succeed.
            if (a.failures_injected() != 0) {
                return;
            }
        }
    });
}
