// A counting abort callback for EngineInstance.abort_fn: it counts its
// polls and answers non-zero from poll number `stop_at` on (0: never), so a
// test can stop a frame after each possible number of nodes in turn. Pass
// word(&counter) as the context; the argument it was given is kept.
#pragma once

#include <cstdint>

#include "engine/api.h"

namespace testkit {

struct AbortCounter {
    uint32_t polls = 0;
    uint32_t stop_at = 0;
    rt_word last_argument = 0;

    static int poll(rt_word context, rt_word argument) {
        auto *self = reinterpret_cast<AbortCounter *>(context);
        self->polls += 1;
        self->last_argument = argument;
        return self->stop_at != 0 && self->polls >= self->stop_at ? 1 : 0;
    }
};

}  // namespace testkit
