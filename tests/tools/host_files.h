// Helpers of the host's tests: a temporary folder removed with everything
// in it, and PNG files read back through libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "host_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An 8-bit RGB PNG as libpng reads it.
struct ReadPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

inline ReadPng read_png(const std::string &path) {
    ReadPng out;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return out;
    }
    png.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return out;
    }
    out.ok = true;
    out.width = png.width;
    out.height = png.height;
    return out;
}

}  // namespace hosttest
