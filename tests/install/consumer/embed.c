/* An embedder's C program on the installed runtime: builds a few content
 * nodes, opens a package held in memory and reads an entry. Exits non-zero
 * at the first step that misbehaves, or when a block is left unreleased. */
#include "runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sample_package.h"

typedef struct CountingAllocator {
    Allocator base; /* first, so that the runtime's Allocator * is ours */
    long live;
} CountingAllocator;

static void *counting_alloc(Allocator *self, size_t size) {
    void *block = malloc(size);
    if (block != NULL) {
        ++((CountingAllocator *)self)->live;
    }
    return block;
}

static void counting_free(Allocator *self, void *block) {
    if (block != NULL) {
        --((CountingAllocator *)self)->live;
        free(block);
    }
}

static int fail(const char *what) {
    fprintf(stderr, "c embedder: %s\n", what);
    return 1;
}

int main(void) {
    static const AllocatorOps ops = {counting_alloc, counting_free};
    CountingAllocator counter = {{&ops}, 0};
    Allocator *a = &counter.base;

    RootNode *root = root_node_create(NULL, a);
    PageNode *page = page_node_create(NULL, a);
    TableNode *table = table_node_create(NULL, a);
    GroupNode *group = group_node_create(NULL, a);
    if (root == NULL || page == NULL || table == NULL || group == NULL) {
        return fail("could not create the nodes");
    }
    group_node_set_key(group, 7);
    if (root_node_set_child_count(root, 1) != STATUS_OK || root_node_set_child(root, 0, RT_NODE(page)) != STATUS_OK ||
        group_node_set_child_count(group, 1) != STATUS_OK ||
        group_node_set_child(group, 0, RT_NODE(page)) != STATUS_OK ||
        table_node_set_child_count(table, 1) != STATUS_OK ||
        table_node_set_child(table, 0, RT_NODE(group)) != STATUS_OK) {
        return fail("could not link the nodes");
    }
    if (table_node_find(table, 7, NODE_PAGE, 0) != RT_NODE(page)) {
        return fail("the table did not find the page");
    }

    PackageReader *reader = package_open_buffer(a, sample_package, (uint32_t)sizeof sample_package);
    if (reader == NULL) {
        return fail("could not open the package");
    }
    uint8_t *data = NULL;
    uint32_t length = 0;
    int status = package_read(reader, SAMPLE_ENTRY, &data, &length);
    if (status != PKG_OK || length != strlen(SAMPLE_TEXT) || memcmp(data, SAMPLE_TEXT, length) != 0) {
        return fail("the entry did not read back");
    }
    a->ops->free(a, data);
    package_close(reader);

    /* A new node is held by no one: the root and the group hold the page,
     * the table the group, so releasing the two tops frees every node. */
    node_release(RT_NODE(table));
    node_release(RT_NODE(root));
    if (counter.live != 0) {
        return fail("blocks left unreleased");
    }
    printf("c embedder: nodes built and released, %u bytes read from the package\n", (unsigned)length);
    return 0;
}
