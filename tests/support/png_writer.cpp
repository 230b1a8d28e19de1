/*
 * Encodes pixels as a PNG in memory and writes it to a file. Pixel words become byte rows, the
 * rows one zlib stream, and the chunks follow the signature in the order the format demands. An
 * empty vector signals failure, which the file writer checks before it opens anything, so a
 * refused size creates no file.
 */
#include "support/png_writer.h"

#include <zlib.h>

#include <cstdio>

namespace testkit {

namespace {

void put_be32(std::vector<uint8_t> &out, uint32_t value) {
    // Highest byte first, as PNG stores integers: 13 gives 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
    // The length counts the data alone, without type or CRC.
    put_be32(out, static_cast<uint32_t>(data.size()));
    // Marks where the CRC starts, since out already holds earlier chunks and this length.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    put_be32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encode_png_rgb(int width, int height, const std::vector<uint32_t> &pixels) {
    // The signs are tested before the casts, which would turn a negative size into a huge one. The
    // product is taken in 64 bits so it cannot overflow int.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != pixels.size()) {
        return {};
    }
    // Each row: filter type 0 (none), then red, green, blue per pixel.
    std::vector<uint8_t> raw;
    // One filter byte and three bytes per pixel: 2 x 1 pixels need 1 * (1 + 3 * 2) = 7 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(pixel >> 16));
            raw.push_back(static_cast<uint8_t>(pixel >> 8));
            raw.push_back(static_cast<uint8_t>(pixel));
        }
    }
    // Holds the buffer's capacity going into compress2 and the stream's real length coming out,
    // hence the resize afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, not interlaced

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

bool write_png_rgb(const std::string &path, int width, int height, const std::vector<uint32_t> &pixels) {
    const std::vector<uint8_t> png = encode_png_rgb(width, height, pixels);
    if (png.empty()) {
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose stands first so that the file is closed even after a short write; it can also report
    // a failure in flushing buffered bytes.
    return std::fclose(file) == 0 && written;
}

}  // namespace testkit
