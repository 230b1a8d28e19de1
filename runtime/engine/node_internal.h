// Helpers shared by the node types. Internal to the runtime.
#ifndef RT_ENGINE_NODE_INTERNAL_H
#define RT_ENGINE_NODE_INTERNAL_H

#include "engine/heap.h"
#include "engine/node.h"

namespace rt {

// ORs a failure into the node's sticky bits and returns it, so that a
// failing path reads `return node_fail(node, STATUS_INDEX);`.
inline rt_status node_fail(NodeHeader *node, rt_status status) {
    node->errors = static_cast<uint16_t>(node->errors | status);
    return status;
}

// The create step every node type shares: without an allocator, null; with
// a record supplied, that record in place; otherwise a block of size bytes
// from the allocator (null on failure). The record is cleared, and the
// allocator, self block, type and handle are stored.
NodeHeader *node_create(void *record, size_t size, Allocator *allocator, int16_t type);

// Frees the node's self block through its allocator when both exist.
void node_free_self(NodeHeader *node);

// Zeroes size bytes of a record; null is ignored.
void node_clear(void *record, size_t size);

// The create, clear and free_self steps of a node record T whose header is
// its first field: the part of the life cycle that is the same for every
// node type. Each type's public functions call these in one line, and each
// type writes its own destroy.
template <class T>
T *typed_node_create(T *node, Allocator *allocator) {
    return reinterpret_cast<T *>(node_create(node, sizeof(T), allocator, NodeTypeOf<T>::value));
}

template <class T>
void typed_node_clear(T *node) {
    node_clear(node, sizeof(T));
}

template <class T>
void typed_node_free_self(T *node) {
    if (node != nullptr) {
        node_free_self(&node->header);
    }
}

// Replaces a blob the node owns (*blob, of held_length bytes) with a copy of
// length bytes; null bytes or a length of 0 leave no blob. A copy no longer
// than the held blob reuses its buffer; a longer one needs a new block of
// exactly length bytes, at most max (STATUS_RANGE above), from the node's
// allocator (STATUS_MISSING without one, STATUS_NO_MEMORY). Failures are
// recorded and leave *blob as it was. The caller stores the new length:
// length when *blob is non-null afterwards, otherwise 0.
rt_status node_replace_blob(NodeHeader *node, uint8_t **blob, uint32_t held_length, const uint8_t *bytes,
                            uint32_t length, uint32_t max);

// The node as record type T when its type matches, otherwise null: the
// check of node_as, inline, since the frame walk makes it for every child
// and key it reads.
template <class T>
inline T *node_cast(NodeHeader *node) {
    return node != nullptr && node->type == NodeTypeOf<T>::value ? static_cast<T *>(static_cast<void *>(node))
                                                                 : nullptr;
}

// The standard child list. Callers answer for a null owner themselves (most
// types with STATUS_NULL_NODE, layers with STATUS_BAD_ARGUMENT).

// Shrinking releases the dropped children and keeps the array; growth
// allocates exactly n slots, copies the counted ones and nulls the rest.
rt_status child_list_set_count(NodeHeader *owner, ChildList *list, uint32_t n);
// Adds a reference to child before releasing the slot's old child.
rt_status child_list_set(NodeHeader *owner, ChildList *list, uint32_t index, NodeHeader *child);
// The child in the slot, or null with STATUS_INDEX or STATUS_MISSING recorded.
NodeHeader *child_list_get(NodeHeader *owner, const ChildList *list, uint32_t index);
// Releases every counted child, frees the array and empties the list.
void child_list_destroy(NodeHeader *owner, ChildList *list);

// The standard child-list operations of a node record T on one of its lists
// (T::children unless another is named), for the public wrappers of each
// type. A null node answers if_null from the setter (STATUS_NULL_NODE for
// most types) and 0 or null from the getters.
template <class T>
rt_status node_list_set_count(T *node, uint32_t count, ChildList T::*list = &T::children,
                              rt_status if_null = STATUS_NULL_NODE) {
    return node != nullptr ? child_list_set_count(&node->header, &(node->*list), count) : if_null;
}

template <class T>
uint16_t node_list_count(const T *node, ChildList T::*list = &T::children) {
    return node != nullptr ? (node->*list).count : 0;
}

template <class T>
rt_status node_list_set(T *node, uint32_t index, NodeHeader *child, ChildList T::*list = &T::children,
                        rt_status if_null = STATUS_NULL_NODE) {
    return node != nullptr ? child_list_set(&node->header, &(node->*list), index, child) : if_null;
}

template <class T>
NodeHeader *node_list_get(T *node, uint32_t index, ChildList T::*list = &T::children) {
    return node != nullptr ? child_list_get(&node->header, &(node->*list), index) : nullptr;
}

// The growth step of a node's arrays: parallel arrays of `kept` counted
// entries grow together to n entries each (see heap_grow_arrays). Above max
// it answers STATUS_RANGE, without a usable allocator STATUS_MISSING, and
// STATUS_NO_MEMORY when an allocation fails, each recorded in the node and
// leaving every array as it was. The caller stores the new count.
template <class... T>
rt_status node_grow_arrays(NodeHeader *node, uint32_t max, uint32_t kept, uint32_t n, T **...arrays) {
    if (n > max) {
        return node_fail(node, STATUS_RANGE);
    }
    if (!heap_usable(node->allocator)) {
        return node_fail(node, STATUS_MISSING);
    }
    if (!heap_grow_arrays(node->allocator, kept, n, arrays...)) {
        return node_fail(node, STATUS_NO_MEMORY);
    }
    return STATUS_OK;
}

}  // namespace rt

#endif
