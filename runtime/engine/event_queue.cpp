// The four event queues of a LayerNode and their growth rules.
//
// The length and capacity fields are 16 bits wide, so a queue never holds
// more than EVENT_QUEUE_MAX events; a growth that would pass the limit is
// capped at it. Every array a queue allocates is zeroed beyond the events
// copied into it, and a clear zeroes the array it keeps, so no length the
// queue can be given reaches memory that was never written or events that
// were cleared. Lengths are summed in 64 bits before they are checked.

#include "engine/heap.h"
#include "engine/layer_node.h"
#include "engine/memory.h"
#include "engine/node_internal.h"

namespace {

// Entries of the first array a queue gets, the growth step after that, and
// the sizes between which a clear swaps a large array for a small one.
constexpr uint32_t kFirstCapacity = 16;
constexpr uint32_t kGrowthStep = 8;
constexpr uint32_t kClearKeepsUpTo = 128;
constexpr uint32_t kClearShrinksTo = 64;

// What a queue holds as operations see it: a queue without array is empty
// with no room, and a length is never taken beyond the capacity.
struct QueueState {
    uint32_t length;
    uint32_t capacity;
    EventId *array;
};

QueueState queue_state(const LayerNode *node, uint32_t q) {
    if (node->queue[q] == nullptr) {
        return QueueState{0, 0, nullptr};
    }
    const uint32_t capacity = node->queue_capacity[q];
    const uint32_t length = node->queue_length[q] < capacity ? node->queue_length[q] : capacity;
    return QueueState{length, capacity, node->queue[q]};
}

// Checks the queue number; q above 3 is recorded as STATUS_RANGE.
bool queue_number_ok(LayerNode *node, uint32_t q) {
    if (q < EVENT_QUEUE_COUNT) {
        return true;
    }
    rt::node_fail(&node->header, STATUS_RANGE);
    return false;
}

// What an operation on queue q answers before it starts: 0 to go on,
// STATUS_BAD_ARGUMENT for a null layer, STATUS_RANGE (recorded) for q > 3.
rt_status check_queue(LayerNode *node, uint32_t q) {
    if (node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return queue_number_ok(node, q) ? STATUS_OK : STATUS_RANGE;
}

// A new array of capacity entries holding the first kept events of from
// (null when kept is 0) followed by zeros; null when allocation fails.
EventId *new_queue_array(LayerNode *node, const EventId *from, uint32_t kept, uint32_t capacity) {
    return rt::heap_grown_copy(node->header.allocator, from, kept, capacity);
}

// Frees the queue's old array and installs the new one.
void install_queue(LayerNode *node, uint32_t q, EventId *array, uint32_t length, uint32_t capacity) {
    rt::heap_free(node->header.allocator, node->queue[q]);
    node->queue[q] = array;
    node->queue_length[q] = static_cast<uint16_t>(length);
    node->queue_capacity[q] = static_cast<uint16_t>(capacity);
}

}  // namespace

rt_status layer_node_queue_push(LayerNode *node, EventId id) {
    if (node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint32_t q = event_queue_of(id);
    const QueueState queue = queue_state(node, q);
    if (queue.length < queue.capacity) {
        queue.array[queue.length] = id;
        node->queue_length[q] = static_cast<uint16_t>(queue.length + 1);
        return STATUS_OK;
    }
    if (queue.length >= EVENT_QUEUE_MAX) {
        return rt::node_fail(&node->header, STATUS_RANGE);
    }
    uint32_t capacity = queue.length == 0 ? kFirstCapacity : queue.length + kGrowthStep;
    if (capacity > EVENT_QUEUE_MAX) {
        capacity = EVENT_QUEUE_MAX;
    }
    EventId *array = new_queue_array(node, queue.array, queue.length, capacity);
    if (array == nullptr) {
        return rt::node_fail(&node->header, STATUS_NO_MEMORY);
    }
    array[queue.length] = id;
    install_queue(node, q, array, queue.length + 1, capacity);
    return STATUS_OK;
}

rt_status layer_node_queue_drop_last(LayerNode *node, uint32_t q) {
    if (rt_status status = check_queue(node, q)) {
        return status;
    }
    if (node->queue_length[q] == 0) {
        return STATUS_NOT_FOUND;
    }
    if (node->queue[q] == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    --node->queue_length[q];
    return STATUS_OK;
}

rt_status layer_node_set_queue_length(LayerNode *node, uint32_t q, uint32_t n) {
    if (rt_status status = check_queue(node, q)) {
        return status;
    }
    const QueueState queue = queue_state(node, q);
    if (n <= queue.capacity) {
        node->queue_length[q] = static_cast<uint16_t>(n);
        return STATUS_OK;
    }
    if (n > EVENT_QUEUE_MAX) {
        return rt::node_fail(&node->header, STATUS_RANGE);
    }
    if (!rt::heap_usable(node->header.allocator)) {
        return rt::node_fail(&node->header, STATUS_MISSING);
    }
    EventId *array = new_queue_array(node, queue.array, queue.length, n);
    if (array == nullptr) {
        return rt::node_fail(&node->header, STATUS_NO_MEMORY);
    }
    install_queue(node, q, array, n, n);
    return STATUS_OK;
}

rt_status layer_node_queue_append(LayerNode *node, uint32_t q, uint32_t n, const EventId *ids) {
    if (rt_status status = check_queue(node, q)) {
        return status;
    }
    if (n == 0) {
        return STATUS_OK;
    }
    if (ids == nullptr) {
        return rt::node_fail(&node->header, STATUS_BAD_ARGUMENT);
    }
    const QueueState queue = queue_state(node, q);
    const uint64_t total = static_cast<uint64_t>(queue.length) + n;
    if (total <= queue.capacity) {
        for (uint32_t i = 0; i < n; ++i) {
            queue.array[queue.length + i] = ids[i];
        }
        node->queue_length[q] = static_cast<uint16_t>(total);
        return STATUS_OK;
    }
    if (total > EVENT_QUEUE_MAX) {
        return rt::node_fail(&node->header, STATUS_RANGE);
    }
    const uint32_t length = static_cast<uint32_t>(total);
    EventId *array = new_queue_array(node, queue.array, queue.length, length);
    if (array == nullptr) {
        return rt::node_fail(&node->header, STATUS_NO_MEMORY);
    }
    for (uint32_t i = 0; i < n; ++i) {
        array[queue.length + i] = ids[i];
    }
    install_queue(node, q, array, length, length);
    return STATUS_OK;
}

rt_status layer_node_queue_clear(LayerNode *node, uint32_t q) {
    if (rt_status status = check_queue(node, q)) {
        return status;
    }
    // A burst of events should not pin a large buffer for the rest of play.
    // The old array goes first so the small one is not taken on top of it;
    // a queue left without array regrows on its next push.
    if (node->queue[q] != nullptr && node->queue_capacity[q] > kClearKeepsUpTo &&
        rt::heap_usable(node->header.allocator)) {
        install_queue(node, q, nullptr, 0, 0);
        EventId *array = new_queue_array(node, nullptr, 0, kClearShrinksTo);
        if (array != nullptr) {
            install_queue(node, q, array, 0, kClearShrinksTo);
        }
    }
    // The events go with the length: a length raised again within the
    // capacity must find empty events, as a grown array holds.
    if (node->queue[q] != nullptr) {
        mem_fill(node->queue[q], 0, sizeof(EventId) * node->queue_capacity[q]);
    }
    node->queue_length[q] = 0;
    return STATUS_OK;
}

uint16_t layer_node_queue_length(LayerNode *node, uint32_t q) {
    if (node == nullptr || !queue_number_ok(node, q)) {
        return 0;
    }
    return static_cast<uint16_t>(queue_state(node, q).length);
}

EventId *layer_node_queue(LayerNode *node, uint32_t q) {
    if (node == nullptr || !queue_number_ok(node, q)) {
        return nullptr;
    }
    return node->queue[q];
}
