/* The four node types that hold nothing but a list of children, and the
 * finders that search a table of groups.
 *
 *  TableNode (3): a list of GroupNodes; the engine's well-known tables.
 *  GroupNode (2): a keyed list of any nodes; the key is NodeHeader.id.
 *  PageNode  (9): the layers of one page, walked in slot order.
 *  RootNode (10): the pages of one content root, page 0 first.
 *
 * Their list operations follow the standard child-list rules of node.h:
 * STATUS_NULL_NODE on a null node, STATUS_RANGE above 0xFFFF children,
 * STATUS_MISSING without an allocator or array, STATUS_NO_MEMORY, and
 * STATUS_INDEX for an index at or beyond the count. */
#ifndef RT_ENGINE_CONTAINERS_H
#define RT_ENGINE_CONTAINERS_H

#include "engine/node.h"

RT_BEGIN_DECLS

/* RootNode flag: only the tables standing directly before the roots in the
 * content stream belong to this content. */
#define ROOT_FLAG_EXCLUSIVE 0x0001u

typedef struct TableNode {
    NodeHeader header; /* flags are free for the table's owner */
    ChildList children;
} TableNode;

typedef struct GroupNode {
    NodeHeader header; /* id is the group key; key 0 is never searched for */
    ChildList children;
} GroupNode;

typedef struct PageNode {
    NodeHeader header;
    ChildList children;
} PageNode;

typedef struct RootNode {
    NodeHeader header; /* flags: ROOT_FLAG_EXCLUSIVE */
    ChildList children;
} RootNode;

RT_API TableNode *table_node_create(TableNode *node, Allocator *allocator);
RT_API void table_node_clear(TableNode *node);
RT_API void table_node_free_self(TableNode *node);
RT_API void table_node_destroy(TableNode *node);
RT_API rt_status table_node_set_child_count(TableNode *node, uint32_t count);
RT_API uint32_t table_node_child_count(const TableNode *node);
RT_API rt_status table_node_set_child(TableNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *table_node_child(TableNode *node, uint32_t index);

RT_API GroupNode *group_node_create(GroupNode *node, Allocator *allocator);
RT_API void group_node_clear(GroupNode *node);
RT_API void group_node_free_self(GroupNode *node);
RT_API void group_node_destroy(GroupNode *node);
RT_API rt_status group_node_set_child_count(GroupNode *node, uint32_t count);
RT_API uint32_t group_node_child_count(const GroupNode *node);
RT_API rt_status group_node_set_child(GroupNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *group_node_child(GroupNode *node, uint32_t index);

RT_API PageNode *page_node_create(PageNode *node, Allocator *allocator);
RT_API void page_node_clear(PageNode *node);
RT_API void page_node_free_self(PageNode *node);
RT_API void page_node_destroy(PageNode *node);
RT_API rt_status page_node_set_child_count(PageNode *node, uint32_t count);
RT_API uint32_t page_node_child_count(const PageNode *node);
RT_API rt_status page_node_set_child(PageNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *page_node_child(PageNode *node, uint32_t index);

RT_API RootNode *root_node_create(RootNode *node, Allocator *allocator);
RT_API void root_node_clear(RootNode *node);
RT_API void root_node_free_self(RootNode *node);
RT_API void root_node_destroy(RootNode *node);
RT_API rt_status root_node_set_child_count(RootNode *node, uint32_t count);
RT_API uint32_t root_node_child_count(const RootNode *node);
RT_API rt_status root_node_set_child(RootNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *root_node_child(RootNode *node, uint32_t index);

RT_API void group_node_set_key(GroupNode *group, uint32_t key);
RT_API uint32_t group_node_key(const GroupNode *group);
/* The same slots as set_child / child; the loader and the engine use this
 * pair for ResourceNode children. */
RT_API rt_status group_node_set_resource(GroupNode *group, uint32_t index, NodeHeader *resource);
RT_API NodeHeader *group_node_resource(GroupNode *group, uint32_t index);
/* Reallocates the child array to exactly count slots on every call, also
 * when the count stays or shrinks. Dropped children are released only when
 * release_dropped is non-zero; otherwise the caller owns their references. */
RT_API rt_status group_node_resize(GroupNode *group, uint32_t count, uint8_t release_dropped);

/* Finders. A group key of 0 searches every group in slot order; key k
 * searches only the first group whose key is k. Only GroupNode children of
 * the table take part. Found and collected nodes are borrowed: no reference
 * is added. A null table gives 0 or null. */

/* The first ResourceNode whose id is id (0: the first ResourceNode). */
RT_API NodeHeader *table_node_find_resource(TableNode *table, uint32_t key, uint32_t id);
/* The first ResourceNode whose handle is handle (0: the first ResourceNode). */
RT_API NodeHeader *table_node_find_resource_by_handle(TableNode *table, uint32_t key, rt_word handle);
/* The worker of the two above: value is an id or, with by_handle, a handle. */
RT_API NodeHeader *table_node_find_resource_ex(TableNode *table, uint32_t key, rt_word value, uint8_t by_handle);
/* The first node of the type (0: any) with the id (0: any). */
RT_API NodeHeader *table_node_find(TableNode *table, uint32_t key, int type, uint32_t id);
/* Nodes whose type is exactly type and whose id shares a bit with mask. */
RT_API uint32_t table_node_count_nodes(TableNode *table, uint32_t key, int type, uint32_t mask);
/* Stores up to maximum matching nodes into out; 0 without out or maximum. */
RT_API uint32_t table_node_collect_nodes(TableNode *table, uint32_t key, int type, uint32_t mask, uint32_t maximum,
                                         NodeHeader **out);
/* The worker of the two above: with out, stores and counts at most maximum;
 * without out, counts every match and ignores maximum. */
RT_API uint32_t table_node_select_nodes(TableNode *table, uint32_t key, int type, uint32_t mask, uint32_t maximum,
                                        NodeHeader **out);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<TableNode> {
    static constexpr int value = NODE_TABLE;
};
template <>
struct NodeTypeOf<GroupNode> {
    static constexpr int value = NODE_GROUP;
};
template <>
struct NodeTypeOf<PageNode> {
    static constexpr int value = NODE_PAGE;
};
template <>
struct NodeTypeOf<RootNode> {
    static constexpr int value = NODE_ROOT;
};
#endif

#endif
