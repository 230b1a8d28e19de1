// The failing mode (fuzz_allocator.h) for targets of ordinary C++ code,
// which allocates through operator new rather than a runtime Allocator:
// this header replaces the program's operator new and delete so that, while
// a run is armed, the k-th allocation throws std::bad_alloc.
//
// Include it in exactly one source file of a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "fuzz_allocator.h"

namespace fuzz {

struct NewFailures {
    bool armed;         // counting, and failing at fail_at
    uint64_t requests;  // allocations asked for while armed
    uint64_t fail_at;   // the one that throws; 0 = none
    uint64_t injected;  // how many threw
};

inline NewFailures &new_failures() {
    static NewFailures failures{};
    return failures;
}

// Runs test () as the mode says: once in the plain mode; in the failing
// mode armed once to count the allocations n, then armed again with
// allocation 1 + choice % n throwing. The test catches what it must.
template <class Test>
void run_failing_new(Test test, uint64_t choice) {
    NewFailures &f = new_failures();
    f = NewFailures{failing_mode(), 0, 0, 0};
    test();
    f.armed = false;
    if (!failing_mode() || f.requests == 0) {
        return;
    }
    f = NewFailures{true, 0, 1 + choice % f.requests, 0};
    test();
    f.armed = false;
}

// Code that is not under test: while a NewPause lives, nothing is counted
// or thrown.
class NewPause {
public:
    NewPause() : armed_(new_failures().armed) { new_failures().armed = false; }
    ~NewPause() { new_failures().armed = armed_; }
    NewPause(const NewPause &) = delete;
    NewPause &operator=(const NewPause &) = delete;

private:
    bool armed_;
};

// Whether an allocation has thrown since a call began.
class NewWatch {
public:
    NewWatch() : before_(new_failures().injected) {}
    bool met_failure() const { return new_failures().injected != before_; }

private:
    uint64_t before_;
};

}  // namespace fuzz

void *operator new(std::size_t size) {
    fuzz::NewFailures &f = fuzz::new_failures();
    if (f.armed && ++f.requests == f.fail_at) {
        ++f.injected;
        throw std::bad_alloc();
    }
    if (void *block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) {
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete[](void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept {
    std::free(block);
}
