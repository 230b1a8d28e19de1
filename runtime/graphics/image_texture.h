/* Image files turned into textures that OpenGL takes as they are.
 *
 * A texture is W x H pixels, W and H the powers of two next_pow2 gives for
 * the decoded width and height (1 gives 2), rows of W pixels top to bottom
 * with no gap between them. The image fills the top-left width x height
 * pixels; every other pixel is 0. The layout follows the decoded format:
 *
 *   decoded        bytes  format              type                 pixel
 *   PF_RGB565        2    TEXTURE_GL_RGB      TEXTURE_GL_565       as decoded
 *   PF_RGB555        2    TEXTURE_GL_RGB      TEXTURE_GL_565       red, green up one bit
 *   PF_XRGB8888      3    TEXTURE_GL_RGB      TEXTURE_GL_BYTE      bytes R, G, B
 *   PF_ARGB8888      4    TEXTURE_GL_RGBA     TEXTURE_GL_BYTE      bytes R, G, B, A
 *
 * 16-bit pixels are in the machine's byte order. Decoding is the
 * ImageDecoder plug-in's (type 7 of the engine instance). */
#ifndef RT_GRAPHICS_IMAGE_TEXTURE_H
#define RT_GRAPHICS_IMAGE_TEXTURE_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* OpenGL's codes for the layouts above. */
#define TEXTURE_GL_RGB 0x1907u
#define TEXTURE_GL_RGBA 0x1908u
#define TEXTURE_GL_BYTE 0x1401u /* one unsigned byte per channel */
#define TEXTURE_GL_565 0x8363u  /* one 16-bit pixel, red in the top five bits */

/* The resource kind an image file's name tells: the extension after the
 * last '.' within the first length bytes, in any letter case: "bmp" gives
 * RES_KIND_BMP, "png" RES_KIND_PNG, "jpg" and "jpeg" RES_KIND_JPEG; anything
 * else, and a name without a '.', 0. */
RT_API uint32_t image_type_from_name(const char *name, uint32_t length);

/* Decodes a PNG (RES_KIND_PNG) or JPEG (RES_KIND_JPEG) file and hands out
 * its texture: *pixels a block from allocator that belongs to the caller,
 * *byte_size its size, the OpenGL format and type, *height H and *width W.
 * Statuses: STATUS_BAD_ARGUMENT for a null allocator, bytes or output;
 * STATUS_UNSUPPORTED for another kind, a decoded format outside the table,
 * or a decoded image whose texture would not fit 32-bit sizes or that has no
 * pixels to read; STATUS_MISSING without an ImageDecoder; the decoder's last
 * error when it decodes nothing (STATUS_NULL_NODE when that is 0);
 * STATUS_NO_MEMORY. The decoded image is freed on every path; on failure
 * nothing is handed out. */
RT_API rt_status image_decode_texture(EngineHandle handle, Allocator *allocator, uint32_t kind, const uint8_t *bytes,
                                      uint32_t length, void **pixels, uint32_t *byte_size, uint32_t *gl_format,
                                      uint32_t *gl_type, uint32_t *height, uint32_t *width);

/* Decodes the image file named name and plays its texture on the kind-0xC0
 * elements of page + 1 (a 0-based page; -1 thus means every page) with the
 * given element id, through engine_play_items (handle, page + 1, 0x800, id,
 * value, format, type, W, H, pixels). The pixels are freed once that call
 * returns, so whatever receives them copies what it keeps. Null handle,
 * allocator, bytes or name: STATUS_BAD_ARGUMENT; a name of no image type:
 * STATUS_UNSUPPORTED (so is a .bmp, which the decode refuses); otherwise the
 * decode's failure or the play's status. */
RT_API rt_status image_from_file_bytes(EngineHandle handle, Allocator *allocator, int32_t page, uint32_t element_id,
                                       rt_word value, const uint8_t *bytes, uint32_t length, const char *name,
                                       uint32_t name_length);

RT_END_DECLS

#endif
