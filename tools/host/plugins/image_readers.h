// The two file readers behind the image decoder: PNG through libpng's
// simplified interface, JPEG through libjpeg. Each turns the bytes of one
// file into images made by make_image (decoded_image.h).
#pragma once

#include <cstdint>

#include "engine/status.h"
#include "graphics/image.h"

namespace host {

struct DecodeRequest {
    Allocator *allocator = nullptr;
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    // 32-bit pixels (PF_XRGB8888, or PF_ARGB8888 for a picture with alpha)
    // instead of PF_RGB565.
    bool true_colour = false;
    // PNG only: an RGB565 image plus, when the picture has alpha (an alpha
    // channel or a transparent palette entry), a PF_ALPHA8 image of it.
    bool split_alpha = false;
};

struct DecodeOutcome {
    ImageRec *image = nullptr;  // null on failure
    ImageRec *alpha = nullptr;  // only for split_alpha, and only with alpha
    // STATUS_OK, or why there is no image: STATUS_BAD_DATA for a damaged,
    // cut or foreign file, STATUS_UNSUPPORTED for a picture too large or in
    // a colour space we do not convert, STATUS_NO_MEMORY when a block of the
    // engine's allocator (or the library's own memory) ran out.
    rt_status status = STATUS_OK;
    char message[160] = {};  // the library's words for a failure
};

// Neither throws; on failure nothing is left allocated.
void read_png(const DecodeRequest &request, DecodeOutcome *outcome);
void read_jpeg(const DecodeRequest &request, DecodeOutcome *outcome);

// Copies text into the outcome's message, cut to fit.
void set_message(DecodeOutcome *outcome, const char *text);

}  // namespace host
