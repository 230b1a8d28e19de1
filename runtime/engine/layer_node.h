/* LayerNode (8): one layer of a page. It holds the ItemNodes the timeline
 * player walks, the layer's event rules, and the four event queues into
 * which everything that happens on the page is posted.
 *
 * Items follow the standard child-list rules of node.h, except that a null
 * layer answers STATUS_BAD_ARGUMENT where other types answer
 * STATUS_NULL_NODE.
 *
 * Queues. Queue q (0..3, an EventId's queue field) is the triple (length,
 * capacity, array); the array stays null until first needed, and a queue
 * without one counts as empty with no room. Events stay in posting order.
 * A push into a full queue grows it to 16 entries when empty, else to
 * length + 8; no queue ever holds more than 0xFFFF events. Every array a
 * queue allocates starts zeroed beyond the events it holds, so raising the
 * length within the capacity exposes empty events, never stale memory.
 * Failing queue operations leave the queue as it was and record their
 * status, except the two answers of layer_node_queue_drop_last. */
#ifndef RT_ENGINE_LAYER_NODE_H
#define RT_ENGINE_LAYER_NODE_H

#include "engine/event_id.h"
#include "engine/node.h"

RT_BEGIN_DECLS

/* Largest number of events one queue holds, and of rules in a layer. */
#define EVENT_QUEUE_MAX 0xFFFFu
#define LAYER_RULE_MAX 0xFFFFu

/* What a layer does with a content event (see the event processing). */
typedef struct EventRule {
    EventId pattern;   /* selects events of the queue being processed */
    uint32_t action;   /* low 16 bits: new item state + 1 (0 = keep);
                          high 16 bits: required item state + 1 (0 = any) */
    EventId follow_up; /* posted when the rule fires; 0 = none */
} EventRule;

typedef struct LayerNode {
    NodeHeader header;
    ChildList items; /* the ItemNodes; slots may be null */
    uint16_t rule_count;
    EventRule *rules;
    uint16_t queue_length[EVENT_QUEUE_COUNT];
    uint16_t queue_capacity[EVENT_QUEUE_COUNT];
    EventId *queue[EVENT_QUEUE_COUNT]; /* null until first needed */
} LayerNode;

RT_API LayerNode *layer_node_create(LayerNode *node, Allocator *allocator);
RT_API void layer_node_clear(LayerNode *node);
RT_API void layer_node_free_self(LayerNode *node);
/* Releases the items and frees the item array, the rules and the four
 * queue arrays, then the self block. */
RT_API void layer_node_destroy(LayerNode *node);

RT_API rt_status layer_node_set_child_count(LayerNode *node, uint32_t count);
RT_API uint16_t layer_node_child_count(const LayerNode *node);
RT_API rt_status layer_node_set_child(LayerNode *node, uint32_t index, NodeHeader *item);
RT_API NodeHeader *layer_node_child(LayerNode *node, uint32_t index);

/* Shrinking keeps the array and its rules; growth allocates exactly count
 * rules, keeps the old ones and zeroes the new. */
RT_API rt_status layer_node_set_rule_count(LayerNode *node, uint32_t count);
RT_API uint16_t layer_node_rule_count(const LayerNode *node);
/* A null layer answers 0 and stores nothing. */
RT_API rt_status layer_node_set_rule(LayerNode *node, uint32_t index, EventId pattern, uint32_t action,
                                     EventId follow_up);
/* The rule's words; 0 for a null layer, or with STATUS_INDEX or
 * STATUS_MISSING recorded. */
RT_API EventId layer_node_rule_pattern(LayerNode *node, uint32_t index);
RT_API uint32_t layer_node_rule_action(LayerNode *node, uint32_t index);
RT_API EventId layer_node_rule_next(LayerNode *node, uint32_t index);

/* Appends id to the queue its queue field names: 0, STATUS_RANGE when that
 * queue holds 0xFFFF events, STATUS_NO_MEMORY. */
RT_API rt_status layer_node_queue_push(LayerNode *node, EventId id);
/* Removes the newest event of queue q. An empty queue answers
 * STATUS_NOT_FOUND and a queue without array STATUS_BAD_ARGUMENT, neither
 * recorded: callers use it to undo a push that may not have happened. */
RT_API rt_status layer_node_queue_drop_last(LayerNode *node, uint32_t q);
/* Within the capacity only the length changes; beyond it the queue gets an
 * array of exactly n entries, its events followed by zeros. */
RT_API rt_status layer_node_set_queue_length(LayerNode *node, uint32_t q, uint32_t n);
/* Appends the n ids of ids after the queue's events; growth allocates
 * exactly the new length. */
RT_API rt_status layer_node_queue_append(LayerNode *node, uint32_t q, uint32_t n, const EventId *ids);
/* Empties the queue. An array of more than 128 entries is swapped for one of
 * 64; when that allocation fails the queue is left empty without array. */
RT_API rt_status layer_node_queue_clear(LayerNode *node, uint32_t q);
/* The number of events; 0 for a null layer, or for q > 3 with STATUS_RANGE
 * recorded. */
RT_API uint16_t layer_node_queue_length(LayerNode *node, uint32_t q);
/* The queue's array, events 0 .. length - 1 (event processing moves
 * unprocessed events to its front), or null (null layer, no array, or
 * q > 3 with STATUS_RANGE recorded). */
RT_API EventId *layer_node_queue(LayerNode *node, uint32_t q);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<LayerNode> {
    static constexpr int value = NODE_LAYER;
};
#endif

#endif
