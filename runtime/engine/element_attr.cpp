// The ElementAttr codec. Every reader and writer goes through one table of
// offsets per blob type, so the layout is stated once.

#include "engine/element_attr.h"

#include <string.h>

#include "engine/bytes.h"
#include "engine/memory.h"

namespace {

using rt::get_i16_le;
using rt::load_le16;
using rt::load_le32;
using rt::put_u16_le;
using rt::put_u32_le;

// Offsets of one blob type. x and y always sit at 1 and 3; a zero offset
// marks a field the type does not carry.
struct AttrLayout {
    uint8_t size;  // 0: no such type
    uint8_t clip;  // clip x; clip y, width and height follow at +2, +4, +6
    uint8_t layer;
    uint8_t flags;
    uint8_t colour1;
    uint8_t colour2;
    uint8_t extra;  // extra 1; extra 2 at +4
    uint8_t scale;  // scale x; scale y at +2, angle at +4
};

constexpr AttrLayout kLayouts[] = {
    {0, 0, 0, 0, 0, 0, 0, 0},                             // 0: no such type
    {ELEMENT_ATTR_TYPE1_SIZE, 5, 13, 15, 19, 23, 0, 0},   // plain
    {ELEMENT_ATTR_TYPE2_SIZE, 0, 5, 7, 11, 15, 0, 0},     // no clip rectangle
    {ELEMENT_ATTR_TYPE3_SIZE, 5, 13, 15, 19, 23, 27, 0},  // extra words
    {0, 0, 0, 0, 0, 0, 0, 0},                             // 4: no such type
    {ELEMENT_ATTR_TYPE5_SIZE, 5, 13, 15, 19, 23, 0, 27},  // scale and angle
    {ELEMENT_ATTR_TYPE6_SIZE, 0, 5, 7, 11, 15, 0, 19},    // scale and angle, no clip
};

constexpr uint32_t kTypeCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

// The clip rectangle of the default attribute and of types without one: a
// box far larger than any screen, centred on the element.
constexpr int32_t kOpenClipOrigin = -0x4000;
constexpr uint32_t kOpenClipSize = 0x8000;
constexpr uint32_t kDefaultColour1 = 0xFF000000u;

const AttrLayout *layout_of_type(uint32_t type) {
    if (type >= kTypeCount || kLayouts[type].size == 0) {
        return nullptr;
    }
    return &kLayouts[type];
}

// The layout of a valid blob: a type that exists and at least its size.
const AttrLayout *valid_layout(const uint8_t *blob, uint32_t length) {
    if (blob == nullptr || length == 0) {
        return nullptr;
    }
    const AttrLayout *layout = layout_of_type(blob[0]);
    return layout != nullptr && length >= layout->size ? layout : nullptr;
}

const AttrLayout *node_layout(const ElementNode *node) {
    return node != nullptr ? valid_layout(node->attr, node->attr_length) : nullptr;
}

// Every frame decodes every element: a fixed-size clear the compiler can
// expand in place, rather than a call to the byte-wise fill.
void fill_default(ElementAttrInfo *info) {
    memset(info, 0, sizeof(*info));
    info->type = 1;
    info->clip_x = kOpenClipOrigin;
    info->clip_y = kOpenClipOrigin;
    info->clip_width = kOpenClipSize;
    info->clip_height = kOpenClipSize;
    info->colour1 = kDefaultColour1;
}

uint32_t rewrite(uint8_t *out, uint32_t capacity, const ElementNode *node, const ElementAttrInfo *info,
                 bool transform) {
    const AttrLayout *layout = node_layout(node);
    if (out == nullptr || info == nullptr || layout == nullptr || node->attr_length > capacity) {
        return 0;
    }
    const uint32_t length = node->attr_length;
    // Start from the old blob, so that every byte not replaced below, the
    // ones beyond the type's size included, is the old one.
    if (out != node->attr) {
        mem_copy(out, node->attr, length);
    }
    put_u16_le(out + 1, static_cast<uint32_t>(info->x));
    put_u16_le(out + 3, static_cast<uint32_t>(info->y));
    put_u32_le(out + layout->colour1, info->colour1);
    put_u32_le(out + layout->colour2, info->colour2);
    if (layout->extra != 0) {
        put_u32_le(out + layout->extra, info->extra1);
    }
    if (transform && layout->scale != 0) {
        uint8_t *p = put_u16_le(out + layout->scale, static_cast<uint32_t>(info->scale_x));
        p = put_u16_le(p, static_cast<uint32_t>(info->scale_y));
        put_u16_le(p, static_cast<uint32_t>(info->angle));
    }
    return length;
}

// Types that carry the extra words in the reference-id rules. Types 5 and 6
// count, as they do when reading an id back, although only type 3 encodes
// them.
bool has_extra_words(uint8_t type) {
    return type == 3 || type == 5 || type == 6;
}

bool is_ref_kind(uint16_t kind) {
    return kind == ELEM_KIND_TEXT || kind == ELEM_KIND_08_SINGLE;
}

void set_flags_high(ElementAttrFields *fields, uint32_t high) {
    fields->flags = (fields->flags & 0xFFFFu) | (high << 16);
}

}  // namespace

uint32_t element_attr_encode(uint8_t *out, const ElementAttrFields *fields) {
    if (out == nullptr || fields == nullptr) {
        return 0;
    }
    const AttrLayout *layout = layout_of_type(fields->type);
    if (layout == nullptr) {
        return 0;
    }
    out[0] = fields->type;
    put_u16_le(out + 1, static_cast<uint32_t>(fields->x));
    put_u16_le(out + 3, static_cast<uint32_t>(fields->y));
    if (layout->clip != 0) {
        uint8_t *p = put_u16_le(out + layout->clip, static_cast<uint32_t>(fields->clip_x));
        p = put_u16_le(p, static_cast<uint32_t>(fields->clip_y));
        p = put_u16_le(p, fields->clip_width);
        put_u16_le(p, fields->clip_height);
    }
    put_u16_le(out + layout->layer, static_cast<uint32_t>(fields->layer));
    put_u32_le(out + layout->flags, fields->flags);
    put_u32_le(out + layout->colour1, fields->colour1);
    put_u32_le(out + layout->colour2, fields->colour2);
    if (layout->extra != 0) {
        put_u32_le(put_u32_le(out + layout->extra, fields->extra1), fields->extra2);
    }
    if (layout->scale != 0) {
        uint8_t *p = put_u16_le(out + layout->scale, static_cast<uint32_t>(fields->scale_x));
        p = put_u16_le(p, static_cast<uint32_t>(fields->scale_y));
        put_u16_le(p, static_cast<uint32_t>(fields->angle));
    }
    return layout->size;
}

uint32_t element_attr_build_type1(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                  uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                  uint32_t colour1, uint32_t flags) {
    const ElementAttrFields f = {1,       x,       y,     clip_x, clip_y, clip_width, clip_height, layer,
                                 colour2, colour1, flags, 0,      0,      0,          0,           0};
    return element_attr_encode(out, &f);
}

uint32_t element_attr_build_type2(uint8_t *out, int32_t x, int32_t y, int32_t layer, uint32_t colour2, uint32_t colour1,
                                  uint32_t flags) {
    const ElementAttrFields f = {2, x, y, 0, 0, 0, 0, layer, colour2, colour1, flags, 0, 0, 0, 0, 0};
    return element_attr_encode(out, &f);
}

uint32_t element_attr_build_type3(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                  uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                  uint32_t colour1, uint32_t flags, uint32_t extra1, uint32_t extra2) {
    const ElementAttrFields f = {3,       x,       y,     clip_x, clip_y, clip_width, clip_height, layer,
                                 colour2, colour1, flags, 0,      0,      0,          extra1,      extra2};
    return element_attr_encode(out, &f);
}

uint32_t element_attr_build_type5(uint8_t *out, int32_t x, int32_t y, int32_t clip_x, int32_t clip_y,
                                  uint32_t clip_width, uint32_t clip_height, int32_t layer, uint32_t colour2,
                                  uint32_t colour1, uint32_t flags, int32_t scale_x, int32_t scale_y, int32_t angle) {
    const ElementAttrFields f = {5,       x,       y,     clip_x,  clip_y,  clip_width, clip_height, layer,
                                 colour2, colour1, flags, scale_x, scale_y, angle,      0,           0};
    return element_attr_encode(out, &f);
}

uint32_t element_attr_build_type6(uint8_t *out, int32_t x, int32_t y, int32_t layer, uint32_t colour2, uint32_t colour1,
                                  uint32_t flags, int32_t scale_x, int32_t scale_y, int32_t angle) {
    const ElementAttrFields f = {6, x, y, 0, 0, 0, 0, layer, colour2, colour1, flags, scale_x, scale_y, angle, 0, 0};
    return element_attr_encode(out, &f);
}

void element_attr_decode(const ElementNode *node, ElementAttrInfo *info) {
    if (info == nullptr) {
        return;
    }
    fill_default(info);
    const AttrLayout *layout = node_layout(node);
    if (layout == nullptr) {
        return;
    }
    const uint8_t *blob = node->attr;
    info->type = blob[0];
    info->x = get_i16_le(blob + 1);
    info->y = get_i16_le(blob + 3);
    if (layout->clip != 0) {
        const uint8_t *clip = blob + layout->clip;
        info->clip_x = get_i16_le(clip);
        info->clip_y = get_i16_le(clip + 2);
        info->clip_width = load_le16(clip + 4);
        info->clip_height = load_le16(clip + 6);
    }
    info->layer = get_i16_le(blob + layout->layer);
    info->flags = load_le32(blob + layout->flags);
    info->colour1 = load_le32(blob + layout->colour1);
    info->colour2 = load_le32(blob + layout->colour2);
    if (layout->extra != 0) {
        info->extra1 = load_le32(blob + layout->extra);
        info->extra2 = load_le32(blob + layout->extra + 4);
    }
    if (layout->scale != 0) {
        info->scale_x = get_i16_le(blob + layout->scale);
        info->scale_y = get_i16_le(blob + layout->scale + 2);
        info->angle = get_i16_le(blob + layout->scale + 4);
    }
}

rt_status element_attr_get_fields(const ElementNode *node, ElementAttrFields *fields) {
    if (node == nullptr || fields == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    ElementAttrInfo info;
    element_attr_decode(node, &info);
    fields->type = static_cast<uint8_t>(info.type);
    fields->x = info.x;
    fields->y = info.y;
    fields->clip_x = info.clip_x;
    fields->clip_y = info.clip_y;
    fields->clip_width = info.clip_width;
    fields->clip_height = info.clip_height;
    fields->layer = info.layer;
    fields->colour2 = info.colour2;
    fields->colour1 = info.colour1;
    fields->flags = info.flags;
    fields->scale_x = info.scale_x;
    fields->scale_y = info.scale_y;
    fields->angle = info.angle;
    fields->extra1 = info.extra1;
    fields->extra2 = info.extra2;
    return STATUS_OK;
}

uint32_t element_attr_rewrite(uint8_t *out, uint32_t capacity, const ElementNode *node, const ElementAttrInfo *info) {
    return rewrite(out, capacity, node, info, false);
}

uint32_t element_attr_rewrite_transform(uint8_t *out, uint32_t capacity, const ElementNode *node,
                                        const ElementAttrInfo *info) {
    return rewrite(out, capacity, node, info, true);
}

rt_status element_attr_set_ref_id(uint16_t kind, uint32_t id, ElementAttrFields *fields) {
    if (fields == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (!is_ref_kind(kind) || layout_of_type(fields->type) == nullptr) {
        return STATUS_MISSING;
    }
    const bool wide = id >= 0x10000u;
    // A wide id needs the extra words, and only type 3 encodes them: on
    // types 5 and 6 it would vanish when the fields are encoded.
    if (wide && fields->type != 3) {
        return STATUS_MISSING;
    }
    if (kind == ELEM_KIND_TEXT) {
        if (wide) {
            fields->extra2 = id;
            set_flags_high(fields, 0);
            return STATUS_OK;
        }
        fields->extra2 = 0;
    } else if (has_extra_words(fields->type)) {
        fields->extra1 = (fields->extra1 & 0xFFFFu) | (id & 0xFFFF0000u);
    }
    set_flags_high(fields, id & 0xFFFFu);
    return STATUS_OK;
}

uint32_t element_attr_ref_id(uint16_t kind, const ElementAttrFields *fields) {
    if (fields == nullptr || !is_ref_kind(kind) || layout_of_type(fields->type) == nullptr) {
        return 0;
    }
    if (has_extra_words(fields->type)) {
        if (kind == ELEM_KIND_08_SINGLE) {
            return (fields->flags >> 16) | (fields->extra1 & 0xFFFF0000u);
        }
        if (fields->extra2 != 0) {
            return fields->extra2;
        }
    }
    return fields->flags >> 16;
}
