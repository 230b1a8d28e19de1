// The host's resource reader, called through its operation table as the
// engine reads a package or an entry named by file, on a temporary folder.

#include "plugins/resource_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using host::ResourceReader;

// Exercises a file reader through its operation table on a temporary folder built anew for each
// test. SetUp makes a package folder with three files and places a fourth outside it, and TearDown
// removes them. The static helpers wrap the open, size, read and close operations, which share the
// reader's one open file and its position. The tests cover whole and partial reads, refused names,
// and a reader with no folder.
class ResourceReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "reader_XXXXXX";
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer, and the pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        root_ = top_ + "/package";
        ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0700), 0);
        for (int i = 0; i < 1000; ++i) {
            // The cast keeps the low byte: i = 37 gives 259, stored as 3. The sequence repeats
            // after 256 bytes, so a read from a slightly wrong offset shows up as different data.
            package_.push_back(static_cast<uint8_t>(i * 7));
        }
        write(root_ + "/pkg.zip", package_);
        write(root_ + "/sub/inner.bin", {1, 2, 3});
        write(root_ + "/empty.bin", {});
        // This file really exists above the package folder, so a name that leads to it must be
        // refused for its form and not because nothing is there.
        write(top_ + "/secret.bin", {9, 9});
    }
    void TearDown() override {
        // Files go before folders and inner folders before outer ones, because rmdir removes only
        // empty folders. A file added in SetUp must be listed here too.
        for (const char *f : {"/package/pkg.zip", "/package/sub/inner.bin", "/package/empty.bin", "/secret.bin"}) {
            std::remove((top_ + f).c_str());
        }
        rmdir((root_ + "/sub").c_str());
        rmdir(root_.c_str());
        rmdir(top_.c_str());
    }

    static void write(const std::string &path, const std::vector<uint8_t> &bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static rt_status open(ResourceReader &r, const std::string &name, uint32_t mode = 1) {
        // The name is passed with its length, so a zero byte inside a std::string reaches the
        // reader instead of ending the name.
        return rt::plugin_fn<rt::op::ReaderOpen>(r.plugin())(r.plugin(), static_cast<uint32_t>(name.size()),
                                                             name.data(), mode);
    }
    static uint32_t size(ResourceReader &r) { return rt::plugin_fn<rt::op::ReaderSize>(r.plugin())(r.plugin()); }
    static uint32_t read(ResourceReader &r, uint32_t n, void *buffer) {
        return rt::plugin_fn<rt::op::ReaderRead>(r.plugin())(r.plugin(), n, buffer);
    }
    static rt_status close(ResourceReader &r) { return rt::plugin_fn<rt::op::ReaderClose>(r.plugin())(r.plugin()); }

    std::string top_, root_;
    std::vector<uint8_t> package_;
};

TEST_F(ResourceReaderTest, ReadsTheNamedFileWholeAsTheEngineDoes) {
    // The folder is given here with a slash at its end and in other tests without; the path
    // checked at the end has a single slash either way.
    ResourceReader reader(root_ + "/");
    ASSERT_EQ(open(reader, "pkg.zip"), STATUS_OK);
    ASSERT_EQ(size(reader), 1000u);
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(read(reader, 1000, buffer.data()), 1000u);
    EXPECT_EQ(buffer, package_);
    EXPECT_EQ(read(reader, 1, buffer.data()), 0u);  // at the end
    EXPECT_EQ(close(reader), STATUS_OK);
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.last_path(), root_ + "/pkg.zip");
}

TEST_F(ResourceReaderTest, ReadsContinueWhereThePreviousEnded) {
    ResourceReader reader(root_);
    ASSERT_EQ(open(reader, "pkg.zip"), STATUS_OK);
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(read(reader, 300, buffer.data()), 300u);
    EXPECT_EQ(read(reader, 300, buffer.data() + 300), 300u);
    // Asks for 1000 with 1000 - 600 = 400 bytes left and gets just those. A short count is the
    // normal answer at the end of a file, not an error.
    EXPECT_EQ(read(reader, 1000, buffer.data() + 600), 400u);
    EXPECT_EQ(buffer, package_);
    EXPECT_EQ(read(reader, 10, nullptr), 0u);
}

TEST_F(ResourceReaderTest, NamesAreLengthCountedAndMayNameSubfolders) {
    ResourceReader reader(root_);
    const char name[] = "pkg.zip.bak";
    // Only the first 7 characters count, which spell pkg.zip; the rest of the array must be
    // ignored.
    EXPECT_EQ(rt::plugin_fn<rt::op::ReaderOpen>(reader.plugin())(reader.plugin(), 7, name, 1), STATUS_OK);
    EXPECT_EQ(size(reader), 1000u);
    // Opening another file closes the first.
    ASSERT_EQ(open(reader, "sub/inner.bin"), STATUS_OK);
    uint8_t buffer[8] = {};
    EXPECT_EQ(size(reader), 3u);
    EXPECT_EQ(read(reader, 8, buffer), 3u);
    EXPECT_EQ(buffer[2], 3);
}

TEST_F(ResourceReaderTest, RefusedNamesAndMissingFilesOpenNothing) {
    struct Case {
        std::string name;
        uint32_t mode;
        rt_status status;
    };
    // Parent steps are refused even when they lead back inside, as in sub/../pkg.zip. Absolute
    // paths, backslashes, an embedded zero byte and the byte 0xFF are refused as well. The mode
    // must be 1: both 0 and 2 are unsupported, though the file exists.
    const Case cases[] = {
        {"missing.bin", 1, STATUS_NOT_FOUND},       {"sub", 1, STATUS_NOT_FOUND},  // a folder is not a file
        {"../secret.bin", 1, STATUS_BAD_ARGUMENT},  {"sub/../pkg.zip", 1, STATUS_BAD_ARGUMENT},
        {"sub/..", 1, STATUS_BAD_ARGUMENT},         {top_ + "/secret.bin", 1, STATUS_BAD_ARGUMENT},
        {"sub\\inner.bin", 1, STATUS_BAD_ARGUMENT}, {std::string("pkg.zip\0x", 9), 1, STATUS_BAD_ARGUMENT},
        {"\xff.bin", 1, STATUS_BAD_ARGUMENT},       {"pkg.zip", 0, STATUS_UNSUPPORTED},
        {"pkg.zip", 2, STATUS_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceReader reader(root_);
        EXPECT_EQ(open(reader, c.name, c.mode), c.status);
        EXPECT_FALSE(reader.is_open());
        EXPECT_EQ(size(reader), 0u);
    }
    ResourceReader reader(root_);
    auto open_fn = rt::plugin_fn<rt::op::ReaderOpen>(reader.plugin());
    EXPECT_EQ(open_fn(reader.plugin(), 0, "pkg.zip", 1), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(open_fn(reader.plugin(), 7, nullptr, 1), STATUS_BAD_ARGUMENT);
}

TEST_F(ResourceReaderTest, WithoutAFolderANameIsAPath) {
    ResourceReader reader;
    ASSERT_EQ(open(reader, top_ + "/secret.bin"), STATUS_OK);
    EXPECT_EQ(size(reader), 2u);
    // A failed open does not fall back to the file opened before: that one is closed and the
    // reader is left with nothing open.
    EXPECT_EQ(open(reader, top_ + "/nothing.bin"), STATUS_NOT_FOUND);
    EXPECT_FALSE(reader.is_open());
}

TEST_F(ResourceReaderTest, AnEmptyFileOpensWithSizeZeroAndNothingOpenReadsNothing) {
    ResourceReader reader(root_);
    uint8_t byte = 0;
    // With nothing open the size is 0, the same as for an empty file, so the size alone can't tell
    // the two apart; the status of open does. Closing with nothing open is accepted.
    EXPECT_EQ(size(reader), 0u);
    EXPECT_EQ(read(reader, 1, &byte), 0u);
    EXPECT_EQ(close(reader), STATUS_OK);
    ASSERT_EQ(open(reader, "empty.bin"), STATUS_OK);
    EXPECT_EQ(size(reader), 0u);  // which the engine reports as bad data
    EXPECT_EQ(read(reader, 1, &byte), 0u);
}

}  // namespace
