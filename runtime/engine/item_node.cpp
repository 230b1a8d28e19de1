// The item node: life cycle, the three parallel part arrays, state and rules.

#include "engine/item_node.h"

#include "engine/heap.h"
#include "engine/node_internal.h"

namespace {

// The common check of every slot access: an index at or beyond the count
// records STATUS_INDEX, a missing array STATUS_MISSING.
rt_status check_slot(NodeHeader *node, uint32_t index, uint32_t count, const void *array) {
    if (index >= count) {
        return rt::node_fail(node, STATUS_INDEX);
    }
    if (array == nullptr) {
        return rt::node_fail(node, STATUS_MISSING);
    }
    return STATUS_OK;
}

// The parts array seen as a standard child list, for the standard store and
// get. The view is never grown or shrunk.
ChildList parts_view(const ItemNode *node) {
    // The slots pointer is the item's own array, so a store through the view lands in the item,
    // while a change to the view's count would be lost.
    ChildList view;
    view.count = node->part_count;
    view.slots = node->parts;
    return view;
}

// Empties slots first..count-1: releases their parts and frees their specs.
// The caller has already taken them out of the count, so a destroy that
// cascades from a release sees the item shrunk.
void drop_slots(ItemNode *node, uint32_t first, uint32_t count) {
    Allocator *allocator = node->header.allocator;
    for (uint32_t i = first; i < count; ++i) {
        if (node->spec_lengths != nullptr) {
            node->spec_lengths[i] = 0;
        }
        if (node->specs != nullptr) {
            uint8_t *spec = node->specs[i];
            // The slot is emptied before its block is freed, and likewise for the part below,
            // where the release can run a destroy that looks at this item again. It must not find
            // a pointer to something already given up.
            node->specs[i] = nullptr;
            rt::heap_free(allocator, spec);
        }
        if (node->parts != nullptr) {
            NodeHeader *part = node->parts[i];
            node->parts[i] = nullptr;
            node_release(part);
        }
    }
}

}  // namespace

ItemNode *item_node_create(ItemNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void item_node_clear(ItemNode *node) {
    rt::typed_node_clear(node);
}

void item_node_free_self(ItemNode *node) {
    rt::typed_node_free_self(node);
}

void item_node_destroy(ItemNode *node) {
    if (node == nullptr) {
        return;
    }
    Allocator *allocator = node->header.allocator;
    const uint32_t count = node->part_count;
    // The old count is kept in a local because drop_slots still needs it once the item itself
    // reads as empty.
    node->part_count = 0;
    drop_slots(node, 0, count);
    // The arrays can go only now, since drop_slots reads the parts and specs through them.
    rt::heap_free(allocator, node->parts);
    rt::heap_free(allocator, node->spec_lengths);
    rt::heap_free(allocator, node->specs);
    rt::heap_free(allocator, node->rules);
    node->parts = nullptr;
    node->spec_lengths = nullptr;
    node->specs = nullptr;
    node->rules = nullptr;
    node->rule_count = 0;
    // Comes last, because everything above still uses the item's fields.
    rt::node_free_self(&node->header);
}

rt_status item_node_set_part_count(ItemNode *node, uint32_t n) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *header = &node->header;
    const uint32_t count = node->part_count;
    if (n == count) {
        return STATUS_OK;
    }
    if (n < count) {
        // The arrays keep their old size, but that room is not used again: going from 5 parts to 2
        // and then to 4 allocates new arrays and copies only the 2 counted slots.
        node->part_count = static_cast<uint8_t>(n);
        drop_slots(node, n, count);
        return STATUS_OK;
    }
    rt_status status =
        rt::node_grow_arrays(header, ITEM_PART_MAX, count, n, &node->parts, &node->spec_lengths, &node->specs);
    // The count follows only when all three arrays have been replaced, so it never exceeds what
    // they hold. The limit of 255 passed above also makes the narrowing cast exact.
    if (status == STATUS_OK) {
        node->part_count = static_cast<uint8_t>(n);
    }
    return status;
}

uint32_t item_node_part_count(const ItemNode *node) {
    return node != nullptr ? node->part_count : 0;
}

rt_status item_node_set_part(ItemNode *node, uint32_t index, NodeHeader *part) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    ChildList view = parts_view(node);
    return rt::child_list_set(&node->header, &view, index, part);
}

NodeHeader *item_node_part(ItemNode *node, uint32_t index) {
    if (node == nullptr) {
        return nullptr;
    }
    const ChildList view = parts_view(node);
    return rt::child_list_get(&node->header, &view, index);
}

rt_status item_node_set_state(ItemNode *node, int32_t value) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    if (value < 0 || value > 0xFFFF) {
        return rt::node_fail(&node->header, STATUS_RANGE);
    }
    node->state = static_cast<uint16_t>(value);
    // Set along with state, so that a later commit of the pending state does not bring back an
    // older choice.
    node->pending_state = static_cast<uint16_t>(value);
    return STATUS_OK;
}

int32_t item_node_state(const ItemNode *node) {
    // A state set as 0xFFFF reads back as -1, and 0x7FFF as 32767. A negative answer cannot be
    // handed back to item_node_set_state, which takes only 0 to 0xFFFF.
    return node != nullptr ? static_cast<int16_t>(node->state) : 0;
}

rt_status item_node_set_spec(ItemNode *node, uint32_t index, uint32_t length, const uint8_t *bytes) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *header = &node->header;
    if (index >= node->part_count) {
        return rt::node_fail(header, STATUS_INDEX);
    }
    // Blob and length are written as a pair, so both arrays must exist before either is touched.
    if (node->spec_lengths == nullptr || node->specs == nullptr) {
        return rt::node_fail(header, STATUS_MISSING);
    }
    // The stored length is all that is known of the old buffer's size. After a 10-byte spec is
    // replaced by one of 4 bytes, a 6-byte spec needs a new buffer.
    rt_status status =
        rt::node_replace_blob(header, &node->specs[index], node->spec_lengths[index], bytes, length, ITEM_SPEC_MAX);
    if (status != STATUS_OK) {
        return status;
    }
    // Taken from the outcome rather than the argument: a length of 12 with null bytes leaves no
    // blob, so 0 is stored and not 12.
    node->spec_lengths[index] = static_cast<uint8_t>(node->specs[index] != nullptr ? length : 0);
    return STATUS_OK;
}

uint32_t item_node_spec_size(ItemNode *node, uint32_t index) {
    // A failed check is recorded in the item, hence the non-const node. An empty slot also answers
    // 0 but records nothing.
    if (node == nullptr || check_slot(&node->header, index, node->part_count, node->spec_lengths) != STATUS_OK) {
        return 0;
    }
    return node->spec_lengths[index];
}

const uint8_t *item_node_spec(ItemNode *node, uint32_t index) {
    if (node == nullptr || check_slot(&node->header, index, node->part_count, node->specs) != STATUS_OK) {
        return nullptr;
    }
    // The blob still belongs to the item; the pointer holds only until the slot's spec is
    // replaced, the slot is dropped or the item is destroyed.
    return node->specs[index];
}

rt_status item_node_set_rule_count(ItemNode *node, uint32_t n) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *header = &node->header;
    const uint32_t count = node->rule_count;
    if (n == count) {
        return STATUS_OK;
    }
    if (n < count) {
        // Rules are plain words with nothing to release, so lowering the count is enough. Dropped
        // rules do not return on growth: going from 4 to 1 and then to 3 leaves rules 1 and 2
        // zero.
        node->rule_count = static_cast<uint16_t>(n);
        return STATUS_OK;
    }
    rt_status status = rt::node_grow_arrays(header, NODE_LIST_MAX, count, n, &node->rules);
    if (status == STATUS_OK) {
        node->rule_count = static_cast<uint16_t>(n);
    }
    return status;
}

uint32_t item_node_rule_count(const ItemNode *node) {
    return node != nullptr ? node->rule_count : 0;
}

rt_status item_node_set_rule(ItemNode *node, uint32_t index, uint32_t pattern, uint32_t action) {
    if (node == nullptr) {
        // A null item is accepted silently here, while the other setters answer STATUS_NULL_NODE.
        return STATUS_OK;
    }
    rt_status status = check_slot(&node->header, index, node->rule_count, node->rules);
    if (status != STATUS_OK) {
        return status;
    }
    node->rules[index].pattern = pattern;
    node->rules[index].action = action;
    return STATUS_OK;
}

uint32_t item_node_rule_pattern(ItemNode *node, uint32_t index) {
    if (node == nullptr || check_slot(&node->header, index, node->rule_count, node->rules) != STATUS_OK) {
        // A stored pattern may be 0 as well, so only the recorded status tells a failure from a
        // real value.
        return 0;
    }
    return node->rules[index].pattern;
}

uint32_t item_node_rule_action(ItemNode *node, uint32_t index) {
    if (node == nullptr || check_slot(&node->header, index, node->rule_count, node->rules) != STATUS_OK) {
        return 0;
    }
    return node->rules[index].action;
}
