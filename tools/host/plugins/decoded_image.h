// The images a decoder hands to the engine, and the pixel conversions that
// fill them. Shared by the PNG and the JPEG readers.
//
// Every image is two blocks of the allocator the engine passed: the record
// (made by image_create, so it remembers the allocator and its own block)
// and the pixel buffer. release_image returns both, in the order the
// engine's owner of the image does it: pixels, then the record.
#pragma once

#include <cstdint>

#include "engine/status.h"
#include "graphics/image.h"

namespace host {

// Pictures larger than these are refused as unsupported: a display shows at
// most 32767 pixels in either direction, and the bound keeps every size
// computed from a file far from overflow.
constexpr uint32_t kMaxImageSide = 32767;
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 24;

// STATUS_OK when a picture of that size may be decoded; STATUS_BAD_DATA for
// an empty one; STATUS_UNSUPPORTED beyond the bounds.
rt_status check_image_size(uint64_t width, uint64_t height);

// True when the allocator can hand out and take back blocks.
bool allocator_usable(const Allocator *allocator);

// A record of the given format and size with a pixel buffer of width x
// height pixels (pitch = width, clip = the whole image, reference count 0);
// null when either block cannot be had. Formats: PF_RGB565, PF_ALPHA8,
// PF_XRGB8888, PF_ARGB8888.
ImageRec *make_image(Allocator *allocator, uint32_t format, uint32_t width, uint32_t height);

// Frees the pixels, then the record; null is ignored.
void release_image(ImageRec *image);

// Writes one row of the image from 8-bit samples: `channels` of them per
// pixel (3 = R, G, B; 4 = R, G, B, A). RGB565 keeps the top 5, 6 and 5 bits
// of red, green and blue, as the engine converts colours; XRGB8888 gets an
// opaque top byte; ARGB8888 takes the alpha sample (255 without one);
// ALPHA8 takes the alpha sample alone.
void write_row(ImageRec *image, uint32_t y, const uint8_t *samples, uint32_t channels);

}  // namespace host
