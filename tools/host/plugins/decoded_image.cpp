/*
 * Allocates image records and their pixel buffers from the caller's allocator, and converts rows
 * of 8-bit samples into four pixel formats. A decoder makes the image first and then fills it row
 * by row; the format stored in the record picks the conversion. The pixels are not cleared on
 * creation, so a row that is not written holds whatever the allocator returned.
 */
#include "plugins/decoded_image.h"

namespace host {

namespace {

uint32_t bytes_per_pixel(uint32_t format) {
    switch (format) {
        case PF_RGB565:
            return 2;
        case PF_ALPHA8:
            return 1;
        case PF_XRGB8888:
        case PF_ARGB8888:
            return 4;
        default:
            // Zero marks a format as unsupported; make_image then returns null before allocating.
            return 0;
    }
}

uint16_t rgb565(const uint8_t *s) {
    // Samples 255, 128, 8 become 0xF800 | 0x0400 | 0x0001 = 0xFC01.
    return static_cast<uint16_t>(((s[0] & 0xF8u) << 8) | ((s[1] & 0xFCu) << 3) | (s[2] >> 3));
}

uint32_t argb(const uint8_t *s, uint32_t alpha) {
    return (alpha << 24) | (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
}

}  // namespace

rt_status check_image_size(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) {
        return STATUS_BAD_DATA;
    }
    // The side tests run first, so the product cannot wrap. A 5000 x 4000 picture passes them but
    // is refused for its 20,000,000 pixels, above 16,777,216.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        return STATUS_UNSUPPORTED;
    }
    return STATUS_OK;
}

bool allocator_usable(const Allocator *allocator) {
    return allocator != nullptr && allocator->ops != nullptr && allocator->ops->alloc != nullptr &&
           allocator->ops->free != nullptr;
}

ImageRec *make_image(Allocator *allocator, uint32_t format, uint32_t width, uint32_t height) {
    const uint32_t size = bytes_per_pixel(format);
    if (size == 0 || check_image_size(width, height) != STATUS_OK || !allocator_usable(allocator)) {
        return nullptr;
    }
    ImageRec *image = image_create(nullptr, allocator);
    if (image == nullptr) {
        return nullptr;
    }
    // The bounds checked above keep this at 64 MiB or less: 2^24 pixels of 4 bytes.
    void *pixels = allocator->ops->alloc(allocator, static_cast<size_t>(width) * height * size);
    if (pixels == nullptr) {
        // Only the record exists yet, so it is destroyed alone.
        image_destroy(image);
        return nullptr;
    }
    image_set_format(image, format);
    // The pitch is counted in pixels, not bytes.
    image_set_pixels(image, width, height, static_cast<int32_t>(width), pixels);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return image;
}

void release_image(ImageRec *image) {
    if (image == nullptr) {
        return;
    }
    image_free_pixels(image);
    image_destroy(image);
}

void write_row(ImageRec *image, uint32_t y, const uint8_t *samples, uint32_t channels) {
    const uint32_t width = image->width;
    const bool has_alpha = channels == 4;
    switch (image->format) {
        case PF_RGB565: {
            uint16_t *row = rt::image_row<uint16_t>(image, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < width; ++x) {
                row[x] = rgb565(samples + x * channels);
            }
            break;
        }
        case PF_XRGB8888:
        case PF_ARGB8888: {
            // XRGB8888 stays opaque even when the samples carry alpha.
            const bool keep_alpha = image->format == PF_ARGB8888 && has_alpha;
            uint32_t *row = rt::image_row<uint32_t>(image, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t *s = samples + x * channels;
                row[x] = argb(s, keep_alpha ? s[3] : 0xFFu);
            }
            break;
        }
        case PF_ALPHA8: {
            uint8_t *row = rt::image_row<uint8_t>(image, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < width; ++x) {
                // Without an alpha channel the mask is fully opaque.
                row[x] = has_alpha ? samples[x * channels + 3] : 0xFFu;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace host
