// A test fixture owning one engine instance: created in SetUp from a
// tracking allocator, destroyed in TearDown, which also checks that the
// handle was nulled. The handle's slot is a member, so it keeps one address
// for the instance's whole life, as the records that keep it expect.
// Members a test adds (doubles, content) are destroyed after TearDown and
// before the allocator, which then fails the test on any leaked block.
#pragma once

#include <gtest/gtest.h>

#include "runtime.h"
#include "support/journal.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace testkit {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_STATUS(engine_create(handle(), allocator), STATUS_OK); }
    void TearDown() override {
        engine_destroy(handle());
        EXPECT_EQ(slot_, nullptr) << "engine_destroy must null the handle";
    }

    EngineHandle handle() { return &slot_; }
    EngineInstance *instance() { return slot_; }
    PlayerRec *player() { return &slot_->player; }

    TrackingAllocator allocator;
    Journal journal;

private:
    EngineInstance *slot_ = nullptr;
};

}  // namespace testkit
