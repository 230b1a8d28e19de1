/* Content nodes: the header every node begins with, the generic operations
 * that work on a node of any type, and the child list most types hold.
 *
 * Nodes are reference-counted. Storing a node in a list slot adds a
 * reference; replacing, clearing or dropping the slot releases it; the
 * release that finds the count at 0 or 1 destroys the node by its type, so a
 * node nobody added a reference to is destroyed by its first release.
 *
 * A failing operation on an existing node also ORs its status into the
 * node's sticky error bits, which stay until node_clear_error. Getters never
 * fail loudly: they answer 0 or null and record STATUS_INDEX or
 * STATUS_MISSING, so a caller can tell an empty slot from a failure.
 *
 * Every node type has the same life cycle, named after the type
 * (page_node_create and so on):
 *  - create (record or null, allocator): null without an allocator; with a
 *    record, that record is used in place and nothing is allocated;
 *    otherwise one block is allocated (null on failure). The record is
 *    cleared and answered with no references.
 *  - clear (record): zeroes every field and releases nothing; it is meant
 *    for fresh storage, as a live node would leak what it owns.
 *  - free_self (record): frees the self block, when there is one.
 *  - destroy (record): releases the children, frees what the node owns and
 *    then its self block. A node made in place is left, empty, in its
 *    owner's storage. */
#ifndef RT_ENGINE_NODE_H
#define RT_ENGINE_NODE_H

#include "engine/allocator.h"
#include "engine/status.h"

RT_BEGIN_DECLS

enum {
    NODE_RESOURCE = 1,
    NODE_GROUP = 2,
    NODE_TABLE = 3,
    NODE_ELEMENT = 4,
    NODE_TIMELINE = 5,
    NODE_STATE = 6,
    NODE_ITEM = 7,
    NODE_LAYER = 8,
    NODE_PAGE = 9,
    NODE_ROOT = 10
};

/* Largest count of a standard child list. */
#define NODE_LIST_MAX 0xFFFFu

typedef struct NodeHeader {
    int16_t type;         /* NODE_RESOURCE .. NODE_ROOT */
    uint16_t kind;        /* meaning defined by the type; 0 where unused */
    rt_word handle;       /* identifies the node; set once at creation */
    Allocator *allocator; /* every array and buffer of the node comes from it */
    void *self_block;     /* the block create allocated; null when made in place */
    uint32_t refs;        /* references held; a new node has 0 */
    uint16_t errors;      /* sticky error bits */
    uint32_t id;          /* the node's id; a GroupNode keeps its key here */
    uint16_t flags;       /* bits defined by the type */
} NodeHeader;

/* A list of child slots; a slot may be null. The array may be longer than
 * count after a shrink: slots beyond count are never read. */
typedef struct ChildList {
    uint16_t count;
    NodeHeader **slots;
} ChildList;

/* The header of a node record, for passing it to the generic operations. */
#define RT_NODE(record) (&(record)->header)

/* NodeHeader.type, sign-extended; 0 for null. */
RT_API int node_type(const NodeHeader *node);
/* NodeHeader.handle; 0 for null. */
RT_API rt_word node_handle(const NodeHeader *node);
/* The handle a new node stores: its own address. */
RT_API rt_word node_make_handle(const NodeHeader *node);
RT_API void node_addref(NodeHeader *node);
/* Destroys the node when its count is 0 or 1, otherwise decrements it. */
RT_API void node_release(NodeHeader *node);
/* Destroys by type; null and types outside 1..10 are ignored. Holders of
 * references call node_release instead. */
RT_API void node_destroy(NodeHeader *node);
RT_API void node_clear_error(NodeHeader *node);
/* The sticky error bits; 0 for null. */
RT_API uint16_t node_error(const NodeHeader *node);
/* The node when it is of the given type, otherwise null. Content can put a
 * node of any type into any slot; code that treats a child as a particular
 * type asks through this first, so a child of the wrong type reads as an
 * empty slot. */
RT_API void *node_as(NodeHeader *node, int type);

RT_END_DECLS

#ifdef __cplusplus
/* Maps a node record to its type number, for rt::node_cast. Each record's
 * header adds its own specialisation. */
template <class T>
struct NodeTypeOf;
#endif

#endif
