/*
 * Makes scaled or turned copies of images and draws them. The two create functions are thin fronts
 * to one builder, which checks its arguments, picks the copy's format, uses the given target or
 * allocates a record with pixels, and then resamples the source into it. The transformed draw
 * first offers the whole job to the hook. Otherwise it turns the scales into a size, a position
 * and mirror flags, builds the copy, builds a matching mask where one is needed, and passes both
 * to the ordinary drawing functions. Copies the runtime allocated are freed before it returns,
 * while records supplied by the hook are left alone.
 */
#include "graphics/transform.h"

#include <string.h>

#include "engine/heap.h"
#include "graphics/blit_spans.h"
#include "graphics/gfx_hook.h"
#include "graphics/raster.h"
#include "graphics/resample.h"

namespace {

// Answered both for a source format that cannot be copied and for a target whose format does not
// fit the copy.
constexpr rt_status kBadFormat = STATUS_UNSUPPORTED | STATUS_RANGE;
// Kept in 64 bits so that unsigned 32-bit sizes compare by value and -kInt32Max - 1 can be
// computed without overflow.
constexpr int64_t kInt32Max = 0x7FFFFFFF;

// The rotation of a rotated build; null for a resize.
struct Turn {
    int32_t region_x, region_y;
    uint32_t region_w, region_h;
    uint32_t rotate;
    int32_t sine, cosine;
    // Mask copies use only its top byte, as the value to fill with; RGB565 copies use it converted
    // to a 16-bit pixel.
    uint32_t background;
};

// Indexed sources yield RGB565 copies because the palette is applied while resampling; the other
// supported formats keep their own. 0 means the format cannot be copied.
uint32_t result_format(uint32_t source_format) {
    switch (source_format) {
        case PF_INDEX8:
            return PF_RGB565;
        case PF_RGB565:
        case PF_ALPHA8:
        case PF_MASK8:
            return source_format;
        default:
            return 0;
    }
}

// Chooses between one byte and two bytes a pixel for a copy. PF_INDEX8 is not meant to count here
// although its pixels are bytes, since its copies are RGB565.
bool is_8bit(uint32_t format) {
    return image_format_is_mask(format);
}

// Frees a copy the runtime made: its pixels, then the record.
void free_copy(ImageRec *image) {
    // The pixels go first because the record is what leads to them.
    image_free_pixels(image);
    image_destroy(image);
}

// Sets every pixel of width x height through the image's pitch.
void fill_image(ImageRec *image, uint32_t width, uint32_t height, uint32_t background) {
    for (uint32_t row = 0; row < height; ++row) {
        if (is_8bit(image->format)) {
            memset(rt::image_row<uint8_t>(image, static_cast<int32_t>(row)), static_cast<int>(background >> 24), width);
        } else {
            rt::fill_span(rt::image_row<uint16_t>(image, static_cast<int32_t>(row)), width, rt::rgb565_of(background));
        }
    }
}

// Resamples the whole source into result's top-left width x height; false
// when the resampler refuses.
bool resample_into(const ImageRec *source, ImageRec *result, uint32_t width, uint32_t height, const Turn *turn) {
    if (source->pixels == nullptr) {
        return false;
    }
    // One of these two gets set below and the other stays null, which tells the RGB565 resamplers
    // whether to read colours directly or through the palette.
    const uint16_t *rgb565 = nullptr;
    const uint8_t *index = nullptr;
    // An index is one byte, so 256 entries cover its whole range. The table is filled for indexed
    // sources only.
    uint16_t palette[256];
    if (is_8bit(source->format)) {
        const uint8_t *src = static_cast<const uint8_t *>(source->pixels);
        uint8_t *dst = static_cast<uint8_t *>(result->pixels);
        int refused = turn != nullptr
                          ? rt::resample_rotate_8bit(src, source->width, source->height, source->pitch, width, height,
                                                     result->pitch, turn->region_x, turn->region_y, turn->region_w,
                                                     turn->region_h, 0, 0, turn->rotate, turn->sine, turn->cosine, dst)
                          : rt::resample_resize_8bit(src, source->width, source->height, source->pitch, width, height,
                                                     result->pitch, dst);
        return refused == 0;
    }
    if (source->format == PF_INDEX8) {
        if (source->palette == nullptr) {
            return false;
        }
        rt::bounded_palette(source, palette);
        index = static_cast<const uint8_t *>(source->pixels);
    } else {
        rgb565 = static_cast<const uint16_t *>(source->pixels);
    }
    uint16_t *dst = static_cast<uint16_t *>(result->pixels);
    int refused = turn != nullptr ? rt::resample_rotate_rgb565(
                                        rgb565, index, palette, source->width, source->height, source->pitch, width,
                                        height, result->pitch, turn->region_x, turn->region_y, turn->region_w,
                                        turn->region_h, 0, 0, turn->rotate, turn->sine, turn->cosine, dst)
                                  : rt::resample_resize_rgb565(rgb565, index, palette, source->width, source->height,
                                                               source->pitch, width, height, result->pitch, dst);
    return refused == 0;
}

// Writes status only on failure, so callers must set it to 0 beforehand. With a null status there
// is nowhere to report to, and nothing is done.
ImageRec *build(Allocator *allocator, const ImageRec *source, uint32_t width, uint32_t height, ImageRec *target,
                const Turn *turn, rt_status *status) {
    if (status == nullptr) {
        return nullptr;
    }
    if (source == nullptr || allocator == nullptr) {
        *status = STATUS_BAD_ARGUMENT;
        return nullptr;
    }
    // A copy's pitch must be a 32-bit count of pixels.
    if (width == 0 || height == 0 || width > kInt32Max || height > kInt32Max) {
        *status = STATUS_RANGE;
        return nullptr;
    }
    uint32_t format = result_format(source->format);
    if (format == 0) {
        *status = kBadFormat;
        return nullptr;
    }
    ImageRec *result = target;
    if (target != nullptr) {
        // The two mask formats can stand in for each other: a PF_MASK8 source may go into a
        // PF_ALPHA8 target, which keeps its own format.
        bool suits = target->format == format || (image_format_is_mask(target->format) && image_format_is_mask(format));
        if (!suits) {
            *status = kBadFormat;
            return nullptr;
        }
        // A target may be larger than the copy, which then takes its top-left corner; its recorded
        // size stays as it is and only the clip narrows to the copy.
        if (target->pixels == nullptr || target->width < width || target->height < height) {
            *status = STATUS_RANGE;
            return nullptr;
        }
    } else {
        result = image_create(nullptr, allocator);
        if (result == nullptr) {
            *status = STATUS_NO_MEMORY;
            return nullptr;
        }
        size_t size = is_8bit(format) ? 1 : 2;
        // The pixel count is formed in 64 bits; both sides are below 2^31 here, so the product
        // cannot wrap.
        void *pixels = rt::heap_alloc_array(allocator, static_cast<uint64_t>(width) * height, size);
        if (pixels == nullptr) {
            image_destroy(result);
            *status = STATUS_NO_MEMORY;
            return nullptr;
        }
        image_set_format(result, format);
        image_set_pixels(result, width, height, static_cast<int32_t>(width), pixels);
    }
    image_set_clip(result, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (turn != nullptr) {
        // A turned image leaves corners uncovered, so they must hold the background before
        // resampling. The fill covers the whole target, even beyond width x height; a resize does
        // no such fill.
        fill_image(result, result->width, result->height, turn->background);
    }
    if (!resample_into(source, result, width, height, turn)) {
        // Only a record allocated above is freed. A caller's target survives the failure, though
        // its clip and perhaps its pixels have changed by then.
        if (result != target) {
            free_copy(result);
        }
        *status = STATUS_NULL_NODE;
        return nullptr;
    }
    return result;
}

// The copies of one transformed draw, and whether each is the runtime's to
// free.
struct Temporaries {
    ImageRec *result = nullptr;
    bool own_result = false;
    ImageRec *made_mask = nullptr;
    bool own_made_mask = false;

    // Runs at each return once the draw has declared its temporaries, so the error exits need no
    // clean-up. A flag still false, as after a failed build, leaves its record alone.
    ~Temporaries() {
        if (own_made_mask) {
            free_copy(made_mask);
        }
        if (own_result) {
            free_copy(result);
        }
    }
};

// The mask a turned image without one gets: 255 over the whole image, so
// that after turning it is 255 where the image landed and 0 in the corners.
// The hook may supply the record; otherwise it is the image's size.
ImageRec *generated_mask(GfxContext *context, const ImageRec *image, uint32_t w, uint32_t h, bool &own) {
    // The hook is asked for the scaled size while the fallback has the image's size. Either works,
    // because the caller resamples the mask's full width and height to the same w x h as the
    // image.
    ImageRec *mask = rt::hook_create_image(context, PF_ALPHA8, 1, w, h);
    own = false;
    if (mask == nullptr) {
        if (image->width > kInt32Max) {
            return nullptr;  // no 32-bit pitch describes its rows
        }
        mask = image_create(nullptr, context->allocator);
        if (mask == nullptr) {
            return nullptr;
        }
        void *pixels = rt::heap_alloc_array(context->allocator, static_cast<uint64_t>(image->width) * image->height, 1);
        if (pixels == nullptr) {
            image_destroy(mask);
            return nullptr;
        }
        image_set_pixels(mask, image->width, image->height, static_cast<int32_t>(image->width), pixels);
        own = true;
    }
    if (mask->pixels != nullptr) {
        for (uint32_t row = 0; row < mask->height; ++row) {
            memset(rt::image_row<uint8_t>(mask, static_cast<int32_t>(row)), 255, mask->width);
        }
    }
    image_set_format(mask, PF_ALPHA8);
    image_set_origin(mask, image->origin_x, image->origin_y);
    return mask;
}

// Where the copy lands along one axis: anchor 0 centres it on the image,
// the far anchor aligns the far edges, the near anchor and both bits keep
// the position. The halvings are unsigned shifts.
int64_t anchored(int64_t position, uint32_t anchor, uint32_t far_bit, uint32_t size, uint64_t scaled) {
    // With position 10, size 100 and scaled size 150, centring gives 10 + 50 - 75 = -15 and the
    // far anchor gives 10 + 100 - 150 = -40.
    if (anchor == 0) {
        return position + static_cast<int64_t>(size >> 1) - static_cast<int64_t>(scaled >> 1);
    }
    if (anchor == far_bit) {
        return position + static_cast<int64_t>(size) - static_cast<int64_t>(scaled);
    }
    return position;
}

}  // namespace

// With a null target the result is a new record and pixel block from the allocator, which the
// caller must free. Otherwise success returns the target itself, so comparing the two tells who
// frees.
ImageRec *image_create_rotated(GfxContext *, Allocator *allocator, const ImageRec *source, uint32_t width,
                               uint32_t height, int32_t region_x, int32_t region_y, uint32_t region_width,
                               uint32_t region_height, uint32_t rotate, int32_t sine, int32_t cosine,
                               uint32_t background, ImageRec *target, rt_status *status) {
    Turn turn{region_x, region_y, region_width, region_height, rotate, sine, cosine, background};
    return build(allocator, source, width, height, target, &turn, status);
}

ImageRec *image_create_resized(GfxContext *, Allocator *allocator, const ImageRec *source, uint32_t width,
                               uint32_t height, ImageRec *target, rt_status *status) {
    return build(allocator, source, width, height, target, nullptr, status);
}

rt_status gfx_draw_image_transformed(GfxContext *context, int32_t x, int32_t y, int32_t scale_x, int32_t scale_y,
                                     int32_t angle, uint32_t background, const ImageRec *image, const ImageRec *mask) {
    if (context == nullptr || image == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    rt_status answer = 0;
    // The hook sees the arguments untouched, before the zero-scale test and before the angle is
    // reduced.
    if (rt::hook_draw_transformed(context, x, y, scale_x, scale_y, angle, image, mask, background, &answer)) {
        return answer;
    }
    if (scale_x == 0 || scale_y == 0) {
        return STATUS_OK;
    }
    uint32_t flags = image->flags;
    // Widened before the sign is removed, since -2^31 has no positive 32-bit counterpart.
    int64_t sx = scale_x, sy = scale_y;
    if (sx < 0) {
        // Resampling works with the magnitude only, so a negative scale becomes a toggled mirror
        // bit. An image already mirrored on that axis loses its mirroring.
        flags ^= IMG_MIRROR_X;
        sx = -sx;
    }
    if (sy < 0) {
        flags ^= IMG_MIRROR_Y;
        sy = -sy;
    }
    // Scaled sizes in 64 bits: a large image at a large scale must not wrap
    // into a small buffer.
    uint64_t w = (static_cast<uint64_t>(image->width) * static_cast<uint64_t>(sx)) >> 12;
    // Scales carry 12 fraction bits, so 4096 is full size: 100 pixels at 6144 become 614400 >> 12
    // = 150.
    uint64_t h = (static_cast<uint64_t>(image->height) * static_cast<uint64_t>(sy)) >> 12;
    // A tiny scale can round down to nothing: 1 pixel at 2048 gives 0. That counts as a finished
    // draw, not an error.
    if (w == 0 || h == 0) {
        return STATUS_OK;
    }
    int64_t at_x = anchored(x, image->flags & 3u, ANCHOR_RIGHT, image->width, w);
    int64_t at_y = anchored(y, (image->flags >> 2) & 3u, ANCHOR_BOTTOM >> 2, image->height, h);
    // Must come before the narrowing casts of size and position below, which rely on these limits
    // to lose nothing.
    if (w > static_cast<uint64_t>(kInt32Max) || h > static_cast<uint64_t>(kInt32Max) || at_x < -kInt32Max - 1 ||
        at_x > kInt32Max || at_y < -kInt32Max - 1 || at_y > kInt32Max) {
        return STATUS_RANGE;
    }
    uint32_t w32 = static_cast<uint32_t>(w), h32 = static_cast<uint32_t>(h);

    Temporaries temp;
    ImageRec *target = rt::hook_create_image(context, PF_RGB565, 0, w32, h32);
    // Only the low 12 bits count: 4096 becomes 0 and takes the plain resize, while -1024 becomes
    // 3072.
    angle = static_cast<int32_t>(static_cast<uint32_t>(angle) & 0xFFFu);
    rt_status status = STATUS_OK;
    int32_t sine = 0, cosine = 0;
    if (angle != 0) {
        sine = fx_sin(angle);
        cosine = fx_cos(angle);
        temp.result = image_create_rotated(context, context->allocator, image, w32, h32, 0, 0, image->width,
                                           image->height, 1, sine, cosine, background, target, &status);
    } else {
        temp.result = image_create_resized(context, context->allocator, image, w32, h32, target, &status);
    }
    if (temp.result == nullptr) {
        return status;
    }
    // Stays false when the hook's record was used. With no hook record target is null, so any
    // result is the runtime's own.
    temp.own_result = temp.result != target;
    ImageRec *result = temp.result;
    image_set_clip(result, image->clip_x, image->clip_y, image->clip_w, image->clip_h);
    image_set_origin(result, image->origin_x, image->origin_y);
    result->flags = flags;
    int32_t draw_x = static_cast<int32_t>(at_x), draw_y = static_cast<int32_t>(at_y);

    // Without a mask the background in the turned copy's corners would be drawn too. An unturned
    // copy fills its rectangle and needs none.
    if (mask == nullptr && angle != 0) {
        temp.made_mask = generated_mask(context, image, w32, h32, temp.own_made_mask);
        if (temp.made_mask == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mask = temp.made_mask;
    }
    // A mask whose format lacks this bit is ignored, and the copy is drawn unmasked.
    if (mask == nullptr || (mask->format & 0x100u) == 0) {
        return gfx_draw_image(context, draw_x, draw_y, result);
    }
    ImageRec *mask_target = rt::hook_create_image(context, PF_ALPHA8, 0, w32, h32);
    // Uses the same size, sine and cosine as the image so that both line up pixel for pixel.
    // Background 0 makes the mask's corners 0.
    ImageRec *turned_mask =
        angle != 0 ? image_create_rotated(context, context->allocator, mask, w32, h32, 0, 0, mask->width, mask->height,
                                          1, sine, cosine, 0, mask_target, &status)
                   : image_create_resized(context, context->allocator, mask, w32, h32, mask_target, &status);
    if (turned_mask == nullptr) {
        return status;
    }
    image_set_origin(turned_mask, image->origin_x, image->origin_y);
    // Pixel alpha is wanted for this one draw, so the context's flags are put back afterwards
    // whatever the draw answers.
    uint32_t saved_flags = context->flags;
    gfx_enable_pixel_alpha(context);
    status = gfx_draw_image_masked(context, draw_x, draw_y, result, turned_mask);
    context->flags = saved_flags;
    // This copy is not held by the temporaries, so a return added between its creation and this
    // point would have to free it as well.
    if (turned_mask != mask_target) {
        free_copy(turned_mask);
    }
    return status;
}
