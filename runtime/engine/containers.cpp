// Tables, groups, pages and roots: a header and a standard child list each.

#include "engine/containers.h"

#include "engine/heap.h"
#include "engine/node_internal.h"

namespace {

// The four types differ only in name and type number: each destroy releases
// the children and gives the self block back.
template <class T>
void container_destroy(T *node) {
    // A null node is a no-op, so the four public destroy functions can pass their argument on
    // without a check of their own.
    if (node != nullptr) {
        // The child list is embedded in the node, so it has to be released while the node's own
        // block still exists; swapping these two calls would read freed memory.
        rt::child_list_destroy(&node->header, &node->children);
        rt::node_free_self(&node->header);
    }
}

}  // namespace

TableNode *table_node_create(TableNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}
void table_node_clear(TableNode *node) {
    rt::typed_node_clear(node);
}
void table_node_free_self(TableNode *node) {
    rt::typed_node_free_self(node);
}
void table_node_destroy(TableNode *node) {
    container_destroy(node);
}
rt_status table_node_set_child_count(TableNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}
uint32_t table_node_child_count(const TableNode *node) {
    return rt::node_list_count(node);
}
rt_status table_node_set_child(TableNode *node, uint32_t index, NodeHeader *child) {
    return rt::node_list_set(node, index, child);
}
NodeHeader *table_node_child(TableNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

GroupNode *group_node_create(GroupNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}
void group_node_clear(GroupNode *node) {
    rt::typed_node_clear(node);
}
void group_node_free_self(GroupNode *node) {
    rt::typed_node_free_self(node);
}
void group_node_destroy(GroupNode *node) {
    container_destroy(node);
}
rt_status group_node_set_child_count(GroupNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}
uint32_t group_node_child_count(const GroupNode *node) {
    return rt::node_list_count(node);
}
rt_status group_node_set_child(GroupNode *node, uint32_t index, NodeHeader *child) {
    return rt::node_list_set(node, index, child);
}
NodeHeader *group_node_child(GroupNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

PageNode *page_node_create(PageNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}
void page_node_clear(PageNode *node) {
    rt::typed_node_clear(node);
}
void page_node_free_self(PageNode *node) {
    rt::typed_node_free_self(node);
}
void page_node_destroy(PageNode *node) {
    container_destroy(node);
}
rt_status page_node_set_child_count(PageNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}
uint32_t page_node_child_count(const PageNode *node) {
    return rt::node_list_count(node);
}
rt_status page_node_set_child(PageNode *node, uint32_t index, NodeHeader *child) {
    return rt::node_list_set(node, index, child);
}
NodeHeader *page_node_child(PageNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

RootNode *root_node_create(RootNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}
void root_node_clear(RootNode *node) {
    rt::typed_node_clear(node);
}
void root_node_free_self(RootNode *node) {
    rt::typed_node_free_self(node);
}
void root_node_destroy(RootNode *node) {
    container_destroy(node);
}
rt_status root_node_set_child_count(RootNode *node, uint32_t count) {
    return rt::node_list_set_count(node, count);
}
uint32_t root_node_child_count(const RootNode *node) {
    return rt::node_list_count(node);
}
rt_status root_node_set_child(RootNode *node, uint32_t index, NodeHeader *child) {
    return rt::node_list_set(node, index, child);
}
NodeHeader *root_node_child(RootNode *node, uint32_t index) {
    return rt::node_list_get(node, index);
}

// Writes only the header id. Neither the range nor uniqueness is checked, so two groups in one
// table can end up with the same key, and a keyed search then sees only the first of them.
void group_node_set_key(GroupNode *group, uint32_t key) {
    if (group != nullptr) {
        group->header.id = key;
    }
}

// A null group and a group whose key is 0 give the same answer, so a caller that must tell them
// apart has to check the pointer first.
uint32_t group_node_key(const GroupNode *group) {
    return group != nullptr ? group->header.id : 0;
}

rt_status group_node_set_resource(GroupNode *group, uint32_t index, NodeHeader *resource) {
    return group_node_set_child(group, index, resource);
}

NodeHeader *group_node_resource(GroupNode *group, uint32_t index) {
    return group_node_child(group, index);
}

// All checks and the allocation come before the first write to the list, so a failing call leaves
// the old array, its count and the children as they were.
rt_status group_node_resize(GroupNode *group, uint32_t count, uint8_t release_dropped) {
    if (group == nullptr) {
        return STATUS_NULL_NODE;
    }
    NodeHeader *node = &group->header;
    ChildList *list = &group->children;
    // This bound also protects the cast to uint16_t below: a count of 65536 would otherwise be
    // stored as 0.
    if (count > NODE_LIST_MAX) {
        return rt::node_fail(node, STATUS_RANGE);
    }
    // Checked even for a count of 0, because the same allocator is needed to give back the old
    // array at the end.
    if (!rt::heap_usable(node->allocator)) {
        return rt::node_fail(node, STATUS_MISSING);
    }
    NodeHeader **old = list->slots;
    // Without an array the old count is taken as 0, whatever the count field holds, so neither the
    // copy nor the release loop reads through a null pointer.
    const uint32_t old_count = old != nullptr ? list->count : 0;
    NodeHeader **fresh = nullptr;
    // A count of 0 allocates nothing and leaves fresh null, which is the normal empty list; inside
    // this branch a null result can therefore only mean that memory ran out.
    if (count != 0) {
        fresh = rt::heap_grown_copy(node->allocator, old, old_count, count);
        if (fresh == nullptr) {
            return rt::node_fail(node, STATUS_NO_MEMORY);
        }
    }
    // Install the new array first: releasing a dropped child may cascade.
    list->slots = fresh;
    list->count = static_cast<uint16_t>(count);
    if (release_dropped != 0) {
        // Reads the old array, since the list already points at the new one. Going from 5 slots to
        // 3 releases old[3] and old[4]; growing from 3 to 5 releases nothing because i starts past
        // old_count.
        for (uint32_t i = count; i < old_count; ++i) {
            node_release(old[i]);
        }
    }
    // Has to follow the loop that still reads old. Only the array goes back here; the children
    // kept in the new array hold their references unchanged.
    rt::heap_free(node->allocator, old);
    return STATUS_OK;
}
