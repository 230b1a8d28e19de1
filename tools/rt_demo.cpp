// Builds a small content graph through the runtime's C API, searches it the
// way the engine will, tears it down and reports what the allocator saw.

#include <cstdio>
#include <cstdlib>

#include "runtime.h"

namespace {

struct CountingAllocator {
    Allocator base;
    long live = 0;
    long total = 0;
};

void *counting_alloc(Allocator *self, size_t size) {
    CountingAllocator *c = reinterpret_cast<CountingAllocator *>(self);
    void *block = std::malloc(size);
    if (block != nullptr) {
        ++c->live;
        ++c->total;
    }
    return block;
}

void counting_free(Allocator *self, void *block) {
    if (block != nullptr) {
        --reinterpret_cast<CountingAllocator *>(self)->live;
        std::free(block);
    }
}

int fail(const char *what) {
    std::fprintf(stderr, "rt_demo: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    static const AllocatorOps ops = {counting_alloc, counting_free};
    CountingAllocator counter;
    counter.base.ops = &ops;
    Allocator *a = &counter.base;

    // A root of three pages; each page's layers stand in as groups for now.
    const uint32_t kPages = 3;
    RootNode *root = root_node_create(nullptr, a);
    TableNode *images = table_node_create(nullptr, a);
    if (root == nullptr || images == nullptr || root_node_set_child_count(root, kPages) != STATUS_OK ||
        table_node_set_child_count(images, kPages) != STATUS_OK) {
        return fail("could not build the root");
    }
    for (uint32_t p = 0; p < kPages; ++p) {
        PageNode *page = page_node_create(nullptr, a);
        GroupNode *list = group_node_create(nullptr, a);
        if (page == nullptr || list == nullptr) {
            return fail("out of memory");
        }
        page->header.id = 100 + p;
        group_node_set_key(list, p + 1);  // page image lists are keyed by 1-based page
        group_node_set_child_count(list, 1);
        group_node_set_child(list, 0, RT_NODE(page));
        root_node_set_child(root, p, RT_NODE(page));
        table_node_set_child(images, p, RT_NODE(list));
    }

    std::printf("content runtime: root with %u pages, %ld blocks live\n", root_node_child_count(root), counter.live);
    for (uint32_t key = 1; key <= kPages; ++key) {
        NodeHeader *found = table_node_find(images, key, NODE_PAGE, 0);
        std::printf("  group %u holds page id %u\n", key, found != nullptr ? found->id : 0);
    }
    std::printf("  pages with an id bit 0x1: %u\n", table_node_count_nodes(images, 0, NODE_PAGE, 0x1));

    // Shrinking the root releases page 3's root reference; the table still
    // holds it, so it lives until the table goes.
    root_node_set_child_count(root, 2);
    node_release(RT_NODE(root));
    std::printf("after releasing the root: %ld blocks live\n", counter.live);
    node_release(RT_NODE(images));
    std::printf("after releasing the table: %ld blocks live of %ld allocated\n", counter.live, counter.total);
    return counter.live == 0 ? 0 : fail("blocks leaked");
}
