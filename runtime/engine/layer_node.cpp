// LayerNode life cycle, its items and its event rules. The event queues are
// in event_queue.cpp.

#include "engine/layer_node.h"

#include "engine/heap.h"
#include "engine/node_internal.h"

LayerNode *layer_node_create(LayerNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void layer_node_clear(LayerNode *node) {
    rt::typed_node_clear(node);
}

void layer_node_free_self(LayerNode *node) {
    rt::typed_node_free_self(node);
}

void layer_node_destroy(LayerNode *node) {
    if (node == nullptr) {
        return;
    }
    Allocator *allocator = node->header.allocator;
    // The items go first, while the layer's rules and queues are still in place for whatever their
    // release sets off.
    rt::child_list_destroy(&node->header, &node->items);
    rt::heap_free(allocator, node->rules);
    node->rules = nullptr;
    node->rule_count = 0;
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        rt::heap_free(allocator, node->queue[q]);
        // Pointer, length and capacity are reset together, so no queue claims entries or room in a
        // freed block.
        node->queue[q] = nullptr;
        node->queue_length[q] = 0;
        node->queue_capacity[q] = 0;
    }
    // Must stay last, as the steps above read and write the layer itself.
    rt::node_free_self(&node->header);
}

// Layers answer a null layer with STATUS_BAD_ARGUMENT, and their children
// are the items.
rt_status layer_node_set_child_count(LayerNode *node, uint32_t count) {
    // The member pointer tells the shared list helper which child list of the node to work on, and
    // the last argument is its answer for a null node.
    return rt::node_list_set_count(node, count, &LayerNode::items, STATUS_BAD_ARGUMENT);
}

uint16_t layer_node_child_count(const LayerNode *node) {
    return rt::node_list_count(node, &LayerNode::items);
}

rt_status layer_node_set_child(LayerNode *node, uint32_t index, NodeHeader *item) {
    return rt::node_list_set(node, index, item, &LayerNode::items, STATUS_BAD_ARGUMENT);
}

NodeHeader *layer_node_child(LayerNode *node, uint32_t index) {
    return rt::node_list_get(node, index, &LayerNode::items);
}

rt_status layer_node_set_rule_count(LayerNode *node, uint32_t count) {
    if (node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint32_t old_count = node->rule_count;
    if (count == old_count) {
        return STATUS_OK;
    }
    if (count < old_count) {
        // The array is kept and only the count drops; rule_at checks against the count, so the
        // rules beyond it are out of reach at once.
        node->rule_count = static_cast<uint16_t>(count);
        return STATUS_OK;
    }
    rt_status status = rt::node_grow_arrays(&node->header, LAYER_RULE_MAX, old_count, count, &node->rules);
    // On failure the old count still matches the old array, so the existing rules stay readable.
    if (status == STATUS_OK) {
        node->rule_count = static_cast<uint16_t>(count);
    }
    return status;
}

uint16_t layer_node_rule_count(const LayerNode *node) {
    return node != nullptr ? node->rule_count : 0;
}

namespace {

// The rule in slot index, or null with STATUS_INDEX or STATUS_MISSING
// recorded.
EventRule *rule_at(LayerNode *node, uint32_t index, rt_status *status) {
    // The index is tested before the array, so a layer without rules reports STATUS_INDEX and not
    // STATUS_MISSING. The caller must have ruled out a null node.
    if (index >= node->rule_count) {
        *status = rt::node_fail(&node->header, STATUS_INDEX);
        return nullptr;
    }
    if (node->rules == nullptr) {
        *status = rt::node_fail(&node->header, STATUS_MISSING);
        return nullptr;
    }
    *status = STATUS_OK;
    // Points into the layer's array, so it must not be kept across a growth of the rule count,
    // which replaces that array.
    return &node->rules[index];
}

// One word of a rule, 0 on failure.
template <EventId EventRule::*Word>
EventId rule_word(LayerNode *node, uint32_t index) {
    if (node == nullptr) {
        return 0;
    }
    // The status is dropped here because rule_at has already recorded any failure in the layer.
    rt_status status;
    const EventRule *rule = rule_at(node, index, &status);
    return rule != nullptr ? rule->*Word : 0;
}

}  // namespace

rt_status layer_node_set_rule(LayerNode *node, uint32_t index, EventId pattern, uint32_t action, EventId follow_up) {
    if (node == nullptr) {
        // A null layer counts as success here, unlike in layer_node_set_rule_count, which answers
        // STATUS_BAD_ARGUMENT.
        return STATUS_OK;
    }
    rt_status status;
    EventRule *rule = rule_at(node, index, &status);
    // All three words are replaced at once; on failure nothing is written and the status from
    // rule_at is passed on.
    if (rule != nullptr) {
        *rule = EventRule{pattern, action, follow_up};
    }
    return status;
}

EventId layer_node_rule_pattern(LayerNode *node, uint32_t index) {
    return rule_word<&EventRule::pattern>(node, index);
}

uint32_t layer_node_rule_action(LayerNode *node, uint32_t index) {
    return rule_word<&EventRule::action>(node, index);
}

EventId layer_node_rule_next(LayerNode *node, uint32_t index) {
    return rule_word<&EventRule::follow_up>(node, index);
}
