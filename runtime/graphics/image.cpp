/*
 * Makes, fills, counts and destroys ImageRec records. Creation and destruction go through the
 * record helpers, while the setters store their arguments as given, neither checking them nor
 * freeing what they replace. A record only points at its pixels and palette, so a pixel block from
 * the record's allocator has to go through image_free_pixels before the last image_release:
 * destruction zeroes the record and the pointer would be lost. The count changes by plain
 * arithmetic without a lock, so holders on different threads need their own ordering.
 */
#include "graphics/image.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/record.h"

namespace {

// The descriptor copy: format, then width through palette. Written field by
// field, as the fields it skips (ref_count, flags) sit between format and
// width, and the ones after palette belong to the destination.
void copy_desc(ImageRec *destination, const ImageRec *source) {
    if (destination == nullptr || source == nullptr) {
        return;
    }
    destination->format = source->format;
    destination->width = source->width;
    destination->height = source->height;
    destination->pitch = source->pitch;
    // Only the pointer is copied, so both records now address the same block, and freeing it
    // through one leaves the other pointing at freed memory.
    destination->pixels = source->pixels;
    destination->origin_x = source->origin_x;
    destination->origin_y = source->origin_y;
    destination->clip_x = source->clip_x;
    destination->clip_y = source->clip_y;
    destination->clip_w = source->clip_w;
    destination->clip_h = source->clip_h;
    destination->palette_count = source->palette_count;
    destination->palette = source->palette;
}

}  // namespace

ImageRec *image_create(ImageRec *image, Allocator *allocator) {
    return rt::record_create(image, allocator);
}

ImageRec *image_clear(ImageRec *image) {
    if (image != nullptr) {
        // This wipes allocator and self_block too, so a record that image_create allocated can no
        // longer give its block back through image_destroy.
        mem_fill(image, 0, sizeof(ImageRec));
    }
    return image;
}

void image_destroy(ImageRec *image) {
    rt::record_destroy(image);
}

void image_addref(ImageRec *image) {
    if (image != nullptr) {
        // Adding as unsigned keeps a count at the signed maximum from overflowing, which would be
        // undefined behaviour.
        image->ref_count = static_cast<int32_t>(static_cast<uint32_t>(image->ref_count) + 1u);
    }
}

void image_release(ImageRec *image) {
    if (image == nullptr) {
        return;
    }
    // count - 1 <= 0, without forming count - 1 for the most negative count.
    if (image->ref_count <= 1) {
        image_destroy(image);
    } else {
        --image->ref_count;
    }
}

void image_set_format(ImageRec *image, uint32_t format) {
    if (image != nullptr) {
        image->format = format;
    }
}

void image_set_palette(ImageRec *image, uint32_t count, const uint16_t *palette) {
    if (image != nullptr) {
        image->palette_count = count;
        image->palette = palette;
    }
}

void image_set_pixels(ImageRec *image, uint32_t width, uint32_t height, int32_t pitch, void *pixels) {
    if (image != nullptr) {
        image->width = width;
        image->height = height;
        image->pitch = pitch;
        image->pixels = pixels;
    }
}

void image_free_pixels(ImageRec *image) {
    if (image != nullptr && image->allocator != nullptr && image->pixels != nullptr) {
        rt::heap_free(image->allocator, image->pixels);
        // Clearing the pointer makes a second call do nothing instead of freeing twice.
        image->pixels = nullptr;
    }
}

void image_set_origin(ImageRec *image, int32_t x, int32_t y) {
    if (image != nullptr) {
        image->origin_x = x;
        image->origin_y = y;
    }
}

void image_set_clip(ImageRec *image, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (image != nullptr) {
        image->clip_x = x;
        image->clip_y = y;
        image->clip_w = w;
        image->clip_h = h;
    }
}

void image_copy_desc(ImageRec *destination, const ImageRec *source) {
    copy_desc(destination, source);
}

void image_copy_desc_checked(ImageRec *destination, const ImageRec *source) {
    copy_desc(destination, source);
}
