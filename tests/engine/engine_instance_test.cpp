#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "runtime.h"
#include "support/abort_counter.h"
#include "support/journal.h"
#include "support/tracking_allocator.h"

using testkit::AbortCounter;
using testkit::TrackingAllocator;
using testkit::word;

TEST(EngineInstanceRecord, ThePlayerReachesTheAbortPollOnlyThroughItsOwner) {
    TrackingAllocator allocator;
    auto instance = std::make_unique<EngineInstance>();
    std::memset(instance.get(), 0, sizeof(EngineInstance));
    ASSERT_EQ(player_rec_create(&instance->player, allocator), &instance->player);
    EXPECT_EQ(static_cast<void *>(&instance->player), static_cast<void *>(instance.get()));

    AbortCounter counter;
    counter.stop_at = 2;
    instance->abort_fn = &AbortCounter::poll;
    instance->abort_context = word(&counter);
    instance->abort_argument = 0x5A;
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player)) << "a player whose owner was not stored";
    EXPECT_EQ(counter.polls, 0u);

    instance->player.owner = instance.get();
    EXPECT_EQ(rt::engine_instance_of(&instance->player), instance.get());
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player));
    EXPECT_TRUE(rt::engine_abort_requested(&instance->player));
    EXPECT_EQ(counter.polls, 2u);
    EXPECT_EQ(counter.last_argument, 0x5Au);
    instance->abort_fn = nullptr;
    EXPECT_FALSE(rt::engine_abort_requested(&instance->player));
    EXPECT_FALSE(rt::engine_abort_requested(nullptr));
    EXPECT_EQ(rt::engine_instance_of(nullptr), nullptr);

    player_rec_destroy(&instance->player);
    EXPECT_EQ(instance->player.owner, nullptr);
}
