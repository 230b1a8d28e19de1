#include "engine/image_list.h"

#include "engine/node_internal.h"
#include "engine/resource_node.h"

namespace {

// Resource i of the list, or null past its count, for an empty slot or a
// child of another type. The count is read afresh at every call: releasing
// decoded data hands it to a kind handler, a plug-in.
ResourceNode *list_resource(GroupNode *list, uint32_t i) {
    if (i >= list->children.count || list->children.slots == nullptr) {
        return nullptr;
    }
    return rt::node_cast<ResourceNode>(list->children.slots[i]);
}

template <class Fn>
void for_each_resource(GroupNode *list, Fn fn) {
    if (list == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->children.count; ++i) {
        if (ResourceNode *resource = list_resource(list, i)) {
            fn(resource);
        }
    }
}

void set_flag(ResourceNode *resource, uint16_t flag, bool on) {
    const uint16_t flags = static_cast<uint16_t>(resource->header.flags);
    resource->header.flags = static_cast<uint16_t>(on ? flags | flag : flags & ~flag);
}

}  // namespace

namespace rt {

GroupNode *image_list_of_page(TableNode *lists, uint32_t page) {
    if (lists == nullptr || lists->children.slots == nullptr) {
        return nullptr;
    }
    const ChildList &groups = lists->children;
    const uint32_t key = page + 1u;
    for (uint32_t g = 0; key != 0 && g < groups.count; ++g) {
        GroupNode *group = node_cast<GroupNode>(groups.slots[g]);
        if (group != nullptr && group_node_key(group) == key) {
            return group;
        }
    }
    if (page >= groups.count) {
        return nullptr;
    }
    GroupNode *group = node_cast<GroupNode>(groups.slots[page]);
    return group != nullptr && group_node_key(group) == 0 ? group : nullptr;
}

void engine_image_list_release(GroupNode *list) {
    for_each_resource(list, [](ResourceNode *resource) {
        const uint16_t flags = static_cast<uint16_t>(resource->header.flags);
        if (resource_node_kind(resource) == 0 || resource_entry_key(resource) == 0 || (flags & RES_FLAG_FETCHED) == 0 ||
            (flags & RES_FLAG_LOCKED) != 0) {
            return;
        }
        // Decoded results first: an image or data block may point into the
        // raw bytes.
        resource_node_free_image(resource);
        resource_node_free_data(resource);
        resource_node_free_raw(resource);
        set_flag(resource, RES_FLAG_FETCHED, false);
    });
}

void image_list_lock(GroupNode *list) {
    for_each_resource(list, [](ResourceNode *resource) { set_flag(resource, RES_FLAG_LOCKED, true); });
}

void image_list_unlock(GroupNode *list) {
    for_each_resource(list, [](ResourceNode *resource) { set_flag(resource, RES_FLAG_LOCKED, false); });
}

}  // namespace rt
