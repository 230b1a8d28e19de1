// PNG through libpng's simplified interface, which keeps libpng's error
// jumps inside the library: every failure comes back as a zero answer.

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "plugins/decoded_image.h"
#include "plugins/image_readers.h"

namespace host {

namespace {

constexpr uint32_t kRgba = 4;

// libpng reports running out of its own memory in these words.
bool is_memory_message(const char *message) {
    // The match is case-sensitive and covers part of the text, so the word may stand anywhere in
    // the message.
    return std::strstr(message, "memory") != nullptr;
}

void fail(DecodeOutcome *outcome, rt_status status, const char *message) {
    outcome->status = status;
    set_message(outcome, message);
}

// Builds the output images from the whole picture as 8-bit RGBA.
void fill_images(const DecodeRequest &request, const png_image &png, const uint8_t *rgba, bool has_alpha,
                 DecodeOutcome *outcome) {
    // split_alpha wins over true_colour: the colours then stay PF_RGB565 and the alpha goes to its
    // own image.
    uint32_t format = PF_RGB565;
    if (request.true_colour && !request.split_alpha) {
        format = has_alpha ? PF_ARGB8888 : PF_XRGB8888;
    }
    ImageRec *image = make_image(request.allocator, format, png.width, png.height);
    ImageRec *alpha = nullptr;
    if (image != nullptr && request.split_alpha && has_alpha) {
        alpha = make_image(request.allocator, PF_ALPHA8, png.width, png.height);
    }
    // Both images or neither: when only the alpha block fails, the finished colour image is given
    // back. image may be null here, so release_image must accept null.
    if (image == nullptr || (request.split_alpha && has_alpha && alpha == nullptr)) {
        release_image(image);
        fail(outcome, STATUS_NO_MEMORY, "no memory for the decoded image");
        return;
    }
    // Rows lie packed at four bytes a pixel: with width 100 the stride is 400 and row 3 starts at
    // byte 1200.
    const size_t stride = static_cast<size_t>(png.width) * kRgba;
    for (uint32_t y = 0; y < png.height; ++y) {
        write_row(image, y, rgba + y * stride, kRgba);
        if (alpha != nullptr) {
            write_row(alpha, y, rgba + y * stride, kRgba);
        }
    }
    // The outcome gets its pointers only once both images are filled, so no error return above
    // hands one out.
    outcome->image = image;
    outcome->alpha = alpha;
    outcome->status = STATUS_OK;
}

}  // namespace

void read_png(const DecodeRequest &request, DecodeOutcome *outcome) {
    // The length test must come first, as png_sig_cmp reads eight bytes.
    if (request.length < 8 || png_sig_cmp(request.bytes, 0, 8) != 0) {
        fail(outcome, STATUS_BAD_DATA, "not a PNG file");
        return;
    }
    png_image png;
    // libpng requires a zeroed png_image with its version set before the read begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, request.bytes, request.length) == 0) {
        fail(outcome, is_memory_message(png.message) ? STATUS_NO_MEMORY : STATUS_BAD_DATA, png.message);
        png_image_free(&png);
        return;
    }
    const rt_status size_status = check_image_size(png.width, png.height);
    if (size_status != STATUS_OK) {
        png_image_free(&png);
        fail(outcome, size_status, "picture size out of bounds");
        return;
    }
    // Read the flag before the next line replaces format: until then it describes the file,
    // afterwards the pixels asked for.
    const bool has_alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    // The size is bounded above, so the product fits.
    uint8_t *rgba = static_cast<uint8_t *>(std::malloc(PNG_IMAGE_SIZE(png)));
    if (rgba == nullptr) {
        // After a successful begin, libpng holds state of its own that must be released on every
        // early return.
        png_image_free(&png);
        fail(outcome, STATUS_NO_MEMORY, "no memory for the picture");
        return;
    }
    // Row stride 0 means packed rows, which fill_images relies on. No background is needed because
    // RGBA output keeps the alpha. On success libpng releases its own state here, so only rgba is
    // left to free.
    if (png_image_finish_read(&png, nullptr, rgba, 0, nullptr) == 0) {
        fail(outcome, is_memory_message(png.message) ? STATUS_NO_MEMORY : STATUS_BAD_DATA, png.message);
        png_image_free(&png);
        std::free(rgba);
        return;
    }
    fill_images(request, png, rgba, has_alpha, outcome);
    std::free(rgba);
}

}  // namespace host
