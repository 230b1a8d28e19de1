/* Resource preparation: how the default frame handler turns a resource's
 * stored bytes into what its display nodes show, the first time an element
 * needs it.
 *
 * frame_handler_prepare_resource (slot 0 of the handler's table) fetches a
 * lazily loaded resource's bytes once through the engine's resolver, then
 * decodes them by kind:
 *
 *   0x0801-0x0808                     the Kind08Handler's decode
 *   RES_KIND_RGB565, _MASK, _BMP,     an image (below)
 *   _STRING_PAIRS, _PNG, _JPEG,
 *   _PNG_ALPHA, _PNG2
 *   0x4401 0x4402 0x4404 0x4408       the Kind44Handler's decode
 *   0x4410 0x4480
 *   0xC001 0xC002 0xC004 0xC008       the KindC0Handler's decode
 *   0xC010 0xC101 0xC102 0xC180
 *   anything else (text included)     nothing, not even a fetch
 *
 * Every later call finds the work done: a set RES_FLAG_FETCHED, an image or
 * decoded data ends it at once.
 *
 * Statuses. 0 also when nothing could be done for want of a resolver,
 * decoder, handler or operation (the element then shows its fill only).
 * Bad or unsupported bytes (STATUS_BAD_DATA, STATUS_UNSUPPORTED from the
 * runtime's own decoders) drop the resource: its raw bytes are released and
 * its kind set to 0, so nothing tries it again, and the answer is 0. A
 * plug-in's failed decode drops it too and answers the plug-in's status,
 * except STATUS_UNSUPPORTED or a status with all of 0xC1, which answer 0; a
 * plug-in image in another format than PF_RGB565 is dropped with
 * STATUS_NULL_NODE. STATUS_NO_MEMORY, from the runtime or from a plug-in,
 * leaves the resource exactly as it was, to be prepared again next time.
 *
 * Where the prepared pixels live. A prepared image never owns its pixels
 * (image.h); they always live in the resource's raw bytes, so they go when
 * the node releases its image and then its raw bytes:
 *  - raw RGB565 images, 8-bit raw masks, string-pair tables and 8-bit BMP
 *    files point into the bytes as stored (RGB565 rows at an odd address are
 *    first copied into an owned block, since 16-bit pixels must be aligned);
 *  - 1- and 4-bit masks and 1- and 4-bit BMP files are expanded into a new
 *    block that replaces the raw bytes and is owned by the node;
 *  - an ImageDecoder's image is taken over as it comes: its record is
 *    attached, and its pixel buffer, a block of its own from the node's
 *    allocator (the one the decode was given), replaces the file's bytes as
 *    the node's owned raw bytes;
 *  - the separate alpha image of a PNG with alpha is the one exception: it
 *    is copied into a single block holding record and pixels, so that
 *    whichever of its holders releases it last (the resource's decoded
 *    data, or the mask resource it is lent to) frees both. The decoder's own
 *    alpha record and pixels are freed at once.
 * So decoded images leak nothing, and no caller frees pixels by hand.
 *
 * An 8-bit BMP whose node owns its bytes, and whose headers leave room,
 * keeps its RGB565 palette in the first 512 bytes of those bytes and its
 * image record right after (the headers are overwritten); otherwise both
 * are allocated, the palette as the node's decoded data. Bytes a resolver
 * lends are never written.
 *
 * `handler` is always the head of a FrameHandler. Null handlers and
 * resources answer STATUS_BAD_ARGUMENT, as does a node of another type. */
#ifndef RT_GRAPHICS_RESOURCE_PREP_H
#define RT_GRAPHICS_RESOURCE_PREP_H

#include "engine/plugin.h"
#include "engine/resource_node.h"
#include "graphics/image.h"

RT_BEGIN_DECLS

/* Slot 0 of the frame handler's table: fetch, then decode by kind (above).
 * A fetch failure is answered without decoding. */
RT_API rt_status frame_handler_prepare_resource(PluginHead *handler, ResourceNode *resource);

/* Fetches the bytes of a lazily loaded resource once, through the resolver
 * of the engine instance in the handler's engine_handle (EngineResolver in
 * engine/engine_instance.h has the key and the mode). Nothing is done (0)
 * when the resource is fetched already, when there is no handle, instance
 * or resolver, or when the resource has neither an entry index nor an entry
 * name. A resolver's failure is answered and leaves the resource unfetched;
 * otherwise RES_FLAG_FETCHED is set, also when nothing came back. Bytes the
 * resolver wants copied are copied through the node's allocator (the one
 * that frees owned raw bytes); a failed copy answers STATUS_NO_MEMORY and
 * leaves the resource unfetched. A mode other than 0 makes the node own the
 * bytes it keeps, so a resolver answering mode 2 allocates them from the
 * engine's allocator; such a block that comes with size 0 is freed. */
RT_API rt_status frame_handler_fetch_raw(PluginHead *handler, ResourceNode *resource);

/* Kind-handler decodes through the handler's copy of the player's KindC0,
 * Kind44 and Kind08 handler. Nothing (0) when the node already has decoded
 * data, when the handler lacks decode or release, and (KindC0 and Kind44
 * only) when the node has no raw bytes. The plug-in's status starts as 0.
 * Data that comes back becomes the node's decoded data, and the raw bytes
 * are released when the status is 0. */
RT_API rt_status frame_handler_decode_kind_c0(PluginHead *handler, ResourceNode *resource);
RT_API rt_status frame_handler_decode_kind_44(PluginHead *handler, ResourceNode *resource);
RT_API rt_status frame_handler_decode_kind_08(PluginHead *handler, ResourceNode *resource);

/* The image kinds; nothing when the node already has an image.
 *
 * Raw kinds (RES_KIND_RGB565, RES_KIND_MASK, RES_KIND_STRING_PAIRS): an
 * 8-byte header (u16 width at byte 4, u16 height at byte 6, little-endian)
 * and n = raw size - 8 bytes of pixels, rows without gaps. Fewer than 8
 * bytes give an empty image (no pixels, size and clip 0). RGB565 needs
 * 2 x width x height bytes. A mask is 8-bit when width x height bytes are
 * there (used in place, PF_ALPHA8 or PF_MASK8 by image_classify_mask), else
 * 4-bit with (width + 1) / 2 bytes a row, else 1-bit with (width + 7) / 8,
 * else bad data. A string-pair table is wrapped as PF_RAW, never drawn. */
RT_API rt_status frame_handler_prepare_image(PluginHead *handler, ResourceNode *resource);

/* Uncompressed 1-, 4- and 8-bit bottom-up BMP files into PF_INDEX8 images
 * with an RGB565 palette of 2^bits entries, colours beyond the file's used
 * ones black. Every header field is checked against the bytes present, in
 * 64-bit arithmetic (STATUS_BAD_DATA; other depths and compressions
 * STATUS_UNSUPPORTED); nothing is written or allocated before all checks
 * and allocations succeeded. 8-bit pixels stay in the file, read bottom-up
 * through a negative pitch; 1- and 4-bit pixels are unpacked. No raw bytes:
 * 0, nothing done. */
RT_API rt_status bmp_decode(PluginHead *handler, ResourceNode *resource);

/* PNG (is_jpeg 0) or JPEG through the ImageDecoder that slot 12 of the
 * handler's table answers; nothing (0) without raw bytes, decoder, the
 * decode operation or its last_error. A last_error of 0 after a failed
 * decode counts as STATUS_NULL_NODE. */
RT_API rt_status frame_handler_decode_image(PluginHead *handler, ResourceNode *resource, int is_jpeg);
/* The same for RES_KIND_PNG_ALPHA through decode_png_alpha: the alpha image
 * (or, without one, an empty PF_ALPHA8 record) becomes the node's decoded
 * data with one reference. It is made before anything of the node changes,
 * so its failure leaves the resource as it was (STATUS_NO_MEMORY). */
RT_API rt_status frame_handler_decode_image_alpha(PluginHead *handler, ResourceNode *resource);

/* Sets the image's format from width x height bytes (rows without gaps):
 * PF_ALPHA8 when any byte is neither 0 nor 255, else PF_MASK8. */
RT_API void image_classify_mask(ImageRec *image, const uint8_t *bytes, uint32_t width, uint32_t height);
/* Expands a 4-bit (depth 4: nibble 15 gives 255, nibble v gives 16 v, the
 * left pixel in the high nibble, then classified) or 1-bit mask (depth 1:
 * a set bit gives 255, bit 7 first, PF_MASK8) into a new block of
 * width x height bytes from the node's allocator, attaches the image
 * (pitch width, clip the whole image) and makes the block the node's owned
 * raw bytes in place of the old ones, which bytes may point into.
 * STATUS_NO_MEMORY changes nothing; another depth or a null argument is
 * STATUS_BAD_ARGUMENT. */
RT_API rt_status image_expand_mask(ResourceNode *resource, ImageRec *image, uint32_t depth, const uint8_t *bytes,
                                   uint32_t width, uint32_t height);

RT_END_DECLS

#endif
