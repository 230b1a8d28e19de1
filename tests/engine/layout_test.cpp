#include <gtest/gtest.h>

#include "runtime.h"

// Records with a fixed byte layout are checked at compile time, in the
// 32-bit build only; this states which build is which, so a 32-bit run that
// silently lost its checks fails.
TEST(Layout, ChecksAreActiveExactlyWhenPointersAre32Bit) {
    EXPECT_EQ(RT_LAYOUT_CHECKED, sizeof(void *) == 4 ? 1 : 0);
}

TEST(Layout, OperationTablesPutSlotKAtWordK) {
    EXPECT_EQ(offsetof(AllocatorOps, alloc), 0 * sizeof(void (*)()));
    EXPECT_EQ(offsetof(AllocatorOps, free), 1 * sizeof(void (*)()));
    EXPECT_EQ(offsetof(Allocator, ops), 0u);
}
