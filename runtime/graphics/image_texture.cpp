/*
 * Turns a PNG or JPEG file into a packed, zero-padded texture and can play it on engine elements.
 * image_from_file_bytes picks the kind from the name, has image_decode_texture run the decoder
 * plug-in and make_texture build the pixels, then passes the block to engine_play_items and frees
 * it. kLayouts decides which decoded formats are accepted, and convert_row writes one row at a
 * time. Two blocks are alive during conversion: the decoder's image, released inside
 * image_decode_texture, and the texture, which goes to its caller.
 */
#include "graphics/image_texture.h"

#include "engine/element_node.h"
#include "engine/engine_items.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/resource_node.h"
#include "graphics/transform.h"

namespace {

// How one decoded format becomes texture pixels.
struct TextureLayout {
    uint32_t format;
    uint32_t bytes_per_pixel;  // in the texture
    uint32_t gl_format;
    uint32_t gl_type;
};

// convert_row needs a case for each entry that writes exactly bytes_per_pixel per pixel, since
// make_texture sizes the block from this table. PF_RGB555 shares the 565 type because its pixels
// are widened on the way, and PF_XRGB8888 takes 3 bytes because its top byte is dropped.
constexpr TextureLayout kLayouts[] = {
    {PF_RGB565, 2, TEXTURE_GL_RGB, TEXTURE_GL_565},
    {PF_RGB555, 2, TEXTURE_GL_RGB, TEXTURE_GL_565},
    {PF_XRGB8888, 3, TEXTURE_GL_RGB, TEXTURE_GL_BYTE},
    {PF_ARGB8888, 4, TEXTURE_GL_RGBA, TEXTURE_GL_BYTE},
};

const TextureLayout *layout_of(uint32_t format) {
    for (const TextureLayout &layout : kLayouts) {
        if (layout.format == format) {
            return &layout;
        }
    }
    return nullptr;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// want must be lower case and zero-terminated; ext need not be terminated, as n bounds it. Both
// must end together: "jpe" against "jpeg" stops at i = 3 with want[3] still 'g', so it does not
// match.
bool extension_is(const char *ext, uint32_t n, const char *want) {
    uint32_t i = 0;
    for (; i < n && want[i] != 0; ++i) {
        if (lower(ext[i]) != want[i]) {
            return false;
        }
    }
    return i == n && want[i] == 0;
}

// Row y of the decoded image into row y of the texture, then zeros to the
// row's end.
void convert_row(const ImageRec *image, uint32_t format, int32_t y, uint8_t *out, uint32_t row_bytes) {
    const uint32_t width = image->width;
    uint8_t *end = out;
    switch (format) {
        case PF_RGB565:
            // Relies on mem_copy returning its destination, so that end lands just past the copied
            // pixels.
            end = static_cast<uint8_t *>(mem_copy(out, rt::image_row<uint16_t>(image, y), size_t{width} * 2)) +
                  size_t{width} * 2;
            break;
        case PF_RGB555: {
            const uint16_t *in = rt::image_row<uint16_t>(image, y);
            uint16_t *px = reinterpret_cast<uint16_t *>(out);
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t v = in[x];
                // Red and green move up one bit and blue stays. The mask 0x3F also keeps the
                // lowest green bit in place, which fills the new sixth green bit: 0x7FFF becomes
                // 0xFFC0 | 0x3F = 0xFFFF, and green 1 (0x0020) becomes green 3 (0x0060).
                px[x] = static_cast<uint16_t>(((v & 0x7FE0u) << 1) | (v & 0x3Fu));
            }
            end = out + size_t{width} * 2;
            break;
        }
        case PF_XRGB8888:
        case PF_ARGB8888: {
            const bool alpha = format == PF_ARGB8888;
            const uint32_t *in = rt::image_row<uint32_t>(image, y);
            for (uint32_t x = 0; x < width; ++x) {
                // Shifting the whole word, rather than copying its bytes, gives the R, G, B order
                // whatever the machine's byte order.
                const uint32_t v = in[x];
                *end++ = static_cast<uint8_t>(v >> 16);
                *end++ = static_cast<uint8_t>(v >> 8);
                *end++ = static_cast<uint8_t>(v);
                if (alpha) {
                    *end++ = static_cast<uint8_t>(v >> 24);
                }
            }
            break;
        }
        default:
            break;
    }
    // end is wherever the case above stopped, so the fill is empty when the image is as wide as
    // the texture.
    mem_fill(end, 0, static_cast<size_t>(out + row_bytes - end));
}

// The texture of a decoded image, or a failure with nothing made.
rt_status make_texture(const ImageRec *image, Allocator *allocator, void **pixels, uint32_t *byte_size,
                       uint32_t *gl_format, uint32_t *gl_type, uint32_t *height, uint32_t *width) {
    const TextureLayout *layout = layout_of(image->format);
    if (layout == nullptr) {
        return STATUS_UNSUPPORTED;
    }
    const uint32_t w = next_pow2(image->width);
    const uint32_t h = next_pow2(image->height);
    // next_pow2 has no answer above 2^31 and gives 0; a texture whose size
    // does not fit 32 bits cannot be described to the caller.
    const uint64_t row_bytes = uint64_t{w} * layout->bytes_per_pixel;
    const uint64_t size = row_bytes * h;
    // Widened before negating, as the most negative int32_t has no positive counterpart in 32
    // bits. The magnitude is what must cover the width; the sign only tells the row direction.
    const int64_t pitch = image->pitch < 0 ? -int64_t{image->pitch} : int64_t{image->pitch};
    // The height limit is needed because the row loop hands y to convert_row as an int32_t.
    if (image->width == 0 || image->height == 0 || w < image->width || h < image->height || size > UINT32_MAX ||
        image->pixels == nullptr || pitch < image->width || image->height > INT32_MAX) {
        return STATUS_UNSUPPORTED;
    }
    auto *out = static_cast<uint8_t *>(rt::heap_alloc(allocator, static_cast<size_t>(size)));
    if (out == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // A single copy works only when the source rows are already packed top to bottom at texture
    // size. A bottom-up image fails the pitch test and goes row by row, since its later rows lie
    // before pixels in memory.
    if (image->format == PF_RGB565 && w == image->width && h == image->height &&
        image->pitch == static_cast<int32_t>(w)) {
        mem_copy(out, image->pixels, static_cast<size_t>(size));
    } else {
        // For a 100 x 50 PF_RGB565 image in a 128 x 64 texture, row_bytes is 256: each row gets
        // 200 bytes of pixels and 56 zeros, and the fill after the loop clears the last 14 rows,
        // 3584 bytes from offset 12800.
        for (uint32_t y = 0; y < image->height; ++y) {
            convert_row(image, image->format, static_cast<int32_t>(y), out + y * row_bytes,
                        static_cast<uint32_t>(row_bytes));
        }
        mem_fill(out + image->height * row_bytes, 0, static_cast<size_t>((h - image->height) * row_bytes));
    }
    *pixels = out;
    *byte_size = static_cast<uint32_t>(size);
    *gl_format = layout->gl_format;
    *gl_type = layout->gl_type;
    *height = h;
    *width = w;
    return STATUS_OK;
}

}  // namespace

uint32_t image_type_from_name(const char *name, uint32_t length) {
    if (name == nullptr) {
        return 0;
    }
    // dot == length stands for no '.' found. The loop runs to the end so that the last one wins:
    // "a.b.PNG" has length 7, dot 3 and n 3. A name ending in '.' gives n 0, which matches no
    // extension.
    uint32_t dot = length;
    for (uint32_t i = 0; i < length; ++i) {
        if (name[i] == '.') {
            dot = i;
        }
    }
    if (dot == length) {
        return 0;
    }
    const char *ext = name + dot + 1;
    const uint32_t n = length - dot - 1;
    if (extension_is(ext, n, "bmp")) {
        return RES_KIND_BMP;
    }
    if (extension_is(ext, n, "png")) {
        return RES_KIND_PNG;
    }
    if (extension_is(ext, n, "jpg") || extension_is(ext, n, "jpeg")) {
        return RES_KIND_JPEG;
    }
    return 0;
}

rt_status image_decode_texture(EngineHandle handle, Allocator *allocator, uint32_t kind, const uint8_t *bytes,
                               uint32_t length, void **pixels, uint32_t *byte_size, uint32_t *gl_format,
                               uint32_t *gl_type, uint32_t *height, uint32_t *width) {
    if (allocator == nullptr || bytes == nullptr || pixels == nullptr || byte_size == nullptr || gl_format == nullptr ||
        gl_type == nullptr || height == nullptr || width == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (kind != RES_KIND_PNG && kind != RES_KIND_JPEG) {
        return STATUS_UNSUPPORTED;
    }
    PluginHead *decoder = engine_get_plugin(handle, PLUGIN_IMAGE_DECODER);
    if (decoder == nullptr) {
        return STATUS_MISSING;
    }
    DecoderDecodeFn decode = kind == RES_KIND_PNG ? rt::plugin_fn<rt::op::DecoderDecodePng>(decoder)
                                                  : rt::plugin_fn<rt::op::DecoderDecodeJpeg>(decoder);
    // A decoder without this operation is treated like one that decoded nothing.
    ImageRec *image = decode != nullptr ? decode(decoder, allocator, length, bytes) : nullptr;
    if (image == nullptr) {
        auto last_error = rt::plugin_fn<rt::op::DecoderLastError>(decoder);
        const rt_status error = last_error != nullptr ? last_error(decoder) : rt_status{STATUS_OK};
        // A null image must not be answered with STATUS_OK, even when the decoder reports no
        // error, or the caller would use outputs that were never set.
        return error != STATUS_OK ? error : rt_status{STATUS_NULL_NODE};
    }
    rt_status status = make_texture(image, allocator, pixels, byte_size, gl_format, gl_type, height, width);
    // The decoder hands over both the record and its pixel block.
    image_free_pixels(image);
    // Has to follow image_free_pixels, which needs the allocator and pixels fields that
    // destruction zeroes. Neither call looks at status, so both run after a failed conversion too.
    image_release(image);
    return status;
}

rt_status image_from_file_bytes(EngineHandle handle, Allocator *allocator, int32_t page, uint32_t element_id,
                                rt_word value, const uint8_t *bytes, uint32_t length, const char *name,
                                uint32_t name_length) {
    if (handle == nullptr || *handle == nullptr || allocator == nullptr || bytes == nullptr || name == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint32_t kind = image_type_from_name(name, name_length);
    if (kind == 0) {
        return STATUS_UNSUPPORTED;
    }
    void *pixels = nullptr;
    uint32_t size = 0, format = 0, type = 0, h = 0, w = 0;
    rt_status status =
        image_decode_texture(handle, allocator, kind, bytes, length, &pixels, &size, &format, &type, &h, &w);
    if (status != STATUS_OK) {
        return status;
    }
    // The addition is unsigned so that the largest page wraps instead of overflowing. The width
    // goes before the height here, while the decode hands out the height first.
    status = engine_play_items(handle, static_cast<int32_t>(static_cast<uint32_t>(page) + 1u), ELEM_KIND_C0, element_id,
                               value, format, type, w, h, reinterpret_cast<rt_word>(pixels));
    // Freed whatever the play answered, since the decode made this function the block's owner.
    rt::heap_free(allocator, pixels);
    return status;
}
