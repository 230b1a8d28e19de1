/*
 * Answers a request to run a key handler with STATUS_UNSUPPORTED, keeping statuses already
 * collected.
 */
#include "engine/engine_forward.h"

#include "engine/engine_internal.h"

namespace rt {

void forward_engine_run_key_handler(EngineHandle handle, uint32_t) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->pending_status |= STATUS_UNSUPPORTED;
    }
}

}  // namespace rt
