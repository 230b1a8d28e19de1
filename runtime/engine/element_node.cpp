// The element node: life cycle, resource list, attribute buffer, kind and id.

#include "engine/element_node.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/node_internal.h"

namespace {

void mark_changed(ElementNode *node, unsigned bits) {
    // The OR only adds bits, so marks set earlier survive. Operands are promoted to unsigned,
    // hence the cast back to 16 bits. The node is dereferenced unchecked, so callers must rule out
    // null first.
    node->header.flags = static_cast<uint16_t>(node->header.flags | bits);
}

}  // namespace

ElementNode *element_node_create(ElementNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void element_node_clear(ElementNode *node) {
    rt::typed_node_clear(node);
}

void element_node_free_self(ElementNode *node) {
    rt::typed_node_free_self(node);
}

void element_node_destroy(ElementNode *node) {
    if (node == nullptr) {
        return;
    }
    rt::child_list_destroy(&node->header, &node->children);
    // The blob is detached and its length zeroed before the free, so the node never points at
    // released memory.
    uint8_t *attr = node->attr;
    node->attr = nullptr;
    node->attr_length = 0;
    // The allocator is read from the node's own header, so this must come before the self block is
    // released.
    rt::heap_free(node->header.allocator, attr);
    rt::node_free_self(&node->header);
}

rt_status element_node_set_child_count(ElementNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}

uint32_t element_node_child_count(const ElementNode *node) {
    return rt::node_list_count(node);
}

rt_status element_node_set_child(ElementNode *node, uint32_t index, NodeHeader *child) {
    rt_status status = rt::node_list_set(node, index, child);
    if (status == STATUS_OK) {
        mark_changed(node, ELEM_FLAG_CHANGED);
    }
    return status;
}

NodeHeader *element_node_child(ElementNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

rt_status element_node_set_attr(ElementNode *node, uint32_t length, const uint8_t *bytes) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *header = &node->header;
    // This comes before the length is looked at, so even emptying the attribute fails without a
    // usable allocator.
    if (!rt::heap_usable(header->allocator)) {
        return rt::node_fail(header, STATUS_MISSING);
    }
    // The old length, not the buffer's real size, is passed as what can be reused: after 35 bytes
    // and then 19, a 27-byte blob counts as longer.
    rt_status status = rt::node_replace_blob(header, &node->attr, node->attr_length, bytes, length, 0xFFFFu);
    if (status != STATUS_OK) {
        return status;
    }
    // The pointer decides, not the length asked for: null bytes with length 27 leave no blob, so 0
    // is stored. The 0xFFFF limit above keeps the cast lossless.
    node->attr_length = static_cast<uint16_t>(node->attr != nullptr ? length : 0);
    mark_changed(node, ELEM_FLAG_CHANGED | ELEM_FLAG_ATTR_CHANGED);
    return STATUS_OK;
}

uint32_t element_node_attr_size(const ElementNode *node) {
    return node != nullptr ? node->attr_length : 0;
}

const uint8_t *element_node_attr(const ElementNode *node) {
    return node != nullptr ? node->attr : nullptr;
}

void element_node_set_kind(ElementNode *node, uint16_t kind) {
    if (node != nullptr) {
        node->header.kind = kind;
        // No comparison with the old kind is made, so storing the same value marks the node too.
        mark_changed(node, ELEM_FLAG_CHANGED);
    }
}

uint16_t element_node_kind(const ElementNode *node) {
    return node != nullptr ? node->header.kind : 0;
}

void element_node_set_id(ElementNode *node, uint32_t id) {
    if (node != nullptr) {
        node->header.id = id;
        mark_changed(node, ELEM_FLAG_CHANGED);
    }
}

uint32_t element_node_id(const ElementNode *node) {
    return node != nullptr ? node->header.id : 0;
}
