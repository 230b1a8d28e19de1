/* ElementAttr: the byte-packed attribute blob of an element, its encoder,
 * decoder, builders and re-encoders, and the reference id that text and
 * kind-0x1100 elements keep inside their attribute fields.
 *
 * The blob is little-endian; its first byte is the blob type, which fixes
 * the layout (offsets in bytes):
 *
 *   field        width  type 1  type 2  type 3  type 5  type 6
 *   blob type    u8       0       0       0       0       0
 *   x, y         i16      1, 3    1, 3    1, 3    1, 3    1, 3
 *   clip x, y    i16      5, 7    -       5, 7    5, 7    -
 *   clip w, h    u16      9, 11   -       9, 11   9, 11   -
 *   layer        i16     13       5      13      13       5
 *   flags        u32     15       7      15      15       7
 *   colour 1     u32     19      11      19      19      11
 *   colour 2     u32     23      15      23      23      15
 *   extra 1, 2   u32      -       -      27, 31   -       -
 *   scale x, y   i16      -       -       -      27, 29  19, 21
 *   angle        i16      -       -       -      31      23
 *   size                 27      19      35      33      25
 *
 * There is no type 4. Types with bit 2 set (5, 6) carry scale and angle, the
 * type with both low bits set (3) carries the extra words, and types 2 and 6
 * have no clip rectangle.
 *
 * Meaning: x and y place the element relative to its part's origin; the clip
 * rectangle, offset from the element's own position, limits it; layer is
 * added to the part's depth; flags are display flags (anchor bits 0-3,
 * orientation bits 8-11, text alignment bits 12-15; the high half may carry
 * a reference id); colour 1 is ARGB with the opacity in its alpha byte;
 * colour 2 is the ARGB background fill and colour key; the extra words are
 * kind-specific (for text, extra 2 is a font id of 0x10000 or more); scale
 * is 4.12 fixed point (4096 = 1.0, negative mirrors) and the angle is in
 * 4096ths of a turn.
 *
 * A blob is valid when its type exists and it holds at least that type's
 * size; bytes beyond the size are kept but never read. Every reader treats a
 * missing or invalid blob as the default attribute: type 1 at (0, 0), clip
 * (-16384, -16384, 32768, 32768), colour 1 0xFF000000 (opaque black),
 * everything else 0. Types 2 and 6 decode with that same clip rectangle. */
#ifndef RT_ENGINE_ELEMENT_ATTR_H
#define RT_ENGINE_ELEMENT_ATTR_H

#include "engine/element_node.h"

RT_BEGIN_DECLS

/* Blob sizes by type. */
#define ELEMENT_ATTR_TYPE1_SIZE 27u
#define ELEMENT_ATTR_TYPE2_SIZE 19u
#define ELEMENT_ATTR_TYPE3_SIZE 35u
#define ELEMENT_ATTR_TYPE5_SIZE 33u
#define ELEMENT_ATTR_TYPE6_SIZE 25u
/* The largest encoded blob; an output buffer of this size holds any type. */
#define ELEMENT_ATTR_MAX_SIZE 35u

/* The decoded attribute that the frame handler and the tween read. The
 * 16-bit blob fields are widened with their sign: x, y, clip x, clip y,
 * layer, scale and angle signed, clip width and height unsigned. */
typedef struct ElementAttrInfo {
    uint16_t type;
    int32_t x;
    int32_t y;
    int32_t clip_x;
    int32_t clip_y;
    uint32_t clip_width;
    uint32_t clip_height;
    int32_t layer;
    uint32_t flags;
    uint32_t colour1;
    uint32_t colour2;
    uint32_t extra1; /* 0 unless type 3 */
    uint32_t extra2; /* 0 unless type 3 */
    int32_t scale_x; /* 0 unless type 5 or 6 */
    int32_t scale_y;
    int32_t angle;
} ElementAttrInfo;

/* The form a blob is built from. Colour 2, colour 1 and flags stand in the
 * reverse of their blob order, and scale and angle before the extra words,
 * as the builders take them. Values are cut to their blob widths. */
typedef struct ElementAttrFields {
    uint8_t type;
    int32_t x;
    int32_t y;
    int32_t clip_x;
    int32_t clip_y;
    uint32_t clip_width;
    uint32_t clip_height;
    int32_t layer;
    uint32_t colour2;
    uint32_t colour1;
    uint32_t flags;
    int32_t scale_x;
    int32_t scale_y;
    int32_t angle;
    uint32_t extra1;
    uint32_t extra2;
} ElementAttrFields;

/* Writes the fields of fields->type into out, which must hold that type's
 * size, and answers the length (27, 19, 35, 33 or 25). Null pointers or a
 * type other than 1, 2, 3, 5 and 6 answer 0 and write nothing. */
RT_API uint32_t element_attr_encode(uint8_t *out, const ElementAttrFields *fields);

/* Builders: fill the fields of one type and encode them into out. */
RT_API uint32_t element_attr_build_type1(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                         uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                         uint32_t colour1, uint32_t flags);
RT_API uint32_t element_attr_build_type2(uint8_t *out, int32_t x, int32_t y, int32_t layer, uint32_t colour2,
                                         uint32_t colour1, uint32_t flags);
RT_API uint32_t element_attr_build_type3(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                         uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                         uint32_t colour1, uint32_t flags, uint32_t extra1, uint32_t extra2);
RT_API uint32_t element_attr_build_type5(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                         uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                         uint32_t colour1, uint32_t flags, int32_t scale_x, int32_t scale_y,
                                         int32_t angle);
RT_API uint32_t element_attr_build_type6(uint8_t *out, int32_t x, int32_t y, int32_t layer, uint32_t colour2,
                                         uint32_t colour1, uint32_t flags, int32_t scale_x, int32_t scale_y,
                                         int32_t angle);

/* Decodes the node's blob into info; a null node, or a missing or invalid
 * blob, gives the default attribute. A null info is ignored. */
RT_API void element_attr_decode(const ElementNode *node, ElementAttrInfo *info);
/* The decoded attribute in the builders' order (type cut to 8 bits);
 * STATUS_BAD_ARGUMENT when either pointer is null. */
RT_API rt_status element_attr_get_fields(const ElementNode *node, ElementAttrFields *fields);

/* The tween's re-encoders. Each writes into out a copy of the node's blob
 * in which x, y, colour 1, colour 2 and, for type 3, extra 1 come from info;
 * the transform form also takes scale x, scale y and angle from info for
 * types 5 and 6 (for types 1 to 3 both forms give the same bytes). Every
 * other byte, including any beyond the type's size, is the old blob's. The
 * answer is the length written, the node's attribute length.
 *
 * They answer 0 and write nothing (no tween) for null pointers, a node
 * without a valid blob, or a blob longer than capacity: the setter accepts
 * blobs up to 0xFFFF bytes, while the tween's buffer holds one of the
 * encoder's sizes. */
RT_API uint32_t element_attr_rewrite(uint8_t *out, uint32_t capacity, const ElementNode *node,
                                     const ElementAttrInfo *info);
RT_API uint32_t element_attr_rewrite_transform(uint8_t *out, uint32_t capacity, const ElementNode *node,
                                               const ElementAttrInfo *info);

/* Reference ids of text elements (kind 16) and kind-0x1100 elements.
 *  - Kind 16: an id below 0x10000 sits in the high half of flags with
 *    extra 2 zero; a larger one whole in extra 2 with the high half of flags
 *    zero. The frame handler takes it as a font id.
 *  - Kind 0x1100: the id's low half in the high half of flags, its high half
 *    in the high half of extra 1.
 * Only type 3 encodes the extra words, so an id of 0x10000 or more is
 * refused with STATUS_MISSING for every other type (it would be lost when
 * the fields are encoded). Null fields: STATUS_BAD_ARGUMENT; another kind or
 * a type that does not exist: STATUS_MISSING. */
RT_API rt_status element_attr_set_ref_id(uint16_t kind, uint32_t id, ElementAttrFields *fields);
/* The id, or 0 for null fields, another kind or a type that does not exist. */
RT_API uint32_t element_attr_ref_id(uint16_t kind, const ElementAttrFields *fields);

RT_END_DECLS

#endif
