/* ItemNode (7): one interactive or animated thing on a layer.
 *
 *  - Its parts are StateNodes, one per slot; each slot also holds the part's
 *    PartSpec blob (part_spec.h), owned by the item, with its length. The
 *    three part arrays always have part_count entries; at most 255 parts,
 *    and a spec of at most 255 bytes.
 *  - state is the item's current state; pending_state is the state chosen
 *    by rule processing during an event pass, which the player commits into
 *    state when the pass is over. Both are read sign-extended from 16 bits,
 *    so states 0x8000 to 0xFFFF read back negative.
 *  - rules map events of the content queue to state or cell changes: an
 *    event pattern and an action word each.
 *
 * Failures on an existing item leave it unchanged and are recorded in its
 * sticky error bits; getters answer 0 or null and record STATUS_INDEX for an
 * index at or beyond the count or STATUS_MISSING for a missing array. */
#ifndef RT_ENGINE_ITEM_NODE_H
#define RT_ENGINE_ITEM_NODE_H

#include "engine/node.h"

RT_BEGIN_DECLS

/* Largest part count and largest part spec. */
#define ITEM_PART_MAX 255u
#define ITEM_SPEC_MAX 255u

typedef struct ItemRule {
    uint32_t pattern; /* EventId pattern */
    uint32_t action;  /* a state or cell action, by the pattern's class bit 0x02000000 */
} ItemRule;

typedef struct ItemNode {
    NodeHeader header;
    uint16_t state;
    uint16_t pending_state;
    uint8_t part_count;
    NodeHeader **parts;    /* part_count slots, StateNodes */
    uint8_t *spec_lengths; /* part_count lengths, 0 for no spec */
    uint8_t **specs;       /* part_count owned blobs, null for none */
    uint16_t rule_count;
    ItemRule *rules;
} ItemNode;

RT_API ItemNode *item_node_create(ItemNode *node, Allocator *allocator);
RT_API void item_node_clear(ItemNode *node);
RT_API void item_node_free_self(ItemNode *node);
/* Releases the parts, frees the three part arrays, every spec blob and the
 * rule array, then the self block. */
RT_API void item_node_destroy(ItemNode *node);

/* Resizes the three part arrays together. Shrinking releases the dropped
 * parts, frees their specs and keeps the arrays. Growth allocates all three
 * anew (STATUS_RANGE above 255, STATUS_MISSING without an allocator,
 * STATUS_NO_MEMORY with the item unchanged), keeping the counted slots and
 * emptying the new ones. A null node answers STATUS_NULL_NODE. */
RT_API rt_status item_node_set_part_count(ItemNode *node, uint32_t count);
RT_API uint32_t item_node_part_count(const ItemNode *node);
/* The standard store and get on the parts array. */
RT_API rt_status item_node_set_part(ItemNode *node, uint32_t index, NodeHeader *part);
RT_API NodeHeader *item_node_part(ItemNode *node, uint32_t index);

/* Sets state and pending state; a value outside 0..0xFFFF is recorded and
 * answered with STATUS_RANGE. */
RT_API rt_status item_node_set_state(ItemNode *node, int32_t value);
/* The state sign-extended from 16 bits; 0 for null. */
RT_API int32_t item_node_state(const ItemNode *node);

/* Copies length bytes into part slot index. A length of 0 or null bytes
 * frees the slot's blob. A blob no longer than the slot's reuses its buffer;
 * a longer one needs a new buffer of exactly length bytes, at most 255
 * (STATUS_RANGE). Failures leave the slot unchanged. */
RT_API rt_status item_node_set_spec(ItemNode *node, uint32_t index, uint32_t length, const uint8_t *bytes);
/* The slot's spec length and blob; 0 or null on failure. */
RT_API uint32_t item_node_spec_size(ItemNode *node, uint32_t index);
RT_API const uint8_t *item_node_spec(ItemNode *node, uint32_t index);

/* Resizes the rule array: shrinking keeps the array; growth (at most
 * 0xFFFF) allocates anew, keeps the counted rules and zeroes the new ones. */
RT_API rt_status item_node_set_rule_count(ItemNode *node, uint32_t count);
RT_API uint32_t item_node_rule_count(const ItemNode *node);
/* Stores rule index. A null node answers 0. */
RT_API rt_status item_node_set_rule(ItemNode *node, uint32_t index, uint32_t pattern, uint32_t action);
/* The rule's words; 0 on failure. */
RT_API uint32_t item_node_rule_pattern(ItemNode *node, uint32_t index);
RT_API uint32_t item_node_rule_action(ItemNode *node, uint32_t index);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<ItemNode> {
    static constexpr int value = NODE_ITEM;
};
#endif

#endif
