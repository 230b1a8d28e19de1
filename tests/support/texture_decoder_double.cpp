/*
 * Stands in for an image decoder: the input bytes are never decoded, only their address and length
 * are journalled, and the image is built from the configured fields. Both decode entry points
 * recover the object from the plugin head and share one routine, which differs only in the name it
 * journals. The pixel block is sized and filled from the real dimensions, after which the record
 * may be given different, claimed ones.
 */
#include "support/texture_decoder_double.h"

#include <cstring>

namespace testkit {

TextureDecoder::TextureDecoder(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::DecoderDecodePng>(&TextureDecoder::decode_png);
    offer<rt::op::DecoderDecodeJpeg>(&TextureDecoder::decode_jpeg);
    offer<rt::op::DecoderLastError>(&TextureDecoder::last_error);
}

uint32_t TextureDecoder::bytes_per_pixel(uint32_t f) {
    if (f == PF_XRGB8888 || f == PF_ARGB8888) {
        return 4;
    }
    return f == PF_RGB565 || f == PF_RGB555 ? 2 : 1;
}

ImageRec *TextureDecoder::decode(const char *what, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    // Journalled before any early return, so calls that answer null are recorded too.
    journal->add(what, {word(allocator), word(length), word(bytes)});
    if (answer_null) {
        return nullptr;
    }
    ImageRec *image = image_create(nullptr, allocator);
    if (image == nullptr) {
        return nullptr;
    }
    const uint32_t bpp = bytes_per_pixel(format);
    const size_t stride = static_cast<size_t>(pitch);
    uint8_t *block = nullptr;
    if (!no_pixels) {
        block = static_cast<uint8_t *>(allocator->ops->alloc(allocator, stride * height * bpp));
        if (block == nullptr) {
            // Gives the record back when the pixel block cannot be had, so a failed call does not
            // leave it with the caller.
            image_release(image);
            return nullptr;
        }
        // Bytes between rows keep a pattern the texture must not show.
        std::memset(block, 0xA5, stride * height * bpp);
    }
    for (uint32_t y = 0; block != nullptr && y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            // The pitch counts pixels, so scaling comes last: at pitch 4 and 2 bytes per pixel,
            // pixel (2, 3) lands at byte (3 * 4 + 2) * 2 = 28.
            std::memcpy(block + (y * stride + x) * bpp, &v, bpp);  // little-endian: the low bytes
        }
    }
    image_set_format(image, format);
    // Claimed values reach only the record; the block keeps its real size, so a claim can describe
    // more than was allocated.
    image_set_pixels(image, claimed_width.value_or(width), claimed_height.value_or(height),
                     claimed_pitch.value_or(pitch), block);
    return image;
}

ImageRec *TextureDecoder::decode_png(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    return self<TextureDecoder>(decoder).decode("ImageDecoder.decode_png", allocator, length, bytes);
}

ImageRec *TextureDecoder::decode_jpeg(PluginHead *decoder, Allocator *allocator, uint32_t length,
                                      const uint8_t *bytes) {
    return self<TextureDecoder>(decoder).decode("ImageDecoder.decode_jpeg", allocator, length, bytes);
}

rt_status TextureDecoder::last_error(PluginHead *decoder) {
    // Answers the configured status whatever the last decode did; a test that sets answer_null
    // sets error as well if it wants a failure code.
    return self<TextureDecoder>(decoder).error;
}

}  // namespace testkit
