#include "loading/content_set.h"

#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/record.h"

namespace {

void content_set_clear_roots(ContentSet *set) {
    set->root_count = -1;
    for (NodeHeader *&root : set->roots) {
        root = nullptr;
    }
}

// What a lazy load leaves behind: the open package, a private copy of its
// bytes, the stream it reads from.
void content_set_drop_package(ContentSet *set) {
    if (set->package != nullptr) {
        package_close(set->package);
        set->package = nullptr;
    }
    if (set->copied != 0) {
        rt::heap_free(set->allocator, const_cast<uint8_t *>(set->package_bytes));
    }
    set->copied = 0;
    set->package_bytes = nullptr;
    set->package_length = 0;
    set->stream = nullptr;
}

// Releases every object and frees the table; the count becomes 0.
void content_set_release_objects(ContentSet *set) {
    NodeHeader **objects = set->objects;
    const uint32_t count = set->object_count;
    set->objects = nullptr;
    set->object_count = 0;
    content_set_clear_roots(set);
    if (objects == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        node_release(objects[i]);
    }
    rt::heap_free(set->allocator, objects);
}

}  // namespace

ContentSet *content_set_create(ContentSet *set, Allocator *allocator) {
    set = rt::record_create(set, allocator);
    if (set != nullptr) {
        content_set_clear_roots(set);
    }
    return set;
}

void content_set_destroy(ContentSet *set) {
    if (set == nullptr) {
        return;
    }
    content_set_drop_package(set);
    content_set_release_objects(set);
    const bool embedded = set->self_block == nullptr;
    rt::record_destroy(set);
    // An embedded set stays in its owner's storage, cleared, with its roots
    // not yet counted rather than counted as none.
    if (embedded) {
        content_set_clear_roots(set);
    }
}

ContentSet *content_front_init(ContentSet *set, Allocator *allocator) {
    return content_set_create(set, allocator);
}

void content_front_reset(ContentSet *set) {
    if (set == nullptr) {
        return;
    }
    content_set_drop_package(set);
    content_set_destroy(set);
}
