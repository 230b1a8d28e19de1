// An ImageDecoder double that answers a decoded image as configured: any
// pixel format, size and pitch (at least the width; rows top-down), with the
// value of pixel (x, y) given by `pixel`. Its image is made as a real decoder makes it, a record from
// image_create and a separate pixel block, both from the allocator of the
// call, and belongs to the caller. With `answer_null` it decodes nothing and
// last_error answers `error`. Each decode journals
//   ("ImageDecoder.decode_png" / ".decode_jpeg", {allocator, length, bytes}).
#pragma once

#include <functional>
#include <optional>

#include "support/plugin_doubles.h"

namespace testkit {

struct TextureDecoder : PluginDouble<DECODER_SLOT_COUNT> {
    uint32_t format = PF_RGB565;
    uint32_t width = 1, height = 1;
    int32_t pitch = 1;  // in pixels
    std::function<uint32_t(uint32_t x, uint32_t y)> pixel = [](uint32_t x, uint32_t y) { return x * 31 + y * 7; };
    bool answer_null = false;
    bool no_pixels = false;  // a record whose pixel pointer is null
    // What the record claims while its block holds width x height at pitch.
    std::optional<uint32_t> claimed_width, claimed_height;
    std::optional<int32_t> claimed_pitch;
    rt_status error = STATUS_OK;

    explicit TextureDecoder(Journal &journal);

    // Bytes per stored pixel of the format: 4 for the 32-bit formats, 2 for
    // the 16-bit ones, 1 otherwise.
    static uint32_t bytes_per_pixel(uint32_t format);

    static ImageRec *decode_png(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes);
    static ImageRec *decode_jpeg(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes);
    static rt_status last_error(PluginHead *decoder);

private:
    ImageRec *decode(const char *what, Allocator *allocator, uint32_t length, const uint8_t *bytes);
};

}  // namespace testkit
