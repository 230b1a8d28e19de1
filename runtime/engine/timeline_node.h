/* TimelineNode (5): a keyframe track. Each key has a drawable object
 * (normally an ElementNode, held with one reference; may be null), a time on
 * the timeline, the event posted when the key is reached (0 = none) and a
 * flag byte. Keys are held in ascending time order, times compared as
 * signed 32-bit values. The header id is the id by which state cells name
 * the timeline.
 *
 * The three key arrays grow together and follow the child-list rules of
 * node.h: STATUS_NULL_NODE for a null node, STATUS_INDEX for a key at or
 * beyond the count, STATUS_MISSING for a missing array; getters answer 0 or
 * null and record their failure. */
#ifndef RT_ENGINE_TIMELINE_NODE_H
#define RT_ENGINE_TIMELINE_NODE_H

#include "engine/event_id.h"
#include "engine/node.h"

RT_BEGIN_DECLS

/* Key flags; the timeline player gives them their meaning. */
#define KEY_STOP 0x01u       /* advancing stops at the key */
#define KEY_EXACT_ONLY 0x02u /* the key counts only when a time lands on it */
#define KEY_TWEEN 0x04u      /* drawn tweened towards the next key */
#define KEY_REPOST 0x08u     /* after the end mode, the key at the new time posts again */
/* The end mode, (flags & KEY_END_MASK), applied where advancing stops;
 * 0x00 and 0x50..0x70 mean none. Bit 7 has no meaning. */
#define KEY_END_MASK 0x70u
#define KEY_END_REWIND 0x10u
#define KEY_END_FIRST 0x20u
#define KEY_END_LOOP 0x30u
#define KEY_END_LAST 0x40u

/* Largest number of keys. */
#define TIMELINE_KEY_MAX 0xFFFFu

/* The time and event of one key, kept side by side. */
typedef struct TimelineKeyTime {
    uint32_t time;
    EventId event;
} TimelineKeyTime;

typedef struct TimelineNode {
    NodeHeader header;          /* id: the id cells name the timeline by */
    ChildList keys;             /* key count and key objects */
    TimelineKeyTime *key_times; /* key count entries */
    uint8_t *key_flags;         /* key count entries */
} TimelineNode;

RT_API TimelineNode *timeline_node_create(TimelineNode *node, Allocator *allocator);
RT_API void timeline_node_clear(TimelineNode *node);
RT_API void timeline_node_free_self(TimelineNode *node);
/* Releases the key objects, frees the three key arrays, then the self
 * block. */
RT_API void timeline_node_destroy(TimelineNode *node);

/* Shrinking releases the dropped key objects and keeps the arrays; growth
 * allocates the three arrays for exactly count keys, keeps the existing
 * keys and zeroes the new ones. More than 0xFFFF keys: STATUS_RANGE. */
RT_API rt_status timeline_node_set_key_count(TimelineNode *node, uint32_t count);
RT_API uint16_t timeline_node_key_count(const TimelineNode *node);

RT_API void timeline_node_set_id(TimelineNode *node, uint32_t id);
RT_API uint32_t timeline_node_id(const TimelineNode *node);

/* Adds a reference to the new object before releasing the old one. */
RT_API rt_status timeline_node_set_key_object(TimelineNode *node, uint32_t key, NodeHeader *object);
RT_API NodeHeader *timeline_node_key_object(TimelineNode *node, uint32_t key);
RT_API rt_status timeline_node_set_key_time(TimelineNode *node, uint32_t key, uint32_t time);
RT_API uint32_t timeline_node_key_time(TimelineNode *node, uint32_t key);
RT_API rt_status timeline_node_set_key_event(TimelineNode *node, uint32_t key, EventId event);
RT_API EventId timeline_node_key_event(TimelineNode *node, uint32_t key);
/* Stores the low byte; the getter sign-extends it. */
RT_API rt_status timeline_node_set_key_flags(TimelineNode *node, uint32_t key, uint32_t flags);
RT_API int timeline_node_key_flags(TimelineNode *node, uint32_t key);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<TimelineNode> {
    static constexpr int value = NODE_TIMELINE;
};
#endif

#endif
