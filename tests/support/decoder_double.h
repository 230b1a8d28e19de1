// An ImageDecoder double. Init answers `init_answer`; init and close are
// journaled in argument order:
//   ("ImageDecoder.init", {decoder, argument, zero, zero})
//   ("ImageDecoder.close", {decoder})
//
// Its decodes work over the test kit's PNG and JPEG stand-ins
// (content_builder.h). Each decode journals
//   ("ImageDecoder.decode_png" / ".decode_jpeg" / ".decode_png_alpha",
//    {allocator, length, bytes})
// and, when the bytes are a stand-in and `fail_with` is 0, answers an image
// made as a real decoder makes it: a record from image_create (reference
// count 0) and a separate pixel block, both from the allocator of the call,
// in `format` (the stand-in's RGB565 pixels, whatever the format says).
// Otherwise it answers null, and last_error answers `fail_with`,
// STATUS_BAD_DATA for bytes that are no stand-in, or STATUS_NO_MEMORY when
// one of its allocations failed (as the host's decoder does).
//
// decode_png_alpha adds an alpha image by `alpha`: none, an 8-bit
// PF_ALPHA8 image whose pixel (x, y) is `alpha_value(x, y)`, or one in
// another format. Every record and block it handed out is counted in
// `images_made`.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingDecoder : PluginDouble<DECODER_SLOT_COUNT> {
    enum class Alpha { None, Mask, NotAMask };

    rt_status init_answer = STATUS_OK;
    uint32_t format = PF_RGB565;
    rt_status fail_with = STATUS_OK;
    Alpha alpha = Alpha::Mask;
    rt_status error = STATUS_OK;  // what last_error answers
    uint32_t images_made = 0;

    explicit RecordingDecoder(Journal &journal);

    static uint8_t alpha_value(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 40 + y * 16); }

    static rt_status init(PluginHead *decoder, rt_word argument, rt_word zero1, rt_word zero2);
    static rt_status close(PluginHead *decoder);
    static ImageRec *decode_png(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes);
    static ImageRec *decode_jpeg(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes);
    static ImageRec *decode_png_alpha(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                                      ImageRec **alpha);
    static rt_status last_error(PluginHead *decoder);

private:
    ImageRec *decode(const char *what, Allocator *allocator, uint32_t length, const uint8_t *bytes, ImageRec **alpha);
    ImageRec *make(Allocator *allocator, uint32_t format, uint32_t width, uint32_t height, uint32_t bytes_per_pixel);
};

}  // namespace testkit
