/*
 * Answers page-based queries on the tables of loaded content. A page argument is first resolved,
 * to a 1-based key for item and element searches or to a 0-based index for name queries, and then
 * the table is searched. Item and element collections share one template that counts, allocates,
 * fills and filters, and the data-item counters are built on top of it. The tables are only read
 * here; the one thing a caller has to give back is a collected array, through engine_free.
 */
#include "engine/engine_tables.h"

#include "engine/engine_internal.h"
#include "engine/engine_queries.h"
#include "engine/engine_services.h"
#include "loading/name_table.h"

namespace rt {

// Gives a 0-based index, so page 3 becomes 2. Page 0 is refused because a name query needs one
// definite page. On failure *index is not written.
rt_status engine_page_index(EngineHandle handle, int32_t page, uint32_t *index) {
    if (page == -1) {
        const int32_t current = engine_current_page(handle);
        // The sign is tested before the cast, since a negative value would turn into a huge page
        // number.
        if (current < 0) {
            return STATUS_RANGE;
        }
        *index = static_cast<uint32_t>(current);
        return STATUS_OK;
    }
    if (page < 1) {
        return STATUS_RANGE;
    }
    *index = static_cast<uint32_t>(page) - 1;
    return STATUS_OK;
}

// Gives the 1-based group key: with current index 2, page -1 becomes 3, and an explicit 3 stays 3.
// Unlike in engine_page_index, 0 passes through and selects every page.
rt_status engine_page_key(EngineHandle handle, int32_t page, uint32_t *key) {
    if (page == -1) {
        const int32_t current = engine_current_page(handle);
        if (current < 0) {
            return STATUS_RANGE;
        }
        *key = static_cast<uint32_t>(current) + 1;
        return STATUS_OK;
    }
    if (page < 0) {
        return STATUS_RANGE;
    }
    *key = static_cast<uint32_t>(page);
    return STATUS_OK;
}

}  // namespace rt

namespace {

using rt::engine_of;

constexpr uint32_t kAllIds = 0xFFFFFFFFu;

// Selector numbers are not table numbers: 3 falls to the default and yields table_1. The instance
// is dereferenced unchecked, so callers test it for null first.
TableNode *item_table(EngineInstance *instance, int32_t selector) {
    switch (selector) {
        case 1:
            return instance->table_3;
        case 2:
            return instance->table_4;
        default:
            return instance->table_1;
    }
}

// Count, allocate, collect and filter: the one search behind the item and
// element collections. Nodes of type T are counted and collected by id
// mask, then kept in order while keep (node) holds.
template <class T, class Keep>
T **collect(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask, Keep keep, uint32_t *count,
            rt_status *status) {
    static_assert(sizeof(T *) == sizeof(NodeHeader *), "the array is collected as headers and kept as nodes");
    // Without a status pointer no failure could be reported, so this comes before anything is
    // written, *count included.
    if (status == nullptr) {
        return nullptr;
    }
    // Cleared ahead of the other checks, so that each later failure leaves 0; the real number is
    // stored only on success.
    if (count != nullptr) {
        *count = 0;
    }
    EngineInstance *instance = engine_of(handle);
    uint32_t key = 0;
    if (count == nullptr || instance == nullptr || table == nullptr) {
        *status = STATUS_BAD_ARGUMENT;
        return nullptr;
    }
    if ((*status = rt::engine_page_key(handle, page, &key)) != STATUS_OK) {
        return nullptr;
    }
    const int type = NodeTypeOf<T>::value;
    // Counts by type and id mask alone. The keep test may still reject nodes, so this is an upper
    // bound for the array size.
    const uint32_t found = table_node_count_nodes(table, key, type, id_mask);
    if (found == 0) {
        *status = STATUS_NOT_FOUND;
        return nullptr;
    }
    void *block = rt::heap_alloc_array(instance->allocator, found, sizeof(T *));
    if (block == nullptr) {
        *status = STATUS_NO_MEMORY;
        return nullptr;
    }
    // Two views of the same block: it is filled as headers and compacted in place as typed
    // pointers, which saves a second allocation.
    NodeHeader **headers = static_cast<NodeHeader **>(block);
    T **nodes = static_cast<T **>(block);
    uint32_t kept = 0;
    // A different number means the slots may not all be filled, so none of them is read.
    if (table_node_collect_nodes(table, key, type, id_mask, found, headers) != found) {
        *status = STATUS_MISSING;
    } else {
        // Each slot is read before it, or a later one, is rewritten.
        for (uint32_t i = 0; i < found; ++i) {
            T *node = rt::node_cast<T>(headers[i]);
            if (node != nullptr && keep(*node)) {
                // With four nodes found and the second and fourth kept, slots 0 and 1 hold them
                // and kept is 2. Slots 2 and 3 keep stale pointers, so callers must stop at
                // *count.
                nodes[kept++] = node;
            }
        }
        *status = kept != 0 ? STATUS_OK : STATUS_NOT_FOUND;
    }
    // Reached with the block still owned here, also when the filter rejected every node; it is
    // freed so that a caller never has to clean up after a failure.
    if (*status != STATUS_OK) {
        rt::heap_free(instance->allocator, block);
        return nullptr;
    }
    *count = kept;
    return nodes;
}

// The data items of table 3 that the counting operations look at; the
// caller frees the array.
ResourceNode **data_items(EngineHandle handle, int32_t page, uint32_t id, uint32_t *count) {
    rt_status status = STATUS_OK;
    // Selector 1 means table 3. The status is dropped, so a failure looks like an empty result: a
    // null array and a count of 0.
    return engine_collect_items(handle, page, kAllIds, id, ENGINE_DATA_KIND, 1, count, &status);
}

// The name table and the page index a name query addresses; null for no
// page or no table.
TableNode *page_names(EngineHandle handle, int32_t page, uint32_t *index) {
    // Callers must test the answer before using *index, which stays unwritten when the page cannot
    // be resolved.
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || rt::engine_page_index(handle, page, index) != STATUS_OK) {
        return nullptr;
    }
    return instance->table_4;
}

}  // namespace

NodeHeader *engine_get_table(EngineHandle handle, int32_t selector) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return nullptr;
    }
    TableNode *const tables[] = {instance->table_1, instance->table_2, instance->table_3, instance->table_4,
                                 instance->table_5, instance->table_6, instance->table_7, instance->table_8,
                                 instance->table_9, instance->table_10};
    // Handled apart from the array because the root hangs off the player, not off the instance.
    if (selector == 0) {
        PlayerRec *player = instance->player_ref;
        return player != nullptr && player->root != nullptr ? &player->root->header : nullptr;
    }
    // The upper limit follows the array's length: selector 10 reads tables[9], and 11 answers
    // null.
    if (selector < 1 || static_cast<uint32_t>(selector) > sizeof tables / sizeof tables[0]) {
        return nullptr;
    }
    TableNode *table = tables[selector - 1];
    return table != nullptr ? &table->header : nullptr;
}

TableNode *engine_widget_table(EngineHandle handle) {
    return rt::node_cast<TableNode>(engine_get_table(handle, 3));
}

TableNode *engine_name_table(EngineHandle handle) {
    return rt::node_cast<TableNode>(engine_get_table(handle, 4));
}

ResourceNode **engine_collect_items(EngineHandle handle, int32_t page, uint32_t id_mask, uint32_t id,
                                    uint32_t kind_mask, int32_t selector, uint32_t *count, rt_status *status) {
    EngineInstance *instance = engine_of(handle);
    // A null instance leaves the table null, which collect then reports as STATUS_BAD_ARGUMENT.
    TableNode *table = instance != nullptr ? item_table(instance, selector) : nullptr;
    auto keep = [&](const ResourceNode &node) {
        // Kinds match on any shared bit, so 0x2001 passes a mask of 0x2000, while a mask of 0
        // keeps nothing.
        return (node.header.kind & kind_mask) != 0 && (id == 0 || node.header.id == id);
    };
    return collect<ResourceNode>(handle, table, page, id_mask, keep, count, status);
}

rt_status engine_find_item(EngineHandle handle, int32_t page, uint32_t id, uint32_t kind_mask, int32_t selector,
                           ResourceNode **out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    EngineInstance *instance = engine_of(handle);
    TableNode *table = instance != nullptr ? item_table(instance, selector) : nullptr;
    if (table == nullptr || out == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t key = 0;
    const rt_status status = rt::engine_page_key(handle, page, &key);
    if (status != STATUS_OK) {
        return status;
    }
    ResourceNode *node = rt::node_cast<ResourceNode>(table_node_find_resource(table, key, id));
    // The kind is checked after the lookup by id, not as part of it. If the first node with id 5
    // has another kind, the search fails, although engine_collect_items would go on to a later
    // match.
    if (node == nullptr || (node->header.kind & kind_mask) == 0) {
        return STATUS_NOT_FOUND;
    }
    *out = node;
    return STATUS_OK;
}

uint8_t *engine_get_data_in(EngineHandle handle, int32_t page, uint32_t id, uint32_t *length, int32_t selector) {
    ResourceNode *node = nullptr;
    const bool found = engine_find_item(handle, page, id, ENGINE_DATA_KIND, selector, &node) == STATUS_OK;
    // Written on a miss as well, so a caller's old length cannot be paired with the null answer.
    if (length != nullptr) {
        *length = found ? resource_node_raw_size(node) : 0;
    }
    return found ? resource_node_raw_data(node) : nullptr;
}

uint8_t *engine_get_data(EngineHandle handle, int32_t page, uint32_t id, uint32_t *length) {
    // Selector 0 reads table 1, whereas the counting operations look at table 3. For the bytes of
    // an item they counted, use engine_get_data_in with selector 1.
    return engine_get_data_in(handle, page, id, length, 0);
}

uint32_t engine_count_data_items_at(EngineHandle handle, int32_t page, uint32_t id) {
    uint32_t count = 0;
    // The array is built only for its count, which is stored before the array is freed.
    engine_free(handle, data_items(handle, page, id, &count));
    return count;
}

uint32_t engine_count_data_items(EngineHandle handle, int32_t page, uint32_t id) {
    return engine_count_data_items_at(handle, page, id);
}

uint32_t engine_data_item_id(EngineHandle handle, int32_t page, uint32_t id, uint32_t n) {
    uint32_t count = 0;
    ResourceNode **items = data_items(handle, page, id, &count);
    // The id must be read before the array goes. A failed collection gives count 0, so the null
    // array is never indexed. Each call repeats the whole collection, which makes a loop over n
    // quadratic.
    const uint32_t found = n < count ? items[n]->header.id : 0;
    engine_free(handle, items);
    return found;
}

uint32_t engine_data_reserved(EngineHandle, rt_word, rt_word, rt_word) {
    return 0;
}

const char *engine_page_name(EngineHandle handle, int32_t page, uint32_t *length) {
    if (length == nullptr) {
        return nullptr;
    }
    *length = 0;
    uint32_t index = 0;
    TableNode *names = page_names(handle, page, &index);
    uint32_t n = 0;
    const uint8_t *name = names != nullptr ? names_page_name(names, index, &n) : nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    *length = n;
    return reinterpret_cast<const char *>(name);
}

int32_t engine_find_page(EngineHandle handle, uint32_t length, const char *name) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || length == 0 || name == nullptr || instance->table_4 == nullptr) {
        return -1;
    }
    uint32_t index = 0;
    // An index above INT32_MAX would turn negative in the cast and could be taken for the -1 of a
    // failed search. The result is 0-based, so add 1 before passing it as a page argument: index 2
    // is page 3.
    if (names_page_index(instance->table_4, reinterpret_cast<const uint8_t *>(name), length, &index) != STATUS_OK ||
        index > static_cast<uint32_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(index);
}

uint32_t engine_find_name_id(EngineHandle handle, int32_t page, rt_word, uint32_t length, const char *name) {
    uint32_t index = 0;
    TableNode *names = page_names(handle, page, &index);
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    // The table is tested first, since without one index may be unresolved; the count test guards
    // the read of ids[0].
    if (names == nullptr ||
        names_find(names, index, reinterpret_cast<const uint8_t *>(name), length, &count, &ids) != STATUS_OK ||
        count == 0) {
        return 0;
    }
    return ids[0];
}

const char *engine_key_name(EngineHandle handle, int32_t page, rt_word, uint32_t key, uint32_t *length) {
    uint32_t index = 0;
    TableNode *names = page_names(handle, page, &index);
    const uint8_t *text = nullptr;
    uint32_t n = 0;
    // On failure *length keeps its old value, unlike in engine_page_name, so test the answer
    // first.
    if (names == nullptr || names_key_string(names, index, key, &text, &n) != STATUS_OK) {
        return nullptr;
    }
    if (length != nullptr) {
        *length = n;
    }
    return reinterpret_cast<const char *>(text);
}

uint32_t engine_name_reserved(EngineHandle, rt_word, rt_word, rt_word) {
    return 0;
}

ElementNode **engine_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                      uint32_t element_id, uint32_t element_kind, uint32_t *count, rt_status *status) {
    auto keep = [&](const ElementNode &node) {
        // Kinds are compared for equality here, not by shared bits as for items: 0x2001 does not
        // match 0x2000. A zero kind or id switches its test off.
        return (element_kind == 0 || node.header.kind == element_kind) &&
               (element_id == 0 || node.header.id == element_id);
    };
    return collect<ElementNode>(handle, table, page, id_mask, keep, count, status);
}
