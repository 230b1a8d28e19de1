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

// A new block of n entries holding the first kept entries of old (none when
// old is null, at most n) followed by value-initialised ones (zeros, null
// pointers); null when the allocation fails. Arrays never grow in place: the
// old block stays untouched, so a failure leaves the owner as it was.
template <class T>
T *heap_grown_copy(Allocator *a, const T *old, uint32_t kept, uint32_t n) {
    T *grown = static_cast<T *>(heap_alloc_array(a, n, sizeof(T)));
    if (grown == nullptr) {
        return nullptr;
    }
    const uint32_t copied = old == nullptr ? 0 : kept < n ? kept : n;
    for (uint32_t i = 0; i < copied; ++i) {
        grown[i] = old[i];
    }
    for (uint32_t i = copied; i < n; ++i) {
        grown[i] = T{};
    }
    return grown;
}

// Grows parallel arrays (*arrays, each with kept entries in use) to n
// entries each, all or none. Copies are made in argument order and the
// first failure ends the step: what was made is freed, every array stays as
// it was, and the answer is false. Otherwise each old block is freed and its
// grown copy stored.
template <class... T>
bool heap_grow_arrays(Allocator *a, uint32_t kept, uint32_t n, T **...arrays) {
    void *grown[sizeof...(T)] = {};
    size_t made = 0;
    auto grow = [&](const auto *old) {
        grown[made] = heap_grown_copy(a, old, kept, n);
        return grown[made++] != nullptr;
    };
    if (!(grow(*arrays) && ...)) {
        for (size_t i = 0; i < made; ++i) {
            heap_free(a, grown[i]);
        }
        return false;
    }
    size_t next = 0;
    ((heap_free(a, *arrays), *arrays = static_cast<T *>(grown[next++])), ...);
    return true;
}

}  // namespace rt

#endif
