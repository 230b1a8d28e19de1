/*
 * Answers a focus request with STATUS_UNSUPPORTED and changes nothing.
 */
#include "engine/play_forward.h"

namespace rt {

rt_status forward_engine_focus_part(EngineHandle, int32_t, int32_t, int32_t) {
    return STATUS_UNSUPPORTED;
}

}  // namespace rt
