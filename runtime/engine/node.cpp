/*
 * Gives nodes of every type one shared life cycle and one way to replace an owned buffer. Creation
 * fills the common header, and its fields steer what happens later: the type number selects the
 * destroy function from a table, the allocator supplies and takes back memory, and the self block
 * tells whether the record itself has to be freed. Releasing a node counts its references down and
 * hands over to that table at the end.
 */
#include "engine/node.h"

#include "engine/containers.h"
#include "engine/element_node.h"
#include "engine/heap.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/memory.h"
#include "engine/node_internal.h"
#include "engine/resource_node.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"

namespace {

using DestroyFn = void (*)(NodeHeader *);

// Wraps a typed destroy in the common signature, so the table can hold them all without casting
// function pointers. The cast of node is valid only because each record begins with its
// NodeHeader.
template <class T, void (*Destroy)(T *)>
void destroy_as(NodeHeader *node) {
    Destroy(reinterpret_cast<T *>(node));
}

// The destroy of each node type, by type number. A type that has no entry
// is ignored, as types outside 1..10 are.
constexpr DestroyFn kDestroyByType[NODE_ROOT + 1] = {
    nullptr,                                          // 0: no such type
    destroy_as<ResourceNode, resource_node_destroy>,  // NODE_RESOURCE
    destroy_as<GroupNode, group_node_destroy>,        // NODE_GROUP
    destroy_as<TableNode, table_node_destroy>,        // NODE_TABLE
    destroy_as<ElementNode, element_node_destroy>,    // NODE_ELEMENT
    destroy_as<TimelineNode, timeline_node_destroy>,  // NODE_TIMELINE
    destroy_as<StateNode, state_node_destroy>,        // NODE_STATE
    destroy_as<ItemNode, item_node_destroy>,          // NODE_ITEM
    destroy_as<LayerNode, layer_node_destroy>,        // NODE_LAYER
    destroy_as<PageNode, page_node_destroy>,          // NODE_PAGE
    destroy_as<RootNode, root_node_destroy>,          // NODE_ROOT
};

}  // namespace

int node_type(const NodeHeader *node) {
    return node != nullptr ? node->type : 0;
}

rt_word node_handle(const NodeHeader *node) {
    return node != nullptr ? node->handle : 0;
}

rt_word node_make_handle(const NodeHeader *node) {
    return reinterpret_cast<rt_word>(node);
}

void node_addref(NodeHeader *node) {
    if (node != nullptr) {
        ++node->refs;
    }
}

void node_release(NodeHeader *node) {
    if (node == nullptr) {
        return;
    }
    // Treating 0 like 1 keeps the unsigned count from wrapping to 0xFFFFFFFF. After this branch
    // the caller must not use the node again.
    if (node->refs <= 1) {
        node_destroy(node);
    } else {
        --node->refs;
    }
}

void node_destroy(NodeHeader *node) {
    // The range test guards the table index. Type 0, as in a cleared record, passes it but meets
    // the null entry below.
    if (node == nullptr || node->type < 0 || node->type > NODE_ROOT) {
        return;
    }
    DestroyFn destroy = kDestroyByType[node->type];
    if (destroy != nullptr) {
        destroy(node);
    }
}

void node_clear_error(NodeHeader *node) {
    if (node != nullptr) {
        node->errors = 0;
    }
}

uint16_t node_error(const NodeHeader *node) {
    return node != nullptr ? node->errors : 0;
}

void *node_as(NodeHeader *node, int type) {
    return node != nullptr && node->type == type ? node : nullptr;
}

namespace rt {

NodeHeader *node_create(void *record, size_t size, Allocator *allocator, int16_t type) {
    if (allocator == nullptr) {
        return nullptr;
    }
    void *self_block = nullptr;
    if (record == nullptr) {
        record = heap_alloc(allocator, size);
        if (record == nullptr) {
            return nullptr;
        }
        // Set only for a block allocated here, so that a record supplied by the caller is never
        // handed to heap_free.
        self_block = record;
    }
    // The fill has to come before the header stores, which it would erase. It also leaves refs and
    // errors at 0.
    mem_fill(record, 0, size);
    NodeHeader *node = static_cast<NodeHeader *>(record);
    node->allocator = allocator;
    node->self_block = self_block;
    node->type = type;
    node->handle = node_make_handle(node);
    return node;
}

void node_free_self(NodeHeader *node) {
    if (node != nullptr && node->self_block != nullptr && node->allocator != nullptr) {
        // The self block is the record itself, so node must not be read after this call. Whatever
        // else the node owns has to be freed earlier.
        heap_free(node->allocator, node->self_block);
    }
}

void node_clear(void *record, size_t size) {
    if (record != nullptr) {
        mem_fill(record, 0, size);
    }
}

// Chooses the buffer first, then fills it, and only then gives up the old one; node and blob must
// not be null. With no bytes to store, buffer stays null and the held blob is freed at the end.
rt_status node_replace_blob(NodeHeader *node, uint8_t **blob, uint32_t held_length, const uint8_t *bytes,
                            uint32_t length, uint32_t max) {
    uint8_t *held = *blob;
    uint8_t *buffer = nullptr;
    if (bytes != nullptr && length != 0) {
        // With 10 bytes held, a length of 6 reuses the buffer and 12 allocates. Once the caller
        // has stored 6, a later 8 allocates again, because held_length is the last length stored,
        // not the buffer's size. The limit max is not applied to a reused buffer.
        if (held != nullptr && length <= held_length) {
            buffer = held;
        } else if (length > max) {
            return node_fail(node, STATUS_RANGE);
        } else if (!heap_usable(node->allocator)) {
            return node_fail(node, STATUS_MISSING);
        } else {
            buffer = static_cast<uint8_t *>(heap_alloc(node->allocator, length));
            if (buffer == nullptr) {
                return node_fail(node, STATUS_NO_MEMORY);
            }
        }
        // Storing the node's own blob again would copy a range onto itself.
        if (buffer != bytes) {
            mem_copy(buffer, bytes, length);
        }
    }
    // Freeing waits until the copy is done, so bytes may point into the held blob when a new
    // buffer is made. Failures have returned by now, with *blob still valid.
    if (buffer != held) {
        heap_free(node->allocator, held);
    }
    *blob = buffer;
    return STATUS_OK;
}

}  // namespace rt
