// The slot rule: which child of an element a new resource replaces.

#include "engine/engine_items.h"
#include "engine/page_walk.h"

namespace {

constexpr uint16_t kImageBit = 0x1000;
constexpr uint16_t kTextBit = 0x2000;
constexpr uint16_t kClass44 = 0x4400;
constexpr uint16_t kClassC0 = 0xC000;

ResourceNode *child_at(ElementNode *element, uint32_t i) {
    return rt::list_child_as<ResourceNode>(element->children, i);
}

uint16_t kind_of(const ResourceNode *node) {
    return node->header.kind;
}

rt_status store(ElementNode *element, uint32_t i, ResourceNode *node) {
    return element_node_set_child(element, i, node != nullptr ? &node->header : nullptr);
}

// A slot holding no resource; a child of another node type counts as empty.
bool first_empty(ElementNode *element, uint32_t *index) {
    for (uint32_t i = 0; i < element->children.count; ++i) {
        if (child_at(element, i) == nullptr) {
            *index = i;
            return true;
        }
    }
    return false;
}

template <class Match>
bool first_child(ElementNode *element, Match match, uint32_t *index) {
    for (uint32_t i = 0; i < element->children.count; ++i) {
        ResourceNode *child = child_at(element, i);
        if (child != nullptr && match(kind_of(child))) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Image, text and kind-0x44 elements: one child of the class.
rt_status take_single(ElementNode *element, ResourceNode *item, uint16_t item_kind, uint16_t class_mask) {
    if ((item_kind & class_mask) == 0 || (class_mask == kImageBit && item_kind == RES_KIND_MASK)) {
        return STATUS_BAD_DATA;
    }
    uint32_t i = 0;
    if (first_child(
            element, [&](uint16_t kind) { return (kind & class_mask) != 0; }, &i)) {
        return store(element, i, item);
    }
    if (item == nullptr) {
        return STATUS_OK;  // nothing of the class to empty
    }
    if (element->children.count == 0) {
        if (rt_status status = element_node_set_child_count(element, 1)) {
            return status;
        }
    }
    return store(element, 0, item);
}

// Kind-2048 elements: one child per item kind.
rt_status take_per_kind(ElementNode *element, ResourceNode *item, uint16_t item_kind) {
    if ((item_kind & kClassC0) == 0) {
        return STATUS_BAD_DATA;
    }
    uint32_t i = 0;
    if (first_child(
            element, [&](uint16_t kind) { return kind == item_kind; }, &i)) {
        return store(element, i, item);
    }
    if (item == nullptr) {
        return STATUS_OK;
    }
    if (first_empty(element, &i)) {
        return store(element, i, item);
    }
    const uint32_t count = element->children.count;
    if (rt_status status = element_node_set_child_count(element, count + 1)) {
        return status;
    }
    return store(element, count, item);
}

// The decoded results a replaced mask leaves behind; never the item itself,
// which may already be the element's child.
void drop_mask_results(ResourceNode *mask, const ResourceNode *item) {
    if (mask != nullptr && mask != item) {
        resource_node_free_image(mask);
        resource_node_free_raw(mask);
    }
}

struct MaskedChildren {
    ResourceNode *image = nullptr;
    ResourceNode *mask = nullptr;
    uint32_t image_at = 0;
    uint32_t mask_at = 0;
};

MaskedChildren scan_masked(ElementNode *element) {
    MaskedChildren found;
    for (uint32_t i = 0; i < element->children.count; ++i) {
        ResourceNode *child = child_at(element, i);
        if (child == nullptr) {
            continue;
        }
        if (kind_of(child) == RES_KIND_MASK) {
            if (found.mask == nullptr) {
                found.mask = child;
                found.mask_at = i;
            }
        } else if ((kind_of(child) & kImageBit) != 0 && found.image == nullptr) {
            found.image = child;
            found.image_at = i;
        }
    }
    return found;
}

// Kind-2 elements: slot 0 an image, slot 1 a mask.
rt_status take_masked(ElementNode *element, ResourceNode *item, uint16_t item_kind) {
    const bool is_mask = item_kind == RES_KIND_MASK;
    if (!is_mask && (item_kind & kImageBit) == 0) {
        return STATUS_BAD_DATA;
    }
    const MaskedChildren found = scan_masked(element);
    ResourceNode *same = is_mask ? found.mask : found.image;
    const uint32_t same_at = is_mask ? found.mask_at : found.image_at;
    if (item == nullptr) {
        if (same == nullptr) {
            return STATUS_OK;  // nothing of the class to empty
        }
        return store(element, same_at, nullptr);
    }
    if (same != nullptr) {
        if (!is_mask && kind_of(same) == RES_KIND_PNG_ALPHA && item_kind == RES_KIND_PNG) {
            item_kind = RES_KIND_PNG_ALPHA;
            resource_node_set_kind(item, item_kind);
        }
        if (is_mask) {
            // The own alpha of an image with alpha gives way to the new mask.
            // The alpha record is counted (the mask it was lent to holds a
            // reference of its own), so it is released rather than forgotten.
            // Any other image's data stays: a BMP's is the palette its
            // decoded image still draws with.
            if (found.image != nullptr && found.image != item && kind_of(found.image) == RES_KIND_PNG_ALPHA) {
                resource_node_free_data(found.image);
            }
            drop_mask_results(found.mask, item);
        } else if (item_kind == RES_KIND_PNG && found.mask != nullptr && found.mask->image != nullptr &&
                   found.mask->image->pixels == nullptr) {
            if (same != item) {
                resource_node_free_data(same);
            }
            drop_mask_results(found.mask, item);
            resource_node_set_kind(item, RES_KIND_PNG_ALPHA);
        }
        return store(element, same_at, item);
    }
    uint32_t i = 0;
    if (first_empty(element, &i)) {
        return store(element, i, item);
    }
    if (element->children.count >= 2) {
        return STATUS_OK;  // two full slots of other classes: nothing taken
    }
    ResourceNode *slot0 = is_mask ? found.image : item;
    ResourceNode *slot1 = is_mask ? item : found.mask;
    // The child moving to the other slot may hold its last reference in the
    // slot it leaves.
    rt::NodeHold keep0(slot0);
    rt::NodeHold keep1(slot1);
    if (rt_status status = element_node_set_child_count(element, 2)) {
        return status;
    }
    rt_status status = store(element, 0, slot0);
    status |= store(element, 1, slot1);
    return status;
}

}  // namespace

rt_status engine_element_take_item(ElementNode *element, ResourceNode *item, uint16_t item_kind) {
    if (element == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    switch (element->header.kind) {
        case ELEM_KIND_IMAGE:
            return take_single(element, item, item_kind, kImageBit);
        case ELEM_KIND_TEXT:
            return take_single(element, item, item_kind, kTextBit);
        case ELEM_KIND_44:
            return take_single(element, item, item_kind, kClass44);
        case ELEM_KIND_C0:
            return take_per_kind(element, item, item_kind);
        case ELEM_KIND_MASKED_IMAGE:
            return take_masked(element, item, item_kind);
        default:
            return STATUS_BAD_DATA;
    }
}
