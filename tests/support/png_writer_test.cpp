// The PNG writer of the test kit: the bytes a reader depends on, checked
// against the format's fixed values.
#include <gtest/gtest.h>
#include <zlib.h>

#include "support/png_writer.h"

namespace {

uint32_t be32(const std::vector<uint8_t> &bytes, std::size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(PngWriter, SignatureHeaderPixelRowsAndEnd) {
    // Two pixels in one row: red-ish and blue-ish, top bytes to be ignored.
    const std::vector<uint8_t> png = testkit::encode_png_rgb(2, 1, {0xFF102030, 0x00405060});
    ASSERT_GT(png.size(), 8u + 25u + 12u + 12u);

    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8), signature);
    // IHDR: length 13, width 2, height 1, 8 bits, colour type 2 (RGB), then its CRC.
    const std::vector<uint8_t> header = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,    0,    0,    2,   0,
                                         0, 0, 1, 8,  2,   0,   0,   0,   0x7B, 0x40, 0xE8, 0xDD};
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + 8, png.begin() + 33), header);

    const uint32_t idat_length = be32(png, 33);
    ASSERT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    ASSERT_EQ(png.size(), 41u + idat_length + 4u + 12u);
    std::vector<uint8_t> rows(16);
    uLongf rows_size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &rows_size, png.data() + 41, idat_length), Z_OK);
    rows.resize(rows_size);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    const uint32_t idat_crc = static_cast<uint32_t>(crc32(0L, png.data() + 37, 4 + idat_length));
    EXPECT_EQ(be32(png, 41 + idat_length), idat_crc);

    const std::vector<uint8_t> end = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::vector<uint8_t>(png.end() - 12, png.end()), end);
}

TEST(PngWriter, RefusesSizesThatDoNotMatchThePixels) {
    EXPECT_TRUE(testkit::encode_png_rgb(0, 1, {}).empty());
    EXPECT_TRUE(testkit::encode_png_rgb(2, 2, {1, 2, 3}).empty());
    EXPECT_FALSE(testkit::write_png_rgb("/nonexistent-directory/x.png", 1, 1, {0}));
}

}  // namespace
