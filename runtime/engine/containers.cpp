// Tables, groups, pages and roots: a header and a standard child list each.

#include "engine/containers.h"

#include "engine/heap.h"
#include "engine/node_internal.h"

// The four types differ only in name and type number, so their operations
// are written once here.
#define RT_DEFINE_CONTAINER(prefix, Type, type_number)                            \
    RT_DEFINE_NODE_LIFE_CYCLE(prefix, Type, type_number)                          \
    void prefix##_destroy(Type *node) {                                           \
        if (node == nullptr)                                                      \
            return;                                                               \
        rt::child_list_destroy(&node->header, &node->children);                   \
        rt::node_free_self(&node->header);                                        \
    }                                                                             \
    rt_status prefix##_set_child_count(Type *node, uint32_t count) {              \
        if (node == nullptr)                                                      \
            return STATUS_NULL_NODE;                                              \
        return rt::child_list_set_count(&node->header, &node->children, count);   \
    }                                                                             \
    uint32_t prefix##_child_count(const Type *node) {                             \
        return node != nullptr ? node->children.count : 0;                        \
    }                                                                             \
    rt_status prefix##_set_child(Type *node, uint32_t index, NodeHeader *child) { \
        if (node == nullptr)                                                      \
            return STATUS_NULL_NODE;                                              \
        return rt::child_list_set(&node->header, &node->children, index, child);  \
    }                                                                             \
    NodeHeader *prefix##_child(Type *node, uint32_t index) {                      \
        if (node == nullptr)                                                      \
            return nullptr;                                                       \
        return rt::child_list_get(&node->header, &node->children, index);         \
    }

RT_DEFINE_CONTAINER(table_node, TableNode, NODE_TABLE)
RT_DEFINE_CONTAINER(group_node, GroupNode, NODE_GROUP)
RT_DEFINE_CONTAINER(page_node, PageNode, NODE_PAGE)
RT_DEFINE_CONTAINER(root_node, RootNode, NODE_ROOT)

void group_node_set_key(GroupNode *group, uint32_t key) {
    if (group != nullptr) {
        group->header.id = key;
    }
}

uint32_t group_node_key(const GroupNode *group) {
    return group != nullptr ? group->header.id : 0;
}

rt_status group_node_set_resource(GroupNode *group, uint32_t index, NodeHeader *resource) {
    return group_node_set_child(group, index, resource);
}

NodeHeader *group_node_resource(GroupNode *group, uint32_t index) {
    return group_node_child(group, index);
}

rt_status group_node_resize(GroupNode *group, uint32_t count, uint8_t release_dropped) {
    if (group == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *node = &group->header;
    ChildList *list = &group->children;
    if (count > NODE_LIST_MAX) {
        return rt::node_fail(node, STATUS_RANGE);
    }
    if (!rt::heap_usable(node->allocator)) {
        return rt::node_fail(node, STATUS_MISSING);
    }
    NodeHeader **old = list->slots;
    const uint32_t old_count = old != nullptr ? list->count : 0;
    NodeHeader **fresh = nullptr;
    if (count != 0) {
        fresh = static_cast<NodeHeader **>(rt::heap_alloc_array(node->allocator, count, sizeof(NodeHeader *)));
        if (fresh == nullptr) {
            return rt::node_fail(node, STATUS_NO_MEMORY);
        }
        const uint32_t kept = old_count < count ? old_count : count;
        for (uint32_t i = 0; i < kept; ++i) {
            fresh[i] = old[i];
        }
        for (uint32_t i = kept; i < count; ++i) {
            fresh[i] = nullptr;
        }
    }
    // Install the new array first: releasing a dropped child may cascade.
    list->slots = fresh;
    list->count = static_cast<uint16_t>(count);
    if (release_dropped != 0) {
        for (uint32_t i = count; i < old_count; ++i) {
            node_release(old[i]);
        }
    }
    rt::heap_free(node->allocator, old);
    return STATUS_OK;
}
