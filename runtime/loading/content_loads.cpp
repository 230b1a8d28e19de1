/*
 * Parses a package into an object table and hands out its nodes without keeping a content set. The
 * loads that give out single nodes collect the parse in a Loaded, take the last slot's node, and
 * then release everything else. The data loads pass the object table itself to the caller.
 * Grouping tables has to happen while the parse still holds its references, so it comes before
 * that release. The fetched forms check their arguments and then answer the stub's status.
 */
#include "loading/content_loads.h"

#include "engine/heap.h"
#include "loading/content_stream.h"
#include "loading/entry_read.h"

namespace {

// A parse's outputs, released when the load has taken what it hands out.
struct Loaded {
    Allocator *allocator;
    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;

    // May be null even when count is above 0, because a slot can be empty. With count 3 it reads
    // objects[2].
    NodeHeader *last() const { return count > 0 ? objects[count - 1] : nullptr; }
    // Releases every slot but the last, whose reference goes to the caller,
    // and frees the table.
    void release_all_but_last() {
        // The emptied slot keeps its node out of the release below, so the reference the parse
        // held becomes the caller's. Read last() before calling this: afterwards the count is 0
        // and it answers null.
        if (count > 0) {
            objects[count - 1] = nullptr;
        }
        content_table_release(allocator, objects, count);
        objects = nullptr;
        count = 0;
    }
};

// Fills objects, count and version of loaded through their addresses. The 0 before them is the
// unverified argument, which keeps the CRC check on.
rt_status parse_buffer(Loaded &loaded, const void *bytes, uint32_t length, uint32_t kind_mask, uint32_t id_filter,
                       uint32_t format_filter) {
    return content_load_buffer(loaded.allocator, bytes, length, kind_mask, id_filter, format_filter, 0, &loaded.objects,
                               &loaded.count, &loaded.version);
}

// What both content_load_all forms do with their parse.
rt_status hand_out_all(Loaded &loaded, rt_status status, NodeHeader **last, TableNode **tables) {
    // A failed parse leaves *last and *tables unwritten, so they have a meaning only after an
    // answer that wrote them.
    if (status != STATUS_OK) {
        return status;
    }
    // Grouping comes before the release because the group takes its own references to the
    // TableNodes. Released first, nodes held by the table alone would be gone before they could be
    // grouped.
    if (tables != nullptr) {
        status = content_group_tables(loaded.allocator, loaded.objects, loaded.count, tables);
        if (status != STATUS_OK) {
            *tables = nullptr;
            *last = nullptr;
            // Nothing is handed out on this path, so the last slot is released along with the
            // others.
            content_table_release(loaded.allocator, loaded.objects, loaded.count);
            return status;
        }
    }
    *last = loaded.last();
    // When the last node is itself a TableNode and tables were asked for, it ends with two
    // references: the caller's and the group's.
    loaded.release_all_but_last();
    return STATUS_OK;
}

// Writes the parse straight into the caller's table and count, with no Loaded between, so no slot
// is released here. An id or kind of 0 filters nothing, which lets the three public forms share
// this.
rt_status load_data(Allocator *allocator, const void *bytes, uint32_t length, uint32_t id, uint16_t kind,
                    NodeHeader ***table, uint32_t *count) {
    if (allocator == nullptr || bytes == nullptr || table == nullptr || count == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint16_t version = 0;
    return content_load_buffer(allocator, bytes, length, LOAD_DATA_KINDS, id, kind, 0, table, count, &version);
}

// The checks every fetched load makes before it tries its source.
rt_status fetch_unsupported(Allocator *allocator, rt_word source, rt_word source2, bool outputs) {
    // Argument faults are answered before the stub is asked, so a caller sees STATUS_UNSUPPORTED
    // only for a well-formed request.
    if (allocator == nullptr || source == 0 || !outputs) {
        return STATUS_BAD_ARGUMENT;
    }
    uint8_t *bytes = nullptr;
    uint32_t length = 0;
    return content_fetch_stub(allocator, source, source2, &bytes, &length);
}

}  // namespace

rt_status content_load_all(Allocator *allocator, const void *bytes, uint32_t length, NodeHeader **last,
                           TableNode **tables) {
    if (allocator == nullptr || bytes == nullptr || last == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    Loaded loaded{allocator};
    // The parse is an argument, so it has finished before hand_out_all starts, and loaded, passed
    // by reference, is already filled by then.
    return hand_out_all(loaded, parse_buffer(loaded, bytes, length, LOAD_ALL_KINDS, 0, 0), last, tables);
}

rt_status content_load_all_from_package(Allocator *allocator, PackageReader *package, const char *entry_name,
                                        NodeHeader **last, TableNode **tables) {
    if (allocator == nullptr || package == nullptr || entry_name == nullptr || last == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    Loaded loaded{allocator};
    // The reader belongs to the caller and is not closed here, whatever the parse answers.
    rt_status status = content_parse(allocator, package, entry_name, LOAD_ALL_KINDS, 0, 0, 0, &loaded.objects,
                                     &loaded.count, &loaded.version);
    return hand_out_all(loaded, status, last, tables);
}

rt_status content_load_data(Allocator *allocator, const void *bytes, uint32_t length, NodeHeader ***table,
                            uint32_t *count) {
    return load_data(allocator, bytes, length, 0, 0, table, count);
}

rt_status content_load_data_format(Allocator *allocator, const void *bytes, uint32_t length, uint16_t kind,
                                   NodeHeader ***table, uint32_t *count) {
    return load_data(allocator, bytes, length, 0, kind, table, count);
}

rt_status content_load_data_id(Allocator *allocator, const void *bytes, uint32_t length, uint32_t id,
                               NodeHeader ***table, uint32_t *count) {
    return load_data(allocator, bytes, length, id, 0, table, count);
}

rt_status content_load_item(Allocator *allocator, const void *bytes, uint32_t length, uint32_t table_id,
                            ItemNode **item) {
    if (allocator == nullptr || bytes == nullptr || item == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    *item = nullptr;
    Loaded loaded{allocator};
    // A failed parse is answered as such: only a parse that worked tells
    // "no item" apart from "an item".
    rt_status status = parse_buffer(loaded, bytes, length, LOAD_ITEM_KINDS, 0, table_id);
    if (status != STATUS_OK) {
        return status;
    }
    NodeHeader *last = loaded.last();
    // Just the last slot is looked at. An item followed by another node, or by an empty slot, is
    // released with the rest and *item stays null.
    if (last != nullptr && last->type == NODE_ITEM) {
        *item = reinterpret_cast<ItemNode *>(last);
        loaded.release_all_but_last();
    } else {
        content_table_release(allocator, loaded.objects, loaded.count);
    }
    return STATUS_OK;
}

rt_status content_read_raw_entry(Allocator *allocator, const void *bytes, uint32_t length, const char *name,
                                 uint8_t **data, uint32_t *data_length) {
    return package_read_entry_from_buffer_verified(allocator, bytes, length, name, -1, data, data_length);
}

// Leaves both outputs unwritten, so a caller has to initialise them itself.
rt_status content_fetch_stub(Allocator *, rt_word, rt_word, uint8_t **, uint32_t *) {
    return STATUS_UNSUPPORTED;
}

// The grouping output is optional, as in content_load_all, so a null one is no argument fault.
rt_status content_load_all_fetched(Allocator *allocator, rt_word source, rt_word source2, NodeHeader **last,
                                   TableNode **) {
    return fetch_unsupported(allocator, source, source2, last != nullptr);
}

rt_status content_load_data_fetched(Allocator *allocator, rt_word source, rt_word source2, NodeHeader ***table,
                                    uint32_t *count) {
    return fetch_unsupported(allocator, source, source2, table != nullptr && count != nullptr);
}

rt_status content_load_data_format_fetched(Allocator *allocator, rt_word source, rt_word source2, uint16_t,
                                           NodeHeader ***table, uint32_t *count) {
    return fetch_unsupported(allocator, source, source2, table != nullptr && count != nullptr);
}

rt_status content_load_data_id_fetched(Allocator *allocator, rt_word source, rt_word source2, uint32_t,
                                       NodeHeader ***table, uint32_t *count) {
    return fetch_unsupported(allocator, source, source2, table != nullptr && count != nullptr);
}

rt_status content_load_item_fetched(Allocator *allocator, rt_word source, rt_word source2, uint32_t, ItemNode **item) {
    return fetch_unsupported(allocator, source, source2, item != nullptr);
}

rt_status content_group_tables(Allocator *allocator, NodeHeader **objects, uint32_t count, TableNode **table) {
    // Null objects with a count of 0 pass, so a parse that produced no table is answered as having
    // no tables.
    if (allocator == nullptr || table == nullptr || (objects == nullptr && count != 0)) {
        return STATUS_BAD_ARGUMENT;
    }
    *table = nullptr;
    uint32_t tables = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Adds 1 or 0 per slot. The total is needed up front because the group's child count is
        // set before its children.
        tables += objects[i] != nullptr && objects[i]->type == NODE_TABLE;
    }
    if (tables == 0) {
        return STATUS_OK;
    }
    // The group is held by a reference of its own while it is built, so
    // that a failure anywhere releases it exactly once.
    GroupNode *group = group_node_create(nullptr, allocator);
    if (group != nullptr) {
        node_addref(RT_NODE(group));
    }
    TableNode *wrapper = table_node_create(nullptr, allocator);
    // Both nodes are attempted before either is checked, so one status covers both and the steps
    // below fall through to a shared cleanup.
    rt_status status = group != nullptr && wrapper != nullptr ? STATUS_OK : STATUS_NO_MEMORY;
    if (status == STATUS_OK) {
        status = group_node_set_child_count(group, tables);
    }
    // i runs one above the slot index, so the unsigned count ends at 0 without wrapping. For slots
    // table A, item, table B, child 0 becomes B and child 1 becomes A. A failure ends the loop.
    for (uint32_t i = count, next = 0; status == STATUS_OK && i > 0; --i) {
        NodeHeader *node = objects[i - 1];
        if (node != nullptr && node->type == NODE_TABLE) {
            status = group_node_set_child(group, next++, node);
        }
    }
    if (status == STATUS_OK) {
        status = table_node_set_child_count(wrapper, 1);
    }
    if (status == STATUS_OK) {
        status = table_node_set_child(wrapper, 0, RT_NODE(group));
    }
    // The wrapper has had no node_addref, so this release destroys it, along with any hold it has
    // on the group.
    if (status != STATUS_OK) {
        node_release(reinterpret_cast<NodeHeader *>(wrapper));
    }
    // Runs on success and failure alike. On success the wrapper's reference keeps the group alive;
    // on failure this was the last one, and the group's references to its tables go with it.
    node_release(reinterpret_cast<NodeHeader *>(group));
    if (status != STATUS_OK) {
        return status;
    }
    *table = wrapper;
    return STATUS_OK;
}
