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
    static const AllocatorOps ops = {c_alloc, c_free};
    Allocator allocator = {&ops};
    int failures = 0;

    RootNode *root = root_node_create(NULL, &allocator);
    PageNode *page = page_node_create(NULL, &allocator);
    TableNode *table = table_node_create(NULL, &allocator);
    GroupNode *group = group_node_create(NULL, &allocator);
    if (root == NULL || page == NULL || table == NULL || group == NULL) {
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
    failures += table_node_find(table, 4, NODE_PAGE, 0) != RT_NODE(page);
    failures += (PageNode *)node_as(RT_NODE(page), NODE_PAGE) != page;

    char text[16];
    str_copy(text, "KQ");
    str_append(text, "1");
    failures += str_compare(text, "KQ1") != 0;
    failures += mem_compare(text, "KQ", 2) != 0;

    node_release(RT_NODE(table));
    node_release(RT_NODE(root));
    return failures;
}
