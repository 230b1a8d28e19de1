// The allocator the fuzz targets give the runtime: it refuses blocks above
// a cap, as an embedding application's allocator may, and counts live
// blocks so that a leak stops the run.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "engine/allocator.h"

namespace fuzz {

struct CountingAllocator {
    Allocator base;
    long live;
};

constexpr size_t kLargestBlock = 64u << 20;

inline void *counted_alloc(Allocator *self, size_t size) {
    if (size > kLargestBlock) {
        return nullptr;
    }
    void *block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) {
        ++reinterpret_cast<CountingAllocator *>(self)->live;
    }
    return block;
}

inline void counted_free(Allocator *self, void *block) {
    if (block != nullptr) {
        --reinterpret_cast<CountingAllocator *>(self)->live;
        std::free(block);
    }
}

inline CountingAllocator counting_allocator() {
    static const AllocatorOps ops = {counted_alloc, counted_free};
    return CountingAllocator{{&ops}, 0};
}

}  // namespace fuzz
