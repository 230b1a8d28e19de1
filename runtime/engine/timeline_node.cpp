// TimelineNode: keys held in three parallel arrays (objects, time and event
// pairs, flag bytes) that always grow together.

#include "engine/timeline_node.h"

#include "engine/heap.h"
#include "engine/node_internal.h"

TimelineNode *timeline_node_create(TimelineNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void timeline_node_clear(TimelineNode *node) {
    rt::typed_node_clear(node);
}

void timeline_node_free_self(TimelineNode *node) {
    rt::typed_node_free_self(node);
}

void timeline_node_destroy(TimelineNode *node) {
    if (node == nullptr) {
        return;
    }
    rt::child_list_destroy(&node->header, &node->keys);
    rt::heap_free(node->header.allocator, node->key_times);
    rt::heap_free(node->header.allocator, node->key_flags);
    node->key_times = nullptr;
    node->key_flags = nullptr;
    rt::node_free_self(&node->header);
}

rt_status timeline_node_set_key_count(TimelineNode *node, uint32_t count) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    const uint32_t old_count = node->keys.count;
    if (count <= old_count) {
        // Equal: nothing to do. Smaller: the dropped objects are released
        // and all three arrays stay as they are.
        return rt::child_list_set_count(&node->header, &node->keys, count);
    }
    // An array missing beside a non-zero count has nothing to carry over.
    rt_status status = rt::node_grow_arrays(&node->header, TIMELINE_KEY_MAX, old_count, count, &node->keys.slots,
                                            &node->key_times, &node->key_flags);
    if (status == STATUS_OK) {
        node->keys.count = static_cast<uint16_t>(count);
    }
    return status;
}

uint16_t timeline_node_key_count(const TimelineNode *node) {
    return rt::node_list_count(node, &TimelineNode::keys);
}

void timeline_node_set_id(TimelineNode *node, uint32_t id) {
    if (node != nullptr) {
        node->header.id = id;
    }
}

uint32_t timeline_node_id(const TimelineNode *node) {
    return node != nullptr ? node->header.id : 0;
}

rt_status timeline_node_set_key_object(TimelineNode *node, uint32_t key, NodeHeader *object) {
    return rt::node_list_set(node, key, object, &TimelineNode::keys);
}

NodeHeader *timeline_node_key_object(TimelineNode *node, uint32_t key) {
    return rt::node_list_get(node, key, &TimelineNode::keys);
}

namespace {

// The key's entry in one of the value arrays, or null with STATUS_INDEX or
// STATUS_MISSING recorded in the node and in *status.
template <class T>
T *key_entry(TimelineNode *node, T *TimelineNode::*array, uint32_t key, rt_status *status) {
    T *entries = node->*array;
    *status = STATUS_OK;
    if (key >= node->keys.count) {
        *status = rt::node_fail(&node->header, STATUS_INDEX);
        return nullptr;
    }
    if (entries == nullptr) {
        *status = rt::node_fail(&node->header, STATUS_MISSING);
        return nullptr;
    }
    return &entries[key];
}

// The fields of a key, each found by its locate: the time, the event and
// the flag byte.
template <uint32_t TimelineKeyTime::*Word>
struct KeyWord {
    static uint32_t *locate(TimelineNode *node, uint32_t key, rt_status *status) {
        TimelineKeyTime *entry = key_entry(node, &TimelineNode::key_times, key, status);
        return entry != nullptr ? &(entry->*Word) : nullptr;
    }
};
using KeyTime = KeyWord<&TimelineKeyTime::time>;
using KeyEvent = KeyWord<&TimelineKeyTime::event>;
struct KeyFlags {
    static uint8_t *locate(TimelineNode *node, uint32_t key, rt_status *status) {
        return key_entry(node, &TimelineNode::key_flags, key, status);
    }
};

// The setter and getter every key field shares.
template <class Field, class T>
rt_status store_key(TimelineNode *node, uint32_t key, T value) {
    if (node == nullptr) {
        return STATUS_NULL_NODE;
    }
    rt_status status;
    if (T *entry = Field::locate(node, key, &status)) {
        *entry = value;
    }
    return status;
}

template <class Field, class T>
T read_key(TimelineNode *node, uint32_t key) {
    if (node == nullptr) {
        return 0;
    }
    rt_status status;
    const T *entry = Field::locate(node, key, &status);
    return entry != nullptr ? *entry : 0;
}

}  // namespace

rt_status timeline_node_set_key_time(TimelineNode *node, uint32_t key, uint32_t time) {
    return store_key<KeyTime, uint32_t>(node, key, time);
}

uint32_t timeline_node_key_time(TimelineNode *node, uint32_t key) {
    return read_key<KeyTime, uint32_t>(node, key);
}

rt_status timeline_node_set_key_event(TimelineNode *node, uint32_t key, EventId event) {
    return store_key<KeyEvent, uint32_t>(node, key, event);
}

EventId timeline_node_key_event(TimelineNode *node, uint32_t key) {
    return read_key<KeyEvent, uint32_t>(node, key);
}

rt_status timeline_node_set_key_flags(TimelineNode *node, uint32_t key, uint32_t flags) {
    return store_key<KeyFlags, uint8_t>(node, key, static_cast<uint8_t>(flags));
}

int timeline_node_key_flags(TimelineNode *node, uint32_t key) {
    return static_cast<int8_t>(read_key<KeyFlags, uint8_t>(node, key));
}
