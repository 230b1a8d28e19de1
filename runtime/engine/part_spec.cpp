// The PartSpec codec and the item operations that store and read part
// rectangles through it.

#include "engine/part_spec.h"

#include "engine/bytes.h"
#include "engine/node_internal.h"

namespace {

using rt::get_i16_le;
using rt::load_le16;
using rt::put_u16_le;

// Offsets of the fields a reader picks out of a spec.
constexpr uint32_t kOriginAt = 1;
// Four 16-bit fields start here: x at 5, y at 7, width at 9 and height at 11.
constexpr uint32_t kBoxAt = 5;
constexpr uint32_t kDepthAt = 13;
constexpr uint32_t kHitAt = 15;

// Keeps the bit pattern, so a negative value survives the cut to 16 bits: -2 becomes 0xFFFFFFFE,
// is stored as FE FF and reads back as -2.
uint32_t as_field(int32_t value) {
    return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t part_spec_encode(uint8_t *out, int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t z) {
    if (out == nullptr) {
        return 0;
    }
    out[0] = PART_SPEC_RECT;
    // Each put answers the address behind the field it wrote, so the order of these calls is the
    // layout; swapping two of them swaps the fields.
    uint8_t *p = put_u16_le(out + kOriginAt, as_field(origin_x));
    p = put_u16_le(p, as_field(origin_y));
    p = put_u16_le(p, as_field(x));
    p = put_u16_le(p, as_field(y));
    p = put_u16_le(p, as_field(width));
    p = put_u16_le(p, as_field(height));
    put_u16_le(p, as_field(z));
    return PART_SPEC_RECT_SIZE;
}

rt_status item_node_write_rect(ItemNode *node, uint32_t index, const PartRect *rect) {
    if (node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (rect == nullptr) {
        return rt::node_fail(&node->header, STATUS_BAD_ARGUMENT);
    }
    // Sized for the larger kind, so the hit box fits behind the 15 bytes part_spec_encode writes.
    uint8_t spec[PART_SPEC_RECT_HIT_SIZE];
    uint32_t length =
        part_spec_encode(spec, rect->origin_x, rect->origin_y, rect->x, rect->y, rect->width, rect->height, rect->z);
    if (rect->kind == PART_SPEC_RECT_HIT) {
        uint8_t *p = put_u16_le(spec + kHitAt, as_field(rect->hit_x));
        p = put_u16_le(p, as_field(rect->hit_y));
        p = put_u16_le(p, as_field(rect->hit_width));
        put_u16_le(p, as_field(rect->hit_height));
        // part_spec_encode has put kind 1 here; unless it is replaced, the reader would take the
        // box for the hit box.
        spec[0] = PART_SPEC_RECT_HIT;
        length = PART_SPEC_RECT_HIT_SIZE;
    }
    return item_node_set_spec(node, index, length, spec);
}

rt_status item_node_read_rect(ItemNode *node, uint32_t index, PartRect *rect) {
    if (node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (rect == nullptr) {
        return rt::node_fail(&node->header, STATUS_BAD_ARGUMENT);
    }
    // Through the getters, so that a bad index is recorded as such.
    const uint32_t length = item_node_spec_size(node, index);
    const uint8_t *spec = item_node_spec(node, index);
    // The length is tested before the kind byte is read. A kind-3 blob of 15 to 22 bytes still
    // passes and loses only its hit box below.
    if (spec == nullptr || length < PART_SPEC_RECT_SIZE ||
        (spec[0] != PART_SPEC_RECT && spec[0] != PART_SPEC_RECT_HIT)) {
        return rt::node_fail(&node->header, STATUS_BAD_DATA);
    }
    rect->kind = spec[0];
    rect->origin_x = get_i16_le(spec + kOriginAt);
    rect->origin_y = get_i16_le(spec + kOriginAt + 2);
    rect->x = get_i16_le(spec + kBoxAt);
    rect->y = get_i16_le(spec + kBoxAt + 2);
    // Sizes are read unsigned and positions signed: a stored 40000 comes back as 40000 for a width
    // but as -25536 for x.
    rect->width = load_le16(spec + kBoxAt + 4);
    rect->height = load_le16(spec + kBoxAt + 6);
    rect->z = get_i16_le(spec + kDepthAt);
    if (spec[0] == PART_SPEC_RECT_HIT && length >= PART_SPEC_RECT_HIT_SIZE) {
        rect->hit_x = get_i16_le(spec + kHitAt);
        rect->hit_y = get_i16_le(spec + kHitAt + 2);
        rect->hit_width = load_le16(spec + kHitAt + 4);
        rect->hit_height = load_le16(spec + kHitAt + 6);
    } else {
        // rect->kind keeps the stored kind, so a short kind-3 spec written back from this rect
        // becomes a full 23-byte one.
        rect->hit_x = rect->x;
        rect->hit_y = rect->y;
        rect->hit_width = rect->width;
        rect->hit_height = rect->height;
    }
    return STATUS_OK;
}
