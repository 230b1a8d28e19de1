/* PartSpec: the byte-packed rectangle of an item's part, and PartRect, its
 * decoded form.
 *
 * The blob is little-endian; its first byte is the kind of rectangle. Two kinds
 * carry a rectangle (offsets in bytes):
 *
 *   offset  width  field       PART_SPEC_RECT  PART_SPEC_RECT_HIT
 *    0      u8     kind             1                 3
 *    1      i16    origin x        yes               yes
 *    3      i16    origin y        yes               yes
 *    5      i16    x               yes               yes
 *    7      i16    y               yes               yes
 *    9      u16    width           yes               yes
 *   11      u16    height          yes               yes
 *   13      i16    z               yes               yes
 *   15      i16    hit x            -                yes
 *   17      i16    hit y            -                yes
 *   19      u16    hit width        -                yes
 *   21      u16    hit height       -                yes
 *           size                   15                23
 *
 * The origin is the point the part's elements are placed from; x, y, width
 * and height are the part's box, which clips its elements; z is its depth in
 * the draw order; the hit box is the area the hit test uses, and a kind-1
 * spec uses its box for that. A slot may also hold a blob of another kind
 * (the loader keeps a string-pair table there), which has no rectangle. */
#ifndef RT_ENGINE_PART_SPEC_H
#define RT_ENGINE_PART_SPEC_H

#include "engine/item_node.h"
#include "engine/layout.h"

RT_BEGIN_DECLS

#define PART_SPEC_RECT 1u
#define PART_SPEC_RECT_HIT 3u
#define PART_SPEC_RECT_SIZE 15u
#define PART_SPEC_RECT_HIT_SIZE 23u

/* A part's rectangle: an 8-bit kind (1 or 3), then eleven signed 32-bit
 * integers. Only the kind's own byte is read and written. */
typedef struct PartRect {
    uint8_t kind;
    int32_t origin_x;
    int32_t origin_y;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t z;
    int32_t hit_x;
    int32_t hit_y;
    int32_t hit_width;
    int32_t hit_height;
} PartRect;

/* The engine hands PartRects to the extension module, which was built
 * against the same record. */
RT_LAYOUT_SIZE(PartRect, 48);
RT_LAYOUT_OFFSET(PartRect, origin_x, 4);
RT_LAYOUT_OFFSET(PartRect, z, 28);
RT_LAYOUT_OFFSET(PartRect, hit_x, 32);
RT_LAYOUT_OFFSET(PartRect, hit_height, 44);

/* Writes a kind-1 spec into out (15 bytes), each value cut to 16 bits;
 * answers 15, or 0 for a null output. */
RT_API uint32_t part_spec_encode(uint8_t *out, int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width,
                                 int32_t height, int32_t z);

/* Encodes rect and stores it in part slot index: a kind-3 rectangle as a
 * 23-byte spec with its hit box, any other kind as a 15-byte kind-1 spec
 * without one. Null node or rectangle: STATUS_BAD_ARGUMENT; otherwise the
 * status of item_node_set_spec. */
RT_API rt_status item_node_write_rect(ItemNode *node, uint32_t index, const PartRect *rect);
/* Decodes part slot index into rect. A slot without a rectangle (no blob,
 * fewer than 15 bytes, a kind other than 1 and 3) answers STATUS_BAD_DATA
 * and leaves rect untouched; so does a bad index, which also records
 * STATUS_INDEX. A kind-1 spec, or a kind-3 spec shorter than 23 bytes,
 * gives the box as the hit box. Null node or rectangle:
 * STATUS_BAD_ARGUMENT. */
RT_API rt_status item_node_read_rect(ItemNode *node, uint32_t index, PartRect *rect);

RT_END_DECLS

#endif
