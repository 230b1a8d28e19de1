// An Allocator for tests: it counts live blocks and bytes, fails chosen
// allocations, refuses double frees and foreign blocks, and fails the test
// that owns it if any block is still live when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/allocator.h"

namespace testkit {

class TrackingAllocator {
public:
    TrackingAllocator();
    ~TrackingAllocator();
    TrackingAllocator(const TrackingAllocator &) = delete;
    TrackingAllocator &operator=(const TrackingAllocator &) = delete;

    // The runtime-facing record; its address is what records store.
    Allocator *get() { return &hook_.base; }
    operator Allocator *() { return &hook_.base; }

    // Fail exactly the n-th allocation from now on (1 = the next one).
    void fail_at(uint64_t n);
    // Fail the n-th allocation and every one after it.
    void fail_from(uint64_t n);
    // Stop injecting failures.
    void fail_never();

    size_t live_blocks() const { return blocks_.size(); }
    size_t live_bytes() const { return live_bytes_; }
    uint64_t allocations() const { return allocations_; }  // successful ones
    uint64_t frees() const { return frees_; }              // of real blocks
    uint64_t null_frees() const { return null_frees_; }
    uint64_t failures_injected() const { return injected_; }
    // Double frees and frees of blocks this allocator did not hand out.
    const std::vector<std::string> &misuse() const { return misuse_; }

    // The largest size asked for, granted or not, since the last reset.
    size_t largest_request() const { return largest_request_; }

    // Size of a live block, 0 when the block is not live here.
    size_t block_size(const void *block) const;

    // Forget the counters (not the live blocks) before a measured step.
    void reset_counters();

private:
    static void *alloc_op(Allocator *self, size_t size);
    static void free_op(Allocator *self, void *block);
    void *allocate(size_t size);
    void release(void *block);

    // The runtime calls back with the Allocator's address; the record it
    // sits in leads back to this object.
    struct Hook {
        Allocator base;
        TrackingAllocator *owner;
    };
    Hook hook_;
    std::unordered_map<void *, size_t> blocks_;
    size_t live_bytes_ = 0;
    uint64_t requests_ = 0;
    size_t largest_request_ = 0;
    uint64_t allocations_ = 0;
    uint64_t frees_ = 0;
    uint64_t null_frees_ = 0;
    uint64_t injected_ = 0;
    uint64_t fail_first_ = 0;  // 0: never
    bool fail_rest_ = false;
    std::vector<std::string> misuse_;
};

}  // namespace testkit
