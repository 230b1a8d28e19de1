#include "engine/engine_forward.h"

#include "engine/engine_internal.h"

namespace rt {

rt_status forward_engine_post_event(EngineHandle handle, EventId) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return instance->play_state == PLAY_RUNNING ? STATUS_UNSUPPORTED : STATUS_OK;
}

void forward_engine_return_to_marked_page(EngineHandle handle) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->listener_status |= STATUS_UNSUPPORTED;
    }
}

}  // namespace rt
