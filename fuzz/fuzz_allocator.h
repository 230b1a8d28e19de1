// The allocator the fuzz targets give the runtime, and the two modes they
// run in.
//
// Plain mode: the allocator refuses blocks above a cap, as an embedding
// application's allocator may, and nothing else.
//
// Failing mode, chosen by setting FUZZ_FAIL_ALLOCATION in the environment
// (for libFuzzer and for the replay driver alike): each input runs twice.
// The first run fails nothing and counts the allocations asked for, n; the
// second fails allocation k = 1 + choice % n, where the target takes choice
// from its input, and with `rest` every allocation after it too. So every
// run of the second kind meets a failure, and the same input always fails
// the same allocation, which keeps a crash reproducible.
//
// In both modes the allocator counts live blocks, and run() stops the
// process when a run leaves one behind; Watch checks that a failure met
// during a call was reported by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/allocator.h"

namespace fuzz {

struct CountingAllocator {
    Allocator base;
    long live;          // blocks handed out and not yet freed
    uint64_t requests;  // allocations asked for, granted or not
    uint64_t fail_at;   // the request that is refused; 0 = none
    bool fail_rest;     // every request after it is refused too
    uint64_t injected;  // requests refused by fail_at and fail_rest
    size_t largest;     // blocks above this size are refused
    bool paused;        // requests are neither counted nor failed
};

// A target's own set-up, outside what it tests: while a Pause lives, the
// allocator fails nothing and counts nothing.
class Pause {
public:
    explicit Pause(CountingAllocator &counting) : counting_(counting) { counting_.paused = true; }
    ~Pause() { counting_.paused = false; }
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

private:
    CountingAllocator &counting_;
};

constexpr size_t kLargestBlock = 64u << 20;

inline void *counted_alloc(Allocator *self, size_t size) {
    auto *counting = reinterpret_cast<CountingAllocator *>(self);
    const uint64_t n = counting->paused ? 0 : ++counting->requests;
    if (n != 0 && counting->fail_at != 0 &&
        (n == counting->fail_at || (counting->fail_rest && n > counting->fail_at))) {
        ++counting->injected;
        return nullptr;
    }
    if (size > counting->largest) {
        return nullptr;
    }
    void *block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) {
        ++counting->live;
    }
    return block;
}

inline void counted_free(Allocator *self, void *block) {
    if (block != nullptr) {
        --reinterpret_cast<CountingAllocator *>(self)->live;
        std::free(block);
    }
}

inline CountingAllocator counting_allocator(size_t largest = kLargestBlock) {
    static const AllocatorOps ops = {counted_alloc, counted_free};
    return CountingAllocator{{&ops}, 0, 0, 0, false, 0, largest, false};
}

inline bool failing_mode() {
    static const bool on = std::getenv("FUZZ_FAIL_ALLOCATION") != nullptr;
    return on;
}

// A choice of allocation to fail taken from the whole input, for targets
// whose input format has no field for it (FNV-1a).
inline uint64_t input_hash(const uint8_t *bytes, size_t size) {
    uint64_t h = 0xCBF29CE484222325u;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ bytes[i]) * 0x100000001B3u;
    }
    return h;
}

// Runs test (CountingAllocator &) as the mode says: once in the plain mode,
// in the failing mode once to count and once failing. The test makes and
// destroys everything itself; a block left live stops the process.
template <class Test>
void run(Test test, uint64_t choice, bool rest = false, size_t largest = kLargestBlock) {
    CountingAllocator counting = counting_allocator(largest);
    test(counting);
    if (counting.live != 0) {
        __builtin_trap();  // something was not given back
    }
    if (!failing_mode() || counting.requests == 0) {
        return;
    }
    const uint64_t n = counting.requests;
    counting = counting_allocator(largest);
    counting.fail_at = 1 + choice % n;
    counting.fail_rest = rest;
    test(counting);
    if (counting.live != 0) {
        __builtin_trap();  // a failure path did not give back what it had
    }
}

// Notes how many failures the allocator had injected when a call began; a
// call that met one must say so. Failures counted in excused (when given)
// meanwhile were met by calls a plug-in made from inside this one, which
// answered for them themselves; they are not this call's to report.
class Watch {
public:
    explicit Watch(const CountingAllocator &counting, const uint64_t *excused = nullptr)
        : counting_(counting),
          excused_(excused),
          before_(counting.injected),
          excused_before_(excused != nullptr ? *excused : 0) {}

    bool met_failure() const {
        const uint64_t excused = excused_ != nullptr ? *excused_ - excused_before_ : 0;
        return counting_.injected - before_ > excused;
    }
    // Stops the process when a failure came during the call and the call
    // answered as though none had.
    void reported(bool failed) const {
        if (met_failure() && !failed) {
            __builtin_trap();  // an allocation failed and the call claims success
        }
    }

private:
    const CountingAllocator &counting_;
    const uint64_t *excused_;
    uint64_t before_;
    uint64_t excused_before_;
};

}  // namespace fuzz
