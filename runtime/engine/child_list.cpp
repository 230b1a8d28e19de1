// The standard child list shared by tables, groups, pages, roots, elements,
// layers and states.

#include "engine/heap.h"
#include "engine/node_internal.h"

namespace rt {

rt_status child_list_set_count(NodeHeader *owner, ChildList *list, uint32_t n) {
    const uint32_t count = list->count;
    if (n == count) {
        return STATUS_OK;
    }
    if (n < count) {
        // Take the dropped slots out of the list before releasing them, so a
        // destroy that cascades from here sees the list already shrunk.
        list->count = static_cast<uint16_t>(n);
        if (list->slots != nullptr) {
            for (uint32_t i = n; i < count; ++i) {
                NodeHeader *child = list->slots[i];
                list->slots[i] = nullptr;
                node_release(child);
            }
        }
        return STATUS_OK;
    }
    // A list whose count is non-zero but whose array is missing has no
    // children to carry over: the grown array is all null.
    rt_status status = node_grow_arrays(owner, NODE_LIST_MAX, count, n, &list->slots);
    if (status == STATUS_OK) {
        list->count = static_cast<uint16_t>(n);
    }
    return status;
}

rt_status child_list_set(NodeHeader *owner, ChildList *list, uint32_t index, NodeHeader *child) {
    if (index >= list->count) {
        return node_fail(owner, STATUS_INDEX);
    }
    if (list->slots == nullptr) {
        return node_fail(owner, STATUS_MISSING);
    }
    // The new reference comes first, so storing the child already in the
    // slot never destroys it.
    node_addref(child);
    NodeHeader *old = list->slots[index];
    list->slots[index] = child;
    node_release(old);
    return STATUS_OK;
}

NodeHeader *child_list_get(NodeHeader *owner, const ChildList *list, uint32_t index) {
    if (index >= list->count) {
        node_fail(owner, STATUS_INDEX);
        return nullptr;
    }
    if (list->slots == nullptr) {
        node_fail(owner, STATUS_MISSING);
        return nullptr;
    }
    return list->slots[index];
}

void child_list_destroy(NodeHeader *owner, ChildList *list) {
    NodeHeader **slots = list->slots;
    const uint32_t count = list->count;
    list->slots = nullptr;
    list->count = 0;
    if (slots != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            node_release(slots[i]);
        }
    }
    heap_free(owner->allocator, slots);
}

}  // namespace rt
