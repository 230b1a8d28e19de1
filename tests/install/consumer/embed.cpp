// An embedder's C++ program on the installed runtime: builds a few content
// nodes, reads an entry of a package held in memory and one of a folder
// package (which goes through the file layer inside the library). The
// folder package is made in the folder given as the first argument. Exits
// non-zero at the first step that misbehaves or when a block is left over.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime.h"
#include "sample_package.h"

namespace {

struct CountingAllocator {
    Allocator base;  // first, so that the runtime's Allocator * is ours
    long live = 0;
};

void *counting_alloc(Allocator *self, size_t size) {
    void *block = std::malloc(size);
    if (block != nullptr) {
        ++reinterpret_cast<CountingAllocator *>(self)->live;
    }
    return block;
}

void counting_free(Allocator *self, void *block) {
    if (block != nullptr) {
        --reinterpret_cast<CountingAllocator *>(self)->live;
        std::free(block);
    }
}

bool fail(const char *what) {
    std::fprintf(stderr, "c++ embedder: %s\n", what);
    return false;
}

// A root of pages, each also held by a keyed group of a table.
bool build_nodes(Allocator *a) {
    const uint32_t pages = 3;
    RootNode *root = root_node_create(nullptr, a);
    TableNode *table = table_node_create(nullptr, a);
    if (root == nullptr || table == nullptr || root_node_set_child_count(root, pages) != STATUS_OK ||
        table_node_set_child_count(table, pages) != STATUS_OK) {
        return fail("could not create the root");
    }
    for (uint32_t p = 0; p < pages; ++p) {
        PageNode *page = page_node_create(nullptr, a);
        GroupNode *group = group_node_create(nullptr, a);
        if (page == nullptr || group == nullptr) {
            return fail("could not create a page");
        }
        page->header.id = 100 + p;
        group_node_set_key(group, p + 1);
        if (group_node_set_child_count(group, 1) != STATUS_OK ||
            group_node_set_child(group, 0, RT_NODE(page)) != STATUS_OK ||
            root_node_set_child(root, p, RT_NODE(page)) != STATUS_OK ||
            table_node_set_child(table, p, RT_NODE(group)) != STATUS_OK) {
            return fail("could not link a page");
        }
    }
    NodeHeader *found = table_node_find(table, 2, NODE_PAGE, 0);
    bool ok = found != nullptr && found->id == 101;
    node_release(RT_NODE(root));
    node_release(RT_NODE(table));
    return ok || fail("the table did not find page 2");
}

// Reads one entry of the package in bytes and hands the data back.
bool read_entry(Allocator *a, const std::string &bytes, const char *name, const std::string &expected) {
    PackageReader *reader = package_open_buffer(a, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (reader == nullptr) {
        return fail("could not open a package");
    }
    uint8_t *data = nullptr;
    uint32_t length = 0;
    const bool ok = package_read(reader, name, &data, &length) == PKG_OK &&
                    std::string(reinterpret_cast<const char *>(data), length) == expected;
    a->ops->free(a, data);
    package_close(reader);
    return ok || fail("an entry did not read back");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <empty folder for a folder package>\n", argv[0]);
        return 2;
    }
    static const AllocatorOps ops = {counting_alloc, counting_free};
    CountingAllocator counter;
    counter.base.ops = &ops;
    Allocator *a = &counter.base;

    const std::filesystem::path folder = argv[1];
    const std::string note = "a file of a folder package";
    std::filesystem::create_directories(folder / "notes");
    std::ofstream(folder / "notes" / "readme.txt", std::ios::binary) << note;

    const std::string zip(reinterpret_cast<const char *>(sample_package), sizeof sample_package);
    if (!build_nodes(a) || !read_entry(a, zip, SAMPLE_ENTRY, SAMPLE_TEXT) ||
        !read_entry(a, "D" + folder.string(), "notes/readme.txt", note)) {
        return 1;
    }
    if (counter.live != 0) {
        fail("blocks left unreleased");
        return 1;
    }
    std::printf("c++ embedder: nodes built and released, entries read from a ZIP and a folder package\n");
    return 0;
}
