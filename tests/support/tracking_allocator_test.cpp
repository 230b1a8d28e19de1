// The test kit's own checks, shown to fire: a suite that trusts the
// tracking allocator to catch leaks and misuse needs to know it does.
#include "support/tracking_allocator.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/oom_sweep.h"

namespace {

void *allocate(testkit::TrackingAllocator &a, size_t size) {
    Allocator *self = a;
    return self->ops->alloc(self, size);
}

void release(testkit::TrackingAllocator &a, void *block) {
    Allocator *self = a;
    self->ops->free(self, block);
}

TEST(TrackingAllocator, RefusesADoubleFreeAndFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::TrackingAllocator a;
            void *block = allocate(a, 16);
            release(a, block);
            release(a, block);
            EXPECT_EQ(a.misuse().size(), 1u);
            EXPECT_EQ(a.frees(), 1u);
        },
        "which is not a live block of this allocator");
}

TEST(TrackingAllocator, RefusesAForeignBlock) {
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::TrackingAllocator a;
            int local = 0;
            release(a, &local);
            EXPECT_EQ(a.frees(), 0u);
        },
        "not a live block");
}

TEST(TrackingAllocator, ReportsALeakWhenItGoesAway) {
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::TrackingAllocator a;
            release(a, allocate(a, 8));
            allocate(a, 24);
            EXPECT_EQ(a.live_blocks(), 1u);
            EXPECT_EQ(a.live_bytes(), 24u);
        },
        "1 block(s), 24 byte(s) still live at the end of the test");
}

TEST(TrackingAllocator, NullFreesAreCountedAndHarmless) {
    testkit::TrackingAllocator a;
    release(a, nullptr);
    EXPECT_EQ(a.null_frees(), 1u);
    EXPECT_TRUE(a.misuse().empty());
}

// Which of the next six allocations succeed, as a string of 'y' and 'n'.
std::string outcomes(testkit::TrackingAllocator &a) {
    std::string seen;
    for (int i = 0; i < 6; ++i) {
        void *block = allocate(a, 4);
        seen += block != nullptr ? 'y' : 'n';
        release(a, block);
    }
    return seen;
}

TEST(TrackingAllocator, FailsTheChosenAllocations) {
    testkit::TrackingAllocator a;
    a.fail_at(3);
    EXPECT_EQ(outcomes(a), "yynyyy");
    a.fail_from(3);
    EXPECT_EQ(outcomes(a), "yynnnn");
    EXPECT_EQ(a.failures_injected(), 5u);
    a.fail_never();
    EXPECT_EQ(outcomes(a), "yyyyyy");
    // Counted from the call, not from the allocator's birth.
    a.fail_from(1);
    EXPECT_EQ(outcomes(a), "nnnnnn");
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(OomSweep, RunsUntilARunInjectsNothing) {
    // A scenario that makes three allocations: runs 1 to 3 meet a failure,
    // run 4 does not and ends the sweep.
    std::vector<std::string> runs;
    const uint64_t made = testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
        std::string seen;
        for (int i = 0; i < 3; ++i) {
            void *block = allocate(a, 4);
            seen += block != nullptr ? 'y' : 'n';
            release(a, block);
        }
        runs.push_back(seen);
    });
    EXPECT_EQ(made, 4u);
    EXPECT_EQ(runs, (std::vector<std::string>{"nyy", "yny", "yyn", "yyy"}));
}

TEST(OomSweep, ALeakInOneRunFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(testkit::oom_sweep([](testkit::TrackingAllocator &a) {
                                void *first = allocate(a, 4);
                                void *second = allocate(a, 4);
                                // Forgets the first block when the second allocation fails.
                                if (second == nullptr) {
                                    return;
                                }
                                release(a, first);
                                release(a, second);
                            }),
                            "still live at the end of the test");
}

}  // namespace
