// Fuzz target: the host's image decoder on any bytes. The first byte picks
// the operation (0 PNG, 1 JPEG, 2 PNG with alpha; bit 2 asks for 32-bit
// pixels); the rest is the file. Every image that comes back is checked for
// its shape and freed as its owner frees it; a leak stops the run. In the
// failing mode (fuzz_allocator.h) a decode that met the failed allocation
// must answer no image and name the failure.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>

#include "fuzz_allocator.h"
#include "plugins/image_decoder.h"

namespace {

void check_and_release(ImageRec *image) {
    if (image == nullptr) {
        return;
    }
    if (image->pixels == nullptr || image->width == 0 || image->height == 0 ||
        image->pitch != static_cast<int32_t>(image->width)) {
        std::abort();
    }
    image_free_pixels(image);
    image_release(image);
}

void decode(fuzz::CountingAllocator &counting, const uint8_t *bytes, size_t size) {
    host::ImageDecoder decoder(bytes[0] & 4 ? host::DecodeColours::TrueColour : host::DecodeColours::Rgb565);
    PluginHead *p = decoder.plugin();
    const uint32_t length = static_cast<uint32_t>(size - 1);
    ImageRec *alpha = nullptr;
    ImageRec *image = nullptr;
    fuzz::Watch watch(counting);
    switch (bytes[0] & 3) {
        case 0:
            image = rt::plugin_fn<rt::op::DecoderDecodePng>(p)(p, &counting.base, length, bytes + 1);
            break;
        case 1:
            image = rt::plugin_fn<rt::op::DecoderDecodeJpeg>(p)(p, &counting.base, length, bytes + 1);
            break;
        default:
            image = rt::plugin_fn<rt::op::DecoderDecodePngAlpha>(p)(p, &counting.base, length, bytes + 1, &alpha);
            break;
    }
    watch.reported(image == nullptr && decoder.last_error() == STATUS_NO_MEMORY);
    if (image == nullptr && (alpha != nullptr || decoder.last_error() == STATUS_OK)) {
        std::abort();
    }
    check_and_release(image);
    check_and_release(alpha);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 2 || size > 0xFFFFFFFFu) {
        return 0;
    }
    fuzz::run([&](fuzz::CountingAllocator &counting) { decode(counting, bytes, size); }, fuzz::input_hash(bytes, size));
    return 0;
}
