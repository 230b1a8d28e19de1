/*
 * Computes, one pixel at a time, the result that drawing a rectangle, an image or a scaled and
 * turned image should leave on a surface. draw_transformed turns scale and angle into a size, a
 * position and a Turn, has build resample image and mask into owned copies, and hands them to
 * draw_image. draw_image settles alpha, mask and mirroring, and blit then writes the pixels. Reads
 * and writes go through get and put, which check no bounds, so coordinates have to be tested
 * before they are called. Nothing is kept between calls.
 */
#include "graphics/reference_raster.h"

#include <algorithm>

namespace ref {

namespace {

// Both bits have to be set, hence the comparison with the whole pattern instead of a test for
// non-zero.
bool is_mask_format(uint32_t format) {
    return (format & 0x1100u) == 0x1100u;
}

// Any format but PF_RGB565 counts as one byte wide, so draw_image and build turn other wide
// formats away before a pixel is touched.
size_t bytes_per_pixel(uint32_t format) {
    return format == PF_RGB565 ? 2 : 1;
}

// The value at (col, row), rows through the signed pitch.
uint32_t get(const ImageRec &image, int64_t col, int64_t row) {
    // The pitch counts pixels, not bytes, since the index is applied after the cast. With a pitch
    // of -10, column 3 of row 2 is element -17.
    int64_t at = row * image.pitch + col;
    if (bytes_per_pixel(image.format) == 2) {
        return static_cast<const uint16_t *>(image.pixels)[at];
    }
    return static_cast<const uint8_t *>(image.pixels)[at];
}

void put(ImageRec &image, int64_t col, int64_t row, uint32_t value) {
    int64_t at = row * image.pitch + col;
    if (bytes_per_pixel(image.format) == 2) {
        static_cast<uint16_t *>(image.pixels)[at] = static_cast<uint16_t>(value);
    } else {
        static_cast<uint8_t *>(image.pixels)[at] = static_cast<uint8_t>(value);
    }
}

uint16_t palette_entry(const ImageRec &image, uint32_t index) {
    return index < image.palette_count ? image.palette[index] : 0;
}

// The surface's clip met with the surface: where anything may be written.
bool writable(const ImageRec &surface, int64_t X, int64_t Y) {
    // The far edges are summed in 64 bits, so a clip that ends beyond the int32 range does not
    // wrap.
    return X >= surface.clip_x && X < static_cast<int64_t>(surface.clip_x) + surface.clip_w && Y >= surface.clip_y &&
           Y < static_cast<int64_t>(surface.clip_y) + surface.clip_h && X >= 0 && X < surface.width && Y >= 0 &&
           Y < surface.height;
}

// An image's clip is given in surface coordinates: blit passes the target position here, not the
// source pixel.
bool inside_clip(const ImageRec &image, int64_t X, int64_t Y) {
    return X >= image.clip_x && X < static_cast<int64_t>(image.clip_x) + image.clip_w && Y >= image.clip_y &&
           Y < static_cast<int64_t>(image.clip_y) + image.clip_h;
}

// Rounds toward minus infinity, where plain division rounds toward zero: -1 / 4096 is 0, but the
// result here is -1. Rotated offsets left of or above the centre need this to keep an even spacing
// across zero.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t mul_q12(int64_t a, int64_t b) {
    return a * b / 4096;  // C++ division rounds toward zero, as the rule asks
}

// The per-pixel blit of the common image path, for a PF_RGB565 or
// PF_INDEX8 image.
void blit(const State &state, ImageRec &surface, int32_t x, int32_t y, const ImageRec &image, const ImageRec *mask,
          bool mirror_x, bool mirror_y, uint32_t level) {
    bool turned = (image.flags & IMG_ROTATE_90) != 0;
    int64_t W = turned ? image.height : image.width;
    int64_t H = turned ? image.width : image.height;
    // An empty mask counts as none, which also lets the colour key apply again.
    bool mask_in_use = mask != nullptr && mask->pixels != nullptr && mask->width != 0 && mask->height != 0;
    // A non-zero top byte switches the key on and the low 16 bits are the colour: 0x0100F81F keys
    // out 0xF81F, 0x0000F81F keys nothing.
    bool key_on = !mask_in_use && (state.color_key >> 24) != 0;
    uint32_t key = state.color_key & 0xFFFFu;
    bool index8 = image.format == PF_INDEX8;
    for (int64_t j = 0; j < H; ++j) {
        for (int64_t i = 0; i < W; ++i) {
            int64_t X = x + i, Y = y + j;
            if (!writable(surface, X, Y) || !inside_clip(image, X, Y)) {
                continue;
            }
            int64_t u = mirror_x ? W - 1 - i : i;
            int64_t v = mirror_y ? H - 1 - j : j;
            int64_t src_col = turned ? v : u;
            // A quarter turn clockwise. For a 3 x 2 image the target is 2 x 3; its top-left pixel
            // has u = 0 and v = 0 and reads column 0, row 1, the source's bottom-left. Mirroring
            // was applied to u and v before, so it acts on the turned picture.
            int64_t src_row = turned ? static_cast<int64_t>(image.height) - 1 - u : v;
            uint32_t raw = get(image, src_col, src_row);
            uint32_t c = index8 ? palette_entry(image, raw) : raw;
            uint32_t d = get(surface, X, Y);
            uint32_t out = d;
            bool decided = false;
            if (mask_in_use) {
                int64_t mask_col = turned ? v : u;
                int64_t mask_row = turned ? static_cast<int64_t>(mask->height) - 1 - u : v;
                // Where the mask is smaller than the image, the pixels beyond it stay undecided
                // and are drawn as if there were no mask.
                if (mask_col >= 0 && mask_col < mask->width && mask_row >= 0 && mask_row < mask->height) {
                    uint32_t m = get(*mask, mask_col, mask_row);
                    if (mask->format == PF_ALPHA8) {
                        decided = true;
                        if (level == 0) {
                            // Mask values 16 to 239 become weights 1 to 14 of 16, so 128 mixes
                            // half and half. The top band copies outright, because a weight of 15
                            // would still let the destination through.
                            out = m <= 15 ? d : (m >= 240 ? c : blend(c, d, m >> 4));
                        } else {
                            // A full mask value gives back the level itself: 255 * 8 >> 8 is 7 for
                            // level 7. A value of 31 gives 248 >> 8 = 0 and leaves the pixel
                            // alone.
                            uint32_t t = (m * (level + 1)) >> 8;
                            out = t == 0 ? d : blend(c, d, t);
                        }
                    } else if (m == 0) {
                        // In the other mask formats only 0 hides a pixel. Any other value falls
                        // through to the plain copy or blend below.
                        decided = true;
                    }
                }
            } else if (key_on) {
                // In an indexed image only index 0 can be transparent, and only if its palette
                // colour equals the key. Another index with the same colour is still drawn.
                bool keyed = index8 ? (raw == 0 && palette_entry(image, 0) == key) : c == key;
                decided = keyed;
            }
            if (!decided) {
                // Level 0 means opaque here, not invisible: draw_image returns early for the real
                // 0 and passes 15 as 0.
                out = level == 0 ? c : blend(c, d, level);
            }
            put(surface, X, Y, out);
        }
    }
}

std::unique_ptr<OwnedImage> owned(uint32_t format, uint32_t width, uint32_t height) {
    auto copy = std::make_unique<OwnedImage>();
    size_t bytes = static_cast<size_t>(width) * height * bytes_per_pixel(format);
    // Storage is in 16-bit words so that PF_RGB565 pixels are aligned. The extra word covers an
    // odd byte count: 3 bytes need 3 / 2 + 1 = 2 words. The clip is left at zero for the caller to
    // set.
    copy->storage.assign(bytes / 2 + 1, 0);
    copy->image.format = format;
    copy->image.width = width;
    copy->image.height = height;
    copy->image.pitch = static_cast<int32_t>(width);
    copy->image.pixels = copy->storage.data();
    return copy;
}

}  // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF8040 becomes 0xFC08.
uint16_t rgb565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800u) | ((c >> 5) & 0x7E0u) | ((c >> 3) & 0x1Fu));
}

// The level has to be 0 to 16, or the unsigned 16 - level wraps. White over black at level 8 gives
// red and blue 16 but green 504 >> 4 = 31, so 0x83F0.
uint16_t blend(uint32_t s, uint32_t d, uint32_t level) {
    uint32_t rs = (s >> 11) & 31, gs = (s >> 5) & 63, bs = s & 31;
    uint32_t rd = (d >> 11) & 31, gd = (d >> 5) & 63, bd = d & 31;
    uint32_t r = (rs * level + rd * (16 - level) + 8) >> 4;
    uint32_t g = (gs * level + gd * (16 - level)) >> 4;
    uint32_t b = (bs * level + bd * (16 - level) + 8) >> 4;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

int32_t sine(int32_t angle) {
    int64_t a = static_cast<uint32_t>(angle) & 0xFFFu;
    int64_t quadrant = a >> 10;
    // The angle is folded to b in -4096 to 4096, where 4096 is a quarter turn: 1536 gives 6144,
    // then 8192 - 6144 = 2048. An odd polynomial in b follows. At b = 4096 its steps give 308,
    // -2338 and 4096, so the sine of a quarter turn is exactly one.
    int64_t b = a * 4;
    if (quadrant == 1 || quadrant == 2) {
        b = 8192 - b;
    } else if (quadrant == 3) {
        b = b - 16384;
    }
    int64_t m = b < 0 ? -b : b;
    int64_t c = (m * m) >> 12;
    int64_t p = mul_q12(-18, c) + 326;
    p = mul_q12(p, c) - 2646;
    p = mul_q12(p, c) + 6434;
    return static_cast<int32_t>(mul_q12(p, b));
}

int32_t cosine(int32_t angle) {
    // A quarter turn ahead of the sine; the unsigned sum wraps instead of overflowing for large
    // angles.
    return sine(static_cast<int32_t>(static_cast<uint32_t>(angle) + 1024u));
}

rt_status fill_rect(const State &state, ImageRec &surface, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t colour) {
    if (surface.format != PF_RGB565) {
        return STATUS_UNSUPPORTED;
    }
    if (surface.pixels == nullptr) {
        return 0x22;
    }
    uint32_t colour_alpha = colour >> 24, global = state.global_alpha & 0xFFu;
    uint32_t alpha = 255;
    switch (state.flags & 3u) {
        case 1:
            alpha = colour_alpha;
            break;
        case 2:
            alpha = global;
            break;
        case 3:
            // Adding 127 rounds the product to the nearest value, and 255 with 255 stays 255.
            alpha = (colour_alpha * global + 127) / 255;
            break;
        default:
            break;
    }
    // Alpha below 16 draws nothing and 240 or more copies the colour without blending.
    uint32_t level = alpha >> 4;
    if (level == 0) {
        return 0;
    }
    uint16_t c = rgb565(colour);
    for (int64_t Y = y; Y < static_cast<int64_t>(y) + h; ++Y) {
        for (int64_t X = x; X < static_cast<int64_t>(x) + w; ++X) {
            if (writable(surface, X, Y)) {
                put(surface, X, Y, level == 15 ? c : blend(c, get(surface, X, Y), level));
            }
        }
    }
    return 0;
}

rt_status draw_image(const State &state, ImageRec &surface, int32_t x, int32_t y, const ImageRec &image,
                     const ImageRec *mask) {
    if (image.pixels == nullptr) {
        return 0;
    }
    uint32_t mode = state.flags & 3u;
    uint32_t alpha = (mode & 2u) != 0 ? (state.global_alpha & 0xFFu) : 255u;
    // The mask is dropped before its format is looked at, so an unsupported mask does no harm
    // while pixel alpha is off.
    if ((mode & 1u) == 0) {
        mask = nullptr;
    }
    if (surface.format != PF_RGB565) {
        return STATUS_UNSUPPORTED;
    }
    uint32_t level = alpha >> 4;
    // The order of these checks decides the status when several apply: a draw too faint to see
    // succeeds even with an unsupported mask or image format.
    if (level == 0) {
        return 0;
    }
    if (mask != nullptr) {
        if (!is_mask_format(mask->format)) {
            return STATUS_UNSUPPORTED;
        }
        if (mask->pixels == nullptr || mask->width == 0 || mask->height == 0) {
            mask = nullptr;
        }
    }
    if (level == 15) {
        level = 0;
    }
    bool mirror_x = (image.flags & IMG_MIRROR_X) != 0, mirror_y = (image.flags & IMG_MIRROR_Y) != 0;
    // A half turn is both mirrors together, so it toggles them: an image already mirrored in x
    // ends up mirrored in y only.
    if ((image.flags & IMG_ROTATE_180) != 0) {
        mirror_x = !mirror_x;
        mirror_y = !mirror_y;
    }
    if (surface.pixels == nullptr) {
        return 0x22;
    }
    if (image.format == PF_INDEX8 && image.palette == nullptr) {
        return 0x22;
    }
    if (image.format != PF_INDEX8 && image.format != PF_RGB565) {
        return STATUS_UNSUPPORTED;
    }
    blit(state, surface, x, y, image, mask, mirror_x, mirror_y, level);
    return 0;
}

int resample(const ImageRec &source, ImageRec &dst, uint32_t width, uint32_t height, const Turn *turn) {
    int64_t sw = source.width, sh = source.height;
    if (source.pixels == nullptr || sw == 0 || sh == 0 || source.pitch == 0 || width == 0 || height == 0 ||
        dst.pitch == 0 || (source.format == PF_INDEX8 && source.palette == nullptr)) {
        return 1;
    }
    if (turn != nullptr &&
        (turn->region_w == 0 || turn->region_h == 0 || turn->region_x < 0 || turn->region_y < 0 ||
         turn->region_x >= sw || turn->region_y >= sh || int64_t{turn->region_x} + turn->region_w > sw ||
         int64_t{turn->region_y} + turn->region_h > sh)) {
        return 1;
    }
    // Steps carry 20 fraction bits and positions 10. Shrinking 3 columns to 2 gives a step of
    // 1572864, so column 1 samples at 1536, halfway between source columns 1 and 2.
    int64_t step_x = (sw << 20) / width, step_y = (sh << 20) / height;
    bool eight_bit = is_mask_format(source.format);
    for (int64_t j = 0; j < height; ++j) {
        for (int64_t i = 0; i < width; ++i) {
            int64_t ax = (i * step_x) >> 10, ay = (j * step_y) >> 10;
            int64_t X = ax, Y = ay;
            if (turn != nullptr) {
                X = int64_t{turn->region_x} * 1024 + ax;
                Y = int64_t{turn->region_y} * 1024 + ay;
                if (turn->rotate) {
                    // u and v are offsets from the region's centre; 512 is half a pixel in units
                    // of 1024, so odd sizes have an exact centre too.
                    int64_t u = ax - int64_t{turn->region_w} * 512, v = ay - int64_t{turn->region_h} * 512;
                    X = int64_t{turn->region_x} * 1024 + int64_t{turn->region_w} * 512 +
                        floor_div(int64_t{turn->cosine} * u - int64_t{turn->sine} * v, 4096);
                    Y = int64_t{turn->region_y} * 1024 + int64_t{turn->region_h} * 512 +
                        floor_div(int64_t{turn->sine} * u + int64_t{turn->cosine} * v, 4096);
                }
            }
            // Samples outside the source leave the destination as it was, which is how the
            // background laid down by build survives in the corners.
            if (X < 0 || Y < 0 || floor_div(X, 1024) >= sw || floor_div(Y, 1024) >= sh) {
                continue;
            }
            int64_t xi = X / 1024, fx = X % 1024, yi = Y / 1024, fy = Y % 1024;
            // The last column and row serve as their own neighbours, so nothing is read past the
            // edge.
            int64_t x1 = xi + 1 < sw ? xi + 1 : xi, y1 = yi + 1 < sh ? yi + 1 : yi;
            uint32_t p[4] = {get(source, xi, yi), get(source, x1, yi), get(source, xi, y1), get(source, x1, y1)};
            // Indices become colours before they are mixed; an average of two indices would name
            // an unrelated colour.
            if (source.format == PF_INDEX8) {
                for (uint32_t &value : p) {
                    value = palette_entry(source, value);
                }
            }
            // The four weights add up to 1024 * 1024, which the shift by 20 in channel divides out
            // again.
            const int64_t weight[4] = {(1024 - fx) * (1024 - fy), fx * (1024 - fy), (1024 - fx) * fy, fx * fy};
            auto channel = [&](int shift, uint32_t bits) {
                int64_t sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += ((p[k] >> shift) & bits) * weight[k];
                }
                return static_cast<uint32_t>(sum >> 20);
            };
            uint32_t out =
                eight_bit ? channel(0, 0xFF) : (channel(11, 31) << 11) | (channel(5, 63) << 5) | channel(0, 31);
            put(dst, i, j, out);
        }
    }
    return 0;
}

Built build(const ImageRec &source, uint32_t width, uint32_t height, const Turn *turn) {
    Built built;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        built.status = STATUS_RANGE;
        return built;
    }
    uint32_t format = 0;
    if (source.format == PF_INDEX8) {
        format = PF_RGB565;
    } else if (source.format == PF_RGB565 || source.format == PF_ALPHA8 || source.format == PF_MASK8) {
        format = source.format;
    } else {
        built.status = STATUS_UNSUPPORTED | STATUS_RANGE;
        return built;
    }
    auto copy = owned(format, width, height);
    copy->image.clip_w = static_cast<int32_t>(width);
    copy->image.clip_h = static_cast<int32_t>(height);
    if (turn != nullptr) {
        // Filled before resampling, since a turned source does not cover the corners. A mask takes
        // only the top byte of the background.
        uint32_t fill = format == PF_RGB565 ? rgb565(turn->background) : turn->background >> 24;
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                put(copy->image, col, row, fill);
            }
        }
    }
    if (resample(source, copy->image, width, height, turn) != 0) {
        built.status = STATUS_NULL_NODE;
        return built;
    }
    built.copy = std::move(copy);
    return built;
}

rt_status draw_transformed(const State &state, ImageRec &surface, int32_t x, int32_t y, int32_t scale_x,
                           int32_t scale_y, int32_t angle, uint32_t background, const ImageRec &image,
                           const ImageRec *mask) {
    if (scale_x == 0 || scale_y == 0) {
        return 0;
    }
    uint32_t flags = image.flags;
    int64_t sx = scale_x, sy = scale_y;
    // A negative scale toggles the mirror flag, so it cancels a mirror the image already has. In
    // 64 bits even INT32_MIN can be negated.
    if (sx < 0) {
        flags ^= IMG_MIRROR_X;
        sx = -sx;
    }
    if (sy < 0) {
        flags ^= IMG_MIRROR_Y;
        sy = -sy;
    }
    // Scales are Q12: a width of 10 at 6144 becomes 15.
    int64_t w = (int64_t{image.width} * sx) >> 12, h = (int64_t{image.height} * sy) >> 12;
    if (w == 0 || h == 0) {
        return 0;
    }
    int64_t at_x = x, at_y = y;
    // Without a horizontal anchor the centre stays put: 10 grown to 15 moves x by 5 - 7 = -2.
    // Anchored right, it moves by -5.
    switch (image.flags & 3u) {
        case 0:
            at_x += int64_t{image.width >> 1} - (w >> 1);
            break;
        case ANCHOR_RIGHT:
            at_x += int64_t{image.width} - w;
            break;
        default:
            break;
    }
    switch (image.flags & 12u) {
        case 0:
            at_y += int64_t{image.height >> 1} - (h >> 1);
            break;
        case ANCHOR_BOTTOM:
            at_y += int64_t{image.height} - h;
            break;
        default:
            break;
    }
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || at_x < INT32_MIN || at_x > INT32_MAX || at_y < INT32_MIN ||
        at_y > INT32_MAX) {
        return STATUS_RANGE;
    }
    // Reduced first, so that a whole turn of 4096 counts as 0 and takes the plain resize.
    angle = static_cast<int32_t>(static_cast<uint32_t>(angle) & 0xFFFu);
    int32_t s = sine(angle), c = cosine(angle);
    Turn turn{0, 0, image.width, image.height, true, s, c, background};
    Built result = build(image, static_cast<uint32_t>(w), static_cast<uint32_t>(h), angle != 0 ? &turn : nullptr);
    if (result.status != 0) {
        return result.status;
    }
    ImageRec &copy = result.copy->image;
    // The clip is in surface coordinates and is therefore copied unscaled.
    copy.clip_x = image.clip_x;
    copy.clip_y = image.clip_y;
    copy.clip_w = image.clip_w;
    copy.clip_h = image.clip_h;
    copy.origin_x = image.origin_x;
    copy.origin_y = image.origin_y;
    copy.flags = flags;

    std::unique_ptr<OwnedImage> made;
    // A turned image without a mask gets an opaque one of its own size. It is turned the same way,
    // so the corners show the surface and not the background. Each 0xFFFF word is two mask bytes
    // of 255.
    if (mask == nullptr && angle != 0) {
        made = owned(PF_ALPHA8, image.width, image.height);
        std::fill(made->storage.begin(), made->storage.end(), 0xFFFF);
        mask = &made->image;
    }
    if (mask == nullptr || (mask->format & 0x100u) == 0) {
        return draw_image(state, surface, static_cast<int32_t>(at_x), static_cast<int32_t>(at_y), copy, nullptr);
    }
    // The mask is stretched to the same w x h as the image whatever its own size, and background 0
    // hides its corners.
    Turn mask_turn{0, 0, mask->width, mask->height, true, s, c, 0};
    Built turned = build(*mask, static_cast<uint32_t>(w), static_cast<uint32_t>(h), angle != 0 ? &mask_turn : nullptr);
    if (turned.status != 0) {
        return turned.status;
    }
    State masked = state;
    // draw_image ignores the mask unless bit 0 is set; the change is made in a copy to leave the
    // caller's state alone.
    masked.flags |= 1u;
    return draw_image(masked, surface, static_cast<int32_t>(at_x), static_cast<int32_t>(at_y), copy,
                      &turned.copy->image);
}

}  // namespace ref
