#include "support/tracking_allocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testkit {

namespace {

// Fresh blocks hold garbage, so code that forgets to clear shows; freed
// blocks are poisoned before they go back, so stale reads show too.
constexpr unsigned char kFreshByte = 0xCD;
constexpr unsigned char kFreedByte = 0xDD;

}  // namespace

TrackingAllocator::TrackingAllocator() {
    static const AllocatorOps ops = {&TrackingAllocator::alloc_op, &TrackingAllocator::free_op};
    hook_.base.ops = &ops;
    hook_.owner = this;
}

TrackingAllocator::~TrackingAllocator() {
    if (!blocks_.empty()) {
        ADD_FAILURE() << "TrackingAllocator: " << blocks_.size() << " block(s), " << live_bytes_
                      << " byte(s) still live at the end of the test";
        for (auto &entry : blocks_) {
            std::free(entry.first);
        }
    }
    for (const std::string &m : misuse_) {
        ADD_FAILURE() << "TrackingAllocator: " << m;
    }
}

void TrackingAllocator::fail_at(uint64_t n) {
    fail_first_ = requests_ + n;
    fail_rest_ = false;
}

void TrackingAllocator::fail_from(uint64_t n) {
    fail_first_ = requests_ + n;
    fail_rest_ = true;
}

void TrackingAllocator::fail_never() {
    fail_first_ = 0;
    fail_rest_ = false;
}

size_t TrackingAllocator::block_size(const void *block) const {
    auto it = blocks_.find(const_cast<void *>(block));
    return it != blocks_.end() ? it->second : 0;
}

void TrackingAllocator::reset_counters() {
    allocations_ = frees_ = null_frees_ = injected_ = 0;
    largest_request_ = 0;
}

void *TrackingAllocator::alloc_op(Allocator *self, size_t size) {
    return reinterpret_cast<Hook *>(self)->owner->allocate(size);
}

void TrackingAllocator::free_op(Allocator *self, void *block) {
    reinterpret_cast<Hook *>(self)->owner->release(block);
}

void *TrackingAllocator::allocate(size_t size) {
    ++requests_;
    if (size > largest_request_) {
        largest_request_ = size;
    }
    if (fail_first_ != 0 && (requests_ == fail_first_ || (fail_rest_ && requests_ > fail_first_))) {
        ++injected_;
        return nullptr;
    }
    // malloc's blocks are aligned for any type; a zero-byte request still
    // gets a distinct block so that it can be tracked and freed.
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, kFreshByte, size);
    blocks_[block] = size;
    live_bytes_ += size;
    ++allocations_;
    return block;
}

void TrackingAllocator::release(void *block) {
    if (block == nullptr) {
        ++null_frees_;
        return;
    }
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        char text[96];
        std::snprintf(text, sizeof text, "free of %p, which is not a live block of this allocator", block);
        misuse_.emplace_back(text);
        return;  // never hand a foreign or freed block to free()
    }
    std::memset(block, kFreedByte, it->second);
    live_bytes_ -= it->second;
    blocks_.erase(it);
    ++frees_;
    std::free(block);
}

}  // namespace testkit
