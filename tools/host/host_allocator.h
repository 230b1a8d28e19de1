// The allocator the host gives its engine: plain heap blocks, counted, so
// that the end of a run can say whether the runtime, the module or the
// plug-ins left any block behind.
#ifndef HOST_HOST_ALLOCATOR_H
#define HOST_HOST_ALLOCATOR_H

#include <cstddef>
#include <cstdint>

#include "engine/allocator.h"

namespace host {

class CountingAllocator {
public:
    CountingAllocator();
    CountingAllocator(const CountingAllocator &) = delete;
    CountingAllocator &operator=(const CountingAllocator &) = delete;

    // The record to hand to the runtime; it lives as long as this object.
    Allocator *allocator() { return &record_.base; }

    std::size_t live_blocks() const { return live_blocks_; }
    std::size_t live_bytes() const { return live_bytes_; }
    std::size_t peak_bytes() const { return peak_bytes_; }
    // Blocks handed out over the whole run.
    std::size_t total_blocks() const { return total_blocks_; }

private:
    struct Record {
        Allocator base;  // first: the runtime sees only this
        CountingAllocator *owner;
    };
    static void *alloc(Allocator *self, size_t size);
    static void release(Allocator *self, void *block);

    Record record_;
    std::size_t live_blocks_ = 0;
    std::size_t live_bytes_ = 0;
    std::size_t peak_bytes_ = 0;
    std::size_t total_blocks_ = 0;
};

}  // namespace host

#endif
