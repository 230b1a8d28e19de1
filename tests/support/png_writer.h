// Writes images as PNG files, so that a failing pixel test leaves a picture
// of what it saw.
#ifndef TESTS_SUPPORT_PNG_WRITER_H
#define TESTS_SUPPORT_PNG_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// An 8-bit RGB PNG of `width` x `height` pixels given as 0x00RRGGBB words,
// rows top-down (the top byte is ignored). Empty for a size of 0 or a pixel
// count that does not match.
std::vector<uint8_t> encode_png_rgb(int width, int height, const std::vector<uint32_t> &pixels);

// Encodes and writes the file; false when encoding or writing failed.
bool write_png_rgb(const std::string &path, int width, int height, const std::vector<uint32_t> &pixels);

}  // namespace testkit

#endif
