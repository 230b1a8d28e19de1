#include "support/decoder_double.h"

#include <cstring>
#include <vector>

#include "support/content_builder.h"

namespace testkit {

RecordingDecoder::RecordingDecoder(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::DecoderInit>(&RecordingDecoder::init);
    offer<rt::op::DecoderClose>(&RecordingDecoder::close);
    offer<rt::op::DecoderDecodePng>(&RecordingDecoder::decode_png);
    offer<rt::op::DecoderDecodeJpeg>(&RecordingDecoder::decode_jpeg);
    offer<rt::op::DecoderDecodePngAlpha>(&RecordingDecoder::decode_png_alpha);
    offer<rt::op::DecoderLastError>(&RecordingDecoder::last_error);
}

rt_status RecordingDecoder::init(PluginHead *decoder, rt_word argument, rt_word zero1, rt_word zero2) {
    // The base name is needed here: the local variable self hides the inherited function of that
    // name.
    auto &self = PluginDouble::self<RecordingDecoder>(decoder);
    self.journal->add("ImageDecoder.init", {word(decoder), argument, zero1, zero2});
    return self.init_answer;
}

rt_status RecordingDecoder::close(PluginHead *decoder) {
    self<RecordingDecoder>(decoder).journal->add("ImageDecoder.close", {word(decoder)});
    return STATUS_OK;
}

ImageRec *RecordingDecoder::make(Allocator *allocator, uint32_t image_format, uint32_t width, uint32_t height,
                                 uint32_t bytes_per_pixel) {
    ImageRec *image = image_create(nullptr, allocator);
    if (image == nullptr) {
        return nullptr;
    }
    void *pixels = nullptr;
    // The sides come from 16-bit values, so the product cannot wrap: 65535 * 65535 is 4294836225,
    // just under 2^32. An image with a zero side gets no block and keeps null pixels, yet still
    // counts as made.
    if (width * height != 0) {
        pixels = allocator->ops->alloc(allocator, size_t{width} * height * bytes_per_pixel);
        if (pixels == nullptr) {
            image_release(image);
            return nullptr;
        }
    }
    image_set_format(image, image_format);
    image_set_pixels(image, width, height, static_cast<int32_t>(width), pixels);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    ++images_made;
    return image;
}

ImageRec *RecordingDecoder::decode(const char *what, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                                   ImageRec **alpha_out) {
    journal->add(what, {word(allocator), word(length), word(bytes)});
    bool is_jpeg = false;
    uint16_t width = 0, height = 0;
    std::vector<uint16_t> pixels;
    // Tested before the bytes are parsed, so a forced failure wins over bad data, and after the
    // journal entry, so failed calls are recorded too.
    if (fail_with != STATUS_OK) {
        error = fail_with;
        return nullptr;
    }
    if (!read_stand_in(bytes, length, &is_jpeg, &width, &height, &pixels)) {
        error = STATUS_BAD_DATA;
        return nullptr;
    }
    ImageRec *image = make(allocator, format, width, height, 2);
    if (image == nullptr) {
        error = STATUS_NO_MEMORY;
        return nullptr;
    }
    if (!pixels.empty()) {
        std::memcpy(image->pixels, pixels.data(), pixels.size() * 2);
    }
    // On this path, as on every failure, the caller's alpha pointer is left unwritten.
    if (alpha_out == nullptr || alpha == Alpha::None) {
        return image;
    }
    const bool mask = alpha == Alpha::Mask;
    ImageRec *a = make(allocator, mask ? PF_ALPHA8 : PF_RGB565, width, height, mask ? 1 : 2);
    if (a == nullptr) {
        // The record and its pixels are separate blocks, so both are given back, pixels first
        // while the record still points to them. images_made keeps the count of this image.
        image_free_pixels(image);
        image_release(image);
        error = STATUS_NO_MEMORY;
        return nullptr;
    }
    auto *values = static_cast<uint8_t *>(a->pixels);
    // Only a mask is filled; the other format keeps its block as allocated. At width 4, pixel (3,
    // 2) is byte 2 * 4 + 3 = 11 and gets 3 * 40 + 2 * 16 = 152.
    for (uint32_t y = 0; mask && y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            values[y * width + x] = alpha_value(x, y);
        }
    }
    *alpha_out = a;
    return image;
}

ImageRec *RecordingDecoder::decode_png(PluginHead *decoder, Allocator *allocator, uint32_t length,
                                       const uint8_t *bytes) {
    return self<RecordingDecoder>(decoder).decode("ImageDecoder.decode_png", allocator, length, bytes, nullptr);
}

ImageRec *RecordingDecoder::decode_jpeg(PluginHead *decoder, Allocator *allocator, uint32_t length,
                                        const uint8_t *bytes) {
    return self<RecordingDecoder>(decoder).decode("ImageDecoder.decode_jpeg", allocator, length, bytes, nullptr);
}

ImageRec *RecordingDecoder::decode_png_alpha(PluginHead *decoder, Allocator *allocator, uint32_t length,
                                             const uint8_t *bytes, ImageRec **alpha) {
    return self<RecordingDecoder>(decoder).decode("ImageDecoder.decode_png_alpha", allocator, length, bytes, alpha);
}

rt_status RecordingDecoder::last_error(PluginHead *decoder) {
    // Reading does not clear the error, and a successful decode does not reset it, so this is the
    // latest failure's status.
    return self<RecordingDecoder>(decoder).error;
}

}  // namespace testkit
