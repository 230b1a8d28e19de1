// Blocks through an Allocator: the runtime's only way to get memory.
// Internal to the runtime; not part of the public API.
#ifndef RT_ENGINE_HEAP_H
#define RT_ENGINE_HEAP_H

#include "engine/allocator.h"

namespace rt {

// A block of size bytes, or null when the allocator, its table or its alloc
// operation is missing or the allocation fails.
inline void *heap_alloc(Allocator *a, size_t size) {
    if (a == nullptr || a->ops == nullptr || a->ops->alloc == nullptr) {
        return nullptr;
    }
    return a->ops->alloc(a, size);
}

// count * size bytes, computed without wrapping: null when the product does
// not fit in a size_t.
inline void *heap_alloc_array(Allocator *a, uint64_t count, size_t size) {
    uint64_t bytes = count * static_cast<uint64_t>(size);
    if (size != 0 && bytes / size != count) {
        return nullptr;
    }
    if (bytes > static_cast<uint64_t>(SIZE_MAX)) {
        return nullptr;
    }
    return heap_alloc(a, static_cast<size_t>(bytes));
}

// Frees a block; null blocks and missing allocators are ignored.
inline void heap_free(Allocator *a, void *block) {
    if (block == nullptr || a == nullptr || a->ops == nullptr || a->ops->free == nullptr) {
        return;
    }
    a->ops->free(a, block);
}

// True when the allocator can hand out blocks at all.
inline bool heap_usable(const Allocator *a) {
    return a != nullptr && a->ops != nullptr && a->ops->alloc != nullptr;
}

}  // namespace rt

#endif
