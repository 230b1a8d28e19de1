#include "engine/engine_requests.h"

#include "engine/engine_internal.h"

void engine_request_page(EngineHandle handle, int32_t page) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->page_request = static_cast<int32_t>(static_cast<uint32_t>(page) + 1u);
    }
}

void engine_request_back(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->history_move = -1;
    }
}

void engine_request_forward(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->history_move = 1;
    }
}

void engine_mark_page(EngineHandle handle) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->marked_page = static_cast<int32_t>(instance->player.page + 1u);
    }
}

void engine_set_transition(EngineHandle handle, uint32_t flag) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->transition = flag != 0 ? 1u : 0u;
    }
}

void engine_request_quit(EngineHandle handle, uint32_t bits) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->quit_request |= bits;
    }
}

void engine_request_focus(EngineHandle handle, int32_t id) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->pending_focus = id;
    }
}
