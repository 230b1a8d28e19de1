#include "host/host_allocator.h"

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Each block carries its size in front, so that a free knows what it gives
// back; the header keeps the block aligned as malloc's own blocks are.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

}  // namespace

CountingAllocator::CountingAllocator() {
    static const AllocatorOps ops = {&CountingAllocator::alloc, &CountingAllocator::release};
    record_.base.ops = &ops;
    record_.owner = this;
}

void *CountingAllocator::alloc(Allocator *self, size_t size) {
    CountingAllocator *owner = reinterpret_cast<Record *>(self)->owner;
    if (size > SIZE_MAX - sizeof(BlockHeader)) {
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) {
        return nullptr;
    }
    header->size = size;
    ++owner->live_blocks_;
    ++owner->total_blocks_;
    owner->live_bytes_ += size;
    if (owner->live_bytes_ > owner->peak_bytes_) {
        owner->peak_bytes_ = owner->live_bytes_;
    }
    return header + 1;
}

void CountingAllocator::release(Allocator *self, void *block) {
    if (block == nullptr) {
        return;
    }
    CountingAllocator *owner = reinterpret_cast<Record *>(self)->owner;
    BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
    --owner->live_blocks_;
    owner->live_bytes_ -= header->size;
    std::free(header);
}

}  // namespace host
