// Out-of-memory sweeps: run a scenario with its first, second, third ...
// allocation failing until a run injects no failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "support/tracking_allocator.h"

namespace testkit {

// Runs scenario (allocator) once per allocation it makes: in run n the n-th
// allocation fails. The scenario reads allocator.failures_injected() to know
// whether its operation met the failure, checks the status it got, and
// destroys what it made. Each run has its own TrackingAllocator, so a run
// that leaks fails the test. The sweep stops after the first run that
// injected nothing and answers how many runs it made.
//
//   oom_sweep([](TrackingAllocator &a) {
//       rt_status s = operation(a);
//       EXPECT_STATUS(s, a.failures_injected() ? STATUS_NO_MEMORY : STATUS_OK);
//       ... destroy what was made ...
//   });
template <class Scenario>
uint64_t oom_sweep(Scenario scenario, uint64_t limit = 100000) {
    for (uint64_t n = 1; n <= limit; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n << " fails");
        uint64_t injected = 0;
        {
            TrackingAllocator allocator;
            allocator.fail_at(n);
            scenario(allocator);
            injected = allocator.failures_injected();
        }
        if (injected == 0 || ::testing::Test::HasFatalFailure()) {
            return n;
        }
    }
    ADD_FAILURE() << "oom_sweep: the scenario still allocated after " << limit << " runs";
    return limit;
}

}  // namespace testkit
