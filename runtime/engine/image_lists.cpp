/*
 * Gathers, for each page of an element table, the image resources its elements show, and orders
 * them by entry key. The build walks the pages in order, fills one list per page and then sorts
 * all of them with a shared key array. While a page is walked, RES_FLAG_LOCKED in the resources
 * themselves serves as the mark for what is already listed. Resources can be shared between pages,
 * so the marks of one page must be gone before the next is walked. A failure at any step, the sort
 * included, drops the whole table.
 */
#include "engine/image_lists.h"

#include "engine/element_node.h"
#include "engine/heap.h"

namespace rt {

namespace {

// The key sits above the low flag bits: a masked flag word of 0x28 shifted down by 3 gives key 5.
// A result of 0 means no key.
uint32_t entry_key(const NodeHeader *node) {
    return node != nullptr ? (node->flags & RES_FLAG_ENTRY_MASK) >> RES_FLAG_ENTRY_SHIFT : 0;
}

bool shows_images(const ElementNode *element) {
    const uint16_t kind = element_node_kind(element);
    return kind == ELEM_KIND_IMAGE || kind == ELEM_KIND_MASKED_IMAGE || kind == ELEM_KIND_44 || kind == ELEM_KIND_C0;
}

// The group of a table with that key, else the one at that position.
GroupNode *group_for(TableNode *table, uint32_t position, uint32_t key) {
    if (table == nullptr) {
        return nullptr;
    }
    const ChildList &groups = table->children;
    // Key 0 marks a group without a key, so it is not searched for and the position decides alone.
    // The group found by position is taken whatever its own key is.
    for (uint32_t i = 0; key != 0 && i < groups.count; ++i) {
        auto *group = static_cast<GroupNode *>(node_as(groups.slots[i], NODE_GROUP));
        if (group != nullptr && group_node_key(group) == key) {
            return group;
        }
    }
    return position < groups.count ? static_cast<GroupNode *>(node_as(groups.slots[position], NODE_GROUP)) : nullptr;
}

// The first n slots must all hold resources, as there is no null test here; fill_list counts a
// slot only after its store succeeded.
void unlock(GroupNode *list, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        list->children.slots[i]->flags &= static_cast<uint16_t>(~RES_FLAG_LOCKED);
    }
}

// The list of one page. RES_FLAG_LOCKED marks what is listed while the page
// is walked, so that a resource two elements show is listed once; the marks
// are cleared again whatever the outcome.
rt_status fill_list(GroupNode *list, GroupNode *page, GroupNode *data) {
    const uint32_t entries = page->children.count;
    if (entries == 0) {
        return STATUS_OK;
    }
    const uint32_t items = data != nullptr ? data->children.count : 0;
    // The comparison keeps the unsigned difference from wrapping when there are more data items
    // than elements. With 100 elements and 20 items the list starts at 80 slots; with 70 and 10
    // the difference of 60 is not above 64, so it starts at 30.
    uint32_t capacity = entries > items ? entries - items : 0;
    if (capacity <= kImageListLarge) {
        capacity = kImageListStart;
    }
    rt_status status = group_node_set_child_count(list, capacity);
    uint32_t n = 0;
    for (uint32_t e = 0; status == STATUS_OK && e < page->children.count; ++e) {
        auto *element = static_cast<ElementNode *>(node_as(page->children.slots[e], NODE_ELEMENT));
        if (element == nullptr || !shows_images(element)) {
            continue;
        }
        for (uint32_t c = 0; status == STATUS_OK && c < element->children.count; ++c) {
            auto *resource = static_cast<ResourceNode *>(node_as(element->children.slots[c], NODE_RESOURCE));
            if (resource == nullptr || !image_list_takes(resource) || (resource->header.flags & RES_FLAG_LOCKED) != 0) {
                continue;
            }
            // A full list grows by a fixed step, so one that started at 30 goes to 46 and then to
            // 62.
            if (n == list->children.count) {
                status = group_node_set_child_count(list, n + kImageListGrowth);
            }
            if (status == STATUS_OK) {
                status = group_node_set_resource(list, n, RT_NODE(resource));
            }
            // Mark and count move together and only after the store, so slots 0 to n - 1 are
            // exactly the resources marked here, which unlock depends on.
            if (status == STATUS_OK) {
                resource->header.flags |= RES_FLAG_LOCKED;
                ++n;
            }
        }
    }
    // Runs on failure too, and before the resize, which cuts the unused slots off the end.
    unlock(list, n);
    return status != STATUS_OK ? status : group_node_resize(list, n, 0);
}

}  // namespace

bool image_list_takes(const ResourceNode *resource) {
    return resource_node_kind(resource) != 0 && (entry_key(&resource->header) != 0 || resource->entry_name != nullptr);
}

TableNode *engine_build_page_image_lists(TableNode *elements, TableNode *data, rt_status *status) {
    *status = STATUS_OK;
    if (elements == nullptr) {
        return nullptr;
    }
    Allocator *allocator = elements->header.allocator;
    TableNode *lists = table_node_create(nullptr, allocator);
    if (lists == nullptr) {
        *status = STATUS_NO_MEMORY;
        return nullptr;
    }
    node_addref(RT_NODE(lists));
    const uint32_t pages = elements->children.count;
    rt_status result = table_node_set_child_count(lists, pages);
    for (uint32_t p = 0; result == STATUS_OK && p < pages; ++p) {
        GroupNode *list = group_node_create(nullptr, allocator);
        // Each page position gets a list, even when its child is not a group, so list positions
        // match page positions. Storing the list before filling it lets the release below cover it
        // if filling fails.
        result = list != nullptr ? table_node_set_child(lists, p, RT_NODE(list)) : rt_status{STATUS_NO_MEMORY};
        auto *page = static_cast<GroupNode *>(node_as(elements->children.slots[p], NODE_GROUP));
        if (result == STATUS_OK && page != nullptr) {
            group_node_set_key(list, group_node_key(page));
            result = fill_list(list, page, group_for(data, p, group_node_key(page)));
        }
    }
    if (result == STATUS_OK) {
        result = engine_sort_page_image_lists(lists);
    }
    if (result != STATUS_OK) {
        node_release(RT_NODE(lists));
        *status = result;
        return nullptr;
    }
    return lists;
}

rt_status engine_sort_page_image_lists(TableNode *lists) {
    uint32_t longest = 0;
    const ChildList &groups = lists->children;
    for (uint32_t i = 0; i < groups.count; ++i) {
        if (auto *list = static_cast<GroupNode *>(node_as(groups.slots[i], NODE_GROUP))) {
            longest = list->children.count > longest ? list->children.count : longest;
        }
    }
    // With at most one resource per list there is nothing to order, so neither the key array nor
    // image_list_sort is needed.
    if (longest < 2) {
        return STATUS_OK;
    }
    auto *keys = static_cast<uint32_t *>(heap_alloc_array(lists->header.allocator, longest, sizeof(uint32_t)));
    if (keys == nullptr) {
        return STATUS_NO_MEMORY;
    }
    for (uint32_t i = 0; i < groups.count; ++i) {
        if (auto *list = static_cast<GroupNode *>(node_as(groups.slots[i], NODE_GROUP))) {
            image_list_sort(list, keys);
        }
    }
    heap_free(lists->header.allocator, keys);
    return STATUS_OK;
}

void image_list_sort(GroupNode *list, uint32_t *keys) {
    for (uint32_t i = 0; i < list->children.count; ++i) {
        auto *resource = static_cast<ResourceNode *>(node_as(list->children.slots[i], NODE_RESOURCE));
        if (resource_node_kind(resource) == RES_KIND_PNG) {
            resource_node_set_kind(resource, RES_KIND_PNG2);
        }
    }
    if (list->children.count >= 2) {
        image_list_shell_sort(list, keys);
    }
}

// Keys are read once into an array parallel to the slots, and every swap moves both, so keys[i]
// stays the key of slots[i]. Only pointers change places; no reference is taken or dropped.
void image_list_shell_sort(GroupNode *list, uint32_t *keys) {
    NodeHeader **slots = list->children.slots;
    const uint32_t n = list->children.count;
    auto swap = [&](uint32_t a, uint32_t b) {
        const uint32_t key = keys[a];
        keys[a] = keys[b];
        keys[b] = key;
        NodeHeader *node = slots[a];
        slots[a] = slots[b];
        slots[b] = node;
    };
    for (uint32_t i = 0; i < n; ++i) {
        keys[i] = entry_key(slots[i]);
    }
    uint32_t h = 1;
    // For 100 entries n / 9 is 11, so h goes 1, 4, 13 and the passes use gaps 13, 4 and 1. Below
    // 18 entries only gap 1 is used, a plain insertion sort.
    while (h < n / 9) {
        h = 3 * h + 1;
    }
    for (; h > 0; h /= 3) {
        for (uint32_t i = h; i < n; ++i) {
            // Testing j >= h first keeps j - h from wrapping. Passes with wider gaps can reorder
            // equal keys, so the order of twins is settled only by the pass below.
            for (uint32_t j = i; j >= h && keys[j] < keys[j - h]; j -= h) {
                swap(j, j - h);
            }
        }
    }
    // The last entry has no neighbour after it to be a twin of.
    for (uint32_t i = 0; i + 1 < n;) {
        if (keys[i] != keys[i + 1]) {
            ++i;
            continue;
        }
        const auto *first = static_cast<const ResourceNode *>(node_as(slots[i], NODE_RESOURCE));
        if (resource_node_kind(first) == RES_KIND_PNG_ALPHA) {
            swap(i, i + 1);
        }
        // Both entries of the pair are done. Keys 5, 5, 7 are handled as one pair, and the loop
        // then ends at the 7.
        i += 2;
    }
}

}  // namespace rt
