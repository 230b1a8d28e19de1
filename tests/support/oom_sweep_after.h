// Out-of-memory sweeps over an operation that needs a scene built first
// (content, players, doubles) from the same allocator as the operation, so
// that the scene's building must not meet the failure.
//
//   oom_sweep_after<Scene>([](Scene &scene, TrackingAllocator &a) {
//       rt_status s = operation(scene);
//       EXPECT_STATUS(s, a.failures_injected() ? STATUS_NO_MEMORY : STATUS_OK);
//   });
//
// Each run makes a fresh TrackingAllocator and a Scene from it (Scene is
// constructible from TrackingAllocator &), fails the n-th allocation made
// after the Scene exists, runs the body, stops injecting, destroys the Scene
// and then the allocator, which fails the test on any block still live. The
// sweep ends after the first run that injected nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "support/tracking_allocator.h"

namespace testkit {

template <class Scene, class Body>
uint64_t oom_sweep_after(Body body, uint64_t limit = 100000) {
    for (uint64_t n = 1; n <= limit; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n << " after the scene fails");
        uint64_t injected = 0;
        {
            TrackingAllocator allocator;
            {
                Scene scene(allocator);
                allocator.reset_counters();
                allocator.fail_at(n);
                body(scene, allocator);
                injected = allocator.failures_injected();
                allocator.fail_never();
            }
            EXPECT_EQ(allocator.live_blocks(), 0u);
        }
        if (injected == 0 || ::testing::Test::HasFatalFailure()) {
            return n;
        }
    }
    ADD_FAILURE() << "oom_sweep_after: the body still allocated after " << limit << " runs";
    return limit;
}

}  // namespace testkit
