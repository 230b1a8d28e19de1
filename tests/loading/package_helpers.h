// Helpers shared by the package tests: fixture files, and taking a read's
// buffer back into a vector while releasing it through the reader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/heap.h"
#include "loading/package_reader.h"
#include "support/zip_writer.h"

namespace loading_test {

using testkit::Bytes;

inline std::string fixture_path(const std::string &name) {
    return std::string(LOADING_FIXTURES_DIR) + "/" + name;
}

inline Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names and contents of the files the fixture archives were made from.
struct FixtureFile {
    const char *name;
    bool deflated_by_zipfile;
};
inline const std::vector<FixtureFile> &fixture_files() {
    static const std::vector<FixtureFile> files = {
        {"SERIDATA.KRL", true},   {"text/readme.txt", true}, {"img/gradient.565", true},
        {"img/noise.bin", false}, {"empty.dat", false},      {"names/\xc3\xa9t\xc3\xa9.txt", true},
    };
    return files;
}

inline Bytes fixture_content(const std::string &name) {
    return read_file(fixture_path("content/" + name));
}

// A read's result: its status and, on success, the bytes, whose buffer has
// gone back to the reader's allocator.
struct ReadResult {
    int status;
    Bytes bytes;
};

template <class Read>
ReadResult take(PackageReader *reader, Read read) {
    uint8_t *data = nullptr;
    uint32_t length = 0xFFFFFFFF;
    ReadResult r{read(&data, &length), {}};
    if (r.status == PKG_OK) {
        EXPECT_NE(data, nullptr);
        r.bytes.assign(data, data + length);
        rt::heap_free(reader->allocator, data);
    } else {
        EXPECT_EQ(data, nullptr) << "a failed read hands out nothing";
    }
    return r;
}

inline ReadResult read_named(PackageReader *reader, const std::string &name, bool verify = true) {
    return take(reader, [&](uint8_t **d, uint32_t *l) {
        return verify ? package_read(reader, name.c_str(), d, l) : package_read_unverified(reader, name.c_str(), d, l);
    });
}

inline ReadResult read_indexed(PackageReader *reader, uint32_t index, bool verify = true) {
    return take(reader, [&](uint8_t **d, uint32_t *l) {
        return verify ? package_read_index(reader, index, d, l) : package_read_index_unverified(reader, index, d, l);
    });
}

// Reads every entry of an archive package by index and by name, verified
// and not, and checks each against the fixture content.
inline void expect_fixture_entries(PackageReader *reader) {
    uint32_t count = 0;
    ASSERT_EQ(package_entry_count(reader, &count), PKG_OK);
    ASSERT_EQ(count, fixture_files().size());
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = nullptr;
        ASSERT_EQ(package_entry_name(reader, i, &name), PKG_OK);
        SCOPED_TRACE(name);
        seen.push_back(name);
        const Bytes expected = fixture_content(name);
        for (bool verify : {true, false}) {
            ReadResult by_index = read_indexed(reader, i, verify);
            EXPECT_EQ(by_index.status, PKG_OK);
            EXPECT_EQ(by_index.bytes, expected);
            ReadResult by_name = read_named(reader, name, verify);
            EXPECT_EQ(by_name.status, PKG_OK);
            EXPECT_EQ(by_name.bytes, expected);
        }
        uint32_t size = 0, index = 99;
        EXPECT_EQ(package_entry_size(reader, name, &size), PKG_OK);
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(package_entry_index(reader, name, &index), PKG_OK);
        EXPECT_EQ(index, i);
        EXPECT_EQ(package_check(reader, name), PKG_OK);
    }
    for (const FixtureFile &f : fixture_files()) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), f.name), seen.end()) << f.name;
    }
    EXPECT_EQ(package_check_all(reader), PKG_OK);
}

inline const char *const kFixtureArchives[] = {"zipfile.zip", "zipfile_streamed.zip", "infozip.zip",
                                               "infozip_streamed.zip"};

}  // namespace loading_test
