/*
 * Compares two images pixel by pixel and, when they differ, draws a three-panel picture of the
 * result. same_pixels reads both images through pixel_value and judges them on the raw stored
 * values, so the conversion to RGB in rgb_of affects the picture only. A mismatch in size ends the
 * comparison early, with no picture. Otherwise picture_of expands both images and the panels are
 * written to the directory that artifact_dir picks.
 */
#include "support/image_compare.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "support/png_writer.h"

namespace testkit {

namespace {

uint32_t pixel_value(const ImageRec &image, uint32_t col, uint32_t row) {
    // The pitch counts pixels, not bytes, because the offset indexes a typed pointer: with a pitch
    // of 10, column 3 of row 2 is element 23 in either format.
    ptrdiff_t offset = static_cast<ptrdiff_t>(row) * image.pitch + static_cast<ptrdiff_t>(col);
    if (image.format == PF_RGB565) {
        return static_cast<const uint16_t *>(image.pixels)[offset];
    }
    return static_cast<const uint8_t *>(image.pixels)[offset];
}

uint32_t rgb_of(const ImageRec &image, uint32_t value) {
    if (image.format == PF_RGB565) {
        uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
        // Scaling by 255/31 and 255/63 makes a full channel exactly 255; a red of 16 gives 131,
        // rounded down.
        return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
    }
    // The multiplication copies the level into all three channels: 0x80 becomes 0x808080.
    return value * 0x010101u;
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

std::string artifact_dir() {
    const char *dir = std::getenv("RT_TEST_ARTIFACTS");
    // An empty variable counts as unset. Only the last directory of the path is created, so its
    // parent has to exist.
    std::string path = dir != nullptr && *dir != '\0' ? dir : RT_TEST_ARTIFACT_DIR;
    ::mkdir(path.c_str(), 0777);
    return path;
}

::testing::AssertionResult same_pixels(const std::string &name, const ImageRec &expected, const ImageRec &actual) {
    // The loops below use the expected size for both images, so a mismatch must return here.
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << name << ": expected " << expected.width << "x" << expected.height
                                             << ", got " << actual.width << "x" << actual.height;
    }
    size_t differing = 0;
    std::ostringstream first;
    for (uint32_t row = 0; row < expected.height; ++row) {
        for (uint32_t col = 0; col < expected.width; ++col) {
            uint32_t e = pixel_value(expected, col, row), a = pixel_value(actual, col, row);
            // The count goes up only for a differing pixel, and the text is written while it was
            // still zero, so it names the first one in row order.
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
    // Rounds up so that a panel is at least 64 wide: a width of 48 gets scale 2. A width of zero
    // never gets here, having no pixels that differ.
    int scale = pe.width < 64 ? (64 + pe.width - 1) / pe.width : 1;
    // The four extra columns keep the background colour and separate the panels.
    int panel = pe.width * scale + 4;
    Picture out;
    out.width = panel * 3;
    out.height = pe.height * scale;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height, 0x404040u);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < pe.width * scale; ++x) {
            size_t k = static_cast<size_t>(y / scale) * pe.width + x / scale;
            uint32_t e = pe.rgb[k], a = pa.rgb[k];
            // Equal pixels are shown at a quarter of their brightness; the mask drops bits shifted
            // in from the neighbouring channel, so 0xFF8040 becomes 0x3F2010. Differing ones are
            // magenta.
            uint32_t diff = e == a ? ((e >> 2) & 0x3F3F3Fu) : 0xFF00FFu;
            size_t row = static_cast<size_t>(y) * out.width;
            out.rgb[row + x] = e;
            out.rgb[row + panel + x] = a;
            out.rgb[row + 2 * panel + x] = diff;
        }
    }
    std::string path = artifact_dir() + "/" + name + ".png";
    bool written = write_png_rgb(path, out.width, out.height, out.rgb);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixel(s) differ, " << first.str() << "; "
                                         << (written ? "expected | actual | difference in " : "could not write ")
                                         << path;
}

}  // namespace testkit
