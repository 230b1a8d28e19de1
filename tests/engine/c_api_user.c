/* Compiled as C: the public header must stay usable from a C program. */
#include "runtime.h"

#include <stdlib.h>

static void *c_alloc(Allocator *self, size_t size) {
    (void)self;
    return malloc(size);
}

static void c_free(Allocator *self, void *block) {
    (void)self;
    free(block);
}

/* Builds a root with one page, finds a group through a table, and tears
 * everything down; answers 0 when every step behaved. */
int c_api_smoke(void) {
    /* The allocator keeps a pointer to this table, and node_release takes no allocator argument,
       so both must outlive the nodes; the two releases before the final return see to that. */
    static const AllocatorOps ops = {c_alloc, c_free};
    Allocator allocator = {&ops};
    int failures = 0;

    RootNode *root = root_node_create(NULL, &allocator);
    PageNode *page = page_node_create(NULL, &allocator);
    TableNode *table = table_node_create(NULL, &allocator);
    GroupNode *group = group_node_create(NULL, &allocator);
    if (root == NULL || page == NULL || table == NULL || group == NULL) {
        /* 100 sets a failed creation apart from the tally below, where 23 checks can add at most 1
           each. */
        return 100;
    }
    failures += root_node_set_child_count(root, 1) != STATUS_OK;
    failures += root_node_set_child(root, 0, RT_NODE(page)) != STATUS_OK;
    failures += node_type(root_node_child(root, 0)) != NODE_PAGE;

    group_node_set_key(group, 4);
    failures += group_node_set_child_count(group, 1) != STATUS_OK;
    failures += group_node_set_child(group, 0, RT_NODE(page)) != STATUS_OK;
    failures += table_node_set_child_count(table, 1) != STATUS_OK;
    failures += table_node_set_child(table, 0, RT_NODE(group)) != STATUS_OK;
    /* The lookup goes from key 4 to the group, then to its NODE_PAGE child, so the key and both
       child lists must be set first. */
    failures += table_node_find(table, 4, NODE_PAGE, 0) != RT_NODE(page);
    failures += (PageNode *)node_as(RT_NODE(page), NODE_PAGE) != page;

    char text[16];
    str_copy(text, "KQ");
    str_append(text, "1");
    failures += str_compare(text, "KQ1") != 0;
    failures += mem_compare(text, "KQ", 2) != 0;

    /* A layer of the page with a queued keyframe event, and a part whose
     * one cell plays a timeline. */
    LayerNode *layer = layer_node_create(NULL, &allocator);
    StateNode *state = state_node_create(NULL, &allocator);
    TimelineNode *timeline = timeline_node_create(NULL, &allocator);
    if (layer == NULL || state == NULL || timeline == NULL) {
        return 100;
    }
    const EventId keyframe = event_id_make(EVENT_CLASS_KEYFRAME, EVENT_SUBCLASS_KEYFRAME_FIRST, 0, 0, 0);
    failures += page_node_set_child_count(page, 1) != STATUS_OK;
    failures += page_node_set_child(page, 0, RT_NODE(layer)) != STATUS_OK;
    failures += layer_node_queue_push(layer, keyframe) != STATUS_OK;
    /* The push names no queue; the event is expected first in the content queue. */
    failures += !event_match(EVENT_KEYFRAME_FIRST, layer_node_queue(layer, EVENT_QUEUE_CONTENT)[0]);
    timeline_node_set_id(timeline, 12);
    failures += timeline_node_set_key_count(timeline, 1) != STATUS_OK;
    failures += timeline_node_set_key_flags(timeline, 0, KEY_END_LOOP) != STATUS_OK;
    failures += state_node_set_child_count(state, 1) != STATUS_OK;
    failures += state_node_set_child(state, 0, RT_NODE(timeline)) != STATUS_OK;
    failures += state_node_set_row_count(state, 1) != STATUS_OK;
    const uint32_t ids[1] = {12};
    /* The cell refers to the timeline by id 12, so the timeline has its id and its place among the
       state's children, and the row exists, before this call. */
    failures += state_node_set_cells_by_id(state, 0, 1, ids) != STATUS_OK;
    failures += layer_node_set_child_count(layer, 1) != STATUS_OK;
    failures += layer_node_set_child(layer, 0, RT_NODE(state)) != STATUS_OK;

    /* The page is held by both the group and the root. Dropping the table lets go of the group and
       its hold on the page; the root's release then takes down the page, layer, state and
       timeline. */
    node_release(RT_NODE(table));
    node_release(RT_NODE(root));
    return failures;
}
