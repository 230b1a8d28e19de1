// Searches of a table of groups by group key, type, id or handle.

#include "engine/containers.h"
#include "engine/node_internal.h"

namespace {

// Calls visit (child) for every non-null child of the groups that take part,
// in slot order, until visit answers true; answers that child or null.
//
// Key 0: every group takes part. Key k: only the first group whose key is k,
// and the search ends after it whether or not it held a match. Children of
// the table that are not groups never take part and do not end a search.
template <class Visit>
NodeHeader *walk_groups(TableNode *table, uint32_t key, Visit visit) {
    if (table == nullptr || table->children.slots == nullptr) {
        return nullptr;
    }
    const ChildList *groups = &table->children;
    for (uint32_t g = 0; g < groups->count; ++g) {
        GroupNode *group = rt::node_cast<GroupNode>(groups->slots[g]);
        if (group == nullptr || (key != 0 && group->header.id != key)) {
            continue;
        }
        const ChildList *children = &group->children;
        if (children->slots != nullptr) {
            for (uint32_t i = 0; i < children->count; ++i) {
                NodeHeader *child = children->slots[i];
                if (child != nullptr && visit(child)) {
                    return child;
                }
            }
        }
        if (key != 0) {
            break;
        }
    }
    return nullptr;
}

}  // namespace

NodeHeader *table_node_find_resource_ex(TableNode *table, uint32_t key, rt_word value, uint8_t by_handle) {
    return walk_groups(table, key, [=](NodeHeader *child) {
        if (child->type != NODE_RESOURCE) {
            return false;
        }
        // Ids are 32-bit; handles are address-sized and compared whole.
        const rt_word own = by_handle != 0 ? child->handle : static_cast<rt_word>(child->id);
        return value == 0 || own == value;
    });
}

NodeHeader *table_node_find_resource(TableNode *table, uint32_t key, uint32_t id) {
    return table_node_find_resource_ex(table, key, id, 0);
}

NodeHeader *table_node_find_resource_by_handle(TableNode *table, uint32_t key, rt_word handle) {
    return table_node_find_resource_ex(table, key, handle, 1);
}

NodeHeader *table_node_find(TableNode *table, uint32_t key, int type, uint32_t id) {
    return walk_groups(table, key, [=](NodeHeader *child) {
        return (type == 0 || child->type == type) && (id == 0 || child->id == id);
    });
}

uint32_t table_node_select_nodes(TableNode *table, uint32_t key, int type, uint32_t mask, uint32_t maximum,
                                 NodeHeader **out) {
    uint32_t n = 0;
    walk_groups(table, key, [&](NodeHeader *child) {
        // Type 0 and mask 0 match nothing here, unlike in table_node_find.
        if (child->type != type || (child->id & mask) == 0) {
            return false;
        }
        if (out != nullptr) {
            if (n < maximum) {
                out[n] = child;
            }
            ++n;
            return n >= maximum;  // nothing more can be stored
        }
        ++n;
        return false;
    });
    if (out != nullptr && n > maximum) {
        n = maximum;
    }
    return n;
}

uint32_t table_node_count_nodes(TableNode *table, uint32_t key, int type, uint32_t mask) {
    return table_node_select_nodes(table, key, type, mask, 0, nullptr);
}

uint32_t table_node_collect_nodes(TableNode *table, uint32_t key, int type, uint32_t mask, uint32_t maximum,
                                  NodeHeader **out) {
    if (out == nullptr || maximum == 0) {
        return 0;
    }
    return table_node_select_nodes(table, key, type, mask, maximum, out);
}
