// A folder package on disk for a test: a fresh folder under /tmp, files
// written into it (sub-folders made as needed), removed again when the
// object goes. package() is the package's bytes: "D" and the folder path.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/zip_writer.h"

namespace testkit {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/runtime-tests-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    void write(const std::string &name, const Bytes &bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes package() const { return bytes_of("D" + path_.string()); }

private:
    std::filesystem::path path_;
};

}  // namespace testkit
