/*
 * Keeps the images of a group in ascending key order, so that they can be found by binary search.
 * Two PNG images may share a key, the plain one directly before its alpha twin, and a search names
 * which of the two it wants. A search also answers a position, which for a missing image is the
 * place to insert it. Insertion compares no keys itself, so the order holds only if callers pass
 * such a position.
 */
#include "engine/page_image_list.h"

#include "engine/node_internal.h"

namespace {

// The largest entry key: the 13 bits of the flag word.
constexpr uint32_t kEntryKeyMax = RES_FLAG_ENTRY_MASK >> RES_FLAG_ENTRY_SHIFT;

// An empty slot or a child of another type counts as key 0. The caller makes sure that slots is
// not null and i is below the count.
uint32_t key_at(GroupNode *list, uint32_t i) {
    const ResourceNode *resource = rt::node_cast<ResourceNode>(list->children.slots[i]);
    return resource != nullptr ? rt::resource_entry_key(resource) : 0;
}

ResourceNode *resource_at(GroupNode *list, uint32_t i) {
    return rt::node_cast<ResourceNode>(list->children.slots[i]);
}

bool is_png(uint16_t kind) {
    return kind == RES_KIND_PNG || kind == RES_KIND_PNG_ALPHA || kind == RES_KIND_PNG2;
}

}  // namespace

ResourceNode *image_list_find(GroupNode *list, uint32_t key, int alpha, uint32_t *position) {
    uint32_t at = 0;
    ResourceNode *found = nullptr;
    const uint32_t count = list != nullptr && list->children.slots != nullptr ? list->children.count : 0;
    key &= kEntryKeyMax;
    if (count != 0) {
        // Signed bounds: hi falls below lo only in a list that is not
        // sorted, which then answers "not found" instead of reading outside.
        int64_t lo = 0;
        int64_t hi = int64_t{count} - 1;
        int64_t mid = -1;
        while (lo <= hi) {
            // Checking both ends first settles a key outside lo..hi at once, with lo left as the
            // insertion place. For keys 2, 5, 9 and key 7, the middle 5 moves lo to 2; then 7 < 9
            // stops the search at position 2, just before the 9.
            if (key < key_at(list, static_cast<uint32_t>(lo))) {
                break;
            }
            if (key > key_at(list, static_cast<uint32_t>(hi))) {
                lo = hi + 1;
                break;
            }
            const int64_t m = (lo + hi) / 2;
            const uint32_t k = key_at(list, static_cast<uint32_t>(m));
            if (k < key) {
                lo = m + 1;
            } else if (k > key) {
                hi = m - 1;
            } else {
                mid = m;
                break;
            }
        }
        at = static_cast<uint32_t>(mid >= 0 ? mid : lo);
        if (mid >= 0) {
            const uint32_t m = static_cast<uint32_t>(mid);
            ResourceNode *match = resource_at(list, m);
            const uint16_t kind = resource_node_kind(match);
            const bool twin = kind == RES_KIND_PNG_ALPHA;
            if (match == nullptr) {
                // Without a resource in the slot there is no image to answer, but the position
                // still names the slot.
                found = nullptr;
            } else if (!is_png(kind) || (alpha != 0) == twin) {
                // Kinds other than PNG have no twins, so alpha is ignored for them.
                found = match;
            } else if (twin) {
                // The plain image is wanted: it stands just before its twin.
                if (m > 0 && key_at(list, m - 1) == key) {
                    // Without a plain image in front, at stays on the twin, which is where the
                    // plain one belongs.
                    at = m - 1;
                    found = resource_at(list, at);
                }
            } else {
                // The twin's place is right after the plain image, whether or not it is there; at
                // may then equal count, the end of the list.
                at = m + 1;
                if (at < count && key_at(list, at) == key) {
                    found = resource_at(list, at);
                }
            }
        }
    }
    if (position != nullptr) {
        *position = at;
    }
    return found;
}

rt_status image_list_insert(GroupNode *list, ResourceNode *node, uint32_t position) {
    if (list == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint32_t count = list->children.count;
    if (position > count) {
        position = count;
    }
    // The list grows before anything moves, so a failure returns with the entries in their old
    // places. The slots pointer is fetched afterwards because growing can replace the array.
    if (rt_status status = group_node_set_child_count(list, count + 1)) {
        return status;
    }
    // The references move with the pointers; only the new entry adds one.
    NodeHeader **slots = list->children.slots;
    // Moving from the end down keeps each pointer from being overwritten before it is copied: with
    // count 3 and position 1, slot 2 goes to 3, then 1 to 2.
    for (uint32_t i = count; i > position; --i) {
        slots[i] = slots[i - 1];
    }
    // This slot still holds the pointer just moved up. Left there, it would be released as the old
    // child when the new one is stored, although its reference now belongs to the next slot.
    slots[position] = nullptr;
    return group_node_set_resource(list, position, RT_NODE(node));
}
