#include "support/image_compare.h"

#include <zlib.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testkit {

namespace {

uint32_t pixel_value(const ImageRec &image, uint32_t col, uint32_t row) {
    ptrdiff_t offset = static_cast<ptrdiff_t>(row) * image.pitch + static_cast<ptrdiff_t>(col);
    if (image.format == PF_RGB565) {
        return static_cast<const uint16_t *>(image.pixels)[offset];
    }
    return static_cast<const uint8_t *>(image.pixels)[offset];
}

uint32_t rgb_of(const ImageRec &image, uint32_t value) {
    if (image.format == PF_RGB565) {
        uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
        return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
    }
    return value * 0x010101u;
}

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

}  // namespace

Picture picture_of(const ImageRec &image) {
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(static_cast<size_t>(p.width) * p.height);
    for (uint32_t row = 0; row < image.height; ++row) {
        for (uint32_t col = 0; col < image.width; ++col) {
            p.rgb[row * image.width + col] = rgb_of(image, pixel_value(image, col, row));
        }
    }
    return p;
}

bool write_png(const std::string &path, const Picture &picture) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(picture.height) * (1 + 3 * picture.width));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < picture.width; ++x) {
            uint32_t c = picture.rgb[static_cast<size_t>(y) * picture.width + x];
            raw.push_back(static_cast<uint8_t>(c >> 16));
            raw.push_back(static_cast<uint8_t>(c >> 8));
            raw.push_back(static_cast<uint8_t>(c));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(picture.width));
    put_be32(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", packed);
    put_chunk(file, "IEND", {});

    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

std::string artifact_dir() {
    const char *dir = std::getenv("RT_TEST_ARTIFACTS");
    std::string path = dir != nullptr && *dir != '\0' ? dir : RT_TEST_ARTIFACT_DIR;
    ::mkdir(path.c_str(), 0777);
    return path;
}

::testing::AssertionResult same_pixels(const std::string &name, const ImageRec &expected, const ImageRec &actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << name << ": expected " << expected.width << "x" << expected.height
                                             << ", got " << actual.width << "x" << actual.height;
    }
    size_t differing = 0;
    std::ostringstream first;
    for (uint32_t row = 0; row < expected.height; ++row) {
        for (uint32_t col = 0; col < expected.width; ++col) {
            uint32_t e = pixel_value(expected, col, row), a = pixel_value(actual, col, row);
            if (e != a && differing++ == 0) {
                first << std::hex << "first at (" << std::dec << col << ", " << row << "): expected 0x" << std::hex << e
                      << ", got 0x" << a << std::dec;
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    // Expected | actual | difference, each scaled up so that small test
    // images can be seen.
    Picture pe = picture_of(expected), pa = picture_of(actual);
    int scale = pe.width < 64 ? (64 + pe.width - 1) / pe.width : 1;
    int panel = pe.width * scale + 4;
    Picture out;
    out.width = panel * 3;
    out.height = pe.height * scale;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height, 0x404040u);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < pe.width * scale; ++x) {
            size_t k = static_cast<size_t>(y / scale) * pe.width + x / scale;
            uint32_t e = pe.rgb[k], a = pa.rgb[k];
            uint32_t diff = e == a ? ((e >> 2) & 0x3F3F3Fu) : 0xFF00FFu;
            size_t row = static_cast<size_t>(y) * out.width;
            out.rgb[row + x] = e;
            out.rgb[row + panel + x] = a;
            out.rgb[row + 2 * panel + x] = diff;
        }
    }
    std::string path = artifact_dir() + "/" + name + ".png";
    bool written = write_png(path, out);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixel(s) differ, " << first.str() << "; "
                                         << (written ? "expected | actual | difference in " : "could not write ")
                                         << path;
}

}  // namespace testkit
